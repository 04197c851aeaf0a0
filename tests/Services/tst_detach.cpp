/*
 * Exercises work that runs with nobody awaiting it, tied to an owner it must not outlive in
 * effect. The body gets a weak guard, either a QPointer or a weak_ptr, and checks it after each
 * sleep or leaves that to guarded(). Timed tests move a manual clock, so the owner can be
 * destroyed at an exact point between two wake-ups; the future test uses a semaphore for the same
 * purpose. Failures are observed through the log.
 */
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "TestSupport.h"

#include <QSemaphore>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <stdexcept>

namespace {
struct Shared {
  int steps = 0;
};
} // namespace

class DetachTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void runsToItsEndWithoutAnAwaiter() {
    testing::ManualClockScope time;
    auto owner = std::make_unique<QObject>();
    int steps = 0;
    detach(owner.get(), QStringLiteral("work"), [&steps](QPointer<QObject> guard) -> QCoro::Task<> {
      for (int i = 0; i < 3; ++i) {
        co_await Clock::shared().sleep(1, {});
        if (!guard)
          co_return;
        ++steps;
      }
    });
    // The wake-ups fall at 1, 2 and 3, and each sleep begins only when the previous one ends, so a
    // single advance has to resume the coroutine repeatedly.
    testing::advance(time.clock, 3.5);
    QCOMPARE(steps, 3);
  }

  void stopsOnceTheOwnerIsGone() {
    testing::ManualClockScope time;
    auto owner = std::make_unique<QObject>();
    int steps = 0;
    detach(owner.get(), QStringLiteral("work"), [&steps](QPointer<QObject> guard) -> QCoro::Task<> {
      for (int i = 0; i < 3; ++i) {
        co_await Clock::shared().sleep(1, {});
        if (!guard)
          co_return;
        ++steps;
      }
    });
    // At 1.5 one step is done and the second sleep is pending; it wakes at 2, finds the guard null
    // and returns, which leaves steps at 1.
    testing::advance(time.clock, 1.5);
    owner.reset();
    testing::advance(time.clock, 3);
    QCOMPARE(steps, 1);
  }

  void sharedOwnersAreHeldWeakly() {
    testing::ManualClockScope time;
    auto owner = std::make_shared<Shared>();
    detach(owner, QStringLiteral("work"), [](std::weak_ptr<Shared> guard) -> QCoro::Task<> {
      co_await Clock::shared().sleep(1, {});
      if (auto self = guard.lock())
        ++self->steps;
    });
    std::weak_ptr<Shared> watch = owner;
    testing::advance(time.clock, 1.5);
    QCOMPARE(owner->steps, 1);
    detach(owner, QStringLiteral("work"), [](std::weak_ptr<Shared> guard) -> QCoro::Task<> {
      co_await Clock::shared().sleep(1, {});
      if (auto self = guard.lock())
        ++self->steps;
    });
    owner.reset();
    QVERIFY(watch.expired()); // the pending work does not keep it alive
    // Lets the pending sleep end with the owner gone, so that lock() gives null and the step is
    // skipped.
    testing::advance(time.clock, 1.5);
  }

  void failuresAreLoggedAndCancellationIsSilent() {
    QObject owner;
    detach(&owner, QStringLiteral("detached work"), [](QPointer<QObject>) -> QCoro::Task<> {
      throw std::runtime_error("boom");
      // Never reached, but it makes the lambda a coroutine; without it the exception would leave
      // the plain call instead of being stored in the task.
      co_return;
    });
    detach(&owner, QStringLiteral("cancelled work"), [](QPointer<QObject>) -> QCoro::Task<> {
      throw Cancelled{};
      co_return;
    });
    const QString log = testing::readLog();
    QVERIFY2(log.contains(QStringLiteral("[error] detached work: boom")), qPrintable(log));
    QVERIFY(!log.contains(QStringLiteral("cancelled work")));
  }

  // The guarded await hands back the task's value while the owner lives, and ends the awaiting
  // coroutine quietly once it is gone, for QObject and shared owners alike.
  void guardedAwaitEndsQuietlyOnceTheOwnerIsGone() {
    testing::ManualClockScope time;
    auto owner = std::make_unique<QObject>();
    int steps = 0;
    detach(owner.get(), QStringLiteral("guarded work"), [&steps](QPointer<QObject> self) -> QCoro::Task<> {
      for (int i = 0; i < 3; ++i) {
        auto waiting = guarded(self, Clock::shared().sleep(1, {}));
        const bool slept = co_await std::move(waiting);
        // Adding 100 for a false result makes the later comparison with 1 also prove that the
        // sleep's own value came through.
        steps += slept ? 1 : 100;
      }
    });
    auto shared = std::make_shared<Shared>();
    detach(shared, QStringLiteral("guarded work"), [](std::weak_ptr<Shared> self) -> QCoro::Task<> {
      for (int i = 0; i < 3; ++i) {
        auto waiting = guarded(self, Clock::shared().sleep(1, {}));
        co_await std::move(waiting);
        // There is no null check because guarded() must not resume this body once the owner is
        // gone; if it did, this line would dereference null.
        self.lock()->steps += 1;
      }
    });
    testing::advance(time.clock, 1.5);
    QCOMPARE(steps, 1);
    QCOMPARE(shared->steps, 1);
    owner.reset();
    shared.reset();
    testing::advance(time.clock, 3);
    QCOMPARE(steps, 1);
    QVERIFY(!testing::readLog().contains(QStringLiteral("guarded work")));
  }

  // Anything else a coroutine awaits is guarded the same way; here a worker thread's future:
  // its value comes back while the owner lives, and the coroutine ends quietly once it is gone.
  void guardedFutureEndsQuietlyOnceTheOwnerIsGone() {
    QSemaphore release;
    // The worker blocks until the test releases it, which guarantees that the second owner is gone
    // before its future finishes.
    const auto work = [&release] {
      release.acquire();
      return 7;
    };
    auto kept = std::make_unique<QObject>();
    auto gone = std::make_unique<QObject>();
    int value = 0;
    bool reachedAfterGone = false;
    auto token = std::make_shared<int>();
    // The token is moved into the second lambda, so this weak pointer expires only when that
    // lambda is destroyed.
    const std::weak_ptr<int> goneFrame = token;
    detach(kept.get(), QStringLiteral("guarded future"), [&](QPointer<QObject> self) -> QCoro::Task<> {
      auto computing = guarded(self, QtConcurrent::run(work));
      value = co_await std::move(computing);
    });
    detach(gone.get(), QStringLiteral("guarded future"),
           [&, held = std::move(token)](QPointer<QObject> self) -> QCoro::Task<> {
             auto computing = guarded(self, QtConcurrent::run(work));
             co_await std::move(computing);
             reachedAfterGone = true;
           });
    gone.reset();
    // One permit for each worker; with a single one the other would stay blocked.
    release.release(2);
    QTRY_COMPARE(value, 7);
    // Waiting here keeps the next check from passing merely because the coroutine had not got that
    // far, and keeps the captured locals alive until it is done.
    QTRY_VERIFY(goneFrame.expired()); // the second coroutine has ended
    QVERIFY(!reachedAfterGone);
    QVERIFY(!testing::readLog().contains(QStringLiteral("guarded future")));
  }
};

QTEST_GUILESS_MAIN(DetachTest)
#include "tst_detach.moc"
