// The call media as the program has them: the plugin built beside it, loaded through
// MediaStackLoader. Its rooms join the simulator's room with the program's certificate authorities,
// log into the program's log and run their timers on the program's clock; without the plugin
// (missing, not a library, another plugin) calls say no media service is available, voice notes
// have no recorder or player, and nothing crashes.
#include "App/MediaStackLoader.h"
#include "Core/Config/TrustedCa.h"
#include "RoomJoin.h"
#include "Services/Clock.h"
#include "Services/Log.h"
#include "TestSupport.h"
#include "media/MediaServer.h"
#include "media/Room.h"

#include <QFile>
#include <QLibraryInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The simulator's room `name` as the program's operator would join it: its address and a token.
std::pair<QString, QString> roomOf(testing::SimFixture& fixture, const QString& name) {
  QUrl url = fixture.origin();
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  const QString token = sim::media::MediaServer::of(fixture.sim())
                            ->mintToken(name, QStringLiteral("operator:u-owner"), QStringLiteral("Sara"), 600);
  return {url.toString(), token};
}

} // namespace

class MediaPluginTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // First in the process, so that the worker really maps the library. The warm-up returns before the
  // plugin is loaded on this thread; a call asked meanwhile waits for that one load, and the warm-up's
  // end then finds the same stack and platform.
  void theWarmUpLoadsOnAWorkerAndACallMeanwhileJoinsOnce() {
    // Plain loopback: the process's trusted authorities stay as the next case expects them.
    testing::SimFixture plain;
    auto* server = sim::media::MediaServer::of(plain.sim());
    const auto [url, token] = roomOf(plain, QStringLiteral("room-early"));
    MediaStackLoader loader(QStringLiteral(VANTIK_MEDIA_PLUGIN));
    const std::unique_ptr<media::MediaPlatform> platform = loader.platform();
    platform->prepare();
    QVERIFY(!loader.loaded());
    // The call, before the worker's end reached this thread.
    const std::shared_ptr<media::MediaRoom> room = platform->createRoom();
    QVERIFY(room);
    QVERIFY(loader.loaded());
    MediaStack* const stack = loader.stack();
    testing::run(room->join(url, token, media::ConnectOptions{}, media::RoomOptions{}));
    QCOMPARE(room->connectionState(), media::ConnectionState::connected);
    // The warm-up's end, queued behind the call, changes nothing under it.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(loader.stack(), stack);
    QVERIFY(platform->available());
    sim::media::Room* serverRoom = server->room(QStringLiteral("room-early"));
    QVERIFY(serverRoom);
    QCOMPARE(serverRoom->participants().size(), 1);
    QCOMPARE(room->connectionState(), media::ConnectionState::connected);
    // A second loader of the process waits for its own worker's end, then has the one instance.
    MediaStackLoader again(QStringLiteral(VANTIK_MEDIA_PLUGIN));
    bool ready = false;
    again.preload([&] { ready = true; });
    QVERIFY(!again.loaded());
    QVERIFY(QTest::qWaitFor([&] { return ready; }, 30000));
    QCOMPARE(again.stack(), stack);
    testing::run(room->leave());
  }

  void aRoomOfThePluginJoinsWithTheProgramsAuthoritiesAndLogs() {
    testing::SimFixture tls(true);
    auto* server = sim::media::MediaServer::of(tls.sim());
    const auto [url, token] = roomOf(tls, QStringLiteral("room-plugin"));
    MediaStackLoader loader(QStringLiteral(VANTIK_MEDIA_PLUGIN));
    QVERIFY2(loader.stack(), qPrintable(loader.error()));
    const std::unique_ptr<media::MediaPlatform> platform = loader.platform();
    QVERIFY(platform->available());
    {
      // The simulator's test authority is not trusted yet, by the program nor by the plugin.
      const std::shared_ptr<media::MediaRoom> room = platform->createRoom();
      const std::optional<media::MediaRoomError> refused = testing::joinFailure(*room, url, token);
      QVERIFY(refused);
      QCOMPARE(refused->kind, media::MediaRoomError::Kind::connect);
    }
    TrustedCa::add({tls.sim().caCertificate()});
    const std::shared_ptr<media::MediaRoom> room = platform->createRoom();
    testing::run(room->join(url, token, media::ConnectOptions{}, media::RoomOptions{}));
    QCOMPARE(room->connectionState(), media::ConnectionState::connected);
    QCOMPARE(room->localParticipant().identity, QStringLiteral("operator:u-owner"));
    // Sent away by the server: the room says why in the program's log, not in one of its own.
    QVERIFY(server->removeParticipant(QStringLiteral("room-plugin"), QStringLiteral("operator:u-owner")));
    QVERIFY(QTest::qWaitFor([&] { return room->connectionState() == media::ConnectionState::disconnected; }, 10000));
    Log::flush();
    QVERIFY2(testing::readLog().contains(QLatin1String("[media] left the room: the media room ended the session")),
             qPrintable(testing::readLog()));
  }

  void thePluginsTimersRunOnTheProgramsClock() {
    ManualClock clock;
    Clock::setShared(&clock);
    QTcpServer silent; // takes the connection, answers nothing
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    {
      MediaStackLoader loader(QStringLiteral(VANTIK_MEDIA_PLUGIN));
      QVERIFY2(loader.stack(), qPrintable(loader.error()));
      const std::unique_ptr<media::MediaPlatform> platform = loader.platform();
      const std::shared_ptr<media::MediaRoom> room = platform->createRoom();
      media::ConnectOptions options;
      options.socketConnectTimeout = 600; // far beyond the wait below, in real time
      std::optional<media::MediaRoomError> failure;
      bool ended = false;
      const QString url = QStringLiteral("ws://127.0.0.1:%1").arg(silent.serverPort());
      // Kept alive beside the task it starts (the task refers to its captures).
      auto join = [&]() -> QCoro::Task<void> {
        try {
          auto joining = room->join(url, QStringLiteral("t"), options, media::RoomOptions{});
          co_await std::move(joining);
        } catch (const media::MediaRoomError& e) {
          failure = e;
        }
        ended = true;
      };
      QCoro::Task<void> joining = join();
      QVERIFY(QTest::qWaitFor([&] { return clock.pendingSleeps() > 0; }, 10000));
      QVERIFY(!ended);
      clock.advance(601);
      QVERIFY(QTest::qWaitFor([&] { return ended; }, 10000));
      QVERIFY(failure);
      QCOMPARE(failure->kind, media::MediaRoomError::Kind::timedOut);
    }
    Clock::setShared(nullptr);
  }

  void withoutThePluginNothingMediaWorks_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("libvantik_media_plugin.so");
    QTest::newRow("not a library") << QStringLiteral("text") << QStringLiteral("libvantik_media_plugin.so");
    QTest::newRow("another plugin") << QStringLiteral("other") << QStringLiteral("not the media plugin");
  }
  void withoutThePluginNothingMediaWorks() {
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("libvantik_media_plugin.so"));
    if (kind == QLatin1String("text")) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("not a shared library\n");
    } else if (kind == QLatin1String("other")) {
      path = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/imageformats/libqsvg.so");
      QVERIFY(QFile::exists(path));
    }
    MediaStackLoader loader(path);
    QVERIFY(!loader.stack());
    QVERIFY(!loader.loaded());
    QVERIFY2(loader.error().contains(reason), qPrintable(loader.error()));
    const std::unique_ptr<media::MediaPlatform> platform = loader.platform();
    QVERIFY(!platform->available());
    platform->prepare(); // the frame's warm-up: nothing to warm, no crash
    QVERIFY(!testing::run(platform->captureAllowed(media::TrackKind::audio)));
    loader.installAudio();
    QVERIFY(!VoiceCapture::make());
    QVERIFY(!AudioPlayback::make());
    loader.playChime();
    Log::flush();
    QVERIFY2(testing::readLog().contains(QLatin1String("calls, voice notes and the chime are unavailable")),
             qPrintable(testing::readLog()));
  }
};

QTEST_GUILESS_MAIN(MediaPluginTest)
#include "tst_media_plugin.moc"
