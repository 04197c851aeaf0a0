#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Opens a page of the desktop's own settings (the microphone's privacy or sound page, the
// notification settings) when the running desktop is one we know. Each page is a fixed
// program with a fixed argument list: nothing from outside ever reaches a command line.
// Where no page is known, canOpen() is false and the view hides its button.
class SystemSettings {
public:
  enum class Pane { microphone, camera, notifications };

  virtual ~SystemSettings() = default;
  virtual bool canOpen(Pane pane) const = 0;
  // False when the page is unknown or its program would not start.
  virtual bool open(Pane pane) = 0;

  // The installed backend: the desktop's, unless replaced (tests).
  static SystemSettings* shared();
  // Not owned; nullptr puts the desktop's back.
  static void setShared(SystemSettings* settings);
};

// The freedesktop backend: GNOME Settings or KDE System Settings, chosen by
// XDG_CURRENT_DESKTOP, with the program looked up on PATH.
class DesktopSystemSettings final : public SystemSettings {
public:
  struct Command {
    QString program; // an absolute path
    QStringList arguments;
    friend bool operator==(const Command&, const Command&) = default;
  };
  // `desktop`: the value of XDG_CURRENT_DESKTOP (colon-separated names).
  static std::optional<Command> command(Pane pane, const QString& desktop);

  bool canOpen(Pane pane) const override;
  bool open(Pane pane) override;
};
