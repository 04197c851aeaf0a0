/*
 * Drives the desk from three timed loops: the overview poller, the poller of the selected call,
 * and a clock that ticks once a second. The overview poller also marks the desk as running:
 * `active` and the start of detail polling both test it. Data changes lead to `updateDerived`,
 * which refreshes the queue first and hands the ranked result to the selection. Ended calls are
 * found by comparing the running session's id with the last one seen. The inputs must be set
 * before the loops can load anything, since without an API and a workspace each overview load
 * returns at once.
 */
#include "Model/CallDesk/CallCenterModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/Navigation.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Model/Common/Changed.h"
#include "Model/Watchers/CallNames.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

namespace {
// An already finished round for a poller whose model is gone, since the round function must still
// return a task.
QCoro::Task<void> nothing() { co_return; }
} // namespace

CallCenterModel::CallCenterModel(QObject* parent) : QObject(parent), now_(Clock::shared().now()) {
  connect(&queue_, &CallCenterQueue::changed, this, &CallCenterModel::updateDerived);
  // Another call is selected: the last one's notice and typed note go.
  connect(&selection_, &CallCenterSelection::switching, this, [this] {
    setNotice({});
    actions_.setNoteDraft(QString());
  });
  connect(&selection_, &CallCenterSelection::opened, this, &CallCenterModel::startDetailPolling);
}

void CallCenterModel::setInputs(CallCenterInputs inputs) {
  // Both comparisons need the old inputs, so they come before the move overwrites them.
  const bool newNavigation = inputs.navigation != inputs_.navigation;
  const bool newLanguage = inputs.strings.language() != inputs_.strings.language();
  inputs_ = std::move(inputs);
  queue_.setStrings(inputs_.strings);
  selection_.setStrings(inputs_.strings, newLanguage);
  if (newNavigation) {
    disconnect(pendingConnection_);
    if (inputs_.navigation)
      pendingConnection_ =
          connect(inputs_.navigation, &Navigation::pendingCallChanged, this, &CallCenterModel::takePendingCall);
  }
  // This recomputes the lists only when the watcher itself changed; the call after it covers the
  // other inputs, such as a new language or user.
  watchQueue();
  updateDerived();
  // One set before the desk was built (the call card answered first) is taken now.
  if (newNavigation)
    takePendingCall();
}

CallCenterModel::~CallCenterModel() {
  // Requests holding the life token are told to stop first; the pollers and the clock then go
  // while the members they use still exist.
  life_.requestStop();
  stop();
}

// --- Lifecycle ---

void CallCenterModel::activate() {
  const bool first = panes_.activate();
  emit viewersChanged();
  if (first)
    start();
  // Runs for every pane, not just the first, and does nothing when no call is pending.
  takePendingCall();
}

void CallCenterModel::deactivate() {
  const bool last = panes_.deactivate();
  if (!last && !panes_.active())
    return; // unbalanced
  emit viewersChanged();
  if (last)
    halt();
}

void CallCenterModel::stop() {
  if (panes_.active()) {
    // The count restarts at zero, so a pane that deactivates afterwards is treated as unbalanced
    // and changes nothing.
    panes_ = ActiveCount();
    emit viewersChanged();
  }
  halt();
}

void CallCenterModel::setLoading(bool on) {
  if (assignChanged(loading_, on))
    emit loadingChanged();
}

void CallCenterModel::start() {
  if (overviewPoller_)
    return;
  kickWatcher();
  QPointer<CallCenterModel> self(this);
  // The round captures a guarded pointer instead of `this`, so one that starts after the model has
  // gone ends without touching it.
  overviewPoller_ = std::make_unique<Poller>(
      QStringLiteral("call overview"), [] { return kOverviewInterval; },
      [self](StopToken stop) -> QCoro::Task<void> {
        if (!self)
          return nothing();
        return self->loadOverview(stop);
      },
      isTransport);
  overviewPoller_->start();
  setNow(Clock::shared().now());
  // No tick runs while the desk is halted, so a call may have ended unseen. If the actions still
  // hold call A and nothing runs now, A is ended here; the last id then becomes empty, and the
  // first tick doesn't end A a second time.
  const std::optional<QString> current = runningSessionId();
  if (const std::optional<QString> onCall = actions_.onCallIdValue(); onCall && current != onCall)
    deskCallEnded(*onCall);
  lastActiveCallId_ = current;
  clock_.emplace();
  detach(this, QStringLiteral("call desk clock"),
         [stop = clock_->token()](QPointer<CallCenterModel> guard) { return clockLoop(guard, stop); });
  // A call selected while the desk was halted got no detail poller. This must follow the creation
  // of the overview poller, without which `startDetailPolling` returns early.
  if (const std::optional<QString>& selected = selection_.id())
    startDetailPolling(*selected);
  detach(&actions_, QStringLiteral("agent status"),
         [](QPointer<CallCenterActions> self) { return self->loadAvailability(); });
  // Loading shows only when no overview is held from before and a workspace exists. Without a
  // workspace `loadOverview` returns early and would never clear the flag.
  setLoading(!overview_ && workspaceId().has_value());
  emit activeChanged();
  updateDerived();
}

void CallCenterModel::halt() {
  // Read before the overview poller is reset, because `active` tests that pointer.
  const bool wasStarted = active();
  if (overviewPoller_) {
    overviewPoller_->stop();
    overviewPoller_.reset();
  }
  if (detailPoller_) {
    detailPoller_->stop();
    detailPoller_.reset();
  }
  if (clock_) {
    clock_->requestStop();
    clock_.reset();
  }
  // A cancelled overview load leaves the flag alone, so it is cleared here.
  setLoading(false);
  if (wasStarted)
    emit activeChanged();
}

void CallCenterModel::refresh() {
  kickWatcher();
  if (overviewPoller_)
    overviewPoller_->kick();
  kickDetail();
}

void CallCenterModel::takePendingCall() {
  if (!inputs_.navigation)
    return;
  const std::optional<Navigation::PendingCall> pending = inputs_.navigation->pendingCall();
  if (!pending)
    return;
  // Cleared before it is handled: if the change signal leads back into `takePendingCall`, that
  // call finds nothing, and the same call isn't answered twice.
  inputs_.navigation->setPendingCall(std::nullopt);
  handlePending(pending->id, pending->answer);
}

void CallCenterModel::handlePending(const QString& id, bool answer) {
  // Accepting works on the selected call, so it happens only once `show` has reported success for
  // this id.
  if (selection_.show(id) && answer)
    actions_.accept();
}

// Static, so the coroutine reaches the model only through `self`. The pointer isn't tested before
// the tick, so the sleep has to stay wrapped in `guarded`. The first tick comes at once, before
// any sleep.
QCoro::Task<void> CallCenterModel::clockLoop(QPointer<CallCenterModel> self, StopToken stop) {
  while (!stop.stopRequested()) {
    self->tick();
    auto sleep = guarded(self, Clock::shared().sleep(kClockInterval, stop));
    co_await std::move(sleep);
  }
}

void CallCenterModel::tick() {
  setNow(Clock::shared().now());
  const std::optional<QString> current = runningSessionId();
  // An end is a change away from a known id. From A to none or from A to B, A has ended; from none
  // to B, nothing has.
  if (lastActiveCallId_ && current != lastActiveCallId_)
    deskCallEnded(*lastActiveCallId_);
  lastActiveCallId_ = current;
  updateDerived();
}

void CallCenterModel::deskCallEnded(const QString& callId) {
  actions_.callEnded(callId);
  // The actions hear of every ended call, but the wrap-up notice shows only if that call is still
  // selected, so it doesn't cover another call's view.
  if (selection_.id() == callId) {
    const Strings& strings = inputs_.strings;
    // A failed call dropped the caller: it says so, why, and what can be done.
    const std::optional<QString> failure = inputs_.calls ? inputs_.calls->deskFailure(callId) : std::nullopt;
    Notice wrapUp = failure ? Notice::warning(strings.get(*failure), QStringLiteral("addNote"))
                            : Notice::info(strings.get(QStringLiteral("ccWrapUpHint")), QStringLiteral("addNote"));
    wrapUp.title = strings.get(failure ? QStringLiteral("callFailed") : QStringLiteral("ccWrapUp"));
    setNotice(std::move(wrapUp));
    // Fetches the ended call's details now instead of waiting for the next round.
    kickDetail();
  }
}

// Replaces the poller, as each one is bound to the id it captured. The old one stops even when the
// desk is halted; a new one starts only while the desk runs, and `start` calls this again for the
// selected call.
void CallCenterModel::startDetailPolling(const QString& callId) {
  if (detailPoller_) {
    detailPoller_->stop();
    detailPoller_.reset();
  }
  if (!overviewPoller_)
    return;
  QPointer<CallCenterModel> self(this);
  detailPoller_ = std::make_unique<Poller>(
      QStringLiteral("call detail"), [] { return kDetailInterval; },
      [self, callId](StopToken stop) -> QCoro::Task<void> {
        if (!self)
          return nothing();
        return self->selection_.loadDetail(callId, stop);
      },
      isTransport);
  detailPoller_->start();
}

void CallCenterModel::watchQueue() {
  CallQueueWatcher* w = inputs_.queue;
  // The same watcher keeps its connection, so repeated `setInputs` calls don't connect it twice
  // and recompute twice per change.
  if (w == watched_)
    return;
  disconnect(queueConnection_);
  watched_ = w;
  if (w)
    queueConnection_ = connect(w, &CallQueueWatcher::queueChanged, this, [this] { updateDerived(); });
  updateDerived();
}

void CallCenterModel::kickWatcher() {
  if (CallQueueWatcher* w = inputs_.queue)
    if (Poller* p = w->poller())
      p->kick();
}

void CallCenterModel::kickDetail() {
  if (detailPoller_)
    detailPoller_->kick();
}

std::optional<QString> CallCenterModel::runningSessionId() const {
  return inputs_.calls ? inputs_.calls->currentSessionId() : std::nullopt;
}

// A value here also promises a non-null API, which lets the loaders use `inputs_.api` without
// testing it again.
std::optional<QString> CallCenterModel::workspaceId() const { return inputs_.api ? inputs_.workspaceId : std::nullopt; }

bool CallCenterModel::isCurrent(const QString& workspaceId) const {
  // The ids must match, and the optional callback can still refuse; without a callback the match
  // is enough.
  return inputs_.workspaceId == workspaceId && (!inputs_.isCurrent || inputs_.isCurrent(workspaceId));
}

QCoro::Task<void> CallCenterModel::loadOverview(StopToken stop) {
  const std::optional<QString> ws = workspaceId();
  if (!ws)
    co_return;
  QPointer<CallCenterModel> self(this);
  auto request = guarded(self, inputs_.api->callOverview(*ws, stop));
  CallCenterOverview overview;
  try {
    overview = co_await std::move(request);
  } catch (const Cancelled&) {
    throw;
  } catch (const std::exception&) {
    // The failure may arrive after the model has gone. It is thrown on in either case so that the
    // poller learns of it.
    if (self)
      setLoading(false);
    throw;
  }
  // The workspace may have changed during the wait, and an answer for the old one must not be
  // stored.
  if (stop.stopRequested() || !isCurrent(*ws))
    co_return;
  setOverview(std::move(overview));
  setLoading(false);
  // History is reloaded with each overview round while it is shown. The overview is already
  // stored, so a history failure fails the round without losing it.
  if (queue_.showHistory()) {
    auto history = queue_.loadHistory(stop);
    co_await std::move(history);
  }
}

// --- Derived values ---

void CallCenterModel::updateDerived() {
  // The whole ranked queue comes back, not the filtered rows, so the selection also sees a call
  // that the filters hide.
  const QList<CallDeskItem> ranked = queue_.refresh(now_);
  selection_.refresh(ranked, now_);
}

QVariant CallCenterModel::overviewValue() const { return CallDeskVariant::orNull(overview_); }

bool CallCenterModel::isOnCall(const CallSession& call) const {
  if (actions_.onCallIdValue() == call.id)
    return true;
  const QString me = inputs_.userId;
  // An empty user id is ruled out first, or it would match a call whose assigned id is an empty
  // string.
  return call.state == QStringLiteral("active") && call.assignedAgentId && !me.isEmpty() && *call.assignedAgentId == me;
}

// Builds a session from what a queue entry knows; fields not copied here, such as the state, keep
// their defaults.
CallSession CallCenterModel::session(const QueueEntry& entry) {
  CallSession s;
  s.id = entry.callSessionId;
  s.callType = entry.channel;
  s.createdAt = entry.createdAt;
  s.visitorSessionId = entry.visitorSessionId;
  s.contactId = entry.contactId;
  return s;
}

// --- Fields and the notice ---

void CallCenterModel::setNow(const QDateTime& now) {
  if (assignChanged(now_, now))
    emit nowChanged();
}

void CallCenterModel::setOverview(std::optional<CallCenterOverview> overview) {
  if (assignChanged(overview_, std::move(overview)))
    emit overviewChanged();
}

void CallCenterModel::setNotice(Notice notice) {
  if (assignChanged(notice_, std::move(notice)))
    emit noticeChanged();
}

void CallCenterModel::failed(const QString& area, const std::exception& error,
                             const std::optional<QString>& actionKey) {
  Log::failure(area, errorDescription(error));
  const Strings& strings = inputs_.strings;
  const QString text = ErrorText::of(error, strings);
  // With an action text "Could not save" and an error text "Timed out", the notice reads "Could
  // not save — Timed out"; without a key it is the error text alone.
  const QString message = actionKey ? strings.get(*actionKey) + QStringLiteral(" \u2014 ") + text : text;
  setNotice(Notice::error(message));
}

void CallCenterModel::clearNotice() { setNotice({}); }

void CallCenterModel::takeNoticeAction() {
  setNotice({});
  // A counter instead of a flag: going from 0 to 1 to 2, each request is a new value, and nobody
  // has to reset it.
  ++focusNoteRequest_;
  emit focusNoteRequestChanged();
}

QString CallCenterModel::stateText(const QString& state) const {
  // A null string becomes a missing value, while an empty but non-null one is passed on as it is.
  // The other text helpers do the same.
  return CallDeskText::state(state.isNull() ? std::nullopt : std::optional<QString>(state), inputs_.strings);
}

QStringList CallCenterModel::stateColors(const QString& state) const {
  const CallDeskText::Colors c =
      CallDeskText::stateColors(state.isNull() ? std::nullopt : std::optional<QString>(state));
  return {c.strong, c.soft};
}

QString CallCenterModel::eventText(const QString& type) const {
  return CallDeskText::event(type.isNull() ? std::nullopt : std::optional<QString>(type), inputs_.strings);
}

QString CallCenterModel::eventColor(const QString& type) const {
  return CallDeskText::eventColor(type.isNull() ? std::nullopt : std::optional<QString>(type));
}

QString CallCenterModel::waitText(double seconds) const {
  return CallDeskText::wait(seconds, inputs_.strings.language());
}

QString CallCenterModel::durationText(const QVariant& seconds) const {
  bool ok = false;
  const qint64 s = seconds.toLongLong(&ok);
  // Text such as "abc" leaves `ok` false and is passed on as no value, not as zero seconds.
  return CallDeskText::duration(ok && seconds.isValid() ? std::optional<qint64>(s) : std::nullopt,
                                inputs_.strings.language());
}
