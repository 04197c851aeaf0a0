#include "BackendSim.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

namespace {
struct Reply {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
};

Reply fetch(QNetworkAccessManager& nam, QNetworkRequest req, const QByteArray& method = "GET",
            const QByteArray& body = {}) {
  QNetworkReply* r = nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  Reply out{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->error(), r->readAll()};
  r->deleteLater();
  return out;
}
} // namespace

class BackendSimTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void healthAndRawTargetInJournal() {
    testing::SimFixture f;
    QNetworkAccessManager nam;
    const QByteArray target = "/api/health?workspace_id=a%2Fb%20c&x=~1&x=%7E";
    QNetworkRequest req(QUrl::fromEncoded(f.origin().toEncoded() + target, QUrl::StrictMode));
    req.setRawHeader("Authorization", "Bearer abc");
    const Reply r = fetch(nam, req);
    QCOMPARE(r.status, 200);
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("ok").toBool(), true);
    const auto journal = f.sim().journal();
    QCOMPARE(journal.size(), 1);
    QCOMPARE(journal[0].method, QStringLiteral("GET"));
    QCOMPARE(journal[0].header("authorization"), QByteArray("Bearer abc"));
    // The journal keeps the target byte for byte as it travelled.
    const QByteArray sent = QUrl::fromEncoded(f.origin().toEncoded() + target, QUrl::StrictMode)
                                .toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    QCOMPARE(journal[0].rawTarget, sent);
  }

  void unknownRouteIs404() {
    testing::SimFixture f;
    QNetworkAccessManager nam;
    const Reply r = fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/api/nothing"))));
    QCOMPARE(r.status, 404);
    QCOMPARE(QJsonDocument::fromJson(r.body).object().value("error").toString(), QStringLiteral("not found"));
  }

  void faults_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("expectStatus");
    QTest::addColumn<QByteArray>("expectBody");
    QTest::newRow("status") << 503 << int(sim::Fault::Body::Normal) << false << 503 << QByteArray("{\"ok\":true}");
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
    if (drop)
      QVERIFY(first.error != QNetworkReply::NoError);
    f.sim().clearFaults();
    const Reply second = fetch(nam, req);
    QCOMPARE(second.status, 200);
  }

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
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.addCaCertificate(f.sim().caCertificate());
    req.setSslConfiguration(conf);
    QNetworkAccessManager nam2;
    const Reply ok = fetch(nam2, req);
    QCOMPARE(ok.status, 200);
  }

  void controlSurfaceOverHttp() {
    testing::SimFixture f;
    QNetworkAccessManager nam;
    QNetworkRequest faultReq(f.origin().resolved(QUrl("/__sim/fault")));
    faultReq.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QCOMPARE(fetch(nam, faultReq, "POST", R"({"method":"GET","pattern":"/api/health","status":418,"times":1})").status,
             200);
    QCOMPARE(fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/api/health")))).status, 418);
    const Reply journal = fetch(nam, QNetworkRequest(f.origin().resolved(QUrl("/__sim/journal"))));
    QCOMPARE(QJsonDocument::fromJson(journal.body).object().value("requests").toArray().size(), 3);
  }
};

QTEST_GUILESS_MAIN(BackendSimTest)
#include "tst_backend_sim.moc"
