/*
 * Checks what the client makes of answers that stall, break off, trickle, outgrow a byte ceiling
 * or redirect. The simulator's faults and routes supply most of them; a RawHttpServer stands in
 * where a test needs control of pacing or a stream without a declared length, and rebuild() then
 * points a new client at it. Time limits are met on a manual clock that a QTimer pushes forward,
 * so minutes of waiting take a second or two. Failures seen through the client must be transport
 * errors, and where the client sets the limit its exact text is compared.
 */
#include "Core/Api/ApiClient.h"
#include "Core/Api/ReplyWatch.h"
#include "Core/Config/AppBrand.h"
#include "RawHttpServer.h"
#include "TestSupport.h"
#include "TransportSupport.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

#include <zlib.h>

using namespace transport;
using testing::RawHttpServer;
using testing::SimFixture;

namespace {
// A gzip stream of `size` zero bytes, made as it is read: a few kilobytes for every
// sixteen megabytes it expands to.
class GzipBomb {
public:
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own, as
  // "Content-Encoding: gzip" calls for.
  explicit GzipBomb(qint64 size) : left_(size) {
    deflateInit2(&z_, 9, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
  }
  ~GzipBomb() { deflateEnd(&z_); }
  // The stream owns heap state that the destructor frees, so a copy would free it twice.
  GzipBomb(const GzipBomb&) = delete;
  GzipBomb& operator=(const GzipBomb&) = delete;

  // Returns the next piece of the stream, at least 16 KiB except for the last, and an empty array
  // once the stream has ended. Deflate shrinks zeros about a thousandfold, so each 1 MiB pass adds
  // roughly 1 KiB and a call takes some sixteen passes. A pass may add nothing, since deflate
  // holds output back; hence the loop on the collected size.
  QByteArray next() {
    static const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    while (!finished_ && out.size() < (16 << 10)) {
      const qint64 take = std::min<qint64>(left_, zeros.size());
      left_ -= take;
      // Z_FINISH goes with the last piece of input and makes deflate write out what it still
      // holds, plus the gzip trailer. Without it the stream would never end.
      const int flush = left_ == 0 ? Z_FINISH : Z_NO_FLUSH;
      z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.constData()));
      z_.avail_in = uInt(take);
      int rc = Z_OK;
      // A completely filled buffer means that deflate may have more output waiting, so it is
      // called again until it leaves room to spare.
      do {
        z_.next_out = reinterpret_cast<Bytef*>(buffer);
        z_.avail_out = sizeof buffer;
        rc = deflate(&z_, flush);
        out.append(buffer, qsizetype(sizeof buffer - z_.avail_out));
      } while (z_.avail_out == 0);
      finished_ = rc == Z_STREAM_END;
    }
    return out;
  }

private:
  // Zeroed because deflateInit2 reads the allocator fields, where null selects zlib's default
  // allocator.
  z_stream z_{};
  // Bytes of zeros not yet fed to deflate; reaching zero is what triggers the finish.
  qint64 left_ = 0;
  bool finished_ = false;
};
} // namespace

// Answers that break off, run long, grow too large or move elsewhere: each fails as a
// transport error and never reaches the caller as a success.
class ApiLimitsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimFixture> fx;
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;

  sim::BackendSim& sim() { return fx->sim(); }

  // A transport on `origin` (the simulator's unless given).
  void rebuild(const QUrl& origin) {
    // The old client goes first, and the override is set before the new one is built. The store is
    // left alone, so the token survives a change of origin.
    client.reset();
    AppBrand::overrideApiOrigin(origin);
    client = std::make_unique<ApiClient>(store.get(), std::nullopt, QStringLiteral("2.3.1"));
  }

  // The failure of a typed read or a byte download of `path`.
  std::optional<ApiError> failureOfRead(bool download, const QString& path) {
    // Both ways of reading share the error type but not the limits: downloads are allowed more
    // time and more bytes.
    if (download)
      return apiErrorOf(failureOf(client->bytes(path)));
    return apiErrorOf(failureOf(client->get<JSONValue>(path)));
  }

private Q_SLOTS:
  void init() {
    fx = std::make_unique<SimFixture>();
    // The store starts out with a token the simulator issued, so requests here are signed in from
    // the start.
    store = std::make_unique<MemorySessionStore>(fx->sim().issueToken(QStringLiteral("u-owner")));
    rebuild(fx->origin());
  }
  void cleanup() {
    client.reset();
    store.reset();
    fx.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }

  // A connection cut short fails with platform text that is not compared. A stall is noticed by
  // the client itself, after 20 s of silence for a typed read and 60 s for a download.
  void brokenAnswers_data() {
    QTest::addColumn<int>("body"); // sim::Fault::Body
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("underlying"); // empty: the platform's own text
    using B = sim::Fault::Body;
    QTest::newRow("cut short, typed read") << int(B::Partial) << false << QString();
    QTest::newRow("cut short, download") << int(B::Partial) << true << QString();
    QTest::newRow("stalled, typed read") << int(B::Stall) << false << QStringLiteral("no data for 20 s");
    QTest::newRow("stalled, download") << int(B::Stall) << true << QStringLiteral("no data for 60 s");
  }
  void brokenAnswers() {
    QFETCH(int, body);
    QFETCH(bool, download);
    QFETCH(QString, underlying);
    // From here on the limits run on virtual time. The ticker adds one second every 10 ms, so 20 s
    // of silence pass in about 0.2 s. It holds the clock by reference, and being declared later it
    // is destroyed first.
    testing::ManualClockScope time;
    QTimer ticker;
    ticker.callOnTimeout([&] { time.clock.advance(1); });
    ticker.start(10);
    sim::Fault f;
    f.body = sim::Fault::Body(body);
    f.sentBytes = 4; // of {"ok":true}
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/health"), f);
    const auto error = failureOfRead(download, QStringLiteral("/api/health"));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // A failure on the way carries no status, which keeps it apart from an error the server itself
    // answered with.
    QCOMPARE(error->status, std::optional<int>());
    QVERIFY(error->underlying && !error->underlying->isEmpty());
    if (!underlying.isEmpty())
      QCOMPARE(*error->underlying, underlying);
    // One journal entry: a broken answer does not make the client ask again.
    QCOMPARE(sim().journalFor(QStringLiteral("/api/health")).size(), 1);
  }

  // The overall deadline is separate from the silence limit: 60 s against 20 s for a typed read,
  // 180 s against 60 s for a download.
  void trickleMeetsTheDeadline_data() {
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("underlying");
    QTest::newRow("typed read") << false << QStringLiteral("no complete answer within 60 s");
    QTest::newRow("download") << true << QStringLiteral("no complete answer within 180 s");
  }
  void trickleMeetsTheDeadline() {
    QFETCH(bool, download);
    QFETCH(QString, underlying);
    // One byte every 20 ms while virtual time runs at 100 s a second: a byte every two
    // seconds of virtual time keeps the silence limit away, the deadline still comes.
    RawHttpServer trickle;
    trickle.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n";
    trickle.chunk = 1;
    trickle.intervalMs = 20;
    trickle.total = 100000;
    rebuild(trickle.origin());
    testing::ManualClockScope time;
    QTimer ticker;
    ticker.callOnTimeout([&] { time.clock.advance(1); });
    ticker.start(10);
    const auto error = failureOfRead(download, QStringLiteral("/api/slow"));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    QCOMPARE(error->underlying, std::optional<QString>(underlying));
    // At one byte every 20 ms, 60 virtual seconds take about 0.6 s and let some thirty bytes
    // through, so it was the deadline and not the end of the answer that stopped the read.
    QVERIFY(trickle.sent() < 100000);
  }

  // The ceilings apply to the decompressed size. An empty "fails" expects success, and "*" expects
  // a transport error whose wording is left open, as a corrupt stream is not one of the client's
  // own limits.
  void compressedAnswers_data() {
    QTest::addColumn<int>("body"); // sim::Fault::Body
    QTest::addColumn<bool>("download");
    QTest::addColumn<qint64>("size");   // of the answer once decompressed
    QTest::addColumn<QString>("fails"); // empty: read in full
    using B = sim::Fault::Body;
    const QString pastAnswers = QStringLiteral("answer larger than %1 bytes").arg(ApiClient::maxAnswerBytes);
    const QString pastDownloads = QStringLiteral("answer larger than %1 bytes").arg(ApiClient::maxDownloadBytes);
    // Far more compressible than Qt's own guard allows, and still within our ceilings.
    QTest::newRow("14 MiB of JSON, typed read") << int(B::Gzip) << false << qint64(14 << 20) << QString();
    QTest::newRow("20 MiB, download") << int(B::Gzip) << true << qint64(20 << 20) << QString();
    QTest::newRow("expands past the ceiling, typed read")
        << int(B::GzipBomb) << false << ApiClient::maxAnswerBytes + (1 << 20) << pastAnswers;
    QTest::newRow("expands past the ceiling, download")
        << int(B::GzipBomb) << true << ApiClient::maxDownloadBytes + (1 << 20) << pastDownloads;
    QTest::newRow("corrupt stream, typed read")
        << int(B::CorruptGzip) << false << qint64(1 << 20) << QStringLiteral("*");
    QTest::newRow("corrupt stream, download") << int(B::CorruptGzip) << true << qint64(1 << 20) << QStringLiteral("*");
  }
  void compressedAnswers() {
    QFETCH(int, body);
    QFETCH(bool, download);
    QFETCH(qint64, size);
    QFETCH(QString, fails);
    // A JSON object padded with white space to `size`.
    QByteArray answer(size, ' ');
    // The object is exactly 11 bytes long and replaces 11 spaces, so the total stays at `size`.
    // JSON permits trailing white space, so the whole answer still parses.
    answer.replace(0, 11, "{\"ok\":true}");
    sim().route(QStringLiteral("GET"), QStringLiteral("/api/packed"),
                [answer](sim::Request&) { return sim::Response::raw(answer, "application/json"); });
    sim::Fault f;
    f.body = sim::Fault::Body(body);
    f.expandedBytes = size;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/packed"), f);
    if (fails.isEmpty()) {
      if (download) {
        QCOMPARE(run(client->bytes(QStringLiteral("/api/packed"))), answer);
      } else {
        const JSONValue value = run(client->get<JSONValue>(QStringLiteral("/api/packed")));
        QCOMPARE(value.lookup(u"ok"), std::optional<JSONValue>(true));
      }
      return;
    }
    const auto error = failureOfRead(download, QStringLiteral("/api/packed"));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    QCOMPARE(error->status, std::optional<int>());
    QVERIFY(error->underlying && !error->underlying->isEmpty());
    if (fails != QLatin1String("*"))
      QCOMPARE(*error->underlying, fails);
  }

  // A small compressed answer that stands for gigabytes is inflated only up to the ceiling:
  // what was read when it stopped is the ceiling and one step of inflating, not the bomb.
  void aGzipBombStopsAtTheCeiling_data() {
    QTest::addColumn<bool>("throughTheClient");
    QTest::newRow("typed read") << true;
    QTest::newRow("reply watch") << false;
  }
  // The client row checks the error a caller sees. The other row uses watchReply directly, because
  // only its outcome tells how many bytes were taken in before it stopped.
  void aGzipBombStopsAtTheCeiling() {
    QFETCH(bool, throughTheClient);
    const qint64 bomb = qint64(2) << 30;
    GzipBomb gzip(bomb);
    RawHttpServer front;
    // No Content-Length is sent, so the size cannot be judged from the headers and has to be
    // counted while inflating.
    front.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n"
                 "Connection: close\r\n\r\n";
    // Captured by reference, which is sound because the stream is declared before the server and
    // outlives it.
    front.source = [&gzip] { return gzip.next(); };
    const QString pastAnswers = QStringLiteral("answer larger than %1 bytes").arg(ApiClient::maxAnswerBytes);
    if (throughTheClient) {
      rebuild(front.origin());
      const auto error = failureOfRead(false, QStringLiteral("/api/bomb"));
      QVERIFY(error);
      QCOMPARE(error->failure, ApiFailure::transport);
      QCOMPARE(error->underlying, std::optional<QString>(pastAnswers));
    } else {
      QNetworkAccessManager session;
      QUrl url = front.origin();
      url.setPath(QStringLiteral("/api/bomb"));
      QNetworkRequest request(url);
      // Must come before get(), as the reply works from its own copy of the request.
      leaveDecompressionToTheCeiling(request);
      // Declared after the manager so that it is destroyed first; a manager deletes the replies it
      // still owns.
      std::unique_ptr<QNetworkReply> reply(session.get(request));
      const ReplyLimits limits{20, 60, ApiClient::maxAnswerBytes};
      const ReplyOutcome outcome = run(watchReply(reply.get(), limits));
      QCOMPARE(int(outcome.end), int(ReplyEnd::tooLarge));
      QVERIFY2(outcome.received <= ApiClient::maxAnswerBytes + (64 << 10),
               qPrintable(QString::number(outcome.received)));
      // What was read up to the ceiling is thrown away instead of being handed over as a partial
      // answer.
      QVERIFY(outcome.body.isEmpty());
    }
  }

  // The ceiling itself is still allowed: an answer of exactly maxDownloadBytes is read in full,
  // and one more byte makes it fail.
  void declaredPastTheCeiling_data() {
    QTest::addColumn<bool>("download");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("fails");
    QTest::newRow("download at the ceiling") << true << ApiClient::maxDownloadBytes << false;
    QTest::newRow("download one byte past") << true << ApiClient::maxDownloadBytes + 1 << true;
    QTest::newRow("JSON answer one byte past") << false << ApiClient::maxAnswerBytes + 1 << true;
  }
  void declaredPastTheCeiling() {
    QFETCH(bool, download);
    QFETCH(qint64, size);
    QFETCH(bool, fails);
    sim().route(QStringLiteral("GET"), QStringLiteral("/api/large"), [size](sim::Request&) {
      return sim::Response::raw(QByteArray(size, ' '), "application/octet-stream");
    });
    if (!fails) {
      QCOMPARE(run(client->bytes(QStringLiteral("/api/large"))).size(), size);
      return;
    }
    const auto error = failureOfRead(download, QStringLiteral("/api/large"));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    const qint64 ceiling = download ? ApiClient::maxDownloadBytes : ApiClient::maxAnswerBytes;
    QCOMPARE(error->underlying, std::optional<QString>(QStringLiteral("answer larger than %1 bytes").arg(ceiling)));
  }

  void streamedPastTheCeiling_data() {
    QTest::addColumn<bool>("download");
    QTest::addColumn<qint64>("ceiling"); // 0: the transport's own
    QTest::newRow("download") << true << qint64(0);
    QTest::newRow("exchange with its own ceiling") << false << qint64(1 << 20);
  }
  void streamedPastTheCeiling() {
    QFETCH(bool, download);
    QFETCH(qint64, ceiling);
    RawHttpServer endless; // no length, never ends
    rebuild(endless.origin());
    std::optional<ApiError> error;
    // A download takes no limit from the caller, so the row's 0 is replaced by the transport's own
    // ceiling. An exchange can set maxBytes for itself, here 1 MiB, and the error then quotes that
    // figure.
    if (download) {
      ceiling = ApiClient::maxDownloadBytes;
      error = apiErrorOf(failureOf(client->bytes(QStringLiteral("/api/endless"))));
    } else {
      ApiClient::Exchange request;
      request.path = QStringLiteral("/api/endless");
      request.maxBytes = ceiling;
      error = apiErrorOf(failureOf(client->exchange(request)));
    }
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    QCOMPARE(error->underlying, std::optional<QString>(QStringLiteral("answer larger than %1 bytes").arg(ceiling)));
    // Reading stopped soon after the ceiling: the server could not write much more.
    QVERIFY2(endless.sent() < ceiling + 16 * (1 << 20), qPrintable(QString::number(endless.sent())));
  }

  // The origin is scheme, host and port together, so another name for the same machine counts as
  // elsewhere just as another port does.
  void redirects_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<bool>("followed");
    QTest::newRow("same origin, path only") << "path" << true;
    QTest::newRow("same origin, absolute") << "absolute" << true;
    QTest::newRow("another port") << "port" << false;
    QTest::newRow("another host name") << "host" << false;
  }
  void redirects() {
    QFETCH(QString, where);
    QFETCH(bool, followed);
    // A second simulator with its own port and journal, so that a request arriving there would be
    // noticed.
    SimFixture elsewhere;
    QUrl target = fx->origin();
    if (where == QLatin1String("port"))
      target = elsewhere.origin();
    else if (where == QLatin1String("host"))
      target.setHost(QStringLiteral("localhost"));
    target.setPath(QStringLiteral("/api/health"));
    // The first row sends a bare path, which has to be resolved against the origin of the request;
    // the others send a full URL.
    const QByteArray location = where == QLatin1String("path") ? QByteArray("/api/health") : target.toEncoded();
    sim().route(QStringLiteral("GET"), QStringLiteral("/api/hop"), [location](sim::Request&) {
      sim::Response r = sim::Response::empty(302);
      r.headers.append({"Location", location});
      return r;
    });
    if (followed) {
      const QByteArray body = run(client->bytes(QStringLiteral("/api/hop")));
      QCOMPARE(QJsonDocument::fromJson(body).object().value(QStringLiteral("ok")), QJsonValue(true));
      const auto arrived = sim().journalFor(QStringLiteral("/api/health"));
      QCOMPARE(arrived.size(), 1);
      // The token goes along with a followed redirect, which is why following is confined to the
      // same origin.
      QCOMPARE(arrived.first().header("Authorization"), "Bearer " + store->token()->toUtf8());
      return;
    }
    const auto error = apiErrorOf(failureOf(client->bytes(QStringLiteral("/api/hop"))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // Neither the request nor its token may reach the other port. The "host" row does not use this
    // simulator at all, so there the count below is the telling check: localhost can lead back to
    // the first simulator, where a followed redirect would add a second entry.
    QVERIFY(elsewhere.sim().journal().isEmpty());
    QCOMPARE(sim().journal().size(), 1); // the hop only
  }
};

QTEST_GUILESS_MAIN(ApiLimitsTest)
#include "tst_api_limits.moc"
