/*
 * Repeats an asynchronous job until stopped, with a wait between rounds that a kick can cut short.
 * The loop coroutine shares ownership of the state, so it can finish its current step after the
 * Poller is destroyed. Two stop sources steer it: one ends the loop, the other only the current
 * wait.
 */
#include "Services/Poller.h"

#include "Services/Detach.h"
#include "Services/Log.h"

#include <algorithm>
#include <cmath>
#include <optional>

struct Poller::State {
  QString name;
  Interval interval;
  Work work;
  QuietFailure quiet;
  Clock* clock = nullptr;
  std::optional<StopSource> task;    // present while started
  std::optional<StopSource> sleeper; // present while waiting
  // Remembers a kick that arrives while the work is running, when there is no wait to interrupt.
  bool kicked = false;
};

Poller::Poller(QString name, Interval interval, Work work, QuietFailure quiet, Clock* clock)
    : state_(std::make_shared<State>()) {
  state_->name = std::move(name);
  state_->interval = std::move(interval);
  state_->work = std::move(work);
  state_->quiet = std::move(quiet);
  state_->clock = clock;
}

Poller::~Poller() { stop(); }

const QString& Poller::name() const { return state_->name; }

bool Poller::isStarted() const { return state_->task.has_value(); }

double Poller::effectiveInterval(double seconds) {
  // NaN needs its own test because it compares false with everything and would slip past the lower
  // bound. So NaN and 0.1 both give 0.5.
  if (std::isnan(seconds) || seconds < kMinimumInterval)
    return kMinimumInterval;
  return std::min(seconds, Clock::kLongestSleep); // an infinite interval waits as long as a clock can
}

void Poller::start() {
  if (state_->task)
    return;
  state_->task.emplace();
  detach(state_, QStringLiteral("poll"),
         [state = state_, stop = state_->task->token()](std::weak_ptr<State>) { return loop(state, stop); });
}

// Dropping the source makes isStarted() false at once, so start() may follow directly. The old
// loop keeps its own token, already stopped, and ends without disturbing the new one.
void Poller::stop() {
  if (state_->task) {
    state_->task->requestStop();
    state_->task.reset();
  }
  if (state_->sleeper) {
    state_->sleeper->requestStop();
    state_->sleeper.reset();
  }
}

void Poller::kick() {
  state_->kicked = true;
  if (state_->sleeper)
    state_->sleeper->requestStop();
}

QCoro::Task<void> Poller::loop(std::shared_ptr<State> s, StopToken stop) {
  co_await NextTurn{}; // a task of its own: never runs inside start()
  for (;;) {
    if (stop.stopRequested())
      co_return;
    // Cleared before the work starts: earlier kicks are served by this round, and one made during
    // it leads straight to another round.
    s->kicked = false;
    try {
      auto working = s->work(stop);
      co_await std::move(working);
    } catch (const Cancelled&) {
      // A cancellation that did not come from stop() just ends the round, and the loop goes on to
      // its wait.
      if (stop.stopRequested())
        co_return;
    } catch (const std::exception& e) {
      if (!s->quiet || !s->quiet(e))
        Log::failure(QStringLiteral("poll ") + s->name, QString::fromUtf8(e.what()));
    }
    if (stop.stopRequested())
      co_return;
    if (s->kicked)
      continue;
    const double wait = effectiveInterval(s->interval ? s->interval() : kMinimumInterval);
    // The sleeper must be in the state before the wait begins, or kick() and stop() would have
    // nothing to interrupt.
    s->sleeper.emplace();
    const StopToken sleeperToken = s->sleeper->token();
    Clock& clock = s->clock ? *s->clock : Clock::shared();
    auto sleeping = clock.sleep(wait, sleeperToken);
    co_await std::move(sleeping);
    if (stop.stopRequested())
      co_return; // stop() already dropped the sleeper, and a new loop may own the state now
    s->sleeper.reset();
  }
}
