/*
 * Turns a thread's messages into the rows the view draws, and drops local echoes once a read holds
 * the server's copy. build() appends whatever echoes it is given, so settle() has to trim the
 * outbox first or a message shows twice.
 */
#include "TeamThreadRows.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"

void TeamOutbox::settle(const QList<TeamMessage>& messages, const std::optional<QString>& me, qint64 readBegan) {
  if (sentOn.isEmpty())
    return;
  QList<const TeamMessage*> candidates;
  if (me)
    for (const TeamMessage& m : messages)
      if (m.senderId == *me)
        candidates.append(&m);
  QList<ChatRow> kept;
  for (const ChatRow& row : rows) {
    const auto entry = sentOn.constFind(row.id);
    // Not accepted by the server yet, so it stays whatever the read holds.
    if (entry == sentOn.constEnd()) {
      kept.append(row);
      continue;
    }
    // Example: the delivery that raised `sends` to 3 has count 3. A read begun at 3 started after
    // it and must hold it; one begun at 2 may have missed it, so the messages decide.
    if (readBegan >= entry->count) {
      sentOn.remove(row.id);
      continue;
    }
    bool settled = false;
    // Without a known newest message, an older one with the same text could pass for this one, so
    // the row waits for a later read.
    if (entry->after) {
      for (qsizetype i = 0; i < candidates.size(); ++i) {
        const TeamMessage& m = *candidates[i];
        if (m.createdAt && *m.createdAt > *entry->after && m.body.value_or(QString()) == row.body &&
            m.attachment.has_value() == !row.attachments.isEmpty()) {
          candidates.removeAt(i);
          settled = true;
          break;
        }
      }
    }
    if (settled)
      sentOn.remove(row.id);
    else
      kept.append(row);
  }
  rows = std::move(kept);
}

namespace TeamThreadRows {

ChatRow row(const TeamMessage& m, const std::optional<QString>& me, const Strings& strings) {
  ChatRow r;
  r.id = m.id;
  const bool outgoing = me && *me == m.senderId;
  r.side = outgoing ? ChatRow::Side::outgoing : ChatRow::Side::incoming;
  r.body = m.body.value_or(QString());
  if (m.createdAt)
    r.time = Digits::localize(Display::clock(*m.createdAt), strings.language());
  if (outgoing && m.readAt)
    r.time += QStringLiteral(" \u00B7 ") + strings.get(QStringLiteral("seen"));
  r.createdAt = m.createdAt;
  r.senderId = m.senderId;
  if (m.attachment)
    r.attachments.append(AttachmentInfo(*m.attachment, strings));
  return r;
}

QString dayLabel(const QDate& day, const QDate& today, const Strings& strings) {
  return ChatRow::dayLabel(day, today, strings);
}

QList<ChatRow> build(const QList<TeamMessage>& sorted, const std::optional<QString>& me, const QList<ChatRow>& echoes,
                     const Strings& strings, const QDateTime& now) {
  const QDate today = now.toLocalTime().date();
  QList<ChatRow> out;
  out.reserve(sorted.size() + echoes.size() + 8);
  std::optional<QDate> previous;
  for (const TeamMessage& m : sorted) {
    // Days are local ones: messages at 23:50 and 00:10 local time get a separator between them.
    const QDate day = m.createdAt.value_or(now).toLocalTime().date();
    if (!previous || *previous != day) {
      previous = day;
      out.append(ChatRow::daySeparator(day.startOfDay().toSecsSinceEpoch(), dayLabel(day, today, strings)));
    }
    out.append(row(m, me, strings));
  }
  // Grouping runs before the echoes are added, so it leaves them untouched.
  ChatRow::group(out);
  out.append(echoes);
  return out;
}

} // namespace TeamThreadRows
