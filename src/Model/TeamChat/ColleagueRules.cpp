/*
 * Works out names, presence, order and labels from the values passed in and keeps nothing between
 * calls. The list's path is visible(), which filters by name, then sorted(), which orders through
 * comesBefore(). Search and order both use displayName(), so they agree on the name.
 */
#include "ColleagueRules.h"

#include "Model/Common/TextMatch.h"
#include "Model/Watchers/ColleaguePreview.h"

#include <algorithm>

namespace ColleagueRules {

QString displayName(const Colleague& colleague) { return ColleaguePreview::displayName(colleague); }

QString presence(const Presence& states, const QString& userId) {
  const auto it = states.constFind(userId);
  if (it == states.constEnd())
    return QStringLiteral("offline");
  // The finer state wins over the plain one: "away" with state "online" gives "away", which the
  // order does not count as active.
  if (it->presenceState)
    return *it->presenceState;
  return it->state == QLatin1String("online") ? QStringLiteral("active") : QStringLiteral("offline");
}

bool hasUnread(const Colleague& colleague) { return colleague.unread && *colleague.unread > 0; }

bool comesBefore(const Colleague& a, const Colleague& b, const Presence& states, Language language) {
  const bool ua = hasUnread(a), ub = hasUnread(b);
  // Only whether something is unread counts, not how much: 2 and 5 unread tie and the next key
  // decides. An offline colleague with 1 unread still comes before an active one with none.
  if (ua != ub)
    return ua;
  const bool aa = presence(states, a.userId) == QLatin1String("active");
  const bool ab = presence(states, b.userId) == QLatin1String("active");
  if (aa != ab)
    return aa;
  // Strictly less, as std::stable_sort requires: equal names give false both ways and keep their
  // order.
  return TextMatch::compare(displayName(a), displayName(b), language) < 0;
}

QList<Colleague> sorted(QList<Colleague> colleagues, const Presence& states, Language language) {
  std::stable_sort(colleagues.begin(), colleagues.end(),
                   [&](const Colleague& a, const Colleague& b) { return comesBefore(a, b, states, language); });
  return colleagues;
}

QList<Colleague> visible(const QList<Colleague>& colleagues, const QString& search, const Presence& states,
                         Language language) {
  // A search of spaces only trims to nothing and keeps everyone.
  const QString q = search.trimmed();
  QList<Colleague> kept;
  kept.reserve(colleagues.size());
  for (const Colleague& c : colleagues)
    if (q.isEmpty() || TextMatch::contains(displayName(c), q, language))
      kept.append(c);
  return sorted(std::move(kept), states, language);
}

std::optional<QString> roleLabel(const std::optional<QString>& role, const Strings& strings) {
  if (!role || role->isEmpty())
    return std::nullopt;
  // The match is exact, so "Owner" with a capital passes through as it is.
  if (*role == QLatin1String("owner"))
    return strings.get(QStringLiteral("roleOwner"));
  if (*role == QLatin1String("admin"))
    return strings.get(QStringLiteral("roleAdmin"));
  if (*role == QLatin1String("agent") || *role == QLatin1String("operator"))
    return strings.get(QStringLiteral("roleAgent"));
  return role;
}

QList<TeamMessage> sortedMessages(QList<TeamMessage> messages) {
  std::stable_sort(messages.begin(), messages.end(), [](const TeamMessage& a, const TeamMessage& b) {
    // Two undated messages give false both ways and so keep their order. For example 10:05,
    // undated, 10:01 becomes undated, 10:01, 10:05.
    return b.createdAt && (!a.createdAt || *a.createdAt < *b.createdAt);
  });
  return messages;
}

} // namespace ColleagueRules
