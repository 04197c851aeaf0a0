#pragma once

#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"

// One line about a colleague's last message, as the colleague list and the team
// notifications show it: the text on one line, else what was attached; "you: " before an
// outgoing one; with nothing at all, the colleague's role or e-mail.
namespace ColleaguePreview {
QString of(const Colleague& colleague, const Strings& strings);
} // namespace ColleaguePreview
