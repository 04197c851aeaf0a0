#pragma once

#include "BackendSim.h"
#include "Core/Api/ApiError.h"
#include "Services/Clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace testing {

// Installs a ManualClock as the shared clock for the life of the object.
class ManualClockScope {
public:
  ManualClockScope() { Clock::setShared(&clock); }
  ~ManualClockScope() { Clock::setShared(nullptr); }
  ManualClock clock;
};

// Runs queued event-loop work (posted resumes, removals) until nothing is left.
void settle(int rounds = 5);

// Advances the manual clock in steps, letting queued work run between them.
void advance(ManualClock& clock, double seconds, double step = 0.05);

// An in-process backend simulator on an ephemeral loopback port.
class SimFixture {
public:
  explicit SimFixture(bool tls = false);
  sim::BackendSim& sim() { return *sim_; }
  QUrl origin() const { return sim_->origin(); }

private:
  std::unique_ptr<sim::BackendSim> sim_;
};

// Runs a task to its end in a nested event loop and passes its failure on (QCoro's own
// waitFor never returns when the task throws).
template <class T> T run(QCoro::Task<T> task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  if constexpr (std::is_void_v<T>) {
    auto runner = [&]() -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      loop.quit();
    };
    auto running = runner();
    if (!done)
      loop.exec();
    if (error)
      std::rethrow_exception(error);
  } else {
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> {
      try {
        result.emplace(co_await std::move(task));
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      loop.quit();
    };
    auto running = runner();
    if (!done)
      loop.exec();
    if (error)
      std::rethrow_exception(error);
    return std::move(*result);
  }
}

// The failure a task ends with (nothing when it succeeds).
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task) {
  try {
    run(std::move(task));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

inline std::optional<ApiError> apiErrorOf(std::exception_ptr p) {
  if (!p)
    return std::nullopt;
  try {
    std::rethrow_exception(p);
  } catch (const ApiError& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

// The whole log file as text (after flushing).
QString readLog();

} // namespace testing
