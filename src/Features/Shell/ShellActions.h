#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>

class PresenceService;
class QJSEngine;
class QQmlEngine;

// What the shell asks of the application around it: the window actions and the call and
// update operations that the frame owns. The frame installs each hook once at start; until it
// does, the matching control does nothing (and, where noted, is not offered). QML calls the
// singleton's methods; C++ installs the hooks.
class ShellActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY hooksChanged)
  Q_PROPERTY(bool canOpenNotificationSettings READ canOpenNotificationSettings NOTIFY hooksChanged)

public:
  struct Hooks {
    // Opens (or brings forward) the settings window.
    std::function<void()> showSettings;
    // The ringing card's "open desk" (answer false) and answer (answer true).
    std::function<void(const QString& callSessionId, bool answer)> openCall;
    // The ringing card's decline; the card's buttons come back once it finishes.
    std::function<QCoro::Task<void>()> rejectRinging;
    // The handed-over call's join.
    std::function<QCoro::Task<void>()> joinHandedCall;
    // A user-initiated check of the in-app updater; unset while no updater runs.
    std::function<void()> checkForUpdates;
    // Opens the desktop's notification settings; false when it could not. Unset where the
    // desktop's settings program is not known.
    std::function<bool()> openNotificationSettings;
    // Leaves the application (the maintenance overlay's "quit").
    std::function<void()> quit;
    // The session's first section is on screen: work kept back for the launch may begin.
    std::function<void()> contentShown;
  };

  // One per process, shared by every engine.
  static ShellActions* instance();
  static ShellActions* create(QQmlEngine*, QJSEngine*);

  // Replaces every hook (tests install fakes the same way).
  static void install(Hooks hooks);
  static const Hooks& hooks();

  bool canCheckForUpdates() const { return bool(hooks().checkForUpdates); }
  bool canOpenNotificationSettings() const { return bool(hooks().openNotificationSettings); }

  Q_INVOKABLE void showSettings();
  Q_INVOKABLE void openCall(const QString& callSessionId, bool answer);
  Q_INVOKABLE void checkForUpdates();
  Q_INVOKABLE void openNotificationSettings();
  Q_INVOKABLE void quit();
  Q_INVOKABLE void contentShown();
  // Hands a server's link to the desktop only when its scheme is exactly "https"; any other
  // text does nothing. True when it was handed on.
  Q_INVOKABLE static bool openHttps(const QString& link);
  // Pointer activity over the main window, for the presence heartbeat of `presence`.
  Q_INVOKABLE static void interacted(PresenceService* presence);

Q_SIGNALS:
  void hooksChanged();

private:
  ShellActions() = default;
};
