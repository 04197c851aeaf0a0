/*
 * Runs the API operations against a simulated backend and checks what one answer alone cannot
 * show: which requests go out, in what order and with what bodies, and what the caller gets when
 * one of them fails. Each test gets a new harness from init(), so demo data, faults and the
 * request journal start afresh and exact counts can be expected. A typical test plants a fault or
 * uses the demo data, calls an operation through run(), then reads the simulator's journal or
 * state. Expected failures pass through failureOf() and apiErrorOf() to reach the ApiError inside.
 */
#include "OperationsSupport.h"

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTest>

using namespace ops;

// A real network access manager that remembers each request's path and time-out.
class TimeoutRecorder final : public QNetworkAccessManager {
public:
  QList<QPair<QString, int>> sent;

protected:
  // QNetworkAccessManager passes its requests through this virtual method, so one override sees
  // GET and POST alike. The entry is added before the request is handed on, which keeps the list
  // in sending order and leaves the real traffic unchanged.
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    sent.append({request.url().path(), request.transferTimeout()});
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

// Operations whose behaviour spans requests or whose results come from the simulator's
// state: uploads, thread cursors, chunked lookups, the take-over fall-back, staged
// invitations and the lookups that never fail.
class OperationsFlowTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  LumoraAPI& api() { return *h->api; }
  sim::BackendSim& sim() { return h->sim(); }

  // By default the fault stays in force until the faults are cleared, and it starts with the first
  // matching request. A skip of 1 lets one request through to the simulator first, which is how a
  // later chunk is made to fail.
  void failWith(const QString& method, const QString& pattern, int status, int times = -1, int skip = 0) {
    sim::Fault f;
    f.status = status;
    f.times = times;
    f.skip = skip;
    sim().setFault(method, pattern, f);
  }

private Q_SLOTS:
  // Building a new harness per test costs more than resetting one, but tests here change the
  // simulator's data, such as ended calls and read messages, and later ones count on the original
  // numbers.
  void init() { h = std::make_unique<Harness>(); }
  void cleanup() { h.reset(); }

  void uploadStoresTheFileAndServesItBack() {
    QByteArray file;
    // Since 7 and 256 share no factor, any 256 bytes in a row hold each byte value once. The file
    // thus contains zero bytes, line breaks and bytes above 127, which would expose text handling
    // along the way.
    for (int i = 0; i < 3000; ++i)
      file.append(char(i * 7 % 256));
    const QString id = run(api().uploadAttachment(kWorkspace, QStringLiteral("c-1001"), QStringLiteral("scan.bin"),
                                                  QStringLiteral("application/octet-stream"), file));
    QVERIFY(!id.isEmpty());
    const QList<sim::JournalEntry> sent = sim().journal();
    // Two steps: the first request announces the file and its size and brings back the id, the
    // second sends the content to a path built from that id.
    QCOMPARE(sent.size(), 2);
    QCOMPARE(
        bodyShape(sent[0].body),
        QStringLiteral("conversation_id:string file_name:string mime_type:string size_bytes:int workspace_id:string"));
    QCOMPARE(sent[0].json().toObject().value(QStringLiteral("size_bytes")).toInteger(), 3000);
    QCOMPARE(sent[1].rawTarget, QByteArray("/api/conversation-attachments/") + id.toUtf8() + "/upload");
    QCOMPARE(bodyShape(sent[1].body), QStringLiteral("data:string workspace_id:string"));
    // The body is JSON, so a line break inside the string would appear as a backslash followed by
    // n. That pair of characters is what is searched for, not a raw line break.
    QVERIFY(!sent[1].body.contains("\\n")); // one line of Base64
    // The content is checked in two places: first as the simulator stored it, then as
    // attachmentData() returns it. A mistake made equally in sending and reading would slip past
    // the second check alone.
    const QString stored = sim()
                               .data(QStringLiteral("attachments"))
                               .toObject()
                               .value(id)
                               .toObject()
                               .value(QStringLiteral("data"))
                               .toString();
    QCOMPARE(QByteArray::fromBase64(stored.toLatin1()), file);
    QCOMPARE(run(api().attachmentData(id)), file);
  }

  void uploadAndDownloadTimeouts() {
    // Declaration order counts: the client uses the recorder and the API uses the client. Locals
    // are destroyed in reverse order, so neither is left with a dead object.
    TimeoutRecorder session;
    ApiClient client(h->store.get(), std::nullopt, QStringLiteral("2.3.1"), &session);
    LumoraAPI recorded(client);
    const QString id = run(recorded.uploadAttachment(kWorkspace, std::nullopt, QStringLiteral("a.txt"),
                                                     QStringLiteral("text/plain"), QByteArrayLiteral("abc")));
    run(recorded.attachmentData(id));
    QCOMPARE(session.sent.size(), 3);
    // In milliseconds and in sending order: 20 seconds to announce the file, 120 to send its
    // content and 60 to fetch it again. The content gets longer because it carries the whole file.
    QCOMPARE(session.sent[0].second, 20000);
    QCOMPARE(session.sent[1].second, 120000);
    QCOMPARE(session.sent[2].second, 60000);
  }

  // Without a conversation the key is left out of the body, not sent as null. The file is empty as
  // well, which must still take both requests, announce a size of 0 and read back as no bytes.
  void uploadWithoutConversationSendsFourKeys() {
    const QString id = run(api().uploadAttachment(kWorkspace, std::nullopt, QStringLiteral("empty.txt"),
                                                  QStringLiteral("text/plain"), {}));
    const QList<sim::JournalEntry> sent = sim().journal();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(bodyShape(sent[0].body),
             QStringLiteral("file_name:string mime_type:string size_bytes:int workspace_id:string"));
    QCOMPARE(sent[0].json().toObject().value(QStringLiteral("size_bytes")).toInteger(), 0);
    QCOMPARE(sent[1].json().toObject().value(QStringLiteral("data")).toString(), QString());
    QCOMPARE(run(api().attachmentData(id)), QByteArray());
  }

  // The answer parses, but an empty id would turn the second path into
  // /api/conversation-attachments//upload. The operation must stop there with a decoding error
  // that carries no status, before any content is sent.
  void uploadWithEmptyIdMakesNoSecondRequest() {
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = R"({"attachment_id": ""})";
    sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/conversation-attachments/init"), f);
    const auto error =
        apiErrorOf(failureOf(op([](LumoraAPI& a) {
                               return a.uploadAttachment(kWorkspace, QStringLiteral("c-1001"), QStringLiteral("a.txt"),
                                                         QStringLiteral("text/plain"), QByteArrayLiteral("abc"));
                             }),
                             api()));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::decoding);
    QVERIFY(!error->status);
    QCOMPARE(sim().journal().size(), 1);
  }

  // Follows one thread through three reads: everything, then just what is new, then nothing. Each
  // read passes on the cursor from the one before.
  void threadReadsFullThenDelta() {
    const ThreadPage full = run(api().messagePage(QStringLiteral("c-1001"), std::nullopt));
    QVERIFY(!full.isDelta);
    QVERIFY(full.messages.size() >= 20);
    QVERIFY(full.cursor);
    // A reply arrives; the delta since the cursor holds it alone.
    run(h->client->send<JSONValue>(
        QStringLiteral("POST"), QStringLiteral("/api/conversations/send-message"), {},
        Body{{QStringLiteral("conversation_id"), QStringLiteral("c-1001")},
             {QStringLiteral("workspace_id"), kWorkspace},
             {QStringLiteral("body"), QStringLiteral("On its way!")},
             {QStringLiteral("client_message_id"), QStringLiteral("8a4c0f0e-4a3b-4bb1-9a57-1d2c3b4a5e6f")},
             {QStringLiteral("post_send_action"), QStringLiteral("none")}}));
    const ThreadPage delta = run(api().messagePage(QStringLiteral("c-1001"), full.cursor));
    QVERIFY(delta.isDelta);
    QCOMPARE(delta.messages.size(), 1);
    QCOMPARE(delta.messages.first().body, QStringLiteral("On its way!"));
    // The cursor has to move past the new message. If it stayed the same, the read below would
    // deliver that message again.
    QVERIFY(delta.cursor && *delta.cursor != *full.cursor);
    const ThreadPage none = run(api().messagePage(QStringLiteral("c-1001"), delta.cursor));
    QVERIFY(none.isDelta);
    QVERIFY(none.messages.isEmpty());
  }

  // A page counts as a delta only if a cursor was sent and the mode is exactly "delta". Taking a
  // full page for a delta, or the reverse, would make the caller add messages where it should
  // replace them.
  void deltaOnlyWithCursorAndExactMode_data() {
    QTest::addColumn<bool>("withCursor");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("isDelta");
    // The server claims a delta although nobody asked for one. With no earlier page to add to, it
    // has to be read as a full page.
    QTest::newRow("no cursor, delta mode")
        << false << QByteArray(R"({"sync":{"mode":"delta","cursor":"r1"}})") << false;
    QTest::newRow("cursor, full mode") << true << QByteArray(R"({"sync":{"mode":"full"}})") << false;
    QTest::newRow("cursor, Delta") << true << QByteArray(R"({"sync":{"mode":"Delta"}})") << false;
    QTest::newRow("cursor, no sync") << true << QByteArray(R"({"messages":[]})") << false;
    // The one row that yields a delta. Its messages are null, which reads as an empty list and not
    // as a failure.
    QTest::newRow("cursor, delta") << true << QByteArray(R"({"messages":null,"sync":{"mode":"delta","cursor":"r9"}})")
                                   << true;
  }
  void deltaOnlyWithCursorAndExactMode() {
    QFETCH(bool, withCursor);
    QFETCH(QByteArray, answer);
    QFETCH(bool, isDelta);
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = answer;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/messages"), f);
    const ThreadPage page = run(api().messagePage(
        QStringLiteral("c-1001"), withCursor ? std::optional<QString>(QStringLiteral("r0")) : std::nullopt));
    QCOMPARE(page.isDelta, isDelta);
    QVERIFY(page.messages.isEmpty());
  }

  // A missing cursor is accepted, as the rows above show, but one of the wrong type is not: the
  // number 42 fails the whole page as decoding and is not dropped or turned into text.
  void cursorOfWrongKindFails() {
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = R"({"sync":{"cursor":42}})";
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/messages"), f);
    const auto error = apiErrorOf(
        failureOf(op([](LumoraAPI& a) { return a.messagePage(QStringLiteral("c-1001"), std::nullopt); }), api()));
    QVERIFY(error && error->failure == ApiFailure::decoding);
  }

  void contactProfilesGoInSequentialChunks() {
    // The known contacts sit at positions 0, 500 and 1000, the first place of each chunk, with
    // filler ids between them. A chunk that is lost or cut one place off therefore shows up in the
    // result.
    QStringList ids{QStringLiteral("ct-001")};
    for (int i = 1; i < 500; ++i)
      ids.append(QStringLiteral("x-%1").arg(i));
    ids.append(QStringLiteral("ct-002"));
    for (int i = 501; i < 1000; ++i)
      ids.append(QStringLiteral("x-%1").arg(i));
    ids.append(QStringLiteral("ct-003"));
    QCOMPARE(ids.size(), 1001);
    const LumoraAPI::ProfileMap all = run(api().contactProfiles(kWorkspace, ids));
    const QList<sim::JournalEntry> sent = sim().journal();
    QCOMPARE(sent.size(), 3);
    // 1001 ids split at 500 give 500, 500 and 1. The last chunk holds a single id, so a loop that
    // stops at full chunks would lose ct-003.
    const QList<qsizetype> sizes{500, 500, 1};
    for (int i = 0; i < 3; ++i) {
      const QJsonArray chunk = sent[i].json().toObject().value(QStringLiteral("contact_ids")).toArray();
      QCOMPARE(chunk.size(), sizes[i]);
      QCOMPARE(chunk.first().toString(), ids.at(i * 500));
    }
    // Compared as sets, so the order of the keys does not matter. The extra parentheses keep the
    // macro from taking the commas inside the braces as separators between its arguments.
    QCOMPARE(QSet<QString>(all.keyBegin(), all.keyEnd()),
             (QSet<QString>{QStringLiteral("ct-001"), QStringLiteral("ct-002"), QStringLiteral("ct-003")}));
    QCOMPARE(all.value(QStringLiteral("ct-001")).geo->city, QStringLiteral("Tehran"));
  }

  // 1200 ids make chunks of 500, 500 and 200. The first brings ct-001, the second is refused, and
  // the third must not be sent at all. What was gathered before the failure is kept, so the caller
  // gets a partial map and no error.
  void contactProfilesStopAtAFailedChunk() {
    QStringList ids;
    for (int i = 0; i < 1200; ++i)
      ids.append(i == 0     ? QStringLiteral("ct-001")
                 : i == 600 ? QStringLiteral("ct-002")
                            : QStringLiteral("x-%1").arg(i));
    // The -1 puts no limit on the fault and the 1 spares the first chunk. If the operation went on
    // after the failure, the third chunk would fail too and the journal would hold three requests.
    failWith(QStringLiteral("POST"), QStringLiteral("/api/visitor-intel/network/batch"), 500, -1, 1);
    const LumoraAPI::ProfileMap got = run(api().contactProfiles(kWorkspace, ids));
    QCOMPARE(sim().journal().size(), 2);
    QCOMPARE(got.keys(), QStringList{QStringLiteral("ct-001")});
  }

  void lookupsWithoutIdsSendNothing() {
    QVERIFY(run(api().contactProfiles(kWorkspace, {})).isEmpty());
    QVERIFY(run(api().visitorProfiles(kWorkspace, {})).isEmpty());
    // Neither text is a UUID. Session ids are filtered before sending, so this list ends up empty
    // and makes no request, just like the empty lists above.
    QVERIFY(run(api().sessionProfiles(kWorkspace, {QStringLiteral("abc"), QStringLiteral("1234")})).isEmpty());
    QCOMPARE(sim().journal().size(), 0);
  }

  // Unlike contactProfiles, this lookup does not split its list: it sends one request with the
  // first 500 ids and drops the rest. Here c-1001 to c-1500 go out and c-1501 does not. The
  // simulator has profiles for 30 of them.
  void visitorProfilesSendTheFirst500() {
    QStringList ids;
    for (int i = 0; i < 501; ++i)
      ids.append(QStringLiteral("c-%1").arg(1001 + i));
    const LumoraAPI::ProfileMap got = run(api().visitorProfiles(kWorkspace, ids));
    QCOMPARE(sim().journal().size(), 1);
    QCOMPARE(sim().journal().first().json().toObject().value(QStringLiteral("conversation_ids")).toArray().size(), 500);
    QCOMPARE(got.size(), 30);
    QCOMPARE(got.value(QStringLiteral("c-1002")).geo->countryCode, QStringLiteral("DE"));
  }

  void sessionProfilesKeepUuidsAsSent() {
    // The id is turned to upper case on purpose. It must go out and come back as the key in that
    // same spelling, because the caller looks the profile up by the text it passed in.
    const QString upper =
        sim().array(QStringLiteral("visitors")).first().toObject().value(QStringLiteral("id")).toString().toUpper();
    const LumoraAPI::ProfileMap got = run(api().sessionProfiles(kWorkspace, {QStringLiteral("abc"), upper}));
    const QJsonArray sent = sim().journal().first().json().toObject().value(QStringLiteral("session_ids")).toArray();
    QCOMPARE(sent, QJsonArray{upper});
    QVERIFY(got.contains(upper));
    // The same lookup now meets a server error. The caller gets an empty map, so the log line is
    // the one trace of what went wrong.
    failWith(QStringLiteral("POST"), QStringLiteral("/api/visitor-intel/network/batch"), 500);
    QVERIFY(run(api().sessionProfiles(kWorkspace, {upper})).isEmpty());
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] caller devices: ApiError(server, status: 500")));
  }

  void readProfilesFollowsTheKeyRules() {
    // One answer that mixes the cases: snake case and camel case group names, a value of the wrong
    // type, a null profile, a null geo and a group that is an array where an object belongs.
    const JSONValue answer = JSONValue::fromJson(QJsonDocument::fromJson(R"({
      "by_conversation": {"c1": {"geo": {"country_code": "DE", "city": 5}}, "c2": null, "c3": {"geo": null}},
      "byContact": {"k1": {"device": {"browser": "Firefox"}}},
      "by_session": [1, 2]})")
                                                     .object());
    const LumoraAPI::Profiles p = LumoraAPI::readProfiles(answer);
    // All three entries are kept, including the null one, so a key in the map does not promise
    // that there is any data behind it.
    QCOMPARE(p.byConversation.size(), 3);
    QCOMPARE(p.byConversation.value(QStringLiteral("c1")).geo->countryCode, QStringLiteral("DE"));
    // A city that is a number becomes a missing city. The country code next to it survives, so one
    // bad field does not cost the whole profile.
    QVERIFY(!p.byConversation.value(QStringLiteral("c1")).geo->city);
    QVERIFY(!p.byConversation.value(QStringLiteral("c1")).device);
    QVERIFY(!p.byConversation.value(QStringLiteral("c2")).geo && !p.byConversation.value(QStringLiteral("c2")).device);
    // A null geo gives a geo with nothing in it, while the null profile c2 has no geo at all.
    // Callers have to check the fields as well as the geo.
    QVERIFY(p.byConversation.value(QStringLiteral("c3")).geo &&
            !p.byConversation.value(QStringLiteral("c3")).geo->countryCode);
    QCOMPARE(p.byContact.value(QStringLiteral("k1")).device->browser, QStringLiteral("Firefox"));
    QVERIFY(p.bySession.isEmpty());
    QVERIFY(LumoraAPI::readProfiles(JSONValue()).byConversation.isEmpty());
  }

  // A 404 from the conversation route sends the same body once more to the AI-agent route. The
  // fault covers only the first route, so the simulator really carries out the second request.
  void takeOverFallsBackOnceOn404() {
    failWith(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/take-over"), 404);
    run(api().takeOver(QStringLiteral("c-1017"), kWorkspace));
    const QList<sim::JournalEntry> sent = sim().journal();
    QCOMPARE(sent.size(), 2);
    QCOMPARE(sent[0].rawTarget, QByteArray("/api/conversations/c-1017/take-over"));
    QCOMPARE(sent[1].rawTarget, QByteArray("/api/ai-agent/conversations/c-1017/take-over"));
    QCOMPARE(sent[0].json(), sent[1].json());
    // The AI-agent route took it over for real.
    const QJsonArray conversations = sim().array(QStringLiteral("conversations"));
    for (const QJsonValue& v : conversations)
      if (v.toObject().value(QStringLiteral("id")).toString() == QLatin1String("c-1017"))
        QCOMPARE(v.toObject().value(QStringLiteral("assigned_to")).toString(), QStringLiteral("u-owner"));
  }

  // Only a 404 leads to the second route. A refusal or a server error must reach the caller as it
  // is, after a single request.
  void takeOverOtherFailuresMakeOneRequest_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("403") << 403;
    QTest::newRow("500") << 500;
  }
  void takeOverOtherFailuresMakeOneRequest() {
    QFETCH(int, status);
    failWith(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/take-over"), status);
    const auto error =
        apiErrorOf(failureOf(op([](LumoraAPI& a) { return a.takeOver(QStringLiteral("c-1017"), kWorkspace); }), api()));
    QVERIFY(error);
    QCOMPARE(error->status, status);
    QCOMPARE(sim().journal().size(), 1);
  }

  // With both routes answering 404 the operation ends with that status after two requests, so the
  // fall-back is neither repeated nor hides the failure.
  void takeOverFailsWithTheSecond404() {
    failWith(QStringLiteral("POST"), QStringLiteral("/api/conversations/:id/take-over"), 404);
    failWith(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/take-over"), 404);
    const auto error =
        apiErrorOf(failureOf(op([](LumoraAPI& a) { return a.takeOver(QStringLiteral("c-1017"), kWorkspace); }), api()));
    QVERIFY(error && error->status == 404);
    QCOMPARE(sim().journal().size(), 2);
  }

  // contactCalls and desktopCampaigns give an empty list where other operations throw, so their
  // callers cannot tell a failure from having nothing. contactCallHistory returns the same calls
  // but does throw.
  void neverFailingLookupsOnServerError() {
    failWith(QStringLiteral("GET"), QStringLiteral("/api/workspace-integrations/:ws/contacts/:id/calls"), 500);
    failWith(QStringLiteral("GET"), QStringLiteral("/api/desktop-app/campaigns"), 500);
    QVERIFY(run(api().contactCalls(kWorkspace, QStringLiteral("ct-001"))).isEmpty());
    QVERIFY(run(api().desktopCampaigns(kWorkspace, QStringLiteral("en"), QStringLiteral("macos"))).isEmpty());
    QCOMPARE(sim().journal().size(), 2);
    // The history under it tells the failure.
    const auto calls = apiErrorOf(
        failureOf(op([](LumoraAPI& a) { return a.contactCallHistory(kWorkspace, QStringLiteral("ct-001")); }), api()));
    QVERIFY(calls && calls->status == 500);
    // With the faults gone both lists fill up, which shows that the emptiness before came from the
    // error and not from the demo data.
    sim().clearFaults();
    QVERIFY(!run(api().contactCalls(kWorkspace, QStringLiteral("ct-001"))).isEmpty());
    QCOMPARE(run(api().contactCallHistory(kWorkspace, QStringLiteral("ct-001"))),
             run(api().contactCalls(kWorkspace, QStringLiteral("ct-001"))));
    QVERIFY(!run(api().desktopCampaigns(kWorkspace, QStringLiteral("en"), QStringLiteral("macos"))).isEmpty());
  }

  void neverFailingLookupsOnRefusedConnection() {
    // A port that nobody listens on any more.
    QTcpServer probe;
    // Listening without a port number lets the system choose a free one. It has to be read before
    // close(), since a server that is not listening reports port 0.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    QUrl dead = sim().origin();
    dead.setPort(probe.serverPort());
    probe.close();
    // Set before the client is built, so the dead address is in place whenever the client reads
    // it. The simulator of the harness is still running but is no longer the target.
    AppBrand::overrideApiOrigin(dead);
    MemorySessionStore store(QStringLiteral("token"));
    ApiClient client(&store, std::nullopt, QStringLiteral("2.3.1"));
    LumoraAPI offline(client);
    QVERIFY(run(offline.contactCalls(kWorkspace, QStringLiteral("ct-001"))).isEmpty());
    QVERIFY(run(offline.desktopCampaigns(kWorkspace, QStringLiteral("en"), QStringLiteral("macos"))).isEmpty());
    QVERIFY(run(offline.visitorProfiles(kWorkspace, {QStringLiteral("c-1001")})).isEmpty());
    QVERIFY(!run(offline.visitorProfile(kWorkspace, QStringLiteral("c-1001"))));
    // An operation that does throw shows that the connection was refused, so the empty results
    // above are swallowed failures and not real answers.
    const auto error = apiErrorOf(failureOf(op([](LumoraAPI& a) { return a.contacts(kWorkspace); }), offline));
    QVERIFY(error && error->failure == ApiFailure::transport);
  }

  // The simulator moves the invitation on by counting reads: two answer pending and the third
  // answers joined. An added or removed invitation() call shifts these stages and breaks the
  // checks below.
  void invitationIsStagedThroughJoinedToEnded() {
    const CallInvitation created =
        run(api().createInvitation(kWorkspace, QStringLiteral("c-1001"), QStringLiteral("video")));
    QCOMPARE(created.status, QStringLiteral("pending"));
    QCOMPARE(created.channel, QStringLiteral("video"));
    QVERIFY(!created.callSessionId);
    QCOMPARE(run(api().invitation(created.id)).status, QStringLiteral("pending"));
    QCOMPARE(run(api().invitation(created.id)).status, QStringLiteral("pending"));
    const CallInvitation joined = run(api().invitation(created.id));
    QCOMPARE(joined.status, QStringLiteral("joined"));
    // The session id is missing while the invitation is pending and appears once it is joined. It
    // is what callToken() and hangUp() need, so neither can be called earlier.
    QVERIFY(joined.callSessionId);
    const CallToken token = run(api().callToken(*joined.callSessionId, QStringLiteral("Leyla")));
    QVERIFY(!token.token.isEmpty());
    QVERIFY(token.wsUrl && token.wsUrl->startsWith(QLatin1String("ws://")));
    run(api().hangUp(*joined.callSessionId));
    // Hanging up names the session, not the invitation, yet the invitation is what ends. This read
    // shows that the two stay linked.
    QCOMPARE(run(api().invitation(created.id)).status, QStringLiteral("ended"));
  }

  // A null record fails as decoding and the error carries nothing else: no status, cause, message
  // or body. A caller that shows such details must cope with their absence.
  void invitationWithoutRecordFailsBare() {
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.status = 200;
    f.text = R"({"invitation": null})";
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/call-invitations/:id"), f);
    const auto error =
        apiErrorOf(failureOf(op([](LumoraAPI& a) { return a.invitation(QStringLiteral("inv-1")); }), api()));
    QVERIFY(error && error->failure == ApiFailure::decoding);
    QVERIFY(!error->status && !error->underlying && !error->serverMessage && !error->body);
  }

  // Takes one waiting call through acceptance, a note and its end, checking after each change what
  // the other lists say. The steps build on each other, so their order cannot be changed freely.
  void callCenterDeskRoundTrip() {
    // This list is a snapshot. Its first entry still supplies the call's id below, long after the
    // call itself has left the queue on the server.
    const QList<QueueEntry> queue = run(api().callQueue(kWorkspace));
    QCOMPARE(queue.size(), 3);
    QVERIFY(queue.first().callSession);
    const CallAccept accepted = run(api().acceptCall(kWorkspace, queue.first().callSessionId));
    QVERIFY(accepted.connect && accepted.connect->supported == true && accepted.token);
    // Accepting moves the call from one list to the other: the queue drops from 3 to 2 and the
    // call now counts among the 3 active ones.
    QCOMPARE(run(api().callQueue(kWorkspace)).size(), 2);
    QCOMPARE(run(api().activeCalls(kWorkspace)).size(), 3);
    run(api().addCallNote(kWorkspace, queue.first().callSessionId, QStringLiteral("Wants a refund")));
    run(api().endCall(kWorkspace, queue.first().callSessionId));
    const CallDetail detail = run(api().callDetail(kWorkspace, queue.first().callSessionId));
    QCOMPARE(detail.call.state, QStringLiteral("ended"));
    QVERIFY(detail.events && detail.events->size() >= 4);
    QCOMPARE(run(api().callNotes(kWorkspace, queue.first().callSessionId)).last().note,
             QStringLiteral("Wants a refund"));
    // Here a department is given and no operator, so the name that comes back is the simulator's
    // choice and not an echo of the request.
    const std::optional<QString> to = run(api().transferCall(kWorkspace, QStringLiteral("call-2013"), std::nullopt,
                                                             QStringLiteral("dep-billing"), std::nullopt));
    QCOMPARE(to, QStringLiteral("u-admin"));
    QVERIFY(run(api().callHistory(kWorkspace, 5)).size() == 5);
  }

  void demoDataReadsThroughEveryFamily() {
    QCOMPARE(run(api().conversations(kWorkspace, InboxFilter::spam, std::nullopt)).conversations->size(), 2);
    const auto first = run(api().conversations(kWorkspace, InboxFilter::open, std::nullopt));
    QVERIFY(first.etag && first.conversations->size() >= 5);
    // Sending the etag of an unchanged list brings back no list at all, which is not the same as
    // an empty one. A caller must then keep what it has; the etag stays as it was.
    const auto again = run(api().conversations(kWorkspace, InboxFilter::open, first.etag));
    QVERIFY(!again.conversations);
    QCOMPARE(again.etag, first.etag);
    QCOMPARE(run(api().pluginInboxes(kWorkspace)),
             (QStringList{QStringLiteral("telegram"), QStringLiteral("whatsapp")}));
    QCOMPARE(run(api().members(kWorkspace)).size(), 4);
    QVERIFY(run(api().sidebarCounts(kWorkspace, QStringLiteral("mine"))).automated == 5);
    QVERIFY(!run(api().cannedResponses(kWorkspace, QStringLiteral("fa"), QString())).isEmpty());
    QCOMPARE(run(api().contacts(kWorkspace)).size(), 16);
    QVERIFY(run(api().contact(QStringLiteral("ct-001"))));
    QVERIFY(!run(api().contactConversations(QStringLiteral("ct-001"))).isEmpty());
    const QList<LiveVisitor> online = run(api().liveVisitors(kWorkspace, false));
    // The flag widens the result: with true, visitors who are not online are included too, so that
    // list has to be the longer one.
    QVERIFY(online.size() < run(api().liveVisitors(kWorkspace, true)).size());
    const PageHistory history = run(api().pageHistory(kWorkspace, online.first().id));
    QVERIFY(history.items && !history.items->isEmpty() && history.entry && history.current);
    QVERIFY(run(api().visitorMap(kWorkspace)).lookup(u"markers")->isArray());
    const ColleaguesResponse colleagues = run(api().colleagues(kWorkspace));
    QCOMPARE(colleagues.colleagues->size(), 3);
    QCOMPARE(colleagues.me, QStringLiteral("u-owner"));
    QVERIFY(colleagues.totalUnread == 2);
    QVERIFY(!run(api().teamThread(kWorkspace, QStringLiteral("u-admin"))).messages->isEmpty());
    // This one thread holds both unread messages, so marking it read brings the total from 2 to 0.
    run(api().markTeamRead(kWorkspace, QStringLiteral("u-agent2")));
    QVERIFY(run(api().colleagues(kWorkspace)).totalUnread == 0);
    QCOMPARE(run(api().teamPresence(kWorkspace)).size(), 4);
    const RealtimeConnect connect = run(api().realtimeConnect(kWorkspace, QStringLiteral("initial")));
    QCOMPARE(connect.vendor, QStringLiteral("centrifugo"));
    // The bound tells the units apart: a present-day time in seconds has ten digits and would
    // fail, while in milliseconds it has thirteen.
    QVERIFY(connect.expiresAt && *connect.expiresAt > 1'000'000'000'000LL); // milliseconds
    QCOMPARE(run(api().realtimeUserSubscribe(kWorkspace)).channel, QStringLiteral("ws:ws-demo:user:u-owner"));
    QVERIFY(run(api().realtimeVisitorsSubscribe(kWorkspace)).channel->endsWith(QLatin1String(":visitors")));
    QCOMPARE(run(api().setForceOffline(true)).status.state, QStringLiteral("offline"));
    QCOMPARE(run(api().setForceOffline(false)).status.state, QStringLiteral("online"));
    QCOMPARE(run(api().notificationPrefs()).quietHoursStart, QStringLiteral("23:00"));
    // The last number seen is 41 and the simulator stands at 42, so one broadcast is new. The
    // answer's latestSeq is what the next call should pass on.
    const DesktopHeartbeat beat =
        run(api().desktopHeartbeat(QStringLiteral("s1"), kWorkspace, QStringLiteral("2.3.1"), qint64(41)));
    QCOMPARE(beat.broadcasts->size(), 1);
    QCOMPARE(beat.latestSeq, qint64(42));
  }

  // Null preferences give the defaults, with previews and sound on and no quiet hours. A value of
  // the wrong type, the number 5, is an error and must not be mistaken for defaults.
  void notificationPrefsDefaultWhenMissing() {
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    f.text = R"({"prefs": null})";
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/notifications/prefs"), f);
    const NotificationPrefs p = run(api().notificationPrefs());
    QCOMPARE(p.pushScope, QStringLiteral("all"));
    QVERIFY(p.pushPreview && p.playSound && !p.disableAll && !p.quietHoursEnabled && !p.quietHoursStart);
    f.text = R"({"prefs": 5})";
    // Planting a second fault on the same route takes the place of the first. Changing f alone
    // would not be enough, so it is handed over again.
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/notifications/prefs"), f);
    const auto error = apiErrorOf(failureOf(op([](LumoraAPI& a) { return a.notificationPrefs(); }), api()));
    QVERIFY(error && error->failure == ApiFailure::decoding);
  }
};

// Creates a QCoreApplication without a window system, which supplies the event loop the sockets
// need and lets the tests run on a machine with no display.
QTEST_GUILESS_MAIN(OperationsFlowTest)
#include "tst_operations_flows.moc"
