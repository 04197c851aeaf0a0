#pragma once

#include <QString>

#include <optional>

// The network settings of one run: --api-origin=URL (or VANTIK_API_ORIGIN) and
// --extra-ca=FILE (or VANTIK_EXTRA_CA). The command line wins over the environment.
namespace LaunchOptions {
// Applies both before the transport is built. False, with the reason, when the origin is
// not https (plain http is taken for loopback hosts only) or an extra CA cannot be used:
// the caller stops rather than run without them.
bool apply(const std::optional<QString>& apiOrigin, const std::optional<QString>& extraCa, QString* error = nullptr);
} // namespace LaunchOptions
