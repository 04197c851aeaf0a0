// The call views with their pictures drawn: a real video call against the simulator's media
// server, under a private X server with the OpenGL scene graph (the offscreen software one
// draws no video). The visitor is the server's test participant (scrolling colour bars), our
// camera shows still colour bars; the screenshots read the bars' order back: the visitor's
// picture as it arrives, the self-view as a mirror, both where they belong in Persian too.
#include "App/QmlCallWindows.h"
#include "CallViewsHarness.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QTest>

using namespace call_testing;

namespace {
// The bars' colours, left to right, as bits of red, green and blue.
constexpr int kBars[] = {0b111, 0b110, 0b011, 0b010, 0b101, 0b100, 0b001};
constexpr int kBarCount = 7;

int barAt(QRgb pixel) {
  const int bits = (qRed(pixel) > 96 ? 4 : 0) | (qGreen(pixel) > 96 ? 2 : 0) | (qBlue(pixel) > 96 ? 1 : 0);
  for (int i = 0; i < kBarCount; ++i)
    if (kBars[i] == bits)
      return i;
  return -1;
}

// How the bars run along one row of `area` (image pixels): +1 left to right as sent, -1
// mirrored, 0 neither or too few bars to tell. Runs shorter than `minRun` (blends at the bars'
// edges, borders) are left out.
int barDirection(const QImage& image, const QRect& area, double atHeight, int minRun = 8) {
  const int y = area.top() + int(area.height() * atHeight);
  QList<int> runs;
  int current = -2, length = 0;
  auto close = [&] {
    if (current >= 0 && length >= minRun && (runs.isEmpty() || runs.last() != current))
      runs << current;
  };
  for (int x = area.left() + 4; x < area.right() - 4; ++x) {
    const int bar = barAt(image.pixel(x, y));
    if (bar == current) {
      ++length;
      continue;
    }
    close();
    current = bar;
    length = 1;
  }
  close();
  int forward = 0, backward = 0;
  for (int i = 1; i < runs.size(); ++i) {
    const int step = (runs[i] - runs[i - 1] + kBarCount) % kBarCount;
    forward += step == 1;
    backward += step == kBarCount - 1;
  }
  if (forward >= 3 && backward == 0)
    return 1;
  if (backward >= 3 && forward == 0)
    return -1;
  return 0;
}

QRect areaOf(QQuickItem* item, const QImage& image) {
  const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
  const qreal dpr = image.devicePixelRatio();
  return QRectF(scene.topLeft() * dpr, scene.size() * dpr).toAlignedRect().intersected(image.rect());
}

// Keeps grabbing until `drawn` holds for a frame: the first pictures take a moment to arrive.
bool waitForDrawing(QQuickWindow& window, const std::function<bool(const QImage&)>& drawn) {
  QDeadlineTimer deadline(60000);
  while (!deadline.hasExpired()) {
    const QImage frame = window.grabWindow();
    if (!frame.isNull() && drawn(frame))
      return true;
    QTest::qWait(20);
  }
  return false;
}

QString stillBarsCamera() {
  return s("videotestsrc is-live=true pattern=smpte ! video/x-raw,format=I420,width=1280,height=720");
}
} // namespace

class CallVideoShots : public QObject {
  Q_OBJECT

  // A video call whose visitor is the media server's test participant, both pictures arriving:
  // published by the test once the invitation is scripted as joined, or, `answered`, brought in
  // by the simulator itself when the staged invitation is accepted.
  static bool liveVideoCall(Views& v, const QString& session, bool answered = false) {
    // The simulator's own call also finds the room on this machine as the application does.
    v.useRealMedia(stillBarsCamera(), answered ? QStringList() : QStringList{s("127.0.0.1")});
    auto* server = sim::media::MediaServer::of(v.fixture.sim());
    server->answerCalls = answered;
    if (!v.signIn())
      return false;
    if (!answered)
      v.script(QJsonArray{read(s("joined"), session)});
    v.coordinator.start(conversation(), s("video"));
    // The invitation rings (is read again) until the visitor takes it.
    for (int i = 0; answered && i < 30 && v.call() && v.call()->phase().stage == CallPhase::Stage::waiting; ++i)
      v.pass(1);
    if (!v.waitFor([&] { return v.call() && v.call()->phase().stage == CallPhase::Stage::connected; }, 30000))
      return false;
    if (!answered && server->publishTestParticipant(v.room(), s("visitor:") + session, 700, 1280, 720).isEmpty())
      return false;
    if (!v.waitFor([&] { return v.call()->connectedAt().has_value(); }, 30000))
      return false;
    if (!v.waitFor([&] { return v.call()->remoteVideoTrack() && v.call()->localVideoTrack(); }, 30000))
      return false;
    v.pass(7);
    v.call()->tickClock();
    return true;
  }

  // The visitor's bars run as sent over the stage in either language, ours mirrored in the
  // self-view at its bottom-trailing corner: bottom right, bottom left in Persian.
  static bool picturesRightWayRound(QQuickItem* stage, QQuickItem* preview, const QImage& frame, bool rightToLeft,
                                    QString* why = nullptr) {
    const QRect stageArea = areaOf(stage, frame);
    const QRect previewArea = areaOf(preview, frame);
    const int remote = barDirection(frame, stageArea, 0.3);
    const int local = barDirection(frame, previewArea, 0.35, 6);
    const bool onTheRight = previewArea.center().x() > stageArea.center().x();
    if (why)
      *why = QStringLiteral("remote %1, self-view %2, self-view on the right %3, right to left %4")
                 .arg(remote)
                 .arg(local)
                 .arg(onTheRight)
                 .arg(rightToLeft);
    return remote == 1 && local == -1 && onTheRight != rightToLeft;
  }
  static bool persian(const Views& v) { return v.window->property("language").toString() == QLatin1String("fa"); }

private slots:
  void initTestCase() {
    // What viewtest::prepareProcess() does, on OpenGL: once the software backend is chosen
    // it stays, whatever API is asked for later.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QQuickStyle::setStyle(s("Basic"));
    QAccessible::setActive(true);
  }

  void videoDrawnOnTheStage_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("shot");
    QTest::newRow("call window content") << s("window") << QSize(960, 640) << s("videoStage") << s("video-drawn");
    QTest::newRow("docked") << s("docked") << QSize(1000, 640) << s("dockedStage") << s("docked-video-drawn");
  }
  void videoDrawnOnTheStage() {
    QFETCH(QString, mode);
    QFETCH(QSize, size);
    QFETCH(QString, stage);
    QFETCH(QString, shot);
    Views v;
    QVERIFY(liveVideoCall(v, s("cs-drawn-") + mode));
    QVERIFY(v.show(mode, size));
    QCOMPARE(v.window->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    QQuickItem* stageItem = v.item(stage);
    QVERIFY(stageItem);
    QQuickItem* preview = find(stageItem, s("localPreview"));
    QVERIFY(preview);
    QString why;
    QVERIFY2(
        waitForDrawing(*v.window,
                       [&](const QImage& f) { return picturesRightWayRound(stageItem, preview, f, persian(v), &why); }),
        qPrintable(why));
    // In each language and appearance: the first frame drawn the right way round is the one
    // kept as the screenshot (a frame grabbed while the pictures catch up is not).
    for (const char* lang : {"en", "fa"})
      for (bool dark : {false, true}) {
        v.window->setProperty("language", s(lang));
        v.window->setProperty("dark", dark);
        v.settle();
        QImage kept;
        QVERIFY2(waitForDrawing(*v.window,
                                [&](const QImage& f) {
                                  kept = f;
                                  return picturesRightWayRound(stageItem, preview, f, persian(v), &why);
                                }),
                 qPrintable(QStringLiteral("%1 %2: %3").arg(s(lang)).arg(dark).arg(why)));
        QVERIFY(kept.save(viewtest::screenshotPath(
            QStringLiteral("calls-%1-%2-%3").arg(shot, s(lang), dark ? s("dark") : s("light")))));
      }
    v.window->setProperty("language", s("en"));
    v.window->setProperty("dark", false);
    v.settle();
    v.click(s("hangUpButton"));
    QVERIFY(v.call()->ended());
  }

  // The application's own call window (always dark) with the pictures, then full screen.
  void theCallWindowWithPictures() {
    // Made before the harness, so the coordinator lets go of it before it goes.
    QmlCallWindows callWindows;
    Views v;
    callWindows.setEngine(&v.engine);
    v.coordinator.setWindowHost(&callWindows);
    // Nobody scripts this call: the simulator's visitor answers it after two rings.
    QVERIFY(liveVideoCall(v, QString(), true));
    const QString room = v.room();
    const QString visitor = s("visitor:") + v.call()->sessionId().value_or(QString());
    auto* server = sim::media::MediaServer::of(v.fixture.sim());
    QVERIFY(server->participant(room, visitor));
    // The host shows the call bar and sets the language for the call window too.
    QVERIFY(v.show(s("docked"), {480, 360}, {{"columnShown", false}}));
    v.coordinator.popOut();
    QVERIFY(v.waitFor([&] { return v.coordinator.presentation() == CallCoordinator::Presentation::window; }));
    QQuickWindow* w = nullptr;
    for (QWindow* top : QGuiApplication::topLevelWindows())
      if (top->objectName() == QLatin1String("call") && top->isVisible())
        w = qobject_cast<QQuickWindow*>(top);
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QCOMPARE(w->size(), QSize(960, 640));
    auto stageIn = [&] { return find(w->contentItem(), s("videoStage")); };
    auto look = [&](const QString& name) {
      for (const char* lang : {"en", "fa"}) {
        v.window->setProperty("language", s(lang));
        v.settle();
        QQuickItem* stage = stageIn();
        QVERIFY(stage);
        QQuickItem* preview = find(stage, s("localPreview"));
        QVERIFY(preview);
        QString why;
        // The frame drawn the right way round is the one kept: a later grab on a busy machine
        // may catch the pictures between frames.
        QImage kept;
        QVERIFY2(waitForDrawing(*w,
                                [&](const QImage& f) {
                                  kept = f;
                                  return picturesRightWayRound(stage, preview, f, persian(v), &why);
                                }),
                 qPrintable(why));
        QVERIFY(kept.save(viewtest::screenshotPath(QStringLiteral("calls-%1-%2").arg(name, s(lang)))));
      }
      v.window->setProperty("language", s("en"));
      v.settle();
    };
    look(s("own-window-video"));
    if (QTest::currentTestFailed())
      return;

    v.coordinator.toggleFullScreen();
    QVERIFY(v.waitFor([&] { return v.coordinator.isFullScreen(); }, 10000));
    // No window manager runs here to give a full-screen window the screen: the test does.
    QVERIFY(w->windowStates().testFlag(Qt::WindowFullScreen));
    w->setGeometry(w->screen()->geometry());
    QVERIFY(v.waitFor([&] { return w->size() == w->screen()->geometry().size(); }, 10000));
    v.settle();
    QCOMPARE(find(w->contentItem(), s("fullScreenButton"))->property("symbol").toString(),
             s("arrow.down.right.and.arrow.up.left"));
    look(s("full-screen-video"));
    if (QTest::currentTestFailed())
      return;
    v.coordinator.toggleFullScreen();
    QVERIFY(v.waitFor([&] { return !v.coordinator.isFullScreen(); }, 10000));
    v.call()->hangUp();
    QVERIFY(v.waitFor([&] { return v.call() == nullptr || v.call()->ended(); }));
    // Hung up, the simulator's visitor leaves the room with us.
    QVERIFY(v.waitFor([&] { return !server->participant(room, visitor); }, 10000));
  }
};

QTEST_MAIN(CallVideoShots)
#include "tst_call_video_shots.moc"
