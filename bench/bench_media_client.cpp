// Our media-room client in a call with LiveKit's Node client (@livekit/rtc-node) in the
// simulator's room, next to the same measures for two Node clients in one room:
//   JoinToFirstAudio  from the start of connect to the first remote audio frame
//   JoinToFirstAudio_OursCold  the same in a new process, joining at once (no prepare())
//   MouthToEar        a tone burst from the (fake) microphone to the other side's decoded frames,
//                     less the fake microphone's own delay (rig_p50_ms; with_rig_p50_ms keeps it)
//   MouthToEar_OurEar a Node client's tone burst to what our client hands the sound server, less
//                     the sound server's own delay (the Node ear has none: it counts decoded
//                     frames), measured beside the call with bursts played into the null sink
//                     as our speaker plays (rig_p50_ms); with_rig_p50_ms is what the null sink's
//                     monitor hears. A Node ear in the same room hears the same bursts at the
//                     same time (node_p50_ms, ratio_to_node): the mouth's and the room's share,
//                     which moves with the machine's load, is then the same for both. st_*_ms
//                     is where our ear spends it (VoiceStages.h)
//   Cpu720pCall       CPU of the client's process during a 60 s call, 720p video both ways
// Runs inside a private network namespace with the test's PulseAudio:
//   tests/support/netns-run -- tests/support/run-test --pulse -- build/bench/bench_media_client
// BENCH_SECONDS shortens the CPU window. The simulator runs as a process of its own, so its
// forwarding is not counted in either client's CPU.
#include "LiveKitPeer.h"
#include "Platform/Media/LiveKit/Gst.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Platform/Media/LiveKit/LiveKitRoom.h"
#include "TestSupport.h"
#include "VoiceStages.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonArray>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QVideoSink>

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace livekit_testing;

namespace {

// Ten bursts.
constexpr int kMouthToEarMs = 10 * PulseRig::kBurstPeriodMs;

// The simulator as its own process, gathering on the namespace's addresses.
class SimProcess {
public:
  bool start() {
    QStringList args{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--origin-out"),
                     dir_.filePath(QStringLiteral("origin"))};
    for (const QString& a : namespaceAddresses())
      args << QStringLiteral("--media-address") << a;
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(process_);
    process_.start(QStringLiteral(VANTIK_SIM_BINARY), args);
    QFile f(dir_.filePath(QStringLiteral("origin")));
    if (!QTest::qWaitFor([&] { return f.exists() && f.size() > 0; }, 10000) || !f.open(QIODevice::ReadOnly))
      return false;
    origin_ = QUrl(QString::fromUtf8(f.readAll()).trimmed());
    return origin_.isValid();
  }
  ~SimProcess() {
    process_.terminate();
    process_.waitForFinished(5000);
  }
  QUrl origin() const { return origin_; }
  QString wsUrl() const {
    QUrl u = origin_;
    u.setScheme(QStringLiteral("ws"));
    return u.toString(QUrl::StripTrailingSlash);
  }
  QString token(const QString& room, const QString& identity) {
    QNetworkAccessManager net;
    QNetworkRequest r(origin_.resolved(QUrl(QStringLiteral("/__sim/media/token"))));
    r.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = net.post(
        r, QJsonDocument(QJsonObject{{QStringLiteral("room"), room}, {QStringLiteral("identity"), identity}}).toJson());
    (void)QTest::qWaitFor([&] { return reply->isFinished(); }, 10000);
    const QString token = QJsonDocument::fromJson(reply->readAll()).object().value(QStringLiteral("token")).toString();
    reply->deleteLater();
    return token;
  }

private:
  QTemporaryDir dir_;
  QProcess process_;
  QUrl origin_;
};

double selfCpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(qint64 pid) {
  QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!f.open(QIODevice::ReadOnly))
    return 0;
  const QByteArray s = f.readAll();
  const QList<QByteArray> fields = s.mid(s.lastIndexOf(')') + 2).split(' ');
  return (fields.value(11).toDouble() + fields.value(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

double at(std::vector<double> v, double q) {
  if (v.empty())
    return -1;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
}

// Each onset's delay past the burst it belongs to (bursts are further apart than any delay),
// within `window` ms of it.
QMap<double, double> delaysByBurst(const QList<double>& bursts, const QList<double>& onsets,
                                   double window = PulseRig::kBurstPeriodMs) {
  QMap<double, double> out;
  for (double t : onsets) {
    double best = -1;
    for (double b : bursts)
      if (b <= t && t - b < window)
        best = b;
    if (best > 0 && !out.contains(best))
      out.insert(best, t - best);
  }
  return out;
}

QList<double> onsetTimes(const QList<QJsonObject>& onsets) {
  QList<double> out;
  for (const QJsonObject& o : onsets)
    out << o.value(QStringLiteral("at")).toDouble();
  return out;
}

std::vector<double> delaysOf(const QList<double>& bursts, const QList<QJsonObject>& onsets) {
  const QMap<double, double> byBurst = delaysByBurst(bursts, onsetTimes(onsets));
  return std::vector<double>(byBurst.cbegin(), byBurst.cend());
}

// The sound server buffer our speaker asks for (its pulsesink's settings).
QString speakerBuffer() {
  const QString speaker = MediaDevices{}.speaker;
  return speaker.mid(speaker.indexOf(QLatin1Char(' ')) + 1);
}

MediaDevices benchDevices() {
  MediaDevices d;
  d.camera = QStringLiteral(
      "videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=1280,height=720,framerate=30/1");
  return d;
}

bool ready(benchmark::State& state) {
  if (namespaceAddresses().isEmpty() || !canRunVisitor()) {
    state.SkipWithError("run inside tests/support/netns-run with tests/support/run-test --pulse, node installed");
    return false;
  }
  return true;
}

// Joins `room` and waits for the first remote audio: the ms it took, or -1.
double joinToFirstAudio(media::MediaRoom& room, const QString& wsUrl, const QString& token) {
  auto* client = static_cast<LiveKitRoom*>(&room);
  QElapsedTimer t;
  t.start();
  testing::run(room.join(wsUrl, token, media::ConnectOptions{}, media::RoomOptions{}));
  if (!QTest::qWaitFor([&] { return client->remoteAudioBuffers() > 0; }, 20000))
    return -1;
  return double(t.nsecsElapsed()) / 1e6;
}

// The first join of the process is the one a person waits for at the first call.
void reportJoins(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["first_ms"] = ms.empty() ? 0 : ms.front();
  state.counters["p50_ms"] = at(ms, 0.5);
  state.counters["max_ms"] = at(ms, 1);
}

// The simulator and the sound server our client uses.
struct BenchRoom {
  SimProcess sim;
  PulseRig pulse;
  bool start() {
    if (!sim.start())
      return false;
    pulse.setUp();
    return true;
  }
};

// The same with a visitor speaking in `room`, for our client to join.
struct SpeakingRoom : BenchRoom {
  Visitor visitor;
  bool start(const QString& room) {
    if (!BenchRoom::start())
      return false;
    visitor.start(sim.origin(), room, QStringLiteral("visitor:1"), {QStringLiteral("--tone"), QStringLiteral("660")});
    return visitor.waitForEvent(QStringLiteral("publishedOwn")).has_value();
  }
};

// Each stage's share of the delay (medians over the bursts heard), from the mouth's bursts,
// the probes on our voice path and what the speaker's monitor heard less the rig's own delay.
void reportStages(benchmark::State& state, const QList<double>& mouth, const QList<VoiceStages::Burst>& seen,
                  const QMap<double, double>& heard, double rigMs) {
  std::vector<double> net, jitter, decode, mix, toSink, sink, sinkHold, jitterWait, told;
  for (const VoiceStages::Burst& b : seen) {
    double burst = -1;
    for (double m : mouth)
      if (m <= b.decoded && b.decoded - m < PulseRig::kBurstPeriodMs / 2)
        burst = m;
    if (burst < 0 || b.arrival < 0)
      continue;
    net.push_back(b.arrival - burst);
    jitter.push_back(b.decoder - b.arrival);
    decode.push_back(b.decoded - b.decoder);
    mix.push_back(b.mixed - b.decoded);
    toSink.push_back(b.sink - b.mixed);
    if (heard.contains(burst))
      sink.push_back(burst + heard.value(burst) - rigMs - b.sink);
    sinkHold.push_back(b.sinkHoldMs);
    jitterWait.push_back(b.jitterMs);
    told.push_back(b.sinkLatencyMs);
  }
  state.counters["st_net_ms"] = at(net, 0.5);
  state.counters["st_jitter_ms"] = at(jitter, 0.5);
  state.counters["st_decode_ms"] = at(decode, 0.5);
  state.counters["st_mix_ms"] = at(mix, 0.5);
  state.counters["st_to_sink_ms"] = at(toSink, 0.5);
  state.counters["st_sink_ms"] = at(sink, 0.5);
  state.counters["sink_clock_hold_ms"] = at(sinkHold, 0.5);
  state.counters["jitter_latency_ms"] = at(jitterWait, 0.5);
  state.counters["sink_told_latency_ms"] = at(told, 0.5);
  // Burst by burst: each stage's ms past the one before, then the running time less the
  // buffer's time at the jitter buffer's input and output, the decoder, the mix and the sink.
  for (const VoiceStages::Burst& b : seen)
    QTextStream(stderr) << QStringLiteral("voice: jitter +%1 decode +%2 mix +%3 sink +%4 (jb %5 ms, told %6 ms); "
                                          "lags %7 %8 %9 %10 %11")
                               .arg(b.decoder - b.arrival)
                               .arg(b.decoded - b.decoder)
                               .arg(b.mixed - b.decoded)
                               .arg(b.sink - b.mixed)
                               .arg(b.jitterMs)
                               .arg(b.sinkLatencyMs)
                               .arg(b.arrivalLag, 0, 'f', 1)
                               .arg(b.releaseLag, 0, 'f', 1)
                               .arg(b.decodedLag, 0, 'f', 1)
                               .arg(b.mixedLag, 0, 'f', 1)
                               .arg(b.sinkLag, 0, 'f', 1)
                        << Qt::endl;
}

// When each of a Node client's bursts began.
QList<double> burstTimes(Visitor& mouth) {
  QList<double> out;
  for (const QJsonObject& b : mouth.all(QStringLiteral("burst")))
    out << b.value(QStringLiteral("at")).toDouble();
  return out;
}

} // namespace

static void BM_JoinToFirstAudio_Ours(benchmark::State& state) {
  if (!ready(state))
    return;
  SpeakingRoom r;
  if (!r.start(QStringLiteral("join")))
    return state.SkipWithError("the simulator or the visitor did not start");
  LiveKitPlatform platform{LiveKitPlatform::Settings{benchDevices(), {}}};
  // As in the app, where a workspace with calls prepares the media stack when it opens.
  platform.prepare();
  if (!QTest::qWaitFor([] { return lkgst::warmedUp(); }, 30000))
    return state.SkipWithError("the media stack did not load");
  std::vector<double> ms;
  for (auto _ : state) {
    auto room = platform.createRoom();
    const double elapsed =
        joinToFirstAudio(*room, r.sim.wsUrl(), r.sim.token(QStringLiteral("join"), QStringLiteral("operator:bench")));
    if (elapsed < 0)
      return state.SkipWithError("no remote audio");
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    testing::run(room->leave());
    QTest::qWait(500);
  }
  reportJoins(state, ms);
}
BENCHMARK(BM_JoinToFirstAudio_Ours)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// A new process's first join, with nothing loaded before it: what the first call of a
// launch waits for when the warm-up has not run yet.
static int coldJoin(const QString& wsUrl, const QString& token) {
  LiveKitPlatform platform{LiveKitPlatform::Settings{benchDevices(), {}}};
  auto room = platform.createRoom();
  const double elapsed = joinToFirstAudio(*room, wsUrl, token);
  if (elapsed < 0)
    return 1;
  QTextStream(stdout) << "cold_join_ms " << elapsed << Qt::endl;
  testing::run(room->leave());
  return 0;
}

static void BM_JoinToFirstAudio_OursCold(benchmark::State& state) {
  if (!ready(state))
    return;
  SpeakingRoom r;
  if (!r.start(QStringLiteral("cold")))
    return state.SkipWithError("the simulator or the visitor did not start");
  std::vector<double> ms;
  for (auto _ : state) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VANTIK_BENCH_COLD_JOIN"), r.sim.wsUrl());
    env.insert(QStringLiteral("VANTIK_BENCH_COLD_TOKEN"),
               r.sim.token(QStringLiteral("cold"), QStringLiteral("operator:cold%1").arg(ms.size())));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
      return state.SkipWithError("the cold join failed");
    const double elapsed = child.readAllStandardOutput().trimmed().split(' ').value(1).toDouble();
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  reportJoins(state, ms);
}
BENCHMARK(BM_JoinToFirstAudio_OursCold)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_JoinToFirstAudio_NodeClients(benchmark::State& state) {
  if (!ready(state))
    return;
  SimProcess sim;
  if (!sim.start())
    return state.SkipWithError("the simulator did not start");
  Visitor publisher;
  publisher.start(sim.origin(), QStringLiteral("join"), QStringLiteral("visitor:1"),
                  {QStringLiteral("--tone"), QStringLiteral("660")});
  publisher.waitForEvent(QStringLiteral("publishedOwn"));
  std::vector<double> ms;
  int n = 0;
  for (auto _ : state) {
    Visitor joiner;
    joiner.start(sim.origin(), QStringLiteral("join"), QStringLiteral("peer:%1").arg(++n));
    const std::optional<QJsonObject> first = joiner.waitForEvent(QStringLiteral("firstAudio"));
    if (!first)
      return state.SkipWithError("no remote audio");
    const double elapsed = first->value(QStringLiteral("afterConnectMs")).toDouble();
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    joiner.leave();
  }
  reportJoins(state, ms);
}
BENCHMARK(BM_JoinToFirstAudio_NodeClients)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

static void BM_MouthToEar_Ours(benchmark::State& state) {
  if (!ready(state))
    return;
  SimProcess sim;
  if (!sim.start())
    return state.SkipWithError("the simulator did not start");
  PulseRig pulse;
  pulse.setUp();
  LiveKitPlatform platform{LiveKitPlatform::Settings{benchDevices(), {}}};
  for (auto _ : state) {
    auto room = platform.createRoom();
    testing::run(room->join(sim.wsUrl(), sim.token(QStringLiteral("m2e"), QStringLiteral("operator:bench")),
                            media::ConnectOptions{}, media::RoomOptions{}));
    testing::run(room->setMicrophoneEnabled(true));
    Visitor ear;
    ear.start(sim.origin(), QStringLiteral("m2e"), QStringLiteral("visitor:1"), {QStringLiteral("--onsets")});
    ear.waitForEvent(QStringLiteral("joined"));
    QTest::qWait(2000);
    // The fake microphone's own delay is measured beside the call and taken off each burst.
    pulse.listenToMicrophone();
    pulse.playTone(1000, true);
    QTest::qWait(kMouthToEarMs);
    pulse.stopTone();
    pulse.stopListening();
    const QMap<double, double> raw = delaysByBurst(pulse.burstStarts(), onsetTimes(ear.all(QStringLiteral("onset"))));
    const QMap<double, double> rig = delaysByBurst(pulse.burstStarts(), pulse.microphoneOnsets());
    std::vector<double> delays, rigDelays, rawDelays;
    for (auto it = raw.cbegin(); it != raw.cend(); ++it) {
      rawDelays.push_back(it.value());
      if (rig.contains(it.key())) {
        rigDelays.push_back(rig.value(it.key()));
        delays.push_back(it.value() - rig.value(it.key()));
      }
    }
    state.counters["p50_ms"] = at(delays, 0.5);
    state.counters["p99_ms"] = at(delays, 0.99);
    state.counters["rig_p50_ms"] = at(rigDelays, 0.5);
    state.counters["with_rig_p50_ms"] = at(rawDelays, 0.5);
    state.counters["bursts"] = double(pulse.burstStarts().size());
    state.counters["heard"] = double(delays.size());
    ear.leave();
    testing::run(room->leave());
  }
}
BENCHMARK(BM_MouthToEar_Ours)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_MouthToEar_OurEar(benchmark::State& state) {
  if (!ready(state))
    return;
  BenchRoom r;
  if (!r.start())
    return state.SkipWithError("the simulator did not start");
  SimProcess& sim = r.sim;
  PulseRig& pulse = r.pulse;
  LiveKitPlatform platform{LiveKitPlatform::Settings{benchDevices(), {}}};
  for (auto _ : state) {
    auto room = platform.createRoom();
    auto* client = static_cast<LiveKitRoom*>(room.get());
    testing::run(room->join(sim.wsUrl(), sim.token(QStringLiteral("ear"), QStringLiteral("operator:bench")),
                            media::ConnectOptions{}, media::RoomOptions{}));
    pulse.listenToSpeaker();
    // A Node ear beside ours hears the same bursts at the same time: the mouth's and the
    // room's share (and the machine's load) is the same for both.
    Visitor nodeEar;
    nodeEar.start(sim.origin(), QStringLiteral("ear"), QStringLiteral("peer:1"), {QStringLiteral("--onsets")});
    nodeEar.waitForEvent(QStringLiteral("joined"));
    Visitor mouth;
    mouth.start(sim.origin(), QStringLiteral("ear"), QStringLiteral("visitor:1"), {QStringLiteral("--bursts")});
    (void)QTest::qWaitFor([&] { return client->remoteAudioBuffers() > 0; }, 20000);
    VoiceStages stages;
    if (!stages.attach(client->subscriberPipeline()))
      QTextStream(stderr) << "not every stage of the voice could be probed" << Qt::endl;
    // The rig's bursts halfway between the visitor's, into the same null sink.
    (void)mouth.waitForEvent(QStringLiteral("burst"));
    QTest::qWait(PulseRig::kBurstPeriodMs / 2);
    pulse.playTone(1000, true, QStringLiteral("pulsesink device=nullsink sync=false ") + speakerBuffer());
    QTest::qWait(kMouthToEarMs + 2000);
    pulse.stopTone();
    pulse.stopListening();
    const QList<double> bursts = burstTimes(mouth);
    // Each within half a period of its burst: the other's bursts fall in the other half.
    const QMap<double, double> heard = delaysByBurst(bursts, pulse.microphoneOnsets(), PulseRig::kBurstPeriodMs / 2);
    const std::vector<double> delays(heard.cbegin(), heard.cend());
    const QMap<double, double> rig =
        delaysByBurst(pulse.burstStarts(), pulse.microphoneOnsets(), PulseRig::kBurstPeriodMs / 2);
    const std::vector<double> rigDelays(rig.cbegin(), rig.cend());
    state.counters["p50_ms"] = at(delays, 0.5) - at(rigDelays, 0.5);
    const double node = at(delaysOf(bursts, nodeEar.all(QStringLiteral("onset"))), 0.5);
    state.counters["node_p50_ms"] = node;
    state.counters["ratio_to_node"] = node > 0 ? (at(delays, 0.5) - at(rigDelays, 0.5)) / node : -1;
    state.counters["p99_ms"] = at(delays, 0.99) - at(rigDelays, 0.5);
    state.counters["rig_p50_ms"] = at(rigDelays, 0.5);
    state.counters["with_rig_p50_ms"] = at(delays, 0.5);
    state.counters["bursts"] = double(bursts.size());
    state.counters["heard"] = double(delays.size());
    // What GStreamer reports for the playback (jitter buffers, mix and sink), and where.
    state.counters["pipeline_latency_ms"] = client->subscriberLatencyMs();
    state.counters["speaker_drops"] = double(client->speakerDrops());
    reportStages(state, bursts, stages.bursts(), heard, at(rigDelays, 0.5));
    state.counters["silence_lag_ms"] = at(stages.silenceLags(), 0.5);
    state.counters["mix_out_lag_ms"] = at(stages.mixLags(), 0.5);
    for (const auto& [element, ms] : client->playbackLatencies())
      QTextStream(stderr) << "latency at the output of " << element << ": " << ms << " ms" << Qt::endl;
    mouth.leave();
    nodeEar.leave();
    testing::run(room->leave());
  }
}
BENCHMARK(BM_MouthToEar_OurEar)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_MouthToEar_NodeClients(benchmark::State& state) {
  if (!ready(state))
    return;
  SimProcess sim;
  if (!sim.start())
    return state.SkipWithError("the simulator did not start");
  for (auto _ : state) {
    Visitor ear;
    ear.start(sim.origin(), QStringLiteral("m2e"), QStringLiteral("visitor:1"), {QStringLiteral("--onsets")});
    ear.waitForEvent(QStringLiteral("joined"));
    Visitor mouth;
    mouth.start(sim.origin(), QStringLiteral("m2e"), QStringLiteral("peer:1"), {QStringLiteral("--bursts")});
    QTest::qWait(kMouthToEarMs + 2000);
    const QList<double> bursts = burstTimes(mouth);
    const std::vector<double> delays = delaysOf(bursts, ear.all(QStringLiteral("onset")));
    state.counters["p50_ms"] = at(delays, 0.5);
    state.counters["p99_ms"] = at(delays, 0.99);
    state.counters["bursts"] = double(bursts.size());
    state.counters["heard"] = double(delays.size());
    mouth.leave();
    ear.leave();
  }
}
BENCHMARK(BM_MouthToEar_NodeClients)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_Cpu720pCall_Ours(benchmark::State& state) {
  if (!ready(state))
    return;
  const double seconds =
      qEnvironmentVariableIntValue("BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_SECONDS") : 60;
  SimProcess sim;
  if (!sim.start())
    return state.SkipWithError("the simulator did not start");
  PulseRig pulse;
  pulse.setUp();
  pulse.playTone(440);
  LiveKitPlatform platform{LiveKitPlatform::Settings{benchDevices(), {}}};
  for (auto _ : state) {
    auto room = platform.createRoom();
    auto* client = static_cast<LiveKitRoom*>(room.get());
    testing::run(room->join(sim.wsUrl(), sim.token(QStringLiteral("cpu"), QStringLiteral("operator:bench")),
                            media::ConnectOptions{}, media::RoomOptions{}));
    testing::run(room->setMicrophoneEnabled(true));
    testing::run(room->setCameraEnabled(true));
    Visitor other;
    other.start(
        sim.origin(), QStringLiteral("cpu"), QStringLiteral("visitor:1"),
        {QStringLiteral("--tone"), QStringLiteral("660"), QStringLiteral("--video"), QStringLiteral("1280x720")});
    // The remote picture and our preview are shown, as the call window does.
    QVideoSink remote;
    QVideoSink preview;
    client->localCameraTrack()->addVideoSink(&preview);
    std::shared_ptr<LiveKitTrack> video;
    (void)QTest::qWaitFor(
        [&] {
          for (const media::Participant& p : room->remoteParticipants())
            for (const media::TrackPublication& t : p.videoTracks)
              if (t.track)
                video = std::dynamic_pointer_cast<LiveKitTrack>(t.track);
          return video != nullptr;
        },
        20000);
    if (!video)
      return state.SkipWithError("no remote video");
    video->addVideoSink(&remote);
    QTest::qWait(3000);
    // The frames of our camera the other side decoded.
    const auto sentFrames = [&other] {
      const std::optional<QJsonObject> s = other.lastStats();
      for (const QJsonValue& t : s ? s->value(QStringLiteral("tracks")).toArray() : QJsonArray())
        if (t[QStringLiteral("kind")].toString() == QLatin1String("video"))
          return t[QStringLiteral("frames")].toDouble();
      return 0.0;
    };
    const double cpu0 = selfCpuSeconds();
    const qint64 shown0 = video->framesShown();
    const double sent0 = sentFrames();
    QTest::qWait(int(seconds * 1000));
    const double cpu1 = selfCpuSeconds();
    state.counters["cpu_percent"] = (cpu1 - cpu0) * 100 / seconds;
    state.counters["remote_fps"] = double(video->framesShown() - shown0) / seconds;
    state.counters["sent_fps"] = (sentFrames() - sent0) / seconds;
    // On a clean link the signalling never has to be resumed or joined again.
    state.counters["resumes"] = client->resumes() + client->rejoins();
    video->removeVideoSink(&remote);
    other.leave();
    testing::run(room->leave());
  }
}
BENCHMARK(BM_Cpu720pCall_Ours)->Iterations(1)->Unit(benchmark::kSecond);

static void BM_Cpu720pCall_NodeClients(benchmark::State& state) {
  if (!ready(state))
    return;
  const double seconds =
      qEnvironmentVariableIntValue("BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("BENCH_SECONDS") : 60;
  SimProcess sim;
  if (!sim.start())
    return state.SkipWithError("the simulator did not start");
  for (auto _ : state) {
    const QStringList media{QStringLiteral("--tone"), QStringLiteral("660"), QStringLiteral("--video"),
                            QStringLiteral("1280x720")};
    Visitor measured;
    measured.start(sim.origin(), QStringLiteral("cpu"), QStringLiteral("peer:1"), media);
    Visitor other;
    other.start(sim.origin(), QStringLiteral("cpu"), QStringLiteral("visitor:1"), media);
    (void)measured.waitForTrack(QStringLiteral("visitor:1"), QStringLiteral("video"),
                                [](const QJsonObject& t) { return t[QStringLiteral("frames")].toInt() > 30; });
    QTest::qWait(3000);
    const qint64 id = measured.processId();
    const double cpu0 = processCpuSeconds(id);
    QTest::qWait(int(seconds * 1000));
    const double cpu1 = processCpuSeconds(id);
    state.counters["cpu_percent"] = (cpu1 - cpu0) * 100 / seconds;
    other.leave();
    measured.leave();
  }
}
BENCHMARK(BM_Cpu720pCall_NodeClients)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("VANTIK_BENCH_COLD_JOIN"))
    return coldJoin(qEnvironmentVariable("VANTIK_BENCH_COLD_JOIN"), qEnvironmentVariable("VANTIK_BENCH_COLD_TOKEN"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
