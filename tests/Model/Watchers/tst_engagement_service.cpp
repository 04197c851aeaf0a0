// The engagement service against the simulator: campaigns, the desktop heartbeat with its
// broadcasts, the goodbye.
#include "FakeNotifications.h"
#include "WatcherHarness.h"

#include <QRegularExpression>
#include <QTest>

using namespace model_testing;

namespace {
const QString kHeartbeat = QStringLiteral("/api/desktop-app/heartbeat");
const QString kCampaigns = QStringLiteral("/api/desktop-app/campaigns");
const QString kGoodbye = QStringLiteral("/api/desktop-app/goodbye");

// Replaces the whole list of broadcasts and leaves the campaigns and the interval, which live in
// the same document, as they are. The title "Notice b5" for b5 is later looked for as the summary
// of its notification.
void setBroadcasts(sim::BackendSim& sim, const QList<std::pair<QString, qint64>>& list) {
  QJsonObject doc = sim.data(QStringLiteral("campaigns")).toObject();
  QJsonArray broadcasts;
  for (const auto& [id, seq] : list)
    broadcasts.append(QJsonObject{{QStringLiteral("id"), id},
                                  {QStringLiteral("seq"), double(seq)},
                                  {QStringLiteral("title"), QStringLiteral("Notice ") + id},
                                  {QStringLiteral("body"), QStringLiteral("Body ") + id}});
  doc.insert(QStringLiteral("broadcasts"), broadcasts);
  sim.data(QStringLiteral("campaigns")) = doc;
}
void setInterval(sim::BackendSim& sim, int seconds) {
  // Read, changed and written back, as the interval shares its document with the campaigns and
  // broadcasts.
  QJsonObject doc = sim.data(QStringLiteral("campaigns")).toObject();
  doc.insert(QStringLiteral("_heartbeat_interval"), seconds);
  sim.data(QStringLiteral("campaigns")) = doc;
}
void setCampaigns(sim::BackendSim& sim, const QJsonArray& campaigns) {
  QJsonObject doc = sim.data(QStringLiteral("campaigns")).toObject();
  doc.insert(QStringLiteral("campaigns"), campaigns);
  sim.data(QStringLiteral("campaigns")) = doc;
}
// An undefined priority or placements leaves the key out altogether, which is how the tests
// describe a campaign that does not mention it.
QJsonObject campaign(const QString& id, const QJsonValue& priority, const QJsonValue& placements,
                     const QString& kind = QStringLiteral("ad"), bool dismissible = true) {
  QJsonObject o{{QStringLiteral("id"), id},
                {QStringLiteral("kind"), kind},
                {QStringLiteral("title"), id},
                {QStringLiteral("dismissible"), dismissible}};
  if (!priority.isUndefined())
    o.insert(QStringLiteral("priority"), priority);
  if (!placements.isUndefined())
    o.insert(QStringLiteral("placements"), placements);
  return o;
}

// The service built from its inputs, for the owner in the demo workspace.
struct Engagement {
  // Declared first because the service is built from its inputs, and destroyed last, after the
  // service that uses them.
  WatcherHarness h;
  EngagementService service{h.engagementInputs()};

  EngagementService* start() {
    service.start();
    // Returns as soon as the first heartbeat is in the journal, or null if none came. Its answer
    // and the campaigns may still be on their way, so tests that need them wait again.
    return h.waitFor([&] { return h.requests(kHeartbeat) == 1; }) ? &service : nullptr;
  }
};
} // namespace

class EngagementServiceTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> daemon;

  // The default of 46 s lies just past the 45 s interval that holds until the server names another
  // one, so a call brings one beat.
  static void nextBeat(Harness& h, double seconds = 46) {
    const int before = h.requests(kHeartbeat);
    h.pass(seconds);
    h.waitFor([&] { return h.requests(kHeartbeat) > before; });
    // The journal shows the beat only as a request; this leaves 100 ms for its answer to be taken
    // in.
    for (int i = 0; i < 10; ++i)
      QTest::qWait(10);
  }

private Q_SLOTS:
  void init() {
    daemon = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(daemon->registered());
  }
  void cleanup() { daemon.reset(); }

  void oneSessionIdPerRunAndOneLoopEach() {
    Engagement running;
    WatcherHarness& h = running.h;
    EngagementService* e = running.start();
    QVERIFY(e);
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(e->sessionId()).hasMatch());
    // Starting again while running must not add a loop. With one loop 46 s bring the second
    // heartbeat; every further loop would add beats of its own.
    e->start();
    e->start();
    h.pass(46);
    QCOMPARE(h.requests(kHeartbeat), 2);
    // Both heartbeats must carry the same session id, so the id belongs to the run and is not made
    // anew for each request.
    for (const sim::JournalEntry& j : h.fixture.sim().journalFor(kHeartbeat)) {
      const QJsonObject body = j.json().toObject();
      QCOMPARE(body.value(QStringLiteral("session_id")).toString(), e->sessionId());
      QCOMPARE(body.value(QStringLiteral("platform")).toString(), QStringLiteral("macos"));
      QCOMPARE(body.value(QStringLiteral("workspace_id")).toString(), kWs);
    }
    QVERIFY(!e->campaigns().isEmpty());
  }

  void broadcastsFollowTheFirstHeartbeat() {
    Engagement running;
    WatcherHarness& h = running.h;
    // Set before the start, so that b1 is there when the first heartbeat is answered and counts as
    // old.
    setBroadcasts(h.fixture.sim(), {{QStringLiteral("b1"), 3}});
    EngagementService* e = running.start();
    QVERIFY(e);
    // The first heartbeat only records where the broadcasts stand.
    QVERIFY(h.waitFor([&] { return h.settings.lastBroadcastSeq == 3; }));
    QVERIFY(e->broadcasts().isEmpty());
    QVERIFY(daemon->calls().isEmpty());
    // Listed out of order on purpose: b5 has to come out before b7, sorted by number. b1 is left
    // out because its 3 is not above the recorded 3.
    setBroadcasts(h.fixture.sim(), {{QStringLiteral("b1"), 3}, {QStringLiteral("b7"), 7}, {QStringLiteral("b5"), 5}});
    nextBeat(h);
    QCOMPARE(e->broadcasts().size(), 2);
    QCOMPARE(e->broadcasts().at(0).id, QStringLiteral("b5"));
    QCOMPARE(e->broadcasts().at(1).id, QStringLiteral("b7"));
    QCOMPARE(h.settings.lastBroadcastSeq, std::optional<qint64>(7));
    // Loading afresh shows that the number was also saved, and not just changed in the settings in
    // memory.
    QCOMPARE(AppSettings::load().lastBroadcastSeq, std::optional<qint64>(7));
    QVERIFY(h.waitFor([&] { return daemon->calls().size() == 2; }));
    QCOMPARE(daemon->calls().at(0).summary, QStringLiteral("Notice b5"));
    // The thread hint holds a conversation id in message notifications; a broadcast belongs to no
    // conversation.
    QVERIFY(!daemon->calls().at(0).hints.contains(QStringLiteral("x-vantik-thread")));
    // The beat sent the 3 known before it. The 7 came only with its answer.
    QCOMPARE(h.fixture.sim().journalFor(kHeartbeat).last().json().toObject().value(QStringLiteral("after_seq")),
             QJsonValue(3));
  }

  void fiveBroadcastsPostFiveAndKeepThree() {
    Engagement running;
    WatcherHarness& h = running.h;
    QVERIFY(running.start());
    setBroadcasts(h.fixture.sim(), {{QStringLiteral("x1"), 101},
                                    {QStringLiteral("x2"), 102},
                                    {QStringLiteral("x3"), 103},
                                    {QStringLiteral("x4"), 104},
                                    {QStringLiteral("x5"), 105}});
    nextBeat(h);
    QVERIFY(h.waitFor([&] { return daemon->calls().size() == 5; }));
    // The two limits are separate: all five are posted, while the list keeps the three newest, x3
    // to x5, and drops x1 and x2 from its front.
    QCOMPARE(running.service.broadcasts().size(), 3);
    QCOMPARE(running.service.broadcasts().first().id, QStringLiteral("x3"));
  }

  void broadcastsPostAsTheSettingsAllow_data() {
    QTest::addColumn<bool>("notifications");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("posted");
    QTest::newRow("with sound") << true << true << 1;
    QTest::newRow("silent") << true << false << 1;
    QTest::newRow("notifications off") << false << true << 0;
  }
  void broadcastsPostAsTheSettingsAllow() {
    QFETCH(bool, notifications);
    QFETCH(bool, sound);
    QFETCH(int, posted);
    Engagement running;
    WatcherHarness& h = running.h;
    QVERIFY(running.start());
    // The settings are changed while the service runs and have to count for the very next
    // broadcast, without a restart.
    h.notifications = notifications;
    h.sound = sound;
    setBroadcasts(h.fixture.sim(), {{QStringLiteral("q1"), 200}});
    nextBeat(h);
    // Holds in all rows: with notifications off the broadcast is still listed, it is just not
    // posted.
    QCOMPARE(running.service.broadcasts().size(), 1);
    if (posted)
      QVERIFY(h.waitFor([&] { return daemon->calls().size() == posted; }));
    // Waits on after the expected number has arrived, to catch a second notification or one that
    // should not be there.
    for (int i = 0; i < 20; ++i)
      QTest::qWait(10);
    QCOMPARE(int(daemon->calls().size()), posted);
    // A silent notification is still posted, and the hint asks the notification service not to
    // play a sound for it.
    if (posted)
      QCOMPARE(daemon->calls().first().hints.value(QStringLiteral("suppress-sound")).toBool(), !sound);
  }

  void theServersIntervalWithinElevenToFiveHundredNinetyNine() {
    Engagement running;
    WatcherHarness& h = running.h;
    // One above the largest accepted value, 599. It is set before the start, so the first answer
    // already carries it.
    setInterval(h.fixture.sim(), 600);
    QVERIFY(running.start());
    nextBeat(h, 46); // 600 is refused: still 45 s
    QCOMPARE(h.requests(kHeartbeat), 2);
    setInterval(h.fixture.sim(), 11);
    nextBeat(h, 46); // taken from this answer on
    QCOMPARE(h.requests(kHeartbeat), 3);
    // Half a second past the new interval, and far too short for the 45 s one: a fourth beat shows
    // that 11 was accepted.
    h.pass(11.5, 0.5);
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 4; }));
    setInterval(h.fixture.sim(), 10);
    h.pass(11.5, 0.5);
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 5; }));
    h.pass(11.5, 0.5); // 10 is refused: the 11 s of the earlier answer stay
    // Had the refused value brought back the default of 45 s, the count would still be 5 here.
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 6; }));
  }

  void whichCampaignShows() {
    Engagement running;
    WatcherHarness& h = running.h;
    // Despite its name the array holds a single placement, the inbox list.
    const QJsonArray both{QStringLiteral("inbox_list")};
    // Each campaign tests one rule. first and second tie at priority 1, so the list order decides.
    // none has no priority and still has to beat low with -1. banner has a higher priority, but is
    // an announcement and no ad. nowhere has the highest, but names no placement. sticky shows
    // only in the settings and cannot be dismissed.
    setCampaigns(
        h.fixture.sim(),
        {campaign(QStringLiteral("none"), QJsonValue::Undefined, both), campaign(QStringLiteral("low"), -1, both),
         campaign(QStringLiteral("first"), 1, both), campaign(QStringLiteral("second"), 1, both),
         campaign(QStringLiteral("banner"), 9, both, QStringLiteral("announcement")),
         campaign(QStringLiteral("nowhere"), 50, QJsonValue::Undefined),
         campaign(QStringLiteral("sticky"), 0, QJsonArray{QStringLiteral("settings")}, QStringLiteral("ad"), false)});
    EngagementService* e = running.start();
    QVERIFY(e);
    // The campaigns come by a request of their own, which start does not wait for.
    QVERIFY(h.waitFor([&] { return e->campaigns().size() == 7; }));
    QCOMPARE(e->ad(QStringLiteral("inbox_list"))->id, QStringLiteral("first"));
    QCOMPARE(e->announcements().size(), 1);
    QCOMPARE(e->ad(QStringLiteral("chat_empty")), std::nullopt);
    // A dismissed campaign makes room for the next in rank, here second, without asking the server
    // again.
    e->dismiss(*e->ad(QStringLiteral("inbox_list")));
    QCOMPARE(e->ad(QStringLiteral("inbox_list"))->id, QStringLiteral("second"));
    e->dismiss(*e->ad(QStringLiteral("inbox_list")));
    // none ranks above low, so a missing priority counts for more than -1.
    QCOMPARE(e->ad(QStringLiteral("inbox_list"))->id, QStringLiteral("none"));
    // What the campaign card in QML reads and gives back.
    const QVariantMap card = e->campaignCard(QStringLiteral("inbox_list")).toMap();
    QCOMPARE(card.value(QStringLiteral("id")), QVariant(QStringLiteral("none")));
    QCOMPARE(card.value(QStringLiteral("dismissible")), QVariant(true));
    // Without a campaign for the placement the card is a null value and not an empty map.
    QVERIFY(e->campaignCard(QStringLiteral("chat_empty")).isNull());
    // The card goes back as the map that was read; the campaign behind it has to be dismissed just
    // as with dismiss. After this, low is the one left for the inbox list.
    e->dismissCard(card);
    QVERIFY(e->campaignCard(QStringLiteral("inbox_list")).toMap().value(QStringLiteral("id")) !=
            QStringLiteral("none"));
    // Not dismissible: it shows whatever the list says.
    h.settings.dismissedCampaigns.append(QStringLiteral("sticky"));
    QCOMPARE(e->ad(QStringLiteral("settings"))->id, QStringLiteral("sticky"));
    e->dismiss(*e->ad(QStringLiteral("settings")));
    // The id was put into the list by hand above. Dismissing a campaign that cannot be dismissed
    // must not add it a second time.
    QCOMPARE(h.settings.dismissedCampaigns.count(QStringLiteral("sticky")), 1);
  }

  void dismissalsKeepTheLastTwoHundred() {
    Engagement unstarted;
    // Dismissing needs neither a session nor a running loop, so the service is never started.
    EngagementService* e = &unstarted.service;
    DesktopCampaign c;
    // One more than the limit: c0 to c200 are dismissed, c0 falls out as the oldest, and the saved
    // list begins with c1.
    for (int i = 0; i < 201; ++i) {
      c.id = QStringLiteral("c%1").arg(i);
      e->dismiss(c);
    }
    const QStringList kept = AppSettings::load().dismissedCampaigns;
    QCOMPARE(kept.size(), 200);
    QCOMPARE(kept.first(), QStringLiteral("c1"));
    e->dismiss(c); // again: the list stays, and it is saved all the same
    QCOMPARE(AppSettings::load().dismissedCampaigns, kept);
  }

  void withoutAWorkspaceNoCampaignsButTheHeartbeat() {
    Engagement running;
    WatcherHarness& h = running.h;
    // Closed before the start, so that no campaign request can have gone out for the workspace.
    h.open = false;
    QVERIFY(running.start());
    // The key has to be missing altogether, not sent empty.
    QVERIFY(!h.fixture.sim().journalFor(kHeartbeat).first().json().toObject().contains(QStringLiteral("workspace_id")));
    QCOMPARE(h.requests(kCampaigns), 0);
    QVERIFY(running.service.campaigns().isEmpty());
  }

  void signedOutNothingIsAskedOrSaid() {
    Engagement running;
    WatcherHarness& h = running.h;
    // Nobody is signed in from the beginning. Every call that could send something is then tried
    // in turn.
    h.user.reset();
    running.service.start();
    h.pass(46);
    running.service.refresh();
    running.service.stop();
    // The goodbye still has to finish when there is nothing to send, or whoever waits for it would
    // hang.
    QVERIFY(h.finish(running.service.sayGoodbye()));
    h.pass(1);
    // This is the beginning that the heartbeat, campaign and goodbye paths share.
    QCOMPARE(h.requests(QStringLiteral("/api/desktop-app/")), 0);
  }

  void oneGoodbyePerSession() {
    Engagement running;
    WatcherHarness& h = running.h;
    EngagementService* e = running.start();
    QVERIFY(e);
    // The first call sends the request. The second has to finish as well, but without sending
    // another.
    QVERIFY(h.finish(e->sayGoodbye()));
    QVERIFY(h.finish(e->sayGoodbye()));
    QCOMPARE(h.requests(kGoodbye), 1);
    e->stop(); // said already: nothing more
    h.pass(1);
    QCOMPARE(h.requests(kGoodbye), 1);
    // A new session says goodbye again when it stops.
    e->start();
    // The start before this opened a new session, so the goodbye already said no longer counts.
    e->stop();
    // stop gives nothing to wait on, so the request is awaited in the journal.
    QVERIFY(h.waitFor([&] { return h.requests(kGoodbye) == 2; }));
  }

  // The application's sign-out stops it while the user is still known; after it nobody is
  // left to say goodbye for.
  void theSignOutSaysGoodbyeOnce() {
    Harness h(false);
    h.storeSession(kOwner);
    h.make();
    QVERIFY(h.start());
    EngagementService* e = h.app->engagement();
    // The application starts the service by itself. The heartbeat shows that it runs and has a
    // session to say goodbye for.
    QVERIFY(h.waitFor([&] { return h.requests(kHeartbeat) == 1; }));
    e->start();
    h.app->signedOut();
    QVERIFY(h.waitFor([&] { return h.requests(kGoodbye) == 1; }));
    // The user is gone by now, so this start opens no session and the stop after it has nobody to
    // say goodbye for. The count stays at 1.
    e->start();
    e->stop();
    h.pass(1);
    QCOMPARE(h.requests(kGoodbye), 1);
  }
};

QTEST_GUILESS_MAIN(EngagementServiceTest)
#include "tst_engagement_service.moc"
