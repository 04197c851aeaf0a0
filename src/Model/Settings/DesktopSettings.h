#pragma once

#include "Platform/TrayHost.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

class LoginItem;
class SettingsModel;
struct SettingsInputs;

// The switches of the notification and desktop panes that do more than store a preference:
// desktop notifications (asking the system on the way on, then the permission again), the
// start at login (the autostart entry written or removed, then read back), and whether the
// desktop has a tray for close to the tray to keep the app in.
class DesktopSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of SettingsModel")
  Q_PROPERTY(bool openAtLogin READ openAtLogin NOTIFY openAtLoginChanged)
  // The desktop shows the tray icon: without it closing to the tray has no effect.
  Q_PROPERTY(bool trayHostPresent READ trayHostPresent NOTIFY trayHostPresentChanged)

public:
  explicit DesktopSettings(SettingsModel& model);
  ~DesktopSettings() override;

  // Whether the login item is registered, as last read.
  bool openAtLogin() const { return openAtLogin_; }
  Q_INVOKABLE void refreshLoginItem();
  // Marks the first-launch defaults as applied, registers or removes the login item, reads
  // it back.
  Q_INVOKABLE void setStartAtLogin(bool on);
  // Stores the preference; turning on asks the system for permission. Either way the
  // permission is read again, and with it notificationsBlocked.
  Q_INVOKABLE void setNotifications(bool on);

  bool trayHostPresent() const;

  // The login item these switches use; none: the user's XDG autostart entry.
  static void setLoginItem(LoginItem* item);
  // The tray host the pane reports; none: one watching the session bus.
  static void setTrayHost(TrayHost* host);

Q_SIGNALS:
  void openAtLoginChanged();
  void trayHostPresentChanged();

private:
  const SettingsInputs& inputs() const;
  LoginItem& loginItem();

  SettingsModel& model_;
  bool openAtLogin_ = false;
  std::unique_ptr<LoginItem> own_;
  std::unique_ptr<TrayHost> ownHost_;
  QPointer<TrayHost> host_;
};
