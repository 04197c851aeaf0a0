/*
 * Derives values for the open thread on each call and stores none of them. Subject, participants
 * and star come from the summary that selected() returns, messages and attachments from the loaded
 * detail; either may be absent, which gives an empty result. The ids inlineImages() hands out can
 * be passed to attachmentBytes() while the same detail is loaded.
 */
#include "Model/Email/EmailModel.h"

#include "Core/Api/LumoraAPI.h"
#include "Services/StopToken.h"
#include "Services/Text.h"

// What the reader and the thread header read of the open thread.

QString EmailModel::selectedSubject() const {
  const std::optional<EmailThreadSummary> t = selected();
  return t ? Text::trimSpacesAndTabs(t->subject.value_or(QString())) : QString();
}

QString EmailModel::selectedParticipants() const {
  const std::optional<EmailThreadSummary> t = selected();
  if (!t)
    return {};
  QStringList names;
  for (const EmailAddress& a : EmailAddress::list(t->participantsRaw))
    names.append(a.display());
  return names.join(QStringLiteral(", "));
}

bool EmailModel::selectedStarred() const {
  const std::optional<EmailThreadSummary> t = selected();
  return t && t->isStarred == true;
}

int EmailModel::messageCount() const { return detail_ && detail_->messages ? int(detail_->messages->size()) : 0; }

std::optional<EmailAttachmentView> EmailModel::attachmentById(const QString& id) const {
  if (!detail_ || !detail_->messages)
    return std::nullopt;
  for (const EmailMessageView& m : *detail_->messages)
    for (const EmailAttachmentView& a : m.attachments.value_or(QList<EmailAttachmentView>()))
      if (a.id == id)
        return a;
  return std::nullopt;
}

QHash<QString, QString> EmailModel::inlineImages() const {
  QHash<QString, QString> out;
  if (!detail_ || !detail_->messages)
    return out;
  // Maps url to attachment id, for attachments that have both a content id and a url. When two
  // share a url, the first in message order keeps it.
  for (const EmailMessageView& m : *detail_->messages)
    for (const EmailAttachmentView& a : m.attachments.value_or(QList<EmailAttachmentView>()))
      if (a.contentId && a.url && !out.contains(*a.url))
        out.insert(*a.url, a.id);
  return out;
}

// The id is taken by value so that the coroutine owns it. An unknown id gives empty bytes, while
// an exception from the download reaches the awaiting caller.
QCoro::Task<QByteArray> EmailModel::attachmentBytes(QString id) {
  const std::optional<EmailAttachmentView> attachment = attachmentById(id);
  if (!attachment || !inputs_.api)
    co_return QByteArray();
  auto download = inputs_.api->emailAttachmentData(*attachment, lifeToken());
  QByteArray data = co_await std::move(download);
  co_return data;
}
