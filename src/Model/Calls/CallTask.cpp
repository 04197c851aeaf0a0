/*
 * Runs a coroutine body as a detached task: start() creates it, drive() runs the body one turn
 * later and logs an unexpected failure, and markFinished() resumes whoever is in wait().
 */
#include "Model/Calls/CallTask.h"

#include "Core/Api/ApiError.h"
#include "Model/Calls/CallLog.h"
#include "Services/Detach.h"
#include "Services/Log.h"

std::shared_ptr<CallTask> CallTask::start(Body body) {
  std::shared_ptr<CallTask> task(new CallTask());
  // The work holds its task until it ends.
  detach(task, QStringLiteral("call"),
         [task, body = std::move(body)](const std::weak_ptr<CallTask>&) { return drive(task, body); });
  return task;
}

QCoro::Task<void> CallTask::drive(std::shared_ptr<CallTask> self, Body body) {
  co_await NextTurn{};
  if (!self->cancelled()) {
    try {
      auto work = body(self->stop_.token());
      co_await std::move(work);
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
      // The bodies catch what they expect; anything else is still not lost.
      Log::failure(QStringLiteral("call"), CallLog::withoutQueries(errorDescription(e)));
    }
  }
  // Reached after success, failure and a cancel before the first turn alike, so waiters are not
  // left hanging.
  self->markFinished();
}

void CallTask::markFinished() {
  finished_ = true;
  // The flag is set and the list taken first, so a waiter resumed by fire() cannot change the list
  // being walked.
  const QList<WakeUp> waiters = std::exchange(waiters_, {});
  for (const WakeUp& w : waiters)
    w.fire(true);
}

QCoro::Task<void> CallTask::wait(StopToken stop) {
  if (finished_ || stop.stopRequested())
    co_return;
  WakeUp wake;
  waiters_.append(wake);
  auto onStop = stop.onStop([wake] { postToMain([wake] { wake.fire(false); }); });
  co_await wake;
}
