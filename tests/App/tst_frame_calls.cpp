// The live calls inside the application frame: the coordinator installed with the media
// rooms and the frame's QML call windows, quitting during a call, and the call window
// itself (place, size, title, the close button, full screen).
#include "App/AppFrame.h"
#include "App/AppWindows.h"
#include "App/MediaStackLoader.h"
#include "App/QmlCallWindows.h"
#include "CallHarness.h"
#include "DesignSystem/AppEnvironment.h"
#include "Platform/StatusItem.h"
#include "ViewSupport.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace call_testing;

namespace {
class NoStatusItem final : public StatusItem {
public:
  void setShown(bool) override {}
  bool isShown() const override { return false; }
  void setLabel(const QString&, const QString&) override {}
  void setEntries(const QList<Entry>&) override {}
};

// A signed-in model whose calls the frame installed, with the windows of a QML engine.
struct FrameCalls : CallHarness {
  NoStatusItem status;
  AppWindows windows;
  QmlCallWindows callWindows;
  QQmlApplicationEngine engine;
  std::unique_ptr<AppFrame> frame;
  int exits = 0;

  FrameCalls() {
    viewtest::prepareEngine(engine);
    callWindows.setEngine(&engine);
    // The harness's own coordinator has the media; the frame must give it again.
    coordinator.setMediaPlatform(nullptr);
  }
  ~FrameCalls() {
    if (coordinator.call()) {
      coordinator.hangUpForQuit();
      pass(6);
    }
    frame.reset();
  }
  // `rooms`: where the frame's calls get their media rooms (none: the harness's simulated ones).
  bool begin(media::MediaPlatform* rooms = nullptr) {
    storeSession(kOwner);
    make();
    AppFrame::Platform p;
    p.statusItem = &status;
    p.windows = &windows;
    p.calls = &coordinator;
    p.callWindows = &callWindows;
    p.media = rooms ? rooms : &media;
    p.exit = [this] { ++exits; };
    frame = std::make_unique<AppFrame>(*app, p);
    if (!start())
      return false;
    pass(1);
    return true;
  }
  static QQuickWindow* callWindow() { return qobject_cast<QQuickWindow*>(AppWindows::find(QStringLiteral("call"))); }
  // The call window that shows the running call (an earlier call's may still be closing).
  QQuickWindow* windowOfCall() const {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (w->objectName() == QLatin1String("call") && w->property("call").value<QObject*>() == call())
        return qobject_cast<QQuickWindow*>(w);
    return nullptr;
  }
};
} // namespace

class FrameCallsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { AppEnvironment::setCurrentLanguage(QStringLiteral("en")); }

  void theFrameInstallsTheCalls() {
    FrameCalls f;
    QQuickWindow main; // stands for the main window
    QVERIFY(f.begin());
    f.frame->followMainWindow(&main);
    QCOMPARE(f.app->callControl(), static_cast<CallControl*>(&f.coordinator));
    // The workspace's plan has calls, but the launch comes first: nothing is loaded before
    // the main window has shown its first frame.
    f.tick(3);
    QCOMPARE(f.media.prepared, 0);
    QSignalSpy drawn(&main, &QQuickWindow::frameSwapped);
    main.resize(200, 100);
    main.show();
    // A first frame (the splash) is not the end of the launch: the session's section must be
    // on screen first.
    QVERIFY(drawn.wait(10000));
    f.tick(3);
    QCOMPARE(f.media.prepared, 0);
    f.frame->contentShown();
    // Then the media stack is loaded, before any call.
    QVERIFY(QTest::qWaitFor([&] { return f.media.prepared > 0; }, 10000));
    QCOMPARE(f.media.roomsMade, 0);
    // The media rooms came from the frame: the call connects.
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-1")));
    f.frame.reset();
    QCOMPARE(f.app->callControl(), nullptr);
  }

  void withoutTheMediaPluginACallSaysNoMediaService() {
    QTemporaryDir dir;
    MediaStackLoader missing(dir.filePath(QStringLiteral("libvantik_media_plugin.so")));
    const std::unique_ptr<media::MediaPlatform> rooms = missing.platform();
    FrameCalls f;
    QQuickWindow main;
    QVERIFY(f.begin(rooms.get()));
    f.frame->followMainWindow(&main);
    QSignalSpy drawn(&main, &QQuickWindow::frameSwapped);
    main.resize(200, 100);
    main.show();
    QVERIFY(drawn.wait(10000));
    // The warm-up after the first section finds no plugin and the frame goes on.
    f.frame->contentShown();
    QVERIFY(QTest::qWaitFor([&] { return !missing.error().isEmpty(); }, 10000));
    f.script(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-no-plugin"))});
    f.startCall();
    const std::shared_ptr<LiveCall> call = f.held();
    QVERIFY(call);
    QVERIFY(f.waitFor([&] { return call->ended(); }));
    QCOMPARE(call->phase(), CallPhase::ended(CallOutcome::failed));
    QCOMPARE(call->failureKey(), QStringLiteral("callFailedNoMedia"));
    QCOMPARE(f.media.roomsMade, 0);
  }

  void quittingDuringACallHangsUpThenExits() {
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-2")));
    std::shared_ptr<LiveCall> call = f.held();
    f.frame->quit();
    QVERIFY(call->ended());
    QCOMPARE(call->phase().outcome, std::optional<CallOutcome>(CallOutcome::hungUp));
    QCOMPARE(f.exits, 0);
    testing::advance(f.time.clock, 1.9, 0.1);
    QCOMPARE(f.exits, 0);
    testing::advance(f.time.clock, 0.2, 0.1);
    QCOMPARE(f.exits, 1);
    // The end reached the backend.
    QVERIFY(f.tickUntil([&] { return f.count(QStringLiteral("POST"), QStringLiteral("/api/call")) > 0; }, 3));
  }

  void quittingAfterTheCallEndedExitsAtOnce() {
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-3")));
    f.call()->hangUp();
    QVERIFY(f.call()->ended());
    f.frame->quit();
    // No 2 s wait for a call: only the goodbye's answer, with no virtual time passing.
    for (int i = 0; i < 2000 && f.exits == 0; ++i) {
      f.time.clock.advance(0);
      QTest::qWait(5);
    }
    QCOMPARE(f.exits, 1);
  }

  void theCallWindow_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QString>("title");
    QTest::newRow("video") << QStringLiteral("video") << QSize(960, 640) << QSize(560, 400)
                           << QStringLiteral("Maryam Rahimi \u2014 Video call");
    QTest::newRow("voice") << QStringLiteral("audio") << QSize(420, 560) << QSize(360, 460)
                           << QStringLiteral("Maryam Rahimi \u2014 Voice call");
  }
  void theCallWindow() {
    QFETCH(QString, channel);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(QString, title);
    viewtest::WarningTrap warnings;
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-4"), channel));
    f.coordinator.popOut();
    QQuickWindow* w = FrameCalls::callWindow();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QCOMPARE(w->title(), title);
    QCOMPARE(w->size(), size);
    QCOMPARE(w->minimumSize(), minimum);
    QCOMPARE(w->color(), QColor(12, 14, 20));
    QCOMPARE(w->property("call").value<QObject*>(), static_cast<QObject*>(f.call()));
    const QRect screen = w->screen()->availableGeometry();
    QVERIFY((w->geometry().center() - screen.center()).manhattanLength() <= 2);
    f.coordinator.setFloating(true);
    QVERIFY(w->flags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(w->isVisible());
    viewtest::settle(*w);
    viewtest::screenshot(*w, QStringLiteral("frame-call-window-") + channel);
    QStringList found = warnings.warnings();
    found.removeAll(QStringLiteral("This plugin does not support raise()")); // the offscreen platform's
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char('\n'))));
  }

  void theCloseButtonDocksTheRunningCall() {
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-5")));
    f.coordinator.popOut();
    QPointer<QQuickWindow> w = FrameCalls::callWindow();
    QVERIFY(w);
    // The user's close: the window goes and the call stays on, docked.
    QVERIFY(!w->close());
    QCOMPARE(f.coordinator.presentation(), CallCoordinator::Presentation::docked);
    QVERIFY(!f.call()->ended());
    QTRY_VERIFY(!w || !w->isVisible());
  }

  // The real call windows: full screen from the dock a quarter second after the pop-out, and
  // docked back from full screen the window leaves it and closes 0.8 s later.
  void fullScreenFromTheDock() {
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-7"), QStringLiteral("video")));
    f.coordinator.toggleFullScreen();
    QPointer<QQuickWindow> w = FrameCalls::callWindow();
    QVERIFY(w);
    QVERIFY(w->isVisible());
    QVERIFY(!(w->windowStates() & Qt::WindowFullScreen));
    f.pass(0.3, 0.05);
    QVERIFY(f.waitFor([&] { return f.coordinator.isFullScreen(); }));
    QVERIFY(w->windowStates() & Qt::WindowFullScreen);
    f.coordinator.dockBack();
    QCOMPARE(f.coordinator.presentation(), CallCoordinator::Presentation::docked);
    QVERIFY(!f.coordinator.isFullScreen());
    QVERIFY(f.waitFor([&] { return !(w->windowStates() & Qt::WindowFullScreen); }));
    QVERIFY(w->isVisible());
    f.pass(1, 0.05);
    QVERIFY(f.waitFor([&] { return !w || !w->isVisible(); }));
    QVERIFY(!f.call()->ended());
  }

  // Keep-on-top chosen in one call's window holds for the next call's window.
  void keepOnTopHoldsForTheNextWindow() {
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-8")));
    f.coordinator.popOut();
    QVERIFY(FrameCalls::callWindow());
    f.coordinator.setFloating(true);
    f.call()->hangUp();
    for (int i = 0; i < 100 && f.coordinator.call(); ++i)
      f.pass(0.1, 0.05);
    QVERIFY(!f.coordinator.call());
    QVERIFY(f.coordinator.isFloating());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-9")));
    f.coordinator.popOut();
    QPointer<QQuickWindow> w = f.windowOfCall();
    QVERIFY(w);
    QVERIFY(w->flags().testFlag(Qt::WindowStaysOnTopHint));
    f.coordinator.setFloating(false);
    QVERIFY(!w->flags().testFlag(Qt::WindowStaysOnTopHint));
  }

  void fullScreenIsReported() {
    FrameCalls f;
    QVERIFY(f.begin());
    QVERIFY(f.joinedCall(QStringLiteral("cs-frame-6"), QStringLiteral("video")));
    f.coordinator.popOut();
    QVERIFY(FrameCalls::callWindow());
    f.coordinator.toggleFullScreen();
    QTRY_VERIFY(f.coordinator.isFullScreen());
    f.coordinator.toggleFullScreen();
    QTRY_VERIFY(!f.coordinator.isFullScreen());
  }
};

int main(int argc, char** argv) {
  viewtest::prepareProcess();
  QApplication app(argc, argv);
  FrameCallsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_frame_calls.moc"
