/*
 * Exercises an ApiClient against a simulated backend and checks both ends of each exchange: what
 * the caller gets back, and what the simulator's journal says arrived. A test arranges the answer
 * with a fault, a canned value or a stored token, then awaits the request through transport::run
 * when it should succeed or failureOf when it should fail; apiErrorOf picks the ApiError out of
 * the captured exception. Fixture, token store and client are rebuilt around each run, so journal
 * counts start afresh. The API origin is a static override, and a test that changes it builds a
 * new client afterwards.
 */
#include "Core/Api/ApiClient.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"
#include "Services/Log.h"
#include "TestSupport.h"
#include "TransportSupport.h"

#include <QJsonDocument>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace transport;
using testing::SimFixture;

// Qt Test runs each private slot as a test, feeds x() with the rows of x_data(), and calls init()
// and cleanup() around every row, not just around every function.
class ApiClientTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimFixture> fx;
  // Declared before the client, which is given a raw pointer to it: members are destroyed in
  // reverse order, so the store outlives its user.
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;

  sim::BackendSim& sim() { return fx->sim(); }
  // Gives the store a token the simulator itself issued. This works after init() has built the
  // client, because the client takes the token from the store when it sends and not when it is
  // constructed.
  QString signIn() {
    const QString token = sim().issueToken(QStringLiteral("u-owner"));
    store->write(token);
    return token;
  }

private Q_SLOTS:
  void init() {
    fx = std::make_unique<SimFixture>();
    // Set before the client is built, so that the client is aimed at this fixture.
    AppBrand::overrideApiOrigin(fx->origin());
    store = std::make_unique<MemorySessionStore>();
    client = std::make_unique<ApiClient>(store.get(), std::nullopt, QStringLiteral("2.3.1"));
  }
  // Tears down in reverse order of use: the client goes before the store it points to and the
  // simulator it talks to. The empty URL then replaces the override, so that the address of a
  // stopped fixture does not reach the next test.
  void cleanup() {
    client.reset();
    store.reset();
    fx.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }

  // An unset optional drops the whole parameter, while a present but null QString is still a value
  // and is sent as "q=". Spaces become %20 rather than '+', so "a /b" turns into a%20%2Fb.
  void queryTarget_data() {
    QTest::addColumn<Query>("query");
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("absent dropped, empty kept") << Query{{QStringLiteral("workspace_id"), QStringLiteral("a /b")},
                                                         {QStringLiteral("cursor"), std::optional<QString>()},
                                                         {QStringLiteral("q"), QString()}}
                                                << QByteArray("/api/health?workspace_id=a%20%2Fb&q=");
    // With every value absent the '?' has to go too, giving the same target as a query with no
    // entries.
    QTest::newRow("all absent") << Query{{QStringLiteral("cursor"), std::optional<QString>()}}
                                << QByteArray("/api/health");
    QTest::newRow("empty query") << Query{} << QByteArray("/api/health");
    // Non-ASCII text is encoded byte by byte from its UTF-8 form, so one letter such as ş yields
    // two escapes, %C5%9F. The four unreserved marks - . _ ~ stay as they are.
    QTest::newRow("non-ASCII and unreserved")
        << Query{{QStringLiteral("q"), QStringLiteral("şöz-._~")}} << QByteArray("/api/health?q=%C5%9F%C3%B6z-._~");
    // Names go through the same encoding as values; a bare '&' in a name would split it into two
    // parameters. A bare '+' would be read as a space by form decoders, hence %2B.
    QTest::newRow("names and reserved characters")
        << Query{{QStringLiteral("a b&c"), QStringLiteral("x=y+z?#!*'()")}}
        << QByteArray("/api/health?a%20b%26c=x%3Dy%2Bz%3F%23%21%2A%27%28%29");
  }
  // Compares the target as it arrived, before any decoding, since two differently escaped targets
  // can decode to the same query. The journal lookup goes by path alone, so it finds the entry
  // whatever query follows.
  void queryTarget() {
    QFETCH(Query, query);
    QFETCH(QByteArray, target);
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/health");
    request.query = query;
    transport::run(client->exchange(request));
    const auto journal = sim().journalFor(QStringLiteral("/api/health"));
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal.first().rawTarget, target);
  }

  // A slash inside a segment must become %2F, or "a/b c" would address two segments instead of
  // one. The exchange is expected to fail; the request is journalled all the same, and its raw
  // target is what counts.
  void pathSegmentsAreEncoded() {
    QCOMPARE(ApiClient::percentEncode(u"ws/1 x~ü"), QStringLiteral("ws%2F1%20x~%C3%BC"));
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/things/") + ApiClient::percentEncode(u"a/b c");
    QVERIFY(apiErrorOf(failureOf(client->exchange(request))));
    QCOMPARE(sim().journal().last().rawTarget, QByteArray("/api/things/a%2Fb%20c"));
  }

  // An empty token counts as no token: the header is left out altogether instead of being sent as
  // "Bearer " with nothing behind it.
  void headers_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<QByteArray>("authorization");
    QTest::newRow("none") << std::optional<QString>() << QByteArray();
    QTest::newRow("empty") << std::optional<QString>(QString()) << QByteArray();
    QTest::newRow("token") << std::optional<QString>(QStringLiteral("t-1")) << QByteArray("Bearer t-1");
  }
  void headers() {
    QFETCH(std::optional<QString>, token);
    QFETCH(QByteArray, authorization);
    store->write(token);
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/health");
    request.headers = {{"X-Extra", "1"}};
    transport::run(client->exchange(request));
    const sim::JournalEntry e = sim().journal().last();
    // Presence is checked apart from the value because header() gives an empty value for a missing
    // header, so the comparison below could not tell a missing header from an empty one.
    QCOMPARE(e.hasHeader("Authorization"), !authorization.isEmpty());
    QCOMPARE(e.header("Authorization"), authorization);
    QCOMPARE(e.header("Accept"), QByteArray("application/json"));
    QCOMPARE(e.header("X-Extra"), QByteArray("1"));
    QVERIFY(!e.hasHeader("Cookie"));
    // Only the start and the end of the agent are pinned, the end carrying the version handed to
    // the client's constructor. The middle depends on the machine running the test and is checked
    // for its system version alone.
    const QByteArray agent = e.header("User-Agent");
    QVERIFY2(agent.startsWith("Mozilla/5.0 (X11; Linux "), agent);
    QVERIFY2(agent.endsWith(") VantikMac/2.3.1"), agent);
    // Takes the part before the first dot: a product version of "24.04" gives "24", and the agent
    // must then contain " 24_".
    const QString major = QSysInfo::productVersion().section(QLatin1Char('.'), 0, 0);
    QVERIFY2(agent.contains(" " + major.toUtf8() + "_"), agent);
  }

  // Unset optionals vanish from the body at both levels, the outer "absent" and the nested "gone",
  // whereas an explicit jsonNull is sent as null. Callers can thus tell "leave this alone" from
  // "set this to null".
  void bodyIsCleaned() {
    Body nested;
    nested.set(QStringLiteral("gone"), std::optional<QString>());
    nested.set(QStringLiteral("kept"), 1);
    ApiClient::Exchange request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/api/echo");
    Body body;
    body.set(QStringLiteral("absent"), std::optional<int>());
    body.set(QStringLiteral("nested"), nested);
    body.set(QStringLiteral("nothing"), jsonNull);
    body.set(QStringLiteral("list"), QJsonArray{1, QStringLiteral("x")});
    request.body = body;
    request.upload = ApiClient::Upload{"raw", "text/plain"}; // the JSON body wins
    QVERIFY(apiErrorOf(failureOf(client->exchange(request))));
    const sim::JournalEntry e = sim().journal().last();
    QCOMPARE(e.header("Content-Type"), QByteArray("application/json"));
    const QJsonObject sent = e.json().toObject();
    // QJsonObject::keys() returns sorted names, so this order is alphabetical and not the order of
    // the set() calls.
    QCOMPARE(sent.keys(), (QStringList{QStringLiteral("list"), QStringLiteral("nested"), QStringLiteral("nothing")}));
    QCOMPARE(sent.value(QStringLiteral("nested")).toObject(), (QJsonObject{{QStringLiteral("kept"), 1}}));
    QVERIFY(sent.value(QStringLiteral("nothing")).isNull());
  }

  // Without a JSON body the upload's bytes go out unchanged under its own content type. The
  // outcome of the exchange is ignored, as only the journalled request matters here.
  void rawUpload() {
    ApiClient::Exchange request;
    request.method = QStringLiteral("POST");
    request.path = QStringLiteral("/api/echo");
    request.upload = ApiClient::Upload{QByteArray("\x01\x02", 2), "application/octet-stream"};
    failureOf(client->exchange(request));
    const sim::JournalEntry e = sim().journal().last();
    QCOMPARE(e.header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(e.body, QByteArray("\x01\x02", 2));
  }

  // The expected message is unset in every row, because none of these answers holds an "error"
  // string. A 304 is a success only for an exchange that asked for it with accept304; otherwise it
  // fails like any other unexpected status.
  void statuses_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body"); // sim::Fault::Body
    QTest::addColumn<bool>("accept304");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::optional<QString>>("message");
    using B = sim::Fault::Body;
    QTest::newRow("204 empty") << 204 << int(B::Empty) << false << true << std::optional<QString>();
    QTest::newRow("304 refused") << 304 << int(B::Empty) << false << false << std::optional<QString>();
    QTest::newRow("304 accepted") << 304 << int(B::Empty) << true << true << std::optional<QString>();
    QTest::newRow("500 not JSON") << 500 << int(B::Malformed) << false << false << std::optional<QString>();
    QTest::newRow("502 without error key") << 502 << int(B::Text) << false << false << std::optional<QString>();
  }
  void statuses() {
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(bool, accept304);
    QFETCH(bool, ok);
    QFETCH(std::optional<QString>, message);
    sim::Fault f;
    f.status = status;
    f.body = sim::Fault::Body(body);
    // Serves the 502 row, which selects Body::Text: this is valid JSON, so what it tests is a
    // missing "error" key and not a parse failure.
    f.text = "{\"ok\":false}";
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/health"), f);
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/health");
    request.accept304 = accept304;
    // The successful rows all have empty bodies, so the answer must keep the status it came with
    // and carry no data.
    if (ok) {
      const ApiClient::Answer answer = transport::run(client->exchange(request));
      QCOMPARE(answer.status, status);
      QVERIFY(answer.data.isEmpty());
      return;
    }
    const auto error = apiErrorOf(failureOf(client->exchange(request)));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::server);
    QCOMPARE(error->status, std::optional<int>(status));
    QCOMPARE(error->serverMessage, message);
  }

  // The error text is lifted out of the body only if "error" is a string, while the raw body is
  // kept either way. The unknown path yields "not found" as message; the number 5 further down
  // yields no message, yet the body is still there to inspect.
  void serverMessageAndBody() {
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/no-such-thing");
    const auto error = apiErrorOf(failureOf(client->exchange(request)));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::server);
    QCOMPARE(error->status, std::optional<int>(404));
    QCOMPARE(error->serverMessage, std::optional<QString>(QStringLiteral("not found")));
    QCOMPARE(error->body, std::optional<QString>(QStringLiteral("{\"error\":\"not found\"}")));
    QCOMPARE(error->description(), QStringLiteral("ApiError(server, status: 404, not found)"));

    signIn();
    sim::Fault f;
    f.status = 500;
    f.body = sim::Fault::Body::Text;
    f.text = "{\"error\":5}";
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/workspaces"), f);
    request.path = QStringLiteral("/api/workspaces");
    const auto numeric = apiErrorOf(failureOf(client->exchange(request)));
    QVERIFY(numeric);
    QCOMPARE(numeric->serverMessage, std::optional<QString>());
    QCOMPARE(numeric->body, std::optional<QString>(QStringLiteral("{\"error\":5}")));
  }

  // The hook runs only if the store still holds what the request was sent with. A 401 earned by
  // "stale" says nothing about "fresh", and the same goes for a request sent without a token when
  // one has been stored since.
  void unauthorizedHook_data() {
    QTest::addColumn<std::optional<QString>>("token");
    QTest::addColumn<bool>("swap");
    QTest::addColumn<int>("hookRuns");
    QTest::newRow("token unchanged") << std::optional<QString>(QStringLiteral("stale")) << false << 1;
    QTest::newRow("token swapped meanwhile") << std::optional<QString>(QStringLiteral("stale")) << true << 0;
    QTest::newRow("no token, none stored") << std::optional<QString>() << false << 1;
    QTest::newRow("no token, one stored meanwhile") << std::optional<QString>() << true << 0;
  }
  // The answer is held back for 300 ms and the swap happens after 50 ms, so the store changes
  // while the request is under way. The caller gets the same unauthorized error in every row; only
  // the hook differs.
  void unauthorizedHook() {
    QFETCH(std::optional<QString>, token);
    QFETCH(bool, swap);
    QFETCH(int, hookRuns);
    store->write(token);
    int runs = 0;
    client->setOnUnauthorized([&] { ++runs; });
    sim::Fault slow;
    slow.delayMs = 300;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/auth/session"), slow);
    if (swap)
      QTimer::singleShot(50, [this] { store->write(QStringLiteral("fresh")); });
    const auto error = apiErrorOf(failureOf(client->get<JSONValue>(QStringLiteral("/api/auth/session"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::unauthorized);
    QCOMPARE(error->status, std::optional<int>(401));
    // Unlike other failing statuses in these tests, a 401 is reported without a server message,
    // although its body is kept.
    QCOMPARE(error->serverMessage, std::optional<QString>());
    QVERIFY(error->body);
    QCOMPARE(runs, hookRuns);
  }

  // A stop must end the wait long before the 5 s answer and surface as a cancellation: neither an
  // ApiError nor something isTransport() accepts, so that code handling network trouble does not
  // mistake it for an outage.
  void cancelDuringDelay() {
    signIn();
    int runs = 0;
    client->setOnUnauthorized([&] { ++runs; });
    sim::Fault slow;
    slow.delayMs = 5000;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/health"), slow);
    StopSource stop;
    // Copies of a StopSource share one state, so stopping a copy also stops the token taken from
    // the original. The extra copy is there because a capture by value is const inside the lambda.
    QTimer::singleShot(100, [stop] { StopSource(stop).requestStop(); });
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/health");
    const std::exception_ptr failure = failureOf(client->exchange(request, stop.token()));
    QVERIFY(isCancelled(failure));
    QVERIFY(!apiErrorOf(failure));
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      QVERIFY(!isTransport(e));
    }
    // The request had reached the server before the stop came. This count is also the baseline for
    // the one after the second call.
    QCOMPARE(sim().journalFor(QStringLiteral("/api/health")).size(), 1);

    // Stopped before it starts: nothing is sent.
    QVERIFY(isCancelled(failureOf(client->exchange(request, stop.token()))));
    QCOMPARE(sim().journalFor(QStringLiteral("/api/health")).size(), 1);
  }

  // Nothing is expected to listen on port 1 of the loopback address, so connecting fails without
  // any answer and there is no status to report. The underlying text comes from the platform,
  // hence only a check that there is one.
  void connectionFailureIsTransport() {
    AppBrand::overrideApiOrigin(QUrl(QStringLiteral("http://127.0.0.1:1")));
    ApiClient offline(store.get(), std::nullopt, QStringLiteral("1.0"));
    ApiClient::Exchange request;
    request.path = QStringLiteral("/api/health");
    const std::exception_ptr failure = failureOf(offline.exchange(request));
    const auto error = apiErrorOf(failure);
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    QVERIFY(error->underlying && !error->underlying->isEmpty());
    QCOMPARE(error->status, std::optional<int>());
    QVERIFY(error->isTransport());
  }

  // Here the server is reached but drops the connection, which counts as a transport failure just
  // like never connecting.
  void droppedConnectionIsTransport() {
    sim::Fault f;
    f.drop = true;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/health"), f);
    const auto error = apiErrorOf(failureOf(client->bytes(QStringLiteral("/api/health"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
  }

  // The recording session notes each request's transferTimeout in milliseconds: 20 s for a typed
  // read, 60 s for a download, 8 s for the origin refresh. Exchange::timeout is given in seconds,
  // so 120 becomes 120000. The session is declared before the client that uses it and therefore
  // outlives it.
  void timeouts() {
    RecordingSession session;
    ApiClient recorded(store.get(), std::nullopt, QStringLiteral("1.0"), &session);
    transport::run(recorded.get<JSONValue>(QStringLiteral("/api/health")));
    transport::run(recorded.bytes(QStringLiteral("/api/health")));
    ApiClient::Exchange upload;
    upload.path = QStringLiteral("/api/health");
    upload.timeout = 120;
    transport::run(recorded.exchange(upload));
    transport::run(recorded.refreshOrigin());
    QCOMPARE(session.sent.size(), 4);
    QCOMPARE(session.sent[0].transferTimeout, 20000);
    QCOMPARE(session.sent[1].transferTimeout, 60000);
    QCOMPARE(session.sent[2].transferTimeout, 120000);
    QCOMPARE(session.sent[3].transferTimeout, 8000);
    QCOMPARE(session.sent[3].path, QByteArray("/api/platform/origins"));
  }

  void cookiesAreNeverKept() {
    // The origins answer of a real server may set cookies; the transport neither stores
    // nor sends any: the journal shows no Cookie header on any request.
    transport::run(client->bytes(QStringLiteral("/api/health")));
    // A second request is needed: a cookie kept from the first answer could not show up any
    // earlier.
    transport::run(client->bytes(QStringLiteral("/api/health")));
    for (const auto& e : sim().journal())
      QVERIFY(!e.hasHeader("Cookie"));
  }

  // Walks through the life of an ETag: without one the full answer comes back with its tag, with
  // the current one the answer is "not modified" with no data but the tag still set, and with an
  // outdated one the full answer comes again.
  void conditionalGet() {
    signIn();
    const ApiClient::Conditional first =
        transport::run(client->conditionalGet(QStringLiteral("/api/workspaces"), {}, std::nullopt));
    QVERIFY(!first.notModified);
    QVERIFY(first.etag && !first.etag->isEmpty());
    QVERIFY(!first.data.isEmpty());
    QVERIFY(!sim().journal().last().hasHeader("If-None-Match"));

    const ApiClient::Conditional second =
        transport::run(client->conditionalGet(QStringLiteral("/api/workspaces"), {}, first.etag));
    QVERIFY(second.notModified);
    QCOMPARE(second.etag, first.etag);
    QVERIFY(second.data.isEmpty());
    QCOMPARE(sim().journal().last().header("If-None-Match"), first.etag->toUtf8());

    // The quotes belong to the tag, as HTTP requires, and are sent along with it.
    const ApiClient::Conditional stale =
        transport::run(client->conditionalGet(QStringLiteral("/api/workspaces"), {}, QStringLiteral("\"old\"")));
    QVERIFY(!stale.notModified);
    QCOMPARE(stale.etag, first.etag);
  }

  // What an empty 200 body means depends on the type asked for: an optional becomes unset and a
  // JSONValue becomes null, but a plain User has no empty form and fails as a decoding error that
  // keeps the 200 and is logged.
  void emptyBodyDecoding() {
    sim::Fault f;
    f.status = 200;
    f.body = sim::Fault::Body::Empty;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/health"), f);
    QCOMPARE(transport::run(client->get<std::optional<User>>(QStringLiteral("/api/health"))), std::optional<User>());
    QVERIFY(transport::run(client->get<JSONValue>(QStringLiteral("/api/health"))).isNull());
    const auto error = apiErrorOf(failureOf(client->get<User>(QStringLiteral("/api/health"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::decoding);
    QCOMPARE(error->status, std::optional<int>(200));
    QVERIFY(testing::readLog().contains(QStringLiteral("[api] decode /api/health: ")));

    f.status = 204;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/health"), f);
    QVERIFY(transport::run(client->get<JSONValue>(QStringLiteral("/api/health"))).isNull());
  }

  // A decoding error names the missing key in its underlying text and leaves the body unset,
  // unlike a server error, which keeps it. The log line repeats the same text after the path.
  void missingKeyDecoding() {
    // {"ok": true} has no "id"
    const auto error = apiErrorOf(failureOf(
        client->get<User>(QStringLiteral("/api/health"), Query{{QStringLiteral("a"), std::optional<QString>()}})));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::decoding);
    QCOMPARE(error->status, std::optional<int>(200));
    QVERIFY(error->underlying && error->underlying->contains(QStringLiteral("id")));
    QCOMPARE(error->body, std::optional<QString>());
    QVERIFY(testing::readLog().contains(QStringLiteral("[api] decode /api/health: ") + *error->underlying));
    QCOMPARE(sim().journal().last().rawTarget, QByteArray("/api/health"));
  }

  // Canned answers are keyed by method and path. The snake_case keys of the JSON must land in the
  // camelCase members, so "full_name" fills fullName.
  void snakeCaseAndNoDecodeOnFailure() {
    signIn();
    sim().data(QStringLiteral("canned")) = QJsonObject{
        {QStringLiteral("GET /api/auth/session"), QJsonObject{{QStringLiteral("id"), QStringLiteral("u-1")},
                                                              {QStringLiteral("full_name"), QStringLiteral("Ada")},
                                                              {QStringLiteral("email_verified"), true}}}};
    const User user = transport::run(client->get<User>(QStringLiteral("/api/auth/session")));
    QCOMPARE(user.fullName, std::optional<QString>(QStringLiteral("Ada")));
    QCOMPARE(user.emailVerified, std::optional<bool>(true));

    // A failing status must be reported before any decoding is tried, or the caller would see a
    // decoding error in place of the 404. No other test here uses this path, so their log lines
    // cannot match.
    const auto error = apiErrorOf(failureOf(client->get<User>(QStringLiteral("/api/nowhere"))));
    QVERIFY(error && error->failure == ApiFailure::server);
    QVERIFY(!testing::readLog().contains(QStringLiteral("[api] decode /api/nowhere")));
  }

  // Both servers speak TLS with certificates from different authorities and only the first one's
  // is added, so the second connection shows that adding a CA does not switch verification off. A
  // missing file makes addFile return false.
  void httpsThroughExtraCa() {
    SimFixture tls(true);
    SimFixture stranger(true); // signed by a CA nobody trusts
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(tls.sim().writeCaCertificate(ca));
    QVERIFY(TrustedCa::addFile(ca));
    QVERIFY(!TrustedCa::addFile(dir.filePath(QStringLiteral("missing.pem"))));

    AppBrand::overrideApiOrigin(tls.origin());
    ApiClient secure(store.get(), std::nullopt, QStringLiteral("1.0"));
    QCOMPARE(secure.origin().scheme(), QStringLiteral("https"));
    const QByteArray body = transport::run(secure.bytes(QStringLiteral("/api/health")));
    QCOMPARE(QJsonDocument::fromJson(body).object().value(QStringLiteral("ok")).toBool(), true);

    AppBrand::overrideApiOrigin(stranger.origin());
    ApiClient untrusted(store.get(), std::nullopt, QStringLiteral("1.0"));
    const auto error = apiErrorOf(failureOf(untrusted.bytes(QStringLiteral("/api/health"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // The TLS handshake comes before any HTTP, so a refused certificate means that no request line
    // or header was sent.
    QVERIFY(stranger.sim().journal().isEmpty());
  }
};

// Runs on a QCoreApplication, which gives the network code and timers an event loop without
// needing a display. The moc include below is required because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(ApiClientTest)
#include "tst_api_client.moc"
