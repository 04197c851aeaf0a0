#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Session.h"
#include "Core/Api/Records/Team.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What is new since the last poll and worth a desktop notification. The first call only
// primes: the backlog a watcher finds when it starts is never announced, and a message is
// announced at most once.
class NotificationRules {
public:
  // Conversations whose last message is newer than seen, from a customer ("contact"),
  // with an unread count that is absent or above 0.
  QList<Conversation> fresh(const QList<Conversation>& conversations);
  bool primed() const { return seen_.has_value(); }

  // Whether `now` lies in the quiet hours of the preferences (start inside, end outside;
  // a window whose end is before its start crosses midnight), on the wall clock of their
  // time zone (the system's when it names none the system knows).
  static bool inQuietHours(const NotificationPrefs& prefs, const QDateTime& now);
  // "HH:mm" (more pieces ignored) to minutes after midnight; none when it does not read.
  static std::optional<qint64> minutes(const std::optional<QString>& text);

private:
  std::optional<QHash<QString, QDateTime>> seen_;
};

// The same for colleagues: newer than seen, not written by the user, unread above 0.
class TeamNotificationRules {
public:
  QList<Colleague> fresh(const QList<Colleague>& colleagues);
  bool primed() const { return seen_.has_value(); }

private:
  std::optional<QHash<QString, QDateTime>> seen_;
};
