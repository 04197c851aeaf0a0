/*
 * Each poll compares the queue's call ids with those of the previous answer and treats the
 * difference as newly ringing calls. The first answer only sets the baseline, so calls already
 * waiting at that time do not ring. The new queue is stored and signalled before any ringing goes
 * out, so listeners that look at it see the call they are told about. State changes only after the
 * last wait of a round, once the round is known to be current.
 */
#include "Model/Watchers/CallQueueWatcher.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/Watchers/CallNames.h"
#include "Services/Log.h"
#include "Services/Notifier.h"

#include <QMetaMethod>

CallQueueWatcher::CallQueueWatcher(WatcherInputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)) {}

CallQueueWatcher::~CallQueueWatcher() { stop(); }

void CallQueueWatcher::start() {
  if (poller_)
    return;
  QPointer<CallQueueWatcher> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("call queue"), [] { return kInterval; },
      [self](StopToken stop) { return ownerRound(self, stop, &CallQueueWatcher::poll); }, isTransport);
  poller_->start();
}

void CallQueueWatcher::stop() {
  if (poller_)
    poller_->stop();
}

void CallQueueWatcher::setQueue(QList<QueueEntry> queue) {
  if (queue == queue_)
    return;
  queue_ = std::move(queue);
  emit queueChanged();
}

bool CallQueueWatcher::isCurrent(const StopToken& stop) const {
  return !stop.stopRequested() && inputs_.workspaceOpen();
}

QCoro::Task<void> CallQueueWatcher::poll(StopToken stop) {
  // The poller keeps its rhythm after the watcher is switched off, but its rounds end here without
  // a request.
  if (disabled_)
    co_return;
  if (!inputs_.callCenter()) {
    // Without the call center everything is forgotten, so if the plan grants it again the next
    // answer is a new baseline and does not ring for every waiting call.
    setQueue({});
    known_.clear();
    primed_ = false;
    emit queueRead();
    co_return;
  }
  QList<QueueEntry> answer;
  try {
    auto request = inputs_.api->callQueue(inputs_.workspaceId, stop);
    answer = co_await std::move(request);
  } catch (const ApiError& e) {
    // Checked before the status is looked at, so an error that arrives after a stop cannot switch
    // the watcher off.
    if (stop.stopRequested())
      co_return;
    if (e.status && (*e.status == 403 || *e.status == 404)) {
      Log::write(QStringLiteral("[calls] queue unavailable (") + QString::number(*e.status) +
                 QStringLiteral("), watcher off"));
      disabled_ = true;
      setQueue({});
      emit queueRead();
      co_return;
    }
    // Other failures go to the poller. The queue and the known ids stay as they were, so the next
    // answer is compared with the last good one.
    throw;
  }
  if (stop.stopRequested())
    co_return;

  ++polls_;
  // Counts successful queue reads only. Reads 1, 3, 5 and so on qualify, which includes the very
  // first.
  if (polls_ % 2 == 1 && isSignalConnected(QMetaMethod::fromSignal(&CallQueueWatcher::activeCallsRead))) {
    try {
      auto request = inputs_.api->activeCalls(inputs_.workspaceId, stop);
      const QList<CallSession> active = co_await std::move(request);
      if (stop.stopRequested() || !isCurrent(stop))
        co_return;
      emit activeCallsRead(active);
    } catch (const std::exception& e) {
      // A failure here is only logged: the queue answer already in hand is still processed below.
      if (stop.stopRequested())
        co_return;
      Log::failure(QStringLiteral("active calls"), errorDescription(e));
    }
  }
  if (stop.stopRequested() || !isCurrent(stop))
    co_return;

  // With A and B known and an answer of B and C, only C is added and the known ids become B and C.
  // A is forgotten, so it would ring again if it came back.
  QList<QueueEntry> added;
  for (const QueueEntry& e : answer)
    if (!known_.contains(e.callSessionId))
      added.append(e);
  known_.clear();
  for (const QueueEntry& e : answer)
    known_.insert(e.callSessionId);
  setQueue(answer);
  emit queueRead();
  if (!primed_) {
    Log::write(QStringLiteral("[calls] watching queue, ") + QString::number(answer.size()) +
               QStringLiteral(" waiting"));
    primed_ = true;
    co_return;
  }
  if (added.isEmpty())
    co_return;
  for (const QueueEntry& e : added) {
    Log::write(QStringLiteral("[calls] ringing ") + e.callSessionId);
    emit ringing(e);
  }
  // One notification per poll even when several calls arrive: the first in the answer's order,
  // after all ringing signals.
  announce(added.first());
}

void CallQueueWatcher::announce(const QueueEntry& entry) {
  if (!inputs_.notificationsAllowed() || inputs_.inFront())
    return;
  const Strings strings = inputs_.strings();
  // The most lasting id available supplies the short code: contact, then visitor session, then the
  // call itself, which is always there.
  const std::optional<QString> fallback = entry.contactId          ? entry.contactId
                                          : entry.visitorSessionId ? entry.visitorSessionId
                                                                   : std::optional<QString>(entry.callSessionId);
  const QString name = CallNames::caller(entry.callSession, fallback, strings);
  inputs_.notifier->show(strings.get(QStringLiteral("incomingCallTitle")), std::nullopt,
                         strings.get(QStringLiteral("incomingCallBody"), {{QStringLiteral("name"), name}}), true,
                         {{QStringLiteral("page"), QStringLiteral("calls")},
                          {QStringLiteral("call"), entry.callSessionId},
                          {QStringLiteral("workspace"), inputs_.workspaceId}});
}
