#include "Core/Cache/ThreadSync.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace {

// An absent creation time counts as the start of year 1.
qint64 orderTime(const Message& m) {
  static const qint64 distantPast = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch();
  return m.createdAt ? m.createdAt->toMSecsSinceEpoch() : distantPast;
}

bool earlier(const QDateTime& a, const QDateTime& b) { return a.toMSecsSinceEpoch() < b.toMSecsSinceEpoch(); }

bool before(qint64 ta, const Message& a, qint64 tb, const Message& b) { return ta != tb ? ta < tb : a.id < b.id; }

// Positions by id: open addressing over a cheap hash of the id's first and last UTF-16 units.
// The ids stay where they are (in the merge's inputs, which outlive it).
class IdTable {
public:
  explicit IdTable(qsizetype count) {
    size_t capacity = 16;
    while (capacity < size_t(count) * 2)
      capacity *= 2;
    mask_ = capacity - 1;
    slots_.assign(capacity, Slot{});
  }
  // The position entered for `id`, or -1 after entering it at `position`.
  qsizetype findOrAdd(const QString& id, qsizetype position) {
    const size_t h = hash(id);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.id) {
        s = Slot{&id, quint32(h >> 32), quint32(position)};
        return -1;
      }
      // The hash's high half first: comparing texts is the dearest step of a probe.
      if (s.check == quint32(h >> 32) && *s.id == id)
        return qsizetype(s.position);
    }
  }

private:
  struct Slot {
    const QString* id = nullptr;
    quint32 check = 0;    // the high half of the id's hash
    quint32 position = 0; // a thread and its delta stay far below 2^32 messages
  };
  static size_t hash(const QString& id) {
    const qsizetype n = id.size();
    const QChar* d = id.constData();
    quint64 a = 0, b = 0;
    if (n >= 4) {
      memcpy(&a, d, 8);
      memcpy(&b, d + n - 4, 8);
    } else {
      for (qsizetype i = 0; i < n; ++i)
        a = (a << 16) | d[i].unicode();
    }
    // Ids differ mostly in their last digits: mix every bit into the low ones the table uses.
    quint64 h = a ^ (b * 0x9E3779B97F4A7C15ULL) ^ quint64(n);
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDULL;
    h = (h ^ (h >> 33)) * 0xC4CEB9FE1A85EC53ULL;
    return size_t(h ^ (h >> 33));
  }
  std::vector<Slot> slots_;
  size_t mask_ = 0;
};

// Any input: every id hashed, every position sorted.
QList<Message> mergeAnyOrder(const QList<Message>& stored, const QList<Message>& incoming, bool fillMissing) {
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

} // namespace

bool ThreadSync::inThreadOrder(const Message& a, const Message& b) {
  const qint64 ta = orderTime(a), tb = orderTime(b);
  if (ta != tb)
    return ta < tb;
  return a.id < b.id;
}

QList<Message> ThreadSync::merge(const QList<Message>& stored, const QList<Message>& incoming, bool fillMissing) {
  // One copy, with room for the additions: the first edit would otherwise copy the shared list
  // and the first addition move it again into a bigger block.
  QList<Message> thread;
  thread.reserve(stored.size() + incoming.size());
  thread.append(stored);
  if (mergeIntoThread(thread, incoming, fillMissing))
    return thread;
  return mergeAnyOrder(stored, incoming, fillMissing);
}

bool ThreadSync::mergeInto(QList<Message>& thread, const QList<Message>& incoming, bool fillMissing) {
  if (const std::optional<bool> changed = mergeIntoThread(thread, incoming, fillMissing))
    return *changed;
  QList<Message> merged = mergeAnyOrder(thread, incoming, fillMissing);
  const bool changed = merged != thread;
  thread = std::move(merged);
  return changed;
}

// The usual case: `thread` is already one (in order, one per id) and the delta edits a few of
// its messages or adds some. An edit is made in place; additions are sorted among themselves and
// appended at the tail, or woven in where they belong. Whether the thread changed, or none (and
// the thread as it was) when it is not a thread or an edit moved its message in time: the
// general merge decides those.
std::optional<bool> ThreadSync::mergeIntoThread(QList<Message>& thread, const QList<Message>& incoming,
                                                bool fillMissing) {
  const qsizetype n = thread.size();
  const QList<Message>& out = thread;
  std::vector<qint64> times(size_t(n + incoming.size()));
  for (qsizetype i = 0; i < n; ++i) {
    times[size_t(i)] = orderTime(out[i]);
    if (i > 0 && !before(times[size_t(i - 1)], out[i - 1], times[size_t(i)], out[i]))
      return std::nullopt;
  }
  if (incoming.isEmpty())
    return false;

  IdTable index(n + incoming.size());
  for (qsizetype i = 0; i < n; ++i)
    if (index.findOrAdd(out[i].id, i) >= 0)
      return std::nullopt;    // a repeated id
  std::vector<Message> added; // positions n and up
  added.reserve(size_t(incoming.size()));
  std::vector<std::pair<qsizetype, Message>> replaced; // what the edits replaced, in order
  const auto undo = [&] {
    for (auto it = replaced.rbegin(); it != replaced.rend(); ++it)
      thread[it->first] = std::move(it->second);
  };

  for (const Message& incomingCopy : incoming) {
    const qsizetype found = index.findOrAdd(incomingCopy.id, n + qsizetype(added.size()));
    if (found >= 0) {
      const Message& current = found < n ? out[found] : added[size_t(found - n)];
      if (current.updatedAt && incomingCopy.updatedAt && earlier(*incomingCopy.updatedAt, *current.updatedAt))
        continue;
      if (current.updatedAt && !incomingCopy.updatedAt && fillMissing)
        continue;
      Message replacement = incomingCopy;
      if (fillMissing) {
        if (!replacement.senderName)
          replacement.senderName = current.senderName;
        if (!replacement.senderAvatar)
          replacement.senderAvatar = current.senderAvatar;
        if (!replacement.attachments)
          replacement.attachments = current.attachments;
      }
      if (found < n) {
        replaced.emplace_back(found, std::move(thread[found]));
        thread[found] = std::move(replacement);
      } else {
        added[size_t(found - n)] = std::move(replacement);
      }
      continue;
    }
    Message copy = incomingCopy;
    if (fillMissing && !copy.senderName && copy.senderId) {
      const auto lend = [&](const Message& known) {
        if (known.senderId != copy.senderId || !known.senderName)
          return false;
        copy.senderName = known.senderName;
        if (!copy.senderAvatar)
          copy.senderAvatar = known.senderAvatar;
        return true;
      };
      if (std::none_of(out.cbegin(), out.cend(), lend))
        (void)std::any_of(added.cbegin(), added.cend(), lend);
    }
    added.push_back(std::move(copy)); // never reallocates: reserved for every incoming copy
  }

  for (const auto& [i, original] : replaced)
    times[size_t(i)] = orderTime(out[i]);
  for (const auto& [i, original] : replaced)
    if ((i > 0 && !before(times[size_t(i - 1)], out[i - 1], times[size_t(i)], out[i])) ||
        (i + 1 < n && !before(times[size_t(i)], out[i], times[size_t(i + 1)], out[i + 1]))) {
      undo();
      return std::nullopt;
    }
  // The first replacement of a position holds what it was before.
  bool changed = !added.empty();
  std::vector<bool> compared(size_t(n), false);
  for (size_t r = 0; r < replaced.size() && !changed; ++r) {
    const qsizetype i = replaced[r].first;
    if (!compared[size_t(i)] && !(out[i] == replaced[r].second))
      changed = true;
    compared[size_t(i)] = true;
  }
  if (added.empty())
    return changed;

  for (size_t k = 0; k < added.size(); ++k)
    times[size_t(n) + k] = orderTime(added[k]);
  std::vector<qsizetype> order(added.size()); // positions of the additions, in thread order
  std::iota(order.begin(), order.end(), n);
  std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    return before(times[size_t(a)], added[size_t(a - n)], times[size_t(b)], added[size_t(b - n)]);
  });
  const auto comesFirst = [&](qsizetype i, qsizetype j) {
    const Message& a = i < n ? out[i] : added[size_t(i - n)];
    const Message& b = j < n ? out[j] : added[size_t(j - n)];
    return before(times[size_t(i)], a, times[size_t(j)], b);
  };
  if (n == 0 || comesFirst(n - 1, order.front())) { // at or after the tail
    for (const qsizetype k : order)
      thread.append(std::move(added[size_t(k - n)]));
    return true;
  }
  // Before the tail: the messages before the first addition stay where they are.
  qsizetype low = 0, high = n;
  while (low < high) {
    const qsizetype mid = (low + high) / 2;
    if (comesFirst(mid, order.front()))
      low = mid + 1;
    else
      high = mid;
  }
  std::vector<Message> tail;
  tail.reserve(size_t(n - low) + added.size());
  qsizetype i = low;
  size_t k = 0;
  while (i < n || k < order.size()) {
    if (k == order.size() || (i < n && comesFirst(i, order[k])))
      tail.push_back(out[i++]);
    else
      tail.push_back(std::move(added[size_t(order[k++] - n)]));
  }
  thread.resize(low);
  thread.reserve(low + qsizetype(tail.size()));
  for (Message& m : tail)
    thread.append(std::move(m));
  return true;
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
  bool changed = false;
  if (isDelta) {
    changed = mergeInto(messages, pageMessages, false);
    if (pageCursor)
      cursor = pageCursor;
  } else {
    const QList<Message> before = messages;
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
    changed = messages != before;
  }
  fetching = false;
  arrivedDuringFetch.clear();
  hasServerData = true;
  fromCache = false;
  return changed;
}
