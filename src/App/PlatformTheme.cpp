/*
 * Picks the portal platform theme when nothing rules it out and passes the choice to Qt through
 * the environment.
 */
#include "App/PlatformTheme.h"

#include <QFileInfo>
#include <QLibraryInfo>

std::optional<QString> PlatformTheme::choose(const QProcessEnvironment& env, const QString& pluginFolder) {
  if (!env.value(QStringLiteral("QT_QPA_PLATFORMTHEME")).isEmpty())
    return std::nullopt;
  // Arguments may follow the platform's name after a colon: "offscreen:a=b" is compared as
  // "offscreen".
  const QString platform = env.value(QStringLiteral("QT_QPA_PLATFORM")).section(QLatin1Char(':'), 0, 0);
  if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
    return std::nullopt;
  if (!QFileInfo(pluginFolder + QStringLiteral("/libqxdgdesktopportal.so")).isFile())
    return std::nullopt;
  return QStringLiteral("xdgdesktopportal");
}

void PlatformTheme::apply() {
  const std::optional<QString> theme =
      choose(QProcessEnvironment::systemEnvironment(),
             QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes"));
  // Without a choice the variable stays as it was; child processes started later inherit what is
  // set here.
  if (theme)
    qputenv("QT_QPA_PLATFORMTHEME", theme->toUtf8());
}
