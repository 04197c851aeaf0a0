/*
 * Lets coroutines sleep on a replaceable clock. Clock::sleep() hands a callback to the clock's
 * schedule() and awaits a WakeUp, which either that callback or a stop request fires. The real
 * clock uses a Qt timer, while the manual one keeps callbacks in a map sorted by deadline and runs
 * them from advance(). In both, destroying the Scheduled object cancels the callback.
 */
#include "Services/Clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cmath>

void WakeUp::fire(bool value) const {
  if (s_->fired)
    return;
  // The result is stored before resuming, because the waiter reads it as soon as it runs.
  s_->fired = true;
  s_->value = value;
  if (auto h = std::exchange(s_->handle, {}))
    h.resume();
}

WakeUp::Awaiter WakeUp::operator co_await() const { return Awaiter{s_}; }

// If fire() came first, the coroutine does not suspend and gets the stored value.
bool WakeUp::Awaiter::await_ready() const noexcept { return s->fired; }
void WakeUp::Awaiter::await_suspend(std::coroutine_handle<> h) noexcept { s->handle = h; }
bool WakeUp::Awaiter::await_resume() const noexcept { return s->value; }
WakeUp::Awaiter::~Awaiter() {
  // The coroutine frame holding this awaiter is going away: never resume it.
  if (s)
    s->handle = {};
}

void postToMain(std::function<void()> fn) {
  auto* app = QCoreApplication::instance();
  if (!app) {
    fn();
    return;
  }
  QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void NextTurn::await_suspend(std::coroutine_handle<> h) const {
  QObject* ctx = QCoreApplication::instance();
  if (!ctx) {
    h.resume();
    return;
  }
  QTimer::singleShot(0, ctx, [h] { h.resume(); });
}

double Clock::sleepLength(double seconds) {
  if (!(seconds > 0)) // also not a number
    return 0;
  return std::min(seconds, kLongestSleep);
}

QCoro::Task<bool> Clock::sleep(double seconds, StopToken stop) {
  if (stop.stopRequested())
    co_return false;
  WakeUp wake;
  // Both locals must live until the wake-up, since dropping `scheduled` would cancel the timer.
  // Whichever fires first decides the result; the other is ignored.
  auto scheduled = schedule(sleepLength(seconds), [wake] { wake.fire(true); });
  auto onStop = stop.onStop([wake] { postToMain([wake] { wake.fire(false); }); });
  const bool ranOut = co_await wake;
  co_return ranOut;
}

namespace {
RealClock& realClock() {
  static RealClock clock;
  return clock;
}
std::atomic<Clock*> g_shared{nullptr};
} // namespace

Clock& Clock::shared() {
  Clock* c = g_shared.load();
  return c ? *c : realClock();
}

void Clock::setShared(Clock* clock) { g_shared.store(clock); }

QDateTime RealClock::now() const { return QDateTime::currentDateTimeUtc(); }

double RealClock::elapsed() const {
  // Counting starts at the first call, so only differences between readings mean anything.
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  return double(t.nsecsElapsed()) / 1e9;
}

namespace {
class TimerScheduled final : public Clock::Scheduled {
public:
  TimerScheduled(double seconds, std::function<void()> fn) {
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &timer, std::move(fn));
    // The clamp keeps the milliseconds within int: the longest sleep gives exactly 2147483647.
    timer.start(int(std::llround(Clock::sleepLength(seconds) * 1000.0)));
  }
  QTimer timer;
};
} // namespace

std::unique_ptr<Clock::Scheduled> RealClock::schedule(double seconds, std::function<void()> fn) {
  return std::make_unique<TimerScheduled>(seconds, std::move(fn));
}

class ManualClock::Entry final : public Clock::Scheduled {
public:
  Entry(std::weak_ptr<State> s, std::pair<double, quint64> k) : state(std::move(s)), key(k) {}
  ~Entry() override {
    // The clock's state may already be gone. Erasing a key that has already fired does nothing.
    if (auto s = state.lock()) {
      std::lock_guard lock(s->mutex);
      s->due.erase(key);
    }
  }
  std::weak_ptr<State> state;
  std::pair<double, quint64> key;
};

ManualClock::ManualClock(QDateTime start) : start_(std::move(start)) {}

QDateTime ManualClock::now() const {
  std::lock_guard lock(s_->mutex);
  return start_.addMSecs(qint64(std::llround(s_->elapsed * 1000.0)));
}

double ManualClock::elapsed() const {
  std::lock_guard lock(s_->mutex);
  return s_->elapsed;
}

int ManualClock::pendingSleeps() const {
  std::lock_guard lock(s_->mutex);
  return int(s_->due.size());
}

std::unique_ptr<Clock::Scheduled> ManualClock::schedule(double seconds, std::function<void()> fn) {
  std::lock_guard lock(s_->mutex);
  const double at = s_->elapsed + Clock::sleepLength(seconds);
  // The sequence number keeps keys unique, so sleeps with equal deadlines fire in the order they
  // were scheduled.
  auto key = std::make_pair(at, s_->seq++);
  s_->due.emplace(key, std::move(fn));
  return std::make_unique<Entry>(s_, key);
}

void ManualClock::advance(double seconds) {
  double target;
  {
    std::lock_guard lock(s_->mutex);
    target = s_->elapsed + seconds;
  }
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(s_->mutex);
      auto it = s_->due.begin();
      // The slack absorbs rounding: a 0.2 s sleep begun at 0.1 is due at 0.30000000000000004 and
      // still fires in an advance to 0.3.
      if (it == s_->due.end() || it->first.first > target + 1e-12)
        break;
      // Time stands at the deadline while the callback runs, so a loop of 4 s sleeps fires at 4
      // and 8 during advance(10).
      s_->elapsed = std::max(s_->elapsed, it->first.first);
      fn = std::move(it->second);
      s_->due.erase(it);
    }
    // Runs outside the lock, because the resumed coroutine may schedule again or destroy its
    // Entry, and both lock the mutex.
    fn();
  }
  std::lock_guard lock(s_->mutex);
  s_->elapsed = std::max(s_->elapsed, target);
}
