/*
 * Saves an attachment in two steps: fetch() loads the bytes and emits ready() with a file name,
 * then write() stores them at the chosen target or cancel() drops them. The busy state lasts from
 * fetch() through the choice of target until one of these ends the run. Failures meet in fail(),
 * which logs the detail and emits a general text.
 */
#include "AttachmentSaver.h"

#include "ChatText.h"
#include "Core/Localization/Strings.h"
#include "Model/Thread/AttachmentStore.h"
#include "Model/Thread/ChatRow.h"
#include "Services/Log.h"

#include <QFile>
#include <QSaveFile>

AttachmentSaver::AttachmentSaver(QObject* parent) : QObject(parent) {}

void AttachmentSaver::fetch(const QVariant& attachment) {
  const AttachmentInfo info = AttachmentInfo::fromVariant(attachment);
  // Dropped first, so write() cannot store the previous attachment's bytes while the new ones
  // load.
  bytes_.reset();
  setBusy(true);
  load(QPointer<AttachmentSaver>(this), info.id, info.fileName);
}

// Static with a QPointer because the saver can be destroyed during the wait; `self` is tested
// before its first use afterwards.
QCoro::Task<void> AttachmentSaver::load(QPointer<AttachmentSaver> self, QString id, QString name) {
  QString error;
  QByteArray bytes;
  try {
    auto data = AttachmentStore::shared().data(id, false);
    bytes = co_await std::move(data);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (!self)
    co_return;
  if (!error.isEmpty()) {
    self->fail(error);
    co_return;
  }
  self->bytes_ = bytes;
  emit self->ready(name);
}

void AttachmentSaver::write(const QUrl& target) {
  // With nothing loaded, this ends the busy state and emits neither saved() nor failed().
  if (!bytes_) {
    setBusy(false);
    return;
  }
  // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed or
  // short write leaves an existing file as it was.
  QSaveFile file(target.isLocalFile() ? target.toLocalFile() : target.toString());
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes_) != bytes_->size() || !file.commit()) {
    fail(file.errorString());
    return;
  }
  bytes_.reset();
  setBusy(false);
  emit saved(file.fileName());
}

void AttachmentSaver::cancel() {
  bytes_.reset();
  setBusy(false);
}

void AttachmentSaver::fail(const QString& description) {
  Log::failure(QStringLiteral("save attachment"), description);
  bytes_.reset();
  setBusy(false);
  emit failed(ChatText::strings().get(QStringLiteral("saveFailed")));
}

void AttachmentSaver::setBusy(bool on) {
  if (on == busy_)
    return;
  busy_ = on;
  emit busyChanged();
}
