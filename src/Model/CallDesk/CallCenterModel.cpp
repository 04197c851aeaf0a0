#include "Model/CallDesk/CallCenterModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Localization/ErrorText.h"
#include "Model/App/AppModel.h"
#include "Model/App/Changed.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/CallDesk/CallDeskVariant.h"
#include "Model/CallDesk/CoordinatorDeskCalls.h"
#include "Model/Watchers/CallNames.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QTextBoundaryFinder>

namespace {
QCoro::Task<void> nothing() { co_return; }
} // namespace

CallCenterModel::CallCenterModel(AppModel* app, DeskCalls* calls, QObject* parent)
    : QObject(parent), app_(*app), calls_(calls ? calls : &CoordinatorDeskCalls::shared()), now_(Clock::shared().now()),
      queueList_(*app, this), historyList_(*app, this), eventList_(*app, this), noteList_(*app, this),
      previousList_(*app, this) {
  connect(app_.live(), &LiveState::callQueueChanged, this, [this] { watchQueue(); });
  connect(app_.navigation(), &Navigation::pendingCallChanged, this, [this] {
    if (viewers_ > 0)
      takePendingCall();
  });
  connect(app_.session(), &SessionState::userChanged, this, [this] { updateDerived(); });
  watchQueue();
}

CallCenterModel::~CallCenterModel() {
  life_.requestStop();
  stop();
}

// --- Lifecycle ---

void CallCenterModel::paneShown() {
  setViewers(viewers_ + 1);
  start();
  takePendingCall();
}

void CallCenterModel::paneHidden() {
  setViewers(std::max(0, viewers_ - 1));
  if (viewers_ <= 0)
    stop();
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
  clockLoop(self, clock_->token());
  if (selectedId_)
    startDetailPolling(*selectedId_);
  startAvailabilityLoad();
  emit startedChanged();
  updateDerived();
}

void CallCenterModel::stop() {
  setViewers(0);
  const bool wasStarted = started();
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
  if (wasStarted)
    emit startedChanged();
}

void CallCenterModel::refresh() {
  kickWatcher();
  if (overviewPoller_)
    overviewPoller_->kick();
  kickDetail();
}

void CallCenterModel::takePendingCall() {
  const std::optional<Navigation::PendingCall> pending = app_.navigation()->pendingCall();
  if (!pending)
    return;
  app_.navigation()->setPendingCall(std::nullopt);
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
    const Strings& strings = app_.preferences()->strings();
    setNotice(CallDeskNotice{Severity::Info, strings.get(QStringLiteral("ccWrapUp")),
                             strings.get(QStringLiteral("ccWrapUpHint")), true});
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

CallQueueWatcher* CallCenterModel::watcher() const { return app_.live()->callQueue(); }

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
  return calls_ ? calls_->currentSessionId() : std::nullopt;
}

std::optional<QString> CallCenterModel::workspaceId() const {
  if (!app_.workspace()->isOpen())
    return std::nullopt;
  return app_.workspace()->id();
}

QCoro::Task<void> CallCenterModel::loadOverview(StopToken stop) {
  const std::optional<QString> ws = workspaceId();
  if (!ws)
    co_return;
  QPointer<CallCenterModel> self(this);
  auto request = app_.api().callOverview(*ws, stop);
  CallCenterOverview overview = co_await std::move(request);
  if (!self || stop.stopRequested() || !app_.isCurrent(*ws))
    co_return;
  setOverview(std::move(overview));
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
    auto request = app_.api().agentCallStatuses(*ws, life_.token());
    agents = co_await std::move(request);
  } catch (const Cancelled&) {
    co_return;
  } catch (const std::exception& e) {
    if (self && !life_.stopRequested())
      Log::failure(QStringLiteral("agent status"), errorDescription(e));
    co_return;
  }
  if (!self || !app_.isCurrent(*ws))
    co_return;
  const QString me = app_.session()->userId();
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
  return CallDeskQueue::ranked(w ? w->queue() : QList<QueueEntry>(), app_.preferences()->strings());
}

QList<CallDeskItem> CallCenterModel::visibleQueue() const {
  return CallDeskQueue::visible(ranked(), search_, channel_, newestFirst_, Clock::shared().now(),
                                app_.preferences()->strings().language());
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
  const Strings& strings = app_.preferences()->strings();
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
  const QString me = app_.session()->userId();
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

void CallCenterModel::closeNotice() { setNotice(std::nullopt); }

void CallCenterModel::takeNoticeAction() {
  setNotice(std::nullopt);
  ++focusNoteRequest_;
  emit focusNoteRequestChanged();
}

QString CallCenterModel::stateText(const QString& state) const {
  return CallDeskText::state(state.isNull() ? std::nullopt : std::optional<QString>(state),
                             app_.preferences()->strings());
}

QStringList CallCenterModel::stateColors(const QString& state) const {
  const CallDeskText::Colors c =
      CallDeskText::stateColors(state.isNull() ? std::nullopt : std::optional<QString>(state));
  return {c.strong, c.soft};
}

QString CallCenterModel::eventText(const QString& type) const {
  return CallDeskText::event(type.isNull() ? std::nullopt : std::optional<QString>(type),
                             app_.preferences()->strings());
}

QString CallCenterModel::eventColor(const QString& type) const {
  return CallDeskText::eventColor(type.isNull() ? std::nullopt : std::optional<QString>(type));
}

QString CallCenterModel::waitText(double seconds) const {
  return CallDeskText::wait(seconds, app_.preferences()->strings().language());
}

QString CallCenterModel::durationText(const QVariant& seconds) const {
  bool ok = false;
  const qint64 s = seconds.toLongLong(&ok);
  return CallDeskText::duration(ok && seconds.isValid() ? std::optional<qint64>(s) : std::nullopt,
                                app_.preferences()->strings().language());
}
