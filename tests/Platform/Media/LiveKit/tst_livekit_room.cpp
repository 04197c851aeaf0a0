// Our room client against the simulator's LiveKit room with LiveKit's own Node client as the
// visitor, inside the test's private network namespace, with the test's PulseAudio: media both
// ways (the visitor hears our microphone's tone and sees our camera; the visitor's tone reaches
// the null sink and its pictures our video sink), mute, the visitor's departure, a dropped
// socket resumed, a lost session joined again, removal by the server, and the refusals (token,
// URL, TLS, a server that never answers). The capture permission is the device opening.
#include "BackendSim.h"
#include "Core/Config/TrustedCa.h"
#include "LiveKitPeer.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Platform/Media/LiveKit/LiveKitRoom.h"
#include "RoomJoin.h"
#include "TestSupport.h"
#include "media/MediaServer.h"

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>
#include <QVideoSink>

using namespace livekit_testing;

namespace {

const QString kOperator = QStringLiteral("operator:u-owner");
const QString kVisitor = QStringLiteral("visitor:42");
constexpr int kOurTone = 440;
constexpr int kVisitorTone = 660;

MediaDevices testDevices() {
  MediaDevices d;
  // No camera in a test machine: a moving test picture stands in for it.
  d.camera = QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=1280,height=720");
  return d;
}

media::ConnectOptions quickOptions() {
  media::ConnectOptions o;
  o.reconnectAttemptDelay = 0.2;
  o.reconnectMaxDelay = 1;
  return o;
}

const media::Participant* visitorOf(const QList<media::Participant>& all) {
  for (const media::Participant& p : all)
    if (p.identity == kVisitor)
      return &p;
  return nullptr;
}

std::shared_ptr<LiveKitTrack> remoteVideo(media::MediaRoom& room) {
  const QList<media::Participant> all = room.remoteParticipants();
  const media::Participant* v = visitorOf(all);
  if (!v || v->videoTracks.isEmpty())
    return nullptr;
  return std::dynamic_pointer_cast<LiveKitTrack>(v->videoTracks.first().track);
}

// A simulator room, our client in it as the operator (microphone and camera on), and the
// visitor joining with its tone and picture.
struct Call {
  testing::SimFixture fixture;
  sim::media::MediaServer* server = sim::media::MediaServer::of(fixture.sim());
  PulseRig pulse;
  LiveKitPlatform platform{LiveKitPlatform::Settings{testDevices(), {}}};
  std::shared_ptr<media::MediaRoom> room = platform.createRoom();
  LiveKitRoom* client = static_cast<LiveKitRoom*>(room.get());
  std::shared_ptr<RoomRecorder> events = std::make_shared<RoomRecorder>();
  Visitor visitor;
  QString name;
  QStringList tokens;

  explicit Call(const QString& roomName) : name(roomName) {
    server->setLocalAddresses(namespaceAddresses());
    room->addObserver(events);
  }
  ~Call() {
    visitor.stop();
    testing::run(room->leave());
    if (QTest::currentTestFailed())
      qWarning().noquote() << "events:" << events->lines.join(QStringLiteral(", ")) << "\nlog:\n" << testing::readLog();
  }
  QString url() const {
    QUrl u = fixture.origin();
    u.setScheme(QStringLiteral("ws"));
    return u.toString(QUrl::StripTrailingSlash);
  }
  QString token(const QString& identity = kOperator) {
    tokens << server->mintToken(name, identity, QStringLiteral("Sara"), 600);
    return tokens.last();
  }
  bool join(bool camera = true) {
    if (!pulse.setUp() || !pulse.playTone(kOurTone))
      return false;
    testing::run(room->join(url(), token(), quickOptions(), media::RoomOptions{}));
    testing::run(room->setMicrophoneEnabled(true));
    if (camera)
      testing::run(room->setCameraEnabled(true));
    return room->connectionState() == media::ConnectionState::connected;
  }
  bool visitorJoins() {
    return visitor.start(fixture.origin(), name, kVisitor,
                         {QStringLiteral("--tone"), QString::number(kVisitorTone), QStringLiteral("--video"),
                          QStringLiteral("640x360")}) &&
           visitor.waitForEvent(QStringLiteral("joined")).has_value();
  }
  // The visitor's own publications are made (its "publishedOwn" events). Until then its SDK
  // holds back every room event (a publish keeps its event lock), so waits for what the visitor
  // sees begin after this.
  bool visitorPublished(int ms = 60000) {
    for (const QString& kind : {QStringLiteral("audio"), QStringLiteral("video")})
      if (!visitor.waitFor(
              [&](const QJsonObject& e) {
                return e[QStringLiteral("event")].toString() == QLatin1String("publishedOwn") &&
                       e[QStringLiteral("kind")].toString() == kind;
              },
              ms))
        return false;
    return true;
  }
  bool visitorHearsUs(int ms = 20000) {
    return visitor
        .waitForTrack(
            kOperator, QStringLiteral("audio"),
            [](const QJsonObject& t) {
              return std::abs(t.value(QStringLiteral("tone")).toInt() - kOurTone) <= kOurTone * 3 / 100;
            },
            ms)
        .has_value();
  }
  qint64 visitorVideoFrames() {
    const std::optional<QJsonObject> s = visitor.lastStats();
    if (!s)
      return 0;
    for (const QJsonValue& t : s->value(QStringLiteral("tracks")).toArray())
      if (t[QStringLiteral("identity")].toString() == kOperator &&
          t[QStringLiteral("kind")].toString() == QLatin1String("video"))
        return t[QStringLiteral("frames")].toInteger();
    return 0;
  }
};

bool inNamespace() { return !namespaceAddresses().isEmpty(); }

// What the process holds: its threads and its open descriptors.
int entriesIn(const char* folder) {
  return int(
      QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}
int threads() { return entriesIn("/proc/self/task"); }
int descriptors() { return entriesIn("/proc/self/fd"); }

} // namespace

class TestLiveKitRoom : public QObject {
  Q_OBJECT

  QStringList tokens_;

private slots:
  void initTestCase() {
    if (!inNamespace())
      QSKIP("needs the private network namespace of support/netns-run");
    if (!canRunVisitor())
      QSKIP("@livekit/rtc-node is not installed (scripts/setup)");
  }

  void cleanupTestCase() {
    // The tokens never reach the log, not even in the failures.
    const QString log = testing::readLog();
    for (const QString& t : std::as_const(tokens_))
      QVERIFY(!log.contains(t.section(QLatin1Char('.'), 1, 2)));
  }

  void mediaFlowsBothWays() {
    Call c(QStringLiteral("room-both"));
    QVERIFY(c.join());
    tokens_ << c.tokens;
    QCOMPARE(c.client->signalUrl().path(), QStringLiteral("/rtc"));
    QVERIFY(c.events->has(QStringLiteral("published audio")));
    QVERIFY(c.events->has(QStringLiteral("published video")));
    const media::Participant self = c.room->localParticipant();
    QCOMPARE(self.identity, kOperator);
    QCOMPARE(self.audioTracks.size(), 1);
    QCOMPARE(self.videoTracks.size(), 1);
    QVERIFY(!self.videoTracks.first().muted);

    QVERIFY(c.pulse.record());
    QVERIFY(c.visitorJoins());
    // Each step waits for the one before it: on a busy machine the visitor takes its time to
    // publish, and only then can the room offer us its tracks.
    QVERIFY(c.visitorPublished());
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("subscribed visitor:42 video")); }, 20000));
    QVERIFY(c.events->has(QStringLiteral("connected visitor:42")));
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("subscribed visitor:42 audio")); }, 20000));

    // The visitor's picture reaches a video sink, at its size.
    const std::shared_ptr<LiveKitTrack> video = remoteVideo(*c.room);
    QVERIFY(video);
    QVideoSink sink;
    int frames = 0;
    QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) { frames += f.isValid(); });
    video->addVideoSink(&sink);
    QVERIFY(QTest::qWaitFor([&] { return frames >= 20; }, 20000));
    // At its size, or smaller when its encoder scales down under load; never stretched.
    const QSize size = sink.videoSize();
    QVERIFY2(size.width() > 0 && size.width() <= 640 && std::abs(size.width() * 9 - size.height() * 16) <= size.width(),
             qPrintable(QStringLiteral("%1x%2").arg(size.width()).arg(size.height())));
    // The visitor's tone is played into the default output (the null sink).
    QVERIFY(QTest::qWaitFor([&] { return std::abs(c.pulse.recordedTone() - kVisitorTone) <= kVisitorTone * 3 / 100; },
                            20000));
    QVERIFY(c.client->remoteAudioBuffers() > 0);
    // Heard live: what playback waits for (jitter buffer, mix, sound server) stays near the
    // link's own delay.
    const double latency = c.client->subscriberLatencyMs();
    QVERIFY2(latency > 0 && latency <= 150, qPrintable(QStringLiteral("%1 ms").arg(latency)));

    // The visitor hears our microphone's tone and sees our camera at 1280x720.
    QVERIFY(c.visitorHearsUs());
    QVERIFY(c.visitor
                .waitForTrack(kOperator, QStringLiteral("video"),
                              [](const QJsonObject& t) {
                                return t[QStringLiteral("frames")].toInt() >= 20 &&
                                       t[QStringLiteral("size")].toArray() == QJsonArray{1280, 720};
                              })
                .has_value());
    // Our own camera shows in its preview.
    QVideoSink preview;
    int previewFrames = 0;
    QObject::connect(&preview, &QVideoSink::videoFrameChanged,
                     [&](const QVideoFrame& f) { previewFrames += f.isValid(); });
    c.client->localCameraTrack()->addVideoSink(&preview);
    QVERIFY(QTest::qWaitFor([&] { return previewFrames >= 5; }, 10000));
    QCOMPARE(preview.videoSize(), QSize(1280, 720));
    // What the server forwarded: both of our tracks, to the one subscriber.
    const QJsonObject rooms = c.server->describe();
    QStringList ours;
    for (const QJsonValue& r : rooms[QStringLiteral("rooms")].toArray())
      for (const QJsonValue& p : r[QStringLiteral("participants")].toArray())
        if (p[QStringLiteral("identity")].toString() == kOperator)
          for (const QJsonValue& t : p[QStringLiteral("tracks")].toArray())
            if (t[QStringLiteral("forwarded_packets")].toDouble() > 20 && t[QStringLiteral("subscribers")].toInt() == 1)
              ours << t[QStringLiteral("mime_type")].toString();
    ours.sort();
    QVERIFY2(ours == (QStringList{QStringLiteral("audio/opus"), QStringLiteral("video/VP8")}),
             QJsonDocument(rooms).toJson().constData());
  }

  void muteIsSeenByTheVisitor() {
    Call c(QStringLiteral("room-mute"));
    QVERIFY(c.join());
    tokens_ << c.tokens;
    QVERIFY(c.visitorJoins());
    QVERIFY(c.visitorPublished());
    QVERIFY(c.visitorHearsUs());
    const QString micSid = c.room->localParticipant().audioTracks.first().sid;

    testing::run(c.room->setMicrophoneEnabled(false));
    QVERIFY(c.events->has(QStringLiteral("muted operator:u-owner audio")));
    QVERIFY(c.room->localParticipant().audioTracks.first().muted);
    QVERIFY(c.visitor.waitFor([&](const QJsonObject& e) {
      return e[QStringLiteral("event")].toString() == QLatin1String("muted") &&
             e[QStringLiteral("sid")].toString() == micSid;
    }));
    testing::run(c.room->setMicrophoneEnabled(true));
    QVERIFY(c.visitor.waitFor([&](const QJsonObject& e) {
      return e[QStringLiteral("event")].toString() == QLatin1String("unmuted") &&
             e[QStringLiteral("sid")].toString() == micSid;
    }));
    QVERIFY(c.visitorHearsUs());

    // The camera off: a muted publication (the visitor sees it), the device let go, the
    // picture back when it is on again.
    const QString cameraSid = c.room->localParticipant().videoTracks.first().sid;
    testing::run(c.room->setCameraEnabled(false));
    QVERIFY(c.room->localParticipant().videoTracks.first().muted);
    QVERIFY(c.visitor.waitFor([&](const QJsonObject& e) {
      return e[QStringLiteral("event")].toString() == QLatin1String("muted") &&
             e[QStringLiteral("sid")].toString() == cameraSid;
    }));
    testing::run(c.room->setCameraEnabled(true));
    const qint64 before = c.visitorVideoFrames();
    QVERIFY(QTest::qWaitFor([&] { return c.visitorVideoFrames() > before + 15; }, 15000));
    // The visitor's own mute reaches us as an event.
    c.visitor.send("mute");
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("muted visitor:42 audio")); }, 15000));
    QVERIFY(visitorOf(c.room->remoteParticipants())->audioTracks.first().muted);
  }

  // Dynacast: while the room says nobody wants our camera, it is not encoded nor sent.
  void dynacastPausesTheCamera() {
    Call c(QStringLiteral("room-dynacast"));
    QVERIFY(c.join());
    tokens_ << c.tokens;
    QVERIFY(c.visitorJoins());
    QVERIFY(QTest::qWaitFor([&] { return c.visitorVideoFrames() > 30; }, 20000));
    const QString camera = c.room->localParticipant().videoTracks.first().sid;
    const auto forwarded = [&] {
      for (const QJsonValue& r : c.server->describe()[QStringLiteral("rooms")].toArray())
        for (const QJsonValue& p : r[QStringLiteral("participants")].toArray())
          for (const QJsonValue& t : p[QStringLiteral("tracks")].toArray())
            if (t[QStringLiteral("sid")].toString() == camera)
              return t[QStringLiteral("received_packets")].toDouble();
      return -1.0;
    };
    QVERIFY(c.server->sendSubscribedQuality(c.name, kOperator, camera, false));
    QTest::qWait(1000);
    const double paused = forwarded();
    QTest::qWait(2000);
    QVERIFY2(forwarded() - paused < 5, qPrintable(QStringLiteral("%1 -> %2").arg(paused).arg(forwarded())));
    QVERIFY(c.server->sendSubscribedQuality(c.name, kOperator, camera, true));
    const qint64 before = c.visitorVideoFrames();
    QVERIFY(QTest::qWaitFor([&] { return c.visitorVideoFrames() > before + 15; }, 15000));
    QVERIFY2(forwarded() > paused + 10, qPrintable(QStringLiteral("%1 -> %2").arg(paused).arg(forwarded())));
  }

  // 5 % of what the room sends the visitor is lost on the way: the visitor asks again for what
  // it missed and the room resends it, so our picture keeps coming instead of freezing until
  // the next key frame (about 5 frames a second got through before).
  void videoGoesOnOverALossyLink() {
    Call c(QStringLiteral("room-lossy"));
    c.server->subscriberLoss = 0.05;
    QVERIFY(c.join());
    tokens_ << c.tokens;
    QVERIFY(c.visitorJoins());
    QVERIFY(QTest::qWaitFor([&] { return c.visitorVideoFrames() >= 30; }, 40000));
    const qint64 before = c.visitorVideoFrames();
    QVERIFY2(QTest::qWaitFor([&] { return c.visitorVideoFrames() >= before + 300; }, 40000),
             qPrintable(QStringLiteral("%1 frames").arg(c.visitorVideoFrames() - before)));
    double resent = 0;
    for (const QJsonValue& r : c.server->describe()[QStringLiteral("rooms")].toArray())
      for (const QJsonValue& p : r[QStringLiteral("participants")].toArray())
        if (p[QStringLiteral("identity")].toString() == kVisitor)
          resent = p[QStringLiteral("retransmitted_packets")].toDouble();
    QVERIFY(resent > 0);
    QVERIFY(c.visitorHearsUs());
  }

  // 5 % of our camera's packets are lost on their way to the room the first time they are
  // sent: the room asks us for them again (RTCP NACK) and forwards the resends (our RTX stream,
  // unwrapped) as they come, so the visitor's picture has no gaps (before, each loss froze it
  // until the next key frame).
  void videoFromALossyPublisherHasNoGaps() {
    Call c(QStringLiteral("room-lossy-publisher"));
    c.server->publisherLoss = 0.05;
    QVERIFY(c.join());
    tokens_ << c.tokens;
    const auto figures = [&] {
      QJsonObject ours;
      for (const QJsonValue& r : c.server->describe()[QStringLiteral("rooms")].toArray())
        for (const QJsonValue& p : r[QStringLiteral("participants")].toArray())
          if (p[QStringLiteral("identity")].toString() == kOperator) {
            ours = p.toObject();
            for (const QJsonValue& t : p[QStringLiteral("tracks")].toArray())
              if (t[QStringLiteral("kind")].toString() == QLatin1String("video"))
                ours.insert(QStringLiteral("video"), t);
          }
      return ours;
    };
    const auto said = [&] { return QString::fromUtf8(QJsonDocument(figures()).toJson(QJsonDocument::Compact)); };
    QVERIFY(c.visitor.start(c.fixture.origin(), c.name, kVisitor, {QStringLiteral("--inbound")}) &&
            c.visitor.waitForEvent(QStringLiteral("joined")).has_value());
    QVERIFY(QTest::qWaitFor([&] { return c.visitorVideoFrames() >= 30; }, 40000));
    const qint64 before = c.visitorVideoFrames();
    QVERIFY2(QTest::qWaitFor([&] { return c.visitorVideoFrames() >= before + 150; }, 40000),
             qPrintable(QStringLiteral("%1 frames").arg(c.visitorVideoFrames() - before)));
    // What the visitor lost is made good: resends count as come, and a gap is open for only as
    // long as its resend takes.
    const auto lost = [&] {
      const std::optional<QJsonObject> s = c.visitor.lastStats();
      return s ? s->value(QStringLiteral("inbound"))[QStringLiteral("lost")].toInteger(-1) : -1;
    };
    QVERIFY2(QTest::qWaitFor([&] { return lost() == 0; }, 10000),
             qPrintable(QStringLiteral("visitor lost %1 packets; room: %2").arg(lost()).arg(said())));
    const QJsonObject room = figures();
    const double nacked = room[QStringLiteral("nacked_packets")].toDouble();
    const double received = room[QStringLiteral("video")][QStringLiteral("received_packets")].toDouble();
    const double recovered = room[QStringLiteral("video")][QStringLiteral("recovered_packets")].toDouble();
    // Asked for what was lost, a few times at most each: not for everything.
    QVERIFY2(recovered > 0 && nacked >= recovered, qPrintable(said()));
    QVERIFY2(nacked <= 3 * recovered + 30 && nacked < received / 5, qPrintable(said()));
    QVERIFY2(room[QStringLiteral("unrecovered_packets")].toDouble() == 0, qPrintable(said()));
  }

  void theVisitorLeaving() {
    Call c(QStringLiteral("room-leave"));
    QVERIFY(c.join(false));
    tokens_ << c.tokens;
    QVERIFY(c.visitorJoins());
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("subscribed visitor:42 video")); }, 20000));
    c.visitor.leave();
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("disconnected visitor:42")); }, 15000));
    QVERIFY(c.events->has(QStringLiteral("unsubscribed visitor:42 video")));
    QVERIFY(c.room->remoteParticipants().isEmpty());
    QCOMPARE(c.room->connectionState(), media::ConnectionState::connected);
  }

  void aDroppedSocketResumes() {
    Call c(QStringLiteral("room-resume"));
    QVERIFY(c.join());
    tokens_ << c.tokens;
    QVERIFY(c.visitorJoins());
    QVERIFY(c.visitorHearsUs());
    // Both of the visitor's tracks first: a late subscription would land among the resume's events.
    QVERIFY(QTest::qWaitFor(
        [&] {
          return c.events->has(QStringLiteral("subscribed visitor:42 video")) &&
                 c.events->has(QStringLiteral("subscribed visitor:42 audio"));
        },
        20000));
    const QString sid = c.client->localSid();
    c.events->lines.clear();
    QVERIFY(c.server->dropSignalling(c.name, kOperator));
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("reconnected")); }, 20000));
    QCOMPARE(c.events->lines, (QStringList{QStringLiteral("state reconnecting"), QStringLiteral("state connected"),
                                           QStringLiteral("reconnected")}));
    QCOMPARE(c.client->resumes(), 1);
    QCOMPARE(c.client->rejoins(), 0);
    QCOMPARE(c.client->localSid(), sid);
    // The call went on: the visitor never saw us leave and still hears and sees us.
    const qint64 before = c.visitorVideoFrames();
    QVERIFY(QTest::qWaitFor([&] { return c.visitorVideoFrames() > before + 30; }, 15000));
    QVERIFY(c.visitorHearsUs());
    QVERIFY(c.visitor.all(QStringLiteral("participantDisconnected")).isEmpty());
  }

  // The client pings at the interval the room asks for, so the room's watch (nothing heard
  // within its time-out) never drops it, before and after a resume.
  void pingsKeepTheSessionAlive() {
    Call c(QStringLiteral("room-ping"));
    c.server->pingIntervalSecs = 1;
    c.server->pingTimeoutSecs = 2;
    QVERIFY(c.join(false));
    tokens_ << c.tokens;
    QTest::qWait(4500);
    QVERIFY(c.server->dropSignalling(c.name, kOperator));
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("reconnected")); }, 20000));
    QTest::qWait(4500);
    QCOMPARE(c.client->resumes(), 1);
    QCOMPARE(c.client->rejoins(), 0);
    QCOMPARE(c.room->connectionState(), media::ConnectionState::connected);
    QVERIFY(!c.events->has(QStringLiteral("state disconnected")));
  }

  void aLostSessionIsJoinedAgain() {
    Call c(QStringLiteral("room-rejoin"));
    QVERIFY(c.join(false));
    tokens_ << c.tokens;
    QVERIFY(c.visitorJoins());
    QVERIFY(c.visitorPublished());
    QVERIFY(c.visitorHearsUs());
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("subscribed visitor:42 audio")); }, 20000));
    const QString sid = c.client->localSid();
    // The server forgets a participant at once when its socket goes: the resume is refused
    // and the client joins again, publishing its microphone anew.
    c.server->departureTimeoutMs = 0;
    c.events->lines.clear();
    QVERIFY(c.server->dropSignalling(c.name, kOperator));
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("reconnected")); }, 30000));
    QCOMPARE(c.client->rejoins(), 1);
    QVERIFY(c.client->localSid() != sid);
    QVERIFY(c.events->has(QStringLiteral("published audio")));
    QVERIFY(QTest::qWaitFor([&] { return c.events->has(QStringLiteral("subscribed visitor:42 audio")); }, 20000));
    QVERIFY(!c.events->has(QStringLiteral("disconnected visitor:42")));
    QCOMPARE(c.room->connectionState(), media::ConnectionState::connected);
    QVERIFY(c.visitor.waitForEvent(QStringLiteral("participantConnected")).has_value());
    QVERIFY(c.visitorHearsUs(30000));
  }

  void removedByTheServer() {
    Call c(QStringLiteral("room-removed"));
    QVERIFY(c.join(false));
    tokens_ << c.tokens;
    QVERIFY(c.server->removeParticipant(c.name, kOperator));
    QVERIFY(QTest::qWaitFor([&] { return c.room->connectionState() == media::ConnectionState::disconnected; }, 10000));
    QVERIFY(c.events->has(QStringLiteral("state disconnected")));
    QVERIFY(!c.events->has(QStringLiteral("reconnected")));
    QVERIFY(c.room->remoteParticipants().isEmpty());
  }

  void refusals() {
    Call c(QStringLiteral("room-refused"));
    // A token the room did not sign.
    const QString forged = c.token().section(QLatin1Char('.'), 0, 1) + QStringLiteral(".c2lnbmF0dXJl");
    std::optional<media::MediaRoomError> e = testing::joinFailure(*c.room, c.url(), forged);
    QVERIFY(e);
    QCOMPARE(e->kind, media::MediaRoomError::Kind::notAllowed);
    QVERIFY2(e->description().contains(QLatin1String("refused")), qPrintable(e->description()));
    QCOMPARE(c.room->connectionState(), media::ConnectionState::disconnected);
    QVERIFY(c.events->has(QStringLiteral("state connecting")));
    QVERIFY(c.events->has(QStringLiteral("state disconnected")));
    // Plain ws to a host that is not loopback, and other schemes, never go out.
    QUrl outside = c.fixture.origin();
    outside.setScheme(QStringLiteral("ws"));
    outside.setHost(namespaceAddresses().first());
    for (const QString& url : {outside.toString(), QStringLiteral("ftp://127.0.0.1/"), QStringLiteral("not a url")}) {
      e = testing::joinFailure(*c.room, url, c.token());
      QVERIFY(e);
      QCOMPARE(e->kind, media::MediaRoomError::Kind::connect);
    }
    QCOMPARE(c.server->rooms().size(), 0);
    tokens_ << c.tokens << forged;
  }

  // Relay-only as the call asks: with no relay that answers, the connection cannot come up,
  // where the same room is joined at once over direct paths.
  void relayOnlyTakesNoDirectPath() {
    Call c(QStringLiteral("room-relay"));
    media::ConnectOptions relay;
    relay.iceServers = {media::IceServer{
        {QStringLiteral("turn:127.0.0.1:3478?transport=udp")}, QStringLiteral("u"), QStringLiteral("p")}};
    relay.iceTransportPolicy = media::IceTransportPolicy::relay;
    relay.primaryTransportConnectTimeout = 3;
    const std::optional<media::MediaRoomError> e = testing::joinFailure(*c.room, c.url(), c.token(), relay);
    QVERIFY(e);
    QCOMPARE(e->kind, media::MediaRoomError::Kind::timedOut);
    relay.iceTransportPolicy = media::IceTransportPolicy::all;
    auto again = c.platform.createRoom();
    testing::run(again->join(c.url(), c.token(), relay, media::RoomOptions{}));
    QCOMPARE(again->connectionState(), media::ConnectionState::connected);
    testing::run(again->leave());
    tokens_ << c.tokens;
  }

  void aSilentServerTimesOut() {
    QTcpServer silent; // takes the connection, answers nothing
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    LiveKitPlatform platform{LiveKitPlatform::Settings{testDevices(), {}}};
    auto room = platform.createRoom();
    media::ConnectOptions o;
    o.socketConnectTimeout = 1;
    QElapsedTimer t;
    t.start();
    const std::optional<media::MediaRoomError> e = testing::joinFailure(
        *room, QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort()), QStringLiteral("t"), o);
    QVERIFY(e);
    QCOMPARE(e->kind, media::MediaRoomError::Kind::timedOut);
    QVERIFY(t.elapsed() < 5000);
  }

  void tlsIsVerifiedWithTheApisAuthorities() {
    testing::SimFixture tls(true);
    auto* server = sim::media::MediaServer::of(tls.sim());
    server->setLocalAddresses(namespaceAddresses());
    QUrl url = tls.origin();
    url.setScheme(QStringLiteral("wss"));
    LiveKitPlatform platform{LiveKitPlatform::Settings{testDevices(), {}}};
    const QString token = server->mintToken(QStringLiteral("room-tls"), kOperator, QString(), 600);
    tokens_ << token;
    {
      auto room = platform.createRoom();
      const std::optional<media::MediaRoomError> e = testing::joinFailure(*room, url.toString(), token);
      QVERIFY(e); // the simulator's test authority is not trusted yet
      QCOMPARE(e->kind, media::MediaRoomError::Kind::connect);
    }
    TrustedCa::add({tls.sim().caCertificate()});
    auto room = platform.createRoom();
    testing::run(room->join(url.toString(), token, media::ConnectOptions{}, media::RoomOptions{}));
    QCOMPARE(room->connectionState(), media::ConnectionState::connected);
    testing::run(room->leave());
    QCOMPARE(room->connectionState(), media::ConnectionState::disconnected);
  }

  void joiningAgainAndAgainLeavesNothingBehind() {
    Call c(QStringLiteral("room-again"));
    QVERIFY(c.join(false));
    tokens_ << c.tokens;
    testing::run(c.room->leave());
    // After one round the shared parts (plugins, thread pools, the signal socket's
    // session) are there for good; every further round must give back all it took.
    const auto settledAt = [](int threadsBefore, int fdsBefore) {
      return QTest::qWaitFor([&] { return threads() <= threadsBefore && descriptors() <= fdsBefore; }, 30000);
    };
    const int threadsBefore = threads();
    const int fdsBefore = descriptors();
    for (int round = 0; round < 20; ++round) {
      testing::run(c.room->join(c.url(), c.token(), quickOptions(), media::RoomOptions{}));
      QCOMPARE(c.room->connectionState(), media::ConnectionState::connected);
      testing::run(c.room->setMicrophoneEnabled(true));
      testing::run(c.room->leave());
      QCOMPARE(c.room->connectionState(), media::ConnectionState::disconnected);
    }
    tokens_ << c.tokens;
    QVERIFY2(settledAt(threadsBefore, fdsBefore), qPrintable(QStringLiteral("threads %1 -> %2, descriptors %3 -> %4")
                                                                 .arg(threadsBefore)
                                                                 .arg(threads())
                                                                 .arg(fdsBefore)
                                                                 .arg(descriptors())));
  }

  void captureIsAllowedWhenTheDeviceOpens() {
    PulseRig pulse;
    QVERIFY(pulse.setUp());
    LiveKitPlatform platform{LiveKitPlatform::Settings{testDevices(), {}}};
    QVERIFY(testing::run(platform.captureAllowed(media::TrackKind::audio)));
    QVERIFY(testing::run(platform.captureAllowed(media::TrackKind::video)));
    MediaDevices none;
    none.microphone = QStringLiteral("pulsesrc device=no-such-source");
    none.camera = QStringLiteral("v4l2src device=/dev/no-such-camera");
    LiveKitPlatform missing{LiveKitPlatform::Settings{none, {}}};
    QVERIFY(!testing::run(missing.captureAllowed(media::TrackKind::audio)));
    QVERIFY(!testing::run(missing.captureAllowed(media::TrackKind::video)));
  }
};

QTEST_MAIN(TestLiveKitRoom)
#include "tst_livekit_room.moc"
