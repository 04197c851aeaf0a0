// Opening a workspace, the plan with its 5 s wait and its merge rules, switching with its
// confirmation, and the workspace list.
#include "Core/Realtime/InboxRealtime.h"
#include "ModelHarness.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;
// A route pattern, not a path: :id matches any workspace, so one fault covers the plans of all of
// them. setFault() and release() must be given the same text.
const QString kPlanRoute = QStringLiteral("/api/plans/workspace/:id/effective");
const QString kWsThree = QStringLiteral("ws-three");

// Sets just the two fields the tests use. Several switches pass an empty name because the id alone
// decides which workspace opens.
Workspace workspaceNamed(const QString& id, const QString& name) {
  Workspace w;
  w.id = id;
  w.name = name;
  return w;
}

// A held request stays unanswered until release() lets it go, which makes a slow plan without real
// waiting. Call this after signIn(), which itself waits for a loaded plan.
void holdPlans(sim::BackendSim& sim) {
  sim::Fault hold;
  hold.hold = true;
  sim.setFault(QStringLiteral("GET"), kPlanRoute, hold);
}

// Stands in for a running call. Both ways of hanging up pass through hangUpForQuit(), so hungUp
// counts them together, and busy() turns false after the first.
class FakeCall final : public CallControl {
public:
  bool running = true;
  int hungUp = 0;
  bool busy() const override { return running; }
  std::optional<QString> currentSessionId() const override { return std::nullopt; }
  void hangUpForQuit() override {
    ++hungUp;
    running = false;
  }
  QCoro::Task<void> hangUpBeforeSignOut() override {
    hangUpForQuit();
    co_return;
  }
  void showCallPage() override {}
};

// Takes the answer by value, so the coroutine holds its own copy and a later change of the test's
// variable cannot alter a question already answered.
QCoro::Task<bool> answer(bool confirmed) { co_return confirmed; }
} // namespace

class AppWorkspacesTest : public QObject {
  Q_OBJECT

  // Signed in as the owner with the two demo workspaces (three when asked), the first open.
  static void signIn(Harness& h, bool third = false) {
    h.addSecondWorkspace();
    if (third) {
      QJsonArray workspaces = h.fixture.sim().array(QStringLiteral("workspaces"));
      // The third workspace needs an entry in three tables of the simulator: the list, the plans
      // and the capabilities. The last two are copied from kWs, so it has the same rights as the
      // first.
      workspaces.append(QJsonObject{{QStringLiteral("id"), kWsThree},
                                    {QStringLiteral("name"), QStringLiteral("Third")},
                                    {QStringLiteral("members"), QJsonArray{kOwner}}});
      h.fixture.sim().data(QStringLiteral("workspaces")) = workspaces;
      // toObject() gives a copy, so the changed object has to be assigned back or the simulator
      // would not see the new entry.
      QJsonObject plans = h.fixture.sim().data(QStringLiteral("plans")).toObject();
      plans.insert(kWsThree, plans.value(kWs));
      h.fixture.sim().data(QStringLiteral("plans")) = plans;
      QJsonObject caps = h.fixture.sim().data(QStringLiteral("capabilities")).toObject();
      caps.insert(kWsThree, caps.value(kWs));
      h.fixture.sim().data(QStringLiteral("capabilities")) = caps;
    }
    h.storeSession(kOwner);
    // Fixes which workspace opens, so the tests can rely on kWs being the one they switch away
    // from.
    h.rememberWorkspace(kWs);
    h.make();
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    QCOMPARE(h.app->workspace()->id(), kWs);
    // On a busy machine the plan may come after the opening stopped waiting for it.
    QVERIFY(h.waitFor([&] { return h.app->workspace()->plan().state == WorkspacePlan::State::loaded; }, 30000));
  }

private Q_SLOTS:
  void aSlowPlanOpensTheWorkspaceAfterFiveSecondsWithTheGatesClosed() {
    Harness h(false);
    h.storeSession(kOwner);
    holdPlans(h.fixture.sim());
    AppModel& app = h.make();
    // Holds the virtual time at which the phase became SignedIn; while it is empty, the opening is
    // still waiting.
    std::optional<double> signedInAt;
    connect(app.session(), &SessionState::phaseChanged, app.session(), [&] {
      if (app.session()->phase() == Phase::SignedIn)
        signedInAt = h.time.clock.elapsed();
    });
    // Virtual time stands still until the plan is asked for (however long the answers before
    // it take on a busy machine), then moves to just before and to the end of the wait.
    auto starting = std::make_shared<Harness::Running>(Harness::Running{app.start()});
    Harness::runToEnd(starting);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }, 30000));
    const double asked = h.time.clock.elapsed();
    // With a wait of 5 s this stops at 4.9 s, where the opening must still be waiting. The next
    // advance of 0.1 s reaches the limit.
    testing::advance(h.time.clock, AppModel::kPlanWait - 0.1, 0.1);
    // Lets work that is already due finish, so a sign-in that came too early would be seen by the
    // next check.
    h.quiesce();
    QVERIFY(!signedInAt);
    testing::advance(h.time.clock, 0.1, 0.1);
    QVERIFY(h.waitFor([&] { return starting->done; }, 30000));
    QVERIFY(signedInAt);
    // The lower bound allows for rounding when the steps are added up, the upper one for a small
    // delay. For a wait of 5 s the accepted range is 4.999999 s to just under 5.05 s.
    QVERIFY2(*signedInAt - asked >= AppModel::kPlanWait - 1e-6 && *signedInAt - asked < AppModel::kPlanWait + 0.05,
             qPrintable(QString::number(*signedInAt - asked)));
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loading);
    // Contacts and calls need a loaded plan and stay closed while it is loading. The inbox does
    // not, so the user has somewhere to work.
    QVERIFY(!app.navigation()->isAllowed(Route::section(Route::Kind::Contacts)));
    QVERIFY(!app.navigation()->isAllowed(Route::section(Route::Kind::Calls)));
    QVERIFY(app.navigation()->isAllowed(Route::inbox(InboxFilter::pending)));
    // The store, the realtime client, presence and the shell run meanwhile.
    QVERIFY(app.cache()->lists() && app.live()->realtime() && app.live()->presence());

    h.pass(5);
    // Exactly one held request means that the plan was not asked for a second time while the first
    // was still pending. Its late answer opens the gates without a new opening.
    QCOMPARE(h.fixture.sim().release(QStringLiteral("GET"), kPlanRoute), 1);
    QVERIFY(h.waitFor([&] { return app.workspace()->plan().state == WorkspacePlan::State::loaded; }));
    QVERIFY(app.navigation()->isAllowed(Route::section(Route::Kind::Contacts)));
    QVERIFY(app.navigation()->isAllowed(Route::section(Route::Kind::Calls)));
  }

  // Two switches in a row while the first still waits for its plan: only the second
  // workspace gets a store, a realtime client, watchers and pollers, and what the first
  // workspace's realtime client still delivers reaches nobody.
  void onlyTheLastOfTwoQuickSwitchesOpens() {
    Harness h(false);
    signIn(h, true);
    AppModel& app = *h.app;
    // The old client must be connected before the switch, or it could not receive the event
    // published further down.
    QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected(); }));
    QList<InboxEvent> events;
    auto token = app.live()->inboxEvents.subscribe([&](const InboxEvent& e) { events.append(e); });

    h.fixture.sim().clearJournal();
    // From here on each plan request is held, so the first switch stops at its plan and can be
    // overtaken.
    holdPlans(h.fixture.sim());
    auto first = app.switchWorkspace(workspaceNamed(kWsTwo, QStringLiteral("Second Shop")));
    // No event loop has run since the call, so the phase and the new id are set before
    // switchWorkspace() first waits.
    QCOMPARE(app.session()->phase(), Phase::Launching);
    QCOMPARE(app.workspace()->id(), kWsTwo);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // The first workspace's client is still connected and delivers an event of its own.
    int oldClientEvents = 0;
    InboxRealtime* oldClient = app.live()->realtime();
    // The capture copies the old handler before the assignment replaces it, so the wrapper
    // forwards to the original and not to itself. The counter tells an event that was received and
    // dropped from one that never arrived.
    oldClient->onEvent = [&oldClientEvents, deliver = oldClient->onEvent](const InboxEvent& e) {
      ++oldClientEvents;
      if (deliver)
        deliver(e);
    };
    QVERIFY(h.server->publish(sim::RealtimeServer::inboxChannel(kWs),
                              QJsonObject{{QStringLiteral("type"), QStringLiteral("conversation.updated")},
                                          {QStringLiteral("payload"),
                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("c1")}}}}) > 0);
    // The old client received it, and it went no further.
    QVERIFY(h.waitFor([&] { return oldClientEvents == 1; }, 30000));
    QVERIFY(events.isEmpty());

    // New plan requests are answered normally again, so the second switch can complete while the
    // first is still unfinished.
    h.fixture.sim().clearFaults();
    QVERIFY(h.finish(app.switchWorkspace(workspaceNamed(kWsThree, QStringLiteral("Third")))));
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(app.workspace()->id(), kWsThree);
    QCOMPARE(AppSettings::load().workspaceId, std::optional<QString>(kWsThree));
    h.fixture.sim().release(QStringLiteral("GET"), kPlanRoute); // the first opening's plan comes late
    // Gives the pollers of the third workspace time to ask, and takes the first opening past its 5
    // s plan wait.
    h.pass(20);
    // The overtaken task must still come to an end, and do so without changing the open workspace.
    // It is moved because a task has a single owner.
    QVERIFY(h.finish(std::move(first)));
    QCOMPARE(app.workspace()->id(), kWsThree);
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loaded);

    // The second workspace was asked for its plan and nothing else.
    for (const sim::JournalEntry& e : h.fixture.sim().journal())
      if (QString::fromUtf8(e.rawTarget + e.body).contains(kWsTwo))
        QVERIFY2(e.path.startsWith(QLatin1String("/api/plans/workspace/")) ||
                     e.path.startsWith(QLatin1String("/api/workspaces/")) ||
                     e.path.endsWith(QLatin1String("/capabilities")),
                 qPrintable(QString::fromUtf8(e.rawTarget)));
    // The counterpart of the loop above: the services that stayed silent for the second workspace
    // must have asked for the third. The path doubles as the failure message.
    for (const char* path : {"/api/conversations/inbox-counts", "/api/call-center/queue", "/api/team-chat/colleagues",
                             "/api/operator-activity/heartbeat", "/api/realtime/operator-connect"})
      QVERIFY2(h.requestsNaming(kWsThree, QString::fromLatin1(path)) > 0, path);
    QCOMPARE(app.live()->presence()->workspaceId(), kWsThree);
    QCOMPARE(app.live()->callQueue()->workspaceId(), kWsThree);
    QCOMPARE(app.cache()->lists()->scope().workspaceId, kWsThree);
    QVERIFY(events.isEmpty());

    // The new workspace's own events arrive.
    QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected(); }));
    // The subscription was made before both switches and still gets this event, since inboxEvents
    // belongs to live() and not to the realtime client that was replaced.
    QVERIFY(h.server->publish(sim::RealtimeServer::inboxChannel(kWsThree),
                              QJsonObject{{QStringLiteral("type"), QStringLiteral("conversation.updated")},
                                          {QStringLiteral("payload"),
                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("c9")}}}}) > 0);
    QVERIFY(h.waitFor([&] { return events.size() == 1; }));
  }

  // The first of two switches waits for its account answer until the second has opened:
  // its late answer leaves the second workspace's presence and call-queue watcher running.
  void anOvertakenOpeningLeavesTheNewerOneAlone() {
    Harness h(false);
    signIn(h, true);
    AppModel& app = *h.app;
    const QString account = QStringLiteral("/api/account/me");
    sim::Fault late;
    late.hold = true;
    // Holds one account request only. The first switch gets stuck on it, while the second switch
    // is answered and can finish.
    late.times = 1;
    h.fixture.sim().setFault(QStringLiteral("GET"), account, late);
    auto first = app.switchWorkspace(workspaceNamed(kWsTwo, QStringLiteral("Second Shop")));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QVERIFY(h.finish(app.switchWorkspace(workspaceNamed(kWsThree, QStringLiteral("Third")))));
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QVERIFY(app.live()->presence() && app.live()->callQueue());
    // The addresses are kept so that the checks below can tell a service left alone from one that
    // was stopped and created again.
    PresenceService* presence = app.live()->presence();
    CallQueueWatcher* queue = app.live()->callQueue();

    h.pass(10);
    QCOMPARE(h.fixture.sim().release(QStringLiteral("GET"), account), 1);
    QVERIFY(h.finish(std::move(first)));
    QCOMPARE(app.workspace()->id(), kWsThree);
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(app.live()->presence(), presence);
    QCOMPARE(app.live()->callQueue(), queue);
    QCOMPARE(presence->workspaceId(), kWsThree);
    QCOMPARE(queue->workspaceId(), kWsThree);
    // And they still poll.
    h.fixture.sim().clearJournal();
    // Two intervals cover at least one poll wherever the timer stands at this moment.
    h.pass(2 * CallQueueWatcher::kInterval);
    QVERIFY(h.requestsNaming(kWsThree, QStringLiteral("/api/call-center/queue")) > 0);
  }

  void switchingResetsWhatBelongedToTheOldWorkspace() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    // Route, visitors and counts are first given values of their own. Otherwise the checks after
    // the switch would pass on defaults that nothing had reset.
    app.navigation()->setRoute(Route::section(Route::Kind::Contacts));
    app.counters()->setVisitorsOnline(4);
    QVERIFY(h.waitFor([&] { return app.counters()->counts().main.has_value(); }));
    QVERIFY(h.finish(app.switchWorkspace(workspaceNamed(kWsTwo, QString()))));
    QCOMPARE(app.navigation()->route(), Route::fallback());
    QCOMPARE(app.counters()->visitorsOnline(), 0);
    QCOMPARE(app.counters()->unread(), 0);
    // Row 1 is the second workspace, so the open mark has moved along with the switch.
    QCOMPARE(app.workspace()->workspaceList()->data(app.workspace()->workspaceList()->index(1),
                                                    WorkspaceListModel::OpenRole),
             QVariant(true));
    // Switching to the open workspace does nothing.
    h.fixture.sim().clearJournal();
    QVERIFY(h.finish(app.switchWorkspace(workspaceNamed(kWsTwo, QString()))));
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), 0);
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
  }

  void aSwitchDuringACallIsConfirmedFirst() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    FakeCall call;
    app.setCallControl(&call);
    // Nobody to ask: the call is never hung up by a switch.
    QVERIFY(h.finish(app.requestSwitchWorkspace(workspaceNamed(kWsTwo, QString()))));
    QCOMPARE(app.workspace()->id(), kWs);
    int asked = 0;
    bool confirm = false;
    // The callback reads confirm when it is asked, so the test can change the answer between
    // requests without setting a new callback.
    app.setSwitchConfirmation([&] {
      ++asked;
      return answer(confirm);
    });
    QVERIFY(h.finish(app.requestSwitchWorkspace(workspaceNamed(kWs, QString()))));
    QCOMPARE(asked, 0); // the open workspace: nothing to confirm
    QVERIFY(h.finish(app.requestSwitchWorkspace(workspaceNamed(kWsTwo, QString()))));
    QCOMPARE(asked, 1);
    QCOMPARE(app.workspace()->id(), kWs);
    QCOMPARE(call.hungUp, 0);
    confirm = true;
    // The accepted switch is asked about once more, then hangs up exactly once before the new
    // workspace is open. The refused one above left hungUp at 0.
    QVERIFY(h.finish(app.requestSwitchWorkspace(workspaceNamed(kWsTwo, QString()))));
    QCOMPARE(asked, 2);
    QCOMPARE(call.hungUp, 1);
    QCOMPARE(app.workspace()->id(), kWsTwo);
    // The call is destroyed before the harness, being declared after it, so the model must let go
    // of the pointer first.
    app.setCallControl(nullptr);
  }

  // Role and call-center visibility come from requests of their own beside the plan, so each can
  // fail alone. A failure keeps the value in force, and resetPlan() is what clears it.
  void planMerge() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    QCOMPARE(app.workspace()->plan().role, std::optional<QString>(QStringLiteral("owner")));
    QCOMPARE(app.workspace()->plan().callCenterVisible, std::optional<bool>(true));
    // The role and capability answers fail: the values in force stay.
    sim::Fault broken;
    broken.status = 500;
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/workspaces/:id/role"), broken);
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/call-center/capabilities"), broken);
    QVERIFY(h.finish(app.workspace()->loadPlan()));
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loaded);
    QCOMPARE(app.workspace()->plan().role, std::optional<QString>(QStringLiteral("owner")));
    QCOMPARE(app.workspace()->plan().callCenterVisible, std::optional<bool>(true));
    // A failed plan request while the plan is loaded only writes the line.
    h.fixture.sim().setFault(QStringLiteral("GET"), kPlanRoute, broken);
    // The state stays loaded here, while a first plan that fails ends as failed. A short outage
    // therefore does not close sections that are in use.
    QVERIFY(h.finish(app.workspace()->loadPlan()));
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loaded);
    QVERIFY(h.log().contains(QStringLiteral("[error] plan: ")));
    // After a reset the role is gone.
    app.workspace()->resetPlan();
    QCOMPARE(app.workspace()->plan().role, std::nullopt);
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loading);
  }

  void aFailedPlanIsAskedAgainAfterNineteenSeconds() {
    Harness h(false);
    h.storeSession(kOwner);
    sim::Fault broken;
    broken.status = 500;
    h.fixture.sim().setFault(QStringLiteral("GET"), kPlanRoute, broken);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::failed);
    // Later counts are compared with this one, so the test does not depend on how many plan
    // requests the start-up made.
    const int asked = h.requests(QStringLiteral("/api/plans/"));
    h.fixture.sim().clearFaults();
    // The plan poller runs every 20 s; the failed plan is due 19 s after its request.
    h.pass(21);
    QVERIFY(h.waitFor([&] { return app.workspace()->plan().state == WorkspacePlan::State::loaded; }));
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), asked + 1);
    // A loaded plan is not asked again before 179 s.
    h.pass(120);
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), asked + 1);
    // Counting from start-up, the poller ticks at 20, 40, 60 s and so on, and the plan loaded at
    // about 20 s. At 141 s it was some 121 s old, too fresh to be asked again. The tick at 200 s
    // finds it 180 s old, past the 179 s limit, and falls within the 211 s reached here.
    h.pass(70);
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), asked + 2);
  }

  void aPlanThatNoLongerAllowsTheRouteFallsBack() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    app.navigation()->setRoute(Route::section(Route::Kind::Calls));
    // Makes sure the plan allowed the route at first; if it had been refused already, the fallback
    // at the end would show nothing.
    QCOMPARE(app.navigation()->route().kind(), Route::Kind::Calls);
    // Each level is a copy, so the change is written back from the inside out: modules into the
    // plan, the plan into the table, the table into the simulator.
    QJsonObject plans = h.fixture.sim().data(QStringLiteral("plans")).toObject();
    QJsonObject plan = plans.value(kWs).toObject();
    QJsonObject modules = plan.value(QStringLiteral("modules")).toObject();
    modules.insert(QStringLiteral("call_center"), false);
    plan.insert(QStringLiteral("modules"), modules);
    plans.insert(kWs, plan);
    h.fixture.sim().data(QStringLiteral("plans")) = plans;
    // Loading the plan checks the current route again by itself; the test makes no call to
    // navigation.
    QVERIFY(h.finish(app.workspace()->loadPlan()));
    QCOMPARE(app.navigation()->route(), Route::fallback());
  }

  void refreshingTheListNeverReopens() {
    Harness h(false);
    signIn(h);
    AppModel& app = *h.app;
    // Created after the sign-in, so it counts only signals caused by the refreshes.
    QSignalSpy changed(app.workspace(), &WorkspaceState::workspaceChanged);
    QJsonArray workspaces = h.fixture.sim().array(QStringLiteral("workspaces"));
    QJsonObject first = workspaces.at(0).toObject();
    first.insert(QStringLiteral("name"), QStringLiteral("Renamed Shop"));
    workspaces.replace(0, first);
    h.fixture.sim().data(QStringLiteral("workspaces")) = workspaces;
    h.fixture.sim().clearJournal();
    QVERIFY(h.finish(app.workspace()->refreshWorkspaces()));
    QCOMPARE(app.workspace()->name(), QStringLiteral("Renamed Shop"));
    // The new name reaches the open workspace with one signal, and the zero plan requests below
    // show that it was not opened again.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), 0);
    // The same answer again changes nothing.
    QVERIFY(h.finish(app.workspace()->refreshWorkspaces()));
    QCOMPARE(changed.size(), 1);
    // The open workspace missing from the answer: only the list changes.
    workspaces.removeAt(0);
    h.fixture.sim().data(QStringLiteral("workspaces")) = workspaces;
    QVERIFY(h.finish(app.workspace()->refreshWorkspaces()));
    QCOMPARE(app.workspace()->id(), kWs);
    // Two workspaces less the removed one leave 1 in the list, although the open workspace is the
    // one that is gone from it.
    QCOMPARE(app.workspace()->workspaces().size(), 1);
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
  }

  void workspaceListChangesRowByRow() {
    WorkspaceListModel model;
    // Checks the model's rows and indexes on its signals and reports a mistake as a test failure.
    // It is attached before the first apply(), so that the first fill is checked too.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // The name is the id in capitals, so a gives A, and two lists built from the same ids compare
    // equal.
    const auto list = [](std::initializer_list<const char*> ids) {
      QList<Workspace> out;
      for (const char* id : ids)
        out.append(workspaceNamed(QString::fromLatin1(id), QString::fromLatin1(id).toUpper()));
      return out;
    };
    QVERIFY(model.apply(list({"a", "b", "c"})));
    // The spies start after the first fill and so see just the updates that follow.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    // An equal list gives false, which tells the caller that nothing changed.
    QVERIFY(!model.apply(list({"a", "b", "c"})));
    // From a, b, c to c, a, d one update has to remove b, add d and swap the order of a and c.
    // That swap is what must appear as a row move.
    QVERIFY(model.apply(list({"c", "a", "d"})));
    QCOMPARE(model.workspaces(), list({"c", "a", "d"}));
    // The same ids in the same order with one new name: the row stays in place and its data
    // changes.
    QList<Workspace> renamed = list({"c", "a", "d"});
    renamed[1].name = QStringLiteral("Alpha");
    QVERIFY(model.apply(renamed));
    QCOMPARE(model.data(model.index(1), WorkspaceListModel::NameRole).toString(), QStringLiteral("Alpha"));
    // A repeated id keeps its first row: the switcher never shows one workspace twice.
    QVERIFY(model.apply(list({"d", "d", "c"})));
    QCOMPARE(model.workspaces(), list({"d", "c"}));
    // The open row is found by its id, which stands at row 1 after the repeated d was dropped.
    model.setOpenId(QStringLiteral("c"));
    QCOMPARE(model.data(model.index(1), WorkspaceListModel::OpenRole), QVariant(true));
    QVERIFY(model.apply({}));
    // Even emptying the list went without a reset. A reset would make attached views drop their
    // selection and scroll position.
    QCOMPARE(resets.size(), 0);
    QVERIFY(moves.size() > 0);
    QVERIFY(changes.size() > 0);
  }
};

QTEST_GUILESS_MAIN(AppWorkspacesTest)
#include "tst_app_workspaces.moc"
