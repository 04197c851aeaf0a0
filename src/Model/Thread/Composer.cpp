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

Composer::Composer(Rules rules, QObject* parent) : QObject(parent), rules_(std::move(rules)) {
  QPointer<Composer> self(this);
  // A recording that reaches its cap becomes the pending file.
  recorder_.onLimit = [self] {
    if (self)
      self->stopRecording(true);
  };
  connect(&recorder_, &VoiceRecorder::isRecordingChanged, this, &Composer::recheckCanSend);
}

Composer::~Composer() { recorder_.onLimit = nullptr; }

void Composer::setDraft(const QString& draft) {
  if (draft == draft_)
    return;
  draft_ = draft;
  emit draftChanged();
  recheckCanSend();
}

void Composer::setPendingFile(std::optional<PendingFile> file) {
  pendingFile_ = std::move(file);
  emit pendingFileChanged();
  recheckCanSend();
}

void Composer::recheckCanSend() {
  const bool can = canSend();
  if (can == canSend_)
    return;
  canSend_ = can;
  emit canSendChanged();
}

void Composer::tell(const Notice& notice) {
  if (onNotice)
    onNotice(notice);
}

void Composer::attachFile(const QUrl& url) {
  if (url.isLocalFile())
    attach(url.toLocalFile());
}

void Composer::attach(const QString& path) {
  if (!acceptsFiles())
    return;
  // Files the user picked are read as they are: Linux has no sandbox grants to take.
  const QFileInfo info(path);
  QString failure;
  if (!info.exists()) {
    failure = QStringLiteral("no such file: ") + path;
  } else if (info.isDir()) {
    refuse(false);
    return;
  } else if (info.size() > kMaxFileBytes) {
    refuse(true);
    return;
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      failure = file.errorString();
    } else {
      const QByteArray bytes = file.readAll();
      if (file.error() != QFileDevice::NoError) {
        failure = file.errorString();
      } else {
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        const SendableFile::Outcome outcome = SendableFile::prepare(
            info.fileName(), type.isEmpty() ? std::nullopt : std::optional<QString>(type), bytes, kMaxFileBytes);
        if (outcome.kind == SendableFile::Outcome::Kind::ready)
          setPendingFile(PendingFile{outcome.name, outcome.mime, outcome.data});
        else
          refuse(outcome.kind == SendableFile::Outcome::Kind::tooLarge);
        return;
      }
    }
  }
  Log::failure(rules_.logPrefix + QStringLiteral("pick file"), failure);
  tell(Notice::error(strings_.get(QStringLiteral("attachmentFailed"))));
}

void Composer::attach(const QString& name, const QString& mime, const QByteArray& data) {
  if (!acceptsFiles())
    return;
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
  try {
    auto starting = recorder->start();
    co_await std::move(starting);
  } catch (const std::exception& e) {
    Log::failure(area, errorDescription(e));
    const auto* failure = dynamic_cast<const VoiceRecorder::Error*>(&e);
    co_return failure && failure->failure == VoiceRecorder::Failure::denied;
  }
  co_return std::nullopt;
}
} // namespace

void Composer::toggleRecording() {
  if (recorder_.isRecording()) {
    stopRecording(true);
    return;
  }
  const QString area = rules_.logPrefix + QStringLiteral("voice record");
  detach(this, area, [area](QPointer<Composer> self) -> QCoro::Task<void> {
    auto starting = guarded(self, startFailure(&self->recorder_, area));
    const std::optional<bool> denied = co_await std::move(starting);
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
  const std::optional<VoiceRecorder::Recording> note = recorder_.stop();
  if (!note) {
    if (rules_.reportsLostNote)
      tell(Notice::error(strings_.get(QStringLiteral("micFailed"))));
    return;
  }
  if (note->duration < kShortestNote || note->data.size() < kSmallestNote)
    return; // a slip of the button, not a message
  const QString name = QStringLiteral("voice-note-") +
                       QLocale::c().toString(Clock::shared().now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
                       QStringLiteral(".m4a");
  attach(name, QStringLiteral("audio/mp4"), note->data);
}
