// The unread notifier against the simulator, its notifications read from a fake
// notification service on a private bus.
#include "FakeNotifications.h"
#include "ModelHarness.h"

#include <QTest>

using namespace model_testing;

namespace {
// Customers write in these conversations, the first one most recently.
void customersWrite(sim::BackendSim& sim, const QStringList& ids, const QString& body = QStringLiteral("Is it here?")) {
  // The array is a copy, so the edits made in the loop reach the simulator only when it is stored
  // back at the end.
  QJsonArray all = sim.array(QStringLiteral("conversations"));
  for (qsizetype i = 0; i < all.size(); ++i) {
    QJsonObject c = all.at(i).toObject();
    // The position in ids doubles as the rank in time. Conversations not named there get -1 and
    // keep their last message and unread count.
    const qsizetype rank = ids.indexOf(c.value(QStringLiteral("id")).toString());
    if (rank < 0)
      continue;
    // Each rank lies a minute further back: the first id gets 10:00:00, the second 09:59:00, the
    // third 09:58:00, so sorting by time gives the order of ids.
    const QString at = QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC).addSecs(-60 * rank).toString(Qt::ISODate);
    c.insert(QStringLiteral("last_message"), QJsonObject{{QStringLiteral("body"), body},
                                                         {QStringLiteral("created_at"), at},
                                                         {QStringLiteral("sender_type"), QStringLiteral("contact")}});
    c.insert(QStringLiteral("updated_at"), at);
    // The count is set, not raised: a conversation with several unread messages also ends at 1.
    c.insert(QStringLiteral("unread_count"), 1);
    all.replace(i, c);
  }
  sim.data(QStringLiteral("conversations")) = all;
}

void setPrefs(sim::BackendSim& sim, const QJsonObject& prefs) {
  // The preferences are kept per user. The owner's entry is replaced as a whole, so keys missing
  // from prefs are really absent, while other users' entries stay.
  QJsonObject all = sim.data(QStringLiteral("notification_prefs")).toObject();
  all.insert(kOwner, prefs);
  sim.data(QStringLiteral("notification_prefs")) = all;
}

// Counts the journal entries whose path is exactly the list path, whoever sent them. Requests
// below that path, such as for a single conversation, do not count.
int listRequests(Harness& h) {
  int n = 0;
  for (const sim::JournalEntry& e : h.fixture.sim().journal())
    n += e.path == QLatin1String("/api/conversations");
  return n;
}

// The order matters: customersWrite makes the first id the newest, and gates compares the
// announced ids in this same order.
const QStringList kThree{QStringLiteral("c-1001"), QStringLiteral("c-1002"), QStringLiteral("c-1005")};
} // namespace

// Each test builds its own Harness and with it its own simulator. The notification daemon is the
// one object kept in the class, and init and cleanup renew it around each test.
class BackgroundNotifierTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> daemon;

  // Signed in as the owner, the notifier primed by its first poll.
  static bool signIn(Harness& h) {
    // The session has to be stored before the application is made and started, so that it comes up
    // signed in.
    h.storeSession(kOwner);
    h.make();
    if (!h.start())
      return false;
    // An unread total above zero shows that a list answer has been taken in. This needs simulator
    // data with something unread, otherwise the wait runs out and signIn returns false.
    return h.waitFor([&] { return h.app->counters()->unread() > 0; });
  }
  // One more poll of the notifier, after the shared answer has aged.
  static void poll(Harness& h) {
    h.pass(3);
    // Counted after the time has passed, so that a request made meanwhile is not taken for the one
    // the kick causes.
    const int before = listRequests(h);
    h.app->live()->kickBackground();
    h.waitFor([&] { return listRequests(h) > before; });
    // The journal shows the request, not what became of the answer. These 200 ms of running event
    // loop let the answer be handled and the notifications cross the bus.
    for (int i = 0; i < 20; ++i)
      QTest::qWait(10);
  }

private Q_SLOTS:
  // Qt Test runs this before every test function and every data row, so calls recorded in one row
  // cannot be counted in the next.
  void init() {
    daemon = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(daemon->registered());
  }
  // The old daemon has to go here: the assignment in init builds the new one before it drops the
  // one still held.
  void cleanup() { daemon.reset(); }

  void theFirstPollReportsTheUnreadTotalAndPostsNothing() {
    Harness h(false);
    QVERIFY(signIn(h));
    // The sum over the open inbox, as the server lists it.
    const LumoraAPI::ConversationList open =
        testing::run(h.app->api().conversations(kWs, InboxFilter::open, std::nullopt));
    int total = 0;
    // A missing list counts as empty, a missing count as 0, and a negative count is raised to 0 so
    // that it cannot lower the sum.
    for (const Conversation& c : open.conversations.value_or(QList<Conversation>()))
      total += int(std::max<qint64>(0, c.unreadCount.value_or(0)));
    // With a total of 0 the comparisons below would hold even if nothing had been counted.
    QVERIFY(total > 0);
    QCOMPARE(h.app->counters()->unread(), total);
    // The badge adds the team's unread messages to those of the inbox: 5 and 2 would read "7".
    QCOMPARE(h.app->counters()->badgeText(), QString::number(total + h.app->counters()->teamUnread()));
    h.pass(1);
    QVERIFY(daemon->calls().isEmpty());
  }

  // An empty visible means that no conversation is on screen. The announced column lists the
  // expected conversation ids in the order of their notifications.
  void gates_data() {
    QTest::addColumn<QJsonObject>("prefs");
    QTest::addColumn<bool>("platform");
    QTest::addColumn<bool>("user");
    QTest::addColumn<QString>("visible");
    QTest::addColumn<bool>("foreground");
    QTest::addColumn<QStringList>("announced");
    const QJsonObject open{{QStringLiteral("push_scope"), QStringLiteral("all")}};
    const QStringList all = kThree;
    QTest::newRow("open") << open << true << true << QString() << true << all;
    QTest::newRow("platform forbids") << open << false << true << QString() << true << QStringList();
    // The same open preferences as in the first row, so only the local switch can hold the
    // notifications back.
    QTest::newRow("user turned them off") << open << true << false << QString() << true << QStringList();
    QTest::newRow("disable all") << QJsonObject{{QStringLiteral("disable_all"), true}} << true << true << QString()
                                 << true << QStringList();
    QTest::newRow("push scope none") << QJsonObject{{QStringLiteral("push_scope"), QStringLiteral("none")}} << true
                                     << true << QString() << true << QStringList();
    // c-1005 drops out here, so the row depends on the simulator assigning the other two to the
    // owner, but not this one.
    QTest::newRow("assigned only") << QJsonObject{{QStringLiteral("push_scope"), QStringLiteral("assigned")}} << true
                                   << true << QString() << true
                                   << QStringList{QStringLiteral("c-1001"), QStringLiteral("c-1002")};
    // The virtual clock reads 09:00 UTC.
    QTest::newRow("quiet hours across midnight")
        << QJsonObject{{QStringLiteral("quiet_hours_enabled"), true},
                       {QStringLiteral("quiet_hours_start"), QStringLiteral("22:00")},
                       {QStringLiteral("quiet_hours_end"), QStringLiteral("09:30")},
                       {QStringLiteral("quiet_hours_timezone"), QStringLiteral("UTC")}}
        << true << true << QString() << true << QStringList();
    // The end is exclusive: at 09:00 sharp a window ending 09:00 is over. The row before ends at
    // 09:30, and as its start is later than its end, it wraps past midnight and still covers
    // 09:00.
    QTest::newRow("after quiet hours") << QJsonObject{{QStringLiteral("quiet_hours_enabled"), true},
                                                      {QStringLiteral("quiet_hours_start"), QStringLiteral("22:00")},
                                                      {QStringLiteral("quiet_hours_end"), QStringLiteral("09:00")},
                                                      {QStringLiteral("quiet_hours_timezone"), QStringLiteral("UTC")}}
                                       << true << true << QString() << true << all;
    // Tehran is three and a half hours ahead of UTC, so 09:00 UTC is 12:30 there and inside the
    // window. Read as UTC times, the same window would not hold anything back.
    QTest::newRow("quiet hours on the Tehran clock")
        << QJsonObject{{QStringLiteral("quiet_hours_enabled"), true},
                       {QStringLiteral("quiet_hours_start"), QStringLiteral("12:00")},
                       {QStringLiteral("quiet_hours_end"), QStringLiteral("13:00")},
                       {QStringLiteral("quiet_hours_timezone"), QStringLiteral("Asia/Tehran")}}
        << true << true << QString() << true << QStringList();
    // A conversation is skipped only when it is on screen and the application is in front. The
    // next row changes just the foreground flag, and c-1002 is announced again.
    QTest::newRow("on screen in front") << open << true << true << QStringLiteral("c-1002") << true
                                        << QStringList{QStringLiteral("c-1001"), QStringLiteral("c-1005")};
    QTest::newRow("on screen behind") << open << true << true << QStringLiteral("c-1002") << false << all;
  }
  void gates() {
    QFETCH(QJsonObject, prefs);
    QFETCH(bool, platform);
    QFETCH(bool, user);
    QFETCH(QString, visible);
    QFETCH(bool, foreground);
    QFETCH(QStringList, announced);
    Harness h(false);
    // The server's side is set before signing in, so that whatever is read during the start
    // already sees it. The local switches follow, because the application is made in signIn.
    setPrefs(h.fixture.sim(), prefs);
    QJsonObject doc = h.fixture.sim().data(QStringLiteral("macos_app")).toObject();
    // This replaces the whole system object, leaving the notifications switch as its only key.
    doc.insert(QStringLiteral("system"), QJsonObject{{QStringLiteral("notifications"), platform}});
    h.fixture.sim().data(QStringLiteral("macos_app")) = doc;
    QVERIFY(signIn(h));
    h.app->preferences()->setNotifications(user);
    h.app->navigation()->setVisibleConversationText(visible);
    h.app->navigation()->setForegroundFlag(foreground);

    // The messages must come after signIn. The first poll takes the unread ones it finds as known,
    // and these would never be announced.
    customersWrite(h.fixture.sim(), kThree);
    poll(h);
    QStringList got;
    // The thread hint carries the conversation id, which tells the notifications apart without
    // reading their texts.
    for (const FakeNotifications::Call& c : daemon->calls())
      got << c.hints.value(QStringLiteral("x-vantik-thread")).toString();
    QCOMPARE(got, announced);
    // What a gate held back is not announced later either.
    h.app->preferences()->setNotifications(true);
    // In the row where the user had turned them off, everything is allowed by now, yet the count
    // has to stay 0. In the open row it stays 3, so nothing is announced twice.
    poll(h);
    QCOMPARE(daemon->calls().size(), announced.size());
  }

  void atMostThreePerPoll() {
    Harness h(false);
    // An empty object takes the place of whatever the simulator holds for the owner, so no
    // preference narrows the result.
    setPrefs(h.fixture.sim(), {});
    QVERIFY(signIn(h));
    customersWrite(h.fixture.sim(), {QStringLiteral("c-1001"), QStringLiteral("c-1002"), QStringLiteral("c-1005"),
                                     QStringLiteral("c-1006"), QStringLiteral("c-1009")});
    poll(h);
    QCOMPARE(daemon->calls().size(), 3);
    // The two conversations above the limit are dropped, not queued: a second poll would otherwise
    // bring the count to 5.
    poll(h);
    QCOMPARE(daemon->calls().size(), 3);
  }

  // The sound column is what is expected, localSound what is set. A notification sounds only if
  // the server and the local switch both allow it, and a key missing on the server counts as on.
  void content_data() {
    QTest::addColumn<QJsonObject>("prefs");
    QTest::addColumn<bool>("localSound");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("sound");
    QTest::newRow("preview and sound") << QJsonObject{} << true << "en" << true << true;
    QTest::newRow("no preview") << QJsonObject{{QStringLiteral("push_preview"), false}} << true << "en" << false
                                << true;
    QTest::newRow("the server's sound off")
        << QJsonObject{{QStringLiteral("play_sound"), false}} << true << "en" << true << false;
    QTest::newRow("the local sound off") << QJsonObject{} << false << "en" << true << false;
    QTest::newRow("Persian") << QJsonObject{} << true << "fa" << true << true;
  }
  void content() {
    QFETCH(QJsonObject, prefs);
    QFETCH(bool, localSound);
    QFETCH(QString, language);
    QFETCH(bool, preview);
    QFETCH(bool, sound);
    Harness h(false);
    setPrefs(h.fixture.sim(), prefs);
    QVERIFY(signIn(h));
    h.app->preferences()->setNotificationSound(localSound);
    h.app->preferences()->setLanguageCode(language);
    // The run of spaces and the line break are there on purpose: the preview has to come out on
    // one line with single spaces, "Where is my order?".
    customersWrite(h.fixture.sim(), {QStringLiteral("c-1001")}, QStringLiteral("Where   is\nmy order?"));
    poll(h);
    QCOMPARE(daemon->calls().size(), 1);
    const FakeNotifications::Call& c = daemon->calls().first();
    const Strings& strings = h.app->preferences()->strings();
    // In Persian both texts begin with the right-to-left mark U+200F, which sets their direction
    // even when a Latin name or message follows. In English nothing is put in front.
    const QString mark = language == QLatin1String("fa") ? QString(QChar(0x200F)) : QString();
    QCOMPARE(c.summary, mark + strings.get(QStringLiteral("newMessageFrom"),
                                           {{QStringLiteral("name"), QStringLiteral("Maryam Rahimi")}}));
    QCOMPARE(c.body,
             mark + (preview ? QStringLiteral("Where is my order?") : strings.get(QStringLiteral("newMessage"))));
    // Only the presence of the hint is compared, as a silent notification has to come without it.
    QCOMPARE(c.hints.contains(QStringLiteral("sound-name")), sound);
    QCOMPARE(c.hints.value(QStringLiteral("x-vantik-thread")).toString(), QStringLiteral("c-1001"));
  }

  void aFailedPreferenceRequestFallsBackToTheDefaults() {
    Harness h(false);
    sim::Fault broken;
    broken.status = 500;
    // The fault is in place before signing in, so no earlier successful answer can supply the
    // preferences.
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/notifications/prefs"), broken);
    QVERIFY(signIn(h));
    customersWrite(h.fixture.sim(), {QStringLiteral("c-1001")});
    poll(h);
    QCOMPARE(daemon->calls().size(), 1);
    // The defaults show in three ways: the message is announced at all, it has a sound, and it
    // quotes the text.
    QVERIFY(daemon->calls().first().hints.contains(QStringLiteral("sound-name")));
    QCOMPARE(daemon->calls().first().body, QStringLiteral("Is it here?"));
  }

  void onlyMessagesAndReconcileWakeIt() {
    Harness h(false);
    QVERIFY(signIn(h));
    QVERIFY(h.waitFor([&] { return h.app->live()->realtimeConnected(); }));
    // As in poll, the shared list answer has to age first, or the reconcile below could be served
    // without a new request.
    h.pass(3);
    int before = listRequests(h);
    h.app->live()->inboxEvents.send(InboxEvent{QStringLiteral("conversation.updated"), {}, {}, {}, {}, {}});
    // That nothing happens can only be seen by waiting: the event gets 200 ms in which a request
    // could appear.
    for (int i = 0; i < 20; ++i)
      QTest::qWait(10);
    QCOMPARE(listRequests(h), before);
    // The counterpart to the silence above: the same count has to rise now, which shows that
    // requests were possible all along.
    h.app->live()->reconcile(QStringLiteral("test"));
    QVERIFY(h.waitFor([&] { return listRequests(h) > before; }));
  }
};

QTEST_GUILESS_MAIN(BackgroundNotifierTest)
#include "tst_background_notifier.moc"
