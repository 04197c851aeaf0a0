// The desk's actions against the simulator: accepting through the coordinator (refused,
// twice, without media, lost to a colleague, after leaving the workspace), reject, end,
// spam and notes with their repeats held back and their failures shown, the end of the
// running call hung up locally, and the agent's availability.
#include "DeskFixture.h"

#include "Core/Api/LumoraAPI.h"
#include "TransportSupport.h"

#include <QJsonDocument>
#include <QTest>

using namespace desk_testing;

namespace {
const QString kAcceptRoute = QStringLiteral("/api/call-center/calls/:id/accept");
const QString kStatusRoute = QStringLiteral("/api/call-center/agent-status");

// Looks the key up in the strings the app holds at that moment, so expected texts are never
// spelled out here and follow the harness's language.
QString text(Desk& d, const QString& key) { return d.h.app->preferences()->strings().get(key); }
// Builds the notice expected for a failed action whose server error has no wording of its own to
// show: the desk's text, a dash, then the general server-problem text.
QString failure(Desk& d, const QString& key) {
  return text(d, key) + QStringLiteral(" \u2014 ") + text(d, QStringLiteral("errorServerProblem"));
}

// No call, a call without metadata and metadata that is not a JSON object all come back as an
// empty object. An empty result therefore does not tell these cases apart.
QJsonObject metadataOf(const std::optional<CallSession>& call) {
  return call && call->metadata ? call->metadata->json().toObject() : QJsonObject();
}

// Another operator of the workspace, on a client of their own.
struct OtherOperator {
  // The order of these members matters: members are built in declaration order, the client is
  // handed a pointer to the store, and the API refers to the client. Moving one up would let it
  // take hold of an object not built yet.
  MemorySessionStore store;
  ApiClient client;
  LumoraAPI api{client};
  // The token comes from the desk's own simulator and the client uses the same origin, so both
  // operators act on the same calls. The separate store keeps the desk's session as it was.
  OtherOperator(Desk& d, const QString& user)
      : store(d.sim().issueToken(user)), client(&store, d.h.fixture.origin(), QStringLiteral("1.0")) {}
};
} // namespace

// Each test builds a Desk of its own, so faults, held requests and call states do not carry over
// to the next. The usual course is to prepare the simulator, bring the desk up with ready(), clear
// the journal, act, and then compare the model, the call control in d.calls and the simulator's
// record. The two helpers stand outside the private slots because Qt Test would run them as tests
// there.
class CallCenterActionsTest : public QObject {
  Q_OBJECT

  static bool ready(Desk& d) {
    // The helpers return bool instead of using QVERIFY inside: that macro leaves with a bare
    // return, which a function with a result cannot have. The caller wraps them in QVERIFY, so a
    // failed start stops the test.
    if (!d.open())
      return false;
    d.model->activate();
    return d.queuePolled();
  }
  // True means only that the accept is over, not that it succeeded: a refused one also ends
  // accepting(). Callers check onCallId(), joins or the notice for the outcome. The selection
  // comes first because accept() takes no id and works on the selected call.
  static bool accepted(Desk& d, const QString& callId) {
    d.model->selection()->select(callId);
    d.model->actions()->accept();
    return d.h.waitFor([&] { return !d.model->actions()->accepting(); });
  }

private Q_SLOTS:
  void acceptHandsTheCallToTheCoordinator() {
    Desk d;
    // A voice call waiting on the video channel goes to the coordinator as a video call.
    QJsonArray queue = d.sim().array(QStringLiteral("call_queue"));
    // Reading from the array gives a copy, so the changed entry has to be put back at index 2 and
    // the whole array back into the simulator. This happens before ready(), so the first poll
    // already sees the video channel.
    QJsonObject e = queue.at(2).toObject();
    e.insert(QStringLiteral("channel"), QStringLiteral("video"));
    queue[2] = e;
    d.sim().data(QStringLiteral("call_queue")) = queue;
    QVERIFY(ready(d));
    CallCenterModel& m = *d.model;
    d.sim().clearJournal();
    QVERIFY(accepted(d, QStringLiteral("call-2103")));
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2103"), QStringLiteral("accept"))), 1);
    QCOMPARE(d.calls.joins, 1);
    QCOMPARE(d.calls.lastCall->id, QStringLiteral("call-2103"));
    QCOMPARE(d.calls.lastCall->callType, std::optional<QString>(QStringLiteral("video")));
    QCOMPARE(d.calls.lastCall->visitorSessionId,
             std::optional<QString>(QStringLiteral("c05b46ce-3bd7-5a5e-bb73-5dc214233ea7")));
    // Support has to be stated as true. An answer that leaves it out counts as no media, as the
    // last row of acceptedWithoutMedia_data shows.
    QVERIFY(d.calls.lastAccept->connect->supported == true);
    // The answering mark must be given back by the time accepting() turns false.
    QVERIFY(!d.calls.answering);
    QCOMPARE(m.actions()->onCallId(), QStringLiteral("call-2103"));
    QVERIFY(!m.hasNotice());
    // The queue and the call's details are asked again at once.
    QVERIFY(d.h.waitFor([&] { return !m.queue()->isQueued(QStringLiteral("call-2103")); }));
    // The queue and the details come from separate requests that may finish in either order, so
    // each gets its own wait. The lambda first checks that a call is there, since it runs
    // repeatedly while the details may still be on their way.
    QVERIFY(d.h.waitFor([&] {
      return m.selection()->selectedCall() && m.selection()->selectedCall()->state == QStringLiteral("active");
    }));
    QVERIFY(m.selection()->shownOnCall());
  }

  void acceptRefusedWhileACallRuns() {
    Desk d;
    QVERIFY(ready(d));
    // Only the call control knows of this call; the desk accepted nothing itself and onCallId() is
    // empty. The refusal must therefore look at the running call and not just at the desk's own.
    d.calls.running = QStringLiteral("call-elsewhere");
    d.sim().clearJournal();
    d.model->selection()->select(QStringLiteral("call-2102"));
    d.model->actions()->accept();
    // Checked with no wait in between: the refusal and its notice come within accept() itself,
    // before any request could be answered.
    QVERIFY(!d.model->actions()->accepting());
    QCOMPARE(d.model->notice().message, text(d, QStringLiteral("ccOnCall")));
    QCOMPARE(d.model->notice().severity, Severity::Error);
    // A request that must not happen cannot be waited for. Ten short turns of the event loop,
    // about 50 ms, give a wrongly sent one time to reach the simulator before the count is taken.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(5);
    QCOMPARE(d.h.requests(kCalls + QStringLiteral("/call-2102/accept")), 0);
  }

  void acceptTwiceQuicklySendsOnce() {
    Desk d;
    QVERIFY(ready(d));
    // Holding the route keeps the first accept in flight until release(), so the second one surely
    // meets a running request. Without the hold the answer would come as soon as the event loop
    // turned.
    d.hold(QStringLiteral("POST"), kAcceptRoute);
    d.model->selection()->select(QStringLiteral("call-2102"));
    d.model->actions()->accept();
    d.model->actions()->accept();
    QVERIFY(d.model->actions()->accepting());
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 1; }));
    // The result of release() is the number of answers let go, so 1 also shows that no second
    // accept was parked behind the first.
    QCOMPARE(d.sim().release(QStringLiteral("POST"), kAcceptRoute), 1);
    QVERIFY(d.h.waitFor([&] { return !d.model->actions()->accepting(); }));
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2102"), QStringLiteral("accept"))), 1);
    QCOMPARE(d.calls.joins, 1);
    // The ignored second accept must not close the answering mark that the first one still needs;
    // one close in total shows that it left it alone.
    QCOMPARE(d.calls.endAnswers, 1);
  }

  void acceptOfACallThatLeftTheQueueDoesNothing() {
    Desk d;
    QVERIFY(ready(d));
    // The call is selected while it still waits, since selecting an id that the shown list lacks
    // changes nothing. After the next poll the selection remains but its queue entry is gone, and
    // that is the state accept() has to notice.
    d.model->selection()->select(QStringLiteral("call-2101"));
    QJsonArray queue = d.sim().array(QStringLiteral("call_queue"));
    queue.removeAt(0);
    d.sim().data(QStringLiteral("call_queue")) = queue;
    QVERIFY(d.queuePolled());
    d.sim().clearJournal();
    d.model->actions()->accept();
    QVERIFY(!d.model->actions()->accepting());
    // Silent, unlike the refusal while another call runs, which shows an error.
    QVERIFY(!d.model->hasNotice());
    QVERIFY(!d.calls.answering);
  }

  // The three rows are successful answers that differ only in what they say of the media: no
  // connect object, support denied, and support left out. The desk treats them alike.
  void acceptedWithoutMedia_data() {
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("no connection data") << QByteArray(R"({"ok":true})");
    QTest::newRow("not supported") << QByteArray(R"({"ok":true,"connect":{"supported":false}})");
    QTest::newRow("support not said") << QByteArray(R"({"ok":true,"connect":{"provider":"other"}})");
  }
  void acceptedWithoutMedia() {
    QFETCH(QByteArray, answer);
    Desk d;
    QVERIFY(ready(d));
    // A fault is used here to replace the body, not to fail: with status 200 the desk reads the
    // given text as the backend's normal answer.
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = answer;
    f.status = 200;
    d.sim().setFault(QStringLiteral("POST"), kAcceptRoute, f);
    QVERIFY(accepted(d, QStringLiteral("call-2102")));
    // The backend has accepted, so the call belongs to the desk even though no room is joined.
    // That is why the notice is a warning and not an error.
    QCOMPARE(d.model->actions()->onCallId(), QStringLiteral("call-2102"));
    QCOMPARE(d.calls.joins, 0);
    QVERIFY(!d.calls.answering);
    QCOMPARE(d.model->notice().severity, Severity::Warning);
    QCOMPARE(d.model->notice().message, text(d, QStringLiteral("ccAcceptedNoMediaHint")));
  }

  void twoOperatorsAcceptTheSameCallOneWins() {
    Desk d;
    QVERIFY(ready(d));
    d.model->selection()->select(QStringLiteral("call-2101"));
    // A colleague takes it first; this desk's queue has not polled yet.
    OtherOperator admin(d, QStringLiteral("u-admin"));
    // Runs the colleague's request to its end before going on, so the order of the two accepts on
    // the server is certain. The desk still lists the call as waiting, so its own accept gets past
    // the local check and is refused by the server.
    const CallAccept won = testing::run(admin.api.acceptCall(kWs, QStringLiteral("call-2101")));
    QVERIFY(won.connect->supported == true);
    d.model->actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !d.model->actions()->accepting(); }));
    QVERIFY(d.model->actions()->onCallId().isEmpty());
    QCOMPARE(d.calls.joins, 0);
    QVERIFY(!d.calls.answering);
    QCOMPARE(d.model->notice().severity, Severity::Error);
    // In English the server's own reason follows the desk's text.
    QCOMPARE(d.model->notice().message,
             text(d, QStringLiteral("ccAcceptFailed")) + QStringLiteral(" \u2014 call is no longer waiting"));
    // Only the start of the log line is compared; what follows the colon depends on the error.
    QVERIFY(d.h.log().contains(QStringLiteral("[error] accept call: ")));
    // Read from the simulator's record rather than from the model: the refused accept must not
    // have changed who holds the call.
    QCOMPARE(d.callRecord(QStringLiteral("call-2101")).value(QStringLiteral("assigned_agent_id")).toString(),
             QStringLiteral("u-admin"));

    // The other way round: this desk first, the colleague is refused.
    QVERIFY(accepted(d, QStringLiteral("call-2102")));
    QCOMPARE(d.model->actions()->onCallId(), QStringLiteral("call-2102"));
    // The inner helper takes the failure the request ends with, the outer one gets the API error
    // out of it. An accept that succeeded or broke off without a server answer must not pass for a
    // conflict, hence the check for status 409.
    const auto refused =
        testing::apiErrorOf(testing::failureOf(admin.api.acceptCall(kWs, QStringLiteral("call-2102"))));
    QVERIFY(refused.has_value());
    QCOMPARE(refused->status, std::optional<int>(409));
  }

  void acceptAnsweredAfterLeavingTheWorkspaceEndsTheCall() {
    Desk d;
    d.h.addSecondWorkspace();
    QVERIFY(ready(d));
    d.hold(QStringLiteral("POST"), kAcceptRoute);
    d.model->selection()->select(QStringLiteral("call-2102"));
    d.model->actions()->accept();
    // The accept has to be at the simulator before the workspace changes; otherwise the test would
    // not show what happens to an answer that arrives after leaving.
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 1; }));
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(d.h.finish(d.h.app->switchWorkspace(two)));
    // Cleared after the switch and before the release, so the end request counted below can only
    // come from the late answer.
    d.sim().clearJournal();
    QCOMPARE(d.sim().release(QStringLiteral("POST"), kAcceptRoute), 1);
    QVERIFY(d.h.waitFor([&] { return !d.model->actions()->accepting(); }));
    // The backend counts the call as accepted while no desk shows it any more, so the desk has to
    // end it unasked. That request follows the accept's answer and needs a wait of its own.
    QVERIFY(d.h.waitFor([&] {
      return d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2102"), QStringLiteral("end"))) == 1;
    }));
    QVERIFY(d.h.log().contains(QStringLiteral("[calls] accepted call-2102 after leaving its workspace: ending it")));
    QVERIFY(d.model->actions()->onCallId().isEmpty());
    QCOMPARE(d.calls.joins, 0);
    // Nothing is shown about the old workspace's call in the new one; the log line is the trace it
    // leaves.
    QVERIFY(!d.model->hasNotice());
    QVERIFY(!d.calls.answering);
  }

  // Reject, end, spam and note while the same request is in flight: one request each.
  void repeatsWhileInFlightAreIgnored_data() {
    // The routes are patterns with :id, as hold() and release() expect them. The journal is asked
    // for the real path, which the test derives from the pattern.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("route");
    QTest::newRow("reject") << "reject"
                            << "/api/call-center/calls/:id/reject";
    QTest::newRow("end") << "end"
                         << "/api/call-center/calls/:id/end";
    QTest::newRow("spam") << "spam"
                          << "/api/call-center/calls/:id/spam";
    QTest::newRow("note") << "note"
                          << "/api/call-center/calls/:id/notes";
  }
  void repeatsWhileInFlightAreIgnored() {
    QFETCH(QString, action);
    QFETCH(QString, route);
    Desk d;
    QVERIFY(ready(d));
    CallCenterModel& m = *d.model;
    m.selection()->select(QStringLiteral("call-2103"));
    // Only the note row needs this: addNote() ignores a blank draft, so without a text that row
    // would send nothing at all.
    m.actions()->setNoteDraft(QStringLiteral("Called back"));
    d.hold(QStringLiteral("POST"), route);
    const auto act = [&] {
      if (action == QLatin1String("reject"))
        m.actions()->reject();
      else if (action == QLatin1String("end"))
        m.actions()->end();
      else if (action == QLatin1String("spam"))
        m.actions()->toggleSpam();
      else
        m.actions()->addNote();
    };
    const auto busy = [&] {
      return action == QLatin1String("reject") ? m.actions()->rejecting()
             : action == QLatin1String("end")  ? m.actions()->ending()
             : action == QLatin1String("spam") ? m.actions()->markingSpam()
                                               : m.actions()->addingNote();
    };
    act();
    // The flag is up as soon as the action returns. This is what holds back the two repeats that
    // follow, since the event loop has not turned yet.
    QVERIFY(busy());
    act();
    act();
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 1; }));
    // Time for a surplus request to arrive while the route is still held; it would then raise the
    // number that release() returns above 1.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(5);
    QCOMPARE(d.sim().release(QStringLiteral("POST"), route), 1);
    QVERIFY(d.h.waitFor([&] { return !busy(); }));
    // Takes what follows the last slash: "/api/call-center/calls/:id/notes" gives "notes", so the
    // path counted is that of call-2103 with this ending. The action's name would not do, as it is
    // "note" in that row.
    const QString suffix = route.section(u'/', -1);
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2103"), suffix)), 1);
  }

  void rejectThenEndInQuickSuccessionMakeOneRequestEach() {
    Desk d;
    QVERIFY(ready(d));
    // Reject and end each have their own in-flight mark: neither blocks the other, and each holds
    // back only its own repeat. The four calls below therefore park two requests.
    d.hold(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"));
    d.hold(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/end"));
    d.model->selection()->select(QStringLiteral("call-2103"));
    d.model->actions()->reject();
    d.model->actions()->end();
    d.model->actions()->reject();
    d.model->actions()->end();
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 2; }));
    d.sim().release(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/reject"));
    d.sim().release(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/end"));
    QVERIFY(d.h.waitFor([&] { return !d.model->actions()->rejecting() && !d.model->actions()->ending(); }));
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2103"), QStringLiteral("reject"))), 1);
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2103"), QStringLiteral("end"))), 1);
    // Both requests succeed although they concern the same call, so ending a call just rejected is
    // no error to show.
    QVERIFY(!d.model->hasNotice());
  }

  // The area is the label the log line carries, the key names the desk's text before the error.
  void failuresShowTheirNotice_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("area");
    QTest::addColumn<QString>("key"); // empty: the error text alone
    QTest::newRow("accept") << "accept" << kAcceptRoute << "accept call"
                            << "ccAcceptFailed";
    QTest::newRow("reject") << "reject"
                            << "/api/call-center/calls/:id/reject"
                            << "reject call"
                            << "ccRejectFailed";
    QTest::newRow("end") << "end"
                         << "/api/call-center/calls/:id/end"
                         << "end call"
                         << "ccEndFailed";
    QTest::newRow("spam") << "spam"
                          << "/api/call-center/calls/:id/spam"
                          << "call spam"
                          << "";
    QTest::newRow("note") << "note"
                          << "/api/call-center/calls/:id/notes"
                          << "call note"
                          << "";
  }
  void failuresShowTheirNotice() {
    QFETCH(QString, action);
    QFETCH(QString, route);
    QFETCH(QString, area);
    QFETCH(QString, key);
    Desk d;
    QVERIFY(ready(d));
    CallCenterModel& m = *d.model;
    m.selection()->select(QStringLiteral("call-2102"));
    m.actions()->setNoteDraft(QStringLiteral("Wants a refund"));
    d.fail(QStringLiteral("POST"), route, 500);
    if (action == QLatin1String("accept"))
      m.actions()->accept();
    else if (action == QLatin1String("reject"))
      m.actions()->reject();
    else if (action == QLatin1String("end"))
      m.actions()->end();
    else if (action == QLatin1String("spam"))
      m.actions()->toggleSpam();
    else
      m.actions()->addNote();
    // The notice and the end of the busy flag need not come in the same step, so they are waited
    // for one after the other.
    QVERIFY(d.h.waitFor([&] { return m.hasNotice(); }));
    QCOMPARE(m.notice().severity, Severity::Error);
    // With status 500 the reject row expects the text of ccRejectFailed, a dash and the
    // server-problem text; the note row, with its empty key, expects the server-problem text
    // alone.
    QCOMPARE(m.notice().message, key.isEmpty() ? text(d, QStringLiteral("errorServerProblem")) : failure(d, key));
    QVERIFY(d.h.waitFor([&] {
      return !m.actions()->accepting() && !m.actions()->rejecting() && !m.actions()->ending() &&
             !m.actions()->markingSpam() && !m.actions()->addingNote();
    }));
    QVERIFY(d.h.log().contains(QStringLiteral("[error] ") + area + QStringLiteral(": ")));
    QCOMPARE(m.actions()->noteDraft(), QStringLiteral("Wants a refund")); // nothing lost
    // Matters most for the accept row: a failed accept must not leave the desk believing that it
    // has a call.
    QVERIFY(m.actions()->onCallId().isEmpty());
  }

  void endingClearsOnlyItsOwnCallAndHangsUpTheRunningOne() {
    Desk d;
    QVERIFY(ready(d));
    CallCenterModel& m = *d.model;
    QVERIFY(accepted(d, QStringLiteral("call-2102")));
    QCOMPARE(m.actions()->onCallId(), QStringLiteral("call-2102"));
    // Ending another call (from the history) leaves the desk call and its media alone.
    m.queue()->setShowHistory(true);
    QVERIFY(d.h.waitFor([&] { return m.queue()->historyLoaded(); }));
    // The history has to be showing first, because select() takes only ids from the list on show
    // and this call is not in the queue.
    m.selection()->select(QStringLiteral("call-2013"));
    m.actions()->end();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->ending(); }));
    QCOMPARE(d.callRecord(QStringLiteral("call-2013")).value(QStringLiteral("state")).toString(),
             QStringLiteral("ended"));
    QCOMPARE(m.actions()->onCallId(), QStringLiteral("call-2102"));
    QVERIFY(d.calls.hungUp.isEmpty());
    QCOMPARE(d.calls.running, std::optional<QString>(QStringLiteral("call-2102")));
    // Ending the running desk call releases its room at once.
    QVERIFY(m.selection()->show(QStringLiteral("call-2102")));
    m.actions()->end();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->ending(); }));
    QVERIFY(m.actions()->onCallId().isEmpty());
    // Exactly one entry: the local hang-up happened once, and not for the history call ended
    // before.
    QCOMPARE(d.calls.hungUp, QStringList{QStringLiteral("call-2102")});
    QVERIFY(!d.calls.running);
    QCOMPARE(d.callRecord(QStringLiteral("call-2102")).value(QStringLiteral("state")).toString(),
             QStringLiteral("ended"));
  }

  void spamMarkIsKeptLocallyAndTheHistoryReloads() {
    Desk d;
    // The extra key is foreign to the desk. It shows that marking adds to the metadata and that
    // unmarking takes away only the mark.
    d.patchCall(QStringLiteral("call-2001"), {{QStringLiteral("metadata"), QJsonObject{{QStringLiteral("keep"), 1}}}});
    QVERIFY(d.open()); // the desk stays stopped: no detail poll replaces the call meanwhile
    CallCenterModel& m = *d.model;
    m.queue()->setShowHistory(true);
    // Waits for loading to be over as well, so that no history request is still under way when the
    // count is taken below.
    QVERIFY(d.h.waitFor([&] { return m.queue()->historyLoaded() && !m.queue()->historyLoading(); }));
    m.selection()->select(QStringLiteral("call-2001"));
    QVERIFY(!m.selection()->shownCall()->isSpam());
    // The limit tells the history's own requests apart from the lookup of the caller's earlier
    // calls, which asks the same route with a limit of 100.
    const int loads = d.h.requestsNaming(QStringLiteral("limit=50"), kCalls);
    m.actions()->toggleSpam();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->markingSpam(); }));
    // The mark is merged in: {keep: 1} becomes {keep: 1, spam: {marked_by: owner}}. A mark that
    // replaced the metadata would lose the first key.
    QCOMPARE(metadataOf(m.selection()->selectedCall()),
             (QJsonObject{{QStringLiteral("keep"), 1},
                          {QStringLiteral("spam"), QJsonObject{{QStringLiteral("marked_by"), kOwner}}}}));
    QVERIFY(m.selection()->shownCall()->isSpam());
    // The backend keeps the mark in the same shape, so the next load shows what the desk wrote.
    QCOMPARE(d.callRecord(QStringLiteral("call-2001")).value(QStringLiteral("metadata")).toObject(),
             metadataOf(m.selection()->selectedCall()));
    QCOMPARE(m.notice().message, text(d, QStringLiteral("callMarkedSpam")));
    QCOMPARE(m.notice().severity, Severity::Success);
    // With the desk stopped no poll asks for the history, so the one extra load is due to the
    // mark.
    QVERIFY(d.h.waitFor([&] { return d.h.requestsNaming(QStringLiteral("limit=50"), kCalls) == loads + 1; }));
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2001"), QStringLiteral("spam"))), 1);
    // The same toggle now goes to the not-spam route, because the shown call carries the mark. It
    // must find the mark the desk wrote itself; the metadata then returns to {keep: 1}.
    m.actions()->toggleSpam();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->markingSpam(); }));
    QCOMPARE(metadataOf(m.selection()->selectedCall()), (QJsonObject{{QStringLiteral("keep"), 1}}));
    QCOMPARE(m.notice().message, text(d, QStringLiteral("removedFromSpam")));
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2001"), QStringLiteral("not-spam"))), 1);
  }

  void spamOnACallWithoutMetadata() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.queue()->setShowHistory(true);
    QVERIFY(d.h.waitFor([&] { return m.queue()->historyLoaded(); }));
    d.patchCall(QStringLiteral("call-2004"), {{QStringLiteral("metadata"), QJsonValue::Null}});
    m.selection()->select(QStringLiteral("call-2004"));
    m.actions()->toggleSpam();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->markingSpam(); }));
    // With nothing to merge into, the mark has to create the object, and no other key may appear.
    // Only the keys are compared; the mark's content is checked in the test above.
    QCOMPARE(metadataOf(m.selection()->selectedCall()).keys(), QStringList{QStringLiteral("spam")});
  }

  void notesAreTrimmedAndKeepWhatWasTypedForAnotherCall() {
    Desk d;
    QVERIFY(ready(d));
    CallCenterModel& m = *d.model;
    m.selection()->select(QStringLiteral("call-2103"));
    // Only white space, which trims to nothing. The note is not sent and the draft stays exactly
    // as typed, without being trimmed or emptied.
    m.actions()->setNoteDraft(QStringLiteral(" \n\t "));
    d.sim().clearJournal();
    m.actions()->addNote();
    QVERIFY(!m.actions()->addingNote());
    QCOMPARE(m.actions()->noteDraft(), QStringLiteral(" \n\t "));
    m.actions()->setNoteDraft(QStringLiteral("  Called back, wants a refund\n"));
    m.actions()->addNote();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->addingNote(); }));
    QList<sim::JournalEntry> sent = d.sim().journalFor(d.callPath(QStringLiteral("call-2103"), "notes"));
    // The journal is asked by path, and the desk reads its notes from the same path it posts to,
    // so everything but the posts has to go before counting.
    sent.removeIf([](const sim::JournalEntry& e) { return e.method != QLatin1String("POST"); });
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.last().json().toObject(),
             (QJsonObject{{QStringLiteral("note"), QStringLiteral("Called back, wants a refund")}}));
    // A draft is emptied only once its note is saved; after a failure it stays, as
    // failuresShowTheirNotice checks.
    QCOMPARE(m.actions()->noteDraft(), QString());
    QVERIFY(d.h.waitFor([&] { return m.selection()->notes()->rowCount() > 0; }));

    // Another call is selected while a note is on its way: what is typed for it stays.
    d.hold(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/notes"));
    m.actions()->setNoteDraft(QStringLiteral("Second note"));
    m.actions()->addNote();
    // The note must be on its way for call-2103 before the selection moves on. Its answer then
    // arrives while call-2102 is selected, and clearing the draft at that point would wipe text
    // meant for the other call.
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 1; }));
    m.selection()->select(QStringLiteral("call-2102"));
    QCOMPARE(m.actions()->noteDraft(), QString()); // a new call starts with an empty note
    m.actions()->setNoteDraft(QStringLiteral("For Sofia"));
    d.sim().release(QStringLiteral("POST"), QStringLiteral("/api/call-center/calls/:id/notes"));
    QVERIFY(d.h.waitFor([&] { return !m.actions()->addingNote(); }));
    QCOMPARE(m.actions()->noteDraft(), QStringLiteral("For Sofia"));
  }

  void aNoteIsHeldToTwoThousandCharacters() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.actions()->setNoteDraft(QString(2000, u'a'));
    // The limit itself is allowed: 2000 characters stay whole, and the 2001st is cut off without
    // refusing the text.
    QCOMPARE(m.actions()->noteDraft().size(), 2000);
    m.actions()->setNoteDraft(QString(2001, u'a'));
    QCOMPARE(m.actions()->noteDraft().size(), 2000);
    // A flag is one character of two code points.
    const QString flag = QStringLiteral("\U0001F1EE\U0001F1F7");
    // Each of the two code points takes two UTF-16 units, so a flag is 4 units long and the draft
    // is cut from 8004 to 8000. Counting by size() would stop after 500 flags, and a limit on code
    // points after 1000.
    m.actions()->setNoteDraft(flag.repeated(2001));
    QCOMPARE(m.actions()->noteDraft(), flag.repeated(2000));
  }

  // Only available and away are shown as they are. Any other status here, a null one and a missing
  // entry give an empty text.
  void availability_data() {
    QTest::addColumn<QJsonValue>("status"); // the owner's entry; undefined: no entry
    QTest::addColumn<QString>("shown");
    QTest::newRow("available") << QJsonValue(QStringLiteral("available")) << "available";
    QTest::newRow("away") << QJsonValue(QStringLiteral("away")) << "away";
    QTest::newRow("busy") << QJsonValue(QStringLiteral("busy")) << "";
    QTest::newRow("offline") << QJsonValue(QStringLiteral("offline")) << "";
    QTest::newRow("no status") << QJsonValue(QJsonValue::Null) << "";
    QTest::newRow("not listed") << QJsonValue(QJsonValue::Undefined) << "";
  }
  void availability() {
    QFETCH(QJsonValue, status);
    QFETCH(QString, shown);
    Desk d;
    QJsonObject center = d.sim().data(QStringLiteral("call_center")).toObject();
    QJsonArray agents;
    for (const QJsonValue& a : center.value(QStringLiteral("agent_status")).toArray()) {
      QJsonObject o = a.toObject();
      if (o.value(QStringLiteral("user_id")).toString() == kOwner) {
        // The undefined row needs its own branch: inserting an undefined value into a QJsonObject
        // removes the key, which would leave an entry without a status instead of no entry. The
        // other agents are copied unchanged.
        if (status.isUndefined())
          continue;
        o.insert(QStringLiteral("status"), status);
      }
      agents.append(o);
    }
    center.insert(QStringLiteral("agent_status"), agents);
    d.sim().data(QStringLiteral("call_center")) = center;
    QVERIFY(ready(d));
    QVERIFY(d.h.waitFor([&] { return d.h.requests(kStatusRoute) == 1; }));
    // The count above shows that the status was asked for, not that the answer has been taken in.
    // Rows expecting an empty text have no change to wait for, so some turns of the event loop are
    // allowed instead.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(5);
    QCOMPARE(d.model->actions()->availability(), shown);
  }

  void settingAvailability() {
    Desk d;
    QVERIFY(ready(d));
    CallCenterModel& m = *d.model;
    // The backend's status has to be in first; only then is the first call below a repeat of what
    // already holds.
    QVERIFY(d.h.waitFor([&] { return m.actions()->availability() == QLatin1String("available"); }));
    d.sim().clearJournal();
    // Three calls, one request: available is already set, away is sent, and the second away
    // repeats the value shown since the first, even though that request is still unanswered.
    m.actions()->setAvailability(QStringLiteral("available"));
    m.actions()->setAvailability(QStringLiteral("away"));
    QCOMPARE(m.actions()->availability(), QStringLiteral("away")); // at once
    m.actions()->setAvailability(QStringLiteral("away"));
    QVERIFY(d.h.waitFor([&] { return d.count(QStringLiteral("POST"), kStatusRoute) == 1; }));
    for (int i = 0; i < 10; ++i)
      QTest::qWait(5);
    QCOMPARE(d.count(QStringLiteral("POST"), kStatusRoute), 1);
    QCOMPARE(d.sim().journalFor(kStatusRoute).last().json().toObject(),
             (QJsonObject{{QStringLiteral("workspaceId"), kWs}, {QStringLiteral("status"), QStringLiteral("away")}}));
    // A change that never reaches the backend shows the error, then what the backend holds.
    sim::Fault dropped;
    dropped.drop = true; // every try: the transport may try a dropped request again
    d.sim().setFault(QStringLiteral("POST"), kStatusRoute, dropped);
    m.actions()->setAvailability(QStringLiteral("available"));
    QVERIFY(d.h.waitFor([&] { return m.hasNotice(); }));
    QCOMPARE(m.notice().message, text(d, QStringLiteral("offlineBody")));
    d.sim().clearFaults();
    // The value from the backend is the away saved by the earlier request, so the failed change to
    // available must not remain on show.
    QVERIFY(d.h.waitFor([&] { return m.actions()->availability() == QLatin1String("away"); }));
    QVERIFY(d.h.log().contains(QStringLiteral("[error] set agent status: ")));
  }
};

// Runs with a QCoreApplication: the tests need an event loop for requests and waits, but no GUI.
QTEST_GUILESS_MAIN(CallCenterActionsTest)
#include "tst_call_center_actions.moc"
