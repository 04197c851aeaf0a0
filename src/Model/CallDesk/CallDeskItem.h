#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/TextMatch.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One ranked row of the call-desk queue: the entry as the queue watcher holds it, its place
// in the whole ranked queue (1-based) and the caller's display name. Identified by the
// entry's call-session id.
struct CallDeskItem {
  QueueEntry entry;
  int rank = 0;
  QString name;

  const QString& id() const { return entry.callSessionId; }
  // `query` already trimmed; `channel` "all", "voice" or "video".
  bool matches(const QString& query, const QString& channel, Language language) const;
  bool matches(const TextMatch& query, const QString& channel) const;
  // When the call began to wait: its own createdAt, its session's, else `now`.
  QDateTime since(const QDateTime& now) const { return since(entry, now); }
  static QDateTime since(const QueueEntry& entry, const QDateTime& now);
  // The second line of a row: subject, page title, else the shortened page address.
  QString detail() const;

  friend bool operator==(const CallDeskItem&, const CallDeskItem&) = default;
};

// What the desk derives from the queue; nothing is kept between calls.
namespace CallDeskQueue {

// Waits longer than this breach the service level.
inline constexpr double kSlaSeconds = 180;

// Highest priority first (none counts as 0), then the earliest (undated last); stable.
QList<CallDeskItem> ranked(const QList<QueueEntry>& queue, const Strings& strings);
// The ranked items the search and channel let through, in the agent's order; `systemNow`
// stands in for a missing start.
QList<CallDeskItem> visible(const QList<CallDeskItem>& ranked, const QString& search, const QString& channel,
                            bool newestFirst, const QDateTime& systemNow, Language language);
// Seconds from the start of the entry's wait to `now`.
double waitOf(const QueueEntry& entry, const QDateTime& now);

struct Counters {
  int waiting = 0;
  double longestWait = 0; // never negative
  int slaBreached = 0;
  friend bool operator==(const Counters&, const Counters&) = default;
};
Counters counters(const QList<QueueEntry>& queue, const QDateTime& now);

// The fallback id of a caller's name: contactId, visitorSessionId, else the call id.
std::optional<QString> fallbackId(const QueueEntry& entry);
std::optional<QString> fallbackId(const CallSession& call);

} // namespace CallDeskQueue
