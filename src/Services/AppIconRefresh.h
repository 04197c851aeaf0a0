#pragma once

#include <QSettings>
#include <QString>

#include <functional>

// Shows the new application icon once per build after an in-place update. On a freedesktop
// system there is no launch-services cache to refresh: only the running window icon is
// set again; the per-build bookkeeping is kept so the refresh runs once per version.
namespace AppIconRefresh {
inline constexpr const char* storedKey = "iconRefreshedForBuild";
// `setIcon` applies the icon (the UI passes a function that sets the window icon).
// Returns true when it ran.
bool afterUpdate(QSettings& defaults, const QString& buildVersion, const std::function<void()>& setIcon);
} // namespace AppIconRefresh
