// The call desk against the simulator: its panes and loops, the queue it reads from the
// watcher with its counters, the selection across refreshes, the history with its late
// answers, a call's details and the caller's earlier calls, calls opened from elsewhere, and
// the end of the desk call noticed by the clock.
#include "Core/Localization/Digits.h"
#include "DeskFixture.h"
#include "Model/CallDesk/CallDeskText.h"

#include <QSignalSpy>
#include <QTest>

using namespace desk_testing;

namespace {
const QString kOverview = QStringLiteral("/api/call-center/overview");
const QString kQueueRoute = QStringLiteral("/api/call-center/queue");

std::optional<QString> stateIn(const QList<CallSession>& calls, const QString& id) {
  for (const CallSession& c : calls)
    if (c.id == id)
      return c.state;
  return std::nullopt;
}

QStringList queueIds(CallCenterModel& m) {
  QStringList out;
  for (const CallDeskItem& i : m.queue()->rows()->items())
    out.append(i.id());
  return out;
}
} // namespace

class CallCenterDeskTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Built without inputs the model is inert: shown by a pane, it asks the backend nothing and
  // its lists stay empty.
  void nothingWithoutInputs() {
    model_testing::Harness h(false);
    testing::settle();
    const qsizetype asked = h.fixture.sim().journal().size();
    CallCenterModel m;
    const auto testers = model_testing::testersOf({m.queue()->rows()});
    m.activate();
    h.pass(61);
    QCOMPARE(h.fixture.sim().journal().size(), asked);
    for (const auto& tester : testers)
      QCOMPARE(tester->model()->rowCount(), 0);
  }

  void panesShareOneSetOfLoops() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.stop(); // never started: only the count
    QCOMPARE(m.viewers(), 0);
    QVERIFY(!m.active());
    QVERIFY(!m.loading());
    d.sim().clearJournal();
    m.activate();
    QVERIFY(m.loading()); // until the first overview
    m.activate();
    QCOMPARE(m.viewers(), 2);
    QVERIFY(m.active());
    d.h.pass(10.2);
    QVERIFY(!m.loading());
    // One overview poller (every 5 s) and one availability load for two panes.
    QVERIFY2(d.h.requests(kOverview) >= 2 && d.h.requests(kOverview) <= 3,
             qPrintable(QString::number(d.h.requests(kOverview))));
    QCOMPARE(d.h.requests(QStringLiteral("/api/call-center/agent-status")), 1);
    QVERIFY(m.overview().has_value());
    QCOMPARE(m.actions()->availability(), QStringLiteral("available"));
    m.deactivate();
    QVERIFY(m.active());
    m.deactivate();
    QCOMPARE(m.viewers(), 0);
    QVERIFY(!m.active());
    m.deactivate(); // already 0: stays 0
    QCOMPARE(m.viewers(), 0);
    const QDateTime stood = m.now();
    const int asked = d.h.requests(kOverview);
    d.h.pass(12);
    QCOMPARE(d.h.requests(kOverview), asked);
    QCOMPARE(m.now(), stood); // the clock stands still with the desk
  }

  void refreshWhileStoppedKicksOnlyTheQueue() {
    Desk d;
    QVERIFY(d.open());
    d.sim().clearJournal();
    d.model->refresh();
    QVERIFY(d.h.waitFor([&] { return d.h.requests(kQueueRoute) == 1; }));
    QCOMPARE(d.h.requests(kOverview), 0);
  }

  void theQueueRankedCountedAndFiltered() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    d.waitingFor(QStringLiteral("call-2101"), 181);
    d.waitingFor(QStringLiteral("call-2102"), 180);
    d.waitingFor(QStringLiteral("call-2103"), 30);
    QVERIFY(d.queuePolled());
    QCOMPARE(queueIds(m), (QStringList{"call-2102", "call-2101", "call-2103"}));
    QCOMPARE(m.queue()->waitingCount(), 3);
    QCOMPARE(m.queue()->slaBreached(), 1);
    QVERIFY(qAbs(m.queue()->longestWait() - 181) < 1.5);
    const QModelIndex first = m.queue()->rows()->index(0);
    QCOMPARE(first.data(CallQueueListModel::RankRole).toInt(), 1);
    QCOMPARE(first.data(CallQueueListModel::NameRole).toString(), QStringLiteral("Sofia Rossi"));
    QVERIFY(first.data(CallQueueListModel::IsVideoRole).toBool());
    QCOMPARE(first.data(CallQueueListModel::WaitLevelRole).toString(), QStringLiteral("warning"));
    QCOMPARE(m.queue()->rows()->index(1).data(CallQueueListModel::WaitLevelRole).toString(), QStringLiteral("danger"));

    // The pills follow the clock; the ranking does not move.
    QSignalSpy waits(m.queue()->rows(), &QAbstractItemModel::dataChanged);
    d.h.pass(2);
    QVERIFY(!waits.isEmpty());
    QVERIFY(qAbs(m.queue()->longestWait() - 183) < 1.5);
    QCOMPARE(m.queue()->slaBreached(), 2);

    m.queue()->setChannel(QStringLiteral("voice"));
    QCOMPARE(queueIds(m), (QStringList{"call-2101", "call-2103"}));
    m.queue()->setSearch(QStringLiteral("  OMID "));
    QCOMPARE(queueIds(m), (QStringList{"call-2103"}));
    m.queue()->setSearch(QStringLiteral("nobody like this"));
    QVERIFY(queueIds(m).isEmpty());
    QCOMPARE(m.queue()->waitingCount(), 3); // the counters ignore the filters
    QCOMPARE(m.queue()->slaBreached(), 2);
    m.queue()->setSearch(QString());
    m.queue()->setChannel(QStringLiteral("all"));
    m.queue()->setNewestFirst(true);
    QCOMPARE(queueIds(m), (QStringList{"call-2103", "call-2102", "call-2101"}));
  }

  void selectionSurvivesTheQueueMoving() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    m.selection()->select(QStringLiteral("call-2103"));
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2103"));
    QVERIFY(m.selection()->shownQueued());
    QCOMPARE(m.selection()->shownName(), QStringLiteral("Omid Jafari"));
    const QPersistentModelIndex row(m.queue()->rows()->index(2));
    // The call rises to the top of the queue and a new caller arrives.
    QJsonArray queue = d.sim().array(QStringLiteral("call_queue"));
    for (qsizetype i = 0; i < queue.size(); ++i) {
      QJsonObject e = queue.at(i).toObject();
      if (e.value(QStringLiteral("call_session_id")).toString() == QLatin1String("call-2103")) {
        e.insert(QStringLiteral("priority"), 9);
        queue[i] = e;
      }
    }
    QJsonObject extra = queue.first().toObject();
    extra.insert(QStringLiteral("id"), QStringLiteral("q-new"));
    extra.insert(QStringLiteral("call_session_id"), QStringLiteral("call-2009"));
    queue.append(extra);
    d.sim().data(QStringLiteral("call_queue")) = queue;
    QVERIFY(d.queuePolled());
    QCOMPARE(queueIds(m).first(), QStringLiteral("call-2103"));
    QCOMPARE(queueIds(m).size(), 4);
    QVERIFY(row.isValid());
    QCOMPARE(row.row(), 0);
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2103"));
    QVERIFY(m.selection()->shownQueued());
    // Clearing the list's selection keeps the call on screen; an id the shown list lacks
    // changes nothing.
    m.selection()->select(QString());
    m.selection()->select(QStringLiteral("call-2001"));
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2103"));
  }

  void detailsOfTheSelectedCall() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    d.sim().clearJournal();
    m.selection()->select(QStringLiteral("call-2101")); // stopped: selected, no details asked
    QVERIFY(!m.selection()->eventsLoaded());
    QVERIFY(d.h.waitFor([&] { return !m.selection()->previousLoading(); }));
    QCOMPARE(d.h.requests(d.callPath(QStringLiteral("call-2101"))), 0);
    // The earlier call of the same caller was found in a history of 100 taken for it.
    QVERIFY(m.selection()->previousLoaded());
    QCOMPARE(m.selection()->previous()->calls().size(), 1);
    QCOMPARE(m.selection()->previous()->calls().first().id, QStringLiteral("call-2007"));
    QCOMPARE(d.sim().journalFor(kCalls).size(), 1);
    QVERIFY(d.sim().journalFor(kCalls).first().rawTarget.contains("limit=100"));
    QVERIFY(!m.queue()->historyLoaded());

    m.activate();
    QVERIFY(d.h.waitFor([&] { return m.selection()->notesLoaded(); }));
    QVERIFY(m.selection()->eventsLoaded());
    QVERIFY(m.selection()->selectedCall().has_value());
    const int detailAsks = d.count(QStringLiteral("GET"), d.callPath(QStringLiteral("call-2101")));
    d.h.pass(9);
    QCOMPARE(d.count(QStringLiteral("GET"), d.callPath(QStringLiteral("call-2101"))), detailAsks + 2);
    // Oldest first, the last row closing the rail.
    const int rows = m.selection()->events()->rowCount();
    QVERIFY(rows > 0);
    QVERIFY(m.selection()->events()->index(rows - 1).data(CallEventListModel::LastRole).toBool());

    // A detail answer that arrives after another call was selected changes nothing.
    d.hold(QStringLiteral("GET"), kCallRoute);
    m.selection()->select(QStringLiteral("call-2103"));
    m.selection()->select(QStringLiteral("call-2101"));
    m.selection()->select(QStringLiteral("call-2102"));
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 1; }));
    QCOMPARE(d.sim().release(QStringLiteral("GET"), kCallRoute), 1);
    QVERIFY(d.h.waitFor([&] { return m.selection()->notesLoaded(); }));
    QCOMPARE(m.selection()->selectedCall()->id, QStringLiteral("call-2102"));
  }

  // The previous calls' spinner ends when their answer comes for a workspace left meanwhile.
  void previousCallsAskedForAWorkspaceLeftStopLoading() {
    Desk d;
    d.h.addSecondWorkspace();
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    d.hold(QStringLiteral("GET"), kCalls);
    m.selection()->select(QStringLiteral("call-2101"));
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() >= 1; }));
    QVERIFY(m.selection()->previousLoading());
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(d.h.finish(d.h.app->switchWorkspace(two)));
    d.sim().release(QStringLiteral("GET"), kCalls);
    QVERIFY(d.h.waitFor([&] { return !m.selection()->previousLoading(); }));
    QVERIFY(!m.selection()->previousLoaded());
  }

  void answersForAWorkspaceLeftAreDropped() {
    Desk d;
    d.h.addSecondWorkspace();
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    d.hold(QStringLiteral("GET"), kCallRoute);
    d.hold(QStringLiteral("GET"), QStringLiteral("/api/call-center/overview"));
    m.selection()->select(QStringLiteral("call-2103"));
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() >= 1; }));
    QVERIFY(d.h.waitFor([&] { return m.overview().has_value(); }));
    QJsonObject center = d.sim().data(QStringLiteral("call_center")).toObject();
    center.insert(QStringLiteral("provider"), QJsonObject{{QStringLiteral("ready"), false}});
    d.sim().data(QStringLiteral("call_center")) = center;
    m.refresh();
    QVERIFY(d.h.waitFor([&] { return d.sim().heldCount() == 2; }));
    Workspace two;
    two.id = kWsTwo;
    two.name = QStringLiteral("Second Shop");
    QVERIFY(d.h.finish(d.h.app->switchWorkspace(two)));
    const std::optional<CallCenterOverview> overview = m.overview();
    d.sim().release(QStringLiteral("GET"), kCallRoute);
    d.sim().release(QStringLiteral("GET"), QStringLiteral("/api/call-center/overview"));
    for (int i = 0; i < 20; ++i)
      QTest::qWait(5);
    QVERIFY(!m.selection()->eventsLoaded());
    QVERIFY(!m.selection()->selectedCall()->state || *m.selection()->selectedCall()->state != QLatin1String("ended"));
    QCOMPARE(m.overview(), overview);
    QVERIFY(!m.overviewValue().toMap().value(QStringLiteral("serviceDown")).toBool());
  }

  void aDetailWithoutEventsIsAnEmptyTimeline() {
    Desk d;
    QVERIFY(d.open());
    QJsonObject center = d.sim().data(QStringLiteral("call_center")).toObject();
    QJsonObject events = center.value(QStringLiteral("events")).toObject();
    events.remove(QStringLiteral("call-2103"));
    center.insert(QStringLiteral("events"), events);
    d.sim().data(QStringLiteral("call_center")) = center;
    d.model->activate();
    QVERIFY(d.queuePolled());
    d.model->selection()->select(QStringLiteral("call-2103"));
    QVERIFY(d.h.waitFor([&] { return d.model->selection()->notesLoaded(); }));
    QVERIFY(d.model->selection()->eventsLoaded());
    QCOMPARE(d.model->selection()->events()->rowCount(), 0);
  }

  void historyShownFilteredAndNeverOverwrittenByALateAnswer() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    d.sim().clearJournal();
    m.queue()->setShowHistory(true);
    QVERIFY(m.queue()->historyLoading());
    QVERIFY(d.h.waitFor([&] { return m.queue()->historyLoaded() && !m.queue()->historyLoading(); }));
    QVERIFY(d.sim().journalFor(kCalls).first().rawTarget.contains("limit=50"));
    const int all = m.queue()->history()->rowCount();
    QCOMPARE(all, 14);
    m.queue()->setChannel(QStringLiteral("video"));
    QCOMPARE(m.queue()->history()->rowCount(), 4);
    m.queue()->setChannel(QStringLiteral("voice"));
    QCOMPARE(m.queue()->history()->rowCount(), 10);
    m.queue()->setChannel(QStringLiteral("all"));
    m.queue()->setSearch(QStringLiteral("EXAMPLE.COM.TR"));
    QCOMPARE(m.queue()->history()->rowCount(), 3);
    m.queue()->setSearch(QStringLiteral("loyalty")); // subjects are not searched in the history
    QCOMPARE(m.queue()->history()->rowCount(), 0);
    m.queue()->setSearch(QString());

    // The overview's next run asks again and is held; a later request overtakes it.
    d.hold(QStringLiteral("GET"), kCalls);
    // Virtual time runs on until that run is asked: on a slow build the last load may end a
    // step late, and the next run follows it by the poll's interval.
    QVERIFY(d.h.drive([&] { return d.sim().heldCount() == 1; }, 30, 0.5));
    d.patchCall(QStringLiteral("call-2001"), {{QStringLiteral("state"), QStringLiteral("failed")}});
    m.queue()->setShowHistory(false);
    m.queue()->setShowHistory(true);
    QVERIFY(d.h.waitFor([&] { return !m.queue()->historyLoading(); }));
    QCOMPARE(stateIn(m.queue()->recent(), QStringLiteral("call-2001")),
             std::optional<QString>(QStringLiteral("failed")));
    d.patchCall(QStringLiteral("call-2001"), {{QStringLiteral("state"), QStringLiteral("ended")}});
    QCOMPARE(d.sim().release(QStringLiteral("GET"), kCalls), 1);
    for (int i = 0; i < 20; ++i)
      QTest::qWait(5);
    // The held answer was asked first; it does not replace the newer one.
    QCOMPARE(stateIn(m.queue()->recent(), QStringLiteral("call-2001")),
             std::optional<QString>(QStringLiteral("failed")));

    // Selecting in the history opens a history call; an id only in the queue does nothing.
    m.selection()->select(QStringLiteral("call-2103"));
    QVERIFY(!m.selection()->id());
    m.selection()->select(QStringLiteral("call-2013"));
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2013"));
    QVERIFY(!m.selection()->shownQueued());
    QVERIFY(m.selection()->shownOnCall()); // active with this agent, though the desk did not accept it
    QVERIFY(d.h.waitFor([&] { return !m.selection()->previousLoading(); }));
    QCOMPARE(m.selection()->previous()->calls().first().id, QStringLiteral("call-2001")); // same visitor session
  }

  // Another language: the caller card's state and wait line are told to be read again, and read
  // in that language.
  void theShownCallsTextsFollowTheLanguage() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    m.selection()->select(QStringLiteral("call-2102"));
    QVERIFY(m.selection()->shownQueued());
    QSignalSpy shown(m.selection(), &CallCenterSelection::shownChanged);
    QSignalSpy waitLine(m.selection(), &CallCenterSelection::waitLineChanged);
    // The counters' texts too, while the longest wait stands still.
    d.h.time.clock.advance(0);
    const double longest = m.queue()->longestWait();
    QCOMPARE(m.queue()->waitingText(), QStringLiteral("3"));
    QCOMPARE(m.queue()->longestWaitText(), CallDeskText::wait(longest, Language::en));
    QSignalSpy counterTexts(m.queue(), &CallCenterQueue::counterTextsChanged);
    CallCenterInputs in = d.inputs();
    const Strings fa(Language::fa);
    in.strings = fa;
    m.setInputs(in);
    QVERIFY(shown.count() > 0);
    QVERIFY(waitLine.count() > 0);
    QCOMPARE(counterTexts.count(), 1);
    QCOMPARE(m.queue()->longestWait(), longest);
    QCOMPARE(m.queue()->waitingText(), QString::fromUtf8("۳"));
    QCOMPARE(m.queue()->longestWaitText(), CallDeskText::wait(longest, Language::fa));
    QVERIFY(m.queue()->longestWaitText() != CallDeskText::wait(longest, Language::en));
    QCOMPARE(m.queue()->slaBreachedText(), Digits::localize(QString::number(m.queue()->slaBreached()), Language::fa));
    QCOMPARE(m.selection()->shownStateText(), CallDeskText::state(QStringLiteral("queued"), fa));
    QVERIFY(
        m.selection()->waitLine().startsWith(fa.get(QStringLiteral("ccQueuedFor")).section(QLatin1Char('{'), 0, 0)));
    // The same language again tells nothing.
    shown.clear();
    counterTexts.clear();
    m.setInputs(in);
    QCOMPARE(shown.count(), 0);
    QCOMPARE(counterTexts.count(), 0);
  }

  void showByIdClearsFiltersOrSaysTakenElsewhere() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    m.selection()->select(QStringLiteral("call-2102"));
    m.queue()->setShowHistory(true);
    m.queue()->setSearch(QStringLiteral("Sofia"));
    m.queue()->setChannel(QStringLiteral("video"));
    QVERIFY(m.selection()->show(QStringLiteral("call-2103")));
    QVERIFY(!m.queue()->showHistory());
    QCOMPARE(m.queue()->search(), QString());
    QCOMPARE(m.queue()->channel(), QStringLiteral("all"));
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2103"));
    QCOMPARE(m.selection()->scrollRequest(), QStringLiteral("call-2103"));

    QVERIFY(!m.selection()->show(QStringLiteral("call-2001")));
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2103"));
    QVERIFY(m.hasNotice());
    QCOMPARE(m.notice().message, d.h.app->preferences()->strings().get(QStringLiteral("callTakenElsewhere")));
    QCOMPARE(m.notice().severity, Severity::Info);

    // The running desk call, gone from the queue, is shown without a queue entry.
    d.calls.running = QStringLiteral("call-2013");
    CallSession running;
    running.id = QStringLiteral("call-2013");
    running.visitorName = QStringLiteral("Daniel Novak");
    d.calls.desk = CallControl::DeskCall{QStringLiteral("call-2013"), running};
    QVERIFY(m.selection()->show(QStringLiteral("call-2013")));
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2013"));
    QVERIFY(!m.selection()->selectedEntry());
    QCOMPARE(m.selection()->shownName(), QStringLiteral("Daniel Novak"));
    QVERIFY(!m.hasNotice()); // opening another call clears it
  }

  void aPendingCallIsTakenOnceAndAnswered() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    QVERIFY(d.queuePolled());
    d.h.app->navigation()->setPendingCall(Navigation::PendingCall{QStringLiteral("call-2103"), false});
    m.activate(); // the pane takes it as it comes on screen
    QVERIFY(!d.h.app->navigation()->pendingCall());
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2103"));
    QVERIFY(!m.actions()->accepting());
    m.activate(); // the second pane finds nothing to take
    d.sim().clearJournal();
    d.h.app->navigation()->setPendingCall(Navigation::PendingCall{QStringLiteral("call-2102"), true});
    QVERIFY(!d.h.app->navigation()->pendingCall());
    QVERIFY(d.h.waitFor([&] { return m.actions()->onCallId() == QLatin1String("call-2102"); }));
    QCOMPARE(d.count(QStringLiteral("POST"), d.callPath(QStringLiteral("call-2102"), QStringLiteral("accept"))), 1);
    // Off screen too: the desk shows it at once.
    m.deactivate();
    m.deactivate();
    d.h.app->navigation()->setPendingCall(Navigation::PendingCall{QStringLiteral("call-2101"), false});
    QVERIFY(!d.h.app->navigation()->pendingCall());
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2101"));
  }

  // The call card answers a desk call before the desk was ever on screen: the desk the shell
  // built takes it and sends exactly one accept, whether the request came before the desk had
  // its inputs or after.
  void aPendingAnswerIsTakenWithoutAPane_data() {
    QTest::addColumn<bool>("beforeInputs");
    QTest::newRow("set after the desk was built") << false;
    QTest::newRow("set before the desk had its inputs") << true;
  }
  void aPendingAnswerIsTakenWithoutAPane() {
    QFETCH(bool, beforeInputs);
    Desk d;
    QVERIFY(d.open());
    QVERIFY(d.queuePolled());
    d.sim().clearJournal();
    const QString accept = d.callPath(QStringLiteral("call-2102"), QStringLiteral("accept"));
    if (beforeInputs) {
      d.testers.clear();
      d.model = std::make_unique<CallCenterModel>();
      d.h.app->navigation()->setPendingCall(Navigation::PendingCall{QStringLiteral("call-2102"), true});
      d.model->setInputs(d.inputs());
    } else {
      d.h.app->navigation()->setPendingCall(Navigation::PendingCall{QStringLiteral("call-2102"), true});
    }
    CallCenterModel& m = *d.model;
    QCOMPARE(m.viewers(), 0);
    QVERIFY(!d.h.app->navigation()->pendingCall());
    QCOMPARE(m.selection()->selectedId(), QStringLiteral("call-2102"));
    QVERIFY(d.h.waitFor(
        [&] { return m.actions()->onCallId() == QLatin1String("call-2102") && !m.actions()->accepting(); }));
    QCOMPARE(d.calls.joins, 1);
    // The pane that comes on screen later finds nothing more to take.
    m.activate();
    QVERIFY(d.queuePolled());
    QCOMPARE(d.count(QStringLiteral("POST"), accept), 1);
    m.deactivate();
  }

  void theEndOfTheDeskCallIsNoticed_data() {
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("whileStopped");
    QTest::newRow("selected") << true << false;
    QTest::newRow("another call selected") << false << false;
    QTest::newRow("ended while the desk was stopped") << true << true;
  }
  void theEndOfTheDeskCallIsNoticed() {
    QFETCH(bool, selected);
    QFETCH(bool, whileStopped);
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    m.selection()->select(QStringLiteral("call-2102"));
    m.actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->accepting(); }));
    QCOMPARE(m.actions()->onCallId(), QStringLiteral("call-2102"));
    QCOMPARE(d.calls.running, std::optional<QString>(QStringLiteral("call-2102")));
    if (!selected) {
      QVERIFY(d.queuePolled());
      m.selection()->select(QStringLiteral("call-2101"));
    }
    if (whileStopped)
      m.deactivate();
    d.calls.drop();
    d.h.pass(1.2);
    if (whileStopped) {
      QCOMPARE(m.actions()->onCallId(), QStringLiteral("call-2102")); // nobody looked
      m.activate();
    }
    QVERIFY(m.actions()->onCallId().isEmpty());
    QCOMPARE(m.hasNotice(), selected);
    if (selected) {
      const Strings& strings = d.h.app->preferences()->strings();
      QCOMPARE(m.notice().title, strings.get(QStringLiteral("ccWrapUp")));
      QCOMPARE(m.notice().message, strings.get(QStringLiteral("ccWrapUpHint")));
      QCOMPARE(m.notice().action, QStringLiteral("addNote"));
      const int focus = m.focusNoteRequest();
      m.takeNoticeAction();
      QVERIFY(!m.hasNotice());
      QCOMPARE(m.focusNoteRequest(), focus + 1);
    }
  }

  void aCallReplacedByAnotherEndsTheFirst() {
    Desk d;
    QVERIFY(d.open());
    CallCenterModel& m = *d.model;
    m.activate();
    QVERIFY(d.queuePolled());
    m.selection()->select(QStringLiteral("call-2102"));
    m.actions()->accept();
    QVERIFY(d.h.waitFor([&] { return !m.actions()->accepting(); }));
    d.calls.running = QStringLiteral("call-other");
    d.h.pass(1.2);
    QVERIFY(m.actions()->onCallId().isEmpty());
    QVERIFY(m.hasNotice());
  }
};

QTEST_GUILESS_MAIN(CallCenterDeskTest)
#include "tst_call_center_desk.moc"
