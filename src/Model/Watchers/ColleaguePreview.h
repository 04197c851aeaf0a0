#pragma once

#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"

// One line about a colleague's last message, as the colleague list and the team
// notifications show it: the text on one line, else what was attached; "you: " before an
// outgoing one; with nothing at all, the colleague's role or e-mail.
namespace ColleaguePreview {
QString of(const Colleague& colleague, const Strings& strings);
// The name team chat shows, searches and sorts by: the full name when not empty, else the
// e-mail when present (even empty), else the user id.
QString displayName(const Colleague& colleague);
} // namespace ColleaguePreview
