#pragma once

#include <QString>

#include <optional>

// The network settings of one run: --api-origin=URL (or VANTIK_API_ORIGIN) and
// --extra-ca=FILE (or VANTIK_EXTRA_CA). The command line wins over the environment.
namespace LaunchOptions {
// Applies both before the transport is built. False, with the reason, when an extra CA
// was asked for and cannot be used (the caller stops rather than run without it).
bool apply(const std::optional<QString>& apiOrigin, const std::optional<QString>& extraCa, QString* error = nullptr);
} // namespace LaunchOptions
