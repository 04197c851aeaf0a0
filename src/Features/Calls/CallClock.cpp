/*
 * Counts the whole seconds of the coordinator's current call. A new call leads to follow(), which
 * listens to it, then to restart(), which decides whether to count, and to tick(), which reads the
 * time and arms the single-shot timer again. Each wait is worked out from the start, so late ticks
 * don't add up.
 */
#include "CallClock.h"

#include "Model/Calls/CallCoordinator.h"
#include "Model/Calls/LiveCall.h"
#include "Services/Clock.h"

#include <QQmlEngine>

CallClock::CallClock(QObject* parent) : QObject(parent) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &CallClock::tick);
  connect(&CallCoordinator::shared(), &CallCoordinator::callChanged, this, &CallClock::follow);
  follow();
}

CallClock& CallClock::shared() {
  // Parented to qApp, so the application object must exist before the first use.
  static CallClock* clock = new CallClock(qApp);
  return *clock;
}

CallClock* CallClock::create(QQmlEngine*, QJSEngine*) {
  CallClock* clock = &shared();
  // Keeps the QML engine from deleting the object that C++ callers share.
  QQmlEngine::setObjectOwnership(clock, QQmlEngine::CppOwnership);
  return clock;
}

qint64 CallClock::elapsedAt(const QDateTime& start, const QDateTime& now) {
  // Integer division truncates toward zero, also for an entry before the start.
  return start.msecsTo(now) / 1000;
}

void CallClock::follow() {
  if (call_)
    disconnect(call_, nullptr, this, nullptr);
  call_ = CallCoordinator::shared().callObject();
  if (call_) {
    connect(call_, &LiveCall::phaseChanged, this, &CallClock::restart);
    connect(call_, &LiveCall::connectedAtChanged, this, &CallClock::restart);
  }
  restart();
}

void CallClock::restart() {
  // Read first, since tick() and stop() change the timer that running() reports.
  const bool wasRunning = running();
  const bool counts = call_ && call_->phaseForViews() == LiveCall::Phase::Connected && call_->connectedAt();
  start_ = counts ? *call_->connectedAt() : QDateTime();
  if (counts) {
    tick();
  } else {
    timer_.stop();
    setElapsed(0);
  }
  if (wasRunning != running())
    emit runningChanged();
}

void CallClock::tick() {
  // tick() is public; without a start it must not arm the timer.
  if (!start_.isValid())
    return;
  const qint64 ms = start_.msecsTo(Clock::shared().now());
  setElapsed(ms / 1000);
  // The next entry is the next whole second counted from the start.
  const qint64 next = ms < 0 ? -ms : 1000 - ms % 1000;
  // At 3250 ms the wait is 750 ms, to second 4; at -400 ms it is 400 ms, to the start itself.
  timer_.start(int(std::max<qint64>(next, 1)));
}

void CallClock::setElapsed(qint64 value) {
  if (value == elapsed_)
    return;
  elapsed_ = value;
  emit elapsedChanged();
}
