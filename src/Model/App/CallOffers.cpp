#include "Model/App/CallOffers.h"

#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"
#include "Model/Watchers/CallNames.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QPointer>

CallOffers::CallOffers(AppModel& app) : QObject(&app), app_(app) {}

CallOffers::~CallOffers() { stopTimer(); }

void CallOffers::setRinging(std::optional<QueueEntry> entry) {
  if (assignChanged(ringing_, std::move(entry)))
    emit ringingChanged();
}

QString CallOffers::ringingCaller() const {
  if (!ringing_)
    return {};
  const QueueEntry& e = *ringing_;
  const std::optional<QString> fallback = e.contactId          ? e.contactId
                                          : e.visitorSessionId ? e.visitorSessionId
                                                               : std::optional<QString>(e.callSessionId);
  return CallNames::caller(e.callSession, fallback, app_.preferences()->strings());
}

void CallOffers::chime() {
  if (chime_)
    chime_();
}

void CallOffers::stopTimer() {
  if (!timer_)
    return;
  timer_->requestStop();
  timer_.reset();
}

void CallOffers::ring(const QueueEntry& entry) {
  if (ringing_)
    return;
  if (!app_.workspace()->gatePlan().callCenter())
    return;
  setRinging(entry);
  ringSince_ = Clock::shared().now();
  // The first chime sounds even during a call: the operator should know someone waits.
  if (app_.preferences()->settings().notificationSound)
    chime();
  stopTimer();
  timer_.emplace();
  detach(this, QStringLiteral("call chime"),
         [stop = timer_->token()](QPointer<CallOffers> self) { return chimeLoop(self, stop); });
}

QCoro::Task<void> CallOffers::chimeLoop(QPointer<CallOffers> self, StopToken stop) {
  for (;;) {
    auto wait = guarded(self, Clock::shared().sleep(kChimePeriod, stop));
    const bool due = co_await std::move(wait);
    if (!due || stop.stopRequested())
      co_return;
    if (!self->ringing_) {
      self->stopTimer();
      co_return;
    }
    const double lasted = double(self->ringSince_.msecsTo(Clock::shared().now())) / 1000.0;
    if (lasted > kChimeFor) {
      // The offer stays on screen, silent, until it is opened, declined or leaves the queue.
      self->stopTimer();
      co_return;
    }
    const CallControl* calls = self->app_.callControl();
    if (self->app_.preferences()->settings().notificationSound && !(calls && calls->busy()))
      self->chime();
  }
}

void CallOffers::stopRinging() {
  stopTimer();
  emit ringingStopped();
  setRinging(std::nullopt);
}

void CallOffers::syncRinging() {
  const CallQueueWatcher* watcher = app_.live()->callQueue();
  if (!ringing_ || !watcher)
    return;
  const QString id = ringing_->callSessionId;
  for (const QueueEntry& e : watcher->queue())
    if (e.callSessionId == id)
      return;
  stopRinging();
  ringNext(id);
}

void CallOffers::ringNext(const QString& callId) {
  const CallQueueWatcher* watcher = app_.live()->callQueue();
  if (!watcher)
    return;
  const QDateTime now = Clock::shared().now();
  for (const QueueEntry& e : watcher->queue()) {
    if (e.callSessionId == callId || !e.createdAt)
      continue;
    if (double(e.createdAt->msecsTo(now)) / 1000.0 >= kOfferNextWithin)
      continue;
    ring(e);
    return;
  }
}

QCoro::Task<void> CallOffers::rejectRinging() {
  if (!ringing_ || !app_.workspace()->isOpen())
    co_return;
  const QString id = ringing_->callSessionId;
  const QString workspaceId = app_.workspace()->id();
  stopTimer();
  QPointer<CallOffers> self(this);
  try {
    auto request = guarded(self, app_.api().rejectCall(workspaceId, id));
    co_await std::move(request);
  } catch (const std::exception& e) {
    if (!self)
      co_return;
    Log::failure(QStringLiteral("reject call"), errorDescription(e));
  }
  if (!ringing_ || ringing_->callSessionId != id)
    co_return;
  stopRinging();
  ringNext(id);
  if (CallQueueWatcher* watcher = app_.live()->callQueue(); watcher && watcher->poller())
    watcher->poller()->kick();
}

void CallOffers::reject() {
  detach(this, QStringLiteral("reject call"), [](QPointer<CallOffers> self) { return self->rejectRinging(); });
}
