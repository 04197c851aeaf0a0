#pragma once

#include "Services/StopToken.h"

#include <QDateTime>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

struct WakeUpState {
  std::coroutine_handle<> handle;
  bool fired = false;
  bool value = false;
};

// A one-shot wake-up a coroutine can await. fire() resumes the waiter synchronously;
// firing twice, or after the waiting coroutine is gone, does nothing.
class WakeUp {
public:
  WakeUp() : s_(std::make_shared<WakeUpState>()) {}
  void fire(bool value = true) const;
  bool fired() const { return s_->fired; }

  struct Awaiter {
    std::shared_ptr<WakeUpState> s;
    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> h) noexcept;
    bool await_resume() const noexcept;
    ~Awaiter();
  };
  Awaiter operator co_await() const;

private:
  std::shared_ptr<WakeUpState> s_;
};

// Resumes the awaiting coroutine from the event loop of the calling thread, so work
// started "as a task" does not run inside its caller.
struct NextTurn {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h) const;
  void await_resume() const noexcept {}
};
// Runs `fn` on the main thread's event loop, later.
void postToMain(std::function<void()> fn);

// The one source of time. Every "after N seconds" rule reads it, so tests can run
// virtual time with ManualClock.
class Clock {
public:
  virtual ~Clock() = default;
  virtual QDateTime now() const = 0;  // wall time, UTC
  virtual double elapsed() const = 0; // monotonic seconds

  // Suspends for `seconds`. Returns true when the time ran out, false when `stop`
  // fired first (then the resume comes from the event loop). Never throws. A wait past
  // kLongestSleep (an infinite one too) lasts kLongestSleep; below 0 or not a number, 0.
  QCoro::Task<bool> sleep(double seconds, StopToken stop = {});

  // The longest timer Qt runs: 2^31 - 1 ms, about 24.8 days.
  static constexpr double kLongestSleep = 2147483.647;
  static double sleepLength(double seconds);

  static Clock& shared();
  static void setShared(Clock* clock); // nullptr restores the real clock

  class Scheduled {
  public:
    virtual ~Scheduled() = default;
  };

protected:
  virtual std::unique_ptr<Scheduled> schedule(double seconds, std::function<void()> fn) = 0;
};

class RealClock final : public Clock {
public:
  QDateTime now() const override;
  double elapsed() const override;

protected:
  std::unique_ptr<Scheduled> schedule(double seconds, std::function<void()> fn) override;
};

// Virtual time for tests: nothing moves until advance().
class ManualClock final : public Clock {
public:
  explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC));
  QDateTime now() const override;
  double elapsed() const override;
  // Moves time forward, firing every sleep that falls due on the way, in deadline order.
  void advance(double seconds);
  int pendingSleeps() const;

protected:
  std::unique_ptr<Scheduled> schedule(double seconds, std::function<void()> fn) override;

private:
  class Entry;
  struct State {
    std::mutex mutex;
    double elapsed = 0;
    quint64 seq = 0;
    std::map<std::pair<double, quint64>, std::function<void()>> due;
  };
  QDateTime start_;
  // Shared with pending sleeps, which may outlive the clock in a test.
  std::shared_ptr<State> s_ = std::make_shared<State>();
};
