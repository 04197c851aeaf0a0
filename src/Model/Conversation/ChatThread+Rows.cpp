// The rows the thread view draws: server messages with day separators, then the queued
// messages, grouped; rows of unchanged messages are reused between renders.
#include "ChatThread.h"

#include "ChatModel.h"
#include "Core/Inbox/Display.h"
#include "Model/Thread/NewestRows.h"
#include "Services/Clock.h"

#include <QSet>
#include <QTimeZone>

#include <algorithm>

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
  if (cache)
    cache->drawn = messages.size();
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
  // An empty list filled with a long thread builds only the rows its first frame shows.
  if (NewestRows::fillNewest(rowModel_, rows, firstRows_, [this] { setPartial(true); })) {
    rows_ = std::move(rows);
    emit rowsChanged();
    return;
  }
  // While the list holds only the newest rows (a newer record, a read before the first frame),
  // it keeps as many of the newest: the older rows join once that frame is drawn, as the view
  // asked, never all at once from here.
  if (partial_ && rowModel_.count() > 0 && rows.size() > rowModel_.count()) {
    rowModel_.apply(rows.mid(rows.size() - rowModel_.count()));
    if (rows == rows_)
      return;
    rows_ = std::move(rows);
    emit rowsChanged();
    return;
  }
  // The list model compares row by row while it diffs; nothing changed, nothing is told.
  const bool changed = rowModel_.apply(rows);
  setPartial(false);
  if (!changed)
    return;
  rows_ = std::move(rows);
  emit rowsChanged();
}

void ChatThread::adoptRowCache(RowCache cache) {
  if (!rowCache_.entries.isEmpty())
    return;
  rowCache_ = std::move(cache);
  rowCache_.drawn = -1; // not the rows of this thread's messages yet
}

void ChatThread::showAll() {
  if (!partial_)
    return;
  rowModel_.apply(rows_);
  setPartial(false);
}

void ChatThread::setFirstRows(int count) {
  count = std::max(0, count);
  if (count == firstRows_)
    return;
  firstRows_ = count;
  emit firstRowsChanged();
}

void ChatThread::setPartial(bool on) {
  if (on == partial_)
    return;
  partial_ = on;
  emit partialChanged();
}

bool ChatThread::renderAppended() {
  const QList<Message>& messages = sync_.messages;
  const qsizetype n = messages.size();
  const Strings& strings = model_.strings();
  const QTimeZone zone = QTimeZone::systemTimeZone();
  if (n < 2 || rowCache_.language != strings.language() || rowCache_.zone != QString::fromUtf8(zone.id()))
    return false;
  const Message& m = messages.last();
  const Message& previous = messages.at(n - 2);
  if (!m.createdAt || !previous.createdAt)
    return false;
  // The rows end with the previous message's row, then the queued rows as they were drawn.
  ChatOutbox& box = model_.box();
  const qsizetype server = rows_.size() - box.rows.size();
  if (server < 1 || rows_.at(server - 1).id != previous.id)
    return false;
  for (qsizetype i = 0; i < box.rows.size(); ++i)
    if (rows_.at(server + i).id != box.rows.at(i).id)
      return false;

  // A message of ours that came back takes the place of its queued row.
  QString confirmed;
  if (const std::optional<QString> cid = clientIdOf(m); cid && box.row(*cid)) {
    confirmed = *cid;
    box.settle({*cid}, std::nullopt);
  }
  ChatRow row = ChatRow::from(m, strings, zone);
  const QDate day = m.createdAt->toTimeZone(zone).date();
  rowCache_.entries.insert(m.id, RowCache::Entry{m, row, day});
  rowCache_.drawn = n;
  if (row.side == ChatRow::Side::incoming) {
    const std::optional<ConversationContact>& contact =
        model_.conversation() ? model_.conversation()->contacts : std::optional<ConversationContact>();
    row.avatarName = contact ? contact->name.value_or(QString()) : QString();
    row.avatarURL = contact ? contact->avatarUrl : std::nullopt;
  }
  QList<ChatRow> tail;
  tail.reserve(box.rows.size() + 3);
  tail.append(rows_.at(server - 1)); // its avatar and caption follow the new row
  if (previous.createdAt->toTimeZone(zone).date() != day)
    tail.append(ChatRow::daySeparator(day.startOfDay(zone).toSecsSinceEpoch(),
                                      ChatRow::dayLabel(day, Clock::shared().now().toTimeZone(zone).date(), strings)));
  tail.append(std::move(row));
  tail.append(box.rows);
  ChatRow::group(tail);
  setTail(server - 1, std::move(tail), confirmed, m.id);
  return true;
}

void ChatThread::appendPending(const ChatRow& row) {
  QList<ChatRow> tail;
  if (!rows_.isEmpty())
    tail.append(rows_.last());
  tail.append(row);
  ChatRow::group(tail);
  setTail(rows_.size() - (rows_.isEmpty() ? 0 : 1), std::move(tail));
}

void ChatThread::setTail(qsizetype from, QList<ChatRow> tail, const QString& renamedFrom, const QString& renamedTo) {
  // The tail is placed by its index in the whole thread.
  showAll();
  if (!rowModel_.applyTail(int(from), tail, renamedFrom, renamedTo))
    return;
  rows_.remove(from, rows_.size() - from);
  rows_.append(std::move(tail));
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
