#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/App/CallOffers.h"
#include "Model/App/CountersState.h"
#include "Model/App/LiveState.h"
#include "Model/App/LocalCache.h"
#include "Model/App/Lookups.h"
#include "Model/App/Navigation.h"
#include "Model/App/PlatformState.h"
#include "Model/App/PreferencesState.h"
#include "Model/App/Seams.h"
#include "Model/App/SessionState.h"
#include "Model/App/UpdateService.h"
#include "Model/App/WorkspaceState.h"
#include "Model/Watchers/EngagementService.h"
#include "Services/Keychain.h"
#include "Services/Notifier.h"
#include "Services/SessionStore.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QJSEngine;
class QNetworkAccessManager;
class QQmlEngine;
class MemoryMonitor;
class LoginItem;
struct LaunchSnapshot;
class UpdateInstaller;

// The one application model of the process: a composition of small parts, each holding
// its own state and tasks, and the lifecycle that moves them together (start-up, session
// restore, sign-in and sign-out, opening and switching workspaces). Views reach it as the
// QML singleton AppModel; section models are given it when they are built and read the
// parts they need. Main thread only.
class AppModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(SessionState* session READ session CONSTANT)
  Q_PROPERTY(WorkspaceState* workspace READ workspace CONSTANT)
  Q_PROPERTY(PlatformState* platform READ platform CONSTANT)
  Q_PROPERTY(PreferencesState* preferences READ preferences CONSTANT)
  Q_PROPERTY(LiveState* live READ live CONSTANT)
  Q_PROPERTY(CountersState* counters READ counters CONSTANT)
  Q_PROPERTY(Lookups* lookups READ lookups CONSTANT)
  Q_PROPERTY(Navigation* navigation READ navigation CONSTANT)
  Q_PROPERTY(CallOffers* calls READ calls CONSTANT)
  Q_PROPERTY(LocalCache* cache READ cache CONSTANT)
  Q_PROPERTY(EngagementService* engagement READ engagement CONSTANT)
  Q_PROPERTY(UpdateService* updates READ updates CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)

public:
  // Longest wait for the plan while a workspace opens.
  static constexpr double kPlanWait = 5;

  struct Options {
    // Where the session token lives; none: the keychain item "session".
    SessionStore* sessionStore = nullptr;
    // A network access manager for the transport; none: its own.
    QNetworkAccessManager* network = nullptr;
    // The updater's public signing key in base64; none: the build's (an empty text: none).
    std::optional<QString> updateKey;
    // Where verified updates go; none: the running program's installation.
    UpdateInstaller* updateInstaller = nullptr;
  };

  // Not default-constructible on purpose: QML must get the one model through create().
  explicit AppModel(Options options, QObject* parent = nullptr);
  ~AppModel() override;

  // The process's model (the one made last), and QML's way to it.
  static AppModel* instance();
  static AppModel* create(QQmlEngine* qml, QJSEngine* js);

  SessionState* session() { return &session_; }
  WorkspaceState* workspace() { return &workspace_; }
  PlatformState* platform() { return &platform_; }
  PreferencesState* preferences() { return &preferences_; }
  LiveState* live() { return &live_; }
  CountersState* counters() { return &counters_; }
  Lookups* lookups() { return &lookups_; }
  Navigation* navigation() { return &navigation_; }
  CallOffers* calls() { return &calls_; }
  LocalCache* cache() { return &cache_; }
  EngagementService* engagement() { return engagement_.get(); }
  UpdateService* updates() { return updates_.get(); }

  ApiClient& client() { return *client_; }
  LumoraAPI& api() { return *api_; }
  Notifier& notifier() { return notifier_; }
  SessionStore& sessionStore() { return *store_; }
  // "0.0.0" when the build carries no version.
  static QString version();

  // --- Seams that other parts of the application install ---
  void setCallControl(CallControl* calls) { callControl_ = calls; }
  CallControl* callControl() const { return callControl_; }
  // Asked before a switch while a call runs; true switches (and hangs up).
  void setSwitchConfirmation(std::function<QCoro::Task<bool>()> confirm) { confirmSwitch_ = std::move(confirm); }
  void setLoginItem(LoginItem* item);
  // The frame's windows; none: window requests do nothing.
  void setWindowControl(WindowControl* windows) { windows_ = windows; }
  WindowControl* windowControl() const { return windows_; }
  // Brings the main window to the front, restoring or reopening it.
  Q_INVOKABLE void showMainWindow();
  // A main window is on screen or minimised.
  bool hasMainWindow() const { return windows_ && windows_->hasMainWindow(); }
  // Once per process, after the application finished launching: notifications, cache
  // upkeep, "launch", the platform configuration, then the session restore. Without a
  // memory monitor the desktop portal's is used.
  QCoro::Task<void> start(MemoryMonitor* memory = nullptr);

  // --- Session (the model of the sign-in form, the account menu and settings) ---
  // Restores the stored session: signed out without a token or on 401; any other failure
  // enters from the cache. A keychain that cannot be read leaves the session unknown.
  QCoro::Task<void> restoreSession();
  // Lists the workspaces and opens the remembered one, else the first (offline: the
  // remembered id alone, so its cache opens).
  QCoro::Task<void> enter();
  // Throws the transport's error unchanged; nothing is stored then.
  QCoro::Task<void> signIn(QString email, QString password, bool remember);
  // Hangs up, says goodbye, logs out, signs out locally, then deletes the user's cache.
  QCoro::Task<void> signOut();
  // The local sign-out (also after an unauthorized answer): every loop stops, the store
  // closes, memory caches and the temporary folder empty; the cache databases stay.
  void signedOut();
  void rememberStoreOwner();

  // --- Workspaces ---
  // Opens the workspace held by workspace(): plan (waited for at most 5 s), store,
  // realtime, presence, shell, phase, engagement, a waiting tap.
  QCoro::Task<void> openWorkspace();
  // The switch a user asks for: confirmed first during a call.
  QCoro::Task<void> requestSwitchWorkspace(Workspace target);
  QCoro::Task<void> switchWorkspace(Workspace target);
  Q_INVOKABLE void switchToWorkspace(const QString& workspaceId);
  // Signed in and this workspace is the open one.
  bool isCurrent(const QString& workspaceId) const;
  // A call accepted after its workspace was left is ended on the server (while signed in).
  void abandonAcceptedCall(const QString& workspaceId, const QString& callId);

  // --- The application coming to the front or leaving it ---
  // Activity for the presence heartbeat; back in front more than 30 s after the last plan
  // request, the plan is asked again and, while signed in, the account and the workspaces.
  Q_INVOKABLE void setForeground(bool foreground);
  static constexpr double kPlanAgainWhenActive = 30;

Q_SIGNALS:

private:
  void installHooks();
  EngagementInputs engagementInputs();
  QCoro::Task<void> restoreWithToken();
  // Signed in from the launch snapshot and the open cache, before any answer; false when
  // there is no session to show (signed out, or the keychain did not answer).
  QCoro::Task<bool> showCached(LaunchSnapshot snapshot);
  // The cached session is on screen with this user's and workspace's store.
  bool showsCacheOf(const QString& userId, const QString& workspaceId) const;
  void rememberLaunch();
  // Signed out: the sign-in form must be on screen.
  void showSignInWindow();

  Options options_;
  std::unique_ptr<KeychainSessionStore> ownStore_;
  SessionStore* store_ = nullptr;
  std::unique_ptr<ApiClient> client_;
  std::unique_ptr<LumoraAPI> api_;
  Notifier notifier_;
  PreferencesState preferences_;
  PlatformState platform_;
  SessionState session_;
  WorkspaceState workspace_;
  CountersState counters_;
  Lookups lookups_;
  Navigation navigation_;
  CallOffers calls_;
  LocalCache cache_;
  LiveState live_;
  std::unique_ptr<EngagementService> engagement_;
  std::unique_ptr<UpdateService> updates_;
  CallControl* callControl_ = nullptr;
  WindowControl* windows_ = nullptr;
  std::function<QCoro::Task<bool>()> confirmSwitch_;
  bool started_ = false;
  bool showingCache_ = false;
  QTimer launchWrite_;
};
