/*
 * Holds the selected id, the loaded detail and the loading, error and appearance state of one
 * thread, and works out the header, the page, the plain text and the attachment lookups from them
 * on each call, without a cache. Setters store first and emit afterwards, so a slot that reads
 * back sees the new value. A new detail is announced twice: by detailChanged, which passes on to
 * pageChanged, and by changed, which covers the header.
 */
#include "Model/Email/EmailReader.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Email/EmailHTML.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/Email/EmailModel.h"
#include "Services/Text.h"

// The page is built from the detail and the appearance, so both signals pass on to pageChanged.
// Its third input, the strings, comes in through stringsChanged().
EmailReader::EmailReader(EmailModel& model) : model_(model) {
  connect(this, &EmailReader::detailChanged, this, &EmailReader::pageChanged);
  connect(this, &EmailReader::darkChanged, this, &EmailReader::pageChanged);
}

QString EmailReader::page() const {
  return detail_ ? EmailHTML::page(*detail_, dark_, model_.inputs().strings) : QString();
}

QString EmailReader::threadText() const {
  if (!detail_ || !detail_->messages)
    return {};
  const Language language = model_.inputs().strings.language();
  QStringList parts;
  for (const EmailMessageView& m : *detail_->messages) {
    QString head = m.from().display();
    if (m.sentAt)
      head += QStringLiteral(" · ") + Display::shortDate(*m.sentAt, language) + u' ' +
              Digits::localize(Display::clock(*m.sentAt), language);
    // The HTML is turned into text only when the message has no text body at all; one that is
    // present but empty is used as it is.
    const QString body = m.textBody ? *m.textBody : EmailHTML::plainText(m.htmlBody.value_or(QString()));
    parts.append(head + QStringLiteral("\n\n") + body.trimmed());
  }
  return parts.join(QStringLiteral("\n\n――――\n\n"));
}

void EmailReader::openAttachment(const QString& id) {
  if (const std::optional<EmailAttachmentView> a = attachmentById(id))
    model_.openAttachment(*a);
}

// The list's row wins over the detail's own record, so a star or subject that changed in the list
// shows without loading the detail again. The record serves when no id is selected or the list
// does not hold it.
std::optional<EmailThreadSummary> EmailReader::selected() const {
  if (selectedId_)
    for (const EmailThreadSummary& t : model_.threads())
      if (t.id == *selectedId_)
        return t;
  if (detail_ && detail_->thread)
    return detail_->thread;
  return std::nullopt;
}

QString EmailReader::subject() const {
  const std::optional<EmailThreadSummary> t = selected();
  return t ? Text::trimSpacesAndTabs(t->subject.value_or(QString())) : QString();
}

QString EmailReader::participants() const {
  const std::optional<EmailThreadSummary> t = selected();
  if (!t)
    return {};
  QStringList names;
  for (const EmailAddress& a : EmailAddress::list(t->participantsRaw))
    names.append(a.display());
  return names.join(QStringLiteral(", "));
}

bool EmailReader::starred() const {
  const std::optional<EmailThreadSummary> t = selected();
  return t && t->isStarred == true;
}

int EmailReader::messageCount() const { return detail_ && detail_->messages ? int(detail_->messages->size()) : 0; }

std::optional<EmailAttachmentView> EmailReader::attachmentById(const QString& id) const {
  if (!detail_ || !detail_->messages)
    return std::nullopt;
  for (const EmailMessageView& m : *detail_->messages)
    for (const EmailAttachmentView& a : m.attachments.value_or(QList<EmailAttachmentView>()))
      if (a.id == id)
        return a;
  return std::nullopt;
}

// The keys are the attachments' addresses and the values their ids. Only an attachment with both a
// content id and an address counts, and when an address occurs twice the earlier attachment keeps
// it.
QHash<QString, QString> EmailReader::inlineImages() const {
  QHash<QString, QString> out;
  if (!detail_ || !detail_->messages)
    return out;
  for (const EmailMessageView& m : *detail_->messages)
    for (const EmailAttachmentView& a : m.attachments.value_or(QList<EmailAttachmentView>()))
      if (a.contentId && a.url && !out.contains(*a.url))
        out.insert(*a.url, a.id);
  return out;
}

// An unknown id or a missing API gives empty bytes, while an exception from the download passes to
// the awaiting caller. The id is taken by value because the coroutine may outlive the caller's
// string.
QCoro::Task<QByteArray> EmailReader::attachmentBytes(QString id) {
  const std::optional<EmailAttachmentView> attachment = attachmentById(id);
  LumoraAPI* api = model_.inputs().api;
  if (!attachment || !api)
    co_return QByteArray();
  auto download = api->emailAttachmentData(*attachment, model_.lifeToken());
  QByteArray data = co_await std::move(download);
  co_return data;
}

void EmailReader::setSelectedId(const std::optional<QString>& id) {
  if (id == selectedId_)
    return;
  selectedId_ = id;
  emit selectedIdChanged();
  emit changed();
}

void EmailReader::setDetail(const std::optional<EmailThreadDetail>& detail) {
  // No equality on a thread's detail: every assignment is news.
  if (!detail && !detail_)
    return;
  detail_ = detail;
  emit detailChanged();
  emit changed();
}

void EmailReader::setLoading(bool on) {
  if (on == loading_)
    return;
  loading_ = on;
  emit loadingChanged();
}

void EmailReader::setError(const std::optional<QString>& text) {
  if (text == error_)
    return;
  error_ = text;
  emit errorChanged();
}

void EmailReader::setDark(bool dark) {
  if (dark == dark_)
    return;
  dark_ = dark;
  emit darkChanged();
}
