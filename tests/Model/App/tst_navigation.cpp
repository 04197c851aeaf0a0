// The route and its gate: plan, role, counts and the platform's sections.
#include "Core/Api/JSON.h"
#include "ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
WorkspacePlan plan(const char* json, const std::optional<QString>& role) {
  WorkspacePlan p = WorkspacePlan::parse(JSON::decode<JSONValue>(QByteArray(json)));
  // Role and these flags are not taken from the JSON but set after parsing, so the test rows
  // differ only in role and route.
  p.role = role;
  p.aiAgentEnabled = true;
  p.aiCustomerVisible = true;
  p.callCenterVisible = true;
  return p;
}

// The channels cover three cases: "whatsapp" is switched off, "telegram" is on, and "line" is not
// mentioned at all.
const char* kFull =
    "{\"features\": {\"inbox_team_chat\": true, \"inbox_needs_human\": true, \"inbox_ai_queue\": true},"
    " \"modules\": {\"contacts\": true, \"visitor_tracking\": true, \"call_center\": true, \"web_analytics\": true,"
    " \"email_inbox\": true}, \"channels\": {\"whatsapp\": false, \"telegram\": true}}";
} // namespace

class NavigationTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void isAllowed_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Route>("route");
    QTest::addColumn<bool>("allowed");
    // An empty role stands for no role. With loaded false the plan is never set and the role has
    // no effect.
    const QString owner = QStringLiteral("owner"), admin = QStringLiteral("admin"), agent = QStringLiteral("agent");
    // Without a plan the pending inbox is open already, while a section such as contacts stays
    // shut until the plan is there.
    QTest::newRow("pending while loading") << owner << false << Route::inbox(InboxFilter::pending) << true;
    QTest::newRow("contacts while loading") << owner << false << Route::section(Route::Kind::Contacts) << false;
    QTest::newRow("needs human") << agent << true << Route::inbox(InboxFilter::needsHuman) << true;
    // The plan has the AI queue feature, yet that alone does not open the route.
    // theAiQueueNeedsACountOrAutoAnswer() adds the count that does.
    QTest::newRow("ai without count or auto answer") << agent << true << Route::inbox(InboxFilter::ai) << false;
    // The route is spelled "WhatsApp" and the plan's key "whatsapp". The refusal shows that the
    // two are matched without regard to case.
    QTest::newRow("WhatsApp, admin") << admin << true << Route::channelInbox(QStringLiteral("WhatsApp")) << false;
    QTest::newRow("telegram, admin") << admin << true << Route::channelInbox(QStringLiteral("telegram")) << true;
    // A channel the plan does not mention is open to an admin: only an explicit false closes it.
    // The next two rows show that an agent, or a user without a role, is refused the same channel.
    QTest::newRow("a channel outside the plan, admin")
        << admin << true << Route::channelInbox(QStringLiteral("line")) << true;
    QTest::newRow("a channel, agent") << agent << true << Route::channelInbox(QStringLiteral("line")) << false;
    QTest::newRow("a channel, no role") << QString() << true << Route::channelInbox(QStringLiteral("line")) << false;
    QTest::newRow("colleagues") << agent << true << Route::section(Route::Kind::Colleagues) << true;
    QTest::newRow("calls") << agent << true << Route::section(Route::Kind::Calls) << true;
    QTest::newRow("email, owner") << owner << true << Route::section(Route::Kind::Email) << true;
    // The plan includes the email module, so this refusal and the one for analytics come from the
    // role alone.
    QTest::newRow("email, agent") << agent << true << Route::section(Route::Kind::Email) << false;
    QTest::newRow("analytics, agent") << agent << true << Route::section(Route::Kind::Analytics) << false;
    QTest::newRow("analytics, admin") << admin << true << Route::section(Route::Kind::Analytics) << true;
  }
  void isAllowed() {
    QFETCH(QString, role);
    QFETCH(bool, loaded);
    QFETCH(Route, route);
    QFETCH(bool, allowed);
    Harness h(false);
    AppModel& app = h.make();
    if (loaded)
      app.workspace()->setPlan(plan(kFull, role.isEmpty() ? std::nullopt : std::optional<QString>(role)));
    QCOMPARE(app.navigation()->isAllowed(route), allowed);
  }

  void theAiQueueNeedsACountOrAutoAnswer() {
    Harness h(false);
    AppModel& app = h.make();
    app.workspace()->setPlan(plan(kFull, QStringLiteral("agent")));
    QVERIFY(!app.navigation()->isAllowed(Route::inbox(InboxFilter::ai)));
    SidebarCounts counts;
    // A count of 0 keeps the queue shut just like no count at all. The 2 set below opens it, with
    // role and plan unchanged.
    counts.automated = 0;
    app.counters()->setCounts(counts);
    QVERIFY(!app.navigation()->isAllowed(Route::inbox(InboxFilter::ai)));
    counts.automated = 2;
    app.counters()->setCounts(counts);
    QVERIFY(app.navigation()->isAllowed(Route::inbox(InboxFilter::ai)));
  }

  void thePlatformClosesASectionThePlanHas() {
    Harness h(false);
    AppModel& app = h.make();
    app.workspace()->setPlan(plan(kFull, QStringLiteral("owner")));
    // Contacts must be the current route before the platform closes it. Then apply() alone has to
    // move the user to the fallback, with no further call to setRoute().
    app.navigation()->setRoute(Route::section(Route::Kind::Contacts));
    QVERIFY(app.navigation()->isAllowed(Route::section(Route::Kind::Contacts)));
    PlatformConfig config;
    config.sections.contacts = false;
    app.platform()->apply(config, true);
    QVERIFY(!app.navigation()->isAllowed(Route::section(Route::Kind::Contacts)));
    QCOMPARE(app.navigation()->route(), Route::fallback());
  }

  void routesAndPages() {
    QCOMPARE(Route::forPage(QStringLiteral("contacts")), Route::section(Route::Kind::Contacts));
    // Page names are matched with their case, so "Contacts" is unknown and leads to the fallback,
    // as a missing page does.
    QCOMPARE(Route::forPage(QStringLiteral("Contacts")), Route::fallback());
    QCOMPARE(Route::forPage(std::nullopt), Route::fallback());
    QCOMPARE(Route::forPage(QStringLiteral("analytics")), Route::section(Route::Kind::Analytics));
    QVERIFY(Route::inbox(InboxFilter::open) == Route::fallback());
    QVERIFY(!(Route::inbox(InboxFilter::spam) == Route::fallback()));
    QVERIFY(Route::channelInbox(QStringLiteral("sms")) == Route::channelInbox(QStringLiteral("sms")));
    // Unequal routes may share a hash in principle. This pair differs only in the channel, so
    // different hashes show that the channel goes into the hash.
    QVERIFY(qHash(Route::channelInbox(QStringLiteral("sms"))) != qHash(Route::channelInbox(QStringLiteral("bale"))));
  }

  void observersAreToldOnlyOfRealChanges() {
    Harness h(false);
    AppModel& app = h.make();
    Navigation* nav = app.navigation();
    QSignalSpy route(nav, &Navigation::routeChanged);
    QSignalSpy pendingCall(nav, &Navigation::pendingCallChanged);
    QSignalSpy phase(app.session(), &SessionState::phaseChanged);
    // A new Navigation already stands at the fallback, so setting it is no change and sends no
    // signal. The same holds for the Launching phase below.
    nav->setRoute(Route::fallback());
    QCOMPARE(route.size(), 0);
    nav->setRoute(Route::inbox(InboxFilter::resolved));
    nav->setRoute(Route::inbox(InboxFilter::resolved));
    QCOMPARE(route.size(), 1);
    app.session()->setPhase(SessionState::Phase::Launching);
    QCOMPARE(phase.size(), 0);
    // A pending call tells its observers at every assignment, the same pair too.
    nav->setPendingCall(Navigation::PendingCall{QStringLiteral("call-1"), true});
    nav->setPendingCall(Navigation::PendingCall{QStringLiteral("call-1"), true});
    QCOMPARE(pendingCall.size(), 2);
    QCOMPARE(nav->pendingCallId(), QStringLiteral("call-1"));
    QSignalSpy workspaces(app.workspace()->workspaceList(), &QAbstractItemModel::rowsInserted);
    Workspace w;
    w.id = QStringLiteral("w");
    app.workspace()->setWorkspaces({w});
    // The second, equal list inserts no rows, so views on the model keep their rows.
    app.workspace()->setWorkspaces({w});
    QCOMPARE(workspaces.size(), 1);
  }
};

QTEST_GUILESS_MAIN(NavigationTest)
#include "tst_navigation.moc"
