// The call-queue watcher against the simulator: the silent first take-over, new callers
// rung and announced, active calls every second poll, the watcher switching itself off.
#include "Core/Inbox/Display.h"
#include "FakeNotifications.h"
#include "Model/Watchers/CallNames.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "WatcherHarness.h"

#include <QTest>

using namespace model_testing;

namespace {
const QString kQueue = QStringLiteral("/api/call-center/queue");
const QString kActive = QStringLiteral("/api/call-center/calls");

// A new caller in the queue of the demo workspace, with a call of its own.
void callerWaits(sim::BackendSim& sim, const QString& callId) {
  // The first waiting entry serves as the template, so the simulator's queue must not be empty.
  QJsonArray queue = sim.array(QStringLiteral("call_queue"));
  QJsonArray calls = sim.array(QStringLiteral("calls"));
  QJsonObject entry = queue.first().toObject();
  for (const QJsonValue& c : calls)
    if (c.toObject().value(QStringLiteral("id")) == entry.value(QStringLiteral("call_session_id"))) {
      QJsonObject copy = c.toObject();
      copy.insert(QStringLiteral("id"), callId);
      // The name is derived from the id, so call-a becomes "Caller call-a", the name the
      // notification test looks for.
      copy.insert(QStringLiteral("visitor_name"), QStringLiteral("Caller ") + callId);
      calls.append(copy);
      // Appending changes the array being walked, so the loop must end here and not touch its
      // iterator again.
      break;
    }
  // The entry is renamed only after the loop, which needs the template's own call id to find the
  // call to copy.
  entry.insert(QStringLiteral("id"), QStringLiteral("q-") + callId);
  entry.insert(QStringLiteral("call_session_id"), callId);
  queue.append(entry);
  sim.data(QStringLiteral("call_queue")) = queue;
  sim.data(QStringLiteral("calls")) = calls;
}

void callerLeaves(sim::BackendSim& sim, const QString& callId) {
  QJsonArray queue = sim.array(QStringLiteral("call_queue"));
  // Walks from the end because removeAt moves the later entries down; going forward would skip the
  // one after each removal. Only the queue entry goes, the call itself stays in the calls list.
  for (qsizetype i = queue.size() - 1; i >= 0; --i)
    if (queue.at(i).toObject().value(QStringLiteral("call_session_id")) == callId)
      queue.removeAt(i);
  sim.data(QStringLiteral("call_queue")) = queue;
}
} // namespace

// The watcher of the demo workspace, built from its inputs, with what it reported.
struct Queue {
  // Declared before the watcher, which is built from its inputs. Members are destroyed in reverse
  // order, so the harness also outlives the watcher.
  WatcherHarness h;
  CallQueueWatcher watcher{h.watcherInputs()};
  QStringList rung;
  int activeReports = 0;

  // The signals are connected before start, so reports of the very first poll are counted too. The
  // lambdas hold the address of this object, which therefore has to stay where it was built.
  Queue() {
    QObject::connect(&watcher, &CallQueueWatcher::ringing,
                     [this](const QueueEntry& e) { rung.append(e.callSessionId); });
    QObject::connect(&watcher, &CallQueueWatcher::activeCallsRead,
                     [this](const QList<CallSession>&) { ++activeReports; });
  }
  bool start() {
    watcher.start();
    // This log line marks that the first answer has been taken in. A caller added before it would
    // belong to the silent take-over and not ring.
    return h.waitFor([&] { return h.log().contains(QStringLiteral("[calls] watching queue, ")); });
  }
};

class CallQueueWatcherTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> daemon;

  static void nextPoll(Harness& h) {
    // Counted before time passes, because here the passing of time itself brings on the poll.
    const int before = h.requests(kQueue);
    h.pass(4);
    // The result is left unchecked, since one test expects no request at all. There the wait
    // simply runs to its limit.
    h.waitFor([&] { return h.requests(kQueue) > before; });
    // Another 100 ms for the answer to be handled, as the journal shows only that the request was
    // made.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(10);
  }

private Q_SLOTS:
  void init() {
    daemon = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(daemon->registered());
  }
  void cleanup() { daemon.reset(); }

  void newCallersRingOnceAndTheFirstIsAnnounced() {
    Queue q;
    WatcherHarness& h = q.h;
    QVERIFY(q.start());
    CallQueueWatcher* watcher = &q.watcher;
    const int waiting = watcher->waiting();
    // Somebody has to be waiting already, or the empty list of rung calls below would say nothing
    // about the silent take-over.
    QVERIFY(waiting > 0);
    QVERIFY(h.log().contains(QStringLiteral("[calls] watching queue, %1 waiting\n").arg(waiting)));
    QVERIFY(q.rung.isEmpty());

    h.inFront = false;
    // Both callers turn up in the same poll. Each of them rings, but only one notification is
    // expected, and it names the first.
    callerWaits(h.fixture.sim(), QStringLiteral("call-a"));
    callerWaits(h.fixture.sim(), QStringLiteral("call-b"));
    nextPoll(h);
    QCOMPARE(q.rung, (QStringList{QStringLiteral("call-a"), QStringLiteral("call-b")}));
    QCOMPARE(watcher->waiting(), waiting + 2);
    QVERIFY(h.waitFor([&] { return daemon->calls().size() == 1; }));
    const FakeNotifications::Call& c = daemon->calls().first();
    const Strings strings(h.language);
    QCOMPARE(c.summary, strings.get(QStringLiteral("incomingCallTitle")));
    QCOMPARE(c.body, strings.get(QStringLiteral("incomingCallBody"),
                                 {{QStringLiteral("name"), QStringLiteral("Caller call-a")}}));
    QVERIFY(c.hints.value(QStringLiteral("suppress-sound")).toBool());

    // Still waiting: no second ring. Gone and back: it rings again.
    nextPoll(h);
    QCOMPARE(q.rung.size(), 2);
    // The watcher has to see a queue without the call, hence the poll between leaving and
    // returning. Within one interval the caller would seem to have waited all along.
    callerLeaves(h.fixture.sim(), QStringLiteral("call-a"));
    nextPoll(h);
    callerWaits(h.fixture.sim(), QStringLiteral("call-a"));
    nextPoll(h);
    QCOMPARE(q.rung.last(), QStringLiteral("call-a"));
    QCOMPARE(q.rung.size(), 3);
  }

  // All rows expect the call to ring once. Only the notification depends on the window being
  // behind and on notifications being allowed.
  void announcedOnlyBehindAndWithNotificationsAllowed_data() {
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<int>("announced");
    QTest::newRow("in front") << true << true << 0;
    QTest::newRow("behind") << false << true << 1;
    QTest::newRow("behind, notifications off") << false << false << 0;
  }
  void announcedOnlyBehindAndWithNotificationsAllowed() {
    QFETCH(bool, inFront);
    QFETCH(bool, notifications);
    QFETCH(int, announced);
    Queue q;
    WatcherHarness& h = q.h;
    QVERIFY(q.start());
    h.inFront = inFront;
    h.notifications = notifications;
    callerWaits(h.fixture.sim(), QStringLiteral("call-a"));
    nextPoll(h);
    QCOMPARE(q.rung.size(), 1);
    if (announced)
      QVERIFY(h.waitFor([&] { return daemon->calls().size() == announced; }));
    // After the expected number has arrived, the wait goes on, so that one notification too many,
    // or one where none is due, would still be noticed.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(10);
    QCOMPARE(int(daemon->calls().size()), announced);
  }

  void aWorkspaceNoLongerOpenTakesNothingIn() {
    Queue q;
    WatcherHarness& h = q.h;
    QVERIFY(q.start());
    const int waiting = q.watcher.waiting();
    // Closed only after the start, so the watcher already holds a count. That count has to stay as
    // it was, neither raised by the new caller nor emptied.
    h.open = false;
    callerWaits(h.fixture.sim(), QStringLiteral("call-a"));
    nextPoll(h);
    QVERIFY(q.rung.isEmpty());
    QCOMPARE(q.watcher.waiting(), waiting);
  }

  void activeCallsEverySecondPoll() {
    Queue q;
    WatcherHarness& h = q.h;
    QVERIFY(q.start());
    const int queueBefore = h.requests(kQueue);
    const int activeBefore = h.requests(kActive);
    // Four polls make four queue requests, but only two for the active calls, whichever of the two
    // turns comes first.
    for (int i = 0; i < 4; ++i)
      nextPoll(h);
    QCOMPARE(h.requests(kQueue) - queueBefore, 4);
    QCOMPARE(h.requests(kActive) - activeBefore, 2);
    // One more than the two requests counted above: the active calls were already read during the
    // start.
    QVERIFY(q.activeReports >= 3);
  }

  void aRefusedQueueSwitchesTheWatcherOff() {
    Queue q;
    WatcherHarness& h = q.h;
    QVERIFY(q.start());
    sim::Fault refused;
    refused.status = 403;
    // From here on the queue answers 403, which ends the polling for good instead of being retried
    // at the next interval.
    h.fixture.sim().setFault(QStringLiteral("GET"), kQueue, refused);
    nextPoll(h);
    QVERIFY(q.watcher.disabled());
    QCOMPARE(q.watcher.waiting(), 0);
    QCOMPARE(int(h.log().count(QStringLiteral("[calls] queue unavailable (403), watcher off\n"))), 1);
    const int asked = h.requests(kQueue);
    // Five times the span of nextPoll. A watcher still running would have asked again.
    h.pass(20);
    QCOMPARE(h.requests(kQueue), asked);
  }

  void withoutTheCallCenterTheQueueEmptiesAndPrimesAgain() {
    Queue q;
    WatcherHarness& h = q.h;
    QVERIFY(q.start());
    QVERIFY(q.watcher.waiting() > 0);
    // A closed gate differs from a refusal: no request goes out and the queue counts as empty, but
    // the watcher is not off and resumes when the gate opens.
    h.callCenter = false;
    const int asked = h.requests(kQueue);
    nextPoll(h);
    QCOMPARE(q.watcher.waiting(), 0);
    QCOMPARE(h.requests(kQueue), asked);
    h.callCenter = true;
    callerWaits(h.fixture.sim(), QStringLiteral("call-x"));
    nextPoll(h);
    // The first answer after the gate opens again is a silent take-over.
    QVERIFY(q.rung.isEmpty());
    // The line is logged once per take-over: at the start and again after the gate has reopened.
    QCOMPARE(int(h.log().count(QStringLiteral("[calls] watching queue, "))), 2);
  }

  void callerNames_data() {
    QTest::addColumn<std::optional<CallSession>>("session");
    QTest::addColumn<std::optional<QString>>("fallback");
    QTest::addColumn<QString>("expected");
    CallSession s;
    // The name is present but empty. It has to be passed over in favour of the e-mail address.
    s.visitorName = QString();
    s.visitorEmail = QStringLiteral("guest@example.com");
    QTest::newRow("e-mail after an empty name")
        << std::optional<CallSession>(s) << std::optional<QString>() << "guest@example.com";
    CallSession blank;
    blank.visitorName = QStringLiteral("  ");
    QTest::newRow("blanks count as a name") << std::optional<CallSession>(blank) << std::optional<QString>() << "  ";
    // The prefix {code} is not expected text. It tells callerNames to build the anonymous name
    // itself, with dashes when there is no id and with the code of the fallback otherwise.
    QTest::newRow("nothing at all") << std::optional<CallSession>() << std::optional<QString>()
                                    << QStringLiteral("{code}----");
    QTest::newRow("a fallback id") << std::optional<CallSession>() << std::optional<QString>(QStringLiteral("ct-007"))
                                   << QStringLiteral("{code}code");
  }
  void callerNames() {
    QFETCH(std::optional<CallSession>, session);
    QFETCH(std::optional<QString>, fallback);
    QFETCH(QString, expected);
    const Strings strings(Language::en);
    const QString name = CallNames::caller(session, fallback, strings);
    if (expected.startsWith(QLatin1String("{code}"))) {
      // The fallback is dereferenced only for "{code}code", whose row has one. The row with the
      // dashes has none.
      const QString code =
          expected == QLatin1String("{code}----") ? QStringLiteral("----") : Display::legacyCode(*fallback);
      // U+2068 and U+2069 isolate the code, so that its direction does not disturb the text around
      // it.
      QCOMPARE(name, strings.get(QStringLiteral("visitorAnonymous"),
                                 {{QStringLiteral("code"), QString(QChar(0x2068)) + code + QChar(0x2069)}}));
    } else {
      QCOMPARE(name, expected);
    }
  }
};

QTEST_GUILESS_MAIN(CallQueueWatcherTest)
#include "tst_call_queue_watcher.moc"
