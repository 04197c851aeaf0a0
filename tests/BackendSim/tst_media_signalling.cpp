// The media room's pieces that need no WebRTC peer: access tokens, the SDP rewrites, the
// join request of the current signalling path, and the refusal of a bad token before the
// WebSocket handshake. The real peers' proof is in tests/media-js.
#include "BackendSim.h"
#include "TestSupport.h"
#include "media/AccessToken.h"
#include "media/MediaServer.h"
#include "media/Sdp.h"
#include "media/Signal.h"

#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <pb_encode.h>
#include <zlib.h>

using namespace sim::media;

namespace {

// Returns `in` as a gzip stream, made in a single deflate call. That works because the output
// buffer is sized beforehand for the worst case, so there is no loop that refills buffers. Return
// codes are not looked at, so a problem here would show up later, as a join request that does not
// decode.
QByteArray gzip(const QByteArray& in) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer; MAX_WBITS alone would
  // give the zlib wrapper instead.
  deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  // deflateBound has to come after deflateInit2: it works out the bound from the level and wrapper
  // the stream was set up with.
  QByteArray out(int(deflateBound(&z, uLong(in.size()))), Qt::Uninitialized);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
  z.avail_in = uInt(in.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  deflate(&z, Z_FINISH);
  out.resize(qsizetype(z.total_out));
  deflateEnd(&z);
  return out;
}

// Serialises a nanopb message; `fields` must be the descriptor of the same type as `msg`, which
// the compiler cannot check. A message that needs more than 70000 bytes, or cannot be encoded for
// another reason, gives an empty array. On success the buffer is cut down to the bytes really
// written.
template <class T> QByteArray encode(const T& msg, const pb_msgdesc_t* fields) {
  QByteArray out(70000, Qt::Uninitialized);
  pb_ostream_t os = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t*>(out.data()), size_t(out.size()));
  if (!pb_encode(&os, fields, &msg))
    return {};
  out.resize(qsizetype(os.bytes_written));
  return out;
}

// The raw answer to a WebSocket upgrade request for `target`.
QByteArray upgrade(const QUrl& origin, const QByteArray& target, const QByteArray& extraHeader = {}) {
  // Speaks HTTP over a bare socket, so the test sees the status line itself, be it a 101 or a
  // refusal. An empty result means that no connection was made or that nothing came in time; the
  // callers' startsWith checks then fail.
  QTcpSocket s;
  s.connectToHost(origin.host(), quint16(origin.port()));
  if (!s.waitForConnected(5000))
    return {};
  // `target` goes into the request line as it is, so it must already be percent-encoded.
  // `extraHeader` must end with its own line break: the "\r\n" after it is the blank line that
  // closes the request, and without the header's own break the request would never be complete.
  s.write("GET " + target + " HTTP/1.1\r\nHost: " + origin.authority().toLatin1() +
          "\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n" +
          extraHeader + "\r\n");
  QByteArray got;
  // Waiting in an event loop keeps this thread's other objects running meanwhile. Three things end
  // the wait: the blank line after the answer's headers, a disconnect, or five seconds.
  QEventLoop loop;
  QObject::connect(&s, &QTcpSocket::readyRead, &loop, [&] {
    got += s.readAll();
    if (got.contains("\r\n\r\n"))
      loop.quit();
  });
  QObject::connect(&s, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  // With the loop as its context object, the timer dies with the loop and cannot fire into a
  // destroyed one when the answer came early.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
  // The body of a refusal may come in a second read.
  if (s.waitForReadyRead(300))
    got += s.readAll();
  // The readyRead handler is still connected during the last wait and may have taken the second
  // read already. Both places append to `got` what readAll still finds, so no byte is added twice.
  return got;
}

// Posts `body` and blocks until the reply is finished or ten seconds have passed. The HTTP status
// is not reported: an error answer with a JSON body comes back like any other, and a body that is
// no JSON object, or none at all, gives an empty object. Callers therefore have to check the
// fields they need.
QJsonObject postJson(const QUrl& url, const QJsonObject& body, const QString& bearer) {
  QNetworkAccessManager nam;
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  req.setRawHeader("Authorization", "Bearer " + bearer.toUtf8());
  QNetworkReply* r = nam.post(req, QJsonDocument(body).toJson());
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  const QJsonObject out = QJsonDocument::fromJson(r->readAll()).object();
  r->deleteLater();
  return out;
}

// An offer with more in it than the room keeps: three audio formats, VP8 with its RTX format,
// H264, two simulcast layers and an RTX stream (22) paired with the video stream (21). The mid
// extension stands in the video section alone, which answerGetsTheMidExtensionOfTheOffer relies
// on. The video port is 0 together with a=bundle-only, and the section must still count as active
// after trimming.
const QByteArray kOffer =
    "v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0 1\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 63 9\r\na=mid:0\r\na=sendonly\r\n"
    "a=msid:- a-cid\r\na=rtpmap:111 opus/48000/2\r\na=rtcp-fb:111 transport-cc\r\n"
    "a=fmtp:111 minptime=10;useinbandfec=1\r\na=rtpmap:63 red/48000/2\r\na=fmtp:63 111/111\r\n"
    "a=rtpmap:9 G722/8000\r\na=ssrc:11 cname:x\r\n"
    "m=video 0 UDP/TLS/RTP/SAVPF 96 97 103\r\na=bundle-only\r\na=mid:1\r\na=sendonly\r\n"
    "a=extmap:4 urn:ietf:params:rtp-hdrext:sdes:mid\r\na=msid:- v-cid\r\n"
    "a=rtpmap:96 VP8/90000\r\na=rtcp-fb:96 nack pli\r\na=rtpmap:97 rtx/90000\r\n"
    "a=fmtp:97 apt=96\r\na=rtpmap:103 H264/90000\r\na=rid:q send\r\na=rid:f send\r\n"
    "a=simulcast:send q;f\r\na=ssrc-group:FID 21 22\r\na=ssrc:21 cname:x\r\na=ssrc:22 cname:x\r\n";

// The "join_request" query value of the current signalling path, with the publisher's offer
// inside (one connection for both directions) or without.
QByteArray joinValue(bool withOffer) {
  // make_unique zeroes the structure, so each field not set below counts as absent. The messages
  // hold their strings and bytes in place, which makes them large; that is why they live on the
  // heap.
  auto join = std::make_unique<livekit_JoinRequest>();
  // nanopb writes a submessage only if its has_ flag is set. The offer's type and text are filled
  // in below in both cases, but with the flag false they never reach the encoded bytes.
  join->has_publisher_offer = withOffer;
  join->has_connection_settings = true;
  join->connection_settings.auto_subscribe = true;
  signal::set(join->publisher_offer.type, QByteArray("offer"));
  signal::set(join->publisher_offer.sdp, kOffer);
  auto wrapped = std::make_unique<livekit_WrappedJoinRequest>();
  const QByteArray inner = encode(*join, livekit_JoinRequest_fields);
  // The inner message travels as bytes inside the outer one. The copy has no bounds check of its
  // own, so a longer offer has to stay within the size of the field.
  memcpy(wrapped->join_request.bytes, inner.constData(), size_t(inner.size()));
  wrapped->join_request.size = pb_size_t(inner.size());
  // Base64url still pads with "=", which percent-encoding turns into "%3D", so the value can be
  // put straight into a query string.
  return encode(*wrapped, livekit_WrappedJoinRequest_fields)
      .toBase64(QByteArray::Base64UrlEncoding)
      .toPercentEncoding();
}

// What a request brought back. fromPage fills it by position, so the order of the first three
// fields matters. The status stays 0 if no HTTP answer came. Header names are compared without
// regard to case, the first match wins, and a missing header reads as empty.
struct Answer {
  int status = 0;
  QByteArray body;
  QList<QNetworkReply::RawHeaderPair> headers;
  QByteArray header(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
      if (k.compare(name, Qt::CaseInsensitive) == 0)
        return v;
    return {};
  }
};

// A request as a page of another origin makes it.
Answer fromPage(const QByteArray& verb, const QUrl& url, const QList<std::pair<QByteArray, QByteArray>>& extra = {}) {
  // QNetworkAccessManager does not enforce the browser's cross-origin rules. It hands over the
  // answer whatever its CORS headers say, so the tests have to check those headers themselves.
  QNetworkAccessManager nam;
  QNetworkRequest req(url);
  req.setRawHeader("Origin", "http://127.0.0.1:1");
  for (const auto& [k, v] : extra)
    req.setRawHeader(k, v);
  // sendCustomRequest takes the verb as bytes, which lets one helper send both the GET and the
  // OPTIONS preflight.
  QNetworkReply* r = nam.sendCustomRequest(req, verb);
  QEventLoop loop;
  QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  Answer a{r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), r->readAll(), r->rawHeaderPairs()};
  r->deleteLater();
  return a;
}

} // namespace

// The tests up to the join request's decoding call the token, SDP and signal functions directly,
// with no server. Those after it each start a simulator of their own through SimFixture and talk
// to it over HTTP, so no room or token state passes from one test to the next.
class MediaSignallingTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { qputenv("QT_LOGGING_RULES", "qt.httpserver=false"); }

  void accessTokens_data() {
    QTest::addColumn<qint64>("nbf");
    QTest::addColumn<qint64>("exp");
    QTest::addColumn<QByteArray>("secret");
    QTest::addColumn<bool>("join");
    QTest::addColumn<QString>("error");
    // The same fixed moment is given to verifyAccessToken below, so the rows do not depend on the
    // real clock. The refused times lie 100 seconds past their limit: "expired" ended at now - 100
    // and "not yet valid" starts at now + 100. A small tolerance for clock drift would not change
    // these results.
    const qint64 now = 1'800'000'000;
    QTest::newRow("valid") << now - 10 << now + 600 << QByteArray("s3cret") << true << QString();
    QTest::newRow("other secret") << now - 10 << now + 600 << QByteArray("guess") << true
                                  << QStringLiteral("invalid token: signature is invalid");
    QTest::newRow("expired") << now - 700 << now - 100 << QByteArray("s3cret") << true
                             << QStringLiteral("invalid token: token is expired");
    QTest::newRow("not yet valid") << now + 100 << now + 700 << QByteArray("s3cret") << true
                                   << QStringLiteral("invalid token: token is not valid yet");
    QTest::newRow("no join grant") << now - 10 << now + 600 << QByteArray("s3cret") << false
                                   << QStringLiteral("permissions denied");
  }
  void accessTokens() {
    QFETCH(qint64, nbf);
    QFETCH(qint64, exp);
    QFETCH(QByteArray, secret);
    QFETCH(bool, join);
    QFETCH(QString, error);
    AccessGrant g;
    g.apiKey = QStringLiteral("key-1");
    g.identity = QStringLiteral("operator:u-1");
    g.name = QStringLiteral("Shirin Ş");
    g.room = QStringLiteral("room-1");
    g.roomJoin = join;
    g.notBefore = nbf;
    g.expiresAt = exp;
    const QString token = signAccessToken(g, secret);
    // The check uses "s3cret" in each row while the token was signed with the row's own secret, so
    // the "guess" row fails on its signature though its times and grant are good.
    const TokenCheck c = verifyAccessToken(token, QStringLiteral("key-1"), "s3cret", 1'800'000'000);
    QCOMPARE(c.error, error);
    // A grant is present exactly when there is no error; callers may test either one.
    QCOMPARE(bool(c.grant), error.isEmpty());
    if (c.grant) {
      QCOMPARE(c.grant->identity, g.identity);
      QCOMPARE(c.grant->name, g.name);
      QCOMPARE(c.grant->room, g.room);
    }
  }

  void tokensOfOtherKindsAreRefused() {
    // No token at all has its own message, different from one that cannot be taken apart: "a.b"
    // has two parts where a JWT has three.
    QCOMPARE(verifyAccessToken(QString(), "k", "s", 0).error, QStringLiteral("no permissions to access the room"));
    QCOMPARE(verifyAccessToken(QStringLiteral("a.b"), "k", "s", 0).error, QStringLiteral("invalid token: malformed"));
    // An unsigned token ("alg": "none") never passes, whatever it claims.
    const QByteArray claims = QJsonDocument(QJsonObject{{"iss", "k"},
                                                        {"sub", "x"},
                                                        {"exp", 4e9},
                                                        {"video", QJsonObject{{"room", "r"}, {"roomJoin", true}}}})
                                  .toJson(QJsonDocument::Compact)
                                  .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // The final dot leaves an empty third part. The token thus has the right shape and gets past
    // the "malformed" check, and it is the algorithm that turns it away. Its claims would
    // otherwise do: the issuer matches the key and the expiry lies far after the time 0 used here.
    const QString none = QStringLiteral("eyJhbGciOiJub25lIn0.") + QString::fromLatin1(claims) + QStringLiteral(".");
    QCOMPARE(verifyAccessToken(none, "k", "s", 0).error,
             QStringLiteral("invalid token: unsupported signing algorithm"));
  }

  void publisherOfferKeepsOneFormatPerSection() {
    // One format per section is left: Opus (111) of three for audio, VP8 (96) of three for video.
    // The lines that describe a removed format have to go with it, or the SDP would refer to
    // payload types its m= line no longer lists.
    const QByteArray t = sdp::trimPublisherOffer(kOffer);
    const QList<sdp::Media> m = sdp::parse(t);
    QCOMPARE(m.size(), 2);
    QCOMPARE(m[0].payloads, QList<int>{111});
    QCOMPARE(m[1].payloads, QList<int>{96});
    QVERIFY(sdp::isActive(m[1]));
    QCOMPARE(m[1].msidTrack, QByteArray("v-cid"));
    QCOMPARE(m[1].ssrcs, QList<quint32>{21}); // the RTX stream went with its format
    // Each string marks a kind of line that must be gone; QVERIFY2 prints the one that was still
    // found.
    for (const char* gone : {"a=rid:", "a=simulcast:", "a=ssrc-group:", "red/48000", "G722", "rtx/", "H264", "apt="})
      QVERIFY2(!t.contains(gone), gone);
    QVERIFY(t.contains("a=fmtp:111 minptime=10;useinbandfec=1\r\n"));
    // The extension keeps the number 4 it has in the offer, since the publisher will mark its
    // packets with that number.
    QCOMPARE(m[1].extmap.value("urn:ietf:params:rtp-hdrext:sdes:mid"), 4);
  }

  void answerGetsTheMidExtensionOfTheOffer() {
    const QByteArray answer = "v=0\r\nm=audio 9 X 111\r\na=mid:0\r\nm=video 9 X 96\r\na=mid:1\r\n";
    // The extension is added per section and under the offer's number: the video section gets 4,
    // the audio section stays as it was. Offer and answer have the same mids in the same order
    // here, so this does not show whether sections are paired by mid or by position.
    const QByteArray out = sdp::addExtension(answer, kOffer, "urn:ietf:params:rtp-hdrext:sdes:mid");
    const QList<sdp::Media> m = sdp::parse(out);
    QVERIFY(!m[0].extmap.contains("urn:ietf:params:rtp-hdrext:sdes:mid")); // the audio section had none
    QCOMPARE(m[1].extmap.value("urn:ietf:params:rtp-hdrext:sdes:mid"), 4);
  }

  void subscriberOfferNamesParticipantAndTrack() {
    const QByteArray offer = "v=0\r\nm=audio 9 X 111\r\na=mid:audio1\r\na=ssrc:5 msid:user1 x\r\n"
                             "m=video 9 X 96\r\na=mid:video2\r\n";
    // A label gives the section's mid, then the stream, track and SSRC to announce. The section's
    // old SSRC 5 is replaced by 77, not kept beside it, and its "user1" stream name gives way to
    // the label's. The video section has no label and so gets no stream name.
    const QByteArray out = sdp::labelOffer(offer, {{"audio1", "PA_1|TR_a", "TR_a", 77}});
    const QList<sdp::Media> m = sdp::parse(out);
    QCOMPARE(m[0].msidStream, QByteArray("PA_1|TR_a"));
    QCOMPARE(m[0].msidTrack, QByteArray("TR_a"));
    QCOMPARE(m[0].ssrcs, QList<quint32>{77});
    QVERIFY(m[1].msidStream.isEmpty());
  }

  void joinRequestOfTheCurrentPath_data() {
    QTest::addColumn<bool>("gzipped");
    QTest::newRow("gzip") << true;
    QTest::newRow("plain") << false;
  }
  void joinRequestOfTheCurrentPath() {
    QFETCH(bool, gzipped);
    auto join = std::make_unique<livekit_JoinRequest>();
    join->reconnect = true;
    signal::set(join->participant_sid, QByteArray("PA_abc"));
    join->has_connection_settings = true;
    join->connection_settings.auto_subscribe = true;
    const QByteArray inner = encode(*join, livekit_JoinRequest_fields);
    auto wrapped = std::make_unique<livekit_WrappedJoinRequest>();
    // The receiver learns from this field whether to unpack the inner bytes, so it must agree with
    // the payload chosen below.
    wrapped->compression =
        gzipped ? livekit_WrappedJoinRequest_Compression_GZIP : livekit_WrappedJoinRequest_Compression_NONE;
    const QByteArray payload = gzipped ? gzip(inner) : inner;
    memcpy(wrapped->join_request.bytes, payload.constData(), size_t(payload.size()));
    wrapped->join_request.size = pb_size_t(payload.size());
    // Not percent-encoded, unlike joinValue: the value goes directly to the decoder and not
    // through a URL.
    const QByteArray value =
        encode(*wrapped, livekit_WrappedJoinRequest_fields).toBase64(QByteArray::Base64UrlEncoding);
    const auto back = signal::decodeJoinRequest(value);
    QVERIFY(back);
    QVERIFY(back->reconnect);
    QCOMPARE(signal::str(back->participant_sid), QStringLiteral("PA_abc"));
    QVERIFY(!back->has_publisher_offer);
    // The expected warning has to be announced before the call that logs it. QTest also fails the
    // test if the warning never comes, so this line checks that the failed decoding is logged.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot decode"));
    QVERIFY(!signal::decodeJoinRequest("bm90IGEgcHJvdG9idWY"));
  }

  void badTokensAreRefusedBeforeTheHandshake() {
    testing::SimFixture f;
    MediaServer* media = MediaServer::of(f.sim());
    QVERIFY(media);
    // This token comes in the query; the next one comes in an Authorization header and on the
    // other path. Between them the two refusals cover both ways to hand a token over.
    const QByteArray refused = upgrade(f.origin(), "/rtc?access_token=bad.token.here&protocol=16");
    QVERIFY2(refused.startsWith("HTTP/1.1 401"), refused.constData());
    QVERIFY(refused.contains("invalid token"));
    // A negative lifetime yields a correctly signed token that ran out a minute ago, so the
    // refusal can be about nothing but its age.
    const QString expired = media->mintToken(QStringLiteral("r"), QStringLiteral("x"), {}, -60);
    const QByteArray late = upgrade(f.origin(), "/rtc/v1", "Authorization: Bearer " + expired.toLatin1() + "\r\n");
    QVERIFY2(late.startsWith("HTTP/1.1 401"), late.constData());
    QVERIFY(late.contains("token is expired"));
    // A good token is let through to the WebSocket handshake.
    const QString good = media->mintToken(QStringLiteral("r"), QStringLiteral("x"), {}, 600);
    const QByteArray ok = upgrade(f.origin(), "/rtc?access_token=" + good.toLatin1());
    QVERIFY2(ok.startsWith("HTTP/1.1 101"), ok.constData());
  }

  void currentPathWithOnePeerConnectionFallsBack() {
    testing::SimFixture f;
    MediaServer* media = MediaServer::of(f.sim());
    // The line break at the end is what upgrade() needs from an extra header. The token is good
    // for all three requests, so their different answers come from the join request alone.
    const QByteArray auth = "Authorization: Bearer " + media->mintToken("r", "x", {}, 600).toLatin1() + "\r\n";
    // One connection for both directions is not served: the client goes back to "/rtc".
    const QByteArray single = upgrade(f.origin(), "/rtc/v1?join_request=" + joinValue(true), auth);
    QVERIFY2(single.startsWith("HTTP/1.1 404"), single.constData());
    const QByteArray two = upgrade(f.origin(), "/rtc/v1?join_request=" + joinValue(false), auth);
    QVERIFY2(two.startsWith("HTTP/1.1 101"), two.constData());
    // A request that cannot be read gets 400 and not 404, because a 404 is the client's sign to go
    // back to the older path.
    const QByteArray unreadable = upgrade(f.origin(), "/rtc/v1?join_request=AAAA", auth);
    QVERIFY2(unreadable.startsWith("HTTP/1.1 400"), unreadable.constData());
  }

  // A browser's SDK joins with its publisher's offer inside the join request; refused, it asks
  // the validation endpoint why, from the page's origin, and goes back to "/rtc" on a 404.
  void validationAnswersABrowser_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<bool>("goodToken");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    // Each row gives the request, whether its token is good, and the status and text expected. The
    // text need only occur somewhere in the body.
    QTest::newRow("one connection") << "/rtc/v1/validate?join_request=" + joinValue(true) << true << 404
                                    << QByteArray("single peer connection is not supported");
    QTest::newRow("two connections") << "/rtc/v1/validate?join_request=" + joinValue(false) << true << 200
                                     << QByteArray("success");
    QTest::newRow("first path") << QByteArray("/rtc/validate?protocol=16") << true << 200 << QByteArray("success");
    // The join request here is the one that earns a 404 in the first row; with a bad token the
    // answer is 401, so the token is judged first.
    QTest::newRow("bad token") << "/rtc/v1/validate?join_request=" + joinValue(true) << false << 401
                               << QByteArray("invalid token");
  }
  void validationAnswersABrowser() {
    QFETCH(QByteArray, target);
    QFETCH(bool, goodToken);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    testing::SimFixture f;
    MediaServer* media = MediaServer::of(f.sim());
    const QByteArray token = goodToken ? media->mintToken("r", "x", {}, 600).toLatin1() : QByteArray("bad.token.here");
    // The token is joined with "&", so each row's target must already have a query of its own.
    const QUrl url(f.origin().toString() + QString::fromLatin1(target + "&access_token=" + token));
    const Answer a = fromPage("GET", url);
    QCOMPARE(a.status, status);
    QVERIFY2(a.body.contains(body), a.body.constData());
    // Checked for refusals as well as successes: without this header a browser would keep the
    // status and the reason from the page, and the SDK could not tell a 404 from a network
    // failure.
    QCOMPARE(a.header("Access-Control-Allow-Origin"), QByteArray("*"));
    // The preflight of a request that carries the token in a header.
    const Answer pre =
        fromPage("OPTIONS", url,
                 {{"Access-Control-Request-Method", "GET"}, {"Access-Control-Request-Headers", "authorization"}});
    // The preflight gets the same 204 in each row, the one with the bad token included: its answer
    // does not depend on whether the request itself would be accepted.
    QCOMPARE(pre.status, 204);
    QCOMPARE(pre.header("Access-Control-Allow-Origin"), QByteArray("*"));
    QVERIFY(pre.header("Access-Control-Allow-Headers").contains("Authorization"));
  }

  void callRoutesHandOutTokensTheRoomAccepts() {
    testing::SimFixture f;
    MediaServer* media = MediaServer::of(f.sim());
    const QString bearer = f.sim().issueToken(QStringLiteral("u-owner"));
    const QJsonObject accept = postJson(
        f.origin().resolved(QUrl(QStringLiteral("/api/call-center/calls/call-2102/accept?workspaceId=ws-demo"))),
        QJsonObject{{QStringLiteral("workspaceId"), QStringLiteral("ws-demo")}}, bearer);
    // A refused call leaves this empty, and the check below then fails and prints the whole
    // answer.
    const QString token = accept.value(QStringLiteral("token")).toString();
    // The real clock is used here because the route issued the token just now, unlike the fixed
    // time in accessTokens.
    const TokenCheck c =
        verifyAccessToken(token, media->apiKey(), media->apiSecret(), QDateTime::currentSecsSinceEpoch());
    QVERIFY2(c.grant, qPrintable(c.error + QString::fromUtf8(QJsonDocument(accept).toJson())));
    QCOMPARE(c.grant->room, accept.value(QStringLiteral("provider_room_id")).toString());
    QCOMPARE(c.grant->identity, QStringLiteral("operator:u-owner"));
    QCOMPARE(accept.value(QStringLiteral("connect")).toObject().value(QStringLiteral("identity")).toString(),
             c.grant->identity);
    // Another simulator has another secret: nobody can make these tokens without it.
    testing::SimFixture other;
    // The key is still the first simulator's and only the secret is the other's, so a mismatched
    // key cannot be the reason for the refusal.
    QVERIFY(!verifyAccessToken(token, media->apiKey(), MediaServer::of(other.sim())->apiSecret(),
                               QDateTime::currentSecsSinceEpoch())
                 .grant);
  }
};

// The guiless main creates a QCoreApplication, which the event loops and network classes above
// need, and requires no display.
QTEST_GUILESS_MAIN(MediaSignallingTest)
#include "tst_media_signalling.moc"
