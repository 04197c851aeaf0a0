/*
 * Holds the open workspace, the list and the plan, and signals only real changes. Plan answers
 * pass through applyPlan(), which checks that the workspace is still open, fills gaps from the
 * plan in force and lets the navigation leave a page no longer allowed. The loading coroutines
 * remember the workspace id or test the object again after waiting, since either may have changed
 * meanwhile.
 */
#include "Model/App/WorkspaceState.h"

#include "Core/Api/ApiError.h"
#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

WorkspaceState::WorkspaceState(AppModel& app) : QObject(&app), app_(app), list_(this) {}

void WorkspaceState::setWorkspace(std::optional<Workspace> workspace) {
  if (!assignChanged(workspace_, std::move(workspace)))
    return;
  // Before the signal, so its listeners find the list already marked; a closed workspace gives an
  // empty id, which clears the mark.
  list_.setOpenId(id());
  emit workspaceChanged();
}

void WorkspaceState::setWorkspaces(const QList<Workspace>& workspaces) { list_.apply(workspaces); }

void WorkspaceState::setPlan(WorkspacePlan plan) {
  if (assignChanged(plan_, std::move(plan)))
    emit planChanged();
}

WorkspacePlan WorkspaceState::gatePlan() const {
  // Works on a copy, so plan_ keeps its own sections.
  WorkspacePlan gates = plan_;
  gates.platform = app_.platform()->config().sections;
  return gates;
}

void WorkspaceState::resetPlan() {
  setPlan(WorkspacePlan::loading());
  app_.lookups()->reset();
  CountersState* counters = app_.counters();
  counters->setChannelsLoaded(false);
  counters->setChannels({});
  counters->setCounts(SidebarCounts{});
}

void WorkspaceState::applyPlan(const QString& workspaceId, WorkspacePlan plan) {
  // The user may have switched while the request ran; another workspace's plan must not be merged
  // into this one.
  if (!workspace_ || workspace_->id != workspaceId)
    return;
  // The role and the capability flags come from answers of their own that may fail: a
  // missing one keeps the last known value.
  if (!plan.role)
    plan.role = plan_.role;
  if (!plan.aiAgentEnabled)
    plan.aiAgentEnabled = plan_.aiAgentEnabled;
  if (!plan.aiCustomerVisible)
    plan.aiCustomerVisible = plan_.aiCustomerVisible;
  if (!plan.aiAutoAnswer)
    plan.aiAutoAnswer = plan_.aiAutoAnswer;
  if (!plan.callCenterVisible)
    plan.callCenterVisible = plan_.callCenterVisible;
  setPlan(std::move(plan));
  app_.navigation()->fallBackIfNotAllowed();
}

QCoro::Task<void> WorkspaceState::loadPlan() {
  if (!workspace_)
    co_return;
  const QString w = workspace_->id;
  QPointer<WorkspaceState> self(this);
  // Set before the request, so loadPlanIfDue() sends no second one while this is in flight, and a
  // failure also waits its interval.
  planAskedAt_ = Clock::shared().now();
  try {
    auto request = guarded(self, app_.api().plan(w));
    WorkspacePlan answer = co_await std::move(request);
    applyPlan(w, std::move(answer));
  } catch (const ApiError& e) {
    if (!self || e.failure == ApiFailure::unauthorized)
      co_return;
    Log::failure(QStringLiteral("plan"), e.description());
    if (plan_.state == WorkspacePlan::State::loaded)
      co_return;
    applyPlan(w, WorkspacePlan::failed());
  } catch (const std::exception&) {
    // Cancelled, or not the backend's failure: nothing to apply.
  }
}

QCoro::Task<void> WorkspaceState::loadPlanIfDue() {
  // Twenty seconds after asking, a failed plan is due (19) but a loaded one is not (179). The
  // initial time is the epoch, so the first call is due.
  const double elapsed = double(planAskedAt_.msecsTo(Clock::shared().now())) / 1000.0;
  const double due = plan_.state == WorkspacePlan::State::failed ? kFailedPlanDue : kPlanDue;
  if (elapsed < due)
    co_return;
  auto task = loadPlan();
  co_await std::move(task);
}

QCoro::Task<void> WorkspaceState::refreshWorkspaces() {
  QPointer<WorkspaceState> self(this);
  QList<Workspace> answer;
  try {
    auto request = guarded(self, app_.api().workspaces());
    answer = co_await std::move(request);
  } catch (const std::exception&) {
    co_return;
  }
  // An empty answer is not taken as a new list; the known one stays.
  if (answer.isEmpty())
    co_return;
  setWorkspaces(answer);
  if (!workspace_)
    co_return;
  // If the open workspace is missing from the answer, it stays open with its old record.
  for (const Workspace& w : answer)
    if (w.id == workspace_->id) {
      setWorkspace(w);
      break;
    }
}
