#pragma once

#include "Core/Localization/Strings.h"

#include <exception>
#include <optional>

// The message shown for a failed request, in the user's language.
namespace ErrorText {
// `unauthorized`, when given, is shown as it is for a 401 (the sign-in form passes its own text).
QString of(const std::exception& error, const Strings& strings, const std::optional<QString>& unauthorized = {});
QString of(const std::exception_ptr& error, const Strings& strings, const std::optional<QString>& unauthorized = {});
} // namespace ErrorText
