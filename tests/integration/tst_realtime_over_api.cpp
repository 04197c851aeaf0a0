// The realtime road end to end: credentials from the backend's token operations through
// the HTTPS transport, a wss:// socket trusted through the extra CA, and a publication on
// the workspace's inbox channel arriving as an inbox event.
#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"
#include "Core/Realtime/ApiRealtimeCredentials.h"
#include "Core/Realtime/InboxRealtime.h"
#include "Services/SessionStore.h"
#include "TestSupport.h"
#include "realtime/RealtimeServer.h"

#include <QJsonObject>
#include <QTest>

class RealtimeOverApiTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void publicationArrivesOverWss() {
    testing::SimFixture fixture(true);
    // Added before the client and the socket exist, so that their first handshakes already find
    // the simulator's certificate authority.
    TrustedCa::add({fixture.sim().caCertificate()});
    AppBrand::overrideApiOrigin(fixture.origin());
    MemorySessionStore store(fixture.sim().issueToken(QStringLiteral("u-agent1")));
    ApiClient client(&store, std::nullopt, QStringLiteral("0.1.0"));
    LumoraAPI api(client);
    auto credentials = std::make_shared<ApiRealtimeCredentials>(api);
    auto rt = InboxRealtime::create(credentials, QStringLiteral("ws-demo"), [] { return true; });
    QList<InboxEvent> events;
    // Set before start(), so that no event can arrive without a receiver.
    rt->onEvent = [&](const InboxEvent& e) { events.append(e); };
    rt->start();
    // Publishing has to wait for this: a message sent before the client has connected and joined
    // could be missed.
    QTRY_VERIFY_WITH_TIMEOUT(rt->isConnected() && rt->teamChannelJoined(), 10000);

    const auto connects = fixture.sim().journalFor(QStringLiteral("/api/realtime/operator-connect"));
    QVERIFY(!connects.isEmpty());
    // Compares the prefix alone, which shows that the session store's token was sent without tying
    // the test to its full value.
    QCOMPARE(connects.first().header("Authorization").startsWith("Bearer sim-"), true);

    auto* server = sim::RealtimeServer::of(fixture.sim());
    const QJsonObject message{
        {QStringLiteral("type"), QStringLiteral("message")},
        {QStringLiteral("payload"), QJsonObject{{QStringLiteral("id"), QStringLiteral("m-e2e")},
                                                {QStringLiteral("conversation_id"), QStringLiteral("c1")},
                                                {QStringLiteral("sender_type"), QStringLiteral("contact")},
                                                {QStringLiteral("body"), QStringLiteral("hello over wss")},
                                                {QStringLiteral("created_at"), 1767258000}}}};
    // A result of zero fails here at once, rather than as a ten-second wait for an event.
    QVERIFY(server->publish(sim::RealtimeServer::inboxChannel(QStringLiteral("ws-demo")), message) > 0);
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 1, 10000);
    QCOMPARE(events.first().type, QStringLiteral("message"));

    // The callback writes into events, which is declared after rt and so destroyed before it.
    // Stopping and settling first lets pending work finish while the list still exists.
    rt->stop();
    testing::settle(20);
    AppBrand::overrideApiOrigin(QUrl());
  }

  // The stop reaches the backend request itself: the loop ends without its answer.
  void stopAbandonsACredentialRequest() {
    // The log may hold lines from earlier tests, so the check at the end reads from this position
    // on.
    const qsizetype logStart = testing::readLog().size();
    testing::SimFixture fixture;
    AppBrand::overrideApiOrigin(fixture.origin());
    sim::Fault slow;
    // A minute is far longer than the five seconds QTRY_COMPARE waits by default. If stop() merely
    // waited for the answer, the reference count below would not fall in time and the test would
    // fail.
    slow.delayMs = 60000;
    fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/realtime/operator-connect"), slow);
    MemorySessionStore store(fixture.sim().issueToken(QStringLiteral("u-agent1")));
    ApiClient client(&store, std::nullopt, QStringLiteral("0.1.0"));
    LumoraAPI api(client);
    auto rt = InboxRealtime::create(std::make_shared<ApiRealtimeCredentials>(api), QStringLiteral("ws-demo"),
                                    [] { return true; });
    rt->start();
    // The request must have reached the simulator before the stop; otherwise the test could pass
    // without any request to abandon.
    QTRY_COMPARE(fixture.sim().journalFor(QStringLiteral("/api/realtime/operator-connect")).size(), 1);
    QVERIFY(rt.use_count() > 1); // the running loop holds it
    rt->stop();
    // Back to the test's own reference: the loop has ended and let go of the object, long before
    // the delayed answer is due.
    QTRY_COMPARE(rt.use_count(), 1);
    // A deliberate stop must not be reported as a failure.
    QVERIFY(!testing::readLog().mid(logStart).contains(QStringLiteral("[realtime] failed")));
    AppBrand::overrideApiOrigin(QUrl());
  }
};

QTEST_GUILESS_MAIN(RealtimeOverApiTest)
#include "tst_realtime_over_api.moc"
