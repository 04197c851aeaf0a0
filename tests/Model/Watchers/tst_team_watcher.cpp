// The team-chat watcher against the simulator, its notifications read from a fake
// notification service on a private bus.
#include "FakeNotifications.h"
#include "ModelHarness.h"

#include <QTest>

using namespace model_testing;

namespace {
const QString kAdmin = QStringLiteral("u-admin");

// The message is unread because read_at is null. Its id and time come from the sender and the
// minute, so two messages from the same colleague in one test need different minutes, or they
// share both.
void colleagueWrites(sim::BackendSim& sim, const QString& from, const QString& body, int minute = 0) {
  QJsonArray all = sim.array(QStringLiteral("team_messages"));
  all.append(QJsonObject{
      {QStringLiteral("id"), QStringLiteral("tm-new-%1-%2").arg(from).arg(minute)},
      {QStringLiteral("workspace_id"), kWs},
      {QStringLiteral("sender_id"), from},
      {QStringLiteral("recipient_id"), kOwner},
      {QStringLiteral("body"), body},
      {QStringLiteral("attachment"), QJsonValue::Null},
      {QStringLiteral("read_at"), QJsonValue::Null},
      {QStringLiteral("created_at"), QDateTime(QDate(2026, 12, 21), QTime(9, minute), Qt::UTC).toString(Qt::ISODate)}});
  sim.data(QStringLiteral("team_messages")) = all;
}

int colleagueRequests(Harness& h) { return h.requests(QStringLiteral("/api/team-chat/colleagues")); }
} // namespace

class TeamWatcherTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> daemon;

  // Returns once the colleagues have been asked for the first time. What is in that first list
  // counts as already seen, so tests write their new message only afterwards, and anything the
  // start itself should read, such as preferences, before.
  static bool signIn(Harness& h) {
    h.storeSession(kOwner);
    h.make();
    return h.start() && h.waitFor([&] { return colleagueRequests(h) > 0; });
  }
  static void poll(Harness& h) {
    // Read before the kick, so that the wait ends on a new request.
    const int before = colleagueRequests(h);
    h.app->live()->kickTeam();
    h.waitFor([&] { return colleagueRequests(h) > before; });
    // Some 200 ms of event loop for the answer to be handled and a notification to cross the bus.
    // Without it, a check for zero calls could pass merely because it came too early.
    for (int i = 0; i < 20; ++i)
      QTest::qWait(10);
  }

private Q_SLOTS:
  // Qt Test runs this before each test and each data row, so calls() starts out empty every time.
  // If the daemon were not registered, the rows that expect no notification would pass for the
  // wrong reason.
  void init() {
    daemon = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(daemon->registered());
  }
  void cleanup() { daemon.reset(); }

  void reportsTheTotalAndAnnouncesWhatIsNew() {
    Harness h(false);
    QVERIFY(signIn(h));
    // The count comes with the answer, which may be later than the request signIn() waits for. A
    // count above zero also shows that there is a backlog, and that it was not announced.
    QVERIFY(h.waitFor([&] { return h.app->counters()->teamUnread() > 0; }));
    const int before = h.app->counters()->teamUnread();
    QVERIFY(daemon->calls().isEmpty());
    // The run of spaces and the line break must come out as single spaces in the notification
    // body.
    colleagueWrites(h.fixture.sim(), kAdmin, QStringLiteral("Can you   take\nthe Berlin chat?"));
    poll(h);
    QCOMPARE(h.app->counters()->teamUnread(), before + 1);
    QCOMPARE(daemon->calls().size(), 1);
    const FakeNotifications::Call& c = daemon->calls().first();
    // The expected texts are built from the app's own strings, so the test holds in whichever
    // language the app runs.
    const Strings& strings = h.app->preferences()->strings();
    QCOMPARE(c.summary,
             strings.get(QStringLiteral("newMessageFrom"), {{QStringLiteral("name"), QStringLiteral("Emre Aydın")}}));
    QCOMPARE(c.body, strings.get(QStringLiteral("navColleagues")) + QStringLiteral("\nCan you take the Berlin chat?"));
    QCOMPARE(c.hints.value(QStringLiteral("x-vantik-thread")).toString(), QStringLiteral("colleague:u-admin"));
    // The message is still unread on this poll, yet it must not be announced a second time.
    poll(h);
    QCOMPARE(daemon->calls().size(), 1);
  }

  void theThreadOnScreenIsNotAnnounced_data() {
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<int>("announced");
    QTest::newRow("in front") << true << 0;
    QTest::newRow("behind") << false << 1;
  }
  void theThreadOnScreenIsNotAnnounced() {
    QFETCH(bool, foreground);
    QFETCH(int, announced);
    Harness h(false);
    QVERIFY(signIn(h));
    // Silence takes both things: the thread is the visible one and the window is in front. They
    // are set before the message is written, so the poll already finds them.
    h.app->navigation()->setRoute(Route::section(Route::Kind::Colleagues));
    h.app->navigation()->setVisibleColleagueText(kAdmin);
    h.app->navigation()->setForegroundFlag(foreground);
    colleagueWrites(h.fixture.sim(), kAdmin, QStringLiteral("hi"));
    poll(h);
    QCOMPARE(daemon->calls().size(), announced);
    // Leaving the foreground must not bring up the message that was held back; it was recorded
    // when it was first seen. In the "behind" row the count stays at 1.
    h.app->navigation()->setForegroundFlag(false);
    poll(h);
    QCOMPARE(daemon->calls().size(), announced);
  }

  void pushScopes_data() {
    QTest::addColumn<QString>("scope");
    QTest::addColumn<int>("announced");
    QTest::newRow("assigned") << "assigned" << 1;
    QTest::newRow("none") << "none" << 0;
  }
  void pushScopes() {
    QFETCH(QString, scope);
    QFETCH(int, announced);
    Harness h(false);
    // Stored before signing in, so the app loads the scope when it starts.
    QJsonObject prefs = h.fixture.sim().data(QStringLiteral("notification_prefs")).toObject();
    prefs.insert(kOwner, QJsonObject{{QStringLiteral("push_scope"), scope}});
    h.fixture.sim().data(QStringLiteral("notification_prefs")) = prefs;
    QVERIFY(signIn(h));
    colleagueWrites(h.fixture.sim(), kAdmin, QStringLiteral("hi"));
    poll(h);
    QCOMPARE(daemon->calls().size(), announced);
  }

  void withoutTeamChatItReportsNothingAndAsksNothing() {
    Harness h(false);
    QJsonObject plans = h.fixture.sim().data(QStringLiteral("plans")).toObject();
    // Each level read from the JSON is a copy, so the changed features have to be put back into
    // the plan, the plan into the plans, and those into the simulator.
    QJsonObject plan = plans.value(kWs).toObject();
    QJsonObject features = plan.value(QStringLiteral("features")).toObject();
    features.insert(QStringLiteral("inbox_team_chat"), false);
    plan.insert(QStringLiteral("features"), features);
    plans.insert(kWs, plan);
    h.fixture.sim().data(QStringLiteral("plans")) = plans;
    // signIn() is not used here, because it waits for a colleague request that must not come.
    h.storeSession(kOwner);
    h.make();
    QVERIFY(h.start());
    h.pass(45);
    QCOMPARE(colleagueRequests(h), 0);
    QCOMPARE(h.app->counters()->teamUnread(), 0);
  }

  void teamEventsAndReconcileWakeIt() {
    Harness h(false);
    QVERIFY(signIn(h));
    // The wait has to come first: an event published before the channel is joined would not reach
    // the watcher.
    QVERIFY(h.waitFor([&] { return h.app->live()->teamRealtime(); }));
    int before = colleagueRequests(h);
    h.app->live()->inboxEvents.send(InboxEvent{QStringLiteral("message"), {}, {}, {}, {}, {}});
    // Nothing signals that an event was ignored, so the test gives it a fixed 200 ms before
    // checking that no request followed.
    for (int i = 0; i < 20; ++i)
      QTest::qWait(10);
    QCOMPARE(colleagueRequests(h), before);
    QVERIFY(h.server->publish(sim::RealtimeServer::userChannel(kWs, kOwner),
                              QJsonObject{{QStringLiteral("payload"),
                                           QJsonObject{{QStringLiteral("kind"), QStringLiteral("team_read")}}}}) > 0);
    QVERIFY(h.waitFor([&] { return colleagueRequests(h) > before; }));
    // Read again, so that the request caused by the team event cannot count as the answer to the
    // reconcile.
    before = colleagueRequests(h);
    h.app->live()->reconcile(QStringLiteral("test"));
    QVERIFY(h.waitFor([&] { return colleagueRequests(h) > before; }));
    // Joined to the team channel, it polls at the platform's poll-with-realtime interval.
    before = colleagueRequests(h);
    h.pass(25);
    QCOMPARE(colleagueRequests(h), before);
  }
};

QTEST_GUILESS_MAIN(TeamWatcherTest)
#include "tst_team_watcher.moc"
