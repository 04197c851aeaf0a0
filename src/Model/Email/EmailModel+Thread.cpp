/*
 * Switches the reader to another thread, loads it, and derives what an answer to it needs: the
 * user's own address, recipients, subject and quoted text. select() resets the visible state at
 * once, then detaches two independent tasks, one for the thread and one for a kept reply. An
 * answer may arrive after the user has moved on, so the reader is updated only while the selected
 * id still equals the requested one. The read mark belongs to the list row and is applied whatever
 * is selected by then.
 */
#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Clock.h"
#include "Services/Detach.h"

// Selecting and opening threads, and the rules an answer to the open thread follows.

void EmailModel::select(const QString& id) {
  // Selecting the open thread again changes nothing, so its detail and draft are not reset.
  if (id.isEmpty() || reader_.selectedId() == id)
    return;
  // Must come before setSelectedId(), which replaces the old id that leave() needs.
  if (reader_.selectedId())
    reply_.leave(*reader_.selectedId());
  reader_.setSelectedId(id);
  reader_.setDetail(std::nullopt);
  reader_.setError(std::nullopt);
  reply_.enter(id);
  setNotice(Notice());
  // Cleared before loadUnsent() starts: retryUnsent() sends whatever is held here, which must not
  // be the previous thread's reply.
  setUnsent(std::nullopt);
  detach(this, QStringLiteral("email thread"),
         [id](QPointer<EmailModel> self) -> QCoro::Task<void> { return openThread(self, id, true); });
  detach(this, QStringLiteral("email reply"), [id](QPointer<EmailModel> self) { return loadUnsent(self, id); });
}

// select() passes markRead as true; the reload after a send passes false, which skips both the
// extra turn and the read mark.
QCoro::Task<void> EmailModel::openThread(QPointer<EmailModel> self, QString id, bool markRead) {
  if (markRead) {
    auto turning = guarded(self, nextTurn()); // selecting never waits for the load
    co_await std::move(turning);
  }
  if (self->closed() || !self->ready())
    co_return;
  // The API and workspace are noted once, so the read mark below goes to the same place the thread
  // was loaded from.
  LumoraAPI* api = self->inputs_.api;
  const QString workspace = *self->inputs_.workspaceId;
  self->reader_.setLoading(true);
  try {
    auto request = guarded(self, api->emailThread(workspace, id, self->lifeToken()));
    const EmailThreadDetail detail = co_await std::move(request);
    if (self->closed())
      co_return;
    if (self->reader_.selectedId() == id)
      self->reader_.setDetail(detail);
    if (markRead) {
      const QList<EmailThreadSummary>& rows = self->threads();
      const auto row =
          std::find_if(rows.begin(), rows.end(), [&id](const EmailThreadSummary& t) { return t.id == id; });
      // A thread that is not among the loaded rows, or not marked unread there, causes no request.
      if (row != rows.end() && row->isRead == false) {
        // Read at once; put back when the backend refuses, like any read mark.
        self->patch(id, [](EmailThreadSummary& t) { t.isRead = true; });
        // The inner try keeps a refused mark away from the outer handler, which would put an error
        // over a thread that loaded well.
        try {
          auto mark = guarded(self, api->setEmailRead(workspace, id, true, self->lifeToken()));
          co_await std::move(mark);
        } catch (const Cancelled&) {
          co_return;
        } catch (const std::exception& e) {
          if (!self || self->closed())
            co_return;
          self->log(QStringLiteral("email read"), e);
          self->patch(id, [](EmailThreadSummary& t) { t.isRead = false; });
        }
        if (self->closed())
          co_return;
      }
    }
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (!self || self->closed())
      co_return;
    self->log(QStringLiteral("email thread"), e);
    if (self->reader_.selectedId() == id)
      self->reader_.setError(ErrorText::of(e, self->inputs_.strings));
  }
  // If A is opened and then B, A's late end must not switch off the loading flag that now stands
  // for B.
  if (self->reader_.selectedId() == id)
    self->reader_.setLoading(false);
}

// The linked mailbox's address wins over the account's, and either is lower-cased so the result
// has one form whatever its source.
std::optional<QString> EmailModel::myAddress() const {
  if (connection_ && connection_->emailAddress)
    return connection_->emailAddress->toLower();
  if (inputs_.userEmail)
    return inputs_.userEmail->toLower();
  return std::nullopt;
}

ReplyRules::Recipients EmailModel::replyRecipients(ReplyMode mode) const {
  return ReplyRules::recipients(reader_.detail(), mode, myAddress());
}

// Falls back to the list row's subject while the detail is absent or has none, so a subject can be
// formed before the thread has loaded.
QString EmailModel::subject(ReplyMode mode) const {
  std::optional<QString> base;
  if (reader_.detail() && reader_.detail()->thread && reader_.detail()->thread->subject)
    base = reader_.detail()->thread->subject;
  else if (const std::optional<EmailThreadSummary> s = reader_.selected())
    base = s->subject;
  return ReplyRules::subject(base, mode);
}

QString EmailModel::forwardedText() const { return ReplyRules::forwardedText(reader_.detail(), inputs_.strings); }

void EmailModel::setNotice(const Notice& notice) {
  // Setting an equal notice emits nothing, so the same error twice in a row signals once.
  if (notice == notice_)
    return;
  notice_ = notice;
  emit noticeChanged();
}
