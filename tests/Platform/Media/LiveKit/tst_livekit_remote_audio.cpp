// The remote audio of a call with three visitors (LiveKit's Node client, each with a tone of
// its own): when one visitor's link goes down for 5 s (its own network namespace, its veth
// taken down), our client keeps playing the other two throughout, and the third comes back
// when its link does. And on a jittery, lossy link our jitter buffers wait as long as the link
// needs, the video's long enough for resends without holding the voice back. Inside the
// test's private network namespace, with its PulseAudio.
#include "BackendSim.h"
#include "LiveKitPeer.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Platform/Media/LiveKit/LiveKitRoom.h"
#include "TestSupport.h"
#include "media/MediaServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <atomic>
#include <csignal>

using namespace livekit_testing;

namespace {

const QString kOperator = QStringLiteral("operator:u-owner");
const QString kStalledLink = QStringLiteral("vkc");
constexpr int kLinkNet = 9; // 10.77.9.1 here, 10.77.9.2 in the visitor's namespace
const QString kLinkHere = QStringLiteral("10.77.9.1");
// The visitors' own processes are held back for up to ~1.5 s on a loaded machine.
constexpr int kToneLeadMs = 2000;
// The longest gap a visitor's own process, held back by the load, leaves in its stream.
constexpr qint64 kLongestOwnGapMs = 1000;

// The simulator listens on loopback only: a visitor in a namespace of its own reaches it
// through this relay, over its one link.
class Relay : public QObject {
public:
  explicit Relay(quint16 target) : target_(target) {
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* in = server_.nextPendingConnection()) {
        auto* out = new QTcpSocket(in);
        connect(in, &QTcpSocket::readyRead, out, [in, out] { out->write(in->readAll()); });
        connect(out, &QTcpSocket::readyRead, in, [in, out] { in->write(out->readAll()); });
        connect(out, &QTcpSocket::connected, out, [in, out] { out->write(in->readAll()); });
        connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
        connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
        out->connectToHost(QHostAddress::LocalHost, target_);
      }
    });
  }
  bool listen() { return server_.listen(QHostAddress::AnyIPv4); }
  quint16 port() const { return server_.serverPort(); }

private:
  QTcpServer server_;
  quint16 target_;
};

// Takes the visitor's end of its link down or up, in its namespace: this end's address stays
// (the others' connections may run over it, as every address here is local to them).
bool link(qint64 visitorPid, bool up) {
  QProcess ip;
  ip.start(QStringLiteral("nsenter"),
           {QStringLiteral("--net=/proc/%1/ns/net").arg(visitorPid), QStringLiteral("ip"), QStringLiteral("link"),
            QStringLiteral("set"), kStalledLink + QStringLiteral("-c"),
            up ? QStringLiteral("up") : QStringLiteral("down")});
  return ip.waitForFinished(5000) && ip.exitCode() == 0;
}

// What reaches our subscriber stands still for `holdMs` every `everyMs` (a link that queues
// packets and then lets them through at once), in user space: the kernel here has no netem.
class StallingLink {
public:
  StallingLink(GstElement* pipeline, int everyMs, int holdMs) {
    state_->everyUs = everyMs * 1000;
    state_->holdUs = holdMs * 1000;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
      auto* e = GST_ELEMENT(g_value_get_object(&item));
      GstElementFactory* f = gst_element_get_factory(e);
      if (f && g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), "nicesrc"))
        if (GstPad* pad = gst_element_get_static_pad(e, "src"))
          // The probe keeps its own share: it may be asleep when the link goes.
          probes_.append(
              {pad, gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST),
                                      onPacket, new std::shared_ptr<State>(state_),
                                      [](gpointer p) { delete static_cast<std::shared_ptr<State>*>(p); })});
      g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
  }
  ~StallingLink() {
    for (const auto& [pad, id] : std::as_const(probes_)) {
      gst_pad_remove_probe(pad, id);
      gst_object_unref(pad);
    }
  }
  bool installed() const { return !probes_.isEmpty(); }
  int stalls() const { return state_->stalls.load(); }

private:
  struct State {
    gint64 everyUs = 0;
    gint64 holdUs = 0;
    gint64 next = 0; // the streaming thread's
    std::atomic<int> stalls{0};
  };
  static GstPadProbeReturn onPacket(GstPad*, GstPadProbeInfo*, gpointer data) {
    State& s = **static_cast<std::shared_ptr<State>*>(data);
    const gint64 now = g_get_monotonic_time();
    if (s.next == 0)
      s.next = now + s.everyUs;
    if (now >= s.next) {
      g_usleep(gulong(s.holdUs));
      s.next = g_get_monotonic_time() + s.everyUs;
      ++s.stalls;
    }
    return GST_PAD_PROBE_OK;
  }
  std::shared_ptr<State> state_ = std::make_shared<State>();
  QList<std::pair<GstPad*, gulong>> probes_;
};

// Our client and one visitor in a room of the simulator, in this process.
struct OneVisitorCall {
  testing::SimFixture fixture;
  sim::media::MediaServer* server = sim::media::MediaServer::of(fixture.sim());
  PulseRig pulse;
  Visitor visitor;
  LiveKitPlatform platform;
  std::shared_ptr<media::MediaRoom> room = platform.createRoom();
  LiveKitRoom* client = static_cast<LiveKitRoom*>(room.get());
  QString name;

  explicit OneVisitorCall(const QString& roomName) : name(roomName) { server->setLocalAddresses(namespaceAddresses()); }
  ~OneVisitorCall() {
    visitor.stop();
    testing::run(room->leave());
  }
  bool visitorStarts(const QStringList& options) {
    return visitor.start(fixture.origin(), name, QStringLiteral("visitor:1"), options);
  }
  bool visitorPublishes(const QStringList& options) {
    return visitorStarts(options) && visitor.waitForEvent(QStringLiteral("publishedOwn"), 30000).has_value();
  }
  void join() {
    QUrl url = fixture.origin();
    url.setScheme(QStringLiteral("ws"));
    testing::run(room->join(url.toString(QUrl::StripTrailingSlash),
                            server->mintToken(name, kOperator, QStringLiteral("Sara"), 600), media::ConnectOptions{},
                            media::RoomOptions{}));
  }
};

quint64 lateAudioPackets(LiveKitRoom& client) {
  quint64 late = 0;
  for (const JitterBuffers::Stream& s : client.receiveStreams())
    if (!s.video)
      late += s.late;
  return late;
}

} // namespace

class TestLiveKitRemoteAudio : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    if (namespaceAddresses().isEmpty())
      QSKIP("needs the private network namespace of support/netns-run");
    if (!canRunVisitor())
      QSKIP("@livekit/rtc-node is not installed (scripts/setup)");
  }

  void aStalledVisitorSilencesNoOther() {
    testing::SimFixture fixture;
    sim::media::MediaServer* server = sim::media::MediaServer::of(fixture.sim());
    server->setLocalAddresses(namespaceAddresses() + QStringList{kLinkHere});
    Relay relay(fixture.sim().port());
    QVERIFY(relay.listen());
    PulseRig pulse;
    QVERIFY(pulse.setUp());
    QVERIFY(pulse.record());
    const QString name = QStringLiteral("room-three");
    struct Guest {
      QString identity;
      int hz;
      Visitor visitor;
    };
    Guest guests[3] = {{QStringLiteral("visitor:a"), 500, {}},
                       {QStringLiteral("visitor:b"), 700, {}},
                       {QStringLiteral("visitor:c"), 900, {}}};
    Guest& stalled = guests[2];
    // The one whose link goes down first: its link is made with it.
    stalled.visitor.setWrapper({QStringLiteral(VANTIK_SOURCE_DIR "/tests/support/netns-child"), kStalledLink,
                                QString::number(kLinkNet), QStringLiteral("--")});
    QUrl viaRelay;
    viaRelay.setScheme(QStringLiteral("http"));
    viaRelay.setHost(kLinkHere);
    viaRelay.setPort(relay.port());
    QVERIFY(stalled.visitor.start(
        viaRelay, name, stalled.identity,
        {QStringLiteral("--tone"), QString::number(stalled.hz), QStringLiteral("--signal-at-origin")}));
    QVERIFY(stalled.visitor.waitForEvent(QStringLiteral("publishedOwn"), 30000));

    LiveKitPlatform platform;
    std::shared_ptr<media::MediaRoom> room = platform.createRoom();
    QUrl url = fixture.origin();
    url.setScheme(QStringLiteral("ws"));
    testing::run(room->join(url.toString(QUrl::StripTrailingSlash),
                            server->mintToken(name, kOperator, QStringLiteral("Sara"), 600), media::ConnectOptions{},
                            media::RoomOptions{}));
    const auto cleanUp = qScopeGuard([&] {
      link(stalled.visitor.processId(), true);
      for (Guest& g : guests)
        g.visitor.stop();
      testing::run(room->leave());
    });
    for (Guest& g : guests) {
      if (&g == &stalled)
        continue;
      // Kept ahead, so a visitor process the load holds back is not heard as a gap in our mix.
      QVERIFY(g.visitor.start(
          fixture.origin(), name, g.identity,
          {QStringLiteral("--tone"), QString::number(g.hz), QStringLiteral("--lead"), QString::number(kToneLeadMs)}));
      QVERIFY(g.visitor.waitForEvent(QStringLiteral("publishedOwn"), 30000));
    }

    // All three are heard in the mix; their levels there are the measure of what follows.
    double level[3] = {};
    const auto levels = [&] {
      QStringList out;
      for (const Guest& g : guests)
        out << QStringLiteral("%1 Hz: %2").arg(g.hz).arg(pulse.recordedLevel(g.hz), 0, 'f', 0);
      return out.join(QStringLiteral(", "));
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   for (int i = 0; i < 3; ++i)
                     level[i] = pulse.recordedLevel(guests[i].hz);
                   return level[0] > 500 && level[1] > 500 && level[2] > 500;
                 },
                 40000),
             qPrintable(levels()));

    // The link goes down for 5 s: the other two are heard all the while. A loaded machine may
    // hold one visitor's own sending back for a moment, a short gap in that stream alone while
    // the other plays in full; a mix held back by the stalled input silences both at once, and
    // a stream it dropped stays silent.
    QVERIFY(link(stalled.visitor.processId(), false));
    QElapsedTimer down;
    down.start();
    QStringList silent;
    qint64 quietSince[2] = {-1, -1};
    while (down.elapsed() < 5000) {
      QTest::qWait(100);
      const qint64 now = down.elapsed();
      bool quiet[2] = {};
      for (int i = 0; i < 2; ++i) {
        quiet[i] = pulse.recordedLevel(guests[i].hz) < level[i] * 0.3;
        quietSince[i] = !quiet[i] ? -1 : quietSince[i] < 0 ? now : quietSince[i];
        if (quiet[i] && now - quietSince[i] >= kLongestOwnGapMs)
          silent << QStringLiteral("%1 ms: %2 Hz silent since %3 ms: %4")
                        .arg(now)
                        .arg(guests[i].hz)
                        .arg(quietSince[i])
                        .arg(levels());
      }
      if (quiet[0] && quiet[1])
        silent << QStringLiteral("%1 ms: both silent: %2").arg(now).arg(levels());
    }
    QVERIFY(link(stalled.visitor.processId(), true));
    for (int i = 0; i < 2 && !silent.isEmpty(); ++i)
      for (const QJsonObject& e : guests[i].visitor.all(QStringLiteral("heldBack")))
        silent
            << QStringLiteral("%1 Hz visitor held back %2 ms").arg(guests[i].hz).arg(e[QStringLiteral("ms")].toInt());
    QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QLatin1Char('\n'))));
    // And the third is heard again, with the other two.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   for (int i = 0; i < 3; ++i)
                     if (pulse.recordedLevel(guests[i].hz) <= level[i] * 0.3)
                       return false;
                   return true;
                 },
                 30000),
             qPrintable(levels()));
  }

  // The room sends us 3 % less than it should, and our link stands still for 100 ms every
  // second: packets held that long came too late for a fixed 40 ms buffer at every stall (each
  // one 20 ms of voice thrown away). The audio's buffer grows to the link's stalls, so that
  // after a few of them none is late any more; the voice goes on throughout.
  void aJitteryLinkLosesNoVoice() {
    OneVisitorCall c(QStringLiteral("room-jitter"));
    c.server->subscriberLoss = 0.03;
    PulseRig& pulse = c.pulse;
    QVERIFY(pulse.setUp());
    QVERIFY(pulse.record());
    QVERIFY(c.visitorPublishes(
        {QStringLiteral("--tone"), QStringLiteral("600"), QStringLiteral("--lead"), QString::number(kToneLeadMs)}));
    c.join();
    LiveKitRoom* client = c.client;
    QVERIFY2(QTest::qWaitFor([&] { return pulse.recordedLevel(600) > 500; }, 40000),
             qPrintable(QString::number(pulse.recordedLevel(600))));

    StallingLink link(client->subscriberPipeline(), 1000, 100);
    QVERIFY(link.installed());
    // Stalls go by until five in a row leave no late packet behind.
    QStringList seen;
    int calmSince = -1;
    quint64 lateBefore = lateAudioPackets(*client);
    int stallsBefore = link.stalls();
    const bool calm = QTest::qWaitFor(
        [&] {
          if (link.stalls() == stallsBefore)
            return false;
          // The stall's packets are through a few tens of ms after it.
          QTest::qWait(300);
          const quint64 late = lateAudioPackets(*client);
          stallsBefore = link.stalls();
          seen << QStringLiteral("stall %1: %2 late").arg(stallsBefore).arg(late - lateBefore);
          calmSince = late == lateBefore ? (calmSince < 0 ? stallsBefore : calmSince) : -1;
          lateBefore = late;
          return calmSince >= 0 && stallsBefore - calmSince >= 4;
        },
        40000);
    for (const JitterBuffers::Stream& s : client->receiveStreams())
      seen << QStringLiteral("%1 buffer: %2 ms, %3 late, %4 lost")
                  .arg(s.video ? QStringLiteral("video") : QStringLiteral("audio"))
                  .arg(s.latencyMs)
                  .arg(s.late)
                  .arg(s.lost);
    QVERIFY2(calm, qPrintable(seen.join(QLatin1Char('\n'))));
    QVERIFY2(pulse.recordedLevel(600) > 500, qPrintable(QString::number(pulse.recordedLevel(600))));
  }

  // The sound server stands still (stopped) while we join: the join is not held by the
  // speaker's opening (nor is the thread that runs it), and once the server goes on the
  // visitor is heard.
  void aStalledSoundServerHoldsNoJoin() {
    OneVisitorCall c(QStringLiteral("room-stalled-speaker"));
    QVERIFY(c.pulse.setUp());
    QFile pidFile(qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/pid"));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t soundServer = pid_t(pidFile.readAll().trimmed().toInt());
    QVERIFY(soundServer > 0);
    QVERIFY(c.visitorPublishes({QStringLiteral("--tone"), QStringLiteral("600")}));
    QVERIFY(::kill(soundServer, SIGSTOP) == 0);
    // Before the room is left: leaving waits for the speaker.
    const auto goOn = qScopeGuard([&] { ::kill(soundServer, SIGCONT); });
    c.join();
    QCOMPARE(c.room->connectionState(), media::ConnectionState::connected);
    QVERIFY(::kill(soundServer, SIGCONT) == 0);
    QVERIFY(QTest::qWaitFor([&] { return c.client->remoteAudioBuffers() > 0; }, 20000));
  }

  // A visitor with a camera: the video's buffer waits for what it asks again for, the voice's
  // stays short, and the sound is not held to the video's wait.
  void theVideoWaitsForResendsTheVoiceDoesNot() {
    OneVisitorCall c(QStringLiteral("room-kinds"));
    QVERIFY(c.pulse.setUp());
    QVERIFY(c.visitorStarts(
        {QStringLiteral("--tone"), QStringLiteral("600"), QStringLiteral("--video"), QStringLiteral("320x240")}));
    c.join();
    LiveKitRoom* client = c.client;
    const auto kinds = [&] {
      QStringList out;
      for (const JitterBuffers::Stream& s : client->receiveStreams())
        out << QStringLiteral("%1 %2 ms")
                   .arg(s.video ? QStringLiteral("video") : QStringLiteral("audio"))
                   .arg(s.latencyMs);
      return out.join(QStringLiteral(", "));
    };
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   int video = 0, audio = 0;
                   for (const JitterBuffers::Stream& s : client->receiveStreams())
                     ++(s.video ? video : audio);
                   return video == 1 && audio == 1 && client->remoteAudioBuffers() > 0;
                 },
                 40000),
             qPrintable(kinds()));
    guint voice = 0;
    for (const JitterBuffers::Stream& s : client->receiveStreams())
      if (s.video)
        QCOMPARE(s.latencyMs, JitterBuffers::kVideoMs);
      else
        voice = s.latencyMs;
    // (A loaded machine may have given the voice more, never as much as the video.)
    QVERIFY2(voice < JitterBuffers::kVideoMs, qPrintable(kinds()));
    // The sound waits for its own buffer, the mix and the speaker (about 90 ms), not the video's.
    QVERIFY2(QTest::qWaitFor([&] { return client->subscriberLatencyMs() > 0; }, 10000), "no latency");
    QVERIFY2(client->subscriberLatencyMs() < double(voice) + JitterBuffers::kVideoMs / 2,
             qPrintable(QStringLiteral("%1 ms: %2").arg(client->subscriberLatencyMs()).arg(kinds())));
  }
};

QTEST_MAIN(TestLiveKitRemoteAudio)
#include "tst_livekit_remote_audio.moc"
