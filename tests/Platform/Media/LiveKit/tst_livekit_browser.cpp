// A website visitor calling from a browser: headless Chromium with LiveKit's browser SDK
// (browser-visitor.mjs) in a room of the simulator, with its defaults (it first tries one peer
// connection, then falls back), publishing its fake camera (simulcast) and a microphone that
// plays a tone; our client on the other side as the operator. Inside the test's private
// network namespace, with the test's PulseAudio.
#include "BackendSim.h"
#include "LiveKitPeer.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Platform/Media/LiveKit/LiveKitRoom.h"
#include "TestSupport.h"
#include "media/MediaServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTest>
#include <QVideoSink>

using namespace livekit_testing;

namespace {

const QString kOperator = QStringLiteral("operator:u-owner");
const QString kVisitor = QStringLiteral("visitor:web-7");
constexpr int kOurTone = 440;
constexpr int kVisitorTone = 660;

bool near(int hz, int want) { return std::abs(hz - want) <= want * 3 / 100; }

QString eventOf(const QJsonObject& e) { return e.value(QStringLiteral("event")).toString(); }

// The largest (or smallest) of the camera layers a browser's stats line says it sends.
QSize sentLayer(const std::optional<QJsonObject>& stats, bool largest) {
  QSize found;
  if (!stats)
    return found;
  for (const QJsonValue& l : stats->value(QStringLiteral("sending")).toArray()) {
    const QJsonArray size = l[QStringLiteral("size")].toArray();
    const QSize s(size.at(0).toInt(), size.at(1).toInt());
    if (found.isEmpty() || (largest ? s.width() > found.width() : s.width() < found.width()))
      found = s;
  }
  return found;
}
QSize largestLayer(const std::optional<QJsonObject>& stats) { return sentLayer(stats, true); }
QSize smallestLayer(const std::optional<QJsonObject>& stats) { return sentLayer(stats, false); }

} // namespace

class TestLiveKitBrowser : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    if (namespaceAddresses().isEmpty())
      QSKIP("needs the private network namespace of support/netns-run");
    if (!canRunBrowser())
      QSKIP("chromium or npm livekit-client is not installed (deps/debian.txt, scripts/setup)");
  }

  void aBrowserVisitorCalls() {
    testing::SimFixture fixture;
    sim::media::MediaServer* server = sim::media::MediaServer::of(fixture.sim());
    server->setLocalAddresses(namespaceAddresses());
    PulseRig pulse;
    QVERIFY(pulse.setUp());
    QVERIFY(pulse.playTone(kOurTone));
    QVERIFY(pulse.record());
    MediaDevices devices;
    devices.camera =
        QStringLiteral("videotestsrc is-live=true pattern=ball ! video/x-raw,format=I420,width=1280,height=720");
    LiveKitPlatform platform{LiveKitPlatform::Settings{devices, {}}};
    std::shared_ptr<media::MediaRoom> room = platform.createRoom();
    auto events = std::make_shared<RoomRecorder>();
    room->addObserver(events);
    QUrl url = fixture.origin();
    url.setScheme(QStringLiteral("ws"));
    const QString name = QStringLiteral("room-web");
    testing::run(room->join(url.toString(QUrl::StripTrailingSlash),
                            server->mintToken(name, kOperator, QStringLiteral("Sara"), 600), media::ConnectOptions{},
                            media::RoomOptions{}));
    testing::run(room->setMicrophoneEnabled(true));
    testing::run(room->setCameraEnabled(true));

    Visitor browser;
    const auto cleanUp = qScopeGuard([&] {
      browser.stop();
      testing::run(room->leave());
      if (QTest::currentTestFailed()) {
        qWarning().noquote() << "events:" << events->lines.join(QStringLiteral(", "));
        for (const QJsonObject& e : browser.events())
          if (eventOf(e) != QLatin1String("stats"))
            qWarning().noquote() << "browser:" << QJsonDocument(e).toJson(QJsonDocument::Compact);
      }
    });
    QVERIFY(browser.start(fixture.origin(), name, kVisitor, {QStringLiteral("--tone"), QString::number(kVisitorTone)},
                          QStringLiteral("browser-visitor.mjs")));

    // Both ways, then the same again after the browser left and came back.
    for (int round = 0; round < 2; ++round) {
      const auto joined =
          browser.waitFor([&](const QJsonObject& e) { return eventOf(e) == QLatin1String("joined"); }, 30000);
      QVERIFY(joined);
      // The publications complete: every offer the SDK sends is answered under its own id.
      QVERIFY(browser.waitFor([](const QJsonObject& e) {
        return eventOf(e) == QLatin1String("publishedOwn") && e[QStringLiteral("kind")] == QLatin1String("video");
      }));
      QVERIFY(browser.waitFor([](const QJsonObject& e) {
        return eventOf(e) == QLatin1String("publishedOwn") && e[QStringLiteral("kind")] == QLatin1String("audio");
      }));
      QVERIFY(QTest::qWaitFor(
          [&] {
            QSet<int> sent, answered;
            for (const QJsonObject& e : browser.events()) {
              if (eventOf(e) == QLatin1String("offerSent"))
                sent.insert(e[QStringLiteral("id")].toInt());
              else if (eventOf(e) == QLatin1String("offerAnswered"))
                answered.insert(e[QStringLiteral("id")].toInt());
            }
            return !sent.isEmpty() && answered.contains(sent);
          },
          20000));

      // Our client receives the browser's camera and microphone.
      QVERIFY(QTest::qWaitFor(
          [&] {
            return events->has(QStringLiteral("subscribed %1 video").arg(kVisitor)) &&
                   events->has(QStringLiteral("subscribed %1 audio").arg(kVisitor));
          },
          30000));
      std::shared_ptr<LiveKitTrack> video;
      for (const media::Participant& p : room->remoteParticipants())
        if (p.identity == kVisitor && !p.videoTracks.isEmpty())
          video = std::dynamic_pointer_cast<LiveKitTrack>(p.videoTracks.first().track);
      QVERIFY(video);
      QVideoSink sink;
      int frames = 0;
      QObject::connect(&sink, &QVideoSink::videoFrameChanged, [&](const QVideoFrame& f) { frames += f.isValid(); });
      video->addVideoSink(&sink);
      QVERIFY(QTest::qWaitFor([&] { return frames >= 20; }, 20000));
      QVERIFY(sink.videoSize().width() > 0);
      // Simulcast: the browser sends its camera in layers and, told by the room's congestion
      // feedback that the link carries them, all of them up to 720p; we get the highest it sends.
      // A browser starved of CPU scales its layers down for a while, so 720p is looked for
      // over the whole wait, not at one instant.
      QSize top;
      bool reached720p = false;
      QVERIFY2(QTest::qWaitFor(
                   [&] {
                     top = largestLayer(browser.lastStats());
                     reached720p = reached720p || top == QSize(1280, 720);
                     return reached720p && !top.isEmpty() && sink.videoSize() == top;
                   },
                   60000),
               qPrintable(QStringLiteral("got %1x%2, top layer %3x%4, 720p seen %5")
                              .arg(sink.videoSize().width())
                              .arg(sink.videoSize().height())
                              .arg(top.width())
                              .arg(top.height())
                              .arg(reached720p)));
      qInfo().noquote() << "received the browser's camera at" << top.width() << "x" << top.height();
      // What a layer switch that did not come saw: what the browser sends, what the room
      // receives of each layer and forwards.
      const auto switchSeen = [&] {
        return QStringLiteral("%1x%2, browser: %3, room: %4")
            .arg(sink.videoSize().width())
            .arg(sink.videoSize().height())
            .arg(QString::fromUtf8(
                QJsonDocument(browser.lastStats().value_or(QJsonObject{})).toJson(QJsonDocument::Compact)))
            .arg(QString::fromUtf8(QJsonDocument(server->describe()).toJson(QJsonDocument::Compact)));
      };
      // A small view asks for the layer that fits it (the smallest sent), a large one for the
      // top layer again.
      video->setViewSize(&sink, QSize(320, 180));
      QVERIFY2(QTest::qWaitFor(
                   [&] {
                     const QSize low = smallestLayer(browser.lastStats());
                     return low.width() < largestLayer(browser.lastStats()).width() && sink.videoSize() == low;
                   },
                   20000),
               qPrintable(switchSeen()));
      video->setViewSize(&sink, QSize(1280, 720));
      QVERIFY2(QTest::qWaitFor([&] { return sink.videoSize() == largestLayer(browser.lastStats()); }, 20000),
               qPrintable(switchSeen()));
      video->removeVideoSink(&sink);
      QVERIFY2(QTest::qWaitFor([&] { return near(pulse.recordedTone(), kVisitorTone); }, 20000),
               qPrintable(QString::number(pulse.recordedTone())));

      // The browser hears our microphone and sees our camera.
      QVERIFY(browser.waitForTrack(
          kOperator, QStringLiteral("audio"),
          [](const QJsonObject& t) { return near(t[QStringLiteral("tone")].toInt(), kOurTone); }, 20000));
      QVERIFY(browser.waitForTrack(
          kOperator, QStringLiteral("video"),
          [](const QJsonObject& t) { return t[QStringLiteral("frames")].toInt() >= 20; }, 20000));

      if (round == 0) {
        // The browser's mute reaches us; then it leaves and comes back as a new participant.
        browser.send("mute");
        QVERIFY(QTest::qWaitFor([&] { return events->has(QStringLiteral("muted %1 audio").arg(kVisitor)); }, 15000));
        browser.send("leave");
        QVERIFY(QTest::qWaitFor([&] { return events->has(QStringLiteral("disconnected %1").arg(kVisitor)); }, 15000));
        QVERIFY(room->remoteParticipants().isEmpty());
        QVERIFY(browser.waitForEvent(QStringLiteral("left")));
        events->lines.clear();
        browser.clear();
        browser.send("join");
        QVERIFY(QTest::qWaitFor([&] { return events->has(QStringLiteral("connected %1").arg(kVisitor)); }, 30000));
      }
    }
    // Never a rejoin or a lost session on either side.
    for (const char* bad : {"reconnecting", "signalReconnecting", "reconnected", "disconnected", "error"})
      QVERIFY2(browser.all(QString::fromLatin1(bad)).isEmpty(), bad);
    QCOMPARE(static_cast<LiveKitRoom*>(room.get())->rejoins(), 0);
    QCOMPARE(room->connectionState(), media::ConnectionState::connected);
  }
};

QTEST_MAIN(TestLiveKitBrowser)
#include "tst_livekit_browser.moc"
