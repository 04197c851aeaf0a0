// The room's side of video lost on its way from a publisher: which gaps it asks for again and
// how often, the resends taken as they come (plain or unwrapped from RTX) and forwarded with
// the numbers their place in the stream maps to, also across a layer switch, and the RTX
// format its answer to the publisher takes.
#include "media/Forwarder.h"
#include "media/NackTracker.h"
#include "media/ReceiveRepair.h"
#include "media/Sdp.h"

#include <QTest>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/rtp/gstrtcpbuffer.h>

using namespace sim::media;

namespace {

constexpr int kVp8 = 96;
constexpr int kRtx = 97;
constexpr int kRidExtension = 4;
constexpr quint32 kVideo = 0x1111;
constexpr quint32 kRepairs = 0x2222;

using Extensions = QList<std::pair<int, QByteArray>>;

// An RTP packet: `payload` after the header and its extensions (one-byte form).
QByteArray rtp(int pt, quint32 ssrc, quint16 seq, const QByteArray& payload, const Extensions& extensions = {}) {
  QByteArray p;
  p.append(char(extensions.isEmpty() ? 0x80 : 0x90));
  p.append(char(pt));
  p.append(char(seq >> 8)).append(char(seq));
  p.append(QByteArray(4, '\0')); // timestamp
  for (int shift : {24, 16, 8, 0})
    p.append(char(ssrc >> shift));
  if (!extensions.isEmpty()) {
    QByteArray ext;
    for (const auto& [id, value] : extensions)
      ext.append(char((id << 4) | (value.size() - 1))).append(value);
    while (ext.size() % 4)
      ext.append('\0');
    p.append(char(0xBE)).append(char(0xDE)).append(char(0)).append(char(ext.size() / 4)).append(ext);
  }
  return p + payload;
}

Extensions layer(const QByteArray& rid) { return {{kRidExtension, rid}}; }

// A VP8 payload: a key frame's first packet or any other.
QByteArray vp8(bool keyFrame) { return QByteArray(keyFrame ? "\x10\x00" : "\x00\x01", 2) + QByteArray(20, 'v'); }

GstBuffer* buffer(const QByteArray& bytes) { return gst_buffer_new_memdup(bytes.constData(), gsize(bytes.size())); }

quint16 seqOf(const QByteArray& p) { return quint16((quint8(p[2]) << 8) | quint8(p[3])); }

// A subscriber's sender whose packets the test reads back, in order.
struct Capture {
  GstElement* pipeline = gst_parse_launch("appsrc name=src format=time ! appsink name=sink sync=false", nullptr);
  std::shared_ptr<PeerConnection::Sender> sender = std::make_shared<PeerConnection::Sender>();
  Capture() {
    sender->src = gst_bin_get_by_name(GST_BIN(pipeline), "src");
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
  }
  ~Capture() {
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
  }
  // The sequence numbers sent out since the last call.
  QList<quint16> sent() {
    QList<quint16> out;
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    while (GstSample* s = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), 200 * GST_MSECOND)) {
      GstMapInfo map;
      GstBuffer* b = gst_sample_get_buffer(s);
      gst_buffer_map(b, &map, GST_MAP_READ);
      out.append(seqOf(QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size))));
      gst_buffer_unmap(b, &map);
      gst_sample_unref(s);
    }
    gst_object_unref(sink);
    return out;
  }
};

void feed(Forwarder& f, const QByteArray& p) { f.forward(reinterpret_cast<const quint8*>(p.constData()), p.size()); }
void feedLate(Forwarder& f, const QByteArray& p) {
  f.forwardLate(reinterpret_cast<const quint8*>(p.constData()), p.size());
}

} // namespace

class TestMediaResends : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { gst_init(nullptr, nullptr); }

  // Each gap is asked for as soon as a later packet shows it, again while it stays open, a few
  // times at most; a resend that comes after the last try still fills it.
  void gapsAreAskedForAFewTimes() {
    NackTracker t;
    QCOMPARE(t.arrive(kVideo, 10, 0), NackTracker::Arrival::next);
    QCOMPARE(t.arrive(kVideo, 13, 0), NackTracker::Arrival::next);
    QCOMPARE(t.due(kVideo, 0), (QList<quint16>{11, 12}));
    QCOMPARE(t.due(kVideo, NackTracker::kRetryMs / 2), QList<quint16>{});
    QCOMPARE(t.arrive(kVideo, 12, 10), NackTracker::Arrival::late);
    for (int i = 1; i < NackTracker::kTries; ++i)
      QCOMPARE(t.due(kVideo, i * NackTracker::kRetryMs), QList<quint16>{11});
    QCOMPARE(t.due(kVideo, NackTracker::kTries * NackTracker::kRetryMs), QList<quint16>{});
    QCOMPARE(t.asked(), quint64(NackTracker::kTries + 1));
    QCOMPARE(t.arrive(kVideo, 11, 500), NackTracker::Arrival::late);
    QCOMPARE(t.arrive(kVideo, 11, 510), NackTracker::Arrival::duplicate);
    QCOMPARE(t.arrive(kVideo, 13, 510), NackTracker::Arrival::duplicate);
    QCOMPARE(t.unrecovered(), quint64(0));
  }

  // What cannot be of use any more is neither asked for nor forwarded: a gap over a second
  // old, or behind a jump too far to be loss (a restarted stream). Numbers wrap.
  void oldGapsAreGivenUp_data() {
    QTest::addColumn<QList<int>>("arrivals"); // sequence numbers, one per 10 ms
    QTest::addColumn<qint64>("laterMs");      // when the due gaps are asked for
    QTest::addColumn<QList<int>>("asked");
    QTest::addColumn<int>("unrecovered");
    QTest::newRow("in time") << QList<int>{1, 3} << qint64(500) << QList<int>{2} << 0;
    QTest::newRow("over a second old") << QList<int>{1, 3} << qint64(NackTracker::kMaxAgeMs + 100) << QList<int>{} << 1;
    QTest::newRow("a jump") << QList<int>{1, 3, 3 + NackTracker::kWindow + 1} << qint64(100) << QList<int>{} << 1;
    QTest::newRow("across the wrap") << QList<int>{65534, 1} << qint64(100) << QList<int>{65535, 0} << 0;
  }
  void oldGapsAreGivenUp() {
    QFETCH(QList<int>, arrivals);
    QFETCH(qint64, laterMs);
    QFETCH(QList<int>, asked);
    QFETCH(int, unrecovered);
    NackTracker t;
    qint64 now = 0;
    for (int seq : arrivals)
      t.arrive(kVideo, quint16(seq), now += 10);
    QList<quint16> expected;
    for (int seq : asked)
      expected.append(quint16(seq));
    QCOMPARE(t.due(kVideo, laterMs), expected);
    QCOMPARE(t.unrecovered(), quint64(unrecovered));
  }

  // As packets arrive: a gap is asked for (NACK), an RTX packet is unwrapped into the packet it
  // carries and handed on as late, a plain resend too; nothing of a repair goes on through the
  // pipeline, nor an RTX packet that carries nothing (padding).
  void resendsAreTakenAsTheyCome() {
    ReceiveRepair r;
    sdp::Resends resends;
    resends.video = {kVp8};
    resends.rtx = {{kRtx, kVp8}};
    resends.rtxSsrcs = {{kRepairs, kVideo}};
    r.setResends(resends);
    qint64 now = 0;
    r.clock = [&] { return now; };
    QList<QByteArray> late;
    r.late = [&](quint32 ssrc, GstBuffer* b) {
      QCOMPARE(ssrc, kVideo);
      GstMapInfo map;
      gst_buffer_map(b, &map, GST_MAP_READ);
      late.append(QByteArray(reinterpret_cast<const char*>(map.data), qsizetype(map.size)));
      gst_buffer_unmap(b, &map);
    };
    QList<quint16> nacked;
    const auto arrive = [&](const QByteArray& p) {
      GstBuffer* b = buffer(p);
      const auto v = r.arrive(b, [&](quint32 ssrc, const QList<quint16>& seqs) {
        QCOMPARE(ssrc, kVideo);
        nacked += seqs;
      });
      gst_buffer_unref(b);
      now += 5;
      return v;
    };
    using V = ReceiveRepair::Verdict;
    QCOMPARE(arrive(rtp(kVp8, kVideo, 100, "a")), V::pass);
    QCOMPARE(arrive(rtp(kVp8, kVideo, 103, "d")), V::pass);
    QCOMPARE(nacked, (QList<quint16>{101, 102}));
    QCOMPARE(arrive(rtp(111, 0x3333, 7, "audio")), V::pass); // not video: untouched

    // RTX: the original sequence number first, then the original payload; padding stripped.
    QByteArray padded = rtp(kRtx, kRepairs, 5000, QByteArray("\x00\x65", 2) + "b" + QByteArray("\0\0\x03", 3));
    padded[0] = char(padded[0] | 0x20);
    QCOMPARE(arrive(padded), V::drop);
    QCOMPARE(late.size(), 1);
    QCOMPARE(late[0], rtp(kVp8, kVideo, 101, "b"));
    QCOMPARE(arrive(rtp(kVp8, kVideo, 102, "c")), V::drop);
    QCOMPARE(late.size(), 2);
    QCOMPARE(late[1], rtp(kVp8, kVideo, 102, "c"));
    // Twice resent, or from an RTX stream nobody named: nothing more.
    QCOMPARE(arrive(rtp(kRtx, kRepairs, 5001, QByteArray("\x00\x65", 2) + "b")), V::drop);
    QCOMPARE(arrive(rtp(kRtx, 0x4444, 9, QByteArray("\x00\x66", 2) + "c")), V::drop);
    QCOMPARE(arrive(rtp(kRtx, kRepairs, 5002, {})), V::drop);
    QCOMPARE(arrive(rtp(kVp8, kVideo, 102, "c")), V::drop);
    QCOMPARE(late.size(), 2);
    QCOMPARE(arrive(rtp(kVp8, kVideo, 104, "e")), V::pass);
    QCOMPARE(r.asked(), quint64(2));
  }

  // A simulcast layer's RTX stream is named by no SSRC in the offer: it is known by the layer
  // its first packets name (section and repaired stream id), as the layers' own first packets
  // name theirs.
  void aLayersRtxIsKnownByTheLayerItNames() {
    constexpr int midExtension = 3;
    constexpr int repairedExtension = 5;
    ReceiveRepair r;
    sdp::Resends resends;
    resends.video = {kVp8};
    resends.rtx = {{kRtx, kVp8}};
    resends.midExtension = midExtension;
    resends.ridExtension = kRidExtension;
    resends.repairedRidExtension = repairedExtension;
    r.setResends(resends);
    QList<std::pair<quint32, quint16>> late;
    r.late = [&](quint32 ssrc, GstBuffer* b) {
      quint8 h[4];
      gst_buffer_extract(b, 0, h, 4);
      late.append({ssrc, quint16((h[2] << 8) | h[3])});
    };
    const auto arrive = [&](const QByteArray& p) {
      GstBuffer* b = buffer(p);
      r.arrive(b, [](quint32, const QList<quint16>&) {});
      gst_buffer_unref(b);
    };
    constexpr quint32 low = 0x10;
    constexpr quint32 high = 0x20;
    arrive(rtp(kVp8, low, 1, "q", {{midExtension, "1"}, {kRidExtension, "q"}}));
    arrive(rtp(kVp8, high, 1, "f", {{midExtension, "1"}, {kRidExtension, "f"}}));
    arrive(rtp(kVp8, low, 3, "q"));
    arrive(rtp(kVp8, high, 3, "f"));
    arrive(rtp(kRtx, 0x99, 1, QByteArray("\x00\x02", 2) + "f", {{midExtension, "1"}, {repairedExtension, "f"}}));
    arrive(rtp(kRtx, 0x98, 1, QByteArray("\x00\x02", 2) + "q", {{midExtension, "2"}, {repairedExtension, "q"}}));
    QCOMPARE(late, (QList<std::pair<quint32, quint16>>{{high, 2}}));
    // Known from then on, without the extension.
    arrive(rtp(kVp8, high, 5, "f"));
    arrive(rtp(kRtx, 0x99, 2, QByteArray("\x00\x04", 2) + "f"));
    QCOMPARE(late.size(), 2);
    QCOMPARE(late[1], (std::pair<quint32, quint16>{high, 4}));
  }

  // The NACK the room sends at once: an RTCP compound GStreamer's own parser takes (an empty
  // receiver report first), each lost number in a first-number-and-mask pair.
  void theNackNamesEveryLostPacket() {
    GstBuffer* b = nackPacket(0xabc, kVideo, {11, 12, 27, 28, 65535, 3});
    QVERIFY(gst_rtcp_buffer_validate(b));
    GstRTCPBuffer rtcp = GST_RTCP_BUFFER_INIT;
    QVERIFY(gst_rtcp_buffer_map(b, GST_MAP_READ, &rtcp));
    GstRTCPPacket packet;
    QVERIFY(gst_rtcp_buffer_get_first_packet(&rtcp, &packet));
    QCOMPARE(gst_rtcp_packet_get_type(&packet), GST_RTCP_TYPE_RR);
    QCOMPARE(gst_rtcp_packet_get_rb_count(&packet), 0u);
    QVERIFY(gst_rtcp_packet_move_to_next(&packet));
    QCOMPARE(gst_rtcp_packet_get_type(&packet), GST_RTCP_TYPE_RTPFB);
    QCOMPARE(gst_rtcp_packet_fb_get_type(&packet), GstRTCPFBType(GST_RTCP_RTPFB_TYPE_NACK));
    QCOMPARE(gst_rtcp_packet_fb_get_sender_ssrc(&packet), 0xabcu);
    QCOMPARE(gst_rtcp_packet_fb_get_media_ssrc(&packet), kVideo);
    QList<quint16> named;
    const guint8* fci = gst_rtcp_packet_fb_get_fci(&packet);
    for (guint i = 0; i < gst_rtcp_packet_fb_get_fci_length(&packet); ++i) {
      const quint16 pid = quint16((fci[4 * i] << 8) | fci[4 * i + 1]);
      const quint16 mask = quint16((fci[4 * i + 2] << 8) | fci[4 * i + 3]);
      named.append(pid);
      for (int bit = 0; bit < 16; ++bit)
        if (mask & (1 << bit))
          named.append(quint16(pid + bit + 1));
    }
    QCOMPARE(named, (QList<quint16>{11, 12, 27, 28, 65535, 3}));
    QCOMPARE(gst_rtcp_packet_fb_get_fci_length(&packet), 3u);
    QVERIFY(!gst_rtcp_packet_move_to_next(&packet));
    gst_rtcp_buffer_unmap(&rtcp);
    gst_buffer_unref(b);
  }

  // Without layers a late packet goes out with its own number. With layers it goes to those
  // on its layer with the number its place maps to, between its neighbours; from before the
  // key frame a subscriber took the layer at, it is dropped (its number would fall among the
  // previous layer's).
  void latePacketsKeepTheirPlace() {
    {
      Forwarder f;
      Capture c;
      f.addSink(c.sender);
      feed(f, rtp(kVp8, kVideo, 1, vp8(true)));
      feed(f, rtp(kVp8, kVideo, 3, vp8(false)));
      feedLate(f, rtp(kVp8, kVideo, 2, vp8(false)));
      QCOMPARE(c.sent(), (QList<quint16>{1, 3, 2}));
      QCOMPARE(f.recovered(), quint64(1));
    }
    Forwarder f;
    qint64 now = 1000;
    f.setClock([&] { return now; });
    f.setSimulcast(kRidExtension, {{"q", 0, 320, 180}, {"f", 2, 1280, 720}});
    Capture c;
    f.addSink(c.sender);
    constexpr quint32 low = 0x10;
    constexpr quint32 high = 0x20;
    // Only the low layer at first: the subscriber takes it.
    feed(f, rtp(kVp8, low, 500, vp8(true), layer("q")));
    feed(f, rtp(kVp8, low, 501, vp8(false), layer("q")));
    QCOMPARE(c.sent(), (QList<quint16>{500, 501}));
    // The high layer starts; the subscriber moves to it at its key frame (number 21).
    feed(f, rtp(kVp8, high, 20, vp8(false), layer("f")));
    feed(f, rtp(kVp8, high, 21, vp8(true), layer("f")));
    feed(f, rtp(kVp8, high, 23, vp8(false), layer("f")));
    QCOMPARE(c.sent(), (QList<quint16>{502, 504}));
    feedLate(f, rtp(kVp8, high, 22, vp8(false), layer("f")));
    feedLate(f, rtp(kVp8, high, 20, vp8(false), layer("f"))); // before the switch
    feedLate(f, rtp(kVp8, low, 499, vp8(false), layer("q"))); // the layer it left
    QCOMPARE(c.sent(), (QList<quint16>{503}));
  }

  // The answer to a publisher takes generic NACK and the RTX format its offer pairs with the
  // answered video format, and the offer's RTX streams are read with the SSRCs they repair.
  void theAnswerTakesRetransmission() {
    const QByteArray offer =
        "v=0\r\n"
        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"
        "m=video 9 UDP/TLS/RTP/SAVPF 96 97 98\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n"
        "a=rtcp-fb:96 nack\r\na=rtcp-fb:96 nack pli\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
        "a=rtpmap:98 H264/90000\r\na=extmap:5 urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id\r\n"
        "a=ssrc-group:FID 1111 2222\r\na=ssrc:1111 cname:x\r\na=ssrc:2222 cname:x\r\n";
    const QByteArray answer = "v=0\r\n"
                              "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"
                              "m=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n"
                              "a=rtcp-fb:96 nack pli\r\na=recvonly\r\n";
    const QByteArray taken = sdp::acceptRetransmission(answer, offer);
    QCOMPARE(taken,
             QByteArray("v=0\r\n"
                        "m=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\na=rtpmap:111 opus/48000/2\r\n"
                        "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\na=mid:1\r\na=rtpmap:96 VP8/90000\r\n"
                        "a=rtcp-fb:96 nack pli\r\na=rtcp-fb:96 nack\r\na=rtpmap:97 rtx/90000\r\na=fmtp:97 apt=96\r\n"
                        "a=recvonly\r\n"
                        "a=extmap:5 urn:ietf:params:rtp-hdrext:sdes:repaired-rtp-stream-id\r\n"));
    QCOMPARE(sdp::acceptRetransmission(taken, offer), taken);
    // An offer without RTX gets generic NACK alone (resends on the video stream itself);
    // one without NACK nothing.
    QByteArray plain = offer;
    plain.replace("a=fmtp:97 apt=96\r\n", "");
    QByteArray nackOnly = answer;
    nackOnly.replace("nack pli\r\n", "nack pli\r\na=rtcp-fb:96 nack\r\n");
    QCOMPARE(sdp::acceptRetransmission(answer, plain), nackOnly);
    plain.replace("a=rtcp-fb:96 nack\r\n", "");
    QCOMPARE(sdp::acceptRetransmission(answer, plain), answer);

    const sdp::Resends r = sdp::resendsOf(offer);
    QCOMPARE(r.rtx, (QHash<int, int>{{97, 96}}));
    QVERIFY(r.video.contains(96) && !r.video.contains(97) && !r.video.contains(111));
    QCOMPARE(r.rtxSsrcs, (QHash<quint32, quint32>{{2222, 1111}}));
    QCOMPARE(r.repairedRidExtension, 5);
  }
};

QTEST_GUILESS_MAIN(TestMediaResends)
#include "tst_media_resends.moc"
