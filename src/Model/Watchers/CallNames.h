#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Localization/Strings.h"

#include <optional>

// How a caller is named wherever a call is shown.
namespace CallNames {
// The session's visitor name, e-mail or phone (the first that is not empty), else the
// anonymous name with the fallback id's short code ("----" without one).
QString caller(const std::optional<CallSession>& session, const std::optional<QString>& fallbackId,
               const Strings& strings);
} // namespace CallNames
