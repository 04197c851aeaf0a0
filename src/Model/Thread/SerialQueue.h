#pragma once

#include "Services/Clock.h"

#include <qcoro/qcorotask.h>

#include <deque>
#include <functional>
#include <memory>

// Work that must happen one after another in the order it was queued (deliveries of one
// conversation, cache writes, tag saves): each job starts when the one before it has
// ended, whatever its outcome. The first job starts on the next turn of the event loop,
// never inside enqueue(). Jobs are functions that return the task to await; they should
// not be coroutine lambdas themselves (their captures would die with the function).
class SerialQueue {
public:
  using Job = std::function<QCoro::Task<void>()>;

  SerialQueue() : s_(std::make_shared<State>()) {}

  void enqueue(Job job) {
    s_->jobs.push_back(std::move(job));
    if (!s_->running) {
      s_->running = true;
      run(s_);
    }
  }
  bool idle() const { return !s_->running; }
  int waiting() const { return int(s_->jobs.size()); }

private:
  struct State {
    std::deque<Job> jobs;
    bool running = false;
  };
  static QCoro::Task<void> run(std::shared_ptr<State> s) {
    co_await NextTurn{};
    while (!s->jobs.empty()) {
      Job job = std::move(s->jobs.front());
      s->jobs.pop_front();
      try {
        auto task = job();
        co_await std::move(task);
      } catch (...) {
        // A failing job must not hold up the ones behind it; jobs report their own failures.
      }
    }
    s->running = false;
  }
  std::shared_ptr<State> s_;
};
