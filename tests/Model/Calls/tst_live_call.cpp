// One call's life against the simulator: the invitation and its reads, the desk start, the
// end told once, the closing pause.
#include "CallHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace call_testing;

// QTest handles its columns through Qt's meta-type system, so the optional outcome is declared to
// it before the data function below uses it as a column.
Q_DECLARE_METATYPE(std::optional<CallOutcome>)

namespace {
const QString kInvitations = QStringLiteral("/api/call-invitations");
// Faults are set by route pattern, with :id in place of the real id. The journal is searched by
// the beginning of a path instead, which is why the tests also pass "/api/call-invitations/".
const QString kInvitationRead = QStringLiteral("/api/call-invitations/:id");

// Builds a fault that ends by itself: after the given number of requests the simulator answers
// normally again, so failing(502, 4) spoils four reads and lets the fifth through.
sim::Fault failing(int status, int times, bool drop = false) {
  sim::Fault f;
  f.status = status;
  f.drop = drop;
  f.times = times;
  return f;
}
} // namespace

class LiveCallTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Each row scripts the answers to the invitation's reads. An empty outcome means that no answer
  // settles the call and it has to stay in the waiting phase.
  void theInvitationDecides_data() {
    QTest::addColumn<QJsonArray>("reads");
    QTest::addColumn<std::optional<CallOutcome>>("outcome");
    // The pending answer comes first to show that the call reads again after it. Two answers must
    // therefore cost two reads.
    QTest::newRow("declined") << QJsonArray{read(QStringLiteral("pending")), read(QStringLiteral("declined"))}
                              << std::optional(CallOutcome::declined);
    QTest::newRow("expired") << QJsonArray{read(QStringLiteral("expired"))} << std::optional(CallOutcome::expired);
    // A cancelled invitation has no outcome of its own on this side and ends the call as expired.
    QTest::newRow("cancelled reads as expired")
        << QJsonArray{read(QStringLiteral("pending")), read(QStringLiteral("cancelled"))}
        << std::optional(CallOutcome::expired);
    // The status alone is not enough to go on: with a null session there is nothing to join, so
    // the call stays without a session id.
    QTest::newRow("joined without a session keeps polling")
        << QJsonArray{read(QStringLiteral("joined"), QJsonValue::Null)} << std::optional<CallOutcome>();
    QTest::newRow("an unknown status keeps polling")
        << QJsonArray{read(QStringLiteral("ringing"))} << std::optional<CallOutcome>();
  }
  void theInvitationDecides() {
    QFETCH(QJsonArray, reads);
    QFETCH(std::optional<CallOutcome>, outcome);
    CallHarness h;
    QVERIFY(h.signIn());
    h.script(reads);
    h.startCall(QStringLiteral("video"));
    // The tests keep their own hold on the call, because the application lets go of it once the
    // closing pause is over and the checks still read its phase.
    auto call = h.held();
    QVERIFY(call);
    if (outcome) {
      QVERIFY(h.tickUntil([&] { return call->ended(); }, 10));
      QCOMPARE(call->phase(), CallPhase::ended(*outcome));
      // An ended line is the outcome's name, a space and a reason. Here the reason is empty, so
      // the line keeps its trailing space.
      QCOMPARE(h.lines(QStringLiteral("[call] ended ")),
               QStringList{QStringLiteral("[call] ended ") + callOutcomeName(*outcome) + QLatin1Char(' ')});
      QCOMPARE(h.invitationReads(), reads.size());
    } else {
      // A read at once, then one every 2 s.
      QVERIFY(h.waitFor([&] { return h.invitationReads() == 1; }));
      // The steps fall on either side of the reading times: 1.8 s is before the second read at 2
      // s, 2.2 s is after it, and 4.2 s is after the third at 4 s.
      h.tick(1.8);
      QCOMPARE(h.invitationReads(), 1);
      h.tick(0.4);
      QCOMPARE(h.invitationReads(), 2);
      h.tick(2);
      QCOMPARE(h.invitationReads(), 3);
      QCOMPARE(call->phase(), CallPhase::waiting());
      QVERIFY(!call->sessionId());
    }
    // The invitation is created before it can be read, so the first entry is the creating request.
    const QList<sim::JournalEntry> created = h.fixture.sim().journalFor(kInvitations);
    QVERIFY(!created.isEmpty());
    QCOMPARE(created.first().method, QStringLiteral("POST"));
    const QJsonObject body = created.first().json().toObject();
    // The whole object is compared, so an additional field in the request fails the test just as a
    // missing one does.
    QCOMPARE(body, (QJsonObject{{QStringLiteral("workspace_id"), kWs},
                                {QStringLiteral("conversation_id"), kConversation},
                                {QStringLiteral("channel"), QStringLiteral("video")}}));
    QCOMPARE(h.lines(QStringLiteral("[call] invited ")).size(), 1);
    QVERIFY(h.lines(QStringLiteral("[call] invited ")).first().endsWith(QStringLiteral(" video")));
    QVERIFY(call->invitation().has_value());
  }

  void transientReadsAreWaitedOut_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("502") << 502 << QByteArray();
    // An answer without an invitation fails as decoding, with no status.
    QTest::newRow("no status") << 0 << QByteArray("{}");
  }
  void transientReadsAreWaitedOut() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    CallHarness h;
    QVERIFY(h.signIn());
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    // Starts a new round: clearing the journal brings invitationReads() back to zero, so the
    // counts below are per round and not totals. An empty body leaves the fault's default body in
    // place.
    auto transient = [&](int times) {
      sim::Fault f = failing(status, times);
      if (!body.isEmpty()) {
        f.body = sim::Fault::Body::Text;
        f.text = body;
      }
      h.fixture.sim().clearJournal();
      h.fixture.sim().setFault(QStringLiteral("GET"), kInvitationRead, f);
    };
    // The fault has to be set before the call starts, since the first read follows without a wait.
    // Failures at 0, 2, 4 and 6 s put the successful read at 8 s, inside the limit of 12.
    transient(4);
    h.startCall();
    auto call = h.held();
    // Four failures in a row are waited out, 2 s apart; the read after them succeeds and
    // counts from zero again.
    QVERIFY(h.tickUntil([&] { return h.invitationReads() == 5; }, 12));
    QCOMPARE(call->phase(), CallPhase::waiting());
    // Failures that were waited out leave no trace in the log; only the one that ends the call is
    // reported.
    QVERIFY(h.lines(QStringLiteral("[error]")).isEmpty());
    // This second round proves the reset. If the earlier four still counted, its first failure
    // would be the fifth and would end the call.
    transient(4);
    QVERIFY(h.tickUntil([&] { return h.invitationReads() == 5; }, 12));
    QCOMPARE(call->phase(), CallPhase::waiting());
    // Five in a row fail the call.
    transient(5);
    QVERIFY(h.tickUntil([&] { return call->ended(); }, 12));
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::failed));
    QCOMPARE(h.invitationReads(), 5);
    const QStringList errors = h.lines(QStringLiteral("[error] call invite: "));
    QCOMPARE(errors.size(), 1);
    // The text after the prefix is cut out so that the ended line can be checked to give the very
    // same reason as the error line.
    const QString description = errors.first().mid(QStringLiteral("[error] call invite: ").size());
    QVERIFY(description.startsWith(QStringLiteral("ApiError(")));
    QCOMPARE(h.lines(QStringLiteral("[call] ended ")),
             QStringList{QStringLiteral("[call] ended failed ") + description});
  }

  void aClientErrorFailsAtOnce() {
    CallHarness h;
    QVERIFY(h.signIn());
    // The fault covers a single request. A call that tried again would get a good answer the
    // second time and would not be failed at the end.
    h.fixture.sim().setFault(QStringLiteral("GET"), kInvitationRead, failing(404, 1));
    h.startCall();
    auto call = h.held();
    // Five seconds pass the reading times at 2 and 4 s, so a polling timer left running would show
    // up in the count of reads.
    h.pass(5);
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::failed));
    QCOMPARE(h.invitationReads(), 1);
    QCOMPARE(h.lines(QStringLiteral("[error] call invite: ApiError(server, status: 404")).size(), 1);
    // The invitation is cancelled: no session yet.
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-invitations/")), 1);
  }

  void hangingUpWhileTheInvitationIsCreated() {
    CallHarness h;
    QVERIFY(h.signIn());
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), kInvitations, hold);
    h.startCall();
    auto call = h.held();
    // The request must have reached the simulator before the hang-up; otherwise the test would not
    // cover an invitation that is already being created.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    call->hangUp();
    // The call ends on the spot, without waiting for the answer that is still held back.
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::hungUp));
    h.pass(1);
    // Nothing to tell yet: no invitation, no session.
    QCOMPARE(h.fixture.sim().journalFor(QStringLiteral("/api/calls/")).size(), 0);
    QCOMPARE(h.fixture.sim().journalFor(QStringLiteral("/api/call-invitations/")).size(), 0);
    h.fixture.sim().clearFaults();
    // Clearing the faults does not let the held request go; release does, and returns that it
    // found one. Only now does the call learn which invitation it has to cancel.
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kInvitations), 1);
    QVERIFY(h.waitFor([&] { return h.count(QStringLiteral("POST"), QStringLiteral("/api/call-invitations/")) == 1; }));
    // Six seconds leave room for a second cancel or for reads at the usual 2 s, and neither may
    // happen after the end.
    h.pass(6);
    const QList<sim::JournalEntry> cancels = h.fixture.sim().journalFor(QStringLiteral("/api/call-invitations/"));
    QCOMPARE(cancels.size(), 1);
    QVERIFY(cancels.first().path.endsWith(QStringLiteral("/cancel")));
    QCOMPARE(h.invitationReads(), 0);
    // The late answer is still taken in and logged as an invitation, although the call is over by
    // then.
    QCOMPARE(h.lines(QStringLiteral("[call] invited ")).size(), 1);
    QCOMPARE(h.lines(QStringLiteral("[error]")), QStringList());
  }

  // A failed call stays longer than one hung up, 4.0 s against 1.8 s.
  void theEndIsToldOnceAndThePauseFollows_data() {
    QTest::addColumn<bool>("fail");
    QTest::addColumn<double>("pause");
    QTest::newRow("hung up") << false << 1.8;
    QTest::newRow("failed") << true << 4.0;
  }
  void theEndIsToldOnceAndThePauseFollows() {
    QFETCH(bool, fail);
    QFETCH(double, pause);
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-once")));
    auto call = h.held();
    if (fail)
      call->finish(CallOutcome::failed, QStringLiteral("boom"));
    else
      call->finish(CallOutcome::hungUp);
    // The first ending wins. Neither a different outcome nor a hang-up afterwards may change the
    // phase, write another ended line or send another request.
    call->finish(CallOutcome::visitorLeft);
    call->hangUp();
    QCOMPARE(call->phase().outcome, fail ? CallOutcome::failed : CallOutcome::hungUp);
    // The call gives up its room within finish itself, before any time has passed.
    QVERIFY(!call->room());
    QVERIFY(
        h.waitFor([&] { return h.count(QStringLiteral("POST"), QStringLiteral("/api/calls/cs-once/hangup")) == 1; }));
    h.pass(0.1);
    QCOMPARE(h.lines(QStringLiteral("[call] ended ")).size(), 1);
    // The ended call stays until the pause after the notice is over.
    h.pass(pause - 0.3, 0.1);
    QCOMPARE(h.call(), call.get());
    h.pass(0.4, 0.1);
    QCOMPARE(h.call(), nullptr);
    // Counted again after the pause, so that a late repetition of the request would be caught too.
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/calls/cs-once/hangup")), 1);
    // The room was left.
    QVERIFY(h.waitFor([&] { return h.rooms->clients(sim::SimRoomServer::roomOf(QStringLiteral("cs-once"))) == 0; }));
  }

  // The status does not decide what is logged. Both 409 rows stay quiet because call_not_active
  // occurs in the body, be it as the error or inside another text.
  void hangUpFailuresAreLoggedButNotTheInactiveCall_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("logged");
    QTest::newRow("call_not_active") << 409 << QByteArray("{\"error\":\"call_not_active\"}") << false;
    QTest::newRow("in the body") << 409 << QByteArray("{\"detail\":\"call_not_active for cs\"}") << false;
    QTest::newRow("another failure") << 500 << QByteArray("{\"error\":\"boom\"}") << true;
  }
  void hangUpFailuresAreLoggedButNotTheInactiveCall() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, logged);
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-gone")));
    sim::Fault f;
    f.status = status;
    f.body = sim::Fault::Body::Text;
    f.text = body;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/calls/:id/hangup"), f);
    h.call()->hangUp();
    // Three seconds are enough to show that a refused hang-up is not sent again soon after.
    h.pass(3);
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/calls/cs-gone/hangup")), 1);
    QCOMPARE(h.lines(QStringLiteral("[error] call hang up: ")).size(), logged ? 1 : 0);
  }

  void aDeskCallWithoutMediaFails_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("reason");
    // Without a connect object the server gives no reason, so the call supplies no_server_url
    // itself.
    QTest::newRow("no connect") << QByteArray("{\"ok\":true,\"token\":\"t-1234\"}") << QStringLiteral("no_server_url");
    // An explicit refusal counts even when a server URL comes with it, and the server's own reason
    // is the one that is logged.
    QTest::newRow("not supported, with a reason")
        << QByteArray("{\"token\":\"t-1234\",\"connect\":{\"supported\":false,\"server_url\":\"ws://x/"
                      "rtc\",\"reason\":\"media_down\"}}")
        << QStringLiteral("media_down");
    // A missing supported flag is not taken as a yes, although both the token and the URL are
    // there.
    QTest::newRow("supported missing") << QByteArray(
                                              "{\"token\":\"t-1234\",\"connect\":{\"server_url\":\"ws://x/rtc\"}}")
                                       << QStringLiteral("no_server_url");
    QTest::newRow("empty server url")
        << QByteArray("{\"token\":\"t-1234\",\"connect\":{\"supported\":true,\"server_url\":\"\"}}")
        << QStringLiteral("no_server_url");
    // An empty token is reported with the same reason as a missing URL.
    QTest::newRow("empty token")
        << QByteArray("{\"token\":\"\",\"connect\":{\"supported\":true,\"server_url\":\"ws://x/rtc\"}}")
        << QStringLiteral("no_server_url");
  }
  void aDeskCallWithoutMediaFails() {
    QFETCH(QByteArray, answer);
    QFETCH(QString, reason);
    CallHarness h;
    QVERIFY(h.signIn());
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = answer;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/accept"), f);
    QVERIFY(h.deskCall());
    auto call = h.held();
    QCOMPARE(call->sessionId(), kDeskCall);
    h.pass(1);
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::failed));
    QCOMPARE(h.lines(QStringLiteral("[call] ended ")), QStringList{QStringLiteral("[call] ended failed ") + reason});
    // The answer is checked before any media is set up, so no room may have been made for the
    // failed call.
    QCOMPARE(h.media.roomsMade, 0);
    // A desk call is ended on the call center.
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/call-2101/end")), 1);
  }

  // The status line is the call's own: its text and tint notify as the phase, the visitor's
  // arrival, the clock, a reconnection and the language change it.
  void theStatusLineFollowsTheCall() {
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-status")));
    // A plain pointer will do here: the test ends right after the hang-up, before the closing
    // pause could take the call away.
    LiveCall* call = h.call();
    const Strings en = h.app->preferences()->strings();
    QSignalSpy text(call, &LiveCall::statusTextChanged);
    QSignalSpy color(call, &LiveCall::statusColorChanged);
    QCOMPARE(call->statusText(), en.get(QStringLiteral("callWaiting")));
    QCOMPARE(call->statusColor(), LiveCall::StatusColor::Muted);

    h.rooms->join(h.room(), QStringLiteral("visitor:cs-status"), QStringLiteral("Maryam"));
    QVERIFY(h.waitFor([&] { return call->connectedAt().has_value(); }));
    QCOMPARE(call->statusText(), LiveCall::clockText(0, Language::en));
    QCOMPARE(call->statusColor(), LiveCall::StatusColor::Live);
    QCOMPARE(color.count(), 1);
    // How many notifications the arrival causes is left open; the count is only a base for the
    // checks that follow.
    const qsizetype arrived = text.count();
    QVERIFY(arrived >= 1);

    h.tick(3);
    // Updating the clock directly gives a reading of exactly 3 s, whenever its own timer last
    // fired.
    call->tickClock();
    QCOMPARE(call->elapsed(), 3);
    QCOMPARE(call->statusText(), LiveCall::clockText(3, Language::en));
    QVERIFY(text.count() > arrived);

    // A reconnection covers the clock without resetting it: the text returns to 3 s, and the tint
    // changes twice more, from 1 to 3 in all.
    call->roomReconnecting(true);
    QCOMPARE(call->statusText(), en.get(QStringLiteral("callReconnecting")));
    QCOMPARE(call->statusColor(), LiveCall::StatusColor::Muted);
    call->roomReconnecting(false);
    QCOMPARE(call->statusText(), LiveCall::clockText(3, Language::en));
    QCOMPARE(call->statusColor(), LiveCall::StatusColor::Live);
    QCOMPARE(color.count(), 3);

    const qsizetype before = text.count();
    h.app->preferences()->setLanguage(Language::fa);
    QCOMPARE(call->statusText(), LiveCall::clockText(3, Language::fa));
    // Makes sure the two languages write the clock differently, or the check before it could pass
    // with an unchanged text.
    QVERIFY(call->statusText() != LiveCall::clockText(3, Language::en));
    QCOMPARE(text.count(), before + 1);

    call->hangUp();
    // The texts are fetched anew because the language has changed since the English ones were
    // taken.
    QCOMPARE(call->statusText(), h.app->preferences()->strings().get(QStringLiteral("callEnded")));
    QCOMPARE(call->statusColor(), LiveCall::StatusColor::Muted);
    QVERIFY(!call->clockRunning());
  }

  void startingTwiceStartsOnce() {
    CallHarness h;
    QVERIFY(h.signIn());
    h.script(QJsonArray{read(QStringLiteral("pending"))});
    h.startCall();
    auto call = h.held();
    // A second start must add neither an invitation nor a second round of polling. Within one
    // second a single poller reads once, so two of them would show as two reads.
    call->start();
    h.pass(1);
    QCOMPARE(h.count(QStringLiteral("POST"), kInvitations), 1);
    QCOMPARE(h.invitationReads(), 1);
  }
};

QTEST_GUILESS_MAIN(LiveCallTest)
#include "tst_live_call.moc"
