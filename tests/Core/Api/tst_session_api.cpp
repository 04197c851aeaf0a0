/*
 * Drives an ApiClient and the LumoraAPI built on it against a simulated backend, and checks origin
 * choice, session handling, account calls and how a plan is merged from four answers. One
 * simulator serves the whole run, while its data, the token store, the client and the API object
 * are set up afresh before a test or data row and torn down after it. A test typically bends the
 * simulator first, with a canned answer or a fault on a route, then makes the call and inspects
 * the result, the stored token, the simulator's journal or the log. Tests that need another
 * remembered origin or a recording network session build the client again over the same store, so
 * a token written earlier stays in use.
 */
#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"
#include "Services/Log.h"
#include "TestSupport.h"
#include "TransportSupport.h"

#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace transport;
using testing::SimFixture;

namespace {
// QJsonDocument parses only an object or an array at the top level, so the text is wrapped in
// brackets and the first element taken. That lets bare values such as true, 3 or "x" be used as
// answers. Text that does not parse leaves an empty array, and the result is then an undefined
// value.
QJsonValue json(const char* text) {
  const QByteArray wrapped = QByteArray("[") + text + "]";
  return QJsonDocument::fromJson(wrapped).array().first();
}
// Builds an argument for mergePlan: a null pointer stands for a request that gave no answer, which
// is different from an answer holding JSON null.
std::optional<JSONValue> answer(const char* text) {
  if (!text)
    return std::nullopt;
  return JSONValue::fromJson(json(text));
}
// The encoded form is compared and searched for in the log, so expected texts must be written
// percent-encoded too.
QString originText(const QUrl& url) { return QString::fromUtf8(url.toEncoded()); }
} // namespace

// Origins, sign-in and sign-out, the account, workspaces and the plan, over HTTPS with
// the simulator's test CA: the simulator's host "localhost" is the service domain here.
class SessionApiTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimFixture> fx;
  // The client is built on a raw pointer to the store, and the API object on a reference to the
  // client. The declaration order makes implicit destruction run api, client, store, the same
  // order cleanup() uses.
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
  QTemporaryDir dir;
  // Counts calls of the client's unauthorized callback since init(). Tests use it to tell a 401
  // that should end the session from one that should not.
  int hookRuns = 0;

  sim::BackendSim& sim() { return fx->sim(); }
  // Replaces the client and the API object but not the store, so a signed-in test can call this
  // and stay signed in. The API object goes first because it was built on the client that the next
  // line destroys. The callback has to be set again on the new client, or hookRuns would stay at
  // 0.
  void rebuild(std::optional<QUrl> remembered, QNetworkAccessManager* session = nullptr) {
    api.reset();
    client = std::make_unique<ApiClient>(store.get(), remembered, QStringLiteral("1.0"), session);
    client->setOnUnauthorized([this] { ++hookRuns; });
    api = std::make_unique<LumoraAPI>(*client);
  }
  QUrl hostOfDomain(const QString& label, int port = -1) const {
    QUrl u;
    u.setScheme(QStringLiteral("https"));
    u.setHost(label + QStringLiteral(".localhost"));
    u.setPort(port);
    return u;
  }
  void signIn() { transport::run(api->login(demoEmail(), demoPassword())); }
  // The key is the method, a space and the route pattern, with ":id" where the route has a
  // parameter, as in "GET /api/workspaces/:id/role". The table is read as a copy, so it must be
  // written back after the insert. Answers canned earlier in the same test are kept.
  void setCanned(const char* key, const char* value) {
    QJsonObject table = sim().data(QStringLiteral("canned")).toObject();
    table.insert(QString::fromLatin1(key), json(value));
    sim().data(QStringLiteral("canned")) = table;
  }

private Q_SLOTS:
  void initTestCase() {
    // One simulator for the whole run: its test CA is the one extra CA trusted.
    fx = std::make_unique<SimFixture>(true);
    // The CA has to be on disk before it can be added by file name; the temporary directory lives
    // as long as the test object.
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(fx->sim().writeCaCertificate(ca));
    QVERIFY(TrustedCa::addFile(ca));
  }
  void cleanupTestCase() { fx.reset(); }
  // Qt Test runs this before each test function and again for each data row, so rows cannot see
  // each other's canned answers, faults or tokens. The origin override must come before rebuild(),
  // because a client without a remembered origin is expected to start from it.
  void init() {
    sim().resetData();
    sim().clearFaults();
    sim().clearJournal();
    AppBrand::overrideApiOrigin(fx->origin());
    store = std::make_unique<MemorySessionStore>();
    hookRuns = 0;
    rebuild(std::nullopt);
  }
  // Tears down from the top: the API object, then the client it refers to, then the store the
  // client points to. The empty URL takes back the override made in init().
  void cleanup() {
    api.reset();
    client.reset();
    store.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }

  // --- origin ---

  void rememberedOrigin_data() {
    QTest::addColumn<QUrl>("remembered");
    QTest::addColumn<bool>("used");
    QTest::newRow("owned host with a path") << QUrl(QStringLiteral("https://eu.localhost:4443/x?y=1")) << true;
    QTest::newRow("plain http") << QUrl(QStringLiteral("http://eu.localhost:4443")) << false;
    QTest::newRow("foreign host") << QUrl(QStringLiteral("https://evil.example")) << false;
    QTest::newRow("suffix without a dot") << QUrl(QStringLiteral("https://notlocalhost")) << false;
  }
  void rememberedOrigin() {
    QFETCH(QUrl, remembered);
    QFETCH(bool, used);
    rebuild(remembered);
    QCOMPARE(client->origin(), used ? QUrl(QStringLiteral("https://eu.localhost:4443")) : fx->origin());
  }

  void originAnswers_data() {
    QTest::addColumn<QString>("apiBaseUrl");
    QTest::addColumn<QString>("expected"); // empty: unchanged
    QTest::newRow("own host") << QString() << QString();
    QTest::newRow("moved within the domain")
        << QStringLiteral("https://eu.localhost:9443/api/v2?x=1") << QStringLiteral("https://eu.localhost:9443");
    QTest::newRow("deeper subdomain") << QStringLiteral("https://a.b.localhost")
                                      << QStringLiteral("https://a.b.localhost");
    QTest::newRow("foreign host") << QStringLiteral("https://vantik.example") << QString();
    QTest::newRow("plain http") << QStringLiteral("http://eu.localhost:9443") << QString();
    QTest::newRow("not a URL") << QStringLiteral("::nope") << QString();
  }
  void originAnswers() {
    QFETCH(QString, apiBaseUrl);
    QFETCH(QString, expected);
    if (!apiBaseUrl.isEmpty())
      sim().data(QStringLiteral("platform_origins")) = QJsonObject{{QStringLiteral("api_base_url"), apiBaseUrl}};
    const auto origins = transport::run(client->refreshOrigin());
    QVERIFY(origins);
    QCOMPARE(client->origin(), expected.isEmpty() ? fx->origin() : QUrl(expected));
    QVERIFY(!testing::readLog().contains(QStringLiteral("does not answer")));
    QVERIFY(!sim().journal().last().hasHeader("Authorization"));
  }

  void originsAnswerIsReadWhole() {
    const auto origins = transport::run(client->refreshOrigin());
    QVERIFY(origins);
    QCOMPARE(origins->supportUrl, std::optional<QString>(QStringLiteral("https://support.vantik.io")));
    QCOMPARE(origins->apiBaseUrl, std::optional<QString>(originText(fx->origin())));
  }

  // The body kind travels as an int and is cast back to the enum in the test. The row with a
  // canned text leaves the status at 0, which on its own asks for no fault.
  void unreadableOriginsAnswer_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::addColumn<QString>("canned");
    QTest::newRow("empty body") << 200 << int(sim::Fault::Body::Empty) << QString();
    QTest::newRow("support_url a number")
        << 0 << int(sim::Fault::Body::Normal) << QStringLiteral("{\"support_url\": 5}");
    QTest::newRow("401") << 401 << int(sim::Fault::Body::Normal) << QString();
  }
  void unreadableOriginsAnswer() {
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(QString, canned);
    // A token is stored so that the 401 row meets a client that has a session. The callback count
    // of 0 below then shows that a 401 from the origins route does not count as the session
    // ending.
    store->write(QStringLiteral("tok"));
    if (!canned.isEmpty())
      setCanned("GET /api/platform/origins", canned.toUtf8().constData());
    sim::Fault f;
    f.status = status;
    f.body = sim::Fault::Body(body);
    if (status || body)
      sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/platform/origins"), f);
    QCOMPARE(transport::run(client->refreshOrigin()), std::optional<ApiClient::PlatformOrigins>());
    QCOMPARE(client->origin(), fx->origin());
    QCOMPARE(hookRuns, 0);
  }

  // The client first tries the remembered origin, where nothing is expected to listen on port 1,
  // and then the default one. The default answers, but its api_base_url points back at the dead
  // host. Taking that over would undo the fallback, so the origin must end up at the default.
  void deadRememberedOriginFallsBack() {
    const QUrl dead = hostOfDomain(QStringLiteral("dead"), 1);
    rebuild(dead);
    QCOMPARE(client->origin(), dead);
    // The default origin names the dead one: it is not taken back.
    sim().data(QStringLiteral("platform_origins")) = QJsonObject{{QStringLiteral("api_base_url"), originText(dead)}};
    QVERIFY(transport::run(client->refreshOrigin()));
    QCOMPARE(client->origin(), fx->origin());
    const QString line = QStringLiteral("[api] ") + originText(dead) + QStringLiteral(" does not answer: back to ") +
                         originText(fx->origin());
    // The whole line is matched and counted, so one switch must be reported exactly once.
    QCOMPARE(testing::readLog().count(line), 1);
  }

  // When the default origin fails as well, the client keeps the remembered one and logs no switch.
  // The host label differs from the one in the fallback test, so a line logged there cannot match
  // the check here.
  void neitherAnswers() {
    const QUrl dead = hostOfDomain(QStringLiteral("gone"), 1);
    rebuild(dead);
    sim::Fault f;
    f.drop = true;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/platform/origins"), f);
    QCOMPARE(transport::run(client->refreshOrigin()), std::optional<ApiClient::PlatformOrigins>());
    QCOMPARE(client->origin(), dead);
    QVERIFY(!testing::readLog().contains(originText(dead) + QStringLiteral(" does not answer")));
  }

  void absolute_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // empty: nothing
    QTest::newRow("https") << QStringLiteral("https://cdn.example/a.png")
                           << QStringLiteral("https://cdn.example/a.png");
    QTest::newRow("http") << QStringLiteral("http://cdn.example/a.png") << QStringLiteral("http://cdn.example/a.png");
    QTest::newRow("protocol-relative") << QStringLiteral("//cdn.example/a.png")
                                       << QStringLiteral("https://cdn.example/a.png");
    QTest::newRow("root-relative") << QStringLiteral("/media/a.png") << QStringLiteral("ORIGIN/media/a.png");
    QTest::newRow("bare relative") << QStringLiteral("media/a.png") << QString();
    QTest::newRow("capital scheme") << QStringLiteral("HTTPS://cdn.example/a.png") << QString();
  }
  void absolute() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    expected.replace(QStringLiteral("ORIGIN"), originText(fx->origin()));
    const std::optional<QUrl> url = client->absolute(text);
    QCOMPARE(url.has_value(), !expected.isEmpty());
    if (url)
      QCOMPARE(originText(*url), expected);
  }

  // --- sign-in and sign-out ---

  void loginStoresTheToken() {
    // Success is checked from three sides: the returned user, the stored token being one the
    // simulator knows, and the later currentUser() call working with it.
    const User user = transport::run(api->login(demoEmail(), demoPassword()));
    QCOMPARE(user.id, QStringLiteral("u-owner"));
    QCOMPARE(user.fullName, std::optional<QString>(QStringLiteral("Leyla Karimi")));
    QVERIFY(store->token() && sim().userForToken(*store->token()));
    const sim::JournalEntry e = sim().journalFor(QStringLiteral("/api/auth/login")).last();
    // The whole object is compared, so a field added to the login request makes this fail just as
    // a missing one does.
    QCOMPARE(e.json().toObject(), (QJsonObject{{QStringLiteral("email"), demoEmail()},
                                               {QStringLiteral("password"), demoPassword()},
                                               {QStringLiteral("client"), QStringLiteral("mobile")}}));
    QVERIFY(!e.hasHeader("Authorization"));
    QCOMPARE(transport::run(api->currentUser()).id, QStringLiteral("u-owner"));
  }

  void wrongPassword() {
    const auto error = apiErrorOf(failureOf(api->login(demoEmail(), QStringLiteral("nope"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::unauthorized);
    QCOMPARE(store->token(), std::optional<QString>());
  }

  // decodeLine says whether the answer fails while being decoded, which leaves a log line, or
  // decodes and is then found incomplete, which leaves none. A missing user and an empty token are
  // the second kind. An empty user object and a numeric token are the first kind.
  void partialLoginAnswer_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("decodeLine");
    QTest::newRow("no user") << QStringLiteral("{\"session_token\": \"tok-SECRET-1\"}") << false;
    QTest::newRow("empty token") << QStringLiteral("{\"session_token\": \"\", \"user\": {\"id\": \"u-owner\"}}")
                                 << false;
    QTest::newRow("unreadable user") << QStringLiteral("{\"session_token\": \"tok-SECRET-2\", \"user\": {}}") << true;
    QTest::newRow("token of the wrong kind")
        << QStringLiteral("{\"session_token\": 12345678, \"user\": {\"id\": \"u-owner\"}}") << true;
  }
  void partialLoginAnswer() {
    QFETCH(QString, answer);
    QFETCH(bool, decodeLine);
    setCanned("POST /api/auth/login", answer.toUtf8().constData());
    const auto error = apiErrorOf(failureOf(api->login(demoEmail(), demoPassword())));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::decoding);
    // An answer that decoded but was incomplete carries neither a status nor an underlying text.
    if (!decodeLine) {
      QCOMPARE(error->status, std::optional<int>());
      QCOMPARE(error->underlying, std::optional<QString>());
    }
    // No token may be stored from a half-usable answer, even when the token itself was readable,
    // as in the "no user" row.
    QCOMPARE(store->token(), std::optional<QString>());
    const QString log = testing::readLog();
    QCOMPARE(log.contains(QStringLiteral("[api] decode /api/auth/login: ")), decodeLine);
    // The decode line may name the path and the problem but must not quote values. The texts
    // marked SECRET, the number 12345678 and the password are there to be searched for.
    QVERIFY(!log.contains(QStringLiteral("SECRET")));
    QVERIFY(!log.contains(QStringLiteral("12345678")));
    QVERIFY(!log.contains(demoPassword()));
  }

  void logout() {
    signIn();
    // The token is copied first, because a successful logout empties the store and the checks
    // below still need its value.
    const QString token = *store->token();
    transport::run(api->logout());
    QCOMPARE(store->token(), std::optional<QString>());
    QVERIFY(!sim().userForToken(token));
    QCOMPARE(sim().journalFor(QStringLiteral("/api/auth/logout")).last().header("Authorization"),
             "Bearer " + token.toUtf8());
  }

  // A 401 on logout counts as success: the server does not know the token, so there is no session
  // left to end, and the local token is dropped without an error.
  void logoutAnswered401() {
    store->write(QStringLiteral("unknown-to-the-server"));
    QVERIFY(!failureOf(api->logout()));
    QCOMPARE(store->token(), std::optional<QString>());
  }

  // Unlike a 401, a dropped connection says nothing about the session on the server. The call
  // fails as a transport error and the token stays in the store.
  void logoutOffline() {
    signIn();
    const QString token = *store->token();
    sim::Fault f;
    f.drop = true;
    sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), f);
    const auto error = apiErrorOf(failureOf(api->logout()));
    QVERIFY(error && error->failure == ApiFailure::transport);
    QCOMPARE(store->token(), std::optional<QString>(token));
  }

  // --- account and workspaces ---

  void currentUserWithoutUser_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("null") << QStringLiteral("{\"user\": null}");
    QTest::newRow("empty object") << QStringLiteral("{}");
  }
  // The server answers 200 without a user, and the API turns that into an unauthorized error with
  // status 401 of its own making. That is why there is no server message or body, and why the
  // callback does not run, whereas a real 401 runs it once in currentUserRevoked().
  void currentUserWithoutUser() {
    QFETCH(QString, answer);
    signIn();
    setCanned("GET /api/auth/session", answer.toUtf8().constData());
    const auto error = apiErrorOf(failureOf(api->currentUser()));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::unauthorized);
    QCOMPARE(error->status, std::optional<int>(401));
    QCOMPARE(error->serverMessage, std::optional<QString>());
    QCOMPARE(error->body, std::optional<QString>());
    QCOMPARE(hookRuns, 0);
  }

  // No body at all is a decoding failure, not a missing user, so it must not be taken for a
  // signed-out state.
  void currentUserEmptyBody() {
    signIn();
    sim::Fault f;
    f.body = sim::Fault::Body::Empty;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/auth/session"), f);
    const auto error = apiErrorOf(failureOf(api->currentUser()));
    QVERIFY(error && error->failure == ApiFailure::decoding);
  }

  void currentUserRevoked() {
    store->write(QStringLiteral("revoked"));
    const auto error = apiErrorOf(failureOf(api->currentUser()));
    QVERIFY(error && error->failure == ApiFailure::unauthorized);
    QCOMPARE(hookRuns, 1);
  }

  void workspaces() {
    signIn();
    const QList<Workspace> list = transport::run(api->workspaces());
    QCOMPARE(list.size(), 1);
    QCOMPARE(list.first().id, QStringLiteral("ws-demo"));
    QCOMPARE(list.first().slug, std::optional<QString>(QStringLiteral("demo-shop")));
  }

  // A missing key, null and an empty list all mean no workspaces. An element without an id makes
  // the call fail instead of being skipped, and so does a value that is not a list.
  void emptyWorkspaceAnswers_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("fails");
    QTest::newRow("no key") << QStringLiteral("{}") << false;
    QTest::newRow("empty list") << QStringLiteral("{\"workspaces\": []}") << false;
    QTest::newRow("null") << QStringLiteral("{\"workspaces\": null}") << false;
    QTest::newRow("element without id") << QStringLiteral("{\"workspaces\": [{\"name\": \"x\"}]}") << true;
    QTest::newRow("not a list") << QStringLiteral("{\"workspaces\": 3}") << true;
  }
  void emptyWorkspaceAnswers() {
    QFETCH(QString, answer);
    QFETCH(bool, fails);
    signIn();
    setCanned("GET /api/workspaces", answer.toUtf8().constData());
    if (fails) {
      const auto error = apiErrorOf(failureOf(api->workspaces()));
      QVERIFY(error && error->failure == ApiFailure::decoding);
    } else {
      QVERIFY(transport::run(api->workspaces()).isEmpty());
    }
  }

  void avatar() {
    signIn();
    const QByteArray jpeg("\xff\xd8\xff\xe0 not really a picture \x01\x02\x03", 28);
    RecordingSession session;
    // The client is built again with the recording session after signing in; the token is still in
    // the store, so the upload is made as the signed-in user.
    rebuild(std::nullopt, &session);
    transport::run(api->uploadAvatar(jpeg, QStringLiteral("image/jpeg"), QStringLiteral("avatar.jpg")));
    const QJsonObject sent = sim().journalFor(QStringLiteral("/api/account/avatar")).last().json().toObject();
    QCOMPARE(sent.keys(),
             (QStringList{QStringLiteral("contentType"), QStringLiteral("data"), QStringLiteral("fileName")}));
    QCOMPARE(sent.value(QStringLiteral("data")).toString(), QString::fromLatin1(jpeg.toBase64()));
    QCOMPARE(sent.value(QStringLiteral("contentType")).toString(), QStringLiteral("image/jpeg"));
    // Milliseconds: the upload request must carry a transfer timeout of two minutes.
    QCOMPARE(session.sent.last().transferTimeout, 120000);

    transport::run(api->removeAvatar()); // 204, empty body
    QCOMPARE(sim().journal().last().method, QStringLiteral("DELETE"));

    sim::Fault f;
    // A 413 gets no failure kind of its own; callers recognise a picture that is too large by the
    // status on a server failure.
    f.status = 413;
    sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/account/avatar"), f);
    const auto error =
        apiErrorOf(failureOf(api->uploadAvatar(jpeg, QStringLiteral("image/jpeg"), QStringLiteral("a.jpg"))));
    QVERIFY(error && error->failure == ApiFailure::server && error->status == 413);
  }

  void passwordReset() {
    sim::Fault f;
    f.body = sim::Fault::Body::Malformed; // a 200 that is not JSON is still done
    sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/auth-email/send-reset"), f);
    transport::run(api->sendPasswordReset(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("fa")));
    QCOMPARE(sim().journal().last().json().toObject(),
             (QJsonObject{{QStringLiteral("email"), QStringLiteral("owner@demo.vantik.test")},
                          {QStringLiteral("locale"), QStringLiteral("fa")}}));
  }

  // --- plan ---

  void planOfTheDemoWorkspace() {
    // With no faults set, the plan name comes from the effective plan, and the role and the flags
    // from the three optional answers. The tests below take these answers away one way or another
    // and compare with the values seen here.
    signIn();
    const WorkspacePlan plan = transport::run(api->plan(QStringLiteral("ws-demo")));
    QCOMPARE(plan.state, WorkspacePlan::State::loaded);
    QCOMPARE(plan.planName, std::optional<QString>(QStringLiteral("Business")));
    QCOMPARE(plan.role, std::optional<QString>(QStringLiteral("owner")));
    QCOMPARE(plan.aiAgentEnabled, std::optional<bool>(true));
    QCOMPARE(plan.aiCustomerVisible, std::optional<bool>(true));
    QCOMPARE(plan.aiAutoAnswer, std::optional<bool>(false));
    QCOMPARE(plan.callCenterVisible, std::optional<bool>(true));
    QVERIFY(plan.moduleInPlan(u"contacts"));
  }

  // An empty text in the first three columns means that the request gives no answer. In the
  // expected columns an empty optional means not known, which is kept apart from false.
  void planFlags_data() {
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("ai");
    QTest::addColumn<QString>("callCenter");
    QTest::addColumn<std::optional<QString>>("expectedRole");
    QTest::addColumn<std::optional<bool>>("agent");
    QTest::addColumn<std::optional<bool>>("visible");
    QTest::addColumn<std::optional<bool>>("autoAnswer");
    QTest::addColumn<std::optional<bool>>("callCenterVisible");
    using S = std::optional<QString>;
    using F = std::optional<bool>;
    // Expected wherever a flag is absent or unusable; compare the "call center flag" row, where a
    // real false must come through as F(false).
    const F none;
    // The AI flags may sit inside a "capabilities" object, and that one is preferred: true inside
    // and false outside gives true.
    QTest::newRow("inner object wins")
        << QString() << QStringLiteral("{\"capabilities\": {\"ai_agent_enabled\": true}, \"ai_agent_enabled\": false}")
        << QString() << S() << F(true) << none << none << none;
    // Here "capabilities" is true and not an object, so there is nothing to unwrap and
    // auto_answer_enabled is read from the outer level.
    QTest::newRow("capabilities not an object")
        << QString() << QStringLiteral("{\"capabilities\": true, \"auto_answer_enabled\": true}") << QString() << S()
        << none << none << F(true) << none;
    QTest::newRow("a string is not a flag") << QString() << QStringLiteral("{\"ai_agent_enabled\": \"true\"}")
                                            << QString() << S() << none << none << none << none;
    // Unwrapping applies to the AI answer only. The same nesting in the call center answer leaves
    // its flag unknown.
    QTest::newRow("call center not unwrapped")
        << QString() << QString() << QStringLiteral("{\"capabilities\": {\"workspace_call_center_visible\": true}}")
        << S() << none << none << none << none;
    QTest::newRow("call center flag") << QString() << QString()
                                      << QStringLiteral("{\"workspace_call_center_visible\": false}") << S() << none
                                      << none << none << F(false);
    QTest::newRow("role a number") << QStringLiteral("{\"role\": 3}") << QString() << QString() << S() << none << none
                                   << none << none;
    QTest::newRow("role a text") << QStringLiteral("{\"role\": \"admin\"}") << QString() << QString() << S("admin")
                                 << none << none << none << none;
    QTest::newRow("camel case only") << QString() << QStringLiteral("{\"aiAgentEnabled\": true}") << QString() << S()
                                     << F(true) << none << none << none;
    // The snake case key decides as soon as it is present. Its value 1 is not a boolean, so the
    // flag is unknown, and the camel case true is not used as a second choice.
    QTest::newRow("snake case decides") << QString()
                                        << QStringLiteral("{\"ai_agent_enabled\": 1, \"aiAgentEnabled\": true}")
                                        << QString() << S() << none << none << none << none;
    QTest::newRow("object value is not a flag")
        << QString() << QStringLiteral("{\"customer_ai_agent_visible\": {\"value\": true}}") << QString() << S() << none
        << none << none << none;
    QTest::newRow("null is not a flag") << QString() << QStringLiteral("{\"auto_answer_enabled\": null}") << QString()
                                        << S() << none << none << none << none;
    QTest::newRow("answers not objects") << QStringLiteral("[1]") << QStringLiteral("true") << QStringLiteral("\"x\"")
                                         << S() << none << none << none << none;
  }
  // Checks the same row twice: first by calling mergePlan directly, then by fetching through the
  // simulator, so that both the merge rules and the way failed requests reach them are covered.
  void planFlags() {
    QFETCH(QString, role);
    QFETCH(QString, ai);
    QFETCH(QString, callCenter);
    QFETCH(std::optional<QString>, expectedRole);
    QFETCH(std::optional<bool>, agent);
    QFETCH(std::optional<bool>, visible);
    QFETCH(std::optional<bool>, autoAnswer);
    QFETCH(std::optional<bool>, callCenterVisible);
    // Named so that the bytes outlive the statement: the pointers are used by the merge and again
    // by the canned answers further down.
    const QByteArray r = role.toUtf8(), a = ai.toUtf8(), c = callCenter.toUtf8();
    // The effective plan is passed as a default JSONValue, and the state must still be loaded,
    // since the rows are about the optional answers only.
    const WorkspacePlan plan = LumoraAPI::mergePlan(JSONValue(), answer(role.isEmpty() ? nullptr : r.constData()),
                                                    answer(ai.isEmpty() ? nullptr : a.constData()),
                                                    answer(callCenter.isEmpty() ? nullptr : c.constData()));
    QCOMPARE(plan.state, WorkspacePlan::State::loaded);
    QCOMPARE(plan.role, expectedRole);
    QCOMPARE(plan.aiAgentEnabled, agent);
    QCOMPARE(plan.aiCustomerVisible, visible);
    QCOMPARE(plan.aiAutoAnswer, autoAnswer);
    QCOMPARE(plan.callCenterVisible, callCenterVisible);

    // The same answers through the simulator.
    signIn();
    if (!role.isEmpty())
      setCanned("GET /api/workspaces/:id/role", r.constData());
    if (!ai.isEmpty())
      setCanned("GET /api/ai-agent/capabilities", a.constData());
    if (!callCenter.isEmpty())
      setCanned("GET /api/call-center/capabilities", c.constData());
    // An empty column must become a failed request here, because the simulator would otherwise
    // send its own answer, such as the role "owner". All three routes are set to 403, then those
    // with a canned text get a default fault again. For "role a number" the role route answers
    // while the other two stay at 403.
    if (role.isEmpty() || ai.isEmpty() || callCenter.isEmpty()) {
      sim::Fault gone;
      gone.status = 403;
      for (const char* p : {"/api/workspaces/:id/role", "/api/ai-agent/capabilities", "/api/call-center/capabilities"})
        sim().setFault(QStringLiteral("GET"), QString::fromLatin1(p), gone);
      if (!role.isEmpty())
        sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/workspaces/:id/role"), sim::Fault{});
      if (!ai.isEmpty())
        sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/ai-agent/capabilities"), sim::Fault{});
      if (!callCenter.isEmpty())
        sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/call-center/capabilities"), sim::Fault{});
    }
    const WorkspacePlan fetched = transport::run(api->plan(QStringLiteral("ws-demo")));
    QCOMPARE(fetched.role, expectedRole);
    QCOMPARE(fetched.aiAgentEnabled, agent);
    QCOMPARE(fetched.aiCustomerVisible, visible);
    QCOMPARE(fetched.aiAutoAnswer, autoAnswer);
    QCOMPARE(fetched.callCenterVisible, callCenterVisible);
  }

  // The three side requests may fail by status or by a dropped connection; either way the plan
  // still loads and only the values they would have supplied are unknown.
  void planWithFailingOptionalParts() {
    signIn();
    sim::Fault forbidden;
    forbidden.status = 403;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/workspaces/:id/role"), forbidden);
    sim::Fault dropped;
    dropped.drop = true;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/ai-agent/capabilities"), dropped);
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/call-center/capabilities"), dropped);
    const WorkspacePlan plan = transport::run(api->plan(QStringLiteral("ws-demo")));
    QCOMPARE(plan.state, WorkspacePlan::State::loaded);
    QCOMPARE(plan.planName, std::optional<QString>(QStringLiteral("Business")));
    QCOMPARE(plan.role, std::optional<QString>());
    QCOMPARE(plan.aiAgentEnabled, std::optional<bool>());
    QCOMPARE(plan.callCenterVisible, std::optional<bool>());
  }

  // An empty body from the effective route is tolerated too: the plan counts as loaded without a
  // name, and the role from its own request is still filled in.
  void planEmptyEffectiveAnswer() {
    signIn();
    sim::Fault empty;
    empty.body = sim::Fault::Body::Empty;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/plans/workspace/:id/effective"), empty);
    const WorkspacePlan plan = transport::run(api->plan(QStringLiteral("ws-demo")));
    QCOMPARE(plan.state, WorkspacePlan::State::loaded);
    QCOMPARE(plan.planName, std::optional<QString>());
    QCOMPARE(plan.role, std::optional<QString>(QStringLiteral("owner")));
  }

  void planFailureCancelsTheOthers() {
    signIn();
    RecordingSession session;
    rebuild(std::nullopt, &session);
    sim::Fault slow;
    // Far longer than the 300 ms after which the effective plan fails, so these three can only be
    // finished by then if they were cancelled.
    slow.delayMs = 20000;
    for (const char* p : {"/api/workspaces/:id/role", "/api/ai-agent/capabilities", "/api/call-center/capabilities"})
      sim().setFault(QStringLiteral("GET"), QString::fromLatin1(p), slow);
    sim::Fault broken;
    broken.status = 500;
    broken.delayMs = 300; // the other three are surely under way when it fails, even on a busy machine
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/plans/workspace/:id/effective"), broken);

    const auto error = apiErrorOf(failureOf(api->plan(QStringLiteral("ws-demo"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::server);
    QCOMPARE(error->status, std::optional<int>(500));
    // The effective plan and the three optional requests, all sent without waiting for one
    // another.
    QCOMPARE(session.sent.size(), 4);
    for (const QByteArray& p : {QByteArray("/api/workspaces/ws-demo/role"), QByteArray("/api/ai-agent/capabilities"),
                                QByteArray("/api/call-center/capabilities")}) {
      // The recorded paths hold the real workspace id, while the faults above are set on the ":id"
      // pattern.
      RecordingSession::Sent* sent = session.find(p);
      QVERIFY2(sent, p);
      QVERIFY2(sent->finished, p); // ended before the failure came out
      QCOMPARE(sent->error, QNetworkReply::OperationCanceledError);
    }
  }

  void planCancelledByTheCaller() {
    signIn();
    sim::Fault slow;
    slow.delayMs = 20000;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/plans/workspace/:id/effective"), slow);
    StopSource stop;
    // The stop comes after 100 ms, long before the delayed answer. The lambda's captured copy is
    // const, so a further copy is made to call requestStop(); this relies on copies sharing one
    // stop state with the token passed below.
    QTimer::singleShot(100, [stop] { StopSource(stop).requestStop(); });
    QVERIFY(isCancelled(failureOf(api->plan(QStringLiteral("ws-demo"), stop.token()))));
  }

  void planEncodesTheWorkspaceId() {
    signIn();
    // The effective answer is canned so that the call does not depend on the simulator having a
    // workspace with this id.
    setCanned("GET /api/plans/workspace/:id/effective", "{}");
    // The id holds a slash and a space on purpose. Left as it is, the slash would split the id
    // into two path segments; encoded, "a/b c" becomes a%2Fb%20c.
    transport::run(api->plan(QStringLiteral("a/b c")));
    QStringList targets;
    // Raw targets are compared because a decoded path would hide whether the slash had been
    // escaped. The id is checked both as a path segment and as a query value.
    for (const auto& e : sim().journal())
      targets << QString::fromUtf8(e.rawTarget);
    QVERIFY2(targets.contains(QStringLiteral("/api/plans/workspace/a%2Fb%20c/effective")),
             qPrintable(targets.join(' ')));
    QVERIFY(targets.contains(QStringLiteral("/api/workspaces/a%2Fb%20c/role")));
    QVERIFY(targets.contains(QStringLiteral("/api/ai-agent/capabilities?workspaceId=a%2Fb%20c")));
    QVERIFY(targets.contains(QStringLiteral("/api/call-center/capabilities?workspaceId=a%2Fb%20c")));
  }

  void plan401RunsTheHook() {
    store->write(QStringLiteral("expired"));
    // The effective plan answers last, so the optional requests are not cancelled first.
    sim::Fault late;
    // A failing effective plan cancels the requests still under way, as
    // planFailureCancelsTheOthers() shows, and a cancelled request would not bring its own 401.
    late.delayMs = 300;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/plans/workspace/:id/effective"), late);
    const auto error = apiErrorOf(failureOf(api->plan(QStringLiteral("ws-demo"))));
    QVERIFY(error && error->failure == ApiFailure::unauthorized);
    // One run for each of the four requests, so whatever is set as the callback must cope with
    // being called several times for one plan() call. A 401 on an optional request runs it too,
    // although other failures there are passed over.
    QCOMPARE(hookRuns, 4);
  }
};

// Runs the tests under a QCoreApplication, which gives the network code and timers an event loop
// without needing a display. The moc output is included after it because the Q_OBJECT class is
// defined in this source file and not in a header.
QTEST_GUILESS_MAIN(SessionApiTest)
#include "tst_session_api.moc"
