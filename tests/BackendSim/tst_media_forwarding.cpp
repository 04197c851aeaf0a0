// The room's forwarding: which layer of a simulcast track a subscriber gets when the layers
// arrive at different rates (packets made here, fed with the test's own clock), the
// retransmission a subscriber's video section is offered with, and when a subscription starts
// to flow (with the answer to the offer that carries it).
#include "BackendSim.h"
#include "TestSupport.h"
#include "media/Forwarder.h"
#include "media/MediaServer.h"
#include "media/Participant.h"
#include "media/PeerConnection.h"
#include "media/Signal.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>

#include <gst/gst.h>

using namespace sim::media;

namespace {

constexpr int kRidExtension = 4;
constexpr int kVp8 = 96;

// What one layer sends: pictures a second and bytes a picture.
struct Stream {
  int fps = 0;
  int bytes = 0;
};

// One picture in one packet (marker set), with the layer's stream id; every picture is a
// key frame, so a switch can happen at any of them.
QByteArray packet(const QByteArray& rid, quint32 ssrc, quint16 seq, quint32 ts, int payloadBytes) {
  QByteArray p;
  p.append(char(0x90)); // version 2, extension
  p.append(char(0x80 | kVp8));
  p.append(char(seq >> 8)).append(char(seq));
  for (int shift : {24, 16, 8, 0})
    p.append(char(ts >> shift));
  for (int shift : {24, 16, 8, 0})
    p.append(char(ssrc >> shift));
  QByteArray ext;
  ext.append(char((kRidExtension << 4) | (rid.size() - 1))).append(rid);
  while (ext.size() % 4)
    ext.append('\0');
  p.append(char(0xBE)).append(char(0xDE)).append(char(0)).append(char(ext.size() / 4)).append(ext);
  p.append(char(0x10)); // start of partition 0
  p.append(char(0x00)); // key frame
  p.append(QByteArray(qMax(0, payloadBytes - 2), 'x'));
  return p;
}

std::shared_ptr<PeerConnection::Sender> sink() {
  auto s = std::make_shared<PeerConnection::Sender>();
  // Never started: what reaches it is dropped, the choice of layer is what counts.
  s->src = GST_ELEMENT(gst_object_ref_sink(gst_element_factory_make("appsrc", nullptr)));
  return s;
}

// A three-layer track (low, medium, high) with one subscriber that asked for the highest, on
// the test's clock.
struct Layers {
  Forwarder forwarder;
  qint64 now = 1000;
  std::shared_ptr<PeerConnection::Sender> subscriber = sink();
  QList<quint16> seq = QList<quint16>(3, 0);
  Layers() {
    forwarder.setClock([this] { return now; });
    forwarder.setSimulcast(kRidExtension, {{"q", 0, 320, 180}, {"h", 1, 640, 360}, {"f", 2, 1280, 720}});
    forwarder.addSink(subscriber);
  }
  // `ms` of each layer sending as its stream says (0 pictures a second: nothing).
  void run(int ms, const QList<Stream>& streams) {
    static const QList<QByteArray> rids{"q", "h", "f"};
    for (int t = 0; t < ms; ++t, ++now)
      for (int i = 0; i < 3; ++i)
        if (streams[i].fps > 0 && now % (1000 / streams[i].fps) == 0) {
          const QByteArray p = packet(rids[i], 100 + quint32(i), seq[i]++, quint32(now * 90), streams[i].bytes);
          forwarder.forward(reinterpret_cast<const quint8*>(p.constData()), p.size());
        }
  }
  int quality() const { return forwarder.forwardedQuality(subscriber); }
};

// A subscriber on the room's signalling that answers the offers it gets when told to, with a
// real peer connection of its own.
struct Subscriber {
  QWebSocket socket;
  static PeerConnection::Options options() {
    PeerConnection::Options o;
    o.name = QStringLiteral("raw-subscriber");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    return o;
  }
  PeerConnection pc{options()};
  QList<QByteArray> offers;
  int answersSent = 0;

  explicit Subscriber(const QUrl& url) {
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& frame) {
      const auto r = signal::decodeResponse(frame);
      if (r && r->which_message == livekit_SignalResponse_offer_tag)
        offers << signal::bytes(r->message.offer.sdp);
    });
    QObject::connect(&pc, &PeerConnection::localDescriptionReady, [this](const QString& type, const QByteArray& sdp) {
      if (type != QLatin1String("answer"))
        return;
      auto r = std::make_unique<livekit_SignalRequest>();
      r->which_message = livekit_SignalRequest_answer_tag;
      signal::set(r->message.answer.type, QByteArrayLiteral("answer"));
      signal::set(r->message.answer.sdp, sdp);
      socket.sendBinaryMessage(signal::encodeRequest(*r));
      ++answersSent;
    });
    socket.open(url);
  }
  void answer(int offer) { pc.answerOffer(offers.at(offer)); }
};

// A publisher on the room's signalling: what it was told, in order.
struct RawPublisher {
  QWebSocket socket;
  QList<QByteArray> said; // "published:<cid>", "answer", "pong"

  explicit RawPublisher(const QUrl& url) {
    QObject::connect(&socket, &QWebSocket::binaryMessageReceived, [this](const QByteArray& frame) {
      const auto r = signal::decodeResponse(frame);
      if (!r)
        return;
      if (r->which_message == livekit_SignalResponse_track_published_tag)
        said << "published:" + signal::bytes(r->message.track_published.cid);
      else if (r->which_message == livekit_SignalResponse_answer_tag)
        said << "answer";
      else if (r->which_message == livekit_SignalResponse_pong_resp_tag)
        said << "pong";
    });
    socket.open(url);
  }
  void send(const livekit_SignalRequest& r) { socket.sendBinaryMessage(signal::encodeRequest(r)); }
  void addTrack(const QByteArray& cid, bool video) {
    auto r = std::make_unique<livekit_SignalRequest>();
    r->which_message = livekit_SignalRequest_add_track_tag;
    signal::set(r->message.add_track.cid, cid);
    r->message.add_track.type = video ? livekit_TrackType_VIDEO : livekit_TrackType_AUDIO;
    send(*r);
  }
  void ping() {
    auto r = std::make_unique<livekit_SignalRequest>();
    r->which_message = livekit_SignalRequest_ping_req_tag;
    r->message.ping_req.timestamp = 1;
    send(*r);
  }
  void offer(const QByteArray& sdp) {
    auto r = std::make_unique<livekit_SignalRequest>();
    r->which_message = livekit_SignalRequest_offer_tag;
    signal::set(r->message.offer.type, QByteArrayLiteral("offer"));
    signal::set(r->message.offer.sdp, sdp);
    send(*r);
  }
};

// The room's signalling for a participant "raw" of room "r".
QUrl signalUrl(testing::SimFixture& f, MediaServer& server) {
  QUrl url = f.origin();
  url.setScheme(QStringLiteral("ws"));
  url.setPath(QStringLiteral("/rtc"));
  url.setQuery(QStringLiteral("access_token=") + server.mintToken(QStringLiteral("r"), QStringLiteral("raw"), {}, 600));
  return url;
}

// How many subscribers the room forwards each track of `identity` to.
QList<int> subscribersOf(MediaServer& server, const QString& identity) {
  QList<int> out;
  for (const QJsonValue& r : server.describe()[QStringLiteral("rooms")].toArray())
    for (const QJsonValue& p : r[QStringLiteral("participants")].toArray())
      if (p[QStringLiteral("identity")].toString() == identity)
        for (const QJsonValue& t : p[QStringLiteral("tracks")].toArray())
          out << t[QStringLiteral("subscribers")].toInt();
  return out;
}

} // namespace

Q_DECLARE_METATYPE(Stream)

class MediaForwarderTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { gst_init(nullptr, nullptr); }

  // `seconds` of the three layers sending as the streams say.
  void layerFollowsWhatArrives_data() {
    QTest::addColumn<QList<Stream>>("streams");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("quality");
    const QList<Stream> healthy{{15, 300}, {20, 1200}, {25, 4000}};
    QTest::newRow("every layer runs") << healthy << 3 << 2;
    QTest::newRow("top layer at a few pictures") << QList<Stream>{{15, 300}, {15, 1200}, {3, 4000}} << 3 << 1;
    QTest::newRow("top layer under the middle's bits") << QList<Stream>{{15, 300}, {15, 1200}, {15, 600}} << 3 << 1;
    QTest::newRow("top two starve") << QList<Stream>{{15, 300}, {4, 1200}, {2, 4000}} << 3 << 0;
    QTest::newRow("slow but alone") << QList<Stream>{{0, 0}, {0, 0}, {3, 4000}} << 3 << 2;
    QTest::newRow("everything slow") << QList<Stream>{{3, 300}, {2, 1200}, {2, 4000}} << 3 << 2;
  }
  void layerFollowsWhatArrives() {
    QFETCH(QList<Stream>, streams);
    QFETCH(int, seconds);
    QFETCH(int, quality);
    Layers l;
    l.run(seconds * 1000, streams);
    QCOMPARE(l.quality(), quality);
  }

  // A top layer that starves is left, and taken again once it recovers.
  void starvedLayerIsLeftAndRetaken() {
    Layers l;
    l.run(2000, {{15, 300}, {20, 1200}, {25, 4000}});
    QCOMPARE(l.quality(), 2);
    l.run(2000, {{15, 300}, {20, 1200}, {2, 4000}});
    QCOMPARE(l.quality(), 1);
    l.run(2000, {{15, 300}, {20, 1200}, {25, 4000}});
    QCOMPARE(l.quality(), 2);
  }

  // A subscriber may ask for lost video again (NACK), and gets it on a stream of its own
  // (RTX); audio is not resent.
  void videoIsOfferedWithRetransmission() {
    PeerConnection::Options o;
    o.name = QStringLiteral("subscriber");
    o.localAddresses = {QStringLiteral("127.0.0.1")};
    PeerConnection pc(o);
    QVERIFY(pc.isValid());
    Track video;
    video.type = 1;
    video.payloadType = kVp8;
    Track audio;
    audio.payloadType = 111;
    QVERIFY(pc.addSender(audio.rtpCaps(), "PA_1|TR_a TR_a"));
    QVERIFY(pc.addSender(video.rtpCaps(), "PA_1|TR_v TR_v"));
    QByteArray offer;
    connect(&pc, &PeerConnection::localDescriptionReady, this,
            [&](const QString&, const QByteArray& sdp) { offer = sdp; });
    pc.createOffer();
    QVERIFY(QTest::qWaitFor([&] { return !offer.isEmpty(); }, 10000));
    QVERIFY2(offer.contains("a=rtcp-fb:96 nack\r\n"), offer.constData());
    QVERIFY2(offer.contains("a=rtcp-fb:96 nack pli\r\n"), offer.constData());
    const QRegularExpressionMatch rtx =
        QRegularExpression(QStringLiteral("a=fmtp:(\\d+) apt=96")).match(QString::fromLatin1(offer));
    QVERIFY2(rtx.hasMatch(), offer.constData());
    QVERIFY(offer.contains("a=rtpmap:" + rtx.captured(1).toLatin1() + " rtx/90000"));
    QVERIFY(!offer.contains("a=rtcp-fb:111 nack"));
  }

  // Tracks published while the subscriber's offer is out come in the next offer; the answer to
  // the first one must not start them (their key frame would be sent before they can be
  // received, and their publisher told of a subscriber that cannot receive yet).
  void aSubscriptionFlowsWithTheAnswerThatCarriesIt() {
    testing::SimFixture f;
    MediaServer* server = MediaServer::of(f.sim());
    server->pingTimeoutSecs = 0; // this subscriber does not ping
    const QUrl url = signalUrl(f, *server);
    Subscriber sub(url);
    QVERIFY(QTest::qWaitFor([&] { return sub.offers.size() == 1; }, 20000));
    const QString visitor = QStringLiteral("visitor");
    QVERIFY(!server->publishTestParticipant(QStringLiteral("r"), visitor, 660, 320, 240).isEmpty());
    QCOMPARE(subscribersOf(*server, visitor), (QList<int>{0, 0}));
    sub.answer(0);
    QVERIFY(QTest::qWaitFor([&] { return sub.offers.size() == 2; }, 20000));
    QCOMPARE(sub.answersSent, 1);
    QCOMPARE(subscribersOf(*server, visitor), (QList<int>{0, 0}));
    QVERIFY(!sub.offers[0].contains("m=video"));
    QVERIFY(sub.offers[1].contains("m=audio") && sub.offers[1].contains("m=video"));
    sub.answer(1);
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   return subscribersOf(*server, visitor) == QList<int>{1, 1};
                 },
                 20000),
             qPrintable(QStringLiteral("answers %1, subscribers %2")
                            .arg(sub.answersSent)
                            .arg(subscribersOf(*server, visitor).size())));
  }

  // A track taken while an earlier one is still to be offered is answered once that offer is
  // in: a client that negotiates on a debounce may otherwise lose the request to offer again
  // (LiveKit's Node client then never sends the later track).
  void laterTrackIsAnsweredAfterTheEarlierOnesOffer() {
    testing::SimFixture f;
    MediaServer* server = MediaServer::of(f.sim());
    server->pingTimeoutSecs = 0;
    const QUrl url = signalUrl(f, *server);
    RawPublisher pub(url);
    QVERIFY(QTest::qWaitFor([&] { return pub.socket.state() == QAbstractSocket::ConnectedState; }, 20000));
    pub.addTrack("a-cid", false);
    QVERIFY(QTest::qWaitFor([&] { return pub.said.contains("published:a-cid"); }, 20000));
    pub.addTrack("v-cid", true);
    // The room reads in order: its pong comes after whatever it says to the second track.
    pub.ping();
    QVERIFY(QTest::qWaitFor([&] { return pub.said.contains("pong"); }, 20000));
    QVERIFY2(!pub.said.contains("published:v-cid"), pub.said.join(' ').constData());
    pub.offer("v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\na=group:BUNDLE 0\r\n"
              "a=fingerprint:sha-256 "
              "00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:AA:BB:CC:DD:EE:FF\r\n"
              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\nc=IN IP4 0.0.0.0\r\na=ice-ufrag:abcd\r\n"
              "a=ice-pwd:abcdefghijklmnopqrstuvwx\r\na=setup:actpass\r\na=mid:0\r\na=sendonly\r\n"
              "a=rtcp-mux\r\na=msid:- a-cid\r\na=rtpmap:111 opus/48000/2\r\na=ssrc:11 cname:x\r\n");
    QVERIFY2(QTest::qWaitFor([&] { return pub.said.contains("published:v-cid"); }, 20000),
             pub.said.join(' ').constData());
    // One answer per track request, never a second one for the first.
    QCOMPARE(pub.said.count("published:a-cid"), 1);
    QCOMPARE(pub.said.count("published:v-cid"), 1);
  }
};

QTEST_GUILESS_MAIN(MediaForwarderTest)
#include "tst_media_forwarding.moc"
