// The one owner of the running call: one call at a time, the answering claim, the plan
// gate, docking and the call bar, the call's page, and the hang-ups of quit, switch and
// sign-out through the application model.
#include "CallHarness.h"
#include "QtCallWindows.h"

#include <QSignalSpy>
#include <QTest>

using namespace call_testing;

namespace {
// JSON objects are values, so each level is copied, changed and put back from the inside out:
// channels into the plan, the plan into the plans, the plans into the simulator. The tests call
// this before signIn(), so that the signed-in app meets the changed plan.
void setPlanChannel(CallHarness& h, const QString& channel, bool on) {
  QJsonObject plans = h.fixture.sim().data(QStringLiteral("plans")).toObject();
  QJsonObject plan = plans.value(kWs).toObject();
  QJsonObject channels = plan.value(QStringLiteral("channels")).toObject();
  channels.insert(channel, on);
  plan.insert(QStringLiteral("channels"), channels);
  plans.insert(kWs, plan);
  h.fixture.sim().data(QStringLiteral("plans")) = plans;
}

// A request that meets this fault stays unanswered until the test releases it.
sim::Fault held() {
  sim::Fault f;
  f.hold = true;
  return f;
}
} // namespace

// Each test builds its own harness, so no call, route or request count carries over to the next. A
// slot ending in _data supplies the rows for the slot of the same name without the suffix, which
// then runs once per row.
class CallCoordinatorTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void oneCallAtATime() {
    CallHarness h;
    QtCallWindows windows;
    h.coordinator.setWindowHost(&windows);
    QVERIFY(h.signIn());
    // The last scripted read repeats, so the invitation stays pending and the call neither
    // connects nor ends during the test.
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    // Begins away from the inbox, so that the move made by the second start can be seen.
    h.app->navigation()->setRoute(Route::section(Route::Kind::Contacts));
    h.startCall();
    LiveCall* first = h.call();
    QVERIFY(first);
    QCOMPARE(first->name(), QStringLiteral("Maryam Rahimi"));
    QCOMPARE(first->workspaceId(), kWs);
    QCOMPARE(h.coordinator.presentation(), CallCoordinator::Presentation::docked);
    // A second start brings the running call's page to the front instead.
    h.startCall(QStringLiteral("audio"), QStringLiteral("c-1002"));
    QCOMPARE(h.call(), first);
    QCOMPARE(windows.mainShown, 1);
    // The refused start named c-1002, but the page shown belongs to the call that is running.
    QCOMPARE(h.app->navigation()->pendingConversation(), kConversation);
    QCOMPARE(h.app->navigation()->route(), Route::inbox(InboxFilter::open));
    // From an inbox or channel route the route stays.
    h.app->navigation()->setRoute(Route::inbox(InboxFilter::resolved));
    h.startCall(QStringLiteral("video"), QStringLiteral("c-1002"));
    QCOMPARE(h.app->navigation()->route(), Route::inbox(InboxFilter::resolved));
    // In its own window, the window comes to the front.
    h.coordinator.popOut();
    QCOMPARE(windows.opened.size(), 1);
    // Read after the pop-out, so whatever opening the window did to the counter does not matter
    // and only the next start is measured.
    const int fronts = windows.opened.first()->fronts();
    h.startCall(QStringLiteral("audio"), QStringLiteral("c-1002"));
    QCOMPARE(windows.opened.first()->fronts(), fronts + 1);
    QCOMPARE(h.call(), first);
    // Gives a wrongly sent request time to arrive. Of four starts only the first may have posted
    // an invitation.
    h.pass(1);
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-invitations")), 1);
  }

  void aNewCallClearsOneInItsPause() {
    CallHarness h;
    QtCallWindows windows;
    h.coordinator.setWindowHost(&windows);
    QVERIFY(h.signIn());
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    h.startCall();
    // Sharing ownership keeps the ended call alive, so its address cannot be reused and comparing
    // pointers later is meaningful.
    auto first = h.held();
    h.coordinator.popOut();
    first->hangUp();
    QVERIFY(h.coordinator.call());
    // In its pause the ended call still counts as a call for the answering claim.
    QVERIFY(!h.coordinator.beginAnswering());
    h.startCall(QStringLiteral("audio"), QStringLiteral("c-1002"));
    QVERIFY(h.call() && h.call() != first.get());
    QVERIFY(windows.opened.first()->closed());
    // The replaced call was in its own window, but that choice is not passed on to the new one.
    QCOMPARE(h.coordinator.presentation(), CallCoordinator::Presentation::docked);
    // The old call's pause ends later without touching the new call.
    h.pass(3);
    QVERIFY(h.call() && h.call() != first.get());
  }

  void theAnsweringClaim() {
    CallHarness h;
    QVERIFY(h.signIn());
    QSignalSpy answering(&h.coordinator, &CallCoordinator::answeringChanged);
    QVERIFY(h.coordinator.beginAnswering());
    QVERIFY(!h.coordinator.beginAnswering());
    QVERIFY(h.coordinator.busy());
    // No outbound call while an accept is in flight.
    h.startCall();
    QVERIFY(!h.call());
    h.coordinator.setAnswering(false);
    // One signal for the claim and one for giving it up. The refused second claim and the refused
    // start between them signal nothing.
    QCOMPARE(answering.size(), 2);
    // deskCall() makes the claim itself, and handing over the accepted call ends it. After that
    // the running call, no longer the claim, is what refuses another answer.
    QVERIFY(h.deskCall());
    QVERIFY(!h.coordinator.answering());
    QCOMPARE(h.coordinator.currentSessionId(), kDeskCall);
    QVERIFY(!h.coordinator.beginAnswering());
  }

  // The plan says voice where a call says audio. The last row checks that a missing channel blocks
  // only its own kind of call.
  void thePlanGatesOutboundCalls_data() {
    QTest::addColumn<QString>("missing");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("starts");
    QTest::newRow("voice off, audio call") << QStringLiteral("voice") << QStringLiteral("audio") << false;
    QTest::newRow("video off, video call") << QStringLiteral("video") << QStringLiteral("video") << false;
    QTest::newRow("video off, audio call") << QStringLiteral("video") << QStringLiteral("audio") << true;
  }
  void thePlanGatesOutboundCalls() {
    QFETCH(QString, missing);
    QFETCH(QString, channel);
    QFETCH(bool, starts);
    CallHarness h;
    setPlanChannel(h, missing, false);
    QVERIFY(h.signIn());
    h.startCall(channel);
    // Read straight after the start with no waiting, so the plan must be checked before a call is
    // made.
    QCOMPARE(h.call() != nullptr, starts);
  }

  void anAcceptedVideoCallWithoutVideoInThePlanIsAVoiceCall_data() {
    QTest::addColumn<bool>("videoInPlan");
    QTest::newRow("video in the plan") << true;
    QTest::newRow("no video in the plan") << false;
  }
  // The accepted demo call is a video call. Without video in the plan it is not refused but joins
  // as audio with the camera off, and it must still connect.
  void anAcceptedVideoCallWithoutVideoInThePlanIsAVoiceCall() {
    QFETCH(bool, videoInPlan);
    CallHarness h;
    setPlanChannel(h, QStringLiteral("video"), videoInPlan);
    QVERIFY(h.signIn());
    QVERIFY(h.deskCall(QStringLiteral("call-2102")));
    QCOMPARE(h.call()->channel(), videoInPlan ? QStringLiteral("video") : QStringLiteral("audio"));
    QCOMPARE(h.call()->isCameraOn(), videoInPlan);
    QVERIFY(h.connected());
  }

  void docking() {
    CallHarness h;
    QtCallWindows windows;
    h.coordinator.setWindowHost(&windows);
    QVERIFY(h.signIn());
    QVERIFY(!h.coordinator.showsCallBar());
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    h.startCall();
    LiveCall* call = h.call();
    QCOMPARE(h.coordinator.docksHere(kConversation), call);
    QCOMPARE(h.coordinator.docksHere(QStringLiteral("c-1002")), nullptr);
    QCOMPARE(h.coordinator.docksHere(std::nullopt), nullptr);
    // A conversation's id never docks in the desk, because the kind of call has to match as well
    // as the id.
    QCOMPARE(h.coordinator.docksHereDesk(kConversation), nullptr);
    QCOMPARE(h.coordinator.docksInConversation(QString()), nullptr);
    // The call bar shows while no docked panel is on screen.
    QSignalSpy bar(&h.coordinator, &CallCoordinator::showsCallBarChanged);
    QVERIFY(h.coordinator.showsCallBar());
    h.coordinator.panelAppeared();
    QVERIFY(!h.coordinator.showsCallBar());
    // A second panel may appear before the first has gone, so panels are counted. The count runs
    // 1, 2, 1, 0, and the bar returns only at 0.
    h.coordinator.panelAppeared();
    h.coordinator.panelDisappeared();
    QVERIFY(!h.coordinator.showsCallBar());
    h.coordinator.panelDisappeared();
    QVERIFY(h.coordinator.showsCallBar());
    QSignalSpy panels(&h.coordinator, &CallCoordinator::dockedPanelsChanged);
    // One disappearance too many leaves the count at 0 instead of going below it, and sends no
    // signal. A negative count would keep the bar visible when the next panel appears.
    h.coordinator.panelDisappeared();
    QCOMPARE(h.coordinator.dockedPanels(), 0);
    QCOMPARE(panels.size(), 0);
    // One change when the first panel appeared and one when the last left. The steps between 1 and
    // 2 change nothing.
    QCOMPARE(bar.size(), 2);
    // In its own window it docks nowhere and the bar hides.
    h.coordinator.popOut();
    QCOMPARE(h.coordinator.docksHere(kConversation), nullptr);
    QVERIFY(!h.coordinator.showsCallBar());
    h.coordinator.dockBack();
    QCOMPARE(h.coordinator.docksHere(kConversation), call);
    // An ended call in its pause still docks.
    call->hangUp();
    QCOMPARE(h.coordinator.docksHere(kConversation), call);
  }

  void aDeskCallDocksInTheDeskAndOpensItsPage() {
    CallHarness h;
    QtCallWindows windows;
    h.coordinator.setWindowHost(&windows);
    QVERIFY(h.signIn());
    QVERIFY(h.deskCall());
    QCOMPARE(h.coordinator.docksHereDesk(kDeskCall), h.call());
    // The same id asked for as a conversation docks nothing, since this is a desk call.
    QCOMPARE(h.coordinator.docksHere(kDeskCall), nullptr);
    QSignalSpy pending(h.app->navigation(), &Navigation::pendingCallChanged);
    h.coordinator.showCallPage();
    QCOMPARE(windows.mainShown, 1);
    QCOMPARE(pending.size(), 1);
    QCOMPARE(h.app->navigation()->pendingCallId(), kDeskCall);
    // The page is opened only to show the call. The navigation must not also ask for it to be
    // answered.
    QVERIFY(!h.app->navigation()->pendingCallAnswer());
    QCOMPARE(h.app->navigation()->route(), Route::section(Route::Kind::Calls));
  }

  // The ids of the panes that dock the call notify as the call starts, pops out, docks back
  // and is let go after its pause.
  void theDockedIds_data() {
    QTest::addColumn<bool>("desk");
    QTest::newRow("a conversation call") << false;
    QTest::newRow("a desk call") << true;
  }
  // One body serves both kinds of call. The desk flag picks the spy and the getter for the pane
  // that should dock it, and the other pane must stay empty and silent.
  void theDockedIds() {
    QFETCH(bool, desk);
    CallHarness h;
    QtCallWindows windows;
    h.coordinator.setWindowHost(&windows);
    QVERIFY(h.signIn());
    QSignalSpy conversation(&h.coordinator, &CallCoordinator::dockedConversationIdChanged);
    QSignalSpy deskCall(&h.coordinator, &CallCoordinator::dockedDeskCallIdChanged);
    QSignalSpy& changes = desk ? deskCall : conversation;
    const auto docked = [&] { return desk ? h.coordinator.dockedDeskCallId() : h.coordinator.dockedConversationId(); };
    const QString id = desk ? kDeskCall : kConversation;
    QCOMPARE(docked(), QString());
    if (desk) {
      QVERIFY(h.deskCall());
    } else {
      h.script(QJsonArray{read(QStringLiteral("pending"))});
      h.startCall();
    }
    QCOMPARE(docked(), id);
    QCOMPARE(changes.size(), 1);
    // The other pane never docks it.
    QCOMPARE(desk ? h.coordinator.dockedConversationId() : h.coordinator.dockedDeskCallId(), QString());
    QCOMPARE((desk ? conversation : deskCall).size(), 0);
    h.coordinator.popOut();
    QCOMPARE(docked(), QString());
    h.coordinator.dockBack();
    QCOMPARE(docked(), id);
    // One change each for the start, the pop-out and the dock-back.
    QCOMPARE(changes.size(), 3);
    // An ended call docks through its pause, then nowhere.
    h.call()->hangUp();
    QCOMPARE(docked(), id);
    // Longer than the ended call's pause, so the coordinator has let go of it. That adds the
    // fourth change, while the hang-up itself added none.
    h.pass(6);
    QCOMPARE(h.call(), nullptr);
    QCOMPARE(docked(), QString());
    QCOMPARE(changes.size(), 4);
  }

  void hangingUpBeforeSignOutWaitsAtMostThreeSeconds() {
    CallHarness h;
    QVERIFY(h.signIn());
    // No call: at once.
    QVERIFY(h.finish(h.coordinator.hangUpBeforeSignOut(), 0));
    QVERIFY(h.joinedCall(QStringLiteral("cs-slow")));
    auto call = h.held();
    // Holding the answer to the hang-up makes the wait run into its limit instead of finishing
    // early.
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/calls/:id/hangup"), held());
    struct Done {
      bool value = false;
    };
    // Shared between the test and the coroutine, so the flag stays valid for whichever of them
    // lasts longer.
    auto done = std::make_shared<Done>();
    // The lambda captures nothing and takes parameters instead. Parameters are kept in the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    auto waiting = [](CallCoordinator& c, std::shared_ptr<Done> d) -> QCoro::Task<void> {
      auto hanging = c.hangUpBeforeSignOut();
      co_await std::move(hanging);
      d->value = true;
    }(h.coordinator, done);
    // The call ends locally at once, before the server has answered.
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::hungUp));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // The limit of three seconds is bracketed: still waiting after 2.8, finished after 3.2.
    h.pass(2.8, 0.1);
    QVERIFY(!done->value);
    h.pass(0.4, 0.1);
    QVERIFY(done->value);
    // The notice goes on in the background.
    h.fixture.sim().clearFaults();
    // A result of 1 shows that the request was still held, so the limit stopped the waiting and
    // not the request.
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/calls/:id/hangup")), 1);
    h.pass(3);
    QCOMPARE(h.call(), nullptr);
    // An ended call: at once.
    QVERIFY(h.finish(h.coordinator.hangUpBeforeSignOut(), 0));
  }

  void quittingAHandedOnCallTellsNothing() {
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.deskCall());
    QVERIFY(h.connected());
    auto transferring = h.call()->transfer(std::nullopt, QStringLiteral("dep-billing"), QStringLiteral("Billing"), {});
    // A transfer that gave no result counts as failed.
    QVERIFY(h.resultOf(std::move(transferring)).value_or(false));
    auto call = h.held();
    h.coordinator.hangUpForQuit();
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::transferred));
    // Repeating the hang-up on the ended call must change nothing and send nothing.
    h.coordinator.hangUpForQuit();
    h.pass(3);
    // The call now belongs to the other department, and an end request would cut it off there.
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/call-2101/end")), 0);
  }

  void signingOutHangsUp() {
    CallHarness h;
    QVERIFY(h.signIn());
    QCOMPARE(h.app->callControl(), &h.coordinator);
    QVERIFY(h.joinedCall(QStringLiteral("cs-bye")));
    auto call = h.held();
    QVERIFY(h.finish(h.app->signOut(), 10));
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::hungUp));
    // Exactly one, so sign-out neither skips the notice nor sends it twice.
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/calls/cs-bye/hangup")), 1);
  }

  void switchingWorkspaceHangsUp() {
    CallHarness h;
    // Added before signing in, so that the account has a workspace to switch to.
    h.addSecondWorkspace();
    QVERIFY(h.signIn());
    QVERIFY(h.deskCall());
    QVERIFY(h.coordinator.busy());
    auto call = h.held();
    Workspace other;
    other.id = kWsTwo;
    other.name = QStringLiteral("Second Shop");
    QVERIFY(h.finish(h.app->switchWorkspace(other), 10));
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::hungUp));
    // Time for the request to go out. A desk call is ended at the call center's own address, not
    // at the hang-up address used for conversation calls.
    h.pass(1);
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/call-2101/end")), 1);
  }

  // The dash is written as an escape, so the expected text does not depend on the source file's
  // encoding. An audio call is titled as a voice call.
  void theWindowTitle_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("title");
    QTest::newRow("video") << QStringLiteral("video") << QStringLiteral("Maryam Rahimi \u2014 Video call");
    QTest::newRow("audio") << QStringLiteral("audio") << QStringLiteral("Maryam Rahimi \u2014 Voice call");
  }
  void theWindowTitle() {
    QFETCH(QString, channel);
    QFETCH(QString, title);
    CallHarness h;
    QVERIFY(h.signIn());
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    h.startCall(channel);
    QCOMPARE(CallCoordinator::windowTitle(*h.call(), h.app->preferences()->strings()), title);
  }
};

// Needs a GUI application, because QtCallWindows opens real QWindows and asks for the primary
// screen.
QTEST_MAIN(CallCoordinatorTest)
#include "tst_call_coordinator.moc"
