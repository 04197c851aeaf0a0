#include "Model/App/AppModel.h"

#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QPointer>

namespace {
// Ends the opening's wait for the plan, whichever comes first: the plan or the time-out.
QCoro::Task<void> planLoad(QPointer<AppModel> app, WakeUp done) {
  if (app) {
    auto load = app->workspace()->loadPlan();
    co_await std::move(load);
  }
  done.fire();
}

QCoro::Task<void> planTimeout(double seconds, WakeUp done, StopToken stop) {
  auto wait = Clock::shared().sleep(seconds, stop);
  co_await std::move(wait);
  done.fire();
}
} // namespace

QCoro::Task<void> AppModel::openWorkspace() {
  QPointer<AppModel> self(this);
  // The cached launch already shows this workspace with its plan and its store: the plan is
  // asked again without a wait and the store stays open, so the rows on screen stay.
  const bool shown = showsCacheOf(session_.userId(), workspace_.id());
  if (showingCache_ && !shown)
    session_.setPhase(SessionState::Phase::Launching);
  showingCache_ = false;
  if (!shown)
    workspace_.resetPlan();
  const quint64 g = workspace_.nextGeneration();
  if (shown) {
    detach(this, QStringLiteral("plan"), [](QPointer<AppModel> app) { return app->workspace()->loadPlan(); });
  } else {
    // The plan load is never cancelled: after the wait it goes on and applies its answer.
    WakeUp planned;
    StopSource timeout;
    detach(this, QStringLiteral("plan"), [planned](QPointer<AppModel> app) { return planLoad(app, planned); });
    detach(this, QStringLiteral("plan"),
           [planned, stop = timeout.token()](QPointer<AppModel>) { return planTimeout(kPlanWait, planned, stop); });
    co_await planned;
    timeout.requestStop();
  }
  if (!self || workspace_.openGeneration() != g)
    co_return;
  if (!shown)
    cache_.open();
  live_.startRealtime();
  auto presence = guarded(self, live_.startPresence(g));
  co_await std::move(presence);
  // Overtaken: presence built nothing, and what runs now is the newer opening's.
  if (workspace_.openGeneration() != g)
    co_return;
  live_.startShell();
  session_.setPhase(SessionState::Phase::SignedIn);
  engagement_->start();
  engagement_->refresh();
  navigation_.replayPendingOpen();
}

QCoro::Task<void> AppModel::requestSwitchWorkspace(Workspace target) {
  if (workspace_.isOpen() && target.id == workspace_.id())
    co_return;
  if (callControl_ && callControl_->busy()) {
    // Without a way to ask, a running call is never hung up by a switch.
    if (!confirmSwitch_)
      co_return;
    QPointer<AppModel> self(this);
    auto ask = guarded(self, confirmSwitch_());
    const bool confirmed = co_await std::move(ask);
    if (!confirmed)
      co_return;
  }
  auto task = switchWorkspace(target);
  co_await std::move(task);
}

QCoro::Task<void> AppModel::switchWorkspace(Workspace target) {
  if (workspace_.isOpen() && target.id == workspace_.id())
    co_return;
  if (callControl_)
    callControl_->hangUpForQuit();
  live_.stopShell();
  live_.stopPresence();
  cache_.close();
  counters_.setVisitorsOnline(0);
  workspace_.setWorkspace(target);
  preferences_.update([&](AppSettings& s) { s.workspaceId = target.id; });
  counters_.setUnread(0);
  counters_.updateBadge();
  navigation_.setRoute(Route::fallback());
  session_.setPhase(SessionState::Phase::Launching);
  auto opening = openWorkspace();
  co_await std::move(opening);
}

void AppModel::switchToWorkspace(const QString& workspaceId) {
  for (const Workspace& w : workspace_.workspaces()) {
    if (w.id != workspaceId)
      continue;
    detach(this, QStringLiteral("switch workspace"), [w](QPointer<AppModel> self) -> QCoro::Task<> {
      auto task = self->requestSwitchWorkspace(w);
      co_await std::move(task);
    });
    return;
  }
}

bool AppModel::isCurrent(const QString& workspaceId) const {
  return session_.phase() == SessionState::Phase::SignedIn && workspace_.isOpen() && workspace_.id() == workspaceId;
}

void AppModel::abandonAcceptedCall(const QString& workspaceId, const QString& callId) {
  Log::write(QStringLiteral("[calls] accepted ") + callId + QStringLiteral(" after leaving its workspace: ending it"));
  // Also while the next workspace opens: the session is still there, and a call left
  // accepted would keep its caller waiting for nobody. Only a sign-out sends nothing.
  if (session_.phase() == SessionState::Phase::SignedOut)
    return;
  detach(this, QStringLiteral("end abandoned call"),
         [workspaceId, callId](QPointer<AppModel> self) { return self->api().endCall(workspaceId, callId); });
}

void AppModel::setForeground(bool foreground) {
  const bool becameActive = foreground && !navigation_.isForeground();
  navigation_.setForegroundFlag(foreground);
  if (foreground && live_.presence())
    live_.presence()->interacted = true;
  if (!becameActive)
    return;
  const double since = double(workspace_.planAskedAt().msecsTo(Clock::shared().now())) / 1000.0;
  if (since <= kPlanAgainWhenActive)
    return;
  workspace_.setPlanAskedAt(Clock::shared().now());
  detach(&workspace_, QStringLiteral("plan"), [](QPointer<WorkspaceState> w) { return w->loadPlan(); });
  if (session_.phase() != SessionState::Phase::SignedIn)
    return;
  detach(this, QStringLiteral("account"), [](QPointer<AppModel> self) -> QCoro::Task<> {
    auto account = guarded(self, self->session_.reloadAccount());
    co_await std::move(account);
    auto workspaces = self->workspace_.refreshWorkspaces();
    co_await std::move(workspaces);
  });
}
