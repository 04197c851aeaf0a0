// The open conversation against the simulator: the cached copy first, whole and delta
// reads, realtime messages merged with a 400 ms debounce, the reconcile event, the seen
// report, day separators and settling of unsent rows.
#include "ConversationHarness.h"

#include <QSignalSpy>

using namespace conversation_testing;

namespace {
Message cachedMessage(const QString& id, const QDateTime& at, const QString& sender = QStringLiteral("contact")) {
  Message m;
  m.id = id;
  m.conversationId = kConversation;
  m.senderType = sender;
  m.body = QStringLiteral("cached ") + id;
  m.createdAt = at;
  return m;
}

sim::Fault held() {
  sim::Fault f;
  f.hold = true;
  return f;
}
const QString kMessagesRoute = QStringLiteral("/api/conversations/:id/messages");
} // namespace

class OpenConversationTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void showsTheCachedThreadBeforeTheServerAnswers() {
    ConversationHarness h;
    LocalStore* store = h.app->cache()->store();
    QVERIFY(store);
    const QDateTime at = h.time.clock.now().addSecs(-600);
    testing::run(store->saveThread(kConversation, {cachedMessage(QStringLiteral("m-cached"), at)},
                                   QStringLiteral("rev-0"), h.time.clock.now().addSecs(-60)));
    h.fixture.sim().setFault(QStringLiteral("GET"), kMessagesRoute, held());
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QVERIFY(ConversationHarness::hasRow(*m, QStringLiteral("m-cached")));
    QVERIFY(m->thread()->sync().fromCache);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // The cache was complete with a cursor and recent: the first read is a delta.
    QVERIFY(ConversationHarness::isDelta(h.reads().first()));
    h.fixture.sim().release(QStringLiteral("GET"), kMessagesRoute);
    QVERIFY(h.waitFor([&] { return m->thread()->sync().hasServerData; }));
    QVERIFY(ConversationHarness::hasRow(*m, QStringLiteral("m-1001-21")));
  }

  void anEmptyCacheKeepsLoadingUntilTheFirstRead_queuedRowsShowAtOnce() {
    ConversationHarness h;
    h.fixture.sim().setFault(QStringLiteral("GET"), kMessagesRoute, held());
    auto box = std::make_shared<ChatOutbox>();
    ChatRow unsent;
    unsent.id = unsent.clientId.emplace(QStringLiteral("c1"));
    unsent.side = ChatRow::Side::outgoing;
    unsent.failed = true;
    box->add(unsent, PostSendAction::none, std::nullopt);
    auto m = h.openChat(kConversation, {}, box);
    QCOMPARE(m->thread()->rows().size(), 1); // shown before anything is loaded
    QVERIFY(m->loading());
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    h.pass(1);
    QVERIFY(m->loading());
    QVERIFY(!ConversationHarness::isDelta(h.reads().first()));
    h.fixture.sim().release(QStringLiteral("GET"), kMessagesRoute);
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QCOMPARE(m->thread()->rows().last().id, QStringLiteral("c1")); // unsent rows come last, without a day row
    // A whole read is written to the cache.
    QVERIFY(h.waitFor([&] {
      const std::shared_ptr<const CachedThread> t = testing::run(h.app->cache()->store()->thread(kConversation));
      return t && t->messages.size() == 21;
    }));
  }

  void aBurstOfEventsGivesOneDeltaRead400msAfterTheLast() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.fixture.sim().clearJournal();
    QSignalSpy rendered(m->thread(), &ChatThread::rowsChanged);
    for (int i = 1; i <= 5; ++i) {
      const QString id = QStringLiteral("m-live-%1").arg(i);
      QVERIFY(h.publish(ConversationHarness::customerMessage(id, kConversation, h.time.clock.now())) >= 1);
      QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, id); }));
      if (i < 5)
        testing::advance(h.time.clock, 0.1, 0.01);
    }
    QCOMPARE(rendered.size(), 5);
    testing::advance(h.time.clock, 0.39, 0.01);
    QTest::qWait(50);
    QCOMPARE(h.reads().size(), 0);
    testing::advance(h.time.clock, 0.02, 0.01);
    QVERIFY(h.waitFor([&] { return h.reads().size() == 1; }));
    QVERIFY(ConversationHarness::isDelta(h.reads().first()));
    h.pass(2);
    QCOMPARE(h.reads().size(), 1);
    // The realtime messages stay: the delta does not hold them.
    QVERIFY(ConversationHarness::hasRow(*m, QStringLiteral("m-live-5")));
  }

  // The inbox holds one activation of its open conversation and each pane that shows it
  // another; the poll and the realtime events run while any is held, and come back with the
  // next one.
  void theThreadRunsWhileSomethingShowsIt() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading() && m->poller(); }));
    m->activate();
    m->deactivate();
    QVERIFY(m->active());
    QVERIFY(m->poller());
    m->deactivate();
    QVERIFY(!m->active());
    QVERIFY(!m->poller());
    m->deactivate(); // unbalanced: ignored
    m->activate();
    QVERIFY(m->active());
    m->deactivate();
    QVERIFY(!m->active());
    h.fixture.sim().clearJournal();
    h.publish(ConversationHarness::customerMessage(QStringLiteral("m-away"), kConversation, h.time.clock.now()));
    h.pass(2);
    QVERIFY(!ConversationHarness::hasRow(*m, QStringLiteral("m-away")));
    QCOMPARE(h.reads().size(), 0);
    m->activate();
    QVERIFY(m->poller());
    QVERIFY(h.waitFor([&] { return h.reads().size() == 1; }));
    h.publish(ConversationHarness::customerMessage(QStringLiteral("m-back"), kConversation, h.time.clock.now()));
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-back")); }));
    // Closed for good: an activation starts nothing.
    m->close();
    m->activate();
    QVERIFY(!m->poller());
  }

  void eventsOfOtherConversationsAndWithoutAConversation() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.fixture.sim().clearJournal();
    QSignalSpy rendered(m->thread(), &ChatThread::rowsChanged);
    h.publish(
        ConversationHarness::customerMessage(QStringLiteral("m-other"), QStringLiteral("c-1002"), h.time.clock.now()));
    h.pass(1, 0.1);
    QCOMPARE(rendered.size(), 0);
    QCOMPARE(h.reads().size(), 0);
    h.publish(QJsonObject{{QStringLiteral("kind"), QStringLiteral("typing")}}, QStringLiteral("conversation.updated"));
    QTest::qWait(50);
    testing::advance(h.time.clock, 0.3, 0.01);
    QTest::qWait(50);
    QCOMPARE(h.reads().size(), 0);
    testing::advance(h.time.clock, 0.15, 0.01);
    QVERIFY(h.waitFor([&] { return h.reads().size() == 1; }));
  }

  // A pushed message without a name takes the one its sender already has in the thread,
  // as a merge would; an older one goes to its place by time.
  void pushedMessagesTakeKnownNamesAndTheirPlace() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QJsonObject late = ConversationHarness::customerMessage(QStringLiteral("m-late"), kConversation,
                                                            QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC));
    late[QStringLiteral("sender_id")] = QStringLiteral("ct-001");
    h.publish(late);
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-late")); }));
    QCOMPARE(ConversationHarness::row(*m, QStringLiteral("m-late"))->senderName, QStringLiteral("Maryam Rahimi"));
    QCOMPARE(m->thread()->sync().messages.last().id, QStringLiteral("m-late"));
    const QJsonObject early = ConversationHarness::customerMessage(
        QStringLiteral("m-early"), kConversation, QDateTime(QDate(2026, 12, 19), QTime(8, 3), Qt::UTC));
    h.publish(early);
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-early")); }));
    QCOMPARE(m->thread()->sync().messages.at(1).id, QStringLiteral("m-early"));
    QCOMPARE(m->thread()->sync().messages, ThreadSync::merge({}, m->thread()->sync().messages, false));
  }

  // A message pushed at the end of the thread adds its row at the end and changes at most the
  // row before it (its avatar and caption); the rows are those a whole render draws.
  void aPushedMessageChangesTheEndOfTheRowsOnly() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    ChatRowListModel* rows = m->thread()->rowModel();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(rows, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    const int before = rows->rowCount();
    const QDateTime later = m->thread()->sync().messages.last().createdAt->addSecs(60);
    QJsonObject pushed = ConversationHarness::customerMessage(QStringLiteral("m-pushed"), kConversation, later);
    pushed[QStringLiteral("sender_id")] = QStringLiteral("ct-001");
    h.publish(pushed);
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-pushed")); }));
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), rows->rowCount() - 1);
    QVERIFY(rows->rowCount() - before >= 1 && rows->rowCount() - before <= 2); // a day separator may lead it
    QCOMPARE(removed.size() + moved.size(), 0);
    for (const QList<QVariant>& change : std::as_const(changed))
      QCOMPARE(change.at(0).toModelIndex().row(), before - 1);
    const QList<ChatRow> whole = ChatThread::buildRows(m->thread()->sync().messages, m->conversation(), {},
                                                       Strings(Language::en), h.time.clock.now());
    QCOMPARE(m->thread()->rows(), whole);
    QCOMPARE(rows->rows(), whole);
    QSignalSpy rendered(m->thread(), &ChatThread::rowsChanged);
    m->thread()->render();
    QCOMPARE(rendered.size(), 0);
  }

  // A first fill that shows the newest rows first: the older ones go in above them, in one
  // insertion, when the view asks or as soon as the end of the thread changes (a pushed
  // message lands at the end of the whole thread).
  void theNewestRowsFirst_data() {
    QTest::addColumn<bool>("pushed");
    QTest::addRow("shown") << false;
    QTest::addRow("pushed") << true;
  }
  void theNewestRowsFirst() {
    QFETCH(bool, pushed);
    ConversationHarness h;
    auto m = h.openChat();
    ChatThread* thread = m->thread();
    thread->setFirstRows(5);
    // The newest row comes alone, and the list is told the fill is partial before the others
    // join above it (a list lands on the newest first).
    QList<int> insertedBeforePartial;
    QObject::connect(thread, &ChatThread::partialChanged, [&] {
      if (thread->partial())
        insertedBeforePartial << thread->rowModel()->count();
    });
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    ChatRowListModel* rows = thread->rowModel();
    QCOMPARE(insertedBeforePartial, QList<int>{1});
    QVERIFY(thread->partial());
    QVERIFY(thread->rows().size() > 10);
    QCOMPARE(rows->rows(), thread->rows().mid(thread->rows().size() - 5));
    QCOMPARE(rows->lastId(), QStringLiteral("m-1001-21"));
    const int older = int(thread->rows().size()) - 5;
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    if (pushed) {
      const QDateTime later = thread->sync().messages.last().createdAt->addSecs(60);
      h.publish(ConversationHarness::customerMessage(QStringLiteral("m-pushed"), kConversation, later));
      QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-pushed")); }));
    } else {
      thread->showAll();
    }
    QVERIFY(!thread->partial());
    QCOMPARE(inserted.at(0).at(1).toInt(), 0);
    QCOMPARE(inserted.at(0).at(2).toInt(), older - 1);
    const QList<ChatRow> whole = ChatThread::buildRows(thread->sync().messages, m->conversation(), {},
                                                       Strings(Language::en), h.time.clock.now());
    QCOMPARE(thread->rows(), whole);
    QCOMPARE(rows->rows(), whole);
  }

  // A newer record (the inbox's next list, an open by id finding it) while the list holds only
  // the newest rows of its first fill: those rows take it in place, and the older ones still
  // join only when the view asks.
  void aNewerRecordKeepsTheFirstFillPartial() {
    ConversationHarness h;
    auto m = h.openChat();
    ChatThread* thread = m->thread();
    thread->setFirstRows(5);
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QVERIFY(thread->partial());
    ChatRowListModel* rows = thread->rowModel();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    Conversation record = *m->conversation();
    QVERIFY(record.contacts);
    record.contacts->name = QStringLiteral("Renamed Customer");
    m->update(record);
    QVERIFY(thread->partial());
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(rows->rows(), thread->rows().mid(thread->rows().size() - 5));
    const ChatRow* incoming = nullptr;
    for (const ChatRow& r : rows->rows())
      if (r.side == ChatRow::Side::incoming)
        incoming = &r;
    QVERIFY(incoming);
    QCOMPARE(incoming->avatarName, QStringLiteral("Renamed Customer"));
    thread->showAll();
    QVERIFY(!thread->partial());
    QCOMPARE(rows->rows(), thread->rows());
  }

  // Opening a conversation reads the remembered send action and writes no setting.
  void openingWritesNoSetting() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QCOMPARE(m->sendAction(), PostSendAction::none);
    QVERIFY(settingsStore()->allKeys().filter(QStringLiteral("sendAction")).isEmpty());
  }

  void theSameMessageAgainDrawsNothing() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    const QJsonObject again =
        ConversationHarness::customerMessage(QStringLiteral("m-twice"), kConversation, h.time.clock.now());
    h.publish(again);
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-twice")); }));
    QSignalSpy rendered(m->thread(), &ChatThread::rowsChanged);
    h.publish(again);
    h.pass(0.2, 0.05);
    QCOMPARE(rendered.size(), 0);
  }

  void reconcileReadsTheWholeThreadAtOnce() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.fixture.sim().clearJournal();
    h.app->live()->reconcile(QStringLiteral("test"));
    QVERIFY(h.waitFor([&] { return h.reads().size() == 1; }));
    QVERIFY(!ConversationHarness::isDelta(h.reads().first()));
  }

  void aMessagePushedDuringAWholeReadSurvivesIt() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.fixture.sim().setFault(QStringLiteral("GET"), kMessagesRoute, held());
    h.app->live()->reconcile(QStringLiteral("test"));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1 && m->thread()->sync().fetching; }));
    h.publish(ConversationHarness::customerMessage(QStringLiteral("m-during"), kConversation, h.time.clock.now()));
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-during")); }));
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), kMessagesRoute);
    QVERIFY(h.waitFor([&] { return !m->thread()->sync().fetching; }));
    QVERIFY(!m->thread()->sync().wholeReadDue);
    QVERIFY(ConversationHarness::hasRow(*m, QStringLiteral("m-during")));
    QVERIFY(ConversationHarness::hasRow(*m, QStringLiteral("m-1001-21")));
  }

  void failedReads() {
    ConversationHarness h(false); // no realtime: the thread is read every 5 s
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QVERIFY(!m->thread()->sync().wholeReadDue);
    h.fixture.sim().clearJournal();
    // No answer at all: offline, and the next read stays a delta.
    // (the transport repeats a GET whose connection closed once, so every attempt drops)
    sim::Fault drop;
    drop.drop = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), kMessagesRoute, drop);
    h.pass(5.5);
    QVERIFY(h.waitFor([&] { return m->thread()->offline(); }));
    QVERIFY(!m->thread()->sync().wholeReadDue);
    h.fixture.sim().clearFaults();
    h.pass(5.5);
    QVERIFY(h.waitFor([&] { return !m->thread()->offline(); }));
    QVERIFY(ConversationHarness::isDelta(h.reads().last()));
    // A server error: the next read is a whole one, one error line per failed round.
    h.markLog();
    sim::Fault broken;
    broken.status = 500;
    broken.times = 1;
    h.fixture.sim().setFault(QStringLiteral("GET"), kMessagesRoute, broken);
    h.fixture.sim().clearJournal();
    h.pass(5.5);
    QVERIFY(h.waitFor([&] { return h.reads().size() == 1; }));
    QVERIFY(h.waitFor([&] { return m->thread()->sync().wholeReadDue; }));
    QVERIFY(!m->thread()->offline());
    h.pass(5.5);
    QVERIFY(h.waitFor([&] { return h.reads().size() == 2; }));
    QVERIFY(!ConversationHarness::isDelta(h.reads().at(1)));
    QCOMPARE(h.log().count(QStringLiteral("[error] poll thread: ")), 1);
  }

  void theNewestCustomerMessageIsReportedSeenOnlyWhenVisibleAndInFront() {
    ConversationHarness h;
    const QString seen = QStringLiteral("/api/conversations/c-1001/seen");
    h.app->navigation()->setVisibleConversationId(QStringLiteral("c-other"));
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.pass(0.5);
    QCOMPARE(h.posts(seen).size(), 0);
    h.app->navigation()->setVisibleConversationId(kConversation);
    h.app->live()->reconcile(QStringLiteral("visible"));
    QVERIFY(h.waitFor([&] { return h.posts(seen).size() == 1; }));
    // The same newest customer message is not reported twice.
    h.app->live()->reconcile(QStringLiteral("again"));
    QVERIFY(h.waitFor([&] { return h.reads().size() >= 3; }));
    h.pass(0.5);
    QCOMPARE(h.posts(seen).size(), 1);
    // In the background a new customer message is not reported.
    h.app->navigation()->setForegroundFlag(false);
    // Newer than the seeded thread, so it is the newest customer message.
    h.addServerMessage(kConversation,
                       ConversationHarness::customerMessage(QStringLiteral("m-new"), kConversation,
                                                            QDateTime(QDate(2026, 12, 20), QTime(9, 0), Qt::UTC)));
    h.app->live()->reconcile(QStringLiteral("background"));
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-new")); }));
    h.pass(0.5);
    QCOMPARE(h.posts(seen).size(), 1);
    h.app->navigation()->setForegroundFlag(true);
    h.app->live()->reconcile(QStringLiteral("front"));
    QVERIFY(h.waitFor([&] { return h.posts(seen).size() == 2; }));
  }

  // A report the server did not take is sent again with the next read.
  void aFailedSeenReportIsRetried() {
    ConversationHarness h;
    const QString seen = QStringLiteral("/api/conversations/c-1001/seen");
    h.app->navigation()->setVisibleConversationId(kConversation);
    sim::Fault refused;
    refused.status = 503;
    refused.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/seen"), refused);
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return h.posts(seen).size() == 1; }));
    h.pass(0.5);
    h.app->live()->reconcile(QStringLiteral("retry"));
    QVERIFY(h.waitFor([&] { return h.posts(seen).size() == 2; }));
    h.pass(0.5);
    h.app->live()->reconcile(QStringLiteral("done"));
    QVERIFY(h.waitFor([&] { return h.reads().size() >= 3; }));
    h.pass(0.5);
    QCOMPARE(h.posts(seen).size(), 2);
  }

  void daySeparators() {
    const Strings en(Language::en);
    const QDateTime now(QDate(2026, 5, 10), QTime(12, 0));
    QList<Message> messages{cachedMessage(QStringLiteral("a"), now.addDays(-3)),
                            cachedMessage(QStringLiteral("b"), now.addDays(-1)),
                            cachedMessage(QStringLiteral("c"), now.addDays(-1).addSecs(60)),
                            cachedMessage(QStringLiteral("undated"), now), cachedMessage(QStringLiteral("d"), now)};
    messages[3].createdAt.reset();
    ChatRow unsent;
    unsent.id = QStringLiteral("u");
    unsent.clientId = QStringLiteral("u");
    unsent.side = ChatRow::Side::outgoing;
    unsent.createdAt = now.addDays(2);
    const QList<ChatRow> rows = ChatThread::buildRows(messages, {}, {unsent}, en, now);
    QStringList ids, bodies;
    for (const ChatRow& r : rows) {
      ids << r.id;
      if (r.side == ChatRow::Side::day)
        bodies << r.body;
    }
    const auto day = [](const QDateTime& t) {
      return QStringLiteral("day:") + QString::number(t.toLocalTime().date().startOfDay().toSecsSinceEpoch());
    };
    QCOMPARE(ids,
             (QStringList{day(now.addDays(-3)), "a", day(now.addDays(-1)), "b", "c", "undated", day(now), "d", "u"}));
    QCOMPARE(bodies,
             (QStringList{Display::shortDate(now.addDays(-3), Language::en), en.get("yesterday"), en.get("today")}));
    // Persian: the date in Persian digits.
    const QList<ChatRow> fa = ChatThread::buildRows(messages, {}, {}, Strings(Language::fa), now);
    QVERIFY(fa.first().body.contains(QChar(0x06F2)));
    QVERIFY(!fa.first().body.contains(QLatin1Char('2')));
  }

  void unsentRowsLeaveWhenTheServerHoldsThem() {
    ConversationHarness h;
    auto box = std::make_shared<ChatOutbox>();
    auto add = [&](const QString& id) {
      ChatRow r;
      r.id = r.clientId.emplace(id);
      r.side = ChatRow::Side::outgoing;
      r.pending = true;
      box->add(r, PostSendAction::none, std::nullopt);
    };
    add(QStringLiteral("00000000-0000-4000-8000-000000000001"));
    add(QStringLiteral("00000000-0000-4000-8000-000000000002"));
    box->sent(QStringLiteral("00000000-0000-4000-8000-000000000002")); // delivered before the read began
    QJsonObject copy = ConversationHarness::customerMessage(QStringLiteral("m-copy"), kConversation, h.time.clock.now(),
                                                            QStringLiteral("mine"));
    copy[QStringLiteral("sender_type")] = QStringLiteral("agent");
    copy[QStringLiteral("metadata")] =
        QJsonObject{{QStringLiteral("client_message_id"), QStringLiteral("00000000-0000-4000-8000-000000000001")}};
    h.addServerMessage(kConversation, copy);
    auto m = h.openChat(kConversation, {}, box);
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QVERIFY(box->rows.isEmpty());
    QVERIFY(ConversationHarness::hasRow(*m, QStringLiteral("m-copy")));
    QVERIFY(!ConversationHarness::hasRow(*m, QStringLiteral("00000000-0000-4000-8000-000000000001")));
  }

  void newerRecords() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    Conversation record = *m->conversation();
    Conversation other = record;
    other.id = QStringLiteral("c-1002");
    other.status = QStringLiteral("resolved");
    QSignalSpy changed(m.get(), &ChatModel::conversationChanged);
    m->update(other);
    QCOMPARE(changed.size(), 0);
    // Renaming the contact renames every incoming row's avatar.
    record.contacts->name = QStringLiteral("Maryam R.");
    m->update(record);
    for (const ChatRow& r : m->thread()->rows())
      if (r.side == ChatRow::Side::incoming)
        QCOMPARE(r.avatarName, QStringLiteral("Maryam R."));
    // Entering AI mode drops the pending file.
    m->composer()->attach(QStringLiteral("a.png"), QStringLiteral("image/png"), QByteArrayLiteral("png"));
    QVERIFY(m->composer()->pendingFile());
    record.metadata = JSONValue{{QStringLiteral("ai_state"), QStringLiteral("ai_managed")}};
    m->update(record);
    QVERIFY(m->aiMode());
    QVERIFY(!m->composer()->pendingFile());
  }

  void closingDuringAReadDropsItsPage() {
    ConversationHarness h;
    h.fixture.sim().setFault(QStringLiteral("GET"), kMessagesRoute, held());
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    m->close();
    h.fixture.sim().release(QStringLiteral("GET"), kMessagesRoute);
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QVERIFY(m->thread()->rows().isEmpty());
    QVERIFY(!m->thread()->sync().hasServerData);
    QVERIFY(!testing::run(h.app->cache()->store()->thread(kConversation)));
  }

  void thePhotosLineIsWrittenOnce() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.app->live()->reconcile(QStringLiteral("again"));
    QVERIFY(h.waitFor([&] { return h.reads().size() == 2; }));
    h.pass(0.5);
    QCOMPARE(h.log().count(QStringLiteral("[chat-photos] c-1001 operatorReplies=10 withPhoto=0 hosts=\n")), 1);
  }
};

QTEST_GUILESS_MAIN(OpenConversationTest)
#include "tst_open_conversation.moc"
