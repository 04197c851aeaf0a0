// The frame's rules around the model: quitting (at once, or 2 s after hanging up a running
// call), closing the last window, the hidden launch at login, the launcher badge, the
// appearance with the desktop's colour scheme and reduced motion, the language handed to
// the views, the chime and the question before a switch during a call.
#include "../Model/App/FrameFakes.h"
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Typeface.h"
#include "FrameFixture.h"

#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace model_testing;

class FrameTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { AppEnvironment::setCurrentLanguage(QStringLiteral("en")); }

  void quitting_data() {
    QTest::addColumn<bool>("call");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<double>("after");
    QTest::newRow("no call") << false << false << 0.0;
    QTest::newRow("a call that has ended") << true << true << 0.0;
    QTest::newRow("a running call") << true << false << 2.0;
  }
  void quitting() {
    QFETCH(bool, call);
    QFETCH(bool, ended);
    QFETCH(double, after);
    FrameFixture f;
    FakeCall running;
    running.running_ = call;
    running.ended = ended;
    f.app().setCallControl(&running);
    f.frame->quit();
    f.frame->quit(); // asked again while waiting: nothing more
    if (after > 0) {
      QCOMPARE(running.hungUp, 1);
      QCOMPARE(f.exits, 0);
      testing::advance(f.h.time.clock, 1.9, 0.1);
      QCOMPARE(f.exits, 0);
      testing::advance(f.h.time.clock, 0.2, 0.1);
    }
    QCOMPARE(f.exits, 1);
    QCOMPARE(running.hungUp, call && !ended ? 1 : 0);
    f.app().setCallControl(nullptr);
  }

  void aboutToQuitSaysGoodbyeAndEndsTheCall() {
    FrameFixture f;
    FakeCall running;
    running.running_ = true;
    f.app().setCallControl(&running);
    f.frame->aboutToQuit();
    QCOMPARE(running.hungUp, 1);
    f.app().setCallControl(nullptr);
  }

  void closingTheLastWindow_data() {
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("item");
    QTest::addColumn<bool>("closeToItem");
    QTest::addColumn<bool>("quits");
    QTest::newRow("closes to the status item") << true << true << true << false;
    QTest::newRow("no status item wanted") << true << false << true << true;
    QTest::newRow("not closing to it") << true << true << false << true;
    QTest::newRow("the platform forbids the item") << false << true << true << true;
  }
  void closingTheLastWindow() {
    QFETCH(bool, allowed);
    QFETCH(bool, item);
    QFETCH(bool, closeToItem);
    QFETCH(bool, quits);
    FrameFixture f;
    MacAppConfig config;
    config.system.menuBarExtra = allowed;
    f.app().platform()->apply(config, true);
    f.app().preferences()->setMenuBarItem(item);
    f.app().preferences()->setCloseToMenuBar(closeToItem);
    f.frame->lastWindowClosed();
    QCOMPARE(f.exits, quits ? 1 : 0);
  }

  void aLaunchAtLoginInMenuBarModeStartsHidden_data() {
    QTest::addColumn<bool>("atLogin");
    QTest::addColumn<bool>("item");
    QTest::addColumn<bool>("hidden");
    QTest::newRow("at login, status item on") << true << true << true;
    QTest::newRow("at login, status item off") << true << false << false;
    QTest::newRow("by the user") << false << true << false;
  }
  void aLaunchAtLoginInMenuBarModeStartsHidden() {
    QFETCH(bool, atLogin);
    QFETCH(bool, item);
    QFETCH(bool, hidden);
    FrameFixture f;
    f.app().preferences()->setMenuBarItem(item);
    QVERIFY(f.load());
    QWindow* main = FrameFixture::window(QStringLiteral("main"));
    QVERIFY(main->isVisible());
    f.frame->finishLaunching(atLogin);
    QCOMPARE(f.hidden, hidden ? 1 : 0);
    QCOMPARE(main->isVisible(), !hidden);
    QCOMPARE(f.app().hasMainWindow(), !hidden);
    // Start-up went on either way (signed out here: the main window comes back for the
    // sign-in form).
    QVERIFY(f.h.drive([&] { return f.app().session()->phase() == SessionState::Phase::SignedOut; }, 30, 0.25));
    QVERIFY(main->isVisible());
  }

  void theLauncherBadgeFollowsTheCounts() {
    FrameFixture f;
    f.badge.counts.clear();
    CountersState* counters = f.app().counters();
    counters->setUnread(3);
    counters->setTeamUnread(2);
    counters->updateBadge();
    counters->setUnread(150);
    counters->updateBadge();
    MacAppConfig config;
    config.system.dockBadge = false;
    f.app().platform()->apply(config, true);
    QCOMPARE(f.badge.counts, (QList<qint64>{5, 152, 0}));
    QCOMPARE(counters->badgeText(), QString());
  }

  void theAppearanceFollowsTheChoiceAndTheDesktop() {
    FrameFixture f;
    QSignalSpy dark(f.frame.get(), &AppFrame::darkChanged);
    QVERIFY(!f.frame->dark());
    f.appearance.setColorScheme(SystemAppearance::Scheme::dark);
    QVERIFY(f.frame->dark()); // "system" follows the desktop
    f.app().preferences()->setAppearanceName(QStringLiteral("light"));
    QVERIFY(!f.frame->dark());
    f.app().preferences()->setAppearanceName(QStringLiteral("dark"));
    f.appearance.setColorScheme(SystemAppearance::Scheme::light);
    QVERIFY(f.frame->dark());
    f.app().preferences()->setAppearanceName(QStringLiteral("system"));
    QVERIFY(!f.frame->dark());
    QCOMPARE(dark.size(), 4);
    QVERIFY(!f.frame->reduceMotion());
    f.appearance.setAnimationsEnabled(false);
    QVERIFY(f.frame->reduceMotion());
  }

  void theLanguageReachesTheViews() {
    FrameFixture f;
    f.app().preferences()->setLanguageCode(QStringLiteral("fa"));
    QCOMPARE(AppEnvironment::currentLanguage(), QStringLiteral("fa"));
    QVERIFY(Typeface::persian());
    f.app().preferences()->setLanguageCode(QStringLiteral("tr"));
    QCOMPARE(AppEnvironment::currentLanguage(), QStringLiteral("tr"));
    QVERIFY(!Typeface::persian());
    f.app().preferences()->setLanguageCode(QStringLiteral("en"));
  }

  void theLanguageSwitchForgetsTheSplitPositions() {
    FrameFixture f;
    userDefaults()->setValue(QStringLiteral("NSSplitView Subview Frames main"), QStringLiteral("1,2"));
    userDefaults()->setValue(QStringLiteral("keep NSSplitView Subview Frames"), QStringLiteral("x"));
    f.app().preferences()->setLanguageCode(QStringLiteral("en")); // the current one: still every step
    QVERIFY(!userDefaults()->contains(QStringLiteral("NSSplitView Subview Frames main")));
    QVERIFY(userDefaults()->contains(QStringLiteral("keep NSSplitView Subview Frames")));
  }

  void theChimeIsTheFramesPlayer() {
    FrameFixture f;
    QVERIFY(f.signIn());
    QueueEntry entry;
    entry.id = QStringLiteral("q-1");
    entry.callSessionId = QStringLiteral("cs-1");
    f.app().calls()->ring(entry);
    QCOMPARE(f.chimes, 1);
  }

  void aSwitchDuringACallWaitsForTheAnswer_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("declined") << false;
  }
  void aSwitchDuringACallWaitsForTheAnswer() {
    QFETCH(bool, confirmed);
    FrameFixture f;
    f.h.addSecondWorkspace();
    QVERIFY(f.signIn());
    FakeCall call;
    call.running_ = true;
    f.app().setCallControl(&call);
    f.app().switchToWorkspace(kWsTwo);
    QVERIFY(f.frame->confirmingSwitch());
    QCOMPARE(f.app().workspace()->id(), kWs);
    f.frame->answerSwitch(confirmed);
    QVERIFY(!f.frame->confirmingSwitch());
    QVERIFY(f.h.drive([&] { return f.app().session()->phase() == SessionState::Phase::SignedIn; }, 30, 0.25));
    QCOMPARE(f.app().workspace()->id(), confirmed ? kWsTwo : kWs);
    QCOMPARE(call.hungUp, confirmed ? 1 : 0);
    f.app().setCallControl(nullptr);
  }

  void comingToTheFront() {
    FrameFixture f;
    QVERIFY(f.signIn());
    f.frame->setActive(false);
    QVERIFY(!f.app().navigation()->isForeground());
    f.frame->setActive(true);
    QVERIFY(f.app().navigation()->isForeground());
  }
};

int main(int argc, char** argv) {
  viewtest::prepareProcess();
  QApplication app(argc, argv);
  FrameTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_frame.moc"
