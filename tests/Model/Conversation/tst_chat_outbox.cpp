// The send queue on its own: adding, finishing deliveries, settling against reads by client
// id or by the send count, and discarding failed rows with their local bytes.
#include "Model/Thread/AttachmentStore.h"
#include "Model/Thread/ChatOutbox.h"

#include <QTest>

namespace {
// The row takes the client id as its id too, as an unsent row does before the server has named it.
// Pending and failed are set as opposites, so a row built here is in exactly one of the two
// states.
ChatRow queued(const QString& clientId, bool failed = false) {
  ChatRow r;
  r.id = clientId;
  r.clientId = clientId;
  r.side = ChatRow::Side::outgoing;
  r.pending = !failed;
  r.failed = failed;
  return r;
}
// Reads the client id without checking it. That holds because add() turns away a row that has
// none, which the first test below pins.
QStringList ids(const ChatOutbox& box) {
  QStringList out;
  for (const ChatRow& r : box.rows)
    out << *r.clientId;
  return out;
}
} // namespace

class ChatOutboxTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void addAndSent() {
    ChatOutbox box;
    ChatRow noId = queued(QStringLiteral("x"));
    noId.clientId.reset();
    box.add(noId, PostSendAction::resolve, std::nullopt);
    QVERIFY(box.rows.isEmpty());

    box.add(queued(QStringLiteral("a")), PostSendAction::resolve, PendingFile{"f.png", "image/png", "png"});
    QCOMPARE(box.thenAction(QStringLiteral("a")), PostSendAction::resolve);
    QVERIFY(box.file(QStringLiteral("a")));
    QCOMPARE(box.thenAction(QStringLiteral("missing")), PostSendAction::none);
    // Added again without a file: the stored file goes.
    box.add(queued(QStringLiteral("a")), PostSendAction::none, std::nullopt);
    QVERIFY(!box.file(QStringLiteral("a")));

    // A delivery reported for an id that was not added must leave the counter alone. settle()
    // compares read counts with it, so a stray increment would shift the later comparisons.
    box.sent(QStringLiteral("unknown"));
    QCOMPARE(box.sends(), 0);
    box.sent(QStringLiteral("a"));
    QCOMPARE(box.sends(), 1);
    // sentOn() is the value of the send counter just after this delivery finished, so the first
    // one finished gets 1.
    QCOMPARE(box.sentOn(QStringLiteral("a")), 1);
    QVERIFY(!box.rows.first().pending && !box.rows.first().failed);
  }

  // Row c finishes third, so its count is 3. A read that began at count 2 may have missed it and
  // the row stays; one that began at 3 must have seen it and the row goes. A matching client id
  // settles the row whatever the count is, even 0 or none.
  void settle_data() {
    QTest::addColumn<QStringList>("delivered");
    QTest::addColumn<int>("readBegan"); // -1: none
    QTest::addColumn<bool>("dropped");
    QTest::newRow("read began before it finished") << QStringList{} << 2 << false;
    QTest::newRow("read began after it finished") << QStringList{} << 3 << true;
    QTest::newRow("no read count") << QStringList{} << -1 << false;
    QTest::newRow("its client id is in the thread") << QStringList{"c"} << 0 << true;
    QTest::newRow("its client id, no read count") << QStringList{"c"} << -1 << true;
  }
  void settle() {
    QFETCH(QStringList, delivered);
    QFETCH(int, readBegan);
    QFETCH(bool, dropped);
    ChatOutbox box;
    for (const QString& id : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")})
      box.add(queued(id), PostSendAction::none, std::nullopt);
    box.sent(QStringLiteral("a"));
    box.sent(QStringLiteral("b"));
    box.sent(QStringLiteral("c")); // sentOn 3
    // Taking the rows out directly leaves the counter at 3, so c is judged by its own number and
    // not by its place in the list.
    box.rows.removeFirst();        // a and b are settled already
    box.rows.removeFirst();
    const bool result = box.settle(QSet<QString>(delivered.begin(), delivered.end()),
                                   readBegan < 0 ? std::nullopt : std::optional<qint64>(readBegan));
    QCOMPARE(result, dropped);
    QCOMPARE(box.rows.isEmpty(), dropped);
    QCOMPARE(box.sentOn(QStringLiteral("c")).has_value(), !dropped);
  }

  void settleDropsOnlyWhatTheThreadHolds() {
    ChatOutbox box;
    box.add(queued(QStringLiteral("p1")), PostSendAction::none, std::nullopt);
    box.add(queued(QStringLiteral("f"), true), PostSendAction::none, std::nullopt);
    box.add(queued(QStringLiteral("p2")), PostSendAction::none, std::nullopt);
    QVERIFY(!box.settle({}, std::nullopt));
    // The read count 10 is above any number handed out here, yet p1 and p2 stay, because they have
    // not finished. The failed row goes by its client id alone.
    QVERIFY(box.settle({QStringLiteral("f")}, 10)); // pending rows have no send count
    QCOMPARE(ids(box), (QStringList{"p1", "p2"}));
  }

  void failedIdsAndDiscard() {
    ChatOutbox box;
    QVERIFY(box.failedIds().isEmpty());
    ChatRow withFile = queued(QStringLiteral("f1"), true);
    AttachmentInfo local;
    local.id = QStringLiteral("local:AAAA");
    AttachmentInfo server;
    server.id = QStringLiteral("att-server");
    // One attachment has an id made on this device and the other an id from the server. Discarding
    // the row may drop the bytes of the first only.
    withFile.attachments = {local, server};
    AttachmentStore::shared().setBytes(local.id, "bytes");
    AttachmentStore::shared().setBytes(server.id, "server bytes");
    box.add(queued(QStringLiteral("p")), PostSendAction::none, std::nullopt);
    box.add(withFile, PostSendAction::resolve, PendingFile{"a", "image/png", "x"});
    box.add(queued(QStringLiteral("f2"), true), PostSendAction::none, std::nullopt);
    QCOMPARE(box.failedIds(), (QStringList{"f1", "f2"}));

    box.discardFailed(QStringLiteral("p")); // a pending row is never discarded
    QCOMPARE(ids(box), (QStringList{"p", "f1", "f2"}));
    box.discardFailed(QStringLiteral("f1"));
    QCOMPARE(ids(box), (QStringList{"p", "f2"}));
    QVERIFY(!AttachmentStore::shared().holdsLocal(local.id));
    QCOMPARE(AttachmentStore::shared().getBytes(server.id), QByteArray("server bytes"));
    QVERIFY(!box.file(QStringLiteral("f1")));
    // Without an id, every failed row goes and the pending one stays.
    box.discardFailed(std::nullopt);
    QCOMPARE(ids(box), (QStringList{"p"}));
  }

  void deliveriesRunOneAfterAnother() {
    SerialQueue queue;
    QStringList log;
    auto job = [&](QString name) {
      return [&log, name]() -> QCoro::Task<void> {
        // The coroutine is a lambda without captures that gets its values as parameters.
        // Parameters are copied into the coroutine frame, while captures would live in the lambda
        // object, which may be gone after the first suspension.
        return [](QStringList* log, QString name) -> QCoro::Task<void> {
          *log << name + QStringLiteral(" begins");
          // Two suspensions give the other jobs a chance to slip in, so the order in the log shows
          // that the queue holds them back.
          co_await NextTurn{};
          co_await NextTurn{};
          if (name == QLatin1String("second"))
            throw std::runtime_error("failed");
          *log << name + QStringLiteral(" ends");
        }(&log, name);
      };
    };
    queue.enqueue(job(QStringLiteral("first")));
    queue.enqueue(job(QStringLiteral("second")));
    queue.enqueue(job(QStringLiteral("third")));
    QVERIFY(log.isEmpty()); // nothing runs inside enqueue()
    QTRY_VERIFY(queue.idle());
    // The second job throws before it logs its end, and the third still runs: a failure ends one
    // job and not the queue.
    QCOMPARE(log, (QStringList{"first begins", "first ends", "second begins", "third begins", "third ends"}));
  }
};

QTEST_GUILESS_MAIN(ChatOutboxTest)
#include "tst_chat_outbox.moc"
