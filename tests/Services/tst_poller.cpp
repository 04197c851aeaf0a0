/*
 * Exercises Poller, Clock and Signal by what they visibly do: runs counted, seconds passed on a
 * clock, lines added to the log. Where a case opens a ManualClockScope, time moves only through
 * advance, and settle lets waiting tasks proceed before the next check. The usual order is
 * therefore start, settle, check, advance, settle, check. Two cases stay on the real clock and
 * wait in the event loop instead. main runs the three test objects in turn under one application
 * object.
 */
#include "Core/Api/ApiError.h"
#include "Services/Poller.h"
#include "Services/Signal.h"
#include "TestSupport.h"

#include <QTest>

#include <cmath>
#include <limits>

using testing::settle;

// The work lambdas capture locals by reference, so the counters and the clock scope are declared
// before the Poller and outlive it.
class PollerTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // With a 10 s interval, runs fall at 0, 10, 20, 30 and 40 s, which gives the counts 1, 2 and 5
  // below.
  void runsAtOnceThenEveryInterval() {
    testing::ManualClockScope time;
    int runs = 0;
    Poller p(
        QStringLiteral("list"), [] { return 10.0; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    QCOMPARE(runs, 0); // a task of its own, not inside start()
    settle();
    QCOMPARE(runs, 1);
    // One step ends just short of the interval and the next one completes it, so a run that comes
    // too early is told apart from one on time.
    time.clock.advance(9.9);
    settle();
    QCOMPARE(runs, 1);
    time.clock.advance(0.1);
    settle();
    QCOMPARE(runs, 2);
    // A single jump over three intervals must give three runs, not one: 2 + 3 = 5.
    time.clock.advance(30);
    settle();
    QCOMPARE(runs, 5);
  }

  // Each row must lead to a wait of half a second. NaN needs a row of its own because every
  // ordered comparison with it is false, so a plain "less than the floor" test would let it
  // through.
  void intervalFloor_data() {
    QTest::addColumn<double>("interval");
    QTest::newRow("zero") << 0.0;
    QTest::newRow("negative") << -3.0;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("just under the floor") << 0.49;
  }
  void intervalFloor() {
    QFETCH(double, interval);
    testing::ManualClockScope time;
    int runs = 0;
    Poller p(
        QStringLiteral("floor"), [&] { return interval; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    settle();
    QCOMPARE(runs, 1);
    // For the last row this is the whole interval asked for, yet no run may come until 0.49 + 0.01
    // = 0.5 s have passed.
    time.clock.advance(0.49);
    settle();
    QCOMPARE(runs, 1);
    time.clock.advance(0.01);
    settle();
    QCOMPARE(runs, 2);
  }

  void intervalCeiling_data() {
    QTest::addColumn<double>("interval");
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("just past the longest sleep") << Clock::kLongestSleep + 1;
  }
  // The clamp is checked twice: as a value from effectiveInterval, then through a running loop,
  // which shows that the loop really waits that long.
  void intervalCeiling() {
    QFETCH(double, interval);
    QCOMPARE(Poller::effectiveInterval(interval), Clock::kLongestSleep);
    testing::ManualClockScope time;
    int runs = 0;
    Poller p(
        QStringLiteral("ceiling"), [&] { return interval; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    settle();
    time.clock.advance(Clock::kLongestSleep - 1);
    settle();
    QCOMPARE(runs, 1);
    time.clock.advance(1);
    settle();
    QCOMPARE(runs, 2);
  }

  // On the real clock: an endless interval waits, it does not spin.
  void infiniteIntervalIsNoBusyLoop() {
    int runs = 0;
    Poller p(
        QStringLiteral("endless"), [] { return std::numeric_limits<double>::infinity(); },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    // The real event loop turns for 50 ms. A wait that overflowed to zero would give many runs in
    // that time, while a proper one leaves only the first.
    QTest::qWait(50);
    QCOMPARE(runs, 1);
    // The wait would not run out by itself, so the loop is ended here while the captured counter
    // still exists.
    p.stop();
  }

  // The interval function is asked anew for each wait. The first wait was set at 100 s, so run 2
  // comes at 100; the next wait reads 1, so run 3 comes at 101.
  void intervalIsReadBeforeEveryWait() {
    testing::ManualClockScope time;
    double interval = 100;
    int runs = 0;
    Poller p(
        QStringLiteral("dynamic"), [&] { return interval; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    settle();
    interval = 1; // the wait already running keeps its 100 s
    time.clock.advance(99);
    settle();
    QCOMPARE(runs, 1);
    time.clock.advance(1);
    settle();
    QCOMPARE(runs, 2);
    time.clock.advance(1);
    settle();
    QCOMPARE(runs, 3);
  }

  void kickDuringWaitRunsAtOnce() {
    testing::ManualClockScope time;
    int runs = 0;
    Poller p(
        QStringLiteral("kick"), [] { return 60.0; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    settle();
    p.kick();
    settle();
    QCOMPARE(runs, 2);
    // The clock has not moved, so the second run can only come from the kick and not from the 60 s
    // interval.
    QCOMPARE(time.clock.elapsed(), 0.0);
  }

  // Kicks that arrive while work is running are merged: three of them leave one run owed, not
  // three.
  void kicksDuringRunGiveExactlyOneMoreRun() {
    testing::ManualClockScope time;
    int runs = 0;
    WakeUp gate;
    Poller p(
        QStringLiteral("busy"), [] { return 60.0; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          // Only the first run stops at the gate. The follow-up run passes straight through, so
          // one fire is enough.
          if (runs == 1)
            co_await gate;
        });
    p.start();
    settle();
    QCOMPARE(runs, 1);
    p.kick();
    p.kick();
    p.kick();
    gate.fire();
    settle();
    QCOMPARE(runs, 2);
    settle(20);
    QCOMPARE(runs, 2);
    // One sleep means that the loop is back in its normal wait and that the kicks left no second
    // wait behind.
    QCOMPARE(time.clock.pendingSleeps(), 1);
  }

  // A kick remembered from before start would cut the first wait short and show up as a second run
  // at 0 s.
  void kickWhileStoppedHasNoLastingEffect() {
    testing::ManualClockScope time;
    int runs = 0;
    Poller p(
        QStringLiteral("idle"), [] { return 60.0; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.kick();
    p.start();
    settle();
    QCOMPARE(runs, 1);
    time.clock.advance(59);
    settle();
    QCOMPARE(runs, 1);
  }

  // A second start while started must not add a loop, which would show as two runs after the first
  // settle. After a stop, start works again and runs at once without waiting out the old interval.
  void startTwiceOneLoopAndRestart() {
    testing::ManualClockScope time;
    int runs = 0;
    Poller p(
        QStringLiteral("twice"), [] { return 10.0; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          co_return;
        });
    p.start();
    p.start();
    settle();
    QCOMPARE(runs, 1);
    p.stop();
    // The state changes inside stop itself, before any task has had a chance to react.
    QVERIFY(!p.isStarted());
    settle();
    time.clock.advance(100);
    settle();
    QCOMPARE(runs, 1);
    p.start();
    settle();
    QCOMPARE(runs, 2);
  }

  // Stopping does not drop the work halfway: the body resumes from its sleep, sees the request and
  // reaches its last line.
  void stopCancelsRunningWork() {
    testing::ManualClockScope time;
    bool sawStop = false;
    bool finished = false;
    Poller p(
        QStringLiteral("slow"), [] { return 10.0; },
        [&](StopToken stop) -> QCoro::Task<void> {
          // The manual clock never advances in this case, so only the stop token can end these 30
          // s. Work that sleeps without passing its token on would not react to stop.
          co_await Clock::shared().sleep(30, stop);
          sawStop = stop.stopRequested();
          finished = true;
        });
    p.start();
    settle();
    p.stop();
    settle();
    QVERIFY(finished);
    QVERIFY(sawStop);
    QCOMPARE(time.clock.pendingSleeps(), 0);
  }

  // The owner tells which failures are quiet; here, as the application does, a transport
  // failure of the API.
  void failuresAreLoggedExceptQuietOnesAndCancellation_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("transportIsQuiet");
    QTest::addColumn<QString>("expected");
    QTest::newRow("server") << 0 << true << QStringLiteral("[error] poll counts: ApiError(server, status: 500, boom)");
    QTest::newRow("transport") << 1 << true << QString();
    QTest::newRow("transport, no predicate")
        << 1 << false << QStringLiteral("[error] poll counts: ApiError(transport, status: -, offline)");
    QTest::newRow("cancelled, not stopped") << 2 << true << QString();
    QTest::newRow("cancelled, no predicate") << 2 << false << QString();
    QTest::newRow("other error") << 3 << true << QStringLiteral("[error] poll counts: bad thing");
  }
  // The kinds are 0 for a server error, 1 for a transport error, 2 for Cancelled and anything else
  // for a plain runtime_error. Cancelled stays out of the log even with no predicate.
  void failuresAreLoggedExceptQuietOnesAndCancellation() {
    QFETCH(int, kind);
    QFETCH(bool, transportIsQuiet);
    QFETCH(QString, expected);
    testing::ManualClockScope time;
    // Earlier cases may have written to the same log, so only the text after this position is
    // judged.
    const qsizetype before = testing::readLog().size();
    int runs = 0;
    // Left unset, it stands for an owner that names no quiet failures; transport errors are then
    // logged like others.
    Poller::QuietFailure quiet;
    if (transportIsQuiet)
      quiet = [](const std::exception& e) { return isTransport(e); };
    Poller p(
        QStringLiteral("counts"), [] { return 5.0; },
        [&](StopToken) -> QCoro::Task<void> {
          ++runs;
          if (kind == 0)
            throw ApiError::server(500, QStringLiteral("boom"));
          if (kind == 1)
            throw ApiError::transport(QStringLiteral("offline"));
          if (kind == 2)
            throw Cancelled{};
          throw std::runtime_error("bad thing");
          // Never reached, but a co_return in the body is what makes this lambda a coroutine.
          // Without it the exceptions would leave the plain call instead of travelling through the
          // task.
          co_return;
        },
        quiet);
    p.start();
    settle();
    time.clock.advance(5);
    settle();
    QCOMPARE(runs, 2); // failures never stop the poller
    const QString added = testing::readLog().mid(before);
    if (expected.isEmpty()) {
      QVERIFY2(added.isEmpty(), qPrintable(added));
    } else {
      // Two failing runs must give two lines, one each, so a repeated failure is not swallowed.
      const QStringList lines = added.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      QCOMPARE(lines.size(), 2);
      // The comparison starts at the character with index 21; what precedes it on the line is not
      // checked.
      for (const QString& l : lines)
        QCOMPARE(l.mid(21), expected);
    }
  }
};

// Covers the length limits of a sleep and how a sleep reports its end: true when the time ran out,
// false when it was stopped.
class ClockTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void sleepLength_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("length");
    QTest::newRow("ordinary") << 2.5 << 2.5;
    QTest::newRow("longest") << Clock::kLongestSleep << Clock::kLongestSleep;
    QTest::newRow("huge") << 1e300 << Clock::kLongestSleep;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << Clock::kLongestSleep;
    QTest::newRow("negative infinite") << -std::numeric_limits<double>::infinity() << 0.0;
    // NaN ends as no sleep at all, not as the longest one. Infinity goes to the limit on its own
    // side: the longest sleep or zero.
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 0.0;
    QTest::newRow("negative") << -1.0 << 0.0;
  }
  void sleepLength() {
    QFETCH(double, seconds);
    QFETCH(double, length);
    QCOMPARE(Clock::sleepLength(seconds), length);
  }

  void infiniteSleepOnTheRealClockWaitsForItsStop() {
    StopSource stop;
    // Three states are told apart: empty while still asleep, false after a stop, true when the
    // time ran out.
    std::optional<bool> ranOut;
    // Token and result pointer are parameters, not captures. The closure is a temporary that dies
    // with this statement, while the coroutine frame keeps its own copies of the parameters for as
    // long as it is suspended.
    auto sleeper = [](StopToken token, std::optional<bool>* out) -> QCoro::Task<> {
      *out = co_await Clock::shared().sleep(std::numeric_limits<double>::infinity(), token);
    }(stop.token(), &ranOut);
    QTest::qWait(50);
    QVERIFY(!ranOut);
    stop.requestStop();
    // The 5000 ms are only an upper bound; the wait returns as soon as the result is there.
    QVERIFY(QTest::qWaitFor([&] { return ranOut.has_value(); }, 5000));
    QCOMPARE(*ranOut, false);
  }

  void hugeSleepOnTheManualClockEndsAtTheLongest() {
    testing::ManualClockScope time;
    std::optional<bool> ranOut;
    auto sleeper = [](std::optional<bool>* out) -> QCoro::Task<> {
      *out = co_await Clock::shared().sleep(std::numeric_limits<double>::infinity());
    }(&ranOut);
    // No settle follows, so the sleeper must have resumed and stored its result by the time
    // advance returns.
    time.clock.advance(Clock::kLongestSleep - 1);
    QVERIFY(!ranOut);
    time.clock.advance(1);
    QCOMPARE(ranOut, std::optional<bool>(true));
  }
};

class SignalTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void sendReachesSubscribers() {
    Signal<int> s;
    int sum = 0;
    // Both tokens are kept in variables up to the send, because letting go of a token ends its
    // subscription. The sum is 2 + 10 * 2 = 22.
    auto a = s.subscribe([&](const int& v) { sum += v; });
    auto b = s.subscribe([&](const int& v) { sum += 10 * v; });
    s.send(2);
    QCOMPARE(sum, 22);
  }

  // Releasing a token only schedules the removal. Until the event loop has run, the handler can
  // still be called, so whatever it captures must live at least that long.
  void releasedTokenEndsSubscriptionShortlyAfter() {
    Signal<int> s;
    int calls = 0;
    auto token = s.subscribe([&](const int&) { ++calls; });
    token.reset();
    s.send(1); // removal has not run yet
    QCOMPARE(calls, 1);
    settle();
    s.send(1);
    QCOMPARE(calls, 1);
    QCOMPARE(s.subscriberCount(), 0);
  }

  void subscribeDuringSendWaitsForNextSend() {
    Signal<int> s;
    int late = 0;
    // Kept outside the handler, so the inner subscription lasts beyond the call that made it. The
    // check for an empty token keeps the second send from replacing it.
    Signal<int>::Token inner;
    auto outer = s.subscribe([&](const int&) {
      if (!inner)
        inner = s.subscribe([&](const int&) { ++late; });
    });
    s.send(1);
    QCOMPARE(late, 0);
    s.send(1);
    QCOMPARE(late, 1);
  }

  void tokenOutlivingSignalIsHarmless() {
    Signal<int>::Token token;
    {
      Signal<int> s;
      token = s.subscribe([](const int&) {});
    }
    // The signal is already gone when its token is released, and settle gives any removal still
    // queued the chance to run against it.
    token.reset();
    settle();
    Signal<int> empty;
    empty.send(3); // nothing subscribed: nothing happens
  }
};

// The application object comes first because tasks and waits need an event loop.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // The results are joined by OR, so the exit code is non-zero as soon as one object fails. It is
  // no sum of failures: 1 and 1 give 1.
  int status = 0;
  {
    PollerTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    ClockTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  {
    SignalTest t;
    status |= QTest::qExec(&t, argc, argv);
  }
  return status;
}
#include "tst_poller.moc"
