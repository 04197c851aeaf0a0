/*
 * Sends real client calls through a front that drops chosen answers, then counts in the simulated
 * backend's journal how many requests arrived. Each test gets a fresh chain of simulator, front,
 * token store, client and API, with the app's origin overridden to the front's. A data row names
 * an action, which act() turns into one call, and gives the method and path ending by which
 * arrivals() finds that call in the journal.
 */
#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "LosingFront.h"
#include "TestSupport.h"
#include "TransportSupport.h"

#include <QTest>

using namespace transport;
using testing::LosingFront;
using testing::SimFixture;

// A request that changes something on the server reaches it once, even when its answer is
// lost on the way back; reads still share one connection.
class ApiOnceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimFixture> fx;
  std::unique_ptr<LosingFront> front;
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;

  sim::BackendSim& sim() { return fx->sim(); }

  // The coroutine keeps action by reference, but reads it only to pick a branch, before the first
  // co_await. An unknown action sends nothing and ends without an error.
  QCoro::Task<void> act(const QString& action) {
    const QString ws = QStringLiteral("ws-demo");
    const QString conversation = QStringLiteral("c-1001");
    if (action == QLatin1String("send")) {
      // The message id is fixed, so the user's retry in the test carries the same
      // client_message_id as the first send.
      Body body{{QStringLiteral("conversation_id"), conversation},
                {QStringLiteral("workspace_id"), ws},
                {QStringLiteral("body"), QStringLiteral("only once")},
                {QStringLiteral("client_message_id"), QStringLiteral("6f1c2a4e-0d1b-4c53-9a55-2b8f0e7d9c10")},
                {QStringLiteral("post_send_action"), QStringLiteral("none")}};
      auto sending = client->send<JSONValue>(QStringLiteral("POST"), QStringLiteral("/api/conversations/send-message"),
                                             Query(), std::move(body));
      co_await std::move(sending);
    } else if (action == QLatin1String("upload")) {
      auto uploading = api->uploadAttachment(ws, conversation, QStringLiteral("a.txt"), QStringLiteral("text/plain"),
                                             QByteArrayLiteral("some bytes"));
      co_await std::move(uploading);
    } else if (action == QLatin1String("note")) {
      auto noting = api->addNote(conversation, ws, QStringLiteral("a note"));
      co_await std::move(noting);
    } else if (action == QLatin1String("mark")) {
      auto marking = api->markSpam(conversation, ws);
      co_await std::move(marking);
    } else if (action == QLatin1String("accept")) {
      auto accepting = api->acceptCall(ws, QStringLiteral("call-2101"));
      co_await std::move(accepting);
    } else if (action == QLatin1String("transfer")) {
      auto transferring =
          api->transferCall(ws, QStringLiteral("call-2101"), QStringLiteral("u-agent1"), std::nullopt, std::nullopt);
      co_await std::move(transferring);
    }
  }

  // Counts since the journal was last cleared. The method must match in full but the path only at
  // its end, so rows can leave out the ids in the middle of it.
  int arrivals(const QString& method, const QString& pathSuffix) {
    int n = 0;
    for (const sim::JournalEntry& e : sim().journal())
      n += e.method == method && e.path.endsWith(pathSuffix) ? 1 : 0;
    return n;
  }

private Q_SLOTS:
  void init() {
    fx = std::make_unique<SimFixture>();
    front = std::make_unique<LosingFront>(fx->origin());
    store = std::make_unique<MemorySessionStore>(fx->sim().issueToken(QStringLiteral("u-owner")));
    // The override comes before the client is built, and names the front, not the simulator; a
    // client talking straight to the simulator would never lose an answer.
    AppBrand::overrideApiOrigin(front->origin());
    client = std::make_unique<ApiClient>(store.get(), std::nullopt, QStringLiteral("2.3.1"));
    api = std::make_unique<LumoraAPI>(*client);
  }
  // Releases in the reverse of the order in init(), because the client was given a bare pointer to
  // the store and the API a reference to the client.
  void cleanup() {
    api.reset();
    client.reset();
    store.reset();
    front.reset();
    fx.reset();
    // An empty URL takes the override back, so nothing later is pointed at a front that is gone.
    AppBrand::overrideApiOrigin(QUrl());
  }

  void aLostAnswerIsNotSentAgain_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path"); // the end of the request's path
    QTest::newRow("send") << "send"
                          << "POST"
                          << "/api/conversations/send-message";
    QTest::newRow("file upload") << "upload"
                                 << "POST"
                                 << "/upload";
    QTest::newRow("note") << "note"
                          << "POST"
                          << "/notes";
    QTest::newRow("mark as spam") << "mark"
                                  << "POST"
                                  << "/spam";
    QTest::newRow("accept a call") << "accept"
                                   << "POST"
                                   << "/accept";
    QTest::newRow("transfer a call") << "transfer"
                                     << "POST"
                                     << "/transfer";
  }
  void aLostAnswerIsNotSentAgain() {
    QFETCH(QString, action);
    QFETCH(QString, method);
    QFETCH(QString, path);
    // The same text picks the request whose answer is dropped and, further down, the journal
    // entries to count.
    front->loseRequestsContaining = path.toUtf8();
    const auto error = apiErrorOf(failureOf(act(action)));
    QCOMPARE(front->lost, 1);
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    QCOMPARE(error->underlying, std::optional<QString>(QStringLiteral("connection closed before an answer")));
    // Give a resend every chance to arrive before counting.
    QVERIFY(run(client->get<JSONValue>(QStringLiteral("/api/health"))).lookup(u"ok"));
    // One, not zero: the request did reach the server, and only its answer was lost.
    QCOMPARE(arrivals(method, path), 1);
    // The user's own retry goes out, once, and its answer comes back (whatever the server
    // makes of a second accept or transfer).
    sim().clearJournal();
    const auto retried = apiErrorOf(failureOf(act(action)));
    QVERIFY(!retried || retried->failure != ApiFailure::transport);
    QCOMPARE(arrivals(method, path), 1);
  }

  // Reads and writes alike keep one connection alive between them.
  void requestsShareOneConnection() {
    // Three rounds of a read and a write make six requests; a new connection for either kind would
    // push the front's count above one.
    for (int i = 0; i < 3; ++i) {
      QVERIFY(run(client->get<JSONValue>(QStringLiteral("/api/health"))).lookup(u"ok"));
      run(act(QStringLiteral("note")));
    }
    QCOMPARE(arrivals(QStringLiteral("POST"), QStringLiteral("/notes")), 3);
    QCOMPARE(front->connections, 1);
  }
};

QTEST_GUILESS_MAIN(ApiOnceTest)
#include "tst_api_once.moc"
