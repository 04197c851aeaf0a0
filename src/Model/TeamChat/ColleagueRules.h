#pragma once

#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The stateless rules of team chat: a colleague's name and presence, the order and search
// of the colleague list, the role label and the order of a thread's messages.
namespace ColleagueRules {

using Presence = QHash<QString, TeamPresence>;

QString displayName(const Colleague& colleague);
// The entry's presenceState when present, else "active" for state "online", else "offline";
// "offline" without an entry.
QString presence(const Presence& states, const QString& userId);
bool hasUnread(const Colleague& colleague);
// Unread first, then active, then by name in the language's alphabetical order.
bool comesBefore(const Colleague& a, const Colleague& b, const Presence& states, Language language);
// Stable: colleagues equal under the three keys keep the server's order.
QList<Colleague> sorted(QList<Colleague> colleagues, const Presence& states, Language language);
// The colleagues whose name contains the search (trimmed; all when empty), sorted.
QList<Colleague> visible(const QList<Colleague>& colleagues, const QString& search, const Presence& states,
                         Language language);
// "owner", "admin", "agent"/"operator" as texts; another role as it is; none when absent or empty.
std::optional<QString> roleLabel(const std::optional<QString>& role, const Strings& strings);
// Oldest first, undated ones before every dated one; stable.
QList<TeamMessage> sortedMessages(QList<TeamMessage> messages);

} // namespace ColleagueRules
