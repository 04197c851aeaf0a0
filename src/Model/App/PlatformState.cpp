/*
 * Keeps the platform's configuration current and carries it into the rest of the application. It
 * begins with the cached configuration or the defaults, so there is one to go by before the first
 * answer. refresh() lets one runRefresh() work at a time; that updates the API origin, fetches,
 * applies and sets the timer, whose firings lead back to refresh(). After a failed fetch the
 * configuration in hand is applied again, marked as not live.
 */
#include "Model/App/PlatformState.h"

#include "Model/App/AppModel.h"
#include "Platform/LoginItem.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <vector>

// The callers that joined a refresh. It is held by shared pointer so that they can still be woken
// when the PlatformState has gone meanwhile.
struct PlatformState::Running {
  std::vector<WakeUp> joined;
};

PlatformState::PlatformState(AppModel& app)
    : QObject(&app), app_(app), config_(PlatformConfig::cached().value_or(PlatformConfig::defaults())) {}

PlatformState::~PlatformState() {
  // Lets the sleeping timer loop end through its token.
  if (timer_)
    timer_->requestStop();
}

QString PlatformState::maintenanceMessage() const {
  return config_.maintenance.messageIn(app_.preferences()->language()).value_or(QString());
}

QCoro::Task<void> PlatformState::refresh() {
  if (running_) {
    // One refresh at a time: a second caller gets the answer of the one under way.
    WakeUp done;
    running_->joined.push_back(done);
    co_await done;
    co_return;
  }
  QPointer<PlatformState> self(this);
  auto running = std::make_shared<Running>();
  running_ = running;
  try {
    auto task = runRefresh();
    co_await std::move(task);
  } catch (...) {
  }
  // Released before the callers are woken: one that refreshes again then starts a new run instead
  // of joining a finished one, which would not wake it. They are woken after a failure too, as the
  // errors were swallowed above.
  if (self && running_ == running)
    running_.reset();
  for (const WakeUp& w : running->joined)
    w.fire();
}

void PlatformState::refreshInBackground() {
  detach(this, QStringLiteral("platform"), [](QPointer<PlatformState> self) -> QCoro::Task<> {
    auto task = self->refresh();
    co_await std::move(task);
  });
}

QCoro::Task<void> PlatformState::runRefresh() {
  QPointer<PlatformState> self(this);
  if (!checking_) {
    checking_ = true;
    emit checkingChanged();
  }
  ApiClient& client = app_.client();
  // Comes before the fetch, which goes through the same client.
  auto origins = guarded(self, client.refreshOrigin());
  co_await std::move(origins);

  QString origin = QString::fromUtf8(client.origin().toEncoded());
  // Slashes are cut from both ends, however many there are, so spellings that differ just in a
  // closing slash compare equal and settings are not written needlessly.
  while (origin.startsWith(u'/'))
    origin.remove(0, 1);
  while (origin.endsWith(u'/'))
    origin.chop(1);
  if (app_.preferences()->settings().apiOrigin != origin)
    app_.preferences()->update([&](AppSettings& s) { s.apiOrigin = origin; });

  auto fetch = guarded(self, PlatformConfig::fetch(client));
  const std::optional<std::pair<PlatformConfig, JSONValue>> fetched = co_await std::move(fetch);
  if (!fetched) {
    apply(config_, false);
  } else {
    PlatformConfig::remember(fetched->second);
    apply(fetched->first, true);
    // Reached with a fetched configuration alone, so cached or built-in values are not taken for
    // the platform's first-launch choice.
    applyFirstLaunchDefaults();
  }
  // Follows apply(), because the interval is chosen from the maintenance state just applied.
  scheduleRefresh();
  checking_ = false;
  emit checkingChanged();
}

void PlatformState::apply(const PlatformConfig& config, bool live) {
  if (!(config == config_)) {
    // The text is derived from config_, so it has to be read before the assignment to tell whether
    // it changed.
    const QString message = maintenanceMessage();
    config_ = config;
    emit configChanged();
    if (maintenanceMessage() != message)
      emit maintenanceMessageChanged();
  }
  // From here on the steps run even if the configuration is unchanged, and they rely on config_
  // being the new one already.
  emit applied(live);
  applySystemIntegration();
  app_.preferences()->recheckClosesToMenuBar();
  app_.navigation()->fallBackIfNotAllowed();
  // A plan without the call center must not leave a call ringing that openCall() would refuse to
  // show.
  if (!app_.workspace()->gatePlan().callCenter()) {
    app_.calls()->stopRinging();
    app_.calls()->clearHanded(false);
  }
}

void PlatformState::applyFirstLaunchDefaults() {
  PreferencesState* prefs = app_.preferences();
  if (prefs->settings().platformDefaultsApplied)
    return;
  const PlatformConfig::FirstLaunch f = config_.firstLaunch;
  prefs->update([&](AppSettings& s) {
    // Stored in the same update as the values, so later refreshes leave the user's own choices
    // alone.
    s.platformDefaultsApplied = true;
    s.appearance = f.appearance;
    s.closeToMenuBar = f.closeToMenuBar;
  });
  prefs->applyAppearance();
  if (f.language && Language::Value(*f.language) != Language::Value(prefs->language()))
    prefs->setLanguage(*f.language);
  // Needs both the first-launch wish and the platform's permission; a login item already enabled
  // is left as it is.
  if (f.launchAtLogin && config_.system.launchAtLogin && loginItem_ && !loginItem_->isEnabled())
    loginItem_->set(true);
  Log::write(QStringLiteral("first-launch defaults applied"));
}

void PlatformState::scheduleRefresh() {
  const double interval = config_.maintenance.enabled ? kMaintenanceRefreshInterval : kRefreshInterval;
  // An unchanged interval keeps the running timer. When maintenance starts or ends the interval
  // differs, and the old loop is stopped and replaced.
  if (timer_ && timerInterval_ == interval)
    return;
  if (timer_)
    timer_->requestStop();
  timer_.emplace();
  timerInterval_ = interval;
  detach(this, QStringLiteral("platform refresh"),
         [interval, stop = timer_->token()](QPointer<PlatformState> self) { return timerLoop(self, interval, stop); });
}

QCoro::Task<void> PlatformState::timerLoop(QPointer<PlatformState> self, double interval, StopToken stop) {
  for (;;) {
    auto wait = guarded(self, Clock::shared().sleep(interval, stop));
    const bool due = co_await std::move(wait);
    // The second test catches a stop requested when the sleep had already run out.
    if (!due || stop.stopRequested())
      co_return;
    // Each firing refreshes on its own, as a repeating timer would.
    self->refreshInBackground();
  }
}

void PlatformState::applySystemIntegration() {
  app_.counters()->updateBadge();
  Notifier& notifier = app_.notifier();
  if (config_.system.notifications) {
    if (!notifier.asked())
      notifier.registerNotifications(true);
  } else {
    notifier.removeAllDelivered();
    // With notifications switched off by the platform, the notice that they are blocked is
    // withdrawn.
    app_.preferences()->setNotificationsBlocked(false);
  }
  // The platform's switch overrides a login item that is already enabled. loginItem_ may be null.
  if (!config_.system.launchAtLogin && loginItem_ && loginItem_->isEnabled())
    loginItem_->set(false);
}
