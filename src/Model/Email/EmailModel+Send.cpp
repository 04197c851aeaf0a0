/*
 * Carries a reply, an outgoing file or a received file between the model and the backend. The
 * entry points run synchronously, copy what the work needs and pass a static coroutine to
 * detach(); the coroutine reaches the model through a QPointer and checks closed() again after
 * awaits. A reply is written to the local store, sent, then dropped from the store, and that order
 * lets a failed send be offered again later. A reply can carry a file only after stageTask() has
 * reported it as staged.
 */
#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Platform/TempFileOpener.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Mime.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent>

#include <qcoro/qcorofuture.h>
#include <stdexcept>

// Sending replies and new mail, staging files for them, and opening received files.

namespace {

QString trimmedAll(const QString& text) { return text.trimmed(); }

Notice errorNotice(const QString& message) { return Notice::error(message); }

// A file's bytes, read off the main thread; nothing when it cannot be read.
QCoro::Task<std::optional<QByteArray>> readOffMain(QString path) {
  // The worker's lambda owns a copy of the path, because the thread may still be reading after the
  // waiting coroutine is gone.
  QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path]() -> std::optional<QByteArray> {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
      return std::nullopt;
    // An empty file gives an empty array, which callers can tell apart from the nullopt of a file
    // that did not open.
    return f.readAll();
  });
  const std::optional<QByteArray> data = co_await reading;
  co_return data;
}

} // namespace

QStringList EmailModel::emailsOf(const QList<EmailAddress>& addresses) {
  QStringList out;
  for (const EmailAddress& a : addresses)
    out.append(a.email);
  return out;
}

// Joins a general headline and the specific reason, as in "headline — reason"; shared by the first
// send and by resend().
QString EmailModel::sendFailure(const std::exception& e, const Strings& strings) {
  return strings.get(QStringLiteral("emailSendFailed")) + QStringLiteral(" — ") + ErrorText::of(e, strings);
}

// --- Replies ---

void EmailModel::sendReply(const QList<EmailAddress>& to, const QList<EmailAddress>& cc,
                           const QList<EmailAddress>& bcc) {
  if (!ready())
    return;
  // The loaded detail names the thread when there is one; until it arrives, the selected id stands
  // in, so a reply does not have to wait for the load.
  const std::optional<QString> threadId =
      reader_.detail() && reader_.detail()->thread ? std::optional(reader_.detail()->thread->id) : reader_.selectedId();
  const QString text = trimmedAll(reply_.text());
  // Each of these cases ends silently. A forward needs typed text too, and addresses in cc or bcc
  // alone are not enough.
  if (!threadId || text.isEmpty() || to.isEmpty() || reply_.sending())
    return;
  QList<StagedEmailAttachment> attachments;
  for (const OutgoingAttachment& a : reply_.attachments()) {
    // One file still uploading (no staged value yet) or failed holds back the whole reply, so it
    // cannot leave with a file missing. This runs before setSending(true), so returning here does
    // not leave the flag on.
    if (!a.staged || a.failed)
      return;
    attachments.append(*a.staged);
  }
  // Set before the task is detached, so a second call in the meantime stops at the check above;
  // retryUnsent() and loadUnsent() look at the same flag.
  reply_.setSending(true);
  const ReplyMode mode = reply_.mode();
  // The typed text stays apart from the body: the body is what gets mailed, while the text is what
  // the user sees again if the reply is not sent.
  const QString body = mode == ReplyMode::forward ? text + forwardedText() : text;
  const QString subjectLine = subject(mode);
  // A forward starts a thread of its own.
  const bool forward = mode == ReplyMode::forward;
  // Copied now, so a change of workspace or selection during the send does not redirect this
  // reply.
  const QString workspace = *inputs_.workspaceId;
  const QString thread = *threadId;
  const QStringList toList = emailsOf(to), ccList = emailsOf(cc), bccList = emailsOf(bcc);
  detach(this, QStringLiteral("email reply"), [=](QPointer<EmailModel> self) -> QCoro::Task<void> {
    return sendReplyTask(self, workspace, thread, forward, toList, ccList, bccList, subjectLine, body, text,
                         attachments);
  });
}

// Runs keep, send, drop, then the clean-up on screen. If sendEmail() throws, dropReply() is
// skipped and the stored copy stays for loadUnsent() to find when the thread is next selected.
// Parameters are taken by value because the coroutine outlives the lambda that called it.
QCoro::Task<void> EmailModel::sendReplyTask(QPointer<EmailModel> self, QString workspaceId, QString threadId,
                                            bool forward, QStringList to, QStringList cc, QStringList bcc,
                                            QString subject, QString body, QString text,
                                            QList<StagedEmailAttachment> attachments) {
  if (!self || self->closed())
    co_return;
  // A forward is sent without a thread id, but threadId still serves as its key in the store and
  // for the checks below.
  const std::optional<QString> sentThread = forward ? std::nullopt : std::optional<QString>(threadId);
  try {
    // On disk before it goes: a quit or a crash from here on does not lose it.
    auto keep = guarded(self, keepReply(self, KeptReply{threadId, text, to, cc, bcc, subject, body, forward,
                                                        attachments, Clock::shared().now()}));
    co_await std::move(keep);
    auto request = guarded(self, self->inputs_.api->sendEmail(workspaceId, sentThread, to, cc, bcc, subject, body,
                                                              attachments, self->lifeToken()));
    co_await std::move(request);
    if (self->closed())
      co_return;
    auto drop = guarded(self, dropReply(self, threadId));
    co_await std::move(drop);
    // The user may have moved to another thread during the awaits; an unsent reply shown there
    // belongs to that thread and must stay.
    if (self->unsent_ && self->unsent_->threadId == threadId)
      self->setUnsent(std::nullopt);
    // The editor is cleared only while it still shows this thread. Otherwise it holds another
    // thread's draft, and reply_ is told about the finished send by id instead.
    if (self->reader_.selectedId() == threadId) {
      self->reply_.setText(QString());
      self->reply_.setAttachments({});
      self->setNotice(Notice::success(self->inputs_.strings.get(QStringLiteral("emailSent"))));
      // openThread() handles its own errors, so a reload that fails is not reported here as a
      // failed send. The sending flag stays on until the reload ends.
      auto reload = guarded(self, openThread(self, threadId, false));
      co_await std::move(reload);
      if (self->closed())
        co_return;
    } else {
      self->reply_.sentElsewhere(threadId, text);
    }
    self->kickPoller();
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    // A failure can arrive after the model is destroyed, so self is tested for null before
    // anything is logged or shown.
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email reply"), e);
    self->setNotice(errorNotice(sendFailure(e, self->inputs_.strings)));
    // With the thread still selected, the text was never taken out of the editor, so the notice is
    // enough.
    if (self->reader_.selectedId() != threadId)
      self->reply_.failedElsewhere(threadId, text);
  }
  // Reached after success and after an ordinary failure alike; without it, later replies would
  // stop at the sending() check.
  self->reply_.setSending(false);
}

// --- Staging ---

void EmailModel::stage(const QString& path, StageReport report) {
  if (!ready())
    return;
  const QFileInfo info(path);
  if (!info.exists() || !info.isFile()) {
    setNotice(errorNotice(inputs_.strings.get(QStringLiteral("attachmentFailed"))));
    return;
  }
  // The limit is 25 × 1024 × 1024 = 26,214,400 bytes, and a file of exactly that size passes.
  if (info.size() > kMaxAttachmentBytes) {
    setNotice(errorNotice(inputs_.strings.get(QStringLiteral("fileTooLarge"))));
    return;
  }
  OutgoingAttachment entry;
  entry.id = QUuid::createUuid();
  entry.name = info.fileName();
  entry.mime = Mime::type(entry.name);
  entry.size = info.size();
  // The first report adds the entry before any upload, so the file can be listed at once. The id
  // made above is what lets the final report replace this same entry.
  report(entry, std::nullopt);
  const QString workspace = *inputs_.workspaceId;
  detach(this, QStringLiteral("email attachment"),
         [workspace, path, entry, report](QPointer<EmailModel> self) -> QCoro::Task<void> {
           return stageTask(self, workspace, path, entry, report);
         });
}

// Works on its own copy of the entry and ends in one report, with either staged filled in or
// failed set. A failed upload raises no notice; the entry itself carries the outcome.
QCoro::Task<void> EmailModel::stageTask(QPointer<EmailModel> self, QString workspaceId, QString path,
                                        OutgoingAttachment entry, StageReport report) {
  // Puts the reading and uploading on a later turn of the event loop, after stage() has returned
  // to its caller.
  auto turning = guarded(self, nextTurn());
  co_await std::move(turning);
  if (self->closed())
    co_return;
  try {
    auto reading = guarded(self, readOffMain(path));
    const std::optional<QByteArray> data = co_await std::move(reading);
    if (self->closed())
      co_return;
    // An unreadable file takes the same route as a refused upload: the handler below logs it and
    // marks the entry as failed.
    if (!data)
      throw std::runtime_error("cannot read " + path.toStdString());
    auto upload = guarded(
        self, self->inputs_.api->stageEmailAttachment(workspaceId, entry.name, entry.mime, *data, self->lifeToken()));
    entry.staged = co_await std::move(upload);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email attachment"), e);
    entry.failed = true;
  }
  if (self->closed())
    co_return;
  report(entry, entry.id);
}

// --- Received files ---

void EmailModel::openAttachment(const EmailAttachmentView& attachment) {
  // The attachment is captured by value, since the caller's reference need not last until the
  // download ends.
  detach(this, QStringLiteral("email attachment open"),
         [attachment](QPointer<EmailModel> self) -> QCoro::Task<void> { return openAttachmentTask(self, attachment); });
}

QCoro::Task<void> EmailModel::openAttachmentTask(QPointer<EmailModel> self, EmailAttachmentView attachment) {
  auto turning = guarded(self, nextTurn());
  co_await std::move(turning);
  // Only the API is required here, not ready(): the download call takes the attachment and no
  // workspace.
  if (self->closed() || !self->inputs_.api)
    co_return;
  try {
    auto download = guarded(self, self->inputs_.api->emailAttachmentData(attachment, self->lifeToken()));
    const QByteArray data = co_await std::move(download);
    if (self->closed())
      co_return;
    // Covers both a missing and an empty filename, so the opener is given a name in either case.
    const QString name =
        attachment.filename && !attachment.filename->isEmpty() ? *attachment.filename : QStringLiteral("attachment");
    // The first argument is built from the attachment's id, so two attachments that share a
    // filename but differ in id remain distinct.
    const TempFileOpener::Result opened = TempFileOpener::open(QStringLiteral("mail-") + attachment.id, name, data);
    switch (opened.outcome) {
    case TempFileOpener::Outcome::opened:
      break;
    // A refusal has a notice of its own, so it is handled here instead of being thrown to the
    // general handler.
    case TempFileOpener::Outcome::refused:
      Log::failure(QStringLiteral("email attachment open"), opened.error);
      self->setNotice(errorNotice(self->inputs_.strings.get(QStringLiteral("emailAttachmentBlocked"))));
      break;
    case TempFileOpener::Outcome::failed:
      // Written but not opened: the desktop's answer is not ours to report.
      if (!opened.path.isEmpty())
        break;
      // Nothing was written, so this is a real failure; the handler below logs it and shows the
      // reason.
      throw std::runtime_error(opened.error.toStdString());
    }
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email attachment open"), e);
    self->setNotice(errorNotice(ErrorText::of(e, self->inputs_.strings)));
  }
}
