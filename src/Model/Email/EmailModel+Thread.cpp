#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Email/EmailHTML.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Clock.h"
#include "Services/Detach.h"

// Selecting and opening threads, and the rules an answer to the open thread follows.

void EmailModel::select(const QString& id) {
  if (id.isEmpty() || selectedId_ == id)
    return;
  if (selectedId_)
    reply_.leave(*selectedId_);
  setSelectedId(id);
  setDetail(std::nullopt);
  setDetailError(std::nullopt);
  reply_.enter(id);
  setNotice(Notice());
  setUnsent(std::nullopt);
  detach(this, QStringLiteral("email thread"),
         [id](QPointer<EmailModel> self) -> QCoro::Task<void> { return openThread(self, id, true); });
  detach(this, QStringLiteral("email reply"), [id](QPointer<EmailModel> self) { return loadUnsent(self, id); });
}

QCoro::Task<void> EmailModel::openThread(QPointer<EmailModel> self, QString id, bool markRead) {
  if (markRead) {
    auto turning = guarded(self, nextTurn()); // selecting never waits for the load
    co_await std::move(turning);
  }
  if (self->closed() || !self->ready())
    co_return;
  LumoraAPI* api = self->inputs_.api;
  const QString workspace = *self->inputs_.workspaceId;
  self->setDetailLoading(true);
  try {
    auto request = guarded(self, api->emailThread(workspace, id, self->lifeToken()));
    const EmailThreadDetail detail = co_await std::move(request);
    if (self->closed())
      co_return;
    if (self->selectedId_ == id)
      self->setDetail(detail);
    if (markRead) {
      const QList<EmailThreadSummary>& rows = self->threads();
      const auto row =
          std::find_if(rows.begin(), rows.end(), [&id](const EmailThreadSummary& t) { return t.id == id; });
      if (row != rows.end() && row->isRead == false) {
        // Read at once; put back when the backend refuses, like any read mark.
        self->patch(id, [](EmailThreadSummary& t) { t.isRead = true; });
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
    if (self->selectedId_ == id)
      self->setDetailError(ErrorText::of(e, self->inputs_.strings));
  }
  if (self->selectedId_ == id)
    self->setDetailLoading(false);
}

std::optional<QString> EmailModel::myAddress() const {
  if (connection_ && connection_->emailAddress)
    return connection_->emailAddress->toLower();
  if (inputs_.userEmail)
    return inputs_.userEmail->toLower();
  return std::nullopt;
}

ReplyRules::Recipients EmailModel::replyRecipients(ReplyMode mode) const {
  return ReplyRules::recipients(detail_, mode, myAddress());
}

QString EmailModel::subject(ReplyMode mode) const {
  std::optional<QString> base;
  if (detail_ && detail_->thread && detail_->thread->subject)
    base = detail_->thread->subject;
  else if (const std::optional<EmailThreadSummary> s = selected())
    base = s->subject;
  return ReplyRules::subject(base, mode);
}

QString EmailModel::forwardedText() const { return ReplyRules::forwardedText(detail_, inputs_.strings); }

QString EmailModel::threadPage(bool dark) const {
  return detail_ ? EmailHTML::page(*detail_, dark, inputs_.strings) : QString();
}

QString EmailModel::threadText() const {
  if (!detail_ || !detail_->messages)
    return {};
  QStringList parts;
  for (const EmailMessageView& m : *detail_->messages) {
    QString head = m.from().display();
    if (m.sentAt)
      head += QStringLiteral(" · ") + Display::shortDate(*m.sentAt, inputs_.strings.language()) + u' ' +
              Digits::localize(Display::clock(*m.sentAt), inputs_.strings.language());
    const QString body = m.textBody ? *m.textBody : EmailHTML::plainText(m.htmlBody.value_or(QString()));
    parts.append(head + QStringLiteral("\n\n") + body.trimmed());
  }
  return parts.join(QStringLiteral("\n\n――――\n\n"));
}

void EmailModel::setSelectedId(const std::optional<QString>& id) {
  if (id == selectedId_)
    return;
  selectedId_ = id;
  emit selectedIdChanged();
  emit selectedChanged();
}

void EmailModel::setDetail(const std::optional<EmailThreadDetail>& detail) {
  // No equality on a thread's detail: every assignment is news.
  if (!detail && !detail_)
    return;
  detail_ = detail;
  emit detailChanged();
  emit selectedChanged();
}

void EmailModel::setDetailLoading(bool on) {
  if (on == detailLoading_)
    return;
  detailLoading_ = on;
  emit detailLoadingChanged();
}

void EmailModel::setDetailError(const std::optional<QString>& text) {
  if (text == detailError_)
    return;
  detailError_ = text;
  emit detailErrorChanged();
}

void EmailModel::setNotice(const Notice& notice) {
  if (notice == notice_)
    return;
  notice_ = notice;
  emit noticeChanged();
}
