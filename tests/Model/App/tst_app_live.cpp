// Keeping the open workspace live: realtime events and reconnections, the list interval,
// the sidebar counts and channel inboxes, the store's owner, the kicks.
#include "Model/App/CallOffers.h"
#include "Model/App/InboxComposition.h"
#include "Model/App/LiveState.h"
#include "Model/Conversation/InboxModel.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "ModelHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;

// Counts non-overlapping occurrences and narrows the result to int, because QCOMPARE wants both
// sides of one type and the expected values here are int. A search text that ends in "\n" matches
// one whole log reason, while the bare prefix "[sync] reconcile" matches a reconcile for whatever
// reason.
int count(const QString& text, const QString& what) { return int(text.count(what)); }
} // namespace

// Runs the whole application model against a simulated backend and realtime server, on a clock the
// test moves by hand. A test prepares stored data and faults, starts the model, then either passes
// time with h.pass or waits with h.waitFor, and judges the outcome by the model's state, the
// journal of requests and the log. Each test has its own Harness, so faults, journal and clock are
// not carried from one test to the next. What start-up reads has to be in place before h.start().
class AppLiveTest : public QObject {
  Q_OBJECT

  static bool signIn(Harness& h, const QString& user) {
    // The session must be stored before start(), which restores it. The result is true only if
    // start-up finished and the phase is SignedIn, so a test stops here and does not fail later
    // for an unrelated reason.
    h.storeSession(user);
    h.make();
    return h.start() && h.app->session()->phase() == Phase::SignedIn;
  }

private Q_SLOTS:
  void dropsAndReturnsReconcileOnceEach() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    QList<InboxEvent> events;
    // Subscribed before the first connection is awaited, so an event sent by that connection would
    // be recorded too and would spoil the total of 2 at the end.
    auto token = app.live()->inboxEvents.subscribe([&](const InboxEvent& e) { events.append(e); });
    QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected(); }));
    QCOMPARE(app.live()->listInterval(), 120.0);
    // The first connection is not a return: nothing was missed, so no reconcile of any kind may be
    // in the log yet.
    QCOMPARE(count(h.log(), QStringLiteral("[sync] reconcile")), 0);

    // The log is never cleared, so its running total has to equal the number of the drop: 1 after
    // the first, 2 after the second. Two reconciles for one return would already show as 2 against
    // 1 in the first round.
    for (int drop = 1; drop <= 2; ++drop) {
      h.server->dropAll();
      QVERIFY(h.waitFor([&] { return !app.live()->realtimeConnected(); }));
      // With the connection down the list falls back to polling every 15 s; once it is back,
      // polling slows to 120 s again.
      QCOMPARE(app.live()->listInterval(), 15.0);
      QVERIFY(h.waitFor([&] {
        // The clock moves half a second with each check, so the wait before a reconnection passes
        // however long it is.
        h.time.clock.advance(0.5);
        return app.live()->realtimeConnected();
      }));
      QCOMPARE(app.live()->listInterval(), 120.0);
      QCOMPARE(count(h.log(), QStringLiteral("[sync] reconcile reconnect\n")), drop);
    }
    // The subscribers must see the same as the log: one app.reconcile event for each of the two
    // returns. The comparison adds 0 or 1 per event.
    int reconciles = 0;
    for (const InboxEvent& e : events)
      reconciles += e.type == QLatin1String("app.reconcile");
    QCOMPARE(reconciles, 2);
  }

  // A list that could not reach the server says so until the server answers again: the
  // first answer of any request brings the list back, long before its own next poll.
  void theFirstAnswerAfterAnOutageClearsTheListFailure() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected(); }));
    // Other requests go on answering while the list's own is dropped, and each answer after
    // a failure says the server is back: the log is read from before the outage.
    h.markLog();
    sim::Fault drop;
    drop.drop = true;
    // Set before the inbox is activated, so that its very first read is the one that fails. Only
    // this path is dropped; the counts and other requests still get answers.
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations"), drop);
    // A list of its own, fed with the inputs of the running app, so the recovery has to reach it
    // through the app's live state.
    InboxModel inbox;
    inbox.setInputs(inboxInputs(app));
    inbox.activate(Route::inbox(InboxFilter::resolved));
    QVERIFY(h.waitFor([&] { return inbox.error().has_value(); }));
    h.fixture.sim().clearFaults();
    // The sidebar counts are asked for again within their 15 s; the list's own poll would
    // wait 120 s with the realtime connection up.
    h.pass(LiveState::kCountsInterval + 1, 1);
    QVERIFY2(!inbox.error(), qPrintable(inbox.error().value_or(QString())));
    QVERIFY(count(h.log(), QStringLiteral("[sync] reachable\n")) >= 1);
    inbox.stop();
  }

  void eventsReachTheSignalsAndMarkTheListsStale() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    // Both channels have to be up before anything is published: the message goes out on the inbox
    // channel, the team message on the user's own channel.
    QVERIFY(h.waitFor([&] { return app.live()->realtimeConnected() && app.live()->teamRealtime(); }));
    QList<InboxEvent> inbox;
    QList<TeamEvent> team;
    auto a = app.live()->inboxEvents.subscribe([&](const InboxEvent& e) { inbox.append(e); });
    auto b = app.live()->teamEvents.subscribe([&](const TeamEvent& e) { team.append(e); });
    const QDateTime before = app.cache()->lists()->invalidatedAt();
    // The stale mark below is compared with a strict "later than". Without this second the mark
    // could carry the same instant as the one read before, and the check would fail although the
    // list was marked.
    h.time.clock.advance(1);
    // The value returned by publish is checked so that a failed send shows here and not as a
    // timeout in the wait that follows.
    QVERIFY(h.server->publish(sim::RealtimeServer::inboxChannel(kWs),
                              QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                          {QStringLiteral("payload"),
                                           QJsonObject{{QStringLiteral("id"), QStringLiteral("m-live")},
                                                       {QStringLiteral("conversation_id"), QStringLiteral("c1")},
                                                       {QStringLiteral("sender_type"), QStringLiteral("contact")},
                                                       {QStringLiteral("body"), QStringLiteral("hello")},
                                                       {QStringLiteral("created_at"), 1767258000}}}}) > 0);
    QVERIFY(h.waitFor([&] { return inbox.size() == 1; }));
    QCOMPARE(inbox.first().messageId, std::optional<QString>(QStringLiteral("m-live")));
    QVERIFY(app.cache()->lists()->invalidatedAt() > before);
    // This envelope has no outer "type", unlike the inbox message above: the event is recognised
    // from the "kind" inside its payload.
    QVERIFY(h.server->publish(sim::RealtimeServer::userChannel(kWs, kOwner),
                              QJsonObject{{QStringLiteral("payload"),
                                           QJsonObject{{QStringLiteral("kind"), QStringLiteral("team_message")},
                                                       {QStringLiteral("sender_id"), QStringLiteral("u-admin")}}}}) >
            0);
    QVERIFY(h.waitFor([&] { return team.size() == 1; }));
  }

  void realtimeOffInTheConfigurationNeverConnects() {
    Harness h(false);
    // toObject() gives a copy, so the changed document has to be written back. That happens before
    // sign-in, because the configuration is fetched during start-up.
    QJsonObject doc = h.fixture.sim().data(QStringLiteral("macos_app")).toObject();
    doc.insert(QStringLiteral("realtime"), QJsonObject{{QStringLiteral("enabled"), false}});
    doc.insert(QStringLiteral("polling"), QJsonObject{{QStringLiteral("intervalSeconds"), 30}});
    h.fixture.sim().data(QStringLiteral("macos_app")) = doc;
    QVERIFY(signIn(h, kOwner));
    h.pass(3);
    QVERIFY(!h.app->live()->realtimeConnected());
    // Not one request under the realtime path: the connection is not attempted at all, rather than
    // attempted and refused. The list then polls at the configured 30 s instead of 15 or 120.
    QCOMPARE(h.requests(QStringLiteral("/api/realtime/")), 0);
    QCOMPARE(h.app->live()->listInterval(), 30.0);
  }

  // The second column says whether the user may see the channel inboxes; it decides both the
  // number of catalog requests and whether channels are listed.
  void sidebarCountsAndChannelsFollowTheRole_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<bool>("manager");
    QTest::newRow("owner") << kOwner << true;
    QTest::newRow("agent") << kAgent << false;
  }
  void sidebarCountsAndChannelsFollowTheRole() {
    QFETCH(QString, user);
    QFETCH(bool, manager);
    Harness h(false);
    QVERIFY(signIn(h, user));
    AppModel& app = *h.app;
    QVERIFY(h.waitFor([&] { return app.counters()->counts().main.has_value(); }));
    // The counts run every 15 s, so 35 s hold the runs at about 15 and 30 s. With the one already
    // awaited that makes at least three.
    h.pass(35); // two more sidebar runs
    QCOMPARE(h.requests(QStringLiteral("/api/conversations/inbox-counts")) >= 3, true);
    // Three runs but one catalog request: an answer that succeeded is kept and not fetched again.
    // For the agent the request is never sent, and the channels stay empty.
    QCOMPARE(h.requests(QStringLiteral("/api/plugins/catalog")), manager ? 1 : 0);
    QCOMPARE(app.counters()->channels().isEmpty(), !manager);
  }

  void channelInboxesAreAskedAgainOnlyAfterOtherFailures() {
    Harness h(false);
    sim::Fault broken;
    broken.status = 500;
    // Set before sign-in so that the first catalog request fails as well. A 500 counts as passing
    // trouble, and each counts run asks again: three requests or more in 35 s.
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/plugins/catalog"), broken);
    QVERIFY(signIn(h, kOwner));
    h.pass(35);
    const int asked = h.requests(QStringLiteral("/api/plugins/catalog"));
    QVERIFY(asked >= 3);
    broken.status = 403;
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/plugins/catalog"), broken);
    // 46 s hold about three more counts runs. The first asks and gets 403, which is final, so the
    // later ones leave the catalog alone and the total grows by exactly one.
    h.pass(46);
    QCOMPARE(h.requests(QStringLiteral("/api/plugins/catalog")), asked + 1);
  }

  // A session restored offline: the store of the remembered owner; when the server later
  // names another user, the store is reopened for that user.
  void ownerChangeReopensTheStore() {
    Harness h(false);
    h.storeSession(kAgent);
    // The remembered owner differs from the user of the stored session on purpose: the two can
    // only be told apart once the server has named the user.
    LocalCache::rememberOwner(kOwner);
    h.rememberWorkspace(kWs);
    sim::Fault down;
    down.status = 503;
    // With 503 the session can be neither confirmed nor refused, so start-up goes on without a
    // user and opens the store under the remembered owner and workspace.
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/auth/session"), down);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QVERIFY(!app.session()->user());
    QCOMPARE(app.cache()->store()->scope().userId, kOwner);
    h.fixture.sim().clearFaults();
    // Long enough for the session to be asked for again now that the fault is gone.
    h.pass(16);
    QVERIFY(h.waitFor([&] { return app.session()->user().has_value(); }));
    // Only the user part of the scope changes; the workspace stays. The remembered owner is
    // rewritten too, so the next offline start opens the agent's store.
    QCOMPARE(app.cache()->store()->scope(), (LocalStore::Scope{kAgent, kWs}));
    QCOMPARE(LocalCache::rememberedOwner(), std::optional<QString>(kAgent));
    const QString log = h.log();
    const qsizetype changed = log.indexOf(QStringLiteral("[store] owner changed, reopening\n"));
    QVERIFY(changed >= 0);
    // The reconcile must come after the reopening, or the fresh data would go to the store of the
    // previous owner. A missing line gives -1 and fails as well, since "changed" is at least 0
    // here.
    QVERIFY(log.indexOf(QStringLiteral("[sync] reconcile owner\n")) > changed);
  }

  void kicksMakeTheWatchersPollAtOnce() {
    Harness h(false);
    // Nothing runs before a workspace is open: the kicks do nothing.
    h.make();
    h.app->live()->kickBackground();
    h.app->live()->kickTeam();
    h.storeSession(kOwner);
    QVERIFY(h.start());
    AppModel& app = *h.app;
    h.pass(3); // past the 2 s in which the notifier shares the inbox list's answer
    // Compares the exact path, so that "/api/conversations/inbox-counts" is not taken for a
    // request of the list.
    const auto listRequests = [&] {
      int n = 0;
      for (const sim::JournalEntry& e : h.fixture.sim().journal())
        n += e.path == QLatin1String("/api/conversations");
      return n;
    };
    // Both totals are read just before the kicks, and no h.pass follows, so the growth comes from
    // the kick and not from a poll that fell due.
    const int lists = listRequests();
    const int colleagues = h.requests(QStringLiteral("/api/team-chat/colleagues"));
    app.live()->kickBackground();
    QVERIFY(h.waitFor([&] { return listRequests() > lists; }));
    app.live()->kickTeam();
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/team-chat/colleagues")) > colleagues; }));
  }

  void presenceStartsAfterTheAccountAndStopsWithTheWorkspace() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    QVERIFY(app.session()->account());
    QCOMPARE(app.session()->myName(), QStringLiteral("Leyla Karimi"));
    // A QPointer becomes null when the service is deleted, so it can't dangle once the workspace
    // is closed below.
    QPointer<PresenceService> presence = app.live()->presence();
    QVERIFY(presence);
    QVERIFY(h.waitFor([&] { return presence->state() == QLatin1String("active"); }));
    QVERIFY(h.requests(QStringLiteral("/api/operator-activity/heartbeat")) >= 1);
    app.signedOut();
    QVERIFY(!app.live()->presence());
    h.pass(1); // what was under way lands first
    // Emptied after the last requests have landed, so the zeros below speak only of the 130 s
    // after leaving the workspace.
    h.fixture.sim().clearJournal();
    h.pass(130);
    QCOMPARE(h.requests(QStringLiteral("/api/operator-activity/heartbeat")), 0);
    QCOMPARE(h.requests(QStringLiteral("/api/availability")), 0);
  }

  void theOwnStatusLine() {
    Harness h(false);
    h.make();
    SessionState* session = h.app->session();
    const Strings strings = h.app->preferences()->strings(); // a copy: this model goes away below
    QCOMPARE(session->myState(), QStringLiteral("offline"));
    QCOMPARE(session->myStatusLine(), strings.get(QStringLiteral("presenceOffline")));
    // A state without a label of its own, such as "idle", is shown as offline; "away" has one.
    QCOMPARE(session->presenceLabel(QStringLiteral("idle")), strings.get(QStringLiteral("presenceOffline")));
    QCOMPARE(session->presenceLabel(QStringLiteral("away")), strings.get(QStringLiteral("presenceAway")));
    // Without presence there is nothing to change.
    QCOMPARE(h.resultOf(session->setInvisible(true)),
             std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    // The first model must be gone before signIn makes the second one.
    h.app.reset();

    QJsonObject all = h.fixture.sim().data(QStringLiteral("availability")).toObject();
    // The reason "day_disabled" is what the status line turns into its day-off ending. The
    // document is replaced while no model is running, so the new model reads it from the start.
    all.insert(kOwner, QJsonObject{{QStringLiteral("prefs"), QJsonObject{{QStringLiteral("force_offline"), false}}},
                                   {QStringLiteral("status"),
                                    QJsonObject{{QStringLiteral("state"), QStringLiteral("offline")},
                                                {QStringLiteral("reason"), QStringLiteral("day_disabled")}}}});
    h.fixture.sim().data(QStringLiteral("availability")) = all;
    QVERIFY(signIn(h, kOwner));
    session = h.app->session();
    // The status line depends on the availability answer, so that is awaited first.
    QVERIFY(h.waitFor([&] { return h.app->live()->presence()->availability().has_value(); }));
    QVERIFY(h.waitFor([&] { return session->myStatusLine().endsWith(strings.get(QStringLiteral("presenceDayOff"))); }));
    QVERIFY(session->myStatusLine().contains(QStringLiteral(" \u00b7 ")));
    // Invisible: the server is asked once; asking again for the same mode sends nothing.
    QCOMPARE(h.resultOf(session->setInvisible(true)),
             std::optional<std::optional<QString>>(std::in_place, std::nullopt));
    QVERIFY(h.app->live()->presence()->isInvisible());
    // Being invisible takes the second part of the line: the state's label stays in front, and the
    // day-off text gives way to the invisible one.
    QCOMPARE(session->myStatusLine(), session->presenceLabel(session->myState()) + QStringLiteral(" \u00b7 ") +
                                          strings.get(QStringLiteral("statusInvisible")));
    // Counted by path whatever the method, so an unchanged total rules out a repeated read as well
    // as a repeated change.
    const int patches = h.requests(QStringLiteral("/api/availability"));
    h.resultOf(session->setInvisible(true));
    QCOMPARE(h.requests(QStringLiteral("/api/availability")), patches);
    // A refused change is logged and its text handed back.
    sim::Fault broken;
    broken.status = 500;
    // Only PATCH fails; reading the availability still works.
    h.fixture.sim().setFault(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), broken);
    const std::optional<std::optional<QString>> failed = h.resultOf(session->turnScheduleOff());
    // Checked from the outside in: the call finished, it has an error, and the text is not empty.
    QVERIFY(failed && *failed && !(*failed)->isEmpty());
    QVERIFY(h.log().contains(QStringLiteral("[error] schedule off: ")));
  }

  void comingToTheFrontReloadsWhatIsStale() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    PresenceService* presence = app.live()->presence();
    // Cleared by hand so that the check below proves that coming to the front sets it.
    presence->interacted = false;
    app.setForeground(false);
    // The age of the plan is counted from here. At the first return it is 20 s and nothing is
    // asked; at the second it is 20 + 1 + 11 = 32 s, and the plan is asked for again.
    app.workspace()->setPlanAskedAt(h.time.clock.now());
    h.pass(20);
    const int plans = h.requests(QStringLiteral("/api/plans/"));
    app.setForeground(true);
    QVERIFY(presence->interacted);
    h.pass(1);
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), plans); // 20 s: nothing is stale yet
    app.setForeground(false);
    h.pass(11);
    const int accounts = h.requests(QStringLiteral("/api/account/me"));
    const int lists = h.requests(QStringLiteral("/api/workspaces"));
    app.setForeground(true);
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/plans/")) == plans + 1; }));
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/workspaces")) > lists; }));
    // The account and the lists are asked at once; either may arrive last.
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/account/me")) == accounts + 1; }));
    // Already in front: nothing.
    app.setForeground(true);
    h.pass(1);
    QCOMPARE(h.requests(QStringLiteral("/api/plans/")), plans + 1);
  }

  void aCallAcceptedAfterLeavingItsWorkspaceIsEnded() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    QVERIFY(app.isCurrent(kWs));
    QVERIFY(!app.isCurrent(kWsTwo));
    // The call belongs to a workspace other than the open one, so it is ended on the server;
    // otherwise it would stay accepted with nobody on it.
    app.abandonAcceptedCall(kWsTwo, QStringLiteral("call-2101"));
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/call-center/calls/call-2101/end")) == 1; }));
    QVERIFY(h.log().contains(QStringLiteral("[calls] accepted call-2101 after leaving its workspace: ending it\n")));
    app.signedOut();
    QVERIFY(!app.isCurrent(kWs));
    // After signing out no workspace is current, not even the former one, and no request is sent
    // for the call.
    app.abandonAcceptedCall(kWs, QStringLiteral("call-2102"));
    h.pass(1);
    QCOMPARE(h.requests(QStringLiteral("/api/call-center/calls/call-2102/end")), 0);
  }

  void theCallQueueRingsNewCalls() {
    Harness h(false);
    QVERIFY(signIn(h, kOwner));
    AppModel& app = *h.app;
    // The first read of the queue sets what counts as already known. A call added before it would
    // be taken for an old one and would not ring.
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[calls] watching queue, ")); }));
    // The calls already queued at the first read do not ring.
    QVERIFY(!app.calls()->isRinging());
    QSignalSpy rung(app.calls(), &CallOffers::ringingChanged);
    QSignalSpy queueChanges(app.live()->callQueue(), &CallQueueWatcher::queueChanged);
    QJsonArray queue = h.fixture.sim().array(QStringLiteral("call_queue"));
    QVERIFY(!queue.isEmpty());
    QJsonObject fresh = queue.first().toObject();
    QJsonArray calls = h.fixture.sim().array(QStringLiteral("calls"));
    // The new queue entry needs a call session to point to, so the session of the first queued
    // call is copied under the id "cs-new". The loop has to end right after the append, which may
    // invalidate the iterators of the array being walked.
    for (const QJsonValue& c : calls)
      if (c.toObject().value(QStringLiteral("id")) == fresh.value(QStringLiteral("call_session_id"))) {
        QJsonObject copy = c.toObject();
        copy.insert(QStringLiteral("id"), QStringLiteral("cs-new"));
        calls.append(copy);
        break;
      }
    // The arrays read above are copies; the simulated server sees the new call only once both are
    // written back.
    h.fixture.sim().data(QStringLiteral("calls")) = calls;
    fresh.insert(QStringLiteral("id"), QStringLiteral("q-new"));
    fresh.insert(QStringLiteral("call_session_id"), QStringLiteral("cs-new"));
    queue.append(fresh);
    h.fixture.sim().data(QStringLiteral("call_queue")) = queue;
    h.pass(5);
    QVERIFY(h.waitFor([&] { return app.calls()->ringingCallId() == QStringLiteral("cs-new"); }));
    // Exactly one change: neither the older entries nor a repeated read of the same queue rings
    // again.
    QCOMPARE(rung.size(), 1);
    QVERIFY(queueChanges.size() >= 1);
    QVERIFY(h.log().contains(QStringLiteral("[calls] ringing cs-new\n")));
  }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AppLiveTest)
#include "tst_app_live.moc"
