// Team messages that did not reach the server outlive the model against the simulator: kept
// in the workspace's local store (their file in the private folder) from the moment they are
// queued, read back by the next model as failed rows, never sent again on their own; "retry"
// delivers once, "discard" gives them up for good.
#include "TeamHarness.h"

#include "Core/Cache/LocalStore.h"

#include <QDir>
#include <QJsonObject>

using namespace team_testing;

namespace {
const QByteArray kFile = QByteArray("private copy of the label ").repeated(40);

QList<UnsentMessage> kept(TeamHarness& h) {
  return h.resultOf(h.app->cache()->sharedStore()->unsent(ColleaguesModel::kUnsentKind, kAgent))
      .value_or(QList<UnsentMessage>());
}

const ChatRow* failedRow(const ColleaguesModel& m) {
  for (const ChatRow& r : m.rows())
    if (r.failed)
      return &r;
  return nullptr;
}

// The local row (one with a client id) of a message written here.
const ChatRow* rowWith(const ColleaguesModel& m, const QString& body) {
  for (const ChatRow& r : m.rows())
    if (r.body == body && r.clientId)
      return &r;
  return nullptr;
}
} // namespace

class TeamUnsentTest : public QObject {
  Q_OBJECT

private slots:
  // A refused send is kept with its file; a new model on the same store shows it failed and
  // sends nothing by itself; retry delivers it once and the kept copy goes.
  void aFailedSendOutlivesTheModelAndIsSentOnRequest() {
    TeamHarness h(false);
    {
      auto m = h.model(h.app.get());
      m->activate();
      QVERIFY(h.listed(*m));
      QVERIFY(h.opened(*m, kAgent));
      h.refuseSends(1);
      m->composer()->setDraft(QStringLiteral("kept across restarts"));
      m->composer()->attach(QStringLiteral("label.pdf"), QStringLiteral("application/pdf"), kFile);
      m->send();
      QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
      h.quiet();
      const QList<UnsentMessage> stored = kept(h);
      QCOMPARE(stored.size(), 1);
      QCOMPARE(stored.first().body, QStringLiteral("kept across restarts"));
      QCOMPARE(stored.first().fileData, std::optional<QByteArray>(kFile));
      // The file's copy lives in the store's private folder.
      const QDir folder(h.app->cache()->sharedStore()->unsentFolder());
      QCOMPARE(folder.entryList(QDir::Files).size(), 1);
    }
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), 1);

    auto again = h.model(h.app.get());
    again->activate();
    QVERIFY(h.listed(*again));
    QVERIFY(h.opened(*again, kAgent));
    QVERIFY(h.waitFor([&] { return failedRow(*again) != nullptr; }));
    const ChatRow row = *failedRow(*again);
    QCOMPARE(row.body, QStringLiteral("kept across restarts"));
    QCOMPARE(row.side, ChatRow::Side::outgoing);
    QVERIFY(!row.pending);
    QCOMPARE(row.attachments.size(), 1);
    QCOMPARE(row.attachments.first().fileName, QStringLiteral("label.pdf"));
    QVERIFY(row.clientId);
    h.pass(40);
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), 1);
    QVERIFY(failedRow(*again));

    again->retry(*row.clientId);
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("POST"), kMessagesRoute).size() == 2; }));
    h.pass(6);
    QVERIFY(!failedRow(*again));
    QCOMPARE(bodies(again->rows()).count(QStringLiteral("kept across restarts")), 1);
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), 2);
    QVERIFY(kept(h).isEmpty());
    QVERIFY(QDir(h.app->cache()->sharedStore()->unsentFolder()).entryList(QDir::Files).isEmpty());
  }

  // A message whose delivery never finished (the process was gone before the answer) comes
  // back failed too; discard removes it for good.
  void anUnfinishedSendComesBackAndCanBeDiscarded() {
    TeamHarness h(false);
    auto first = h.model(h.app.get());
    first->activate();
    QVERIFY(h.listed(*first));
    QVERIFY(h.opened(*first, kAgent));
    // Its answer (a refusal: nothing reaches the server) is held back.
    h.refuseSends(1);
    h.holdSends(1);
    first->composer()->setDraft(QStringLiteral("never answered"));
    first->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QCOMPARE(kept(h).size(), 1);

    auto second = h.model(h.app.get());
    second->activate();
    QVERIFY(h.listed(*second));
    QVERIFY(h.opened(*second, kAgent));
    // Still being delivered by the first model: sending, not failed, until its answer.
    QVERIFY(h.waitFor([&] { return rowWith(*second, QStringLiteral("never answered")) != nullptr; }));
    QVERIFY(rowWith(*second, QStringLiteral("never answered"))->pending);
    QVERIFY(!failedRow(*second));
    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    QVERIFY(h.waitFor([&] { return first->notice().has_value(); }));
    QVERIFY(h.waitFor([&] { return failedRow(*second) != nullptr; }));
    QCOMPARE(failedRow(*second)->body, QStringLiteral("never answered"));
    const QString id = *failedRow(*second)->clientId;
    first.reset();

    second->discardFailed(id);
    QVERIFY(!failedRow(*second));
    h.quiet();
    QVERIFY(kept(h).isEmpty());
    auto third = h.model(h.app.get());
    third->activate();
    QVERIFY(h.listed(*third));
    QVERIFY(h.opened(*third, kAgent));
    h.pass(2);
    QVERIFY(!failedRow(*third));
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), 1);
  }

  // The page set is rebuilt while a delivery waits for its answer: the new model shows the
  // message as sending and offers no retry; when the answer comes it shows how it ended, and
  // the server holds the message once.
  void aRebuiltModelWaitsForTheDeliveryInFlight_data() {
    QTest::addColumn<bool>("refused");
    QTest::newRow("accepted") << false;
    QTest::newRow("refused, then retried") << true;
  }
  void aRebuiltModelWaitsForTheDeliveryInFlight() {
    QFETCH(bool, refused);
    const QString text = QStringLiteral("in flight while the pages were rebuilt");
    TeamHarness h(false);
    auto first = h.model(h.app.get());
    first->activate();
    QVERIFY(h.listed(*first));
    QVERIFY(h.opened(*first, kAgent));
    if (refused)
      h.refuseSends(1);
    h.holdSends(1);
    first->composer()->setDraft(text);
    first->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    first.reset(); // the old page set goes; its delivery goes on

    auto second = h.model(h.app.get());
    second->activate();
    QVERIFY(h.listed(*second));
    QVERIFY(h.opened(*second, kAgent));
    QVERIFY(h.waitFor([&] { return rowWith(*second, text) != nullptr; }));
    const ChatRow shown = *rowWith(*second, text);
    QVERIFY(shown.pending);
    QVERIFY(!shown.failed);
    QVERIFY(shown.clientId);
    second->retry(*shown.clientId); // nothing to retry yet
    h.pass(2);
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), 1);

    QCOMPARE(h.fixture.sim().release(QStringLiteral("POST"), kMessagesRoute), 1);
    if (refused) {
      QVERIFY(h.waitFor([&] { return failedRow(*second) != nullptr; }));
      QCOMPARE(failedRow(*second)->body, text);
      second->retry(*shown.clientId);
      QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("POST"), kMessagesRoute).size() == 2; }));
    }
    // Delivered: no longer sending, and once the thread is read again only the server's copy.
    QVERIFY(h.waitFor([&] {
      const ChatRow* r = rowWith(*second, text);
      return !r || (!r->pending && !r->failed);
    }));
    h.pass(6);
    QCOMPARE(h.requests(QStringLiteral("POST"), kMessagesRoute).size(), refused ? 2 : 1);
    QCOMPARE(bodies(second->rows()).count(text), 1);
    QVERIFY(!failedRow(*second));
    QVERIFY(kept(h).isEmpty());
    // The server has it once.
    int onServer = 0;
    for (const QJsonValue& v : h.fixture.sim().array(QStringLiteral("team_messages")))
      if (v.toObject().value(QStringLiteral("body")).toString() == text)
        ++onServer;
    QCOMPARE(onServer, 1);
  }

  // The composer that got a failed text back sends it again: the kept copy of the failure
  // goes with that send, so it never comes back next time as well.
  void aResendFromTheComposerReplacesTheKeptCopy() {
    TeamHarness h(false);
    auto m = h.model(h.app.get());
    m->activate();
    QVERIFY(h.listed(*m));
    QVERIFY(h.opened(*m, kAgent));
    h.refuseSends(1);
    m->composer()->setDraft(QStringLiteral("second try"));
    m->send();
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    QCOMPARE(m->composer()->draft(), QStringLiteral("second try"));
    QCOMPARE(kept(h).size(), 1);
    m->send();
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("POST"), kMessagesRoute).size() == 2; }));
    h.pass(3);
    QVERIFY(kept(h).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TeamUnsentTest)
#include "tst_team_unsent.moc"
