#pragma once

#include "Platform/LoginItem.h"

#include <QString>
#include <QStringList>

// The login item on freedesktop desktops: an autostart entry
// $XDG_CONFIG_HOME/autostart/app.vantik.Vantik.desktop whose command starts the program
// with --autostart, the argument that marks a launch at login.
class XdgAutostart final : public LoginItem {
public:
  static constexpr const char* argument = "--autostart";

  // `program`: the file to start (for an AppImage its own file, $APPIMAGE); `folder`: where
  // autostart entries live. Empty: the running program and the user's autostart folder.
  explicit XdgAutostart(QString program = {}, QString folder = {});

  bool isEnabled() const override;
  void set(bool enabled) override;

  QString entryPath() const;
  // The entry's text for `program`.
  static QString entry(const QString& program);
  // The program quoted for an Exec line (every reserved character escaped, "%" doubled).
  static QString execQuoted(const QString& program);
  // Whether these arguments mark a launch at login.
  static bool launchedAtLogin(const QStringList& arguments);
  // The running program as an autostart entry should start it.
  static QString runningProgram();

private:
  QString program_;
  QString folder_;
};
