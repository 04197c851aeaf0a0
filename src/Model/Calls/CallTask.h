#pragma once

#include "Services/Clock.h"
#include "Services/StopToken.h"

#include <QList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// One cancellable piece of a call's work. start() runs the body on the main thread from the
// next turn of the event loop; the body is given the task's stop token and checks it after
// every await. Nobody has to keep the handle: the running body keeps its task alive. A
// cancellation ends the body silently; the bodies handle their own failures.
class CallTask : public std::enable_shared_from_this<CallTask> {
public:
  using Body = std::function<QCoro::Task<void>(StopToken)>;

  static std::shared_ptr<CallTask> start(Body body);

  void cancel() { stop_.requestStop(); }
  bool cancelled() const { return stop_.stopRequested(); }
  bool finished() const { return finished_; }
  // Resumes when the body has ended (at once when it has), or when `stop` fires first.
  QCoro::Task<void> wait(StopToken stop = {});

private:
  CallTask() = default;
  static QCoro::Task<void> drive(std::shared_ptr<CallTask> self, Body body);
  void markFinished();

  StopSource stop_;
  bool finished_ = false;
  QList<WakeUp> waiters_;
};

// Cancels a task when there is one.
inline void cancelTask(const std::shared_ptr<CallTask>& task) {
  if (task)
    task->cancel();
}
