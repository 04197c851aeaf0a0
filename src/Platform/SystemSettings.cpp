/*
 * Finds the settings program and page for the running desktop and starts it. canOpen() and open()
 * both go through command(), which walks a fixed table, so they follow the same rules.
 */
#include "Platform/SystemSettings.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

SystemSettings*& installed() {
  static SystemSettings* settings = nullptr;
  return settings;
}

struct Page {
  const char* desktop;
  const char* program;
  SystemSettings::Pane pane;
  const char* argument;
};

// The panel names each settings program takes on its command line.
constexpr Page kPages[] = {
    {"GNOME", "gnome-control-center", SystemSettings::Pane::microphone, "microphone"},
    {"GNOME", "gnome-control-center", SystemSettings::Pane::camera, "camera"},
    {"GNOME", "gnome-control-center", SystemSettings::Pane::notifications, "notifications"},
    {"KDE", "systemsettings", SystemSettings::Pane::microphone, "kcm_pulseaudio"},
    {"KDE", "systemsettings", SystemSettings::Pane::notifications, "kcm_notifications"},
};

} // namespace

SystemSettings* SystemSettings::shared() {
  if (installed())
    return installed();
  // Built on the first call that finds no replacement, and kept until the program ends.
  static DesktopSystemSettings desktop;
  return &desktop;
}

void SystemSettings::setShared(SystemSettings* settings) { installed() = settings; }

std::optional<DesktopSystemSettings::Command> DesktopSystemSettings::command(Pane pane, const QString& desktop) {
  // The variable may hold several names: "ubuntu:GNOME" gives two, and the second matches the
  // GNOME rows.
  const QStringList names = desktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  for (const Page& page : kPages) {
    // A desktop without a row for the pane, such as KDE with the camera, falls through to nullopt.
    if (page.pane != pane || !names.contains(QLatin1String(page.desktop), Qt::CaseInsensitive))
      continue;
    // Empty when the program is not installed; the loop then goes on to later rows.
    const QString program = QStandardPaths::findExecutable(QString::fromLatin1(page.program));
    if (!program.isEmpty())
      return Command{program, {QString::fromLatin1(page.argument)}};
  }
  return std::nullopt;
}

bool DesktopSystemSettings::canOpen(Pane pane) const {
  return command(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP")).has_value();
}

bool DesktopSystemSettings::open(Pane pane) {
  const std::optional<Command> c = command(pane, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
  // Looked up again here, since the program may have gone since canOpen(). The argument is passed
  // as a list, without a shell.
  return c && QProcess::startDetached(c->program, c->arguments);
}
