/*
 * Saves an attachment in two steps with a pause for the user between them. fetch starts load,
 * which keeps the bytes and emits ready; the view then calls write with a target, or cancel. The
 * busy flag stays on through that pause and goes off when write, cancel or fail ends the save.
 */
#include "AttachmentSaver.h"

#include "ChatText.h"
#include "Core/Localization/Strings.h"
#include "Model/Thread/AttachmentStore.h"
#include "Model/Thread/ChatRow.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QFile>
#include <QSaveFile>

AttachmentSaver::AttachmentSaver(QObject* parent) : QObject(parent) {}

void AttachmentSaver::fetch(const QVariant& attachment) {
  const AttachmentInfo info = AttachmentInfo::fromVariant(attachment);
  bytes_.reset();
  setBusy(true);
  detach(this, QStringLiteral("save attachment"),
         [id = info.id, name = info.fileName](QPointer<AttachmentSaver> self) { return load(self, id, name); });
}

namespace {
struct Read {
  QByteArray bytes;
  QString error;
};
QCoro::Task<Read> read(QString id) {
  Read out;
  try {
    auto data = AttachmentStore::shared().data(id, false);
    out.bytes = co_await std::move(data);
  } catch (const std::exception& e) {
    // The exception becomes a value here, so load handles a failed read through fail like any
    // other error.
    out.error = QString::fromUtf8(e.what());
  }
  co_return out;
}
} // namespace

QCoro::Task<void> AttachmentSaver::load(QPointer<AttachmentSaver> self, QString id, QString name) {
  auto reading = guarded(self, read(id));
  const Read result = co_await std::move(reading);
  if (!result.error.isEmpty()) {
    self->fail(result.error);
    co_return;
  }
  self->bytes_ = result.bytes;
  emit self->ready(name);
}

void AttachmentSaver::write(const QUrl& target) {
  // No value means nothing was fetched; a fetched file of zero bytes does hold a value and is
  // still written.
  if (!bytes_) {
    setBusy(false);
    return;
  }
  QSaveFile file(target.isLocalFile() ? target.toLocalFile() : target.toString());
  // QSaveFile replaces the target only in commit, so a failed open or a short write leaves an
  // existing file as it was.
  if (!file.open(QIODevice::WriteOnly) || file.write(*bytes_) != bytes_->size() || !file.commit()) {
    fail(file.errorString());
    return;
  }
  bytes_.reset();
  // Idle comes before the signal, so a handler that starts another fetch does not have its busy
  // flag cleared afterwards.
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
