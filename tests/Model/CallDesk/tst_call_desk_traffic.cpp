// The desk over the simulator's traffic on the virtual clock: callers enter the queue over
// time, the ones nobody answers give up and show as missed in the history, the ones a
// colleague takes leave the queue and end later.
#include "DeskFixture.h"

#include "traffic/Traffic.h"

#include <QTest>

using namespace desk_testing;

namespace {
// Ties the traffic to the desk's virtual clock and slows or stops what the tests do not want: no
// crowd at the start and practically no visitors. A caller comes about every 20 seconds and gives
// up after 60. The lambda holds the desk by reference, so the desk must outlive its use. Tests set
// their own colleague values on the result before start().
sim::Traffic* trafficOf(Desk& d) {
  sim::Traffic* t = sim::Traffic::of(d.sim());
  t->now = [&d] { return d.h.time.clock.now(); };
  t->rhythm.crowdAtStart = 0;
  t->rhythm.visitorEvery = 1e6;
  t->rhythm.callEvery = 20;
  t->rhythm.giveUpAfter = 60;
  return t;
}

// Keeps the queue's order and picks out the generated callers by their id prefix, leaving out the
// demo's own three.
QStringList trafficCalls(CallCenterModel& m) {
  QStringList out;
  for (const CallDeskItem& i : m.queue()->rows()->items())
    if (i.id().startsWith(QLatin1String("call-t")))
      out.append(i.id());
  return out;
}

// Looks only in the history already read, so a missing id may just mean the history has not loaded
// yet.
std::optional<CallSession> inHistory(CallCenterModel& m, const QString& id) {
  for (const CallSession& c : m.queue()->recent())
    if (c.id == id)
      return c;
  return std::nullopt;
}
} // namespace

class CallDeskTrafficTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void callersQueueUpAndGiveUp() {
    Desk d;
    sim::Traffic* traffic = trafficOf(d);
    // With no colleague answering, giving up is the one way a caller can leave this queue.
    traffic->rhythm.colleagueShare = 0;
    traffic->start();
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    QCOMPARE(m.queue()->waitingCount(), 3); // the demo's own callers, moved to the present
    QVERIFY(m.queue()->longestWait() > 40 && m.queue()->longestWait() < 300);
    // 30 seconds is longer than the 20 between callers and shorter than the 60 they wait, so one
    // has come and has not left.
    d.h.pass(30);
    QVERIFY(d.queuePolled());
    QVERIFY(!trafficCalls(m).isEmpty());
    const QString first = trafficCalls(m).first();
    m.selection()->select(first);
    QVERIFY(m.selection()->shownQueued());
    QVERIFY(d.h.waitFor([&] { return m.selection()->eventsLoaded(); }));
    QCOMPARE(m.selection()->events()->index(0).data(CallEventListModel::EventTypeRole).toString(),
             QStringLiteral("call_requested"));
    // Nobody answers: a minute later the caller has hung up.
    d.h.pass(65, 1);
    QVERIFY(d.queuePolled());
    QVERIFY(!m.queue()->isQueued(first));
    // A lower bound, since newer generated callers may be waiting beside the demo's three.
    QVERIFY(m.queue()->waitingCount() >= 3);
    m.queue()->setShowHistory(true);
    QVERIFY(d.h.waitFor([&] { return m.queue()->historyLoaded() && inHistory(m, first).has_value(); }));
    QCOMPARE(inHistory(m, first)->state, std::optional<QString>(QStringLiteral("missed")));
    QVERIFY(!m.selection()->show(first)); // no longer waiting, and not on this desk
    QCOMPARE(m.notice().message, d.h.app->preferences()->strings().get(QStringLiteral("callTakenElsewhere")));
    // 30 and 65 seconds make 95, which holds four whole intervals of 20.
    QVERIFY(traffic->callersArrived() >= 4);
  }

  void aColleagueTakesCallsAndEndsThem() {
    Desk d;
    sim::Traffic* traffic = trafficOf(d);
    traffic->rhythm.colleagueShare = 1;
    traffic->rhythm.colleagueAfter = 10;
    traffic->rhythm.colleagueTalk = 30;
    traffic->start();
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    d.h.pass(15);
    QVERIFY(d.queuePolled());
    QStringList waiting = trafficCalls(m);
    QVERIFY(!waiting.isEmpty());
    const QString taken = waiting.first();
    // 20 seconds exceed the colleague's delay of 10, so a caller seen waiting just before has been
    // taken by now.
    d.h.pass(20);
    QVERIFY(d.queuePolled());
    QVERIFY(!m.queue()->isQueued(taken));
    const QJsonObject record = d.callRecord(taken);
    QCOMPARE(record.value(QStringLiteral("assigned_agent_id")).toString(), QStringLiteral("u-agent1"));
    // 60 seconds outlast the 30 of talk. The record is read again below because the earlier one is
    // a copy from before the end.
    d.h.pass(60, 1);
    QCOMPARE(d.callRecord(taken).value(QStringLiteral("state")).toString(), QStringLiteral("ended"));
    QVERIFY(d.callRecord(taken).value(QStringLiteral("duration_seconds")).toDouble() > 0);
  }

  // The colleague would take every caller after 30 seconds, so the desk accepts at about 15,
  // before that turn comes.
  void aCallerOnTheDeskIsNotTakenByTheColleague() {
    Desk d;
    sim::Traffic* traffic = trafficOf(d);
    traffic->rhythm.colleagueShare = 1;
    traffic->rhythm.colleagueAfter = 30;
    traffic->start();
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    d.h.pass(15);
    QVERIFY(d.queuePolled());
    const QString mine = trafficCalls(m).first();
    m.selection()->select(mine);
    m.actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->accepting(); }));
    QCOMPARE(m.actions()->onCallId(), mine);
    // This runs past both the colleague's 30 seconds and the 60 after which a waiting caller gives
    // up, so neither may touch an accepted call.
    d.h.pass(60, 1);
    QCOMPARE(d.callRecord(mine).value(QStringLiteral("assigned_agent_id")).toString(), kOwner);
    QCOMPARE(d.callRecord(mine).value(QStringLiteral("state")).toString(), QStringLiteral("active"));
  }
};

QTEST_GUILESS_MAIN(CallDeskTrafficTest)
#include "tst_call_desk_traffic.moc"
