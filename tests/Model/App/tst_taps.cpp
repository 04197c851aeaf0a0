// Notification taps and routing: clicks from the notification service reach the right
// workspace and conversation (also one made while the application launches, and one for
// another workspace), pages and calls go through the gates.
#include "FakeNotifications.h"
#include "FrameFakes.h"
#include "ModelHarness.h"
#include "Services/Detach.h"

#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;
using Info = Notifier::UserInfo;
// The launch test holds and releases this same pattern; if the two differed, start() would stay
// stuck on the held read.
const QString kPlanRoute = QStringLiteral("/api/plans/workspace/:id/effective");

// Keys go in exactly as written and are not checked, so a misspelt key gives a tap that means
// something else.
Info info(std::initializer_list<std::pair<QString, QString>> pairs) {
  Info out;
  for (const auto& [k, v] : pairs)
    out.insert(k, v);
  return out;
}
} // namespace

// Each test, and each row of routing, gets its own daemon from init(). Some tests post through the
// notifier and click in the daemon, which covers the way back into the app; others hand a payload
// straight to Navigation::open() and cover only the routing rules.
class TapsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> daemon;

  // Posts a notification carrying `userInfo` and clicks it in the notification service.
  uint post(AppModel& app, const Info& userInfo) {
    // Counted before show(), so the wait ends on this notification and not on an earlier one: with
    // one already posted, before is 1 and the wait needs 2. A timeout returns 0 in place of an id.
    const int before = int(daemon->calls().size());
    app.notifier().show(QStringLiteral("title"), std::nullopt, QStringLiteral("body"), true, userInfo);
    if (!QTest::qWaitFor([&] { return daemon->calls().size() > before; }, 5000))
      return 0;
    return daemon->calls().last().id;
  }
  // "default" is the action key that the desktop notification specification uses for a click on
  // the notification itself. Callers wait for the effect instead of checking at once.
  void click(uint id) { Q_EMIT daemon->fake().ActionInvoked(id, QStringLiteral("default")); }

  // The stored session and the second workspace are in place before start(), which then opens kWs
  // with no login step. kWsTwo serves as the target of a switch.
  static void signIn(Harness& h, FakeWindows& windows) {
    h.addSecondWorkspace();
    h.storeSession(kOwner);
    h.make().setWindowControl(&windows);
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    QCOMPARE(h.app->workspace()->id(), kWs);
  }

private Q_SLOTS:
  void init() {
    daemon = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(daemon->registered());
  }
  void cleanup() { daemon.reset(); }

  void aClickRoutesToItsConversation() {
    Harness h(false);
    FakeWindows windows;
    signIn(h, windows);
    AppModel& app = *h.app;
    // Contacts is not an inbox route, so ending on Route::fallback() shows that the tap itself
    // moved the route.
    app.navigation()->setRoute(Route::section(Route::Kind::Contacts));
    windows.visible = false;
    click(post(app,
               info({{QStringLiteral("workspace"), kWs}, {QStringLiteral("conversation"), QStringLiteral("c-1001")}})));
    QVERIFY(h.waitFor([&] { return app.navigation()->pendingConversation().has_value(); }));
    QCOMPARE(app.navigation()->pendingConversationText(), QStringLiteral("c-1001"));
    QCOMPARE(app.navigation()->route(), Route::fallback());
    QCOMPARE(windows.shownMain, 1);
  }

  // The tap names kWsTwo while kWs is open, so the conversation has to survive the switch. The new
  // workspace is also saved in the preferences.
  void aClickForAnotherWorkspaceSwitchesThenRoutes() {
    Harness h(false);
    FakeWindows windows;
    signIn(h, windows);
    AppModel& app = *h.app;
    click(post(
        app, info({{QStringLiteral("workspace"), kWsTwo}, {QStringLiteral("conversation"), QStringLiteral("c-77")}})));
    QVERIFY(h.waitFor([&] { return app.workspace()->id() == kWsTwo; }));
    // The new id alone does not prove that the switch has finished, so the phase is awaited as
    // well before the conversation is read.
    QVERIFY(h.drive([&] { return app.session()->phase() == Phase::SignedIn; }, 30, 0.25));
    QVERIFY(h.waitFor([&] { return app.navigation()->pendingConversationText() == QLatin1String("c-77"); }));
    // No confirmation is asked: no call runs.
    QCOMPARE(app.preferences()->settings().workspaceId, std::optional<QString>(kWsTwo));
  }

  // The tap asks for another workspace, yet the app only shows the call page: the workspace stays
  // kWs and no conversation becomes pending.
  void aClickDuringACallBringsTheCallForward() {
    Harness h(false);
    FakeWindows windows;
    signIn(h, windows);
    AppModel& app = *h.app;
    FakeCall call;
    call.answering = true; // an accept in flight counts too
    app.setCallControl(&call);
    click(post(
        app, info({{QStringLiteral("workspace"), kWsTwo}, {QStringLiteral("conversation"), QStringLiteral("c-77")}})));
    QVERIFY(h.waitFor([&] { return call.shownPage == 1; }));
    // Leaves time for a late switch to show; checked at once, the next two checks could pass too
    // early.
    h.pass(2);
    QCOMPARE(app.workspace()->id(), kWs);
    QVERIFY(!app.navigation()->pendingConversation());
    // The tap is not remembered for later.
    call.answering = false;
    // A stored tap would be free to run now that the call is gone, so it gets the time to do so.
    h.pass(2);
    QVERIFY(!app.navigation()->pendingConversation());
    // The fake call is declared after h and is destroyed before it, so the app must let go of the
    // pointer here.
    app.setCallControl(nullptr);
  }

  // A held plan request stops start() halfway, which gives a steady Launching phase to click in.
  // Both clicks show the window, but just the last one is kept for the replay.
  void theLatestClickDuringLaunchIsReplayedOnceTheWorkspaceOpens() {
    Harness h(false);
    h.addSecondWorkspace();
    h.storeSession(kOwner);
    FakeWindows windows;
    AppModel& app = h.make();
    app.setWindowControl(&windows);
    app.notifier().registerNotifications(false);
    const uint first = post(app, info({{QStringLiteral("conversation"), QStringLiteral("c-1")}}));
    const uint second =
        post(app, info({{QStringLiteral("workspace"), kWs}, {QStringLiteral("conversation"), QStringLiteral("c-2")}}));
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), kPlanRoute, hold);
    // Turns true when start() has finished, despite its name. It is shared so that the coroutine
    // and the test see the same flag.
    auto starting = std::make_shared<bool>(false);
    detach(&app, QStringLiteral("start"), [starting](QPointer<AppModel> a) -> QCoro::Task<> {
      auto task = a->start();
      co_await std::move(task);
      *starting = true;
    });
    // One held request means that start() has reached the plan read and is waiting there.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QCOMPARE(app.session()->phase(), Phase::Launching);
    // Attached before the clicks so that a change made by either is counted: 0 while launching, 1
    // after the replay. A 2 would mean that c-1 was opened on the way.
    QSignalSpy pending(app.navigation(), &Navigation::pendingConversationChanged);
    click(first);
    click(second);
    // Both clicks must have arrived before the spy is read, and the two window requests prove
    // that.
    QVERIFY(h.waitFor([&] { return windows.shownMain == 2; }));
    QCOMPARE(pending.size(), 0);
    // The fault is cleared first so that a further plan request is not held; release() then lets
    // the waiting one through.
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), kPlanRoute);
    QVERIFY(h.drive([&] { return *starting; }, 30, 0.25));
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(app.navigation()->pendingConversationText(), QStringLiteral("c-2"));
    QCOMPARE(pending.size(), 1);
    QVERIFY(!app.navigation()->pendingOpen());
  }

  // Unlike during launch, the tap is dropped: pendingOpen() stays empty, so a later sign-in has
  // nothing to replay.
  void aClickWhileSignedOutOnlyShowsTheWindow() {
    Harness h(false);
    FakeWindows windows;
    AppModel& app = h.make();
    app.setWindowControl(&windows);
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    windows.visible = false;
    app.navigation()->open(info({{QStringLiteral("conversation"), QStringLiteral("c-1")}}));
    QCOMPARE(windows.shownMain, 1);
    QVERIFY(!app.navigation()->pendingOpen());
    QVERIFY(!app.navigation()->pendingConversation());
  }

  // Each row gives the payload, the route before and after, the conversation and call left
  // pending, and how often the settings window is asked for.
  void routing_data() {
    QTest::addColumn<Info>("tap");
    QTest::addColumn<Route>("from");
    QTest::addColumn<Route>("to");
    QTest::addColumn<QString>("conversation");
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("settings");
    const Route resolved = Route::inbox(InboxFilter::resolved);
    const Route contacts = Route::section(Route::Kind::Contacts);
    const Route calls = Route::section(Route::Kind::Calls);
    const Route colleagues = Route::section(Route::Kind::Colleagues);
    const Route sms = Route::channelInbox(QStringLiteral("sms"));
    const QString c = QStringLiteral("conversation"), p = QStringLiteral("page");
    QTest::newRow("a conversation keeps an inbox filter")
        << info({{c, QStringLiteral("c-1")}}) << resolved << resolved << "c-1"
        << "" << 0;
    QTest::newRow("a conversation keeps a channel") << info({{c, QStringLiteral("c-1")}}) << sms << sms << "c-1"
                                                    << "" << 0;
    QTest::newRow("a conversation leaves contacts")
        << info({{c, QStringLiteral("c-1")}}) << contacts << Route::fallback() << "c-1"
        << "" << 0;
    QTest::newRow("the conversation wins over the page")
        << info({{p, QStringLiteral("contacts")}, {c, QStringLiteral("c-1")}}) << resolved << resolved << "c-1"
        << "" << 0;
    QTest::newRow("an empty workspace counts as this one")
        << info({{QStringLiteral("workspace"), QString()}, {p, QStringLiteral("visitors")}}) << resolved
        << Route::section(Route::Kind::Visitors) << ""
        << "" << 0;
    QTest::newRow("a colleague") << info({{QStringLiteral("colleague"), kAgent}}) << resolved << colleagues << ""
                                 << "" << 0;
    QTest::newRow("calls without a call") << info({{p, QStringLiteral("calls")}}) << resolved << calls << ""
                                          << "" << 0;
    QTest::newRow("calls with a call") << info({{p, QStringLiteral("calls")},
                                                {QStringLiteral("call"), QStringLiteral("call-9")}})
                                       << resolved << calls << ""
                                       << "call-9" << 0;
    // Page names are matched with their case. Starting on contacts makes this visible: both a
    // match and an ignored tap would end on contacts, not on the fallback.
    QTest::newRow("a page name in capitals")
        << info({{p, QStringLiteral("Contacts")}}) << contacts << Route::fallback() << ""
        << "" << 0;
    QTest::newRow("settings keeps the route") << info({{p, QStringLiteral("settings")}}) << contacts << contacts << ""
                                              << "" << 1;
    // An unknown workspace cancels the whole tap: its page is not opened in the current workspace
    // either.
    QTest::newRow("an unknown workspace")
        << info({{QStringLiteral("workspace"), QStringLiteral("ws-gone")}, {p, QStringLiteral("calls")}}) << resolved
        << resolved << ""
        << "" << 0;
    QTest::newRow("nothing") << Info() << resolved << resolved << ""
                             << "" << 0;
  }
  // Runs one row on a fresh signed-in app. No row may change the workspace, and each one shows the
  // main window once, even the empty tap.
  void routing() {
    QFETCH(Info, tap);
    QFETCH(Route, from);
    QFETCH(Route, to);
    QFETCH(QString, conversation);
    QFETCH(QString, call);
    QFETCH(int, settings);
    Harness h(false);
    FakeWindows windows;
    signIn(h, windows);
    AppModel& app = *h.app;
    QList<QString> colleagueRequests;
    // Subscribed before open(), so a request sent during that call is counted.
    auto token = app.navigation()->colleagueRequests.subscribe([&](const QString& id) { colleagueRequests << id; });
    app.navigation()->setRoute(from);
    app.navigation()->open(tap);
    h.pass(1);
    QCOMPARE(app.workspace()->id(), kWs);
    QCOMPARE(app.navigation()->route(), to);
    QCOMPARE(app.navigation()->pendingConversationText(), conversation);
    QCOMPARE(app.navigation()->pendingCallId(), call);
    // Opening a call from a tap leaves it pending without asking to answer it.
    QVERIFY(!app.navigation()->pendingCallAnswer());
    QCOMPARE(windows.shownSettings, settings);
    // The expected count follows from the target route: 1 for the colleague row, 0 for the others.
    QCOMPARE(colleagueRequests.size(), to == Route::section(Route::Kind::Colleagues) ? 1 : 0);
    QCOMPARE(windows.shownMain, 1);
  }

  void gatedTapsWhileThePlanIsClosed() {
    Harness h(false);
    FakeWindows windows;
    signIn(h, windows);
    AppModel& app = *h.app;
    // A plan without team chat and without the call center.
    WorkspacePlan plan = app.workspace()->plan();
    // The plan is edited as a local copy and takes effect with setPlan(); insert() replaces a
    // value that is already there.
    plan.features.insert(QStringLiteral("inbox_team_chat"), false);
    plan.modules.insert(QStringLiteral("call_center"), false);
    app.workspace()->setPlan(plan);
    // The two blocked taps below must leave this route as it is.
    app.navigation()->setRoute(Route::inbox(InboxFilter::pending));
    QueueEntry ringing;
    ringing.id = QStringLiteral("q-9");
    // The tap below carries call-9, which is this session id and not the entry's own id, q-9.
    ringing.callSessionId = QStringLiteral("call-9");
    app.calls()->setRinging(ringing);
    // A colleague tap without team chat does nothing, and tries no other key.
    app.navigation()->open(
        info({{QStringLiteral("colleague"), kAgent}, {QStringLiteral("page"), QStringLiteral("visitors")}}));
    QCOMPARE(app.navigation()->route(), Route::inbox(InboxFilter::pending));
    QVERIFY(!app.navigation()->pendingColleague());
    // A call without the call center: the route stays, the offer still ends.
    app.navigation()->open(
        info({{QStringLiteral("page"), QStringLiteral("calls")}, {QStringLiteral("call"), QStringLiteral("call-9")}}));
    QCOMPARE(app.navigation()->route(), Route::inbox(InboxFilter::pending));
    QVERIFY(!app.calls()->isRinging());
    QCOMPARE(app.navigation()->pendingCallId(), QString());
    // A page that is not allowed falls back.
    app.navigation()->openPage(QStringLiteral("calls"));
    // The call tap above left the route alone, while openPage() with the same closed page moves
    // it.
    QCOMPARE(app.navigation()->route(), Route::fallback());
  }
};

// Runs without a GUI application, so windows are represented by the counters in FakeWindows.
QTEST_GUILESS_MAIN(TapsTest)
#include "tst_taps.moc"
