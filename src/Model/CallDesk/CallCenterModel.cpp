#include "Model/CallDesk/CallCenterModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/Changed.h"
#include "Model/App/Navigation.h"
#include "Model/App/Seams.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Model/Watchers/CallNames.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QTextBoundaryFinder>

namespace {
QCoro::Task<void> nothing() { co_return; }
} // namespace

CallCenterModel::CallCenterModel(QObject* parent)
    : QObject(parent), now_(Clock::shared().now()), queueList_(this), historyList_(this), eventList_(this),
      noteList_(this), previousList_(this) {}

void CallCenterModel::setInputs(CallCenterInputs inputs) {
  const bool newNavigation = inputs.navigation != inputs_.navigation;
  inputs_ = std::move(inputs);
  queueList_.setStrings(inputs_.strings);
  historyList_.setStrings(inputs_.strings);
  eventList_.setStrings(inputs_.strings);
  noteList_.setStrings(inputs_.strings);
  previousList_.setStrings(inputs_.strings);
  if (newNavigation) {
    disconnect(pendingConnection_);
    if (inputs_.navigation)
      pendingConnection_ =
          connect(inputs_.navigation, &Navigation::pendingCallChanged, this, &CallCenterModel::takePendingCall);
  }
  watchQueue();
  updateDerived();
  // One set before the desk was built (the call card answered first) is taken now.
  if (newNavigation)
    takePendingCall();
}

CallCenterModel::~CallCenterModel() {
  life_.requestStop();
  stop();
}

// --- Lifecycle ---

void CallCenterModel::activate() {
  const bool first = panes_.activate();
  emit viewersChanged();
  if (first)
    start();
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
  const std::optional<QString> current = runningSessionId();
  if (onCallId_ && current != onCallId_)
    deskCallEnded(*onCallId_);
  lastActiveCallId_ = current;
  clock_.emplace();
  detach(this, QStringLiteral("call desk clock"),
         [stop = clock_->token()](QPointer<CallCenterModel> guard) { return clockLoop(guard, stop); });
  if (selectedId_)
    startDetailPolling(*selectedId_);
  startAvailabilityLoad();
  setLoading(!overview_ && workspaceId().has_value());
  emit activeChanged();
  updateDerived();
}

void CallCenterModel::halt() {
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
  inputs_.navigation->setPendingCall(std::nullopt);
  handlePending(pending->id, pending->answer);
}

void CallCenterModel::handlePending(const QString& id, bool answer) {
  if (show(id) && answer)
    accept();
}

QCoro::Task<void> CallCenterModel::clockLoop(QPointer<CallCenterModel> self, StopToken stop) {
  while (!stop.stopRequested()) {
    if (self)
      self->tick();
    else
      co_return;
    co_await Clock::shared().sleep(kClockInterval, stop);
  }
}

void CallCenterModel::tick() {
  setNow(Clock::shared().now());
  const std::optional<QString> current = runningSessionId();
  if (lastActiveCallId_ && current != lastActiveCallId_)
    deskCallEnded(*lastActiveCallId_);
  lastActiveCallId_ = current;
  updateDerived();
}

void CallCenterModel::deskCallEnded(const QString& callId) {
  if (onCallId_ == callId)
    setOnCallId(std::nullopt);
  if (selectedId_ == callId) {
    const Strings& strings = inputs_.strings;
    Notice wrapUp = Notice::info(strings.get(QStringLiteral("ccWrapUpHint")), QStringLiteral("addNote"));
    wrapUp.title = strings.get(QStringLiteral("ccWrapUp"));
    setNotice(std::move(wrapUp));
    kickDetail();
  }
}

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
        return self->loadDetail(callId, stop);
      },
      isTransport);
  detailPoller_->start();
}

CallQueueWatcher* CallCenterModel::watcher() const { return inputs_.queue; }

void CallCenterModel::watchQueue() {
  CallQueueWatcher* w = watcher();
  if (w == watched_)
    return;
  disconnect(queueConnection_);
  watched_ = w;
  if (w)
    queueConnection_ = connect(w, &CallQueueWatcher::queueChanged, this, [this] { updateDerived(); });
  updateDerived();
}

void CallCenterModel::kickWatcher() {
  if (CallQueueWatcher* w = watcher())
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

std::optional<QString> CallCenterModel::workspaceId() const { return inputs_.api ? inputs_.workspaceId : std::nullopt; }

bool CallCenterModel::isCurrent(const QString& workspaceId) const {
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
    if (self)
      setLoading(false);
    throw;
  }
  if (stop.stopRequested() || !isCurrent(*ws))
    co_return;
  setOverview(std::move(overview));
  setLoading(false);
  if (showHistory_) {
    auto history = loadHistory(stop);
    co_await std::move(history);
  }
}

void CallCenterModel::startAvailabilityLoad() {
  detach(this, QStringLiteral("agent status"), [](QPointer<CallCenterModel> self) { return self->loadAvailability(); });
}

QCoro::Task<void> CallCenterModel::loadAvailability() {
  const std::optional<QString> ws = workspaceId();
  if (!ws)
    co_return;
  QPointer<CallCenterModel> self(this);
  QList<AgentCallStatus> agents;
  try {
    auto request = guarded(self, inputs_.api->agentCallStatuses(*ws, life_.token()));
    agents = co_await std::move(request);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (self && !life_.stopRequested())
      Log::failure(QStringLiteral("agent status"), errorDescription(e));
    co_return;
  }
  if (!isCurrent(*ws))
    co_return;
  const QString me = inputs_.userId;
  QString status = QStringLiteral("offline");
  if (!me.isEmpty())
    for (const AgentCallStatus& a : agents)
      if (a.userId == me) {
        status = a.status.value_or(QStringLiteral("offline"));
        break;
      }
  if (status == QLatin1String("available") || status == QLatin1String("away"))
    setAvailabilityValue(status);
  else
    setAvailabilityValue(std::nullopt);
}

// --- Derived values ---

QList<CallDeskItem> CallCenterModel::ranked() const {
  const CallQueueWatcher* w = watcher();
  return CallDeskQueue::ranked(w ? w->queue() : QList<QueueEntry>(), inputs_.strings);
}

QList<CallDeskItem> CallCenterModel::visibleQueue() const {
  return CallDeskQueue::visible(ranked(), search_, channel_, newestFirst_, Clock::shared().now(),
                                inputs_.strings.language());
}

std::optional<CallDeskItem> CallCenterModel::queueItem(const QString& callId) const {
  for (const CallDeskItem& item : ranked())
    if (item.entry.callSessionId == callId)
      return item;
  return std::nullopt;
}

bool CallCenterModel::isQueued(const QString& callId) const {
  if (const CallQueueWatcher* w = watcher())
    for (const QueueEntry& e : w->queue())
      if (e.callSessionId == callId)
        return true;
  return false;
}

void CallCenterModel::updateDerived() {
  const CallQueueWatcher* w = watcher();
  const QList<QueueEntry> queue = w ? w->queue() : QList<QueueEntry>();
  const Strings& strings = inputs_.strings;
  const QList<CallDeskItem> rankedItems = CallDeskQueue::ranked(queue, strings);

  queueList_.setNow(now_);
  queueList_.apply(
      CallDeskQueue::visible(rankedItems, search_, channel_, newestFirst_, Clock::shared().now(), strings.language()));
  historyList_.apply(visibleHistory());

  if (assignChanged(counters_, CallDeskQueue::counters(queue, now_)))
    emit countersChanged();

  std::optional<CallDeskItem> selectedItem;
  if (selectedId_)
    for (const CallDeskItem& item : rankedItems)
      if (item.entry.callSessionId == *selectedId_) {
        selectedItem = item;
        break;
      }
  const double wait = selectedItem ? std::max(0.0, CallDeskQueue::waitOf(selectedItem->entry, now_)) : 0.0;
  if (assignChanged(selectedWait_, wait))
    emit selectedWaitChanged();

  Shown shown;
  if (selectedId_) {
    if (selectedItem) {
      shown.call = selectedItem->entry.callSession ? *selectedItem->entry.callSession : session(selectedItem->entry);
      shown.name = selectedItem->name;
      shown.isVideo = selectedItem->entry.isVideo();
    } else {
      if (selectedCall_)
        shown.call = selectedCall_;
      else if (selectedEntry_)
        shown.call = session(*selectedEntry_);
      if (shown.call)
        shown.name = CallNames::caller(shown.call, CallDeskQueue::fallbackId(*shown.call), strings);
      shown.isVideo = selectedCall_ ? selectedCall_->callType == QStringLiteral("video")
                                    : selectedEntry_ && selectedEntry_->isVideo();
    }
    shown.queued = selectedItem.has_value();
    shown.onCall = shown.call && isOnCall(*shown.call);
  }
  if (assignChanged(shown_, std::move(shown)))
    emit shownChanged();
}

std::optional<CallSession> CallCenterModel::shownCall() const { return shown_.call; }
std::optional<QString> CallCenterModel::shownNameValue() const { return shown_.name; }
bool CallCenterModel::shownIsVideoValue() const { return shown_.isVideo; }
QVariant CallCenterModel::shownCallValue() const { return CallDeskVariant::orNull(shown_.call); }
QVariant CallCenterModel::overviewValue() const { return CallDeskVariant::orNull(overview_); }
QVariant CallCenterModel::selectedCallValue() const { return CallDeskVariant::orNull(selectedCall_); }

bool CallCenterModel::isOnCall(const CallSession& call) const {
  if (onCallId_ == call.id)
    return true;
  const QString me = inputs_.userId;
  return call.state == QStringLiteral("active") && call.assignedAgentId && !me.isEmpty() && *call.assignedAgentId == me;
}

CallSession CallCenterModel::session(const QueueEntry& entry) {
  CallSession s;
  s.id = entry.callSessionId;
  s.callType = entry.channel;
  s.createdAt = entry.createdAt;
  s.visitorSessionId = entry.visitorSessionId;
  s.contactId = entry.contactId;
  return s;
}

// --- Filters and fields ---

void CallCenterModel::setChannel(const QString& channel) {
  if (assignChanged(channel_, channel)) {
    emit channelChanged();
    updateDerived();
  }
}

void CallCenterModel::setNewestFirst(bool on) {
  if (assignChanged(newestFirst_, on)) {
    emit newestFirstChanged();
    updateDerived();
  }
}

void CallCenterModel::setSearch(const QString& text) {
  if (assignChanged(search_, text)) {
    emit searchChanged();
    updateDerived();
  }
}

void CallCenterModel::setNoteDraft(const QString& text) {
  QString capped = text;
  if (text.size() > kNoteLimit) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int clusters = 0;
    qsizetype at = 0;
    while (clusters < kNoteLimit && (at = graphemes.toNextBoundary()) >= 0)
      ++clusters;
    if (clusters == kNoteLimit && at >= 0 && at < text.size())
      capped = text.left(at);
  }
  if (assignChanged(noteDraft_, capped))
    emit noteDraftChanged();
}

void CallCenterModel::closeNotice() { setNotice({}); }

void CallCenterModel::takeNoticeAction() {
  setNotice({});
  ++focusNoteRequest_;
  emit focusNoteRequestChanged();
}

QString CallCenterModel::stateText(const QString& state) const {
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
  return CallDeskText::duration(ok && seconds.isValid() ? std::optional<qint64>(s) : std::nullopt,
                                inputs_.strings.language());
}
