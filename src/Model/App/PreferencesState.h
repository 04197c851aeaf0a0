#pragma once

#include "Core/Localization/Strings.h"
#include "Services/Preferences.h"

#include <QObject>
#include <QString>
#include <QVariantHash>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

class AppModel;

// The local preferences ("settings.v1"), the interface language with its string tables,
// the appearance, and whether desktop notifications are wanted but refused by the system.
// Every change is saved whole at once.
class PreferencesState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(QString language READ languageCode NOTIFY stringsChanged)
  Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY stringsChanged)
  Q_PROPERTY(QString appearance READ appearanceName NOTIFY settingsChanged)
  Q_PROPERTY(bool notifications READ notifications WRITE setNotifications NOTIFY settingsChanged)
  Q_PROPERTY(bool notificationSound READ notificationSound WRITE setNotificationSound NOTIFY settingsChanged)
  Q_PROPERTY(bool closeToMenuBar READ closeToMenuBar WRITE setCloseToMenuBar NOTIFY settingsChanged)
  Q_PROPERTY(bool menuBarItem READ menuBarItem WRITE setMenuBarItem NOTIFY settingsChanged)
  Q_PROPERTY(bool detailsOpen READ detailsOpen WRITE setDetailsOpen NOTIFY settingsChanged)
  Q_PROPERTY(bool closesToTray READ closesToTray NOTIFY closesToTrayChanged)
  Q_PROPERTY(bool notificationsBlocked READ notificationsBlocked NOTIFY notificationsBlockedChanged)

public:
  explicit PreferencesState(AppModel& app);

  const AppSettings& settings() const { return settings_; }
  // Changes the record in place, saves it whole and tells observers when it changed.
  void update(const std::function<void(AppSettings&)>& change);

  // The texts of the current language; replaced (observers always told) by setLanguage.
  const Strings& strings() const { return strings_; }
  Language language() const { return strings_.language(); }
  QString languageCode() const { return strings_.language().rawValue(); }
  bool rightToLeft() const { return strings_.language().isRightToLeft(); }
  Q_INVOKABLE QString text(const QString& key, const QVariantHash& args = {}) const;

  // Saves the language (first-launch defaults no longer apply), rebuilds the strings,
  // reloads the campaigns and makes the unread notifier poll at once.
  void setLanguage(Language language);
  Q_INVOKABLE void setLanguageCode(const QString& code);
  void setAppearance(Appearance appearance);
  Q_INVOKABLE void setAppearanceName(const QString& name);
  // Tells the frame to apply settings().appearance.
  void applyAppearance();

  QString appearanceName() const { return appearanceRawValue(settings_.appearance); }
  bool notifications() const { return settings_.notifications; }
  void setNotifications(bool on);
  bool notificationSound() const { return settings_.notificationSound; }
  void setNotificationSound(bool on);
  bool closeToMenuBar() const { return settings_.closeToMenuBar; }
  void setCloseToMenuBar(bool on);
  bool menuBarItem() const { return settings_.menuBarItem; }
  void setMenuBarItem(bool on);
  bool detailsOpen() const { return settings_.detailsOpen; }
  void setDetailsOpen(bool on);

  // The platform allows the tray item and the user wants it and closing to it.
  bool closesToTray() const;
  // After a change of the preferences or the platform configuration.
  void recheckClosesToMenuBar();
  bool notificationsBlocked() const { return notificationsBlocked_; }
  void setNotificationsBlocked(bool blocked);
  // Asks the notification service and derives notificationsBlocked.
  QCoro::Task<void> refreshNotificationPermission();

Q_SIGNALS:
  void settingsChanged();
  void stringsChanged();
  void closesToTrayChanged();
  void notificationsBlockedChanged();
  // The frame applies the appearance (system, light or dark) to its palette.
  void appearanceApplied(Appearance appearance);

private:
  AppModel& app_;
  AppSettings settings_;
  Strings strings_;
  bool notificationsBlocked_ = false;
  bool closesToTray_ = false;
};
