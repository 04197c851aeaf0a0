// The composer's one file: picked or dropped files and finished voice notes, within the
// size limit and the types that may be sent; the recorder's start, stop and failures.
#include "ColleaguesModel.h"

#include "Core/Api/ApiError.h"
#include "Model/App/AppModel.h"
#include "Services/Clock.h"
#include "Services/Log.h"
#include "Services/SendableFile.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>

// An address that is not a local file is ignored without a notice.
void ColleaguesModel::attachFile(const QUrl& url) {
  if (url.isLocalFile())
    attach(url.toLocalFile());
}

void ColleaguesModel::attach(const QString& path) {
  // Files the user picked are read as they are: Linux has no sandbox grants to take.
  const QFileInfo info(path);
  // Set only when the file is missing or cannot be read. Those cases fall through to the log and
  // the notice at the end; the others return early with a pending file or a refusal.
  QString failure;
  if (!info.exists()) {
    failure = QStringLiteral("no such file: ") + path;
  } else if (info.isDir()) {
    refuse(false);
    return;
  } else if (info.size() > kMaxFileBytes) {
    // Checked before opening, so a file over the limit is not loaded into memory. Exactly
    // kMaxFileBytes passes this check.
    refuse(true);
    return;
  } else {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      failure = file.errorString();
    } else {
      const QByteArray bytes = file.readAll();
      // readAll() has no failure result of its own and may return part of the file, so the error
      // state is what tells a broken read from a whole one.
      if (file.error() != QFileDevice::NoError) {
        failure = file.errorString();
      } else {
        const QString type = QMimeDatabase().mimeTypeForFile(info).name();
        // The name, type and data that go into the composer are those of the outcome, not the
        // file's own. The outcome can still be tooLarge, hence the choice of refusal below.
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
  Log::failure(QStringLiteral("team pick file"), failure);
  setNotice(Notice{strings().get(QStringLiteral("attachmentFailed")), false});
}

// Takes data already in memory, such as a voice note. The type is compared and kept in lower case,
// so "Audio/MP4" is stored as "audio/mp4". Empty data is refused with the same notice as a wrong
// type.
void ColleaguesModel::attach(const QString& name, const QString& mime, const QByteArray& data) {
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

void ColleaguesModel::refuse(bool tooLarge) {
  setNotice(
      Notice{strings().get(tooLarge ? QStringLiteral("fileTooLarge") : QStringLiteral("fileTypeNotAllowed")), false});
}

void ColleaguesModel::toggleRecording() {
  if (recorder_.isRecording()) {
    stopRecording(true);
    return;
  }
  // The model is passed as a parameter and not captured: parameters are copied into the
  // coroutine's frame, while captures live in the lambda object, which is gone when this method
  // returns and start() may still be waiting.
  auto recording = [](QPointer<ColleaguesModel> self) -> QCoro::Task<void> {
    if (!self)
      co_return;
    try {
      auto starting = self->recorder_.start();
      co_await std::move(starting);
    } catch (const std::exception& e) {
      Log::failure(QStringLiteral("team voice record"), errorDescription(e));
      // The model may have been destroyed during the wait. The log line needs no model, the notice
      // does.
      if (!self)
        co_return;
      // Only a recorder error of kind denied gives micBlocked; other exceptions give micFailed.
      const auto* failure = dynamic_cast<const VoiceRecorder::Error*>(&e);
      const bool denied = failure && failure->failure == VoiceRecorder::Failure::denied;
      self->setNotice(
          Notice{self->strings().get(denied ? QStringLiteral("micBlocked") : QStringLiteral("micFailed")), true});
    }
  };
  recording(QPointer<ColleaguesModel>(this));
}

// With keep false the recording is thrown away; with keep true it ends as the pending file,
// through the same checks as other data in memory.
void ColleaguesModel::stopRecording(bool keep) {
  if (!recorder_.isRecording())
    return;
  if (!keep) {
    recorder_.cancel();
    return;
  }
  const std::optional<VoiceRecorder::Recording> note = recorder_.stop();
  if (!note) {
    setNotice(Notice{strings().get(QStringLiteral("micFailed")), false});
    return;
  }
  // Falling short of either limit is enough to drop the note, and no notice is shown.
  if (note->duration < kShortestNote || note->data.size() < kSmallestNote)
    return; // a slip of the button, not a message
  // The C locale keeps the digits plain whatever the user's language: a note stopped at 09:05:07
  // local time gets a name ending in -090507.m4a.
  const QString name = QStringLiteral("voice-note-") +
                       QLocale::c().toString(Clock::shared().now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
                       QStringLiteral(".m4a");
  attach(name, QStringLiteral("audio/mp4"), note->data);
}

// --- Composer fields ---

void ColleaguesModel::setPendingFile(std::optional<PendingFile> file) {
  // Clearing the slot lets the open colleague's next waiting file move in, so the slot may be
  // filled again by the time pendingFileChanged is sent.
  pendingFile_ = std::move(file);
  if (!pendingFile_)
    takeWaitingFile();
  emit pendingFileChanged();
  recheckCanSend();
}

void ColleaguesModel::takeWaitingFile() {
  if (!peer_)
    return;
  const auto it = waiting_.find(peer_->userId);
  if (it == waiting_.end() || it->isEmpty())
    return;
  pendingFile_ = it->takeFirst();
  // An emptied list is removed, so the hash keeps entries only for colleagues with files waiting.
  if (it->isEmpty())
    waiting_.erase(it);
  emit waitingFilesChanged();
}

int ColleaguesModel::waitingFileCount() const { return peer_ ? int(waiting_.value(peer_->userId).size()) : 0; }

void ColleaguesModel::setDraft(const QString& draft) {
  if (draft == draft_)
    return;
  draft_ = draft;
  emit draftChanged();
  recheckCanSend();
}

void ColleaguesModel::recheckCanSend() {
  // The last answer is remembered, so the signal is sent when it flips and not at each keystroke.
  const bool can = canSend();
  if (can == canSend_)
    return;
  canSend_ = can;
  emit canSendChanged();
}

void ColleaguesModel::setNotice(std::optional<Notice> notice) {
  // The same notice twice in a row signals once.
  if (notice == notice_)
    return;
  notice_ = std::move(notice);
  emit noticeChanged();
}
