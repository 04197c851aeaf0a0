// The rows the thread view draws: server messages with day separators, then the queued
// messages, grouped; rows of unchanged messages are reused between renders.
#include "ChatThread.h"

#include "ChatModel.h"
#include "Core/Inbox/Display.h"
#include "Services/Clock.h"

#include <QSet>
#include <QTimeZone>

namespace {

std::optional<QString> clientIdOf(const Message& m) {
  if (!m.metadata || !m.metadata->isObject())
    return std::nullopt;
  const std::optional<JSONValue> v = m.metadata->lookup(u"client_message_id");
  return v ? v->stringValue() : std::nullopt;
}

} // namespace

QList<ChatRow> ChatThread::buildRows(const QList<Message>& messages, const std::optional<Conversation>& conversation,
                                     const QList<ChatRow>& queued, const Strings& strings, const QDateTime& now,
                                     RowCache* cache) {
  const QTimeZone zone = QTimeZone::systemTimeZone();
  const std::optional<ConversationContact>& contact =
      conversation ? conversation->contacts : std::optional<ConversationContact>();
  const QString contactName = contact ? contact->name.value_or(QString()) : QString();
  const std::optional<QString> contactAvatar = contact ? contact->avatarUrl : std::nullopt;
  const QDate today = now.toTimeZone(zone).date();
  if (cache && (cache->language != strings.language() || cache->zone != QString::fromUtf8(zone.id()))) {
    cache->entries.clear();
    cache->language = strings.language();
    cache->zone = QString::fromUtf8(zone.id());
  }
  QList<ChatRow> out;
  out.reserve(messages.size() + queued.size() + 8);
  std::optional<QDate> lastDay;
  for (const Message& m : messages) {
    ChatRow row;
    QDate day;
    const auto known = cache ? cache->entries.constFind(m.id) : QHash<QString, RowCache::Entry>::const_iterator();
    if (cache && known != cache->entries.constEnd() && known->message == m) {
      row = known->row;
      day = known->day;
    } else {
      row = ChatRow::from(m, strings, zone);
      if (m.createdAt)
        day = m.createdAt->toTimeZone(zone).date();
      if (cache)
        cache->entries.insert(m.id, RowCache::Entry{m, row, day});
    }
    if (row.side == ChatRow::Side::incoming) {
      row.avatarName = contactName;
      row.avatarURL = contactAvatar;
    }
    if (m.createdAt && (!lastDay || *lastDay != day)) {
      lastDay = day;
      out.append(
          ChatRow::daySeparator(day.startOfDay(zone).toSecsSinceEpoch(), ChatRow::dayLabel(day, today, strings)));
    }
    out.append(std::move(row));
  }
  // Rows of messages that left the thread go once they are a good part of the cache.
  if (cache && cache->entries.size() > 2 * messages.size() + 64) {
    QSet<QString> ids;
    for (const Message& m : messages)
      ids.insert(m.id);
    cache->entries.removeIf([&](const auto& entry) { return !ids.contains(entry.key()); });
  }
  out.append(queued);
  ChatRow::group(out);
  return out;
}

void ChatThread::render() {
  QSet<QString> delivered;
  for (const Message& m : sync_.messages)
    if (const std::optional<QString> cid = clientIdOf(m))
      delivered.insert(*cid);
  if (!delivered.isEmpty())
    model_.box().settle(delivered, std::nullopt);
  setRows(buildRows(sync_.messages, model_.conversation(), model_.box().rows, model_.strings(), Clock::shared().now(),
                    &rowCache_));
}

void ChatThread::setRows(QList<ChatRow> rows) {
  // The list model compares row by row while it diffs; nothing changed, nothing is told.
  if (!rowModel_.apply(rows))
    return;
  rows_ = std::move(rows);
  emit rowsChanged();
}

void ChatThread::refreshAvatars() {
  if (!model_.conversation())
    return;
  const std::optional<ConversationContact>& contact = model_.conversation()->contacts;
  QList<ChatRow> rows = rows_;
  for (ChatRow& r : rows)
    if (r.side == ChatRow::Side::incoming) {
      r.avatarName = contact ? contact->name.value_or(QString()) : QString();
      r.avatarURL = contact ? contact->avatarUrl : std::nullopt;
    }
  setRows(std::move(rows));
}
