/*
 * Turns raw queue entries into the rows and figures of the call desk, keeping no state between
 * calls. ranked orders the whole queue and numbers it, then visible filters those rows and sorts
 * them again for display, leaving each rank as it was. since supplies the start time behind both
 * the display order and the waits, so an undated entry is treated alike in both.
 */
#include "Model/CallDesk/CallDeskItem.h"

#include "Core/Inbox/Display.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/Common/TextMatch.h"
#include "Model/Watchers/CallNames.h"

#include <algorithm>

namespace {
bool isVideoCall(const std::optional<CallSession>& call) { return call && call->callType == QStringLiteral("video"); }
qint64 priorityOf(const QueueEntry& e) { return e.priority.value_or(0); }
} // namespace

bool CallDeskItem::matches(const QString& query, const QString& channel, Language language) const {
  return matches(TextMatch(query, language), channel);
}

bool CallDeskItem::matches(const TextMatch& match, const QString& channel) const {
  // Voice is whatever neither the entry nor its session marks as video, so an entry without a
  // channel still counts as voice. A channel other than these two filters nothing.
  if (channel == QLatin1String("voice")) {
    if (entry.channel == QStringLiteral("video") || isVideoCall(entry.callSession))
      return false;
  } else if (channel == QLatin1String("video")) {
    if (!entry.isVideo())
      return false;
  }
  if (match.isEmpty() || match.in(name))
    return true;
  if (!entry.callSession)
    return false;
  const CallSession& c = *entry.callSession;
  return match.in(c.visitorEmail) || match.in(c.visitorPhone) || match.in(c.subject) || match.in(c.pageTitle) ||
         match.in(c.pageUrl);
}

// Falling back to now gives an undated entry a wait of 0 instead of an invalid date.
QDateTime CallDeskItem::since(const QueueEntry& entry, const QDateTime& now) {
  if (entry.createdAt)
    return *entry.createdAt;
  if (entry.callSession && entry.callSession->createdAt)
    return *entry.callSession->createdAt;
  return now;
}

QString CallDeskItem::detail() const {
  if (!entry.callSession)
    return QString();
  const CallSession& c = *entry.callSession;
  if (c.subject && !c.subject->isEmpty())
    return *c.subject;
  if (c.pageTitle && !c.pageTitle->isEmpty())
    return *c.pageTitle;
  return CallDeskText::shortUrl(c.pageUrl);
}

namespace CallDeskQueue {

std::optional<QString> fallbackId(const QueueEntry& e) {
  if (e.contactId)
    return e.contactId;
  if (e.visitorSessionId)
    return e.visitorSessionId;
  return e.callSessionId;
}

std::optional<QString> fallbackId(const CallSession& c) {
  if (c.contactId)
    return c.contactId;
  if (c.visitorSessionId)
    return c.visitorSessionId;
  return c.id;
}

QList<CallDeskItem> ranked(const QList<QueueEntry>& queue, const Strings& strings) {
  // Pointers are sorted so that whole entries need not be moved; they stay valid because queue is
  // not changed here.
  QList<const QueueEntry*> order;
  order.reserve(queue.size());
  for (const QueueEntry& e : queue)
    order.append(&e);
  std::stable_sort(order.begin(), order.end(), [](const QueueEntry* a, const QueueEntry* b) {
    // With priorities 0, 5 and none, the 5 comes first and the other two tie at 0, so their dates
    // decide.
    if (priorityOf(*a) != priorityOf(*b))
      return priorityOf(*a) > priorityOf(*b);
    if (a->createdAt && b->createdAt)
      return *a->createdAt < *b->createdAt;
    return a->createdAt.has_value() && !b->createdAt.has_value(); // undated last
  });
  QList<CallDeskItem> out;
  out.reserve(order.size());
  int rank = 0;
  for (const QueueEntry* e : order)
    out.append(CallDeskItem{*e, ++rank, CallNames::caller(e->callSession, fallbackId(*e), strings)});
  return out;
}

QList<CallDeskItem> visible(const QList<CallDeskItem>& ranked, const QString& search, const QString& channel,
                            bool newestFirst, const QDateTime& systemNow, Language language) {
  const TextMatch query(search.trimmed(), language);
  struct Kept {
    const CallDeskItem* item;
    QDateTime since;
  };
  QList<Kept> kept;
  kept.reserve(ranked.size());
  for (const CallDeskItem& item : ranked)
    if (item.matches(query, channel))
      kept.append(Kept{&item, item.since(systemNow)});
  std::stable_sort(kept.begin(), kept.end(), [newestFirst](const Kept& a, const Kept& b) {
    // Newest first ignores priority altogether. Undated items carry systemNow, so they lead here,
    // ahead of past starts, but trail within their priority otherwise.
    if (newestFirst)
      return a.since > b.since;
    if (priorityOf(a.item->entry) != priorityOf(b.item->entry))
      return priorityOf(a.item->entry) > priorityOf(b.item->entry);
    return a.since < b.since;
  });
  QList<CallDeskItem> out;
  out.reserve(kept.size());
  for (const Kept& k : kept)
    out.append(*k.item);
  return out;
}

// Fractions are kept: 90500 ms gives 90.5. A start later than now gives a negative result, which
// callers have to clamp.
double waitOf(const QueueEntry& entry, const QDateTime& now) {
  return double(CallDeskItem::since(entry, now).msecsTo(now)) / 1000.0;
}

Counters counters(const QList<QueueEntry>& queue, const QDateTime& now) {
  Counters c;
  c.waiting = int(queue.size());
  for (const QueueEntry& e : queue) {
    const double w = waitOf(e, now);
    // Starting from 0 keeps a negative wait out. Waits of 200, 180 and -5 give a longest wait of
    // 200 and one breach, as exactly 180 is still within the limit.
    c.longestWait = std::max(c.longestWait, w);
    if (w > kSlaSeconds)
      ++c.slaBreached;
  }
  return c;
}

} // namespace CallDeskQueue
