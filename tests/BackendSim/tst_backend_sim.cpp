/*
 * Drives the simulated backend over real sockets and checks what it answers, what it records and
 * what it keeps. Each request goes through one blocking helper that spins an event loop, so a test
 * reads top to bottom while client and server exchange data. Most tests build a fresh fixture, arm
 * a fault or take a baseline from the simulator in process, send a request, then compare the reply
 * with the journal or the stored data. Faults must be set before the request they are meant to
 * hit. Two tests send no request at all and only walk the demo data.
 */
#include "BackendSim.h"
#include "Core/Api/JSONValue.h"
#include "Core/Localization/Strings.h"
#include "Core/Localization/SystemText.h"
#include "TestSupport.h"

#include <QDir>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {
// What is left of a finished request once its network reply is gone. A status of 0 means no HTTP
// status was received, as with a dropped connection.
struct Reply {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
};

// Sends one request and blocks until it finishes or ten seconds pass. After a timeout the reply is
// still running, so its error reads NoError and, with no headers in, its status reads 0; callers
// that expect a failure therefore have to check the error as well.
Reply fetch(QNetworkAccessManager& nam, QNetworkRequest req, const QByteArray& method = "GET",
            const QByteArray& body = {}) {
  QNetworkReply* r = nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // The loop is the timer's context object, so a timer still pending when fetch returns dies with
  // the loop instead of calling quit on a destroyed object.
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->error(), r->readAll()};
  r->deleteLater();
  return out;
}
} // namespace

// A slot ending in _data fills the table for the slot of the same name, which then runs once per
// row. The simulators are local to each run, so no fault, journal entry or stored message carries
// over to the next.
class BackendSimTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void healthAndRawTargetInJournal() {
    testing::SimFixture f;
    QNetworkAccessManager nam;
    // Holds an escaped slash, an escaped space and a repeated key whose values spell the tilde in
    // two ways. Decoding and re-encoding the query could change any of these, which a plainer
    // target would not reveal.
    const QByteArray target = "/api/health?workspace_id=a%2Fb%20c&x=~1&x=%7E";
    QNetworkRequest req(QUrl::fromEncoded(f.origin().toEncoded() + target, QUrl::StrictMode));
    req.setRawHeader("Authorization", "Bearer abc");
    const Reply r = fetch(nam, req);
    QCOMPARE(r.status, 200);
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("ok").toBool(), true);
    const auto journal = f.sim().journal();
    // A failed QCOMPARE leaves the test, so journal[0] below is not reached with an empty journal.
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal[0].method, QStringLiteral("GET"));
    // The header was sent as "Authorization" and is looked up in lower case.
    QCOMPARE(journal[0].header("authorization"), QByteArray("Bearer abc"));
    // The journal keeps the target byte for byte as it travelled.
    const QByteArray sent = QUrl::fromEncoded(f.origin().toEncoded() + target, QUrl::StrictMode)
                                .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    // Compared with what QUrl puts out rather than with `target`, because QUrl may itself
    // normalise an escape such as %7E before anything is sent.
    QCOMPARE(journal[0].rawTarget, sent);
  }

  void unknownRouteIs404() {
    testing::SimFixture f;
    QNetworkAccessManager nam;
    const Reply r = fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/api/nothing"))));
    // Qt reports a 404 as a network error too, but the status and the body stay readable, and
    // fetch returns both.
    QCOMPARE(r.status, 404);
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("error").toString(), QStringLiteral("not found"));
  }

  // In these rows a status of 0 leaves the route's own 200 in place. The body kind travels as an
  // int and is cast back to the enum in faults().
  void faults_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("expectStatus");
    QTest::addColumn<QByteArray>("expectBody");
    // With an error status the normal body is an empty object, not the health answer.
    QTest::newRow("status") << 503 << int(sim::Fault::Body::Normal) << false << 503 << QByteArray("{}");
    QTest::newRow("empty body") << 0 << int(sim::Fault::Body::Empty) << false << 200 << QByteArray();
    QTest::newRow("malformed body") << 0 << int(sim::Fault::Body::Malformed) << false << 200
                                    << QByteArray("{\"broken\": [1, 2");
    QTest::newRow("null body") << 0 << int(sim::Fault::Body::Null) << false << 200 << QByteArray("null");
    QTest::newRow("dropped connection") << 0 << int(sim::Fault::Body::Normal) << true << 0 << QByteArray();
  }
  void faults() {
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(bool, drop);
    QFETCH(int, expectStatus);
    QFETCH(QByteArray, expectBody);
    testing::SimFixture f;
    sim::Fault fault;
    fault.status = status;
    fault.body = sim::Fault::Body(body);
    fault.drop = drop;
    fault.times = drop ? -1 : 1; // the network layer may resend once after a drop
    f.sim().setFault("GET", "/api/health", fault);
    QNetworkAccessManager nam;
    const QNetworkRequest req(f.origin().resolved(QUrl("/api/health")));
    const Reply first = fetch(nam, req);
    QCOMPARE(first.status, expectStatus);
    QCOMPARE(first.body, expectBody);
    // A request that merely hung until fetch gave up would also show status 0 and an empty body;
    // the error is what tells a real drop from a timeout.
    if (drop)
      QVERIFY(first.error != QNetworkReply::NoError);
    // The drop row's fault is not limited to one use, so it has to be removed before the second
    // request can succeed.
    f.sim().clearFaults();
    const Reply second = fetch(nam, req);
    QCOMPARE(second.status, 200);
  }

  // A fault that says the request failed leaves the backend as it was; one that only spoils
  // the answer (or loses it) comes after the route did its work.
  void aFailedRequestStoresNothing_data() {
    // `stored` says whether the faulty request itself adds a message. In this table it is false
    // exactly where the fault sets a status.
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::addColumn<int>("expectStatus");
    QTest::addColumn<bool>("stored");
    using B = sim::Fault::Body;
    QTest::newRow("server error") << 500 << int(B::Normal) << 500 << false;
    QTest::newRow("unavailable with its own text") << 503 << int(B::Text) << 503 << false;
    QTest::newRow("refused") << 422 << int(B::Normal) << 422 << false;
    QTest::newRow("empty answer") << 0 << int(B::Empty) << 200 << true;
    QTest::newRow("malformed answer") << 0 << int(B::Malformed) << 200 << true;
  }
  // Counts the thread before the send, after the faulty send and after a repeat. From n messages,
  // the 500 row gives n and then n + 1, while the empty answer gives n + 1 and then n + 2.
  void aFailedRequestStoresNothing() {
    QFETCH(int, status);
    QFETCH(int, body);
    QFETCH(int, expectStatus);
    QFETCH(bool, stored);
    testing::SimFixture f;
    const QString path = QStringLiteral("/api/conversations/send-message");
    sim::Fault fault;
    fault.status = status;
    fault.body = sim::Fault::Body(body);
    fault.text = "{\"error\":\"down for maintenance\"}";
    fault.times = 1;
    f.sim().setFault(QStringLiteral("POST"), path, fault);
    // Reads the simulator's data afresh at each call; a thread fetched once would not show later
    // sends. Messages are grouped by conversation id.
    const auto threadSize = [&] {
      return f.sim().data(QStringLiteral("messages")).toObject().value(QStringLiteral("c-1001")).toArray().size();
    };
    const qsizetype before = threadSize();
    QNetworkAccessManager nam;
    QNetworkRequest req(f.origin().resolved(QUrl(path)));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    req.setRawHeader("Authorization", "Bearer " + f.sim().issueToken(QStringLiteral("u-owner")).toUtf8());
    const QJsonObject message{{"conversation_id", "c-1001"},
                              {"workspace_id", "ws-demo"},
                              {"body", "hello"},
                              {"client_message_id", "0b7e6d3c-4f1a-4e2b-8c9d-1a2b3c4d5e6f"},
                              {"post_send_action", "none"}};
    const Reply r = fetch(nam, req, "POST", QJsonDocument(message).toJson());
    QCOMPARE(r.status, expectStatus);
    // The text is set on the fault in every row but is the expected answer only for the Text kind.
    if (sim::Fault::Body(body) == sim::Fault::Body::Text)
      QCOMPARE(r.body, fault.text);
    // A failed request is journalled as well. Exactly one entry also shows that the network layer
    // did not resend: the fault lasts for one request, so a resend would have reached the working
    // route and spoilt the count below.
    QCOMPARE(f.sim().journalFor(path).size(), 1);
    QCOMPARE(threadSize(), stored ? before + 1 : before);
    // Once the fault has passed, the same send is stored.
    QCOMPARE(fetch(nam, req, "POST", QJsonDocument(message).toJson()).status, 200);
    // Both sends carry the same client_message_id and both are counted, so this expectation relies
    // on the route not merging repeats.
    QCOMPARE(threadSize(), stored ? before + 2 : before + 1);
  }

  // The delay of 200 ms is far below fetch's ten seconds, so the answer must come through as a
  // normal 200.
  void delayedAnswerArrives() {
    testing::SimFixture f;
    sim::Fault fault;
    fault.delayMs = 200;
    f.sim().setFault("GET", "/api/health", fault);
    QNetworkAccessManager nam;
    const Reply r = fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/api/health"))));
    QCOMPARE(r.status, 200);
  }

  void tlsWithTheTestCa() {
    testing::SimFixture f(true);
    QCOMPARE(f.origin().scheme(), QStringLiteral("https"));
    QNetworkAccessManager nam;
    QNetworkRequest req(f.origin().resolved(QUrl("/api/health")));
    // Without the test CA the certificate is refused.
    const Reply refused = fetch(nam, req);
    QVERIFY(refused.error != QNetworkReply::NoError);
    // This is a copy of the default configuration; the test CA is added for this one request and
    // the process-wide default stays as it was.
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(f.sim().caCertificate());
    req.setSslConfiguration(conf);
    // A new manager shares no connection or session with the one whose handshake was refused.
    QNetworkAccessManager nam2;
    const Reply ok = fetch(nam2, req);
    QCOMPARE(ok.status, 200);
  }

  // The demo threads and inbox previews speak the wire's own system kinds: each system
  // message of the demo data has a sentence in the client's table.
  void demoSystemMessagesUseKnownKinds() {
    testing::SimFixture f;
    const Strings strings(Language::en);
    QStringList unknown;
    int seen = 0;
    const QJsonObject threads = f.sim().data(QStringLiteral("messages")).toObject();
    // Collects the ids of messages without a sentence instead of stopping at the first, so one
    // failing run names them all.
    for (auto it = threads.begin(); it != threads.end(); ++it)
      for (const QJsonValue& v : it.value().toArray()) {
        const QJsonObject m = v.toObject();
        if (m.value(QStringLiteral("sender_type")).toString() != QLatin1String("system"))
          continue;
        ++seen;
        if (!SystemText::of(JSONValue::fromJson(m.value(QStringLiteral("metadata"))), strings))
          unknown << m.value(QStringLiteral("id")).toString();
      }
    for (const QJsonValue& v : f.sim().array(QStringLiteral("conversations"))) {
      const QJsonObject last = v.toObject().value(QStringLiteral("last_message")).toObject();
      if (last.value(QStringLiteral("sender_type")).toString() != QLatin1String("system"))
        continue;
      ++seen;
      // A preview keeps its kind beside the metadata, whereas a thread message has it inside.
      // Putting the kind into this local copy gives SystemText the same shape in both cases.
      QJsonObject meta = last.value(QStringLiteral("system_meta")).toObject();
      meta.insert(QStringLiteral("kind"), last.value(QStringLiteral("system_kind")));
      if (!SystemText::of(JSONValue::fromJson(meta), strings))
        unknown << v.toObject().value(QStringLiteral("id")).toString() + QStringLiteral(" (preview)");
    }
    // Without this, demo data holding no system message at all would pass unnoticed.
    QVERIFY(seen > 0);
    QVERIFY2(unknown.isEmpty(), qPrintable(unknown.join(QStringLiteral(", "))));
  }

  // The program's demo data lies in the present: every date moved by one offset, the newest
  // of them three minutes before the start, so that nothing that happened lies ahead of the
  // clock (a conversation created after its last message included); only planned ends may.
  void demoTimesMoveToThePresent() {
    sim::BackendSim fixed;
    QVERIFY(fixed.start());
    // Taken on both sides of the second start, because the exact moment that simulator read the
    // clock is not known here.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    sim::BackendSim present;
    sim::BackendSim::Options o;
    o.presentTimes = true;
    QVERIFY(present.start(o));
    const QDateTime after = QDateTime::currentDateTimeUtc();

    struct Dated {
      QString key;
      QString text;
    };
    // Gathers every date below a value, together with the key it stands under; array elements
    // inherit the key of their array. It is a std::function because the lambda has to call itself.
    std::function<void(const QJsonValue&, const QString&, QList<Dated>&)> dates =
        [&](const QJsonValue& v, const QString& key, QList<Dated>& out) {
          // The shortest match, such as 2024-01-01T00:00:00Z, has 20 characters with the T at
          // index 10. The size test comes first because at(10) needs a string that long.
          if (v.isString() && v.toString().size() >= 20 && v.toString().at(10) == QLatin1Char('T') &&
              v.toString().endsWith(QLatin1Char('Z')))
            out << Dated{key, v.toString()};
          else if (v.isArray())
            for (const QJsonValue& e : v.toArray())
              dates(e, key, out);
          else if (v.isObject()) {
            const QJsonObject object = v.toObject();
            for (auto it = object.begin(); it != object.end(); ++it)
              dates(it.value(), it.key(), out);
          }
        };
    // Taken from the first pair of dates and then required of all others, across files too, so the
    // distances between events are kept.
    std::optional<qint64> offset;
    int moved = 0;
    QDateTime newest;
    QString newestWhere;
    for (const QString& file : QDir(QStringLiteral(":/sim-data")).entryList({QStringLiteral("*.json")})) {
      // Drops the five characters of ".json": messages.json is read as "messages".
      const QString name = file.chopped(5);
      QList<Dated> was, is;
      dates(fixed.data(name), QString(), was);
      dates(present.data(name), QString(), is);
      // The two lists are compared by index, which only works if both walks found the same number
      // of dates.
      QCOMPARE(is.size(), was.size());
      for (qsizetype i = 0; i < was.size(); ++i) {
        const QDateTime a = QDateTime::fromString(was.at(i).text, Qt::ISODateWithMs);
        const QDateTime b = QDateTime::fromString(is.at(i).text, Qt::ISODateWithMs);
        QVERIFY2(a.isValid() && b.isValid(), qPrintable(name + QStringLiteral(": ") + was.at(i).text));
        if (!offset)
          offset = a.secsTo(b);
        QCOMPARE(a.secsTo(b), *offset);
        // Equal length shows that a date keeps its form, for instance with or without
        // milliseconds.
        QCOMPARE(is.at(i).text.size(), was.at(i).text.size());
        ++moved;
        // Planned ends may lie in the future, so they must not count as the newest event.
        if (!is.at(i).key.endsWith(QLatin1String("ends_at")) && b > newest) {
          newest = b;
          newestWhere = name + QLatin1Char('.') + is.at(i).key;
        }
      }
    }
    // Guards against a walk that finds few or no dates, where the comparisons in the loop would
    // prove little.
    QVERIFY(moved > 100);
    // The demo inbox's first conversation was created after its newest message.
    QCOMPARE(newestWhere, QStringLiteral("conversations.created_at"));
    // Three minutes are 180 seconds, with one second of slack on each side. If the start fell
    // between 12:00:00 and 12:00:02, the newest date must lie between 11:56:59 and 11:57:03.
    QVERIFY2(newest >= before.addSecs(-181), qPrintable(newest.toString(Qt::ISODate)));
    QVERIFY2(newest <= after.addSecs(-179), qPrintable(newest.toString(Qt::ISODate)));
  }

  void controlSurfaceOverHttp() {
    testing::SimFixture f;
    QNetworkAccessManager nam;
    QNetworkRequest faultReq(f.origin().resolved(QUrl("/__sim/fault")));
    faultReq.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Arms the same kind of fault as setFault does in process, here through a JSON request.
    QCOMPARE(fetch(nam, faultReq, "POST", R"({"method":"GET","pattern":"/api/health","status":418,"times":1})").status,
             200);
    QCOMPARE(fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/api/health")))).status, 418);
    const Reply journal = fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/__sim/journal"))));
    // The three are the fault request, the health request and this journal request itself, so
    // control requests are recorded too, and before they are answered.
    QCOMPARE(QJsonDocument::fromJson(journal.body).object().value("requests").toArray().size(), 3);
  }

  // The ring control puts a new waiting call of the asked kind in the desk's queue, beside
  // the ones already there; a kind other than voice or video is refused.
  void ringingPutsACallInTheQueue_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("status");
    QTest::newRow("video") << QStringLiteral("video") << 201;
    QTest::newRow("voice") << QStringLiteral("voice") << 201;
    QTest::newRow("fax") << QStringLiteral("fax") << 422;
  }
  // Reads the queue through the public route before and after ringing, so the new call is checked
  // as a client would see it.
  void ringingPutsACallInTheQueue() {
    QFETCH(QString, type);
    QFETCH(int, status);
    testing::SimFixture f;
    QNetworkAccessManager nam;
    QNetworkRequest queueReq(f.origin().resolved(QUrl("/api/call-center/queue?workspaceId=ws-demo")));
    queueReq.setRawHeader("Authorization", "Bearer " + f.sim().issueToken(QStringLiteral("u-owner")).toUtf8());
    const qsizetype before =
        QJsonDocument::fromJson(fetch(nam, queueReq).body).object().value("queue").toArray().size();
    // Unlike the queue request, this one carries no token; the control route is expected to answer
    // without one.
    QNetworkRequest ringReq(f.origin().resolved(QUrl("/__sim/calls/ring")));
    ringReq.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QJsonObject body{{"call_type", type}, {"visitor_name", "Nadia Farahani"}};
    const Reply rung = fetch(nam, ringReq, "POST", QJsonDocument(body).toJson());
    QCOMPARE(rung.status, status);
    const QJsonArray queue = QJsonDocument::fromJson(fetch(nam, queueReq).body).object().value("queue").toArray();
    // A refused kind must leave the queue as long as it was, and there is no session to look at
    // further.
    if (status != 201) {
      QCOMPARE(queue.size(), before);
      return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(rung.body).object();
    const QString id = answer.value("call_session_id").toString();
    QVERIFY(!id.isEmpty());
    // The room name is derived from the session id: an id of "abc" would give "room-abc".
    QCOMPARE(answer.value("room").toString(), QStringLiteral("room-") + id);
    QCOMPARE(queue.size(), before + 1);
    // A new call joins at the end of the queue, so the last entry is the one just rung.
    const QJsonObject entry = queue.last().toObject();
    QCOMPARE(entry.value("call_session_id").toString(), id);
    QCOMPARE(entry.value("channel").toString(), type);
    QCOMPARE(entry.value("state").toString(), QStringLiteral("queued"));
    // The entry repeats the kind and state inside its nested session; both copies have to agree.
    const QJsonObject call = entry.value("call_session").toObject();
    QCOMPARE(call.value("call_type").toString(), type);
    QCOMPARE(call.value("visitor_name").toString(), QStringLiteral("Nadia Farahani"));
    QCOMPARE(call.value("state").toString(), QStringLiteral("queued"));
  }
};

// Runs the tests under a QCoreApplication, which needs no display yet provides the event handling
// that fetch and the sockets depend on.
QTEST_GUILESS_MAIN(BackendSimTest)
#include "tst_backend_sim.moc"
