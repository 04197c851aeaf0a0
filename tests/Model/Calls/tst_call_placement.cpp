// Where the running call shows when it is not docked, with plain windows on the offscreen
// platform: sizes, title, level, the full-screen steps, the side panel, closing.
#include "CallHarness.h"
#include "QtCallWindows.h"

#include <QSignalSpy>
#include <QTest>

using namespace call_testing;

// Puts a running call through the coordinator's placement calls and checks the windows that come
// out. Each test makes its own Setup, which hands the coordinator a window host that keeps what it
// opened, and begins a call whose visitor has not yet answered. From there pop-out, dock-back,
// full screen, floating and the side panel go through the coordinator, while the results are read
// both from its state and from the window. Simulated time has to be passed before delayed steps
// show, such as entering full screen or closing after it.
class CallPlacementTest : public QObject {
  Q_OBJECT

  struct Setup : CallHarness {
    QtCallWindows windows;
    Setup() { coordinator.setWindowHost(&windows); }
    // Signs in on the first use and skips that later, so one Setup can hold several calls in a
    // row. It returns true once the invitation is there; the scripted answer is pending, so no
    // visitor has joined.
    bool begin(const QString& channel = QStringLiteral("audio")) {
      if (!app && !signIn())
        return false;
      script(QJsonArray{read(QStringLiteral("pending"))});
      startCall(channel);
      return call() && waitFor([&] { return call()->invitation().has_value(); });
    }
    // Gives the latest window opened, or null before the first. Closed windows stay in the list,
    // which lets a test go on asking a window about itself after docking.
    QtCallWindow* window() { return windows.opened.isEmpty() ? nullptr : windows.opened.last().get(); }
  };

private Q_SLOTS:
  // Windowed only once the host gave a window; without one the call stays where it was.
  void aPopOutWithoutAWindowStaysDocked_data() {
    QTest::addColumn<bool>("host");
    QTest::newRow("no window host") << false;
    QTest::newRow("the host gives no window") << true;
  }
  void aPopOutWithoutAWindowStaysDocked() {
    QFETCH(bool, host);
    Setup s;
    QVERIFY(s.begin());
    // The two rows reach the same result by different ways: a host that is asked and refuses, and
    // no host at all.
    if (host)
      s.windows.refuse = true;
    else
      s.coordinator.setWindowHost(nullptr);
    // The spy is in place before the pop-out, so even a brief change to window and back would be
    // counted.
    QSignalSpy presentation(&s.coordinator, &CallCoordinator::presentationChanged);
    s.coordinator.popOut();
    QCOMPARE(s.coordinator.presentation(), CallCoordinator::Presentation::docked);
    QVERIFY(!s.coordinator.window());
    QCOMPARE(presentation.size(), 0);
    QVERIFY(s.coordinator.showsCallBar());
    // Once a window can be had, the same button pops it out.
    s.windows.refuse = false;
    // Needed for the row that took the host away; in the other row it sets the same host again.
    s.coordinator.setWindowHost(&s.windows);
    s.coordinator.popOut();
    QCOMPARE(s.coordinator.presentation(), CallCoordinator::Presentation::window);
    QVERIFY(s.coordinator.window());
  }

  void theWindow_data() {
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<bool>("primary");
    QTest::addColumn<QString>("title");
    QTest::newRow("video") << QStringLiteral("video") << QSize(960, 640) << QSize(560, 400) << true
                           << QStringLiteral("Maryam Rahimi \u2014 Video call");
    QTest::newRow("voice") << QStringLiteral("audio") << QSize(420, 560) << QSize(360, 460) << false
                           << QStringLiteral("Maryam Rahimi \u2014 Voice call");
  }
  void theWindow() {
    QFETCH(QString, channel);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    QFETCH(bool, primary);
    QFETCH(QString, title);
    Setup s;
    QVERIFY(s.begin(channel));
    s.coordinator.popOut();
    QCOMPARE(s.coordinator.presentation(), CallCoordinator::Presentation::window);
    QtCallWindow* w = s.window();
    QVERIFY(w);
    QCOMPARE(w->window().objectName(), QStringLiteral("call"));
    QCOMPARE(w->window().title(), title);
    QCOMPARE(w->window().size(), size);
    QCOMPARE(w->window().minimumSize(), minimum);
    QCOMPARE(w->spec().fullScreenPrimary, primary);
    // The view minimum is the same for both channels and, unlike the window's own minimum, does
    // not follow the row.
    QCOMPARE(w->spec().minimumViewSize, QSizeF(320, 400));
    QCOMPARE(w->spec().call, s.call());
    QVERIFY(!w->floating());
    QCOMPARE(w->fronts(), 1);
    // A second pop-out does nothing.
    s.coordinator.popOut();
    QCOMPARE(s.windows.opened.size(), 1);
  }

  void theCloseButtonDocksARunningCall() {
    Setup s;
    QVERIFY(s.begin());
    // The route is moved off the inbox first. Otherwise the later route check would pass even if
    // docking did not navigate.
    s.app->navigation()->setRoute(Route::section(Route::Kind::Visitors));
    s.coordinator.popOut();
    QtCallWindow* w = s.window();
    // False means the click itself does not close the window. It is taken as a wish to dock, and
    // the window is closed as part of that, which is why closed() is true just below.
    QVERIFY(!w->userClose());
    QCOMPARE(s.coordinator.presentation(), CallCoordinator::Presentation::docked);
    QVERIFY(w->closed());
    QVERIFY(!w->hasDelegate());
    QCOMPARE(s.coordinator.window(), nullptr);
    QCOMPARE(s.windows.mainShown, 1);
    QCOMPARE(s.app->navigation()->route(), Route::inbox(InboxFilter::open));
    QCOMPARE(s.coordinator.docksHere(kConversation), s.call());
    QCOMPARE(s.call()->phase(), CallPhase::waiting());
    // After the end the same click just closes the window.
    s.coordinator.popOut();
    QtCallWindow* again = s.window();
    // The ended call is still with the coordinator here, so this is the moment between the end and
    // the release. The click is now let through and the presentation stays at window.
    s.call()->hangUp();
    QVERIFY(again->userClose());
    QVERIFY(again->closed());
    QCOMPARE(s.coordinator.presentation(), CallCoordinator::Presentation::window);
    // Docking back when docked does nothing.
    s.pass(3);
    QCOMPARE(s.coordinator.call(), nullptr);
    const int shown = s.windows.mainShown;
    s.coordinator.dockBack();
    QCOMPARE(s.windows.mainShown, shown);
  }

  void fullScreenFromTheDock() {
    Setup s;
    QVERIFY(s.begin(QStringLiteral("video")));
    // Starting docked, this first opens an ordinary window and asks for full screen after a delay.
    // The two passes below bracket it: no toggle after 0.2 s, one after 0.3 s.
    s.coordinator.toggleFullScreen();
    QtCallWindow* w = s.window();
    QVERIFY(w);
    QVERIFY(!w->isFullScreen());
    s.pass(0.2, 0.05);
    QCOMPARE(w->toggles(), 0);
    s.pass(0.1, 0.05);
    QCOMPARE(w->toggles(), 1);
    // The toggle is just the request. The coordinator's state has to be waited for.
    QVERIFY(s.waitFor([&] { return s.coordinator.isFullScreen(); }));
    QVERIFY(w->isFullScreen());
    // In full screen the side panel changes nothing.
    const QRectF frame = w->frame();
    s.coordinator.fitSidePanel(true);
    QCOMPARE(w->frame(), frame);
    QCOMPARE(s.coordinator.narrowWidth(), std::nullopt);
    // The window's own button leaves full screen.
    s.coordinator.toggleFullScreen();
    QVERIFY(s.waitFor([&] { return !s.coordinator.isFullScreen(); }));
  }

  void theEndLeavesFullScreenBeforeClosing_data() {
    QTest::addColumn<bool>("dockBack");
    QTest::newRow("the call ends") << false;
    QTest::newRow("docked back") << true;
  }
  void theEndLeavesFullScreenBeforeClosing() {
    QFETCH(bool, dockBack);
    Setup s;
    QVERIFY(s.begin(QStringLiteral("video")));
    s.coordinator.popOut();
    QtCallWindow* w = s.window();
    s.coordinator.toggleFullScreen();
    QVERIFY(s.waitFor([&] { return s.coordinator.isFullScreen(); }));
    if (dockBack) {
      s.coordinator.dockBack();
      QCOMPARE(s.coordinator.presentation(), CallCoordinator::Presentation::docked);
    } else {
      s.call()->hangUp();
      // The pause after the notice, then the coordinator lets the call go.
      QVERIFY(
          s.waitFor([&] { return s.count(QStringLiteral("POST"), QStringLiteral("/api/call-invitations/")) == 1; }));
      // Small steps stop the wait within 0.05 s of the release, at most 2.5 s in total. A long
      // single pass could run into the closing delay measured below.
      for (int i = 0; i < 50 && s.coordinator.call(); ++i)
        s.pass(0.05, 0.05);
      QCOMPARE(s.coordinator.call(), nullptr);
    }
    // The coordinator has let go at once, while the window is out of full screen but still open.
    // It closes by itself between 0.7 and 0.9 s later, in both rows.
    QVERIFY(!s.coordinator.isFullScreen());
    QVERIFY(!w->hasDelegate());
    QVERIFY(!w->isFullScreen());
    QVERIFY(!w->closed());
    s.pass(0.7, 0.05);
    QVERIFY(!w->closed());
    s.pass(0.2, 0.05);
    QVERIFY(w->closed());
  }

  void keepOnTopStaysForTheNextCall() {
    Setup s;
    QVERIFY(s.begin());
    s.coordinator.popOut();
    s.coordinator.setFloating(!s.coordinator.isFloating());
    QVERIFY(s.window()->floating());
    s.coordinator.dockBack();
    // The choice lives in the coordinator, so it outlasts the window it was made on.
    QVERIFY(s.coordinator.isFloating());
    s.call()->hangUp();
    // The ended call must be released before another can begin.
    s.pass(3);
    QVERIFY(s.begin());
    s.coordinator.popOut();
    // The next window is already asked for as floating, not switched afterwards.
    QVERIFY(s.window()->spec().floating);
    QVERIFY(s.window()->floating());
    s.coordinator.setFloating(false);
    QVERIFY(!s.window()->floating());
  }

  void theSidePanel() {
    Setup s;
    QVERIFY(s.begin());
    s.coordinator.popOut();
    QtCallWindow* w = s.window();
    // Closing with no remembered width changes nothing.
    w->setFrame(QRectF(300, 100, 700, 560), false);
    s.coordinator.fitSidePanel(false);
    QCOMPARE(w->frame(), QRectF(300, 100, 700, 560));
    s.coordinator.fitSidePanel(true);
    // The width grows from 700 to 780, and half of the extra 80 goes to the left: 300 - 40 = 260.
    // The centre stays at 650.
    QCOMPARE(w->frame(), QRectF(260, 100, 780, 560));
    QVERIFY(w->animated());
    QCOMPARE(s.coordinator.narrowWidth(), std::optional<double>(700));
    // Opening again at 780 or more changes nothing and keeps the remembered width.
    s.coordinator.fitSidePanel(true);
    QCOMPARE(w->frame(), QRectF(260, 100, 780, 560));
    QCOMPARE(s.coordinator.narrowWidth(), std::optional<double>(700));
    // The user made it wider meanwhile: the centre stays.
    w->setFrame(QRectF(250, 100, 800, 560), false);
    // The centre of the 800 wide frame is 250 + 400 = 650, so the remembered 700 puts the left
    // edge at 650 - 350 = 300. The remembered width is then used up.
    s.coordinator.fitSidePanel(false);
    QCOMPARE(w->frame(), QRectF(300, 100, 700, 560));
    QCOMPARE(s.coordinator.narrowWidth(), std::nullopt);
    // A wide window does not move.
    w->setFrame(QRectF(100, 100, 900, 560), false);
    // 900 is above the 780 the panel needs, so there is nothing to widen and no width to remember.
    s.coordinator.fitSidePanel(true);
    QCOMPARE(w->frame(), QRectF(100, 100, 900, 560));
    QCOMPARE(s.coordinator.narrowWidth(), std::nullopt);
  }
};

// Real windows need a GUI application object, which the guiless main would not create.
QTEST_MAIN(CallPlacementTest)
#include "tst_call_placement.moc"
