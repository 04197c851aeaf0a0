// Forwarding cost of the simulator's media room: one publisher (Opus audio and 720p VP8 video)
// to N subscribers for 30 s, all of them webrtcbin peers speaking LiveKit's signalling over
// loopback. The moving zone plate keeps the encoder at its 1.8 Mbit/s (about 200 packets/s). Reports the simulator
// process's CPU time per forwarded packet and the delay of each packet from the publisher's sender to the subscriber's
// receiver.
#include "media/PeerConnection.h"
#include "media/Signal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>
#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <algorithm>
#include <mutex>
#include <unistd.h>
#include <vector>

using namespace sim::media;

namespace {

// The benchmark starts a simulator process, reads its origin from a file and runs all peers on the
// main thread's Qt event loop, while GStreamer threads produce and stamp media. Subscribers are
// set up first, then the publisher, whose signalling goes from join through two track
// announcements to an offer. Publisher and subscribers meet in one shared Clock: the send side
// stores a time per packet, the receive side looks it up and records the difference. CPU time and
// the simulator's own forwarding counters are read at both ends of the measured window, and their
// differences give the reported figures.
constexpr int kAudioPt = 111;
constexpr int kVideoPt = 96;
const QStringList kLoopback{QStringLiteral("127.0.0.1")};

// Send times of the publisher's packets by payload type and sequence number.
struct Clock {
  // Held for every access to the fields below, because packets are stamped on a GStreamer
  // streaming thread while the benchmark function polls and copies the results.
  std::mutex mutex;
  // Indexed by slot, then by the full 16-bit sequence number, so a wrapped number overwrites its
  // old entry. Zero means never sent. The table takes 2 × 65536 × 8 bytes, 1 MiB, inside the
  // object.
  gint64 sentAt[2][65536] = {};
  std::vector<double> delaysMs;
  bool measuring = false;
  // Counts arrivals at all subscribers even while measuring is false, since the warm-up loop
  // depends on it.
  qint64 received = 0;

  // Any payload type other than 111 lands in the video slot, so a further audio type would need
  // its own case here.
  static int slot(int pt) { return pt == kAudioPt ? 0 : 1; }
  void sent(GstBuffer* b) {
    GstMapInfo m;
    if (!gst_buffer_map(b, &m, GST_MAP_READ))
      return;
    // The fixed RTP header is 12 bytes; anything shorter has no complete header to read.
    if (m.size >= 12) {
      std::lock_guard lock(mutex);
      // The mask drops the marker bit: 0xE0 becomes 0x60, payload type 96. Bytes 2 and 3 are the
      // big-endian sequence number, so 0x01 0x2C is 300.
      sentAt[slot(m.data[1] & 0x7f)][(m.data[2] << 8) | m.data[3]] = g_get_monotonic_time();
    }
    gst_buffer_unmap(b, &m);
  }
  void arrived(GstBuffer* b) {
    // Taken before the map and the lock, so time spent waiting for other threads on the mutex is
    // not added to the delay.
    const gint64 now = g_get_monotonic_time();
    GstMapInfo m;
    if (!gst_buffer_map(b, &m, GST_MAP_READ))
      return;
    if (m.size >= 12) {
      std::lock_guard lock(mutex);
      ++received;
      // The lookup pairs a packet with its send time only as long as it arrives with the sequence
      // number and payload type it was sent with. One send entry serves all subscribers, so it is
      // read and not cleared.
      const gint64 t = sentAt[slot(m.data[1] & 0x7f)][(m.data[2] << 8) | m.data[3]];
      if (measuring && t > 0 && now >= t)
        delaysMs.push_back(double(now - t) / 1000.0);
    }
    gst_buffer_unmap(b, &m);
  }
};

// A LiveKit participant made of two webrtcbin connections: it publishes test media, or it
// subscribes and reports what arrives to the clock.
class Peer : public QObject {
public:
  // Construction only begins the connection; everything after it is driven by onMessage, so the
  // caller must keep an event loop running. The clock is held by reference and must outlive the
  // peer.
  Peer(const QUrl& url, const QString& token, bool publishes, Clock& clock) : publishes_(publishes), clock_(clock) {
    QObject::connect(&ws_, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray& b) { onMessage(b); });
    QUrl u = url;
    u.setPath(QStringLiteral("/rtc"));
    u.setQuery(QStringLiteral("access_token=") + token + QStringLiteral("&auto_subscribe=1&protocol=16"));
    ws_.open(u);
    QObject::connect(&ping_, &QTimer::timeout, this, [this] {
      auto r = std::make_unique<livekit_SignalRequest>();
      r->which_message = livekit_SignalRequest_ping_tag;
      r->message.ping = QDateTime::currentMSecsSinceEpoch();
      send(*r);
    });
    ping_.start(5000);
  }
  ~Peer() override {
    // The pipeline is stopped first because its appsink callbacks use this peer and its senders
    // from a streaming thread. Only then can the connections be deleted.
    if (media_) {
      gst_element_set_state(media_, GST_STATE_NULL);
      gst_object_unref(media_);
    }
    delete pub_;
    delete sub_;
  }

private:
  void send(livekit_SignalRequest& r) { ws_.sendBinaryMessage(signal::encodeRequest(r)); }

  // Creates one side's connection and wires its candidates and descriptions to the signalling
  // socket. The caller stores the result in pub_ or sub_, and the destructor deletes it.
  PeerConnection* connection(int target) {
    PeerConnection::Options o;
    o.localAddresses = kLoopback;
    if (target == livekit_SignalTarget_SUBSCRIBER) {
      // Only the subscriber side reports arrivals. The lambda captures the clock pointer and not
      // the peer, as it needs nothing else.
      Clock* clock = &clock_;
      o.rtpSink = [clock](const QByteArray&, GstBuffer* b) { clock->arrived(b); };
    }
    auto* pc = new PeerConnection(o);
    // With this as the context object, a signal emitted on another thread is queued to the peer's
    // thread, so the WebSocket is used there only.
    QObject::connect(pc, &PeerConnection::localCandidate, this,
                     [this, target](int mline, const QByteArray& mid, const QByteArray& c) {
                       auto r = std::make_unique<livekit_SignalRequest>();
                       r->which_message = livekit_SignalRequest_trickle_tag;
                       const QJsonObject init{{QStringLiteral("candidate"), QString::fromLatin1(c)},
                                              {QStringLiteral("sdpMid"), QString::fromLatin1(mid)},
                                              {QStringLiteral("sdpMLineIndex"), mline}};
                       signal::set(r->message.trickle.candidateInit,
                                   QJsonDocument(init).toJson(QJsonDocument::Compact));
                       r->message.trickle.target = livekit_SignalTarget(target);
                       send(*r);
                     });
    QObject::connect(pc, &PeerConnection::localDescriptionReady, this,
                     [this, target](const QString& type, const QByteArray& sdp) {
                       auto r = std::make_unique<livekit_SignalRequest>();
                       r->which_message = target == livekit_SignalTarget_PUBLISHER ? livekit_SignalRequest_offer_tag
                                                                                   : livekit_SignalRequest_answer_tag;
                       // An answer is filled in through the offer member too. This relies on both
                       // being the same message type sharing storage in the oneof; which_message
                       // alone tells them apart.
                       signal::set(r->message.offer.type, type.toLatin1());
                       signal::set(r->message.offer.sdp, sdp);
                       send(*r);
                     });
    return pc;
  }

  void addTrack(const char* cid, int type, quint32 w, quint32 h) {
    auto r = std::make_unique<livekit_SignalRequest>();
    r->which_message = livekit_SignalRequest_add_track_tag;
    signal::set(r->message.add_track.cid, QByteArray(cid));
    signal::set(r->message.add_track.name, QByteArray(cid));
    r->message.add_track.type = livekit_TrackType(type);
    r->message.add_track.width = w;
    r->message.add_track.height = h;
    r->message.add_track.source = type == 0 ? livekit_TrackSource_MICROPHONE : livekit_TrackSource_CAMERA;
    send(*r);
  }

  void startPublishing() {
    pub_ = connection(livekit_SignalTarget_PUBLISHER);
    // The senders come before the pipeline because their SSRCs are written into its description,
    // and before createOffer so that the offer can include them. The payload numbers here, in the
    // pipeline and in kAudioPt and kVideoPt must agree.
    audio_ =
        pub_->addSender("application/x-rtp,media=audio,encoding-name=OPUS,clock-rate=48000,payload=111", "bench|audio");
    video_ = pub_->addSender("application/x-rtp,media=video,encoding-name=VP8,clock-rate=90000,payload=96,"
                             "rtcp-fb-nack-pli=(boolean)true",
                             "bench|video");
    // The live sources set the pace, and sync=false hands packets over without waiting for the
    // clock. At 30 frames a second, keyframe-max-dist=60 gives a key frame at least every 2 s. 1.8
    // Mbit/s in packets of up to 1200 bytes is about 187 video packets a second.
    const QString desc =
        QStringLiteral("audiotestsrc is-live=true freq=440 ! audio/x-raw,rate=48000,channels=2 ! opusenc ! "
                       "rtpopuspay pt=111 ssrc=%1 ! appsink name=a sync=false "
                       "videotestsrc is-live=true pattern=zone-plate kx2=20 ky2=20 kt=1 ! "
                       "video/x-raw,width=1280,height=720,framerate=30/1 ! "
                       "vp8enc deadline=1 cpu-used=8 target-bitrate=1800000 end-usage=cbr keyframe-max-dist=60 ! "
                       "rtpvp8pay pt=96 mtu=1200 ssrc=%2 ! appsink name=v sync=false")
            .arg(audio_->ssrc)
            .arg(video_->ssrc);
    media_ = gst_parse_launch(desc.toUtf8().constData(), nullptr);
    for (auto [name, sender] : {std::pair{"a", audio_.get()}, std::pair{"v", video_.get()}}) {
      GstElement* sink = gst_bin_get_by_name(GST_BIN(media_), name);
      GstAppSinkCallbacks cb{};
      // Runs on a streaming thread. It is a plain C callback that cannot capture, so the peer and
      // sender arrive through the data pointer.
      cb.new_sample = [](GstAppSink* s, gpointer data) {
        auto* self = static_cast<std::pair<Peer*, PeerConnection::Sender*>*>(data);
        GstSample* sample = gst_app_sink_pull_sample(s);
        GstBuffer* b = gst_sample_get_buffer(sample);
        // Stamped before the push, so the send time is already stored when the packet reaches a
        // subscriber.
        self->first->clock_.sent(b);
        // The sample owns the buffer and is released on the next line, so push gets a reference of
        // its own.
        self->second->push(gst_buffer_ref(b));
        gst_sample_unref(sample);
        return GST_FLOW_OK;
      };
      auto* ctx = new std::pair<Peer*, PeerConnection::Sender*>(this, sender);
      // The sink calls the last argument to free ctx when it drops the callbacks, so ctx must not
      // be deleted elsewhere.
      gst_app_sink_set_callbacks(GST_APP_SINK(sink), &cb, ctx,
                                 [](gpointer p) { delete static_cast<std::pair<Peer*, PeerConnection::Sender*>*>(p); });
      gst_object_unref(sink);
    }
    gst_element_set_state(media_, GST_STATE_PLAYING);
    pub_->createOffer();
  }

  void onMessage(const QByteArray& bytes) {
    auto r = signal::decodeResponse(bytes);
    if (!r)
      return;
    switch (r->which_message) {
    case livekit_SignalResponse_join_tag:
      if (publishes_) {
        addTrack("audio", livekit_TrackType_AUDIO, 0, 0);
        addTrack("video", livekit_TrackType_VIDEO, 1280, 720);
      }
      break;
    case livekit_SignalResponse_track_published_tag:
      // Publishing waits for both tracks to be acknowledged. Testing for exactly 2 means a later
      // acknowledgement cannot start a second pipeline.
      if (++published_ == 2)
        startPublishing();
      break;
    case livekit_SignalResponse_answer_tag:
      if (pub_)
        pub_->applyAnswer(signal::bytes(r->message.answer.sdp));
      break;
    case livekit_SignalResponse_offer_tag:
      // The connection is created on the first offer and kept, so later offers renegotiate it
      // instead of replacing it.
      if (!sub_)
        sub_ = connection(livekit_SignalTarget_SUBSCRIBER);
      sub_->answerOffer(signal::bytes(r->message.offer.sdp));
      break;
    case livekit_SignalResponse_trickle_tag: {
      const QJsonObject o = QJsonDocument::fromJson(signal::bytes(r->message.trickle.candidateInit)).object();
      PeerConnection* pc = r->message.trickle.target == livekit_SignalTarget_PUBLISHER ? pub_ : sub_;
      if (pc)
        pc->addRemoteCandidate(o.value(QStringLiteral("sdpMLineIndex")).toInt(),
                               o.value(QStringLiteral("candidate")).toString().toLatin1());
      break;
    }
    default:
      break;
    }
  }

  bool publishes_;
  Clock& clock_;
  QWebSocket ws_;
  QTimer ping_;
  PeerConnection* pub_ = nullptr;
  PeerConnection* sub_ = nullptr;
  std::shared_ptr<PeerConnection::Sender> audio_;
  std::shared_ptr<PeerConnection::Sender> video_;
  GstElement* media_ = nullptr;
  int published_ = 0;
};

// Sends a POST when there is a body and a GET when it is null, then blocks in a nested event loop,
// which keeps the peers' sockets and timers running meanwhile. A failed request or a reply that is
// not JSON yields an empty object, which callers read as zeros or empty strings.
QJsonObject call(QNetworkAccessManager& net, const QUrl& url, const QJsonObject* body) {
  QNetworkRequest req(url);
  req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
  QNetworkReply* reply = body ? net.post(req, QJsonDocument(*body).toJson()) : net.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
  reply->deleteLater();
  return out;
}

double cpuSeconds(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray s = f.readAll();
  // The process name is in parentheses and may itself contain spaces or parentheses, so splitting
  // starts after the last one. Index 0 is then field 3 of the line.
  const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
  // utime and stime are fields 14 and 15 of the whole line (11 and 12 after the name).
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Sums the counter over all tracks. Callers use the difference of two readings, so packets from
// the warm-up drop out.
double forwardedPackets(QNetworkAccessManager& net, const QUrl& origin) {
  double n = 0;
  const QJsonObject o = call(net, origin.resolved(QUrl(QStringLiteral("/__sim/media/tracks"))), nullptr);
  for (const QJsonValue& t : o.value(QStringLiteral("tracks")).toArray())
    n += t.toObject().value(QStringLiteral("forwarded_packets")).toDouble();
  return n;
}

// Spins an event loop instead of sleeping, because signalling for all peers runs on this thread
// and would stall.
void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace

static void BM_ForwardAudioAnd720p(benchmark::State& state) {
  const int subscribers = int(state.range(0));
  // BENCH_SECONDS shortens the measured window for a quick look.
  const double seconds =
      qEnvironmentVariableIntValue("BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_SECONDS") : 30;
  gst_init(nullptr, nullptr);
  for (auto _ : state) {
    QTemporaryDir dir;
    QProcess sim;
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QStringLiteral(VANTIK_SIM_BINARY),
              {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--origin-out"), dir.filePath("origin"),
               QStringLiteral("--media-address"), QStringLiteral("127.0.0.1")});
    QFile originFile(dir.filePath("origin"));
    // Polls for up to about 5 s until the simulator has written its origin to the file.
    for (int i = 0; i < 100 && originFile.size() == 0; ++i)
      wait(50);
    originFile.open(QIODevice::ReadOnly);
    const QUrl origin(QString::fromUtf8(originFile.readAll()).trimmed());
    QNetworkAccessManager net;
    // Declared before peers, so it is destroyed after them on every way out of the iteration.
    Clock clock;
    std::vector<std::unique_ptr<Peer>> peers;
    auto join = [&](const QString& identity, bool publishes) {
      const QJsonObject body{{QStringLiteral("room"), QStringLiteral("bench")}, {QStringLiteral("identity"), identity}};
      const QJsonObject t = call(net, origin.resolved(QUrl(QStringLiteral("/__sim/media/token"))), &body);
      QUrl ws = origin;
      ws.setScheme(QStringLiteral("ws"));
      peers.push_back(std::make_unique<Peer>(ws, t.value(QStringLiteral("token")).toString(), publishes, clock));
    };
    for (int i = 0; i < subscribers; ++i)
      join(QStringLiteral("subscriber-%1").arg(i), false);
    join(QStringLiteral("publisher"), true);
    // Until every subscriber gets media (each one's packets count once per arrival).
    for (int i = 0; i < 200; ++i) {
      wait(100);
      std::lock_guard lock(clock.mutex);
      // The total is over all peers: with 4 subscribers the loop ends above 800 arrivals, or after
      // about 20 s in any case. The lock is taken after the wait, so arrivals are not blocked
      // while the loop runs.
      if (clock.received > 200 * subscribers)
        break;
    }
    wait(2000);
    // CPU time is read before the packet count here and again at the end. Keeping the same order
    // makes both differences cover nearly the same span.
    const double cpu0 = cpuSeconds(sim.processId());
    const double fwd0 = forwardedPackets(net, origin);
    {
      std::lock_guard lock(clock.mutex);
      clock.measuring = true;
    }
    wait(int(seconds * 1000));
    const double cpu1 = cpuSeconds(sim.processId());
    const double fwd1 = forwardedPackets(net, origin);
    std::vector<double> delays;
    {
      std::lock_guard lock(clock.mutex);
      clock.measuring = false;
      // Copied under the lock because packets keep arriving until the peers are gone. The lock is
      // released before they are destroyed, as their callbacks may still need it.
      delays = clock.delaysMs;
    }
    peers.clear();
    sim.terminate();
    sim.waitForFinished(5000);
    std::sort(delays.begin(), delays.end());
    // Guards the arithmetic below: at() needs at least one delay, and the per-packet figure
    // divides by the difference in forwarded packets.
    if (delays.empty() || fwd1 <= fwd0) {
      state.SkipWithError("no media was forwarded");
      break;
    }
    // Picks from the sorted delays without interpolating: with 1000 values, 0.99 gives index 990.
    // The clamp keeps the index within the array.
    const auto at = [&](double q) { return delays[std::min(delays.size() - 1, size_t(q * delays.size()))]; };
    state.counters["forwarded_pps"] = (fwd1 - fwd0) / seconds;
    // For example, 3 s of CPU time over 30 s and 45,000 packets give about 66.7 µs per packet and
    // 10 percent, where 100 percent is one full core. A packet sent on to 4 subscribers counts as
    // the simulator's counter counts it.
    state.counters["cpu_us_per_packet"] = (cpu1 - cpu0) * 1e6 / (fwd1 - fwd0);
    state.counters["sim_cpu_percent"] = (cpu1 - cpu0) * 100.0 / seconds;
    state.counters["delay_p50_ms"] = at(0.50);
    state.counters["delay_p99_ms"] = at(0.99);
    state.counters["received"] = double(delays.size());
  }
}
// The iteration count is fixed at one because each run already spans the whole measured window;
// otherwise the library would choose its own number of repeats.
BENCHMARK(BM_ForwardAudioAnd720p)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  // Must exist before the benchmarks run, since their event loops, sockets, timers and child
  // process depend on it.
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
