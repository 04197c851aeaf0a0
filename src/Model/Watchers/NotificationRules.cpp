/*
 * Picks the conversations and colleagues to announce by comparing each last-message time with the
 * one remembered for its id, and tests a moment against the quiet hours. Both fresh() methods pass
 * their list to freshOf() with an id getter and a test of their own; the remembered times stay in
 * `seen_`, which is unset until the first call. inQuietHours() keeps no state and compares minutes
 * after midnight.
 */
#include "Model/Watchers/NotificationRules.h"

#include <QTimeZone>

#include <limits>

namespace {

const QDateTime& distantPast() {
  static const QDateTime value = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 2, Qt::UTC);
  return value;
}

QDateTime stampOf(const Conversation& c) {
  if (c.lastMessage && c.lastMessage->createdAt)
    return *c.lastMessage->createdAt;
  return distantPast();
}

QDateTime stampOf(const Colleague& c) {
  if (c.lastMessage && c.lastMessage->createdAt)
    return *c.lastMessage->createdAt;
  return distantPast();
}

// A base-10 integer with an optional sign, digits only.
std::optional<qint64> integer(const QString& text) {
  if (text.isEmpty())
    return std::nullopt;
  qsizetype i = 0;
  if (text.at(0) == u'+' || text.at(0) == u'-')
    i = 1;
  if (i == text.size())
    return std::nullopt;
  // Checked by hand because toLongLong also accepts blanks around the number.
  for (qsizetype j = i; j < text.size(); ++j)
    if (text.at(j) < u'0' || text.at(j) > u'9')
      return std::nullopt;
  bool ok = false;
  const qint64 v = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(v) : std::nullopt;
}

// An unset `seen` marks the first call: the stamps are stored and nothing is returned, even when
// the list is empty. Later an item is chosen when its stamp is strictly newer than the stored one
// and it passes the test. An unknown id counts as the distant past, so its first dated message is
// new, while an undated one is not.
template <class T, class Key, class Test>
QList<T> freshOf(std::optional<QHash<QString, QDateTime>>& seen, const QList<T>& items, Key key, Test passes) {
  if (!seen) {
    QHash<QString, QDateTime> primed;
    for (const T& item : items)
      if (!primed.contains(key(item)))
        primed.insert(key(item), stampOf(item));
    seen = std::move(primed);
    return {};
  }
  if (items.isEmpty())
    return {};
  const QHash<QString, QDateTime> before = *seen;
  QList<T> selected;
  for (const T& item : items) {
    const auto it = before.constFind(key(item));
    const QDateTime last = it == before.constEnd() ? distantPast() : *it;
    if (stampOf(item) > last && passes(item))
      selected.append(item);
  }
  // Items that failed the test are stamped too, so a message already read at this poll is not
  // announced at a later one.
  for (const T& item : items)
    seen->insert(key(item), stampOf(item));
  return selected;
}

} // namespace

QList<Conversation> NotificationRules::fresh(const QList<Conversation>& conversations) {
  return freshOf(
      seen_, conversations, [](const Conversation& c) { return c.id; },
      [](const Conversation& c) {
        return c.lastMessage && c.lastMessage->senderType == QStringLiteral("contact") &&
               (!c.unreadCount || *c.unreadCount > 0);
      });
}

QList<Colleague> TeamNotificationRules::fresh(const QList<Colleague>& colleagues) {
  return freshOf(
      seen_, colleagues, [](const Colleague& c) { return c.userId; },
      [](const Colleague& c) {
        const bool outgoing = c.lastMessage && c.lastMessage->outgoing == true;
        return !outgoing && c.unread && *c.unread > 0;
      });
}

std::optional<qint64> NotificationRules::minutes(const std::optional<QString>& text) {
  if (!text)
    return std::nullopt;
  const QStringList pieces = text->split(u':', Qt::SkipEmptyParts);
  if (pieces.size() < 2)
    return std::nullopt;
  const std::optional<qint64> hours = integer(pieces.at(0));
  const std::optional<qint64> mins = integer(pieces.at(1));
  if (!hours || !mins)
    return std::nullopt;
  // An hour count so large that the sum overflows reads as no time at all.
  qint64 total = 0;
  if (__builtin_mul_overflow(*hours, qint64(60), &total) || __builtin_add_overflow(total, *mins, &total))
    return std::nullopt;
  return total;
}

bool NotificationRules::inQuietHours(const NotificationPrefs& prefs, const QDateTime& now) {
  if (!prefs.quietHoursEnabled)
    return false;
  const std::optional<qint64> start = minutes(prefs.quietHoursStart);
  const std::optional<qint64> end = minutes(prefs.quietHoursEnd);
  if (!start || !end)
    return false;
  QTimeZone zone = QTimeZone::systemTimeZone();
  if (prefs.quietHoursTimezone) {
    const QTimeZone named(prefs.quietHoursTimezone->toUtf8());
    if (named.isValid())
      zone = named;
  }
  const QTime wall = now.toTimeZone(zone).time();
  const qint64 t = qint64(wall.hour()) * 60 + wall.minute();
  // With 22:00 to 07:00 the bounds are 1320 and 420: 23:00 (1380) and 06:59 (419) are quiet, 07:00
  // (420) is not. Equal bounds take the line below and give an empty window.
  if (*end < *start)
    return t >= *start || t < *end;
  return *start <= t && t < *end;
}
