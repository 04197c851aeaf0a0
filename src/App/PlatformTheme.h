#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <optional>

// The Qt platform theme, chosen before the application object exists. It decides whose file
// dialogs the windows get: the XDG desktop portal's file chooser where a portal runs (and
// the desktop's own dialogs through the theme beneath it otherwise: GTK on GNOME, KDE's on
// Plasma) rather than Qt's bare built-in one.
namespace PlatformTheme {
// The theme to ask for, given the environment and the folder of Qt's platform theme
// plugins; none leaves Qt's own choice: the user (or a sandbox) named one already, the
// platform draws nothing on a screen (offscreen, minimal), or the portal theme is not
// installed.
std::optional<QString> choose(const QProcessEnvironment& env, const QString& pluginFolder);
// Sets QT_QPA_PLATFORMTHEME to the choice for this process.
void apply();
} // namespace PlatformTheme
