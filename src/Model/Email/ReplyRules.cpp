/*
 * Derives the starting recipients, subject and quoted text of an answer from the loaded thread,
 * and checks typed addresses before sending. Recipients are read from the messages in date order,
 * with the thread's participants standing in when there are none, and each proposed list passes
 * through the same filter for empty, own and repeated addresses. The address check is a plain test
 * of form, applied to each parsed entry of the three rows.
 */
#include "Model/Email/ReplyRules.h"

#include "Core/Email/EmailHTML.h"
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Services/Text.h"

#include <QSet>

#include <algorithm>
#include <limits>

namespace {

// An undated message gets the smallest possible time, which places it before every dated one.
qint64 when(const EmailMessageView& m) {
  return m.sentAt ? m.sentAt->toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
}

// Earliest first, undated first, equal dates in the server's order.
QList<EmailMessageView> byDate(const EmailThreadDetail& detail) {
  QList<EmailMessageView> messages = detail.messages.value_or(QList<EmailMessageView>{});
  // The sort must be stable to keep the server's order among equal times. Messages dated 5, none
  // and 3 come out as none, 3, 5, and the last one is what the recipients are taken from.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const EmailMessageView& a, const EmailMessageView& b) { return when(a) < when(b); });
  return messages;
}

bool outbound(const EmailMessageView& m) { return m.direction == QLatin1String("outbound"); }

// Not empty, not the mailbox itself; the first of each address in any letter case.
QList<EmailAddress> usable(const QList<EmailAddress>& addresses, const std::optional<QString>& myAddress) {
  QList<EmailAddress> out;
  QSet<QString> seen;
  for (const EmailAddress& a : addresses) {
    // Only the candidate is lower-cased here, so myAddress must already be in lower case to match.
    if (a.email.isEmpty() || (myAddress && a.email.toLower() == *myAddress))
      continue;
    if (seen.contains(a.id()))
      continue;
    seen.insert(a.id());
    out.append(a);
  }
  return out;
}

} // namespace

namespace ReplyRules {

Recipients recipients(const std::optional<EmailThreadDetail>& detail, ReplyMode mode,
                      const std::optional<QString>& myAddress) {
  if (!detail || mode == ReplyMode::forward)
    return {};
  const QList<EmailMessageView> messages = byDate(*detail);
  // Without messages there is no sender to answer, so reply and reply-all both propose the
  // participants, with no copies.
  if (messages.isEmpty()) {
    const std::optional<JSONValue> participants =
        detail->thread ? detail->thread->participantsRaw : std::optional<JSONValue>();
    return {usable(EmailAddress::list(participants), myAddress), {}};
  }
  const EmailMessageView& last = messages.last();
  if (mode == ReplyMode::reply) {
    // Walks back from the newest message to the nearest one not sent by the mailbox. With an
    // inbound message followed by the user's own answer, a second reply still goes to the other
    // side's sender.
    for (qsizetype i = messages.size() - 1; i >= 0; --i)
      if (!outbound(messages[i]))
        return {usable({messages[i].from()}, myAddress), {}};
    // Everything in the thread is outbound, so the reply goes again to those the last message was
    // addressed to.
    return {usable(EmailAddress::list(last.toRaw), myAddress), {}};
  }
  QList<EmailAddress> base;
  // Reply-all puts the last message's sender ahead of its To addresses, unless the message is the
  // mailbox's own.
  if (!outbound(last))
    base.append(last.from());
  const QList<EmailAddress> to = usable(base + EmailAddress::list(last.toRaw), myAddress);
  QSet<QString> inTo;
  for (const EmailAddress& a : to)
    inTo.insert(a.id());
  QList<EmailAddress> cc;
  // Somebody in both To and Cc stays only in To: To {x, y} with Cc {y, z} leaves Cc {z}.
  for (const EmailAddress& a : usable(EmailAddress::list(last.ccRaw), myAddress))
    if (!inTo.contains(a.id()))
      cc.append(a);
  return {to, cc};
}

QString subject(const std::optional<QString>& base, ReplyMode mode) {
  const QString trimmed = Text::trimSpacesAndTabs(base.value_or(QString()));
  const QString prefix = mode == ReplyMode::forward ? QStringLiteral("Fwd:") : QStringLiteral("Re:");
  // Only the prefix of the chosen mode counts: "re: Plan" stays as it is for a reply, but becomes
  // "Fwd: re: Plan" for a forward. An empty subject gives the bare prefix.
  if (trimmed.toLower().startsWith(prefix.toLower()))
    return trimmed;
  return trimmed.isEmpty() ? prefix : prefix + u' ' + trimmed;
}

QString forwardedText(const std::optional<EmailThreadDetail>& detail, const Strings& strings) {
  if (!detail || !detail->messages || detail->messages->isEmpty())
    return {};
  // The latest; among equal dates the first in the server's order.
  const QList<EmailMessageView>& messages = *detail->messages;
  const EmailMessageView* latest = &messages.first();
  for (const EmailMessageView& m : messages)
    if (when(m) > when(*latest))
      latest = &m;
  const Language language = strings.language();
  QStringList lines{
      QString(), QString(),
      QStringLiteral("---------- ") + strings.get(QStringLiteral("emailForwarded")) + QStringLiteral(" ----------"),
      strings.get(QStringLiteral("emailFrom")) + QStringLiteral(": ") + latest->fromAddress.value_or(QString())};
  if (latest->sentAt)
    lines.append(strings.get(QStringLiteral("emailDate")) + QStringLiteral(": ") +
                 Display::shortDate(*latest->sentAt, language) + u' ' +
                 Digits::localize(Display::clock(*latest->sentAt), language));
  lines.append(strings.get(QStringLiteral("emailSubject")) + QStringLiteral(": ") +
               (detail->thread ? detail->thread->subject.value_or(QString()) : QString()));
  QStringList to;
  for (const EmailAddress& a : EmailAddress::list(latest->toRaw))
    to.append(a.email);
  if (!to.isEmpty())
    lines.append(strings.get(QStringLiteral("emailTo")) + QStringLiteral(": ") + to.join(QStringLiteral(", ")));
  lines.append(QString());
  // The HTML body is converted only when the text body is absent; a text body that is present but
  // empty is used as it stands.
  lines.append(latest->textBody ? *latest->textBody : EmailHTML::plainText(latest->htmlBody.value_or(QString())));
  return lines.join(u'\n');
}

bool isSendableAddress(const QString& email) {
  const QString a = Text::trimSpacesAndTabs(email);
  const qsizetype at = a.indexOf(u'@');
  // Covers both a missing "@" (-1) and one in first place (0).
  if (at <= 0)
    return false;
  const qsizetype dot = a.lastIndexOf(u'.');
  if (dot < 0 || a.contains(u' '))
    return false;
  return dot > at + 1 && !a.endsWith(u'.');
}

bool sendable(const QString& to, const QString& cc, const QString& bcc) {
  // The To row must yield an address; the copy rows may yield none, as the loop below then has
  // nothing to reject.
  if (EmailAddress::parse(to).isEmpty())
    return false;
  for (const QString& row : {to, cc, bcc})
    for (const EmailAddress& a : EmailAddress::parse(row))
      if (!isSendableAddress(a.email))
        return false;
  return true;
}

} // namespace ReplyRules
