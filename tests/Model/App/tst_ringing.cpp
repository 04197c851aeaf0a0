// Ringing and handed-over calls against the simulator's call desk on virtual time: one
// offer at a time with its chime, the next recent call, declining, the hand-over card with
// its chime and notification, joining it.
#include "FakeNotifications.h"
#include "FrameFakes.h"
#include "ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;
const QString kQueue = QStringLiteral("/api/call-center/queue");

// Records when a chime would sound instead of playing it. The installed callback keeps a pointer
// to this object, so it must not be copied or moved while the app can still chime.
struct Chimes {
  QList<double> at; // virtual seconds
  void install(AppModel& app) {
    app.calls()->setChime([this] { at.append(Clock::shared().elapsed()); });
  }
};
} // namespace

class RingingTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> daemon;

  // Signed in as the owner, the queue watched (its first poll takes the queue silently).
  static bool signIn(Harness& h, Chimes& chimes) {
    // The demo's queued calls are dated in the future of the virtual clock: gone.
    emptyQueue(h.fixture.sim());
    // The order matters: the queue is emptied and the session stored before the start, and the
    // chime recorder is installed between make() and start(), so that no chime is missed.
    h.storeSession(kOwner);
    AppModel& app = h.make();
    chimes.install(app);
    // Waiting for the watch to begin is what makes a caller added afterwards count as new. One
    // that was already there at the first poll would not ring.
    return h.start() && app.session()->phase() == Phase::SignedIn &&
           h.waitFor([&] { return h.log().contains(QStringLiteral("[calls] watching queue, ")); });
  }
  // Lets virtual time run until `done`, a poll at a time.
  static bool until(Harness& h, const std::function<bool()>& done, double maxSeconds = 30) {
    // The condition is checked before time moves, so nothing passes if it already holds. The
    // default of 30 s allows 60 steps of 0.5 s, and the result is the condition after the last
    // step.
    for (double t = 0; t < maxSeconds && !done(); t += 0.5)
      h.pass(0.5, 0.25);
    return done();
  }
  // Callers are dated by the virtual clock, the same clock that measures their age.
  static QDateTime now() { return Clock::shared().now(); }

private Q_SLOTS:
  void init() {
    // A new daemon for each test function and data row, so notifications of one never show up in
    // the count of another.
    daemon = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(daemon->registered());
  }
  void cleanup() { daemon.reset(); }

  void anOfferChimesAtOnceThenEveryTwoAndAHalfSecondsForFortyFive() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    CallOffers* offers = h.app->calls();
    QSignalSpy ringing(offers, &CallOffers::ringingChanged);
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    QVERIFY(until(h, [&] { return offers->isRinging(); }));
    QCOMPARE(offers->ringingCallId(), QStringLiteral("cs-a"));
    QCOMPARE(offers->ringingCaller(), QStringLiteral("Caller cs-a"));
    QCOMPARE(chimes.at.size(), 1);
    // The moment of the offer depends on when the poll finds the caller, so the times are compared
    // relative to the first chime.
    const double start = chimes.at.first();
    // 60 s go well past the limit of 45 s. 45 / 2.5 makes 18 repeats, and the chime at 0 makes 19.
    h.pass(60, 0.25);
    // 0, 2.5, ..., 45: nineteen chimes, none after.
    QCOMPARE(chimes.at.size(), 19);
    for (int i = 0; i < chimes.at.size(); ++i)
      QVERIFY2(qAbs(chimes.at[i] - start - 2.5 * i) < 0.01, qPrintable(QString::number(chimes.at[i] - start)));
    QVERIFY(!offers->chiming());
    // Still offered, silently, while the call waits.
    QVERIFY(offers->isRinging());
    // The end of the chiming does not count as a change of the ringing: the one signal is from the
    // offer itself.
    QCOMPARE(ringing.size(), 1);
  }

  void oneOfferAtATimeAndTheNextRecentCallWhenItLeaves_data() {
    QTest::addColumn<double>("secondAge");
    QTest::addColumn<bool>("offered");
    QTest::newRow("young") << 0.0 << true;
    QTest::newRow("older than 45 s") << 50.0 << false;
  }
  void oneOfferAtATimeAndTheNextRecentCallWhenItLeaves() {
    QFETCH(double, secondAge);
    QFETCH(bool, offered);
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    CallOffers* offers = h.app->calls();
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    // With an age of 50 the second caller has already waited longer than 45 s when it joins the
    // queue. It is still waiting when the first leaves, but is not offered any more.
    callerWaits(h.fixture.sim(), QStringLiteral("cs-b"), now().addMSecs(qint64(-secondAge * 1000)));
    QVERIFY(until(h, [&] { return offers->isRinging(); }));
    QCOMPARE(offers->ringingCallId(), QStringLiteral("cs-a"));
    // A second waiting caller does not push the first out while that one is still in the queue.
    h.pass(8);
    QCOMPARE(offers->ringingCallId(), QStringLiteral("cs-a"));
    callerLeaves(h.fixture.sim(), QStringLiteral("cs-a"));
    QVERIFY(until(h, [&] { return offers->ringingCallId() != QLatin1String("cs-a"); }));
    QCOMPARE(offers->ringingCallId(), offered ? QStringLiteral("cs-b") : QString());
    // In the row without an offer nothing rings by now, so the wait below ends at once.
    callerLeaves(h.fixture.sim(), QStringLiteral("cs-b"));
    QVERIFY(until(h, [&] { return !offers->isRinging(); }));
  }

  void aRunningCallMutesTheRepeatsButNotTheFirstChime() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    FakeCall call;
    call.running_ = true;
    h.app->setCallControl(&call);
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    QVERIFY(until(h, [&] { return h.app->calls()->isRinging(); }));
    // 10 s have room for four repeats, at 2.5, 5, 7.5 and 10 s. None sounds while the call runs,
    // so only the first chime is counted.
    h.pass(10);
    QCOMPARE(chimes.at.size(), 1);
    // An ended call no longer mutes, even though running_ is still set. The 5 s that follow bring
    // two repeats, which makes 3 chimes in all.
    call.ended = true;
    h.pass(5);
    QCOMPARE(chimes.at.size(), 3);
    // The app holds a pointer to the local call and has to let go of it before the call is
    // destroyed.
    h.app->setCallControl(nullptr);
  }

  void noSoundWithoutTheSoundPreference() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    h.app->preferences()->setNotificationSound(false);
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    QVERIFY(until(h, [&] { return h.app->calls()->isRinging(); }));
    h.pass(10);
    // Without the preference even the first chime is left out, though the offer itself is shown as
    // usual.
    QCOMPARE(chimes.at.size(), 0);
  }

  void nothingRingsWhileTheCallCenterIsClosed() {
    Harness h(false);
    AppModel& app = h.make();
    QueueEntry entry;
    entry.id = QStringLiteral("q-1");
    entry.callSessionId = QStringLiteral("cs-1");
    // The entry is handed straight to ring(), with no queue poll in between, so the refusal comes
    // from ring() itself.
    app.calls()->ring(entry); // the plan is still loading: every gate is closed
    QVERIFY(!app.calls()->isRinging());
  }

  void declining_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("accepted") << 0;
    QTest::newRow("refused") << 500;
  }
  void declining() {
    QFETCH(int, status);
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    CallOffers* offers = h.app->calls();
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    callerWaits(h.fixture.sim(), QStringLiteral("cs-b"), now());
    QVERIFY(until(h, [&] { return offers->isRinging(); }));
    sim::Fault hold;
    // The hold keeps the request open while the state in between is checked. The status then
    // decides the answer: 500 for the refusal, 0 for the accepted row.
    hold.hold = true;
    hold.status = status;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"), hold);
    offers->reject();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // The chime stops at once; the offer stays while the request runs.
    QVERIFY(!offers->chiming());
    // Counted after reject(). If the chime went on, the 5 s below would add two.
    const int chimed = int(chimes.at.size());
    h.pass(5);
    QCOMPARE(chimes.at.size(), chimed);
    QCOMPARE(offers->ringingCallId(), QStringLiteral("cs-a"));
    // Taken just before the release. Waiting with waitFor() does not move the virtual clock, so a
    // further request comes from the answer to the decline and not from the next regular poll.
    const int polls = h.requests(kQueue);
    h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"));
    // Whatever the answer, the next recent call is offered and the queue read again.
    QVERIFY(h.waitFor([&] { return offers->ringingCallId() == QLatin1String("cs-b"); }));
    QVERIFY(h.waitFor([&] { return h.requests(kQueue) > polls; }));
    QCOMPARE(h.requests(QStringLiteral("/api/call-center/calls/cs-a/reject")), 1);
    // A refusal is written to the log as an error, but apart from that both rows end the same way.
    QCOMPARE(h.log().contains(QStringLiteral("[error] reject call: ")), status != 0);
  }

  void aDeclineAnsweredAfterTheOfferMovedOnChangesNothing() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    CallOffers* offers = h.app->calls();
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    callerWaits(h.fixture.sim(), QStringLiteral("cs-b"), now());
    QVERIFY(until(h, [&] { return offers->isRinging(); }));
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"), hold);
    offers->reject();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // Opening the call for answering stops the ringing while the decline is still on its way. The
    // late answer must then neither offer "cs-b" nor touch the pending call.
    h.app->navigation()->openCall(QStringLiteral("cs-a"), true);
    QVERIFY(!offers->isRinging());
    QCOMPARE(h.app->navigation()->pendingCallId(), QStringLiteral("cs-a"));
    QVERIFY(h.app->navigation()->pendingCallAnswer());
    h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"));
    h.pass(1);
    QVERIFY(!offers->isRinging());
  }

  // The card answers with the id it shows, which goes with the ringing it stops: the desk
  // still gets the call to answer.
  void answeringWithTheRingingIdKeepsIt() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    CallOffers* offers = h.app->calls();
    callerWaits(h.fixture.sim(), QStringLiteral("cs-a"), now());
    QVERIFY(until(h, [&] { return offers->isRinging(); }));
    // This string plays the text shown on the card. It is emptied by the signal that openCall()
    // sets off, while openCall() is still running, so the id has to be secured before the ringing
    // stops.
    QString shown = offers->ringing()->callSessionId;
    QObject::connect(offers, &CallOffers::ringingChanged, h.app.get(), [&] {
      if (!offers->ringing())
        shown.clear(); // as the card's text follows the ringing
    });
    h.app->navigation()->openCall(shown, true);
    QVERIFY(!offers->isRinging());
    // Confirms that the string really was cleared during the call. Otherwise the check of the
    // pending id would prove nothing.
    QVERIFY(shown.isEmpty());
    QCOMPARE(h.app->navigation()->pendingCallId(), QStringLiteral("cs-a"));
    QVERIFY(h.app->navigation()->pendingCallAnswer());
  }

  void aHandedCallIsNoticedOncePerPresenceRun_data() {
    QTest::addColumn<bool>("foreground");
    QTest::newRow("in front") << true;
    QTest::newRow("in the background") << false;
  }
  void aHandedCallIsNoticedOncePerPresenceRun() {
    QFETCH(bool, foreground);
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    AppModel& app = *h.app;
    app.navigation()->setForegroundFlag(foreground);
    // Members known, so the notification can name the colleague.
    QVERIFY(h.waitFor([&] { return !app.lookups()->memberName(kAgent).isEmpty(); }));
    const QString colleague = app.lookups()->memberName(kAgent);
    // Neither a call without a colleague nor one the operator handed on counts.
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-plain"), kOwner, std::nullopt);
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-self"), kOwner, kOwner);
    // The one call that counts is added last. Had either of the other two been accepted, the card
    // would show its id or there would be a second chime.
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-h"), kOwner, kAgent);
    QVERIFY(until(h, [&] { return app.calls()->hasHandedCall(); }));
    QCOMPARE(app.calls()->handedCallId(), QStringLiteral("cs-h"));
    QCOMPARE(app.calls()->handedFrom(), colleague);
    QCOMPARE(chimes.at.size(), 1);
    QVERIFY(h.log().contains(QStringLiteral("[calls] handed over cs-h\n")));
    // In the background this waits for the notification. In front it holds at once while no
    // notification has come, so the second that follows gives an unwanted one time to arrive
    // before the count.
    QVERIFY(h.waitFor([&] { return !foreground == !daemon->calls().isEmpty(); }));
    h.pass(1);
    if (!foreground) {
      QCOMPARE(daemon->calls().size(), 1);
      const FakeNotifications::Call& n = daemon->calls().first();
      QCOMPARE(n.summary, app.preferences()->text(QStringLiteral("callHandedTitle")));
      QCOMPARE(n.body,
               app.preferences()->text(QStringLiteral("callHandedFrom"), {{QStringLiteral("name"), colleague}}));
      // The app has already played its own chime, so the hint asks the notification server not to
      // add a sound.
      QVERIFY(n.hints.value(QStringLiteral("suppress-sound")).toBool());
    } else {
      QCOMPARE(daemon->calls().size(), 0);
    }
    // Dismissed and still handed: not shown again in this presence run.
    app.calls()->dismissHanded();
    // The call stays handed over all this time, so a card that came back or a second chime would
    // show that the dismissal was forgotten.
    h.pass(12);
    QVERIFY(!app.calls()->hasHandedCall());
    QCOMPARE(chimes.at.size(), 1);
  }

  void aSecondHandedCallWaitsForTheFirst() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    AppModel& app = *h.app;
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-1"), kOwner, kAgent);
    QVERIFY(until(h, [&] { return app.calls()->hasHandedCall(); }));
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-2"), kOwner, kAgent);
    // The second call arrives while the first card is up and neither replaces it nor chimes. Its
    // chime comes when it takes the card, hence two chimes in the end.
    h.pass(12);
    QCOMPARE(app.calls()->handedCallId(), QStringLiteral("cs-1"));
    callEnds(h.fixture.sim(), QStringLiteral("cs-1"));
    QVERIFY(until(h, [&] { return app.calls()->handedCallId() == QLatin1String("cs-2"); }));
    QCOMPARE(chimes.at.size(), 2);
  }

  void theCallThisClientIsOnIsNotHanded() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    FakeCall call;
    call.running_ = true;
    // The handed call is recognised by its session id, which has to match the one the call control
    // reports. It is set before the hand-over, so no poll can see the call without it.
    call.sessionId = QStringLiteral("cs-h");
    h.app->setCallControl(&call);
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-h"), kOwner, kAgent);
    h.pass(12);
    QVERIFY(!h.app->calls()->hasHandedCall());
    h.app->setCallControl(nullptr);
  }

  void joiningTheHandedCall() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    AppModel& app = *h.app;
    FakeCall call;
    app.setCallControl(&call);
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-h"), kOwner, kAgent);
    QVERIFY(until(h, [&] { return app.calls()->hasHandedCall(); }));

    // Refused by the server: the card stays with the reason.
    sim::Fault refuse;
    refuse.status = 500;
    // The fault applies once: the first attempt is refused, and the second reaches the simulator's
    // regular answer with no need to clear anything.
    refuse.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"), refuse);
    QVERIFY(h.finish(app.calls()->joinHandedCall()));
    QVERIFY(app.calls()->hasHandedCall());
    QVERIFY(!app.calls()->handedCallError()->isEmpty());
    QVERIFY(!app.calls()->joiningHandedCall());
    // A failed attempt leaves the call control as it was, not stuck in answering, so the operator
    // can try again from the same card.
    QVERIFY(!call.answering);
    QVERIFY(h.log().contains(QStringLiteral("[error] join handed call: ")));

    // Accepted with media: the calls section joins it and the card goes.
    QSignalSpy joining(app.calls(), &CallOffers::joiningHandedCallChanged);
    QVERIFY(h.finish(app.calls()->joinHandedCall()));
    QCOMPARE(call.joined, QStringList{QStringLiteral("cs-h")});
    QVERIFY(!app.calls()->hasHandedCall());
    QVERIFY(!app.calls()->handedCallError());
    // The spy was created after the refused attempt, so the two signals belong to the second one:
    // joining goes on and then off.
    QCOMPARE(joining.size(), 2);
    app.setCallControl(nullptr);
  }

  void joiningWhileACallRunsSendsNothing() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    AppModel& app = *h.app;
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-h"), kOwner, kAgent);
    QVERIFY(until(h, [&] { return app.calls()->hasHandedCall(); }));
    FakeCall call;
    call.running_ = true;
    app.setCallControl(&call);
    // The hand-over is done, and the journal starts empty for the attempt. The running call is
    // noticed before anything is sent, so the server does not take the call as accepted.
    h.fixture.sim().clearJournal();
    QVERIFY(h.finish(app.calls()->joinHandedCall()));
    QCOMPARE(app.calls()->handedCallErrorText(), app.preferences()->text(QStringLiteral("ccOnCall")));
    QCOMPARE(h.requests(QStringLiteral("/api/call-center/calls/cs-h/accept")), 0);
    app.setCallControl(nullptr);
  }

  void anAcceptWithoutMediaKeepsTheCard() {
    Harness h(false);
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    AppModel& app = *h.app;
    FakeCall call;
    app.setCallControl(&call);
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-h"), kOwner, kAgent);
    QVERIFY(until(h, [&] { return app.calls()->hasHandedCall(); }));
    sim::Fault noMedia;
    // The accept itself succeeds with status 200, but its body says that connecting is not
    // supported. Success of the request alone is therefore not enough to join.
    noMedia.status = 200;
    noMedia.body = sim::Fault::Body::Text;
    noMedia.text = R"({"ok": true, "connect": {"supported": false}})";
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"), noMedia);
    QVERIFY(h.finish(app.calls()->joinHandedCall()));
    QVERIFY(app.calls()->hasHandedCall());
    QCOMPARE(app.calls()->handedCallErrorText(), app.preferences()->text(QStringLiteral("ccAcceptedNoMediaHint")));
    // With no media there is nothing to join: the call control gets no call and is no longer
    // marked as answering, while the card stays with the hint.
    QVERIFY(call.joined.isEmpty());
    QVERIFY(!call.answering);
    app.setCallControl(nullptr);
  }

  void anAcceptAnsweredAfterLeavingTheWorkspaceEndsTheCall() {
    Harness h(false);
    h.addSecondWorkspace();
    Chimes chimes;
    QVERIFY(signIn(h, chimes));
    AppModel& app = *h.app;
    FakeCall call;
    app.setCallControl(&call);
    callHandedOver(h.fixture.sim(), QStringLiteral("cs-h"), kOwner, kAgent);
    QVERIFY(until(h, [&] { return app.calls()->hasHandedCall(); }));
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"), hold);
    // joinHanded() starts the join without handing back a task to wait for. Finishing it here
    // would be impossible anyway, as the accept is held.
    app.calls()->joinHanded();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QVERIFY(app.calls()->joiningHandedCall());
    // The accept in flight counts as a call: the switch is confirmed first. The answer
    // arrives while the other workspace is still opening.
    app.setSwitchConfirmation([]() -> QCoro::Task<bool> { co_return true; });
    const QString plans = QStringLiteral("/api/plans/workspace/:id/effective");
    // The plan request of the second workspace is held too. That keeps the session in Launching,
    // so the accept can be answered in the middle of the switch.
    h.fixture.sim().setFault(QStringLiteral("GET"), plans, hold);
    app.switchToWorkspace(kWsTwo);
    QVERIFY(h.waitFor([&] { return app.workspace()->id() == kWsTwo; }));
    QCOMPARE(app.session()->phase(), Phase::Launching);
    // Only the accept is released. The call was accepted for a workspace that is no longer open,
    // so it is ended on the server instead of being joined.
    h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"));
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/call-center/calls/cs-h/end")) == 1; }));
    // Still Launching: the end request went out without waiting for the new workspace to finish
    // opening.
    QCOMPARE(app.session()->phase(), Phase::Launching);
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), plans);
    QVERIFY(until(h, [&] { return app.session()->phase() == Phase::SignedIn; }));
    // The late accept left nothing behind in the new workspace: no call was joined and the joining
    // flag is down again.
    QVERIFY(call.joined.isEmpty());
    QVERIFY(!app.calls()->joiningHandedCall());
    app.setCallControl(nullptr);
  }
};

QTEST_GUILESS_MAIN(RingingTest)
#include "tst_ringing.moc"
