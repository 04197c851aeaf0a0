#include "Core/Cache/ThreadSync.h"

#include <algorithm>
#include <numeric>
#include <vector>

namespace {

// An absent creation time counts as the start of year 1.
qint64 orderTime(const Message& m) {
  static const qint64 distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  return m.createdAt ? m.createdAt->toMSecsSinceEpoch() : distantPast;
}

bool earlier(const QDateTime& a, const QDateTime& b) { return a.toMSecsSinceEpoch() < b.toMSecsSinceEpoch(); }

} // namespace

bool ThreadSync::inThreadOrder(const Message& a, const Message& b) {
  const qint64 ta = orderTime(a), tb = orderTime(b);
  if (ta != tb)
    return ta < tb;
  return a.id < b.id;
}

QList<Message> ThreadSync::merge(const QList<Message>& stored, const QList<Message>& incoming, bool fillMissing) {
  std::vector<Message> entries;
  entries.reserve(size_t(stored.size() + incoming.size()));
  QHash<QString, qsizetype> index;
  index.reserve(stored.size() + incoming.size());

  for (const Message& m : stored) {
    auto it = index.find(m.id);
    if (it != index.end()) {
      entries[size_t(*it)] = m;
    } else {
      index.insert(m.id, qsizetype(entries.size()));
      entries.push_back(m);
    }
  }

  for (const Message& incomingCopy : incoming) {
    auto it = index.find(incomingCopy.id);
    if (it != index.end()) {
      Message& old = entries[size_t(*it)];
      if (old.updatedAt && incomingCopy.updatedAt && earlier(*incomingCopy.updatedAt, *old.updatedAt))
        continue;
      if (old.updatedAt && !incomingCopy.updatedAt) {
        if (fillMissing)
          continue;
        old = incomingCopy;
        continue;
      }
      Message replacement = incomingCopy;
      if (fillMissing) {
        if (!replacement.senderName)
          replacement.senderName = old.senderName;
        if (!replacement.senderAvatar)
          replacement.senderAvatar = old.senderAvatar;
        if (!replacement.attachments)
          replacement.attachments = old.attachments;
      }
      old = std::move(replacement);
      continue;
    }
    Message added = incomingCopy;
    if (fillMissing && !added.senderName && added.senderId) {
      for (const Message& known : entries) {
        if (known.senderId == added.senderId && known.senderName) {
          added.senderName = known.senderName;
          if (!added.senderAvatar)
            added.senderAvatar = known.senderAvatar;
          break;
        }
      }
    }
    index.insert(added.id, qsizetype(entries.size()));
    entries.push_back(std::move(added));
  }

  // Sort positions by precomputed keys, then move the records once.
  std::vector<qint64> times(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    times[i] = orderTime(entries[i]);
  std::vector<qsizetype> order(entries.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    if (times[size_t(a)] != times[size_t(b)])
      return times[size_t(a)] < times[size_t(b)];
    return entries[size_t(a)].id < entries[size_t(b)].id;
  });
  QList<Message> out;
  out.reserve(qsizetype(entries.size()));
  for (qsizetype i : order)
    out.append(std::move(entries[size_t(i)]));
  return out;
}

bool ThreadSync::applyCached(const CachedThread& cached) {
  if (hasServerData)
    return false;
  messages = merge(cached.messages, messages, true);
  fromCache = !cached.messages.isEmpty();
  if (cached.complete && cached.cursor) {
    cursor = cached.cursor;
    fullAt = cached.fullAt;
    wholeReadDue = false;
  }
  return !cached.messages.isEmpty();
}

ThreadSync::Request ThreadSync::beginFetch(const QDateTime& now) {
  fetching = true;
  arrivedDuringFetch.clear();
  // A negative age (the clock set back) counts as fresh.
  if (fullAt && !wholeReadDue && cursor && double(fullAt->msecsTo(now)) / 1000.0 < kWholeReadEvery)
    return Request{cursor};
  return Request{};
}

bool ThreadSync::applyPage(const QList<Message>& pageMessages, bool isDelta, const std::optional<QString>& pageCursor,
                           const QDateTime& now) {
  const QList<Message> before = messages;
  if (isDelta) {
    messages = merge(messages, pageMessages, false);
    if (pageCursor)
      cursor = pageCursor;
  } else {
    QList<Message> base = merge({}, pageMessages, false);
    QSet<QString> inPage;
    inPage.reserve(base.size());
    for (const Message& m : base)
      inPage.insert(m.id);
    QList<Message> late;
    for (auto it = arrivedDuringFetch.cbegin(); it != arrivedDuringFetch.cend(); ++it)
      if (!inPage.contains(it.value().id))
        late.append(it.value());
    messages = merge(base, late, true);
    cursor = pageCursor;
    fullAt = now;
    wholeReadDue = false;
  }
  fetching = false;
  arrivedDuringFetch.clear();
  hasServerData = true;
  fromCache = false;
  return messages != before;
}
