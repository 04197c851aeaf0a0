// Handing a desk call on: the request, waiting for the colleague's identity in the
// simulated room, and leaving 2.5 s after the colleague came.
#include "CallHarness.h"

#include "Core/Localization/ErrorText.h"

#include <QSignalSpy>
#include <QTest>

using namespace call_testing;

namespace {
// Takes a connected desk call and hands it to a colleague or a department. The request's answer
// decides whom the call waits for; from then on the participants of the simulated room are watched
// until a matching operator identity is there, and the call leaves 2.5 s later. Tests put guests
// and operators into the room by identity and pass time to see who counts. Other tests cover a
// request refused, repeated or failed, and the single notice a failed transfer shares with a
// failed note.
const QString kTransfer = QStringLiteral("/api/call-center/calls/:id/transfer");
// The room the desk call is in, so participants a test adds here are the ones the call sees.
const QString kDeskRoom = QStringLiteral("room-") + kDeskCall;

struct Target {
  std::optional<QString> agent;
  std::optional<QString> department;
};
} // namespace

// Lets an optional string be a test column, so a row can tell "no value" from an empty one.
Q_DECLARE_METATYPE(std::optional<QString>)

class CallTransferTest : public QObject {
  Q_OBJECT

  static bool inDeskCall(CallHarness& h) { return h.signIn() && h.deskCall() && h.connected(); }

  // Sends a transfer and runs the loop until its result is there. False means either that it was
  // refused or failed, or that no result came in time, so tests expecting false also check the
  // error or the requests.
  static bool transfer(CallHarness& h, std::optional<QString> agent, std::optional<QString> department,
                       const QString& name, std::optional<QString> reason = std::nullopt) {
    auto sending = h.call()->transfer(agent, department, name, reason);
    return h.resultOf(std::move(sending)).value_or(false);
  }

private Q_SLOTS:
  void theHandoverWaitsForTheRightColleague_data() {
    QTest::addColumn<std::optional<QString>>("agent");
    QTest::addColumn<std::optional<QString>>("department");
    QTest::addColumn<QByteArray>("answer"); // empty: the simulator's own
    QTest::addColumn<std::optional<QString>>("awaited");
    QTest::addColumn<QString>("to");
    // Billing's one member is available: the simulator assigns them.
    QTest::newRow("a department with an assigned agent")
        << std::optional<QString>() << std::optional<QString>(QStringLiteral("dep-billing")) << QByteArray()
        << std::optional<QString>(QStringLiteral("u-admin")) << QStringLiteral("dep-billing");
    // Nobody in Support is available: any other operator takes over.
    QTest::newRow("a department without one")
        << std::optional<QString>() << std::optional<QString>(QStringLiteral("dep-support")) << QByteArray()
        << std::optional<QString>() << QStringLiteral("dep-support");
    // The answer overrules the choice: u-admin was picked, but the backend assigned u-agent2, so
    // u-agent2 is awaited. The log line still names u-admin, whom the request was for.
    QTest::newRow("a colleague, another assigned")
        << std::optional<QString>(QStringLiteral("u-admin")) << std::optional<QString>()
        << QByteArray("{\"ok\":true,\"assigned_agent_id\":\"u-agent2\"}")
        << std::optional<QString>(QStringLiteral("u-agent2")) << QStringLiteral("u-admin");
  }
  void theHandoverWaitsForTheRightColleague() {
    QFETCH(std::optional<QString>, agent);
    QFETCH(std::optional<QString>, department);
    QFETCH(QByteArray, answer);
    QFETCH(std::optional<QString>, awaited);
    QFETCH(QString, to);
    CallHarness h;
    QVERIFY(inDeskCall(h));
    h.rooms->join(kDeskRoom, kGuest());
    // Without a text of its own the row leaves the answer to the simulator, which assigns by
    // availability.
    if (!answer.isEmpty()) {
      sim::Fault f;
      f.body = sim::Fault::Body::Text;
      f.text = answer;
      h.fixture.sim().setFault(QStringLiteral("POST"), kTransfer, f);
    }
    LiveCall* call = h.call();
    QVERIFY(transfer(h, agent, department, QStringLiteral("Colleague")));
    QCOMPARE(call->transferredTo(), QStringLiteral("Colleague"));
    // No value means that nobody in particular is awaited and any other operator will do.
    QCOMPARE(call->transferTargetId(), awaited);
    QVERIFY(!call->transferring());
    QCOMPARE(h.lines(QStringLiteral("[call] transferred ")),
             QStringList{QStringLiteral("[call] transferred ") + kDeskCall + QStringLiteral(" to ") + to});
    // Neither a visitor, a nameless participant, the operator's own identity nor (when
    // someone is awaited) another colleague counts.
    h.rooms->join(kDeskRoom, std::nullopt);
    h.rooms->join(kDeskRoom, QStringLiteral("operator:") + kOwner);
    // Skipped when nobody is awaited, because this operator would then rightly count as the
    // colleague.
    if (awaited)
      h.rooms->join(kDeskRoom, QStringLiteral("operator:u-other"));
    // Longer than the 2.5 s before leaving, so a participant wrongly taken for the colleague would
    // have ended the call by now.
    h.pass(3);
    QVERIFY(!call->handoverJoined());
    QCOMPARE(call->phase(), CallPhase::connected());
    // Uses the awaited identity if there is one; otherwise some operator other than the call's
    // own.
    h.rooms->join(kDeskRoom, QStringLiteral("operator:") + awaited.value_or(QStringLiteral("u-agent1")));
    QVERIFY(h.waitFor([&] { return call->handoverJoined(); }));
    QCOMPARE(h.lines(QStringLiteral("[call] colleague joined, leaving")).size(), 1);
    // Keeps the call for the checks after its end.
    auto held = h.held();
    // 2.3 s is just short of the delay and the 0.4 s after it reaches 2.7 s, so the end must fall
    // between the two checks.
    h.pass(2.3, 0.1);
    QCOMPARE(held->phase(), CallPhase::connected());
    h.pass(0.4, 0.1);
    QCOMPARE(held->phase(), CallPhase::ended(CallOutcome::transferred));
    // The call goes on between the caller and the colleague: the backend is told nothing.
    h.pass(1);
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/call-2101/end")), 0);
  }

  void aColleagueAlreadyThereIsNoticedAtOnce() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    // The colleague is in the room before the transfer, so no later arrival will announce them.
    // The call has to look at who is already there.
    h.rooms->join(kDeskRoom, QStringLiteral("operator:u-admin"));
    h.pass(0.5);
    QVERIFY(transfer(h, QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre")));
    // Checked without a wait: it holds as soon as the transfer has returned.
    QVERIFY(h.call()->handoverJoined());
    const QStringList calls = h.lines(QStringLiteral("[call] "));
    // The last two lines are compared in order, the transfer first and then the colleague.
    QCOMPARE(calls.mid(calls.size() - 2), (QStringList{QStringLiteral("[call] transferred call-2101 to u-admin"),
                                                       QStringLiteral("[call] colleague joined, leaving")}));
    // Leaving by hand in the 2.5 s ends it at once; the timer then does nothing.
    auto call = h.held();
    // After the handover a hang-up counts as transferred, not as hungUp, since the caller goes on
    // with the colleague.
    call->hangUp();
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::transferred));
    // Runs past the 2.5 s, so a second end by the timer would show as a second line.
    h.pass(3);
    QCOMPARE(h.lines(QStringLiteral("[call] ended ")), QStringList{QStringLiteral("[call] ended transferred ")});
  }

  void theRequest() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    // Holding the request leaves time to look at the call while the transfer is under way.
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), kTransfer, hold);
    LiveCall* call = h.call();
    auto first = call->transfer(QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre"), QString());
    // Waits until the request has reached the simulator, so the second submit really meets one in
    // flight.
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QVERIFY(call->transferring());
    // A second submit while the first is in flight is refused at once.
    auto second = call->transfer(QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre"), std::nullopt);
    // Compared as an optional, so a refusal is told apart from a result that never came.
    QCOMPARE(h.resultOf(std::move(second)), std::optional<bool>(false));
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("POST"), kTransfer);
    QCOMPARE(h.resultOf(std::move(first)), std::optional<bool>(true));
    const QList<sim::JournalEntry> sent =
        h.fixture.sim().journalFor(QStringLiteral("/api/call-center/calls/call-2101/transfer"));
    // One entry proves that the refused submit sent nothing.
    QCOMPARE(sent.size(), 1);
    // An empty reason is not sent; the name never is.
    QCOMPARE(sent.first().json().toObject(), (QJsonObject{{QStringLiteral("workspaceId"), kWs},
                                                          {QStringLiteral("to_agent_id"), QStringLiteral("u-admin")}}));
    // Transferred once: no second transfer after the call ends either.
    call->hangUp();
    // Goes through the held call, and names another target, so the refusal does not come from
    // repeating the same one.
    auto late =
        h.held()->transfer(std::nullopt, QStringLiteral("dep-billing"), QStringLiteral("Billing"), std::nullopt);
    QCOMPARE(h.resultOf(std::move(late)), std::optional<bool>(false));
  }

  void aReasonIsSentAsItStands() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    QVERIFY(transfer(h, std::nullopt, QStringLiteral("dep-billing"), QStringLiteral("Billing"),
                     QStringLiteral("  needs an invoice ")));
    const QList<sim::JournalEntry> sent =
        h.fixture.sim().journalFor(QStringLiteral("/api/call-center/calls/call-2101/transfer"));
    // Spaces at both ends are kept: the text is not trimmed on its way to the backend.
    QCOMPARE(sent.first().json().toObject().value(QStringLiteral("reason")).toString(),
             QStringLiteral("  needs an invoice "));
  }

  void aFailedTransferCanBeTriedAgain() {
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    sim::Fault f;
    f.status = 503;
    // Fails one request, so the second try below reaches the simulator's normal answer.
    f.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), kTransfer, f);
    QVERIFY(!transfer(h, QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre")));
    QVERIFY(!call->transferring());
    // The target's name is set on success alone; after a failure the call counts as not
    // transferred and goes on.
    QVERIFY(!call->transferredTo());
    const ApiError expected = ApiError::server(503);
    QCOMPARE(call->transferError(), ErrorText::of(expected, h.app->preferences()->strings()));
    QCOMPARE(h.lines(QStringLiteral("[error] call transfer: ")).size(), 1);
    QCOMPARE(call->phase(), CallPhase::connected());
    // Called directly, not through the helper, to look at the error between the start and the
    // answer.
    auto again = call->transfer(QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre"), std::nullopt);
    QVERIFY(!call->transferError()); // cleared when the second starts
    QCOMPARE(h.resultOf(std::move(again)), std::optional<bool>(true));
    QCOMPARE(call->transferredTo(), QStringLiteral("Emre"));
  }

  // A failed transfer and a failed note give one notice: the latest failure that still
  // stands, the earlier one again once the latest is gone, none once both are.
  void theNoticeShowsTheLatestFailure_data() {
    QTest::addColumn<bool>("noteFirst");
    QTest::newRow("the transfer fails first") << false;
    QTest::newRow("the note fails first") << true;
  }
  void theNoticeShowsTheLatestFailure() {
    QFETCH(bool, noteFirst);
    CallHarness h;
    QVERIFY(inDeskCall(h));
    LiveCall* call = h.call();
    // The first load of the notes is over before the spy starts, so the counts below cover the two
    // failures and their clearing.
    QVERIFY(h.waitFor([&] { return call->notes().has_value(); }));
    QVERIFY(!call->notice().shown());
    QSignalSpy changed(call, &LiveCall::noticeChanged);
    const Strings strings = h.app->preferences()->strings();
    // The transfer's text has its own label in front, while the note's is the bare error. That,
    // with different statuses, shows which failure the notice is about.
    const QString transferText = strings.get(QStringLiteral("callTransferFailed")) + QStringLiteral(" \u2014 ") +
                                 ErrorText::of(ApiError::server(503), strings);
    const QString noteText = ErrorText::of(ApiError::server(500), strings);
    sim::Fault refused;
    refused.status = 503;
    // Both faults have no limit on how often they apply, so they last until clearFaults.
    h.fixture.sim().setFault(QStringLiteral("POST"), kTransfer, refused);
    sim::Fault lost;
    lost.status = 500;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/notes"), lost);
    const auto failTransfer = [&] {
      QVERIFY(!transfer(h, QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre")));
    };
    const auto failNote = [&] {
      call->setNoteDraft(QStringLiteral("lost"));
      // Adding a note hands back nothing to wait on, so the error's arrival is awaited instead.
      call->addNote();
      QVERIFY(h.waitFor([&] { return call->noteError().has_value(); }));
    };
    if (noteFirst) {
      failNote();
      QCOMPARE(call->notice().message, noteText);
      failTransfer();
    } else {
      failTransfer();
      QCOMPARE(call->notice().message, transferText);
      failNote();
    }
    // One change for each failure: the second replaces the first in the notice.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(call->notice().severity, Severity::Error);
    QCOMPARE(call->notice().message, noteFirst ? transferText : noteText);
    QVERIFY(call->transferError() && call->noteError());

    // The latest goes: the earlier one shows again.
    if (noteFirst) {
      // Clearing the faults does not touch the note that already failed. A successful transfer
      // removes its own error, and the note's text comes back.
      h.fixture.sim().clearFaults();
      QVERIFY(transfer(h, QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre")));
      QCOMPARE(call->notice().message, noteText);
      call->discardNote(call->outbox().at(0).id);
    } else {
      // The failed note waits in the outbox. Discarding it by its id takes its error away, which
      // needs no working server.
      call->discardNote(call->outbox().at(0).id);
      QCOMPARE(call->notice().message, transferText);
      h.fixture.sim().clearFaults();
      QVERIFY(transfer(h, QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre")));
    }
    QVERIFY(!call->notice().shown());
    // Two failures, the return to the earlier text and the empty notice make four changes, in
    // either order.
    QCOMPARE(changed.count(), 4);
  }

  void aConversationCallIsNotTransferred() {
    CallHarness h;
    QVERIFY(h.signIn());
    QVERIFY(h.joinedCall(QStringLiteral("cs-conv")));
    // Refused before a request is made: just a desk call can be handed on. Since nothing was
    // tried, there is no error to show either.
    QVERIFY(!transfer(h, QStringLiteral("u-admin"), std::nullopt, QStringLiteral("Emre")));
    QCOMPARE(h.count(QStringLiteral("POST"), QStringLiteral("/api/call-center/")), 0);
    QVERIFY(!h.call()->transferError());
  }

private:
  static QString kGuest() { return QStringLiteral("guest:1"); }
};

// Nothing here opens a window, so the core application is enough.
QTEST_GUILESS_MAIN(CallTransferTest)
#include "tst_call_transfer.moc"
