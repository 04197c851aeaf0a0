/*
 * Joins the application model to the platform's services and decides when the process may end. The
 * constructor installs the services and callbacks in the model and the destructor withdraws them,
 * so the model must outlive this object. Afterwards signals drive it: preferences and system
 * appearance set the theme, counters the badge, and the plan, first frame and shown content
 * together release the loading of the media stack. Quitting runs through one path that gives the
 * backend a limited time to hear of it, and several flags keep its steps from running twice.
 */
#include "App/AppFrame.h"

#include "App/TrayMenu.h"
#include "DesignSystem/AppEnvironment.h"
#include "Model/App/AppModel.h"
#include "Model/App/SectionComposition.h"
#include "Model/Calls/CallCoordinator.h"
#include "Platform/LauncherBadge.h"
#include "Platform/SystemAppearance.h"
#include "Platform/TrayHost.h"
#include "Services/Detach.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>

namespace {
AppFrame* currentFrame = nullptr;

} // namespace

AppFrame::AppFrame(AppModel& app, Platform platform, QObject* parent)
    : QObject(parent), app_(app), platform_(std::move(platform)) {
  currentFrame = this;
  // Guarantees an exit function, so the quit path can call it without a check.
  if (!platform_.exit)
    platform_.exit = [] { QCoreApplication::quit(); };
  app_.setLoginItem(platform_.loginItem);
  app_.setWindowControl(platform_.windows);
  if (CallCoordinator* calls = platform_.calls) {
    calls->setMediaPlatform(platform_.media);
    calls->setWindowHost(platform_.callWindows);
    calls->setInputs(callInputs(app_));
    app_.setCallControl(calls);
  }
  // A workspace with calls gets the media stack loaded before its first call, not during it.
  if (platform_.media) {
    QPointer<WorkspaceState> workspace = app_.workspace();
    QObject::connect(workspace, &WorkspaceState::planChanged, this, [this, workspace] {
      if (workspace && (workspace->gatePlan().call(u"voice") || workspace->gatePlan().call(u"video"))) {
        // A later plan without calls does not take this back.
        mediaWanted_ = true;
        prepareMediaWhenIdle();
      }
    });
  }
  app_.calls()->setChime(platform_.chime);
  // The callbacks given to the model and the design system test this pointer: once the frame is
  // gone, a switch is refused and an address stays unresolved.
  QPointer<AppFrame> self(this);
  app_.setSwitchConfirmation([self]() -> QCoro::Task<bool> {
    if (!self)
      co_return false;
    auto asking = self->askToSwitch();
    const bool yes = co_await std::move(asking);
    co_return yes;
  });

  PreferencesState* prefs = app_.preferences();
  connect(prefs, &PreferencesState::appearanceApplied, this, &AppFrame::applyAppearance);
  if (platform_.appearance) {
    connect(platform_.appearance, &SystemAppearance::colorSchemeChanged, this, &AppFrame::applyAppearance);
    connect(platform_.appearance, &SystemAppearance::animationsEnabledChanged, this, [this] {
      const bool reduce = !platform_.appearance->animationsEnabled();
      if (reduce != reduceMotion_) {
        reduceMotion_ = reduce;
        emit reduceMotionChanged();
      }
    });
    // Read once by hand, since the signal above reports only later changes.
    reduceMotion_ = !platform_.appearance->animationsEnabled();
  }
  connect(app_.counters(), &CountersState::badgeChanged, this, &AppFrame::updateBadge);
  if (platform_.trayHost)
    connect(platform_.trayHost, &TrayHost::changed, this, &AppFrame::trayHostChanged);
  if (platform_.statusItem)
    tray_ = std::make_unique<TrayMenu>(app_, *platform_.statusItem, [this] { quit(); });

  // The design system resolves server addresses as the transport does.
  AppEnvironment::setResolver([self](const QString& text) -> std::optional<QUrl> {
    if (!self)
      return std::nullopt;
    return self->app_.client().absolute(text);
  });
  AppEnvironment::follow(prefs);
  applyAppearance();
  updateBadge();
}

AppFrame::~AppFrame() {
  if (currentFrame == this)
    currentFrame = nullptr;
  if (quitWait_)
    quitWait_->requestStop();
  // Refuses a question still open, so the coroutine awaiting it is not left suspended.
  if (pendingSwitch_)
    pendingSwitch_->fire(false);
  AppEnvironment::setResolver({});
  app_.setSwitchConfirmation({});
  app_.setWindowControl(nullptr);
  app_.setLoginItem(nullptr);
  if (CallCoordinator* calls = platform_.calls) {
    calls->setWindowHost(nullptr);
    calls->setMediaPlatform(nullptr);
    calls->setInputs({});
    // Another call control may have been installed since; only this one is withdrawn.
    if (app_.callControl() == calls)
      app_.setCallControl(nullptr);
  }
  app_.calls()->setChime({});
}

AppFrame* AppFrame::instance() { return currentFrame; }

AppFrame* AppFrame::create(QQmlEngine*, QJSEngine*) {
  AppFrame* frame = instance();
  if (frame)
    QJSEngine::setObjectOwnership(frame, QJSEngine::CppOwnership);
  return frame;
}

void AppFrame::applyAppearance() {
  bool dark = false;
  switch (app_.preferences()->settings().appearance) {
  case Appearance::dark:
    dark = true;
    break;
  case Appearance::light:
    break;
  case Appearance::system:
    // Without an appearance service, following the system means light.
    dark = platform_.appearance && platform_.appearance->colorScheme() == SystemAppearance::Scheme::dark;
    break;
  }
  if (dark == dark_)
    return;
  dark_ = dark;
  emit darkChanged();
}

void AppFrame::updateBadge() {
  if (platform_.badge)
    platform_.badge->setCount(app_.counters()->badgeCount());
}

void AppFrame::finishLaunching(bool launchedAtLogin) {
  app_.preferences()->applyAppearance();
  const PlatformConfig& config = app_.platform()->config();
  // Before the tray host has answered the windows are hidden all the same; they come back
  // if it turns out there is none.
  const TrayHost* host = platform_.trayHost;
  // A host that has not answered counts as a yes, one known to be absent as a no. With no host
  // object at all the windows stay visible.
  const bool hostMayShow = host && (!host->known() || host->present());
  if (launchedAtLogin && config.system.menuBarExtra && app_.preferences()->settings().menuBarItem && hostMayShow &&
      platform_.hideWindows)
    platform_.hideWindows();
  startModel();
}

void AppFrame::startModel() {
  detach(&app_, QStringLiteral("start"), [](QPointer<AppModel> app) { return app->start(); });
}

void AppFrame::followMainWindow(QQuickWindow* window) {
  if (!window)
    return;
  // The handler must disconnect itself after one frame, but its connection exists only once
  // connect() has returned. Shared storage lets the lambda read it later and keeps it alive until
  // then.
  auto first = std::make_shared<QMetaObject::Connection>();
  *first = connect(
      window, &QQuickWindow::frameSwapped, this,
      [this, first] {
        disconnect(*first);
        // A zero timer runs once the window system's queued events are all handled.
        QTimer::singleShot(0, this, [this] {
          windowIdle_ = true;
          prepareMediaWhenIdle();
        });
      },
      Qt::QueuedConnection); // drawn on the render thread
}

void AppFrame::contentShown() {
  if (contentShown_)
    return;
  // After the frame that shows it, when the window system's queued events are handled.
  QTimer::singleShot(0, this, [this] {
    // Set inside the timer, not before it, so a plan arriving in between cannot start the loading
    // ahead of the frame.
    contentShown_ = true;
    prepareMediaWhenIdle();
  });
}

// Called wherever one of the conditions turns true, so their order does not matter: the last to
// arrive starts the loading. Each later plan change that allows calls comes through here again, so
// prepare() can be called repeatedly.
void AppFrame::prepareMediaWhenIdle() {
  if (mediaWanted_ && windowIdle_ && contentShown_ && platform_.media)
    platform_.media->prepare();
}

void AppFrame::setActive(bool active) {
  app_.setForeground(active);
  // Read again at each activation, since the permission can change while another application is in
  // front.
  if (active)
    detach(app_.preferences(), QStringLiteral("notification permission"),
           [](QPointer<PreferencesState> prefs) { return prefs->refreshNotificationPermission(); });
}

void AppFrame::quit() {
  if (quitting_)
    return;
  // Set before any waiting: further requests from the tray, a closing window or a restart return
  // at once, and a vanishing tray host no longer brings the window back.
  quitting_ = true;
  CallControl* calls = app_.callControl();
  const bool call = calls && calls->running();
  const bool signedIn = app_.session()->user().has_value();
  if (!call && !signedIn) {
    platform_.exit();
    return;
  }
  if (call)
    calls->hangUpForQuit();
  // The goodbye and the hang-up get at most kQuitDelay to reach the backend, while the event
  // loop still runs; after it has ended nothing would be sent.
  quitWait_.emplace();
  const StopToken stop = quitWait_->token();
  if (signedIn)
    detach(this, QStringLiteral("goodbye"), [call](QPointer<AppFrame> self) -> QCoro::Task<> {
      auto bye = guarded(self, self->app_.engagement()->sayGoodbye());
      co_await std::move(bye);
      // Without a call the app leaves as soon as the goodbye is done, or at kQuitDelay if that
      // comes first. With a call it stays for the whole delay even after the goodbye, because
      // nothing here reports that the hang-up has gone out.
      if (!call)
        self->finishQuit();
    });
  detach(this, QStringLiteral("quit"), [stop](QPointer<AppFrame> self) -> QCoro::Task<> {
    auto wait = Clock::shared().sleep(kQuitDelay, stop);
    const bool due = co_await std::move(wait);
    if (due && self)
      self->finishQuit();
  });
}

void AppFrame::finishQuit() {
  // Both the goodbye and the delay can end here; the second to arrive finds the flag set, so the
  // platform's exit runs once.
  if (exited_)
    return;
  exited_ = true;
  // Ends the delay early when the goodbye finished first.
  if (quitWait_)
    quitWait_->requestStop();
  platform_.exit();
}

void AppFrame::restart() {
  // The relaunch is tried last, and only when no quit is under way. If it is unavailable or
  // answers false, the app keeps running.
  if (quitting_ || !platform_.relaunch || !platform_.relaunch())
    return;
  quit();
}

bool AppFrame::closesToTray() const {
  // The preference alone is not enough: with no tray host present, closing the last window quits.
  return app_.preferences()->closesToTray() && platform_.trayHost && platform_.trayHost->present();
}

void AppFrame::lastWindowClosed() {
  if (!closesToTray())
    quit();
}

// Without a host a hidden main window could not be reached again: it comes back.
void AppFrame::trayHostChanged() {
  // Connected only when there is a host, hence no null check.
  const TrayHost* host = platform_.trayHost;
  if (!host->known() || host->present() || quitting_ || app_.hasMainWindow())
    return;
  app_.showMainWindow();
}

void AppFrame::aboutToQuit() {
  // Unlike quit(), this waits for nothing and does not ask whether a call is running; after quit()
  // the calls may be told a second time.
  app_.engagement()->stop();
  if (CallControl* calls = app_.callControl())
    calls->hangUpForQuit();
}

QCoro::Task<bool> AppFrame::askToSwitch() {
  // One question at a time: a new one answers the earlier with no.
  if (pendingSwitch_)
    pendingSwitch_->fire(false);
  const WakeUp answer;
  // The member is a copy of the wake-up awaited below, and answerSwitch() fires it. After
  // resuming, the coroutine touches no member, so the frame may be gone by then.
  pendingSwitch_ = answer;
  emit confirmingSwitchChanged();
  const bool yes = co_await answer;
  co_return yes;
}

void AppFrame::answerSwitch(bool confirmed) {
  if (!pendingSwitch_)
    return;
  // Copied out and cleared before firing: the resumed code may ask again, and a later reset would
  // then discard the new question.
  const WakeUp answer = *pendingSwitch_;
  pendingSwitch_.reset();
  emit confirmingSwitchChanged();
  answer.fire(confirmed);
}

SettingsModel* AppFrame::settingsFor(QObject* view) {
  // The view is the parent and takes the model with it when destroyed; a null view would leave it
  // without an owner. C++ ownership keeps the QML engine from collecting it earlier.
  auto* settings = new SettingsModel(view);
  QQmlEngine::setObjectOwnership(settings, QQmlEngine::CppOwnership);
  settings->setInputs(settingsInputs(app_));
  return settings;
}
