/*
 * Holds what the user is about to send: the draft, one pending file and a voice recording. Files
 * come in by path, read on a worker thread, or as bytes, and a finished voice note takes the bytes
 * route too. What passes the checks ends in setPendingFile(); refusals and failures are raised as
 * notices. Slow work runs in detached coroutines, which check on return whether a later pick or a
 * cancelled recording has made their result stale.
 */
#include "Composer.h"

#include "Core/Api/ApiError.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/SendableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

Composer::Composer(Rules rules, QObject* parent) : QObject(parent), rules_(std::move(rules)) {
  // A recording that reaches its cap becomes the pending file.
  connect(&recorder_, &VoiceRecorder::limitReached, this, [this] { stopRecording(true); });
  // Recording is watched as well as the draft and the file, so the send state is computed again
  // when it starts or stops.
  connect(&recorder_, &VoiceRecorder::isRecordingChanged, this, &Composer::recheckCanSend);
}

Composer::~Composer() = default;

void Composer::setDraft(const QString& draft) {
  if (draft == draft_)
    return;
  draft_ = draft;
  emit draftChanged();
  recheckCanSend();
}

// Replaces any earlier file, and an empty value clears it. The signal goes out even when the new
// file equals the old.
void Composer::setPendingFile(std::optional<PendingFile> file) {
  pendingFile_ = std::move(file);
  emit pendingFileChanged();
  recheckCanSend();
}

// canSend_ holds the last announced answer, so the signal fires only on a real change. Code that
// alters something canSend() depends on has to call this afterwards.
void Composer::recheckCanSend() {
  const bool can = canSend();
  if (can == canSend_)
    return;
  canSend_ = can;
  emit canSendChanged();
}

void Composer::tell(const Notice& notice) { emit noticeRaised(notice); }

void Composer::attachFile(const QUrl& url) {
  if (url.isLocalFile())
    attach(url.toLocalFile());
}

namespace {
// What reading a picked file came to.
struct Picked {
  enum class Kind { ready, refused, tooLarge, failed } kind = Kind::failed;
  PendingFile file;
  QString failure; // for the log
};

// Reads and prepares a picked file (up to 25 MiB, a picture maybe re-encoded): worker thread.
Picked readPicked(const QString& path, qint64 limit) {
  const QFileInfo info(path);
  if (!info.exists())
    return {Picked::Kind::failed, {}, QStringLiteral("no such file: ") + path};
  // A folder is reported as a type that is not allowed, not as a read failure.
  if (info.isDir())
    return {Picked::Kind::refused, {}, {}};
  // Checked before reading, so an oversized file is never loaded into memory. A file of exactly
  // the limit passes.
  if (info.size() > limit)
    return {Picked::Kind::tooLarge, {}, {}};
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return {Picked::Kind::failed, {}, file.errorString()};
  const QByteArray bytes = file.readAll();
  // readAll() has no error result of its own and may return only part of the file, so the error
  // state is checked before the bytes are used.
  if (file.error() != QFileDevice::NoError)
    return {Picked::Kind::failed, {}, file.errorString()};
  const QString type = QMimeDatabase().mimeTypeForFile(info).name();
  const SendableFile::Outcome outcome = SendableFile::prepare(
      info.fileName(), type.isEmpty() ? std::nullopt : std::optional<QString>(type), bytes, limit);
  if (outcome.kind == SendableFile::Outcome::Kind::ready)
    return {Picked::Kind::ready, PendingFile{outcome.name, outcome.mime, outcome.data}, {}};
  return {
      outcome.kind == SendableFile::Outcome::Kind::tooLarge ? Picked::Kind::tooLarge : Picked::Kind::refused, {}, {}};
}

QCoro::Task<Picked> pickedOnWorker(QString path, qint64 limit) {
  // The path and limit are copied into the job, which touches nothing of the composer while it
  // runs on the other thread.
  QFuture<Picked> reading = QtConcurrent::run([path, limit] { return readPicked(path, limit); });
  co_return co_await reading;
}
} // namespace

void Composer::attach(const QString& path) {
  if (!acceptsFiles())
    return;
  // Files the user picked are read as they are (Linux has no sandbox grants to take), on a
  // worker: a file of 25 MiB and the re-encoding of a picture would stall the window.
  const quint64 serial = ++picks_;
  setAttaching(true);
  const QString area = rules_.logPrefix + QStringLiteral("pick file");
  detach(this, area, [path, serial, area](QPointer<Composer> self) -> QCoro::Task<void> {
    auto reading = guarded(self, pickedOnWorker(path, kMaxFileBytes));
    const Picked picked = co_await std::move(reading);
    if (self->picks_ != serial)
      co_return; // a later pick overtook this one
    self->setAttaching(false);
    // Asked again because the answer may have changed during the read; the flag is cleared before
    // this, so it does not stay on when the file is dropped.
    if (!self->acceptsFiles())
      co_return;
    switch (picked.kind) {
    case Picked::Kind::ready:
      self->setPendingFile(picked.file);
      break;
    case Picked::Kind::refused:
    case Picked::Kind::tooLarge:
      self->refuse(picked.kind == Picked::Kind::tooLarge);
      break;
    case Picked::Kind::failed:
      Log::failure(area, picked.failure);
      self->tell(Notice::error(self->strings_.get(QStringLiteral("attachmentFailed"))));
      break;
    }
  });
}

void Composer::setAttaching(bool on) {
  if (on == attaching_)
    return;
  attaching_ = on;
  emit attachingChanged();
}

void Composer::attach(const QString& name, const QString& mime, const QByteArray& data) {
  if (!acceptsFiles())
    return;
  // Bytes given directly skip SendableFile::prepare(), so type, emptiness and size are checked
  // here. The type is compared and stored in lower case: "Image/PNG" becomes "image/png".
  const QString lower = mime.toLower();
  if (!SendableFile::mimeTypes().contains(lower) || data.isEmpty()) {
    refuse(false);
    return;
  }
  if (data.size() > kMaxFileBytes) {
    refuse(true);
    return;
  }
  setPendingFile(PendingFile{name, lower, data});
}

void Composer::refuse(bool tooLarge) {
  tell(Notice::error(strings_.get(tooLarge ? QStringLiteral("fileTooLarge") : QStringLiteral("fileTypeNotAllowed"))));
}

namespace {
// Starts the recorder; whether the microphone was denied when it failed (logged), none when it
// started or was cancelled.
QCoro::Task<std::optional<bool>> startFailure(VoiceRecorder* recorder, QString area) {
  // Cancellation is passed on first, so it never turns into a microphone notice.
  try {
    auto starting = recorder->start();
    co_await std::move(starting);
  } catch (const Cancelled&) {
    throw; // the recorder went away meanwhile
  } catch (const std::exception& e) {
    Log::failure(area, errorDescription(e));
    // An exception of another type, or another recorder failure, gives false: the microphone
    // failed but was not denied.
    const auto* failure = dynamic_cast<const VoiceRecorder::Error*>(&e);
    co_return failure && failure->failure == VoiceRecorder::Failure::denied;
  }
  co_return std::nullopt;
}
} // namespace

// One button for both: a running recording is stopped and kept, otherwise a new one starts.
void Composer::toggleRecording() {
  if (recorder_.isRecording()) {
    stopRecording(true);
    return;
  }
  const QString area = rules_.logPrefix + QStringLiteral("voice record");
  detach(this, area, [area](QPointer<Composer> self) -> QCoro::Task<void> {
    auto starting = guarded(self, startFailure(&self->recorder_, area));
    const std::optional<bool> denied = co_await std::move(starting);
    // An empty result means the recorder started. Otherwise the value picks the text, blocked or
    // failed, and the notice carries the action from the rules.
    if (denied)
      self->tell(Notice::error(self->strings_.get(*denied ? QStringLiteral("micBlocked") : QStringLiteral("micFailed")),
                               self->rules_.micAction));
  });
}

void Composer::stopRecording(bool keep) {
  if (!recorder_.isRecording())
    return;
  if (!keep) {
    recorder_.cancel();
    return;
  }
  // The file is finished off the event loop's back; it becomes the pending file once whole.
  const int attempt = recorder_.attempt();
  detach(this, rules_.logPrefix + QStringLiteral("voice record"),
         [attempt](QPointer<Composer> self) -> QCoro::Task<void> {
           auto stopping = guarded(self, self->recorder_.stop());
           const std::optional<VoiceRecorder::Recording> note = co_await std::move(stopping);
           if (self->recorder_.attempt() != attempt)
             co_return; // cancelled while it was being finished
           self->keepNote(note);
         });
}

void Composer::keepNote(const std::optional<VoiceRecorder::Recording>& note) {
  // No recording came back; whether the user hears of it depends on the rules.
  if (!note) {
    if (rules_.reportsLostNote)
      tell(Notice::error(strings_.get(QStringLiteral("micFailed"))));
    return;
  }
  // Falling below either limit is enough to drop the note, without a notice.
  if (note->duration < kShortestNote || note->data.size() < kSmallestNote)
    return; // a slip of the button, not a message
  // The C locale keeps the digits plain in every language: a note kept at 14:07:09 local time ends
  // in "-140709.m4a".
  const QString name = QStringLiteral("voice-note-") +
                       QLocale::c().toString(Clock::shared().now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
                       QStringLiteral(".m4a");
  // Goes through the same checks as other bytes, so a note above the size limit is refused with a
  // notice.
  attach(name, QStringLiteral("audio/mp4"), note->data);
}
