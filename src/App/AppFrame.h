#pragma once

#include "Model/Settings/SettingsModel.h"
#include "Services/Clock.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class CallCoordinator;
class CallWindowHost;
class LauncherBadge;
class LoginItem;
class QJSEngine;
class QQmlEngine;
class QQuickWindow;
class StatusItem;
class SystemAppearance;
class TrayHost;
class TrayMenu;
class WindowControl;
namespace media {
class MediaPlatform;
}

// The application around the model: the platform's facilities joined to it (login item,
// launcher badge, system appearance, status item, windows, chime), the language and
// appearance handed to the views, coming to the front, the quit rules and the question
// asked before a workspace switch during a call. QML reaches it as the singleton AppFrame
// (module Vantik.App). Main thread only.
class AppFrame : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The palette the windows use: the chosen appearance, or the desktop's for "system".
  Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
  // The desktop asks for fewer animations.
  Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
  // A workspace switch during a call waits for the user's answer.
  Q_PROPERTY(bool confirmingSwitch READ confirmingSwitch NOTIFY confirmingSwitchChanged)

public:
  // Quitting waits this long after hanging up a running call.
  static constexpr double kQuitDelay = 2.0;

  struct Platform {
    LoginItem* loginItem = nullptr;
    LauncherBadge* badge = nullptr;
    SystemAppearance* appearance = nullptr;
    StatusItem* statusItem = nullptr;
    // Whether the desktop shows the status item (none: it never does).
    TrayHost* trayHost = nullptr;
    WindowControl* windows = nullptr;
    // The live calls: installed as the model's call control with the call windows' host and
    // the media rooms (none: calls fail to connect).
    CallCoordinator* calls = nullptr;
    CallWindowHost* callWindows = nullptr;
    media::MediaPlatform* media = nullptr;
    // Plays the chime once.
    std::function<void()> chime;
    // Ends the process's event loop (tests record it).
    std::function<void()> exit;
    // Hides every window.
    std::function<void()> hideWindows;
    // Starts a new instance of the program.
    std::function<bool()> relaunch;
  };

  AppFrame(AppModel& app, Platform platform, QObject* parent = nullptr);
  ~AppFrame() override;

  static AppFrame* instance();
  static AppFrame* create(QQmlEngine* qml, QJSEngine* js);

  AppModel& app() { return app_; }
  bool dark() const { return dark_; }
  bool reduceMotion() const { return reduceMotion_; }
  bool confirmingSwitch() const { return pendingSwitch_.has_value(); }

  // After the windows exist: applies the appearance, hides every window for a launch at
  // login in tray mode, and starts the model.
  void finishLaunching(bool launchedAtLogin);
  // Starts the model (once): its keychain read is answered only by the event loop, so asked
  // before the windows are built it comes back while they are.
  void startModel();
  // The application became active (true) or left the front.
  void setActive(bool active);
  // The window the launch waits for: once it has shown its first frame and the event loop has
  // gone idle, a workspace with calls gets its media stack loaded (never on the launch path).
  void followMainWindow(QQuickWindow* window);
  // The shell has drawn the session's first section (the inbox's first rows, or the remembered
  // section): only then is the media stack loaded, not beside the launch's own work.
  void contentShown();

  // The quit command (menu, status item, Ctrl+Q): at once when signed out with no call;
  // otherwise once the goodbye is answered, at most 2 s later, and with a running call hung
  // up first, 2 s later. Asked again while waiting, nothing more happens.
  Q_INVOKABLE void quit();
  bool quitting() const { return quitting_; }
  // The last window was closed: quits unless the application closes to the status item.
  void lastWindowClosed();
  // Closing the last window keeps the application in the status item: the preferences ask
  // for it and a host shows the item.
  bool closesToTray() const;
  // The event loop is about to end: the engagement service says goodbye and a call still
  // running is ended.
  void aboutToQuit();

  // Starts the program again (an update waiting for the next start is put in place then)
  // and quits by the quit rules.
  Q_INVOKABLE void restart();

  // The user's answer to the switch question.
  Q_INVOKABLE void answerSwitch(bool confirmed);

  // The settings window's state for one opening, owned by `view`.
  Q_INVOKABLE SettingsModel* settingsFor(QObject* view);

  TrayMenu* trayMenu() const { return tray_.get(); }

Q_SIGNALS:
  void darkChanged();
  void reduceMotionChanged();
  void confirmingSwitchChanged();

private:
  void applyAppearance();
  void updateBadge();
  QCoro::Task<bool> askToSwitch();
  void finishQuit();
  void trayHostChanged();
  void prepareMediaWhenIdle();

  AppModel& app_;
  Platform platform_;
  std::unique_ptr<TrayMenu> tray_;
  bool dark_ = false;
  bool reduceMotion_ = false;
  bool quitting_ = false;
  bool exited_ = false;
  std::optional<WakeUp> pendingSwitch_;
  std::optional<StopSource> quitWait_;
  bool mediaWanted_ = false;  // the open workspace's plan has calls
  bool windowIdle_ = false;   // the main window has drawn and the launch work is done
  bool contentShown_ = false; // the session's first section has been drawn
};
