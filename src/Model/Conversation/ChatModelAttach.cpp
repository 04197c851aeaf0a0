// Attaching: picked, dropped and pasted files and recorded voice notes become the one
// pending file, within the size limit and the types that may be sent.
#include "ChatModel.h"
#include "Core/Api/ApiError.h"
#include "Model/App/AppModel.h"
#include "Services/Clock.h"
#include "Services/Log.h"
#include "Services/SendableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

// Turns a file on disk, raw bytes or a voice recording into the pending file of the draft. The
// path overload of `attach` reads the file and leaves the type check to `SendableFile::prepare`;
// the bytes overload checks type, emptiness and size itself and also receives finished voice notes
// from `stopRecording`. Both do nothing in AI mode. Content that may not be sent ends in `refuse`,
// while a file that can't be read is logged and gets a general notice.
void ChatModel::attachFile(const QUrl& url) {
  if (url.isLocalFile())
    attach(url.toLocalFile());
}

void ChatModel::attach(const QString& path) {
  if (aiMode())
    return;
  // Files the user picked are read as they are: Linux has no sandbox grants to take.
  const QFileInfo info(path);
  // Filled only on the paths that run on to the log and the notice at the end; a refused or
  // accepted file returns earlier.
  QString failure;
  if (!info.exists()) {
    failure = QStringLiteral("no such file: ") + path;
  } else if (info.isDir()) {
    refuse(SendableFile::Outcome::Kind::notAllowed);
    return;
  } else if (info.size() > kMaxFileBytes) {
    // The size is taken from the file system before reading, so an oversized file is never loaded
    // into memory. A file of exactly `kMaxFileBytes` passes.
    refuse(SendableFile::Outcome::Kind::tooLarge);
    return;
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      failure = file.errorString();
    } else {
      const QByteArray bytes = file.readAll();
      // `readAll` has no error result of its own: after a failed read it just returns the bytes it
      // got. Without this check a truncated file could be attached.
      if (file.error() != QFileDevice::NoError) {
        failure = file.errorString();
      } else {
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        const SendableFile::Outcome outcome = SendableFile::prepare(
            info.fileName(), type.isEmpty() ? std::nullopt : std::optional<QString>(type), bytes, kMaxFileBytes);
        if (outcome.kind == SendableFile::Outcome::Kind::ready)
          setPendingFile(PendingFile{outcome.name, outcome.mime, outcome.data});
        else
          refuse(outcome.kind);
        return;
      }
    }
  }
  Log::failure(QStringLiteral("pick file"), failure);
  setNotice(ChatNotice::error(strings().get(QStringLiteral("attachmentFailed"))));
}

void ChatModel::attach(const QString& name, const QString& mime, const QByteArray& data) {
  if (aiMode())
    return;
  // The type is compared and stored in lower case, so "Image/PNG" is looked up as "image/png".
  // Empty data is reported as a type that is not allowed.
  const QString lower = mime.toLower();
  if (!SendableFile::mimeTypes().contains(lower) || data.isEmpty()) {
    refuse(SendableFile::Outcome::Kind::notAllowed);
    return;
  }
  if (data.size() > kMaxFileBytes) {
    refuse(SendableFile::Outcome::Kind::tooLarge);
    return;
  }
  setPendingFile(PendingFile{name, lower, data});
}

void ChatModel::refuse(SendableFile::Outcome::Kind kind) {
  setNotice(ChatNotice::error(strings().get(kind == SendableFile::Outcome::Kind::tooLarge
                                                ? QStringLiteral("fileTooLarge")
                                                : QStringLiteral("fileTypeNotAllowed"))));
}

void ChatModel::toggleRecording() {
  if (recorder_.isRecording()) {
    stopRecording(true);
    return;
  }
  auto recording = [](QPointer<ChatModel> self) -> QCoro::Task<void> {
    if (!self)
      co_return;
    try {
      auto starting = self->recorder_.start();
      co_await std::move(starting);
    } catch (const std::exception& e) {
      Log::failure(QStringLiteral("voice record"), errorDescription(e));
      // The model may have gone while the recorder was starting, so it is checked again before its
      // strings and notice are touched.
      if (!self)
        co_return;
      const auto* failure = dynamic_cast<const VoiceRecorder::Error*>(&e);
      const bool denied = failure && failure->failure == VoiceRecorder::Failure::denied;
      self->setNotice(
          ChatNotice::error(self->strings().get(denied ? QStringLiteral("micBlocked") : QStringLiteral("micFailed"))));
    }
  };
  recording(QPointer<ChatModel>(this));
}

void ChatModel::stopRecording(bool keep) {
  if (!recorder_.isRecording())
    return;
  if (!keep) {
    recorder_.cancel();
    return;
  }
  const std::optional<VoiceRecorder::Recording> note = recorder_.stop();
  // Falling below either limit, duration or bytes, is enough to drop the note, without a notice.
  if (!note || note->duration < kShortestNote || note->data.size() < kSmallestNote)
    return; // a slip of the button, not a message
  // The C locale keeps the digits the same in every user language; a note stopped at 09:15:30
  // local time gets a name ending in "-091530.m4a".
  const QString name = QStringLiteral("voice-note-") +
                       QLocale::c().toString(Clock::shared().now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
                       QStringLiteral(".m4a");
  attach(name, QStringLiteral("audio/mp4"), note->data);
}
