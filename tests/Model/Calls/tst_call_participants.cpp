// Who is in the room, against the simulated room: the visitor's arrival and the clock, the
// no-show, the visitor leaving, the lost connection, the video shown and the room line.
#include "CallHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace call_testing;

// Lets an optional string be a column of test data. The macro has to stand at global scope.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
// The part before the colon tells who it is: "operator:" marks a colleague, and other identities
// count as visitors.
const QString kGuest = QStringLiteral("guest:7");
const QString kColleague = QStringLiteral("operator:u-admin");
} // namespace

// Time limits are checked from both sides, by moving the harness clock to just before and just
// after them: 59.8 s and 60.2 s for the no-show, 3.8 s and 4.2 s for a departure.
class CallParticipantsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void theNoShow_data() {
    QTest::addColumn<QString>("who"); // joins at `at` s; empty: nobody
    QTest::addColumn<double>("at");
    QTest::addColumn<bool>("expires");
    QTest::newRow("nobody") << QString() << 0.0 << true;
    // A colleague in the room does not stop the no-show, so this row ends like the empty room.
    QTest::newRow("only a colleague") << kColleague << 10.0 << true;
    QTest::newRow("a visitor at 59 s") << kGuest << 59.0 << false;
  }
  void theNoShow() {
    QFETCH(QString, who);
    QFETCH(double, at);
    QFETCH(bool, expires);
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-show")));
    LiveCall* call = h.call();
    // The phase is connected as soon as our side is in the room. connectedAt stays empty until a
    // visitor is there, and that is what starts the clock.
    QVERIFY(!call->connectedAt());
    const QDateTime entered = h.time.clock.now();
    if (!who.isEmpty()) {
      h.pass(at, 0.25);
      h.rooms->join(h.room(), who);
      // A colleague never sets connectedAt, so for that row the condition is true at once by the
      // prefix.
      QVERIFY(h.waitFor([&] { return bool(call->connectedAt()) || who.startsWith(QStringLiteral("operator:")); }));
      h.pass(0.5);
    }
    const double elapsed = entered.msecsTo(h.time.clock.now()) / 1000.0;
    // The waits above also take time, so the rest is worked out from what has really passed. With
    // nobody it is 59.8 s; with the colleague at 10 s about 10.5 s are gone and some 49.3 s
    // remain.
    h.pass(59.8 - elapsed, 0.25);
    QCOMPARE(call->phase(), CallPhase::connected());
    // Crosses the limit: 59.8 s becomes 60.2 s after entering.
    h.pass(0.4, 0.1);
    if (expires) {
      QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::expired));
      QCOMPARE(h.lines(QStringLiteral("[call] nobody came ")),
               QStringList{QStringLiteral("[call] nobody came cs-show")});
      QVERIFY(h.lines(QStringLiteral("[call] connected ")).isEmpty());
    } else {
      // Goes well past the limit, to show that the arrival at 59 s cancelled the no-show and did
      // not just delay it.
      h.pass(5);
      QCOMPARE(call->phase(), CallPhase::connected());
      QVERIFY(call->connectedAt());
      // The clock starts at the arrival and not at the entry; 600 ms allow for the steps in which
      // time is moved.
      QVERIFY(qAbs(entered.msecsTo(*call->connectedAt()) - 59000) < 600);
      QCOMPARE(h.lines(QStringLiteral("[call] connected ")), QStringList{QStringLiteral("[call] connected cs-show")});
      QVERIFY(h.lines(QStringLiteral("[call] nobody came ")).isEmpty());
    }
  }

  // Only the full prefix "operator:" makes a colleague. No identity at all, or "operator" without
  // the colon, is a visitor and starts the clock.
  void aVisitorAlreadyThereStartsTheClock_data() {
    QTest::addColumn<std::optional<QString>>("identity");
    QTest::newRow("guest") << std::optional<QString>(kGuest);
    QTest::newRow("no identity") << std::optional<QString>();
    QTest::newRow("operator without a colon") << std::optional<QString>(QStringLiteral("operator"));
  }
  void aVisitorAlreadyThereStartsTheClock() {
    QFETCH(std::optional<QString>, identity);
    CallHarness h;
    QVERIFY(h.signIn());
    // The visitor joins before the call does, so the call has to find them among those already
    // present. roomOf gives the room's name before there is a call to ask.
    h.rooms->join(sim::SimRoomServer::roomOf(QStringLiteral("cs-early")), identity);
    const QDateTime start = h.time.clock.now();
    QVERIFY(h.joinedCall(QStringLiteral("cs-early")));
    QVERIFY(h.call()->connectedAt());
    QVERIFY(start.msecsTo(*h.call()->connectedAt()) < 500);
    // Past the 60 s limit, so a no-show timer left running would have ended the call.
    h.pass(61);
    QCOMPARE(h.call()->phase(), CallPhase::connected());
  }

  void leavingAndComingBack() {
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-left"));
    h.rooms->join(room, kGuest);
    QVERIFY(h.joinedCall(QStringLiteral("cs-left")));
    LiveCall* call = h.call();
    // Back within 4 s: the call goes on.
    h.rooms->leave(room, kGuest);
    // Two seconds away is within the 4 s allowed. The 10 s after the return would let a check that
    // is still pending run out.
    h.pass(2, 0.25);
    h.rooms->join(room, kGuest);
    h.pass(10, 0.25);
    QCOMPARE(call->phase(), CallPhase::connected());
    // Gone for good: 4 s after the last departure.
    h.rooms->join(room, QStringLiteral("guest:8"));
    h.pass(0.5);
    // The first visitor goes 2 s before the second. At 3.8 s after the second departure the first
    // lies 5.8 s back and the call still goes on, so the wait counts from the last one to leave.
    h.rooms->leave(room, kGuest);
    h.pass(2, 0.25);
    h.rooms->leave(room, QStringLiteral("guest:8"));
    h.pass(3.8, 0.1);
    QCOMPARE(call->phase(), CallPhase::connected());
    h.pass(0.4, 0.1);
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::visitorLeft));
  }

  // The 4 s rule needs a visitor who has been there. The colleague's departure leaves the call
  // connected at 11 s, and the no-show ends it by 61 s as expired, not as visitorLeft.
  void aVisitorWhoNeverCameIsLeftToTheNoShow() {
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-never")));
    h.rooms->join(h.room(), kColleague);
    h.pass(1);
    h.rooms->leave(h.room(), kColleague);
    h.pass(10);
    QCOMPARE(h.call()->phase(), CallPhase::connected());
    h.pass(50);
    QCOMPARE(h.held()->phase(), CallPhase::ended(CallOutcome::expired));
  }

  // Losing the room ends the call as visitorLeft in both rows, even when no visitor had come yet;
  // expired is left to the no-show.
  void aLostConnectionEndsTheCall_data() {
    QTest::addColumn<bool>("arrived");
    QTest::newRow("talking") << true;
    QTest::newRow("waiting for the visitor") << false;
  }
  void aLostConnectionEndsTheCall() {
    QFETCH(bool, arrived);
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-lost"));
    if (arrived)
      h.rooms->join(room, kGuest);
    QVERIFY(h.joinedCall(QStringLiteral("cs-lost")));
    auto call = h.held();
    // drop loses the room for good, while interrupt, used further down, leaves it trying to
    // reconnect.
    h.rooms->drop(room);
    QVERIFY(h.waitFor([&] { return call->ended(); }));
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::visitorLeft));
  }

  // While the room tries again the call says so and keeps its phase; it goes back to
  // connected when the room is back, or ends when the room is lost for good.
  void reconnectingWhileTheRoomTriesAgain_data() {
    QTest::addColumn<bool>("back");
    QTest::newRow("back") << true;
    QTest::newRow("lost") << false;
  }
  void reconnectingWhileTheRoomTriesAgain() {
    QFETCH(bool, back);
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-retry"));
    h.rooms->join(room, kGuest);
    QVERIFY(h.joinedCall(QStringLiteral("cs-retry")));
    auto call = h.held();
    QVERIFY(h.waitFor([&] { return call->connectedAt().has_value(); }));
    QVERIFY(!call->reconnecting());
    // Made before the interruption so that it counts both changes: on when the room starts trying,
    // off when it is back or lost.
    QSignalSpy changes(call.get(), &LiveCall::reconnectingChanged);
    h.rooms->interrupt(room);
    QVERIFY(h.waitFor([&] { return call->reconnecting(); }));
    QCOMPARE(call->phase(), CallPhase::connected());
    if (back)
      h.rooms->resume(room);
    else
      h.rooms->drop(room);
    QVERIFY(h.waitFor([&] { return !call->reconnecting(); }));
    QCOMPARE(changes.size(), 2);
    if (back) {
      QCOMPARE(call->phase(), CallPhase::connected());
      QVERIFY(!call->ended());
    } else {
      // Waited for separately, so the test does not ask the flag to fall and the call to end in
      // the same step.
      QVERIFY(h.waitFor([&] { return call->ended(); }));
      QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::visitorLeft));
    }
  }

  void aReconnectionIsWaitedFor() {
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-again"));
    h.rooms->join(room, kGuest);
    QVERIFY(h.joinedCall(QStringLiteral("cs-again")));
    LiveCall* call = h.call();
    h.rooms->interrupt(room);
    // The visitor must leave while the room is really reconnecting; earlier it would be an
    // ordinary departure.
    QVERIFY(h.waitFor([&] { return call->room()->connectionState() == media::ConnectionState::reconnecting; }));
    // The visitor goes while the room reconnects: the check finds no connected room.
    h.rooms->leave(room, kGuest);
    // Longer than the 4 s after which a departure ends a call in a connected room.
    h.pass(6);
    QCOMPARE(call->phase(), CallPhase::connected());
    // Back: judged again 4 s after the reconnection.
    h.rooms->resume(room);
    QVERIFY(h.waitFor([&] { return call->room()->connectionState() == media::ConnectionState::connected; }));
    // The wait starts afresh with the reconnection: still connected at 3.8 s, ended by 4.2 s,
    // although the visitor left more than 6 s before.
    h.pass(3.8, 0.1);
    QCOMPARE(call->phase(), CallPhase::connected());
    h.pass(0.4, 0.1);
    QCOMPARE(h.held()->phase(), CallPhase::ended(CallOutcome::visitorLeft));
  }

  void aShortGapKeepsThePicture() {
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-gap"));
    h.rooms->join(room, kGuest);
    const QString camera = h.rooms->publish(room, kGuest, QStringLiteral("video"));
    QVERIFY(h.joinedCall(QStringLiteral("cs-gap"), QStringLiteral("video")));
    LiveCall* call = h.call();
    QVERIFY(h.waitFor([&] { return bool(call->remoteVideoTrack()); }));
    // Holding the track keeps it alive, so an equal pointer later means the same track and not a
    // new one at a reused address.
    const std::shared_ptr<media::MediaTrack> track = call->remoteVideoTrack();
    QSignalSpy changes(call, &LiveCall::remoteVideoTrackChanged);
    h.rooms->setMuted(room, camera, true);
    // A gap of 1.2 s is short enough to be bridged. The 3 s after it let a pending removal run
    // out, and the signal count shows that the picture did not even flicker.
    h.pass(1.2, 0.1);
    h.rooms->setMuted(room, camera, false);
    h.pass(3);
    QCOMPARE(call->remoteVideoTrack(), track);
    QCOMPARE(changes.size(), 0);
    h.rooms->setMuted(room, camera, true);
    // The second mute lasts: the picture is still there at 1.3 s and gone by 1.7 s, with a single
    // change signalled.
    h.pass(1.3, 0.1);
    QCOMPARE(call->remoteVideoTrack(), track);
    h.pass(0.4, 0.1);
    QCOMPARE(call->remoteVideoTrack(), nullptr);
    QCOMPARE(changes.size(), 1);
  }

  // A muted or unsubscribed camera is passed over for the next visitor's. One that is subscribed
  // and unmuted but has no media yet is still chosen, so nothing is shown rather than the second
  // picture.
  void whichVideoIsShown_data() {
    QTest::addColumn<QString>("first"); // how the smaller identity's camera is
    QTest::addColumn<QString>("shown"); // "first", "second" or "none"
    QTest::newRow("first muted") << QStringLiteral("muted") << QStringLiteral("second");
    QTest::newRow("first not subscribed") << QStringLiteral("unsubscribed") << QStringLiteral("second");
    QTest::newRow("first's media not there yet") << QStringLiteral("no media") << QStringLiteral("none");
    QTest::newRow("first live") << QStringLiteral("live") << QStringLiteral("first");
  }
  void whichVideoIsShown() {
    QFETCH(QString, first);
    QFETCH(QString, shown);
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-pick"));
    // Joined in the other order: the order of identities decides.
    h.rooms->join(room, QStringLiteral("guest:b"));
    h.rooms->join(room, QStringLiteral("guest:a"));
    h.rooms->join(room, kColleague);
    // The colleague's camera is live in every row and is never the expected picture: only visitors
    // are considered.
    h.rooms->publish(room, kColleague, QStringLiteral("video"));
    const QString second = h.rooms->publish(room, QStringLiteral("guest:b"), QStringLiteral("video"));
    sim::SimRoomServer::TrackOptions options;
    // Each row but the live one spoils exactly one of these three conditions; the live row leaves
    // all of them good.
    options.muted = first == QLatin1String("muted");
    options.subscribed = first != QLatin1String("unsubscribed");
    options.hasTrack = first != QLatin1String("no media");
    const QString firstSid = h.rooms->publish(room, QStringLiteral("guest:a"), QStringLiteral("video"), options);
    // A voice call follows the visitor's video too.
    QVERIFY(h.joinedCall(QStringLiteral("cs-pick")));
    h.pass(0.5);
    const std::shared_ptr<media::MediaTrack> track = h.call()->remoteVideoTrack();
    if (shown == QLatin1String("none"))
      QCOMPARE(track, nullptr);
    else
      QCOMPARE(track ? track->sid() : QString(), shown == QLatin1String("first") ? firstSid : second);
    // Ours is a voice call, so no camera of our own is on even while a visitor's video is shown.
    QCOMPARE(h.call()->localVideoTrack(), nullptr);
  }

  void theRoomLine() {
    CallHarness h;
    QVERIFY(h.signIn());
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-line"));
    h.rooms->join(room, kColleague);
    const QString colleagueMic = h.rooms->publish(room, kColleague, QStringLiteral("audio"));
    h.rooms->join(room, kGuest);
    h.rooms->publish(room, kGuest, QStringLiteral("video"));
    h.rooms->publish(room, kGuest, QStringLiteral("audio"));
    QVERIFY(h.joinedCall(QStringLiteral("cs-line"), QStringLiteral("video")));
    // The line ends with our own video, so that track must be there before the line is compared.
    QVERIFY(h.waitFor([&] { return bool(h.call()->localVideoTrack()); }));
    h.pass(0.5);
    // People are listed by identity and not by arrival: the colleague joined first but stands
    // after the guest. Each shows the part before the colon, then the video state and the audio.
    // Without video the first part is empty, which leaves the space in "[ audio]".
    const QString example = QStringLiteral("[call] remote: guest[sub audio] operator[ audio] local video: true");
    QCOMPARE(h.lines(QStringLiteral("[call] remote: ")).last(), example);
    // Events that leave the line as it is write nothing.
    const qsizetype before = h.lines(QStringLiteral("[call] remote: ")).size();
    // A muted microphone is still listed as audio, so neither change alters the line.
    h.rooms->setMuted(room, colleagueMic, true);
    h.rooms->setMuted(room, colleagueMic, false);
    h.pass(0.5);
    QCOMPARE(h.lines(QStringLiteral("[call] remote: ")).size(), before);
    // A nameless participant with an unsubscribed, muted camera.
    const QString nameless = h.rooms->join(room, std::nullopt);
    sim::SimRoomServer::TrackOptions options;
    options.muted = true;
    options.subscribed = false;
    // The participant has no identity of its own, so the name that join returned is used to
    // publish for it.
    h.rooms->publish(room, nameless, QStringLiteral("video"), options);
    h.pass(0.5);
    // The nameless one appears as "?" and comes first. Both faults of its camera are shown, and
    // with no microphone there is no "audio".
    QCOMPARE(h.lines(QStringLiteral("[call] remote: ")).last(),
             QStringLiteral("[call] remote: ?[unsub/muted] guest[sub audio] operator[ audio] local video: true"));
  }
};

// Runs the slots with a core application only, so the tests need no display.
QTEST_GUILESS_MAIN(CallParticipantsTest)
#include "tst_call_participants.moc"
