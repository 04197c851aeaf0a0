// The frame's rules around the model: quitting (at once, or 2 s after hanging up a running
// call), closing the last window, the hidden launch at login, the launcher badge, the
// appearance with the desktop's colour scheme and reduced motion, the language handed to
// the views, the chime and the question before a switch during a call.
#include "../Model/App/FrameFakes.h"
#include "../Platform/UpdateKeys.h"
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Typeface.h"
#include "FakeStatusNotifierWatcher.h"
#include "FrameFixture.h"
#include "Platform/StatusNotifierWatch.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace model_testing;

// Each test row builds its own FrameFixture and so starts with a new model and counters at zero.
// The waits the frame sets itself are tested on the harness's virtual clock; answers over the
// session bus come in real time and are awaited with qWaitFor.
class FrameTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { AppEnvironment::setCurrentLanguage(QStringLiteral("en")); }

  // The column "after" holds the virtual seconds from the request to the exit: none without a call
  // or with one that has ended, 2 with one still running.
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
      // Steps to just before the limit and then past it: at 1.9 s nothing may have happened, and
      // at 2.1 s the exit is due.
      testing::advance(f.h.time.clock, 1.9, 0.1);
      QCOMPARE(f.exits, 0);
      testing::advance(f.h.time.clock, 0.2, 0.1);
    }
    // Two requests to quit make one exit, and the call is hung up once if it was running and had
    // not ended, otherwise not at all.
    QCOMPARE(f.exits, 1);
    QCOMPARE(running.hungUp, call && !ended ? 1 : 0);
    // The fixture was declared first and so outlives running; the model must not be left with a
    // pointer to it.
    f.app().setCallControl(nullptr);
  }

  // The goodbyes the simulator heard, each with this run's session id.
  static int goodbyes(FrameFixture& f) {
    // Counts the POSTs only. A single goodbye with a foreign session id makes the result -1, so a
    // comparison with 1 fails rather than counting it.
    int n = 0;
    for (const sim::JournalEntry& e : f.h.fixture.sim().journalFor(QStringLiteral("/api/desktop-app/goodbye"))) {
      if (e.method != QLatin1String("POST"))
        continue;
      if (e.json().toObject().value(QStringLiteral("session_id")).toString() != f.app().engagement()->sessionId())
        return -1;
      ++n;
    }
    return n;
  }

  void quittingSignedInSaysGoodbyeFirst_data() {
    QTest::addColumn<bool>("slow");
    QTest::newRow("answered at once") << false;
    QTest::newRow("no answer") << true;
  }
  // The wait for the goodbye can end in two ways: with the answer, or after 2 s when none comes.
  // There is no call here, so nothing else can hold up the exit.
  void quittingSignedInSaysGoodbyeFirst() {
    QFETCH(bool, slow);
    FrameFixture f;
    QVERIFY(f.signIn());
    if (slow) {
      sim::Fault held;
      // The simulator takes the request and keeps the answer back until the release at the end.
      held.hold = true;
      f.h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/desktop-app/goodbye"), held);
    }
    // Cleared after signing in, so the journal starts with what quitting sends.
    f.h.fixture.sim().clearJournal();
    f.frame->quit();
    QCOMPARE(f.exits, 0); // the event loop still runs while the goodbye travels
    if (!slow) {
      // No virtual time passes: the answer itself ends the wait.
      QVERIFY(f.h.waitFor([&] { return f.exits == 1; }));
    } else {
      // The clock may move only once the request has arrived. Otherwise the 2 s could run out
      // before the simulator has heard the goodbye, and the count below would be wrong.
      QVERIFY(f.h.waitFor([&] { return f.h.fixture.sim().heldCount() == 1; }));
      testing::advance(f.h.time.clock, 1.9, 0.1);
      QCOMPARE(f.exits, 0);
      testing::advance(f.h.time.clock, 0.2, 0.1);
      QCOMPARE(f.exits, 1);
    }
    QCOMPARE(goodbyes(f), 1);
    // The end of the event loop says nothing more.
    f.frame->aboutToQuit();
    // Gives a second goodbye, had one been sent, the chance to reach the journal before it is
    // counted again.
    f.h.quiesce();
    QCOMPARE(goodbyes(f), 1);
    f.h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/desktop-app/goodbye"));
  }

  void aboutToQuitSaysGoodbyeAndEndsTheCall() {
    FrameFixture f;
    QVERIFY(f.signIn());
    FakeCall running;
    running.running_ = true;
    f.app().setCallControl(&running);
    f.h.fixture.sim().clearJournal();
    // Comes without a quit() before it, as when the event loop is ended from elsewhere.
    // aboutToQuit then has to hang up and say goodbye by itself, whereas after quit() it must not
    // repeat the goodbye.
    f.frame->aboutToQuit();
    QCOMPARE(running.hungUp, 1);
    QVERIFY(f.h.waitFor([&] { return goodbyes(f) == 1; }));
    f.app().setCallControl(nullptr);
  }

  // The program stays running only when all four conditions hold. The first row has them all; each
  // of the others takes away exactly one and must quit.
  void closingTheLastWindow_data() {
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<bool>("item");
    QTest::addColumn<bool>("closeToItem");
    QTest::addColumn<bool>("host");
    QTest::addColumn<bool>("quits");
    QTest::newRow("closes to the status item") << true << true << true << true << false;
    QTest::newRow("no status item wanted") << true << false << true << true << true;
    QTest::newRow("not closing to it") << true << true << false << true << true;
    QTest::newRow("the platform forbids the item") << false << true << true << true << true;
    QTest::newRow("the desktop shows no status items") << true << true << true << false << true;
  }
  void closingTheLastWindow() {
    QFETCH(bool, allowed);
    QFETCH(bool, item);
    QFETCH(bool, closeToItem);
    QFETCH(bool, host);
    QFETCH(bool, quits);
    FrameFixture f;
    f.trayHost.setPresent(host);
    PlatformConfig config;
    // The permission from the platform configuration, which is separate from the user's two
    // preferences set below.
    config.system.menuBarExtra = allowed;
    f.app().platform()->apply(config, true);
    f.app().preferences()->setMenuBarItem(item);
    f.app().preferences()->setCloseToMenuBar(closeToItem);
    f.frame->lastWindowClosed();
    QCOMPARE(f.exits, quits ? 1 : 0);
  }

  // Over the session bus: the main window closes to the status item while a panel shows
  // it; when the panel goes, the hidden window comes back and closing it quits.
  void closingFollowsTheDesktopsTrayHost() {
    FakeStatusNotifierDaemon daemon(1);
    QVERIFY(daemon.start());
    StatusNotifierWatch watch;
    // The watch takes the place of the steered tray host, so the frame follows what the bus
    // reports. It is declared before the fixture because the frame keeps using it until the
    // fixture ends.
    FrameFixture f(std::nullopt, nullptr, &watch);
    QVERIFY(f.load());
    QWindow* main = FrameFixture::window(QStringLiteral("main"));
    // The answer comes over the bus through the event loop, and moving the virtual clock would not
    // bring it. The checks after this line need the host to be known, or closing would count as
    // quitting.
    QVERIFY(QTest::qWaitFor([&] { return watch.present(); }, 5000));
    QVERIFY(f.app().preferences()->closesToTray());
    main->close();
    QVERIFY(!main->isVisible());
    f.frame->lastWindowClosed();
    QCOMPARE(f.exits, 0);
    daemon.fake().removeHost();
    QVERIFY(QTest::qWaitFor([&] { return main->isVisible(); }, 5000));
    QCOMPARE(f.exits, 0);
    main->close();
    f.frame->lastWindowClosed();
    // The decision to quit is visible at once, but the exit itself may come later, so the next
    // line lets time pass until it does.
    QVERIFY(f.frame->quitting());
    QVERIFY(f.h.drive([&] { return f.exits == 1; }, 30, 0.25));
  }

  // A launch at login hides the windows before the host has answered, and brings the main
  // window back once it is known there is none.
  void aLaunchAtLoginWithoutATrayHostShowsTheWindow_data() {
    QTest::addColumn<bool>("watcher");
    QTest::newRow("no watcher") << false;
    QTest::newRow("a watcher without a host") << true;
  }
  void aLaunchAtLoginWithoutATrayHostShowsTheWindow() {
    QFETCH(bool, watcher);
    FakeStatusNotifierDaemon daemon(0);
    if (watcher)
      QVERIFY(daemon.start());
    StatusNotifierWatch watch;
    FrameFixture f(std::nullopt, nullptr, &watch);
    QVERIFY(f.load());
    QWindow* main = FrameFixture::window(QStringLiteral("main"));
    f.frame->finishLaunching(true);
    QCOMPARE(f.hidden, 1);
    // A false present() could also mean that no answer has come yet. Waiting for known() as well
    // makes sure that the window came back because the absence is certain.
    QVERIFY(QTest::qWaitFor([&] { return watch.known() && main->isVisible(); }, 5000));
    QVERIFY(!watch.present());
    // Known to be absent: the next launch at login stays on screen.
    f.frame->finishLaunching(true);
    // Still the 1 from the first launch; another hiding would have made it 2.
    QCOMPARE(f.hidden, 1);
  }

  // The same whether the model was started before the windows were built (as the program
  // does, so that the keychain answers while they are) or after.
  void aLaunchAtLoginInMenuBarModeStartsHidden_data() {
    QTest::addColumn<bool>("atLogin");
    QTest::addColumn<bool>("item");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<bool>("startedFirst");
    // The three cases run once for each order of starting, which gives six rows. The window is
    // expected to be hidden only at login with the status item on; a launch by the user shows it
    // even then.
    for (bool first : {false, true}) {
      const char* when = first ? ", model started first" : "";
      QTest::addRow("at login, status item on%s", when) << true << true << true << first;
      QTest::addRow("at login, status item off%s", when) << true << false << false << first;
      QTest::addRow("by the user%s", when) << false << true << false << first;
    }
  }
  void aLaunchAtLoginInMenuBarModeStartsHidden() {
    QFETCH(bool, atLogin);
    QFETCH(bool, item);
    QFETCH(bool, hidden);
    QFETCH(bool, startedFirst);
    FrameFixture f;
    f.app().preferences()->setMenuBarItem(item);
    if (startedFirst)
      f.frame->startModel();
    QVERIFY(f.load());
    QWindow* main = FrameFixture::window(QStringLiteral("main"));
    QVERIFY(main->isVisible());
    f.frame->finishLaunching(atLogin);
    QCOMPARE(f.hidden, hidden ? 1 : 0);
    QCOMPARE(main->isVisible(), !hidden);
    // The model has to learn of the hiding too, not just the window.
    QCOMPARE(f.app().hasMainWindow(), !hidden);
    // Start-up went on either way (signed out here: the main window comes back for the
    // sign-in form).
    QVERIFY(f.h.drive([&] { return f.app().session()->phase() == SessionState::Phase::SignedOut; }, 30, 0.25));
    QVERIFY(main->isVisible());
  }

  void theLauncherBadgeFollowsTheCounts() {
    FrameFixture f;
    // Drops what was recorded while the fixture was being built, so that the list compared below
    // starts with this test's first update.
    f.badge.counts.clear();
    CountersState* counters = f.app().counters();
    counters->setUnread(3);
    counters->setTeamUnread(2);
    counters->updateBadge();
    counters->setUnread(150);
    counters->updateBadge();
    PlatformConfig config;
    config.system.launcherBadge = false;
    f.app().platform()->apply(config, true);
    // The badge shows the sum: 3 + 2 gives 5, then 150 + 2 gives 152, with no upper limit at 99.
    // Turning the badge off in the configuration sends a 0 by itself, without another
    // updateBadge() from the test.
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
    // With "dark" chosen, the desktop's change to light must neither change the result nor emit
    // darkChanged.
    f.appearance.setColorScheme(SystemAppearance::Scheme::light);
    QVERIFY(f.frame->dark());
    f.app().preferences()->setAppearanceName(QStringLiteral("system"));
    QVERIFY(!f.frame->dark());
    // The four changes are: dark with the desktop, light by choice, dark by choice, and light
    // again when "system" takes up the desktop's scheme. The desktop's own change to light in
    // between does not count.
    QCOMPARE(dark.size(), 4);
    QVERIFY(!f.frame->reduceMotion());
    f.appearance.setAnimationsEnabled(false);
    QVERIFY(f.frame->reduceMotion());
  }

  void theLanguageReachesTheViews() {
    FrameFixture f;
    f.app().preferences()->setLanguageCode(QStringLiteral("fa"));
    QCOMPARE(AppEnvironment::currentLanguage(), QStringLiteral("fa"));
    // The typeface has to change together with the language: on for "fa", and off again for "tr".
    QVERIFY(Typeface::persian());
    f.app().preferences()->setLanguageCode(QStringLiteral("tr"));
    QCOMPARE(AppEnvironment::currentLanguage(), QStringLiteral("tr"));
    QVERIFY(!Typeface::persian());
    // The current language belongs to the process and not to the fixture, so it is put back for
    // the tests that follow.
    f.app().preferences()->setLanguageCode(QStringLiteral("en"));
  }

  void theChimeIsTheFramesPlayer() {
    FrameFixture f;
    QVERIFY(f.signIn());
    QueueEntry entry;
    entry.id = QStringLiteral("q-1");
    entry.callSessionId = QStringLiteral("cs-1");
    // The ring starts in the model and has to arrive at the chime callback that the fixture gave
    // to the frame, where it is counted.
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
    // The request alone changes nothing: until the question is answered, the old workspace stays
    // in place.
    QCOMPARE(f.app().workspace()->id(), kWs);
    f.frame->answerSwitch(confirmed);
    QVERIFY(!f.frame->confirmingSwitch());
    // A confirmed switch needs time to complete, so the workspace is compared once the session is
    // signed in. After a refusal the session has simply stayed as it was.
    QVERIFY(f.h.drive([&] { return f.app().session()->phase() == SessionState::Phase::SignedIn; }, 30, 0.25));
    QCOMPARE(f.app().workspace()->id(), confirmed ? kWsTwo : kWs);
    // Hanging up belongs to the confirmed switch; after a refusal the call goes on.
    QCOMPARE(call.hungUp, confirmed ? 1 : 0);
    f.app().setCallControl(nullptr);
  }

  void theMainWindow() {
    // Set up before the fixture, so that warnings from loading the windows are caught as well.
    viewtest::WarningTrap warnings;
    FrameFixture f;
    QVERIFY(f.load());
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    QVERIFY(main->isVisible());
    QCOMPARE(main->size(), QSize(1440, 900));
    auto* bar = main->findChild<QQuickItem*>(QStringLiteral("menuBar"));
    QVERIFY(bar);
    // The bar's height and the minimum height that includes it are read only after the layout has
    // settled.
    viewtest::settle(*main);
    // The content keeps its 960 x 600 below the menu bar (the window manager holds the window
    // to it; the offscreen platform has none).
    QCOMPARE(main->minimumWidth(), 960);
    QCOMPARE(main->minimumHeight() - int(bar->height()), 600);
    QCOMPARE(main->title(), QStringLiteral("Vantik"));
    QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(QLatin1Char('\n'))));
  }

  // At launch only the main window is built; the settings and update windows are built at their
  // first showing (the menus and the status item ask for them by name), what they show when shown.
  void hiddenWindowsAreBuiltWhenShown() {
    viewtest::WarningTrap warnings;
    FrameFixture f;
    QVERIFY(f.load());
    QVERIFY(!FrameFixture::window(QStringLiteral("settings")));
    QVERIFY(!FrameFixture::window(QStringLiteral("updates")));
    QCOMPARE(QGuiApplication::topLevelWindows().size(), 1);
    f.commands->showSettings();
    QQuickWindow* settings = FrameFixture::window(QStringLiteral("settings"));
    QVERIFY(settings);
    QVERIFY(settings->isVisible());
    auto* loader = settings->findChild<QQuickItem*>(QStringLiteral("settingsLoader"));
    QVERIFY(loader);
    // The window exists before its content does: the loader fills its item later, so the test
    // waits for it.
    QVERIFY(QTest::qWaitFor([&] { return loader->property("item").value<QObject*>() != nullptr; }));
    // Closing hides it; the next showing finds the same window.
    settings->close();
    QVERIFY(!settings->isVisible());
    f.commands->showSettings();
    QCOMPARE(FrameFixture::window(QStringLiteral("settings")), settings);
    QVERIFY(settings->isVisible());
    // Builds the window without showing it. The missing headline proves that the content waits for
    // show(), after which the test looks for it again.
    auto* updates = qobject_cast<QQuickWindow*>(AppWindows::findOrBuild(QStringLiteral("updates")));
    QVERIFY(updates);
    QVERIFY(!updates->isVisible());
    QVERIFY(!updates->findChild<QQuickItem*>(QStringLiteral("headline")));
    QVERIFY(settings->height() >= 200);
    QVERIFY(settings->findChild<QQuickItem*>(QStringLiteral("settingsView")));
    updates->show();
    QVERIFY(QTest::qWaitFor([&] { return updates->findChild<QQuickItem*>(QStringLiteral("headline")) != nullptr; }));
    QVERIFY(updates->height() >= 180);
    // The offscreen platform's own notes about raising and size hints are not the views'.
    QStringList complaints;
    for (const QString& w : warnings.warnings())
      if (!w.startsWith(QLatin1String("This plugin does not support")))
        complaints << w;
    QVERIFY2(complaints.isEmpty(), qPrintable(complaints.join(QLatin1Char('\n'))));
  }

  void theSectionCommandsWaitForThePlan() {
    FrameFixture f;
    QVERIFY(f.load());
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    // Gives nullopt when there is no action of that name, so a missing command fails the
    // comparisons below instead of passing as a disabled one.
    const auto enabled = [&](const QString& name) {
      QObject* action = main->findChild<QObject*>(QStringLiteral("command.") + name);
      return action ? std::optional<bool>(action->property("enabled").toBool()) : std::nullopt;
    };
    const QStringList always{QStringLiteral("openInbox"), QStringLiteral("inboxOpen"), QStringLiteral("inboxPending"),
                             QStringLiteral("inboxResolved")};
    const QStringList gated{QStringLiteral("contacts"), QStringLiteral("visitors"), QStringLiteral("callCenter"),
                            QStringLiteral("colleagues"), QStringLiteral("email")};
    for (const QString& name : always)
      QCOMPARE(enabled(name), std::optional<bool>(true));
    for (const QString& name : gated)
      QCOMPARE(enabled(name), std::optional<bool>(false));
    // The owner's plan opens them.
    QVERIFY(f.signIn());
    // The gates open only after the plan has arrived, which can be later than the end of signIn.
    QVERIFY(f.h.drive([&] { return enabled(QStringLiteral("contacts")) == true; }, 30, 0.25));
    QCOMPARE(enabled(QStringLiteral("colleagues")), std::optional<bool>(true));
  }

  // Each appearance is taken in a language written from left to right and in one written from
  // right to left.
  void theMainWindowScreenshots_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("appearance");
    QTest::newRow("en light") << QStringLiteral("en") << QStringLiteral("light");
    QTest::newRow("en dark") << QStringLiteral("en") << QStringLiteral("dark");
    QTest::newRow("fa light") << QStringLiteral("fa") << QStringLiteral("light");
    QTest::newRow("fa dark") << QStringLiteral("fa") << QStringLiteral("dark");
  }
  void theMainWindowScreenshots() {
    QFETCH(QString, language);
    QFETCH(QString, appearance);
    FrameFixture f;
    f.app().preferences()->setLanguageCode(language);
    f.app().preferences()->setAppearanceName(appearance);
    QVERIFY(f.load());
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    // This function compares no pixels, so these two checks make sure that the picture is taken in
    // the appearance and language its name gives.
    QCOMPARE(f.frame->dark(), appearance == QStringLiteral("dark"));
    QCOMPARE(AppEnvironment::currentLanguage(), language);
    viewtest::settle(*main);
    const QImage shot = viewtest::screenshot(*main, QStringLiteral("frame-main-%1-%2").arg(language, appearance));
    QVERIFY(!shot.isNull());
    f.app().preferences()->setLanguageCode(QStringLiteral("en"));
  }

  void theStatusItemFollowsTheState() {
    FrameFixture f;
    f.app().preferences()->setMenuBarItem(true);
    QVERIFY(!f.status.shown); // not while launching
    QVERIFY(f.signIn());
    // The item can be shown before its menu has the presence entries, so the test waits for both
    // before it compares the list.
    QVERIFY(f.h.drive([&] { return f.status.shown && f.status.find(QStringLiteral("online")); }, 30, 0.25));
    QStringList signedIn{QStringLiteral("open"), QStringLiteral("-"), QStringLiteral("unread")};
    // The calls entry depends on the plan, so the expected list asks the same gate instead of
    // assuming an answer.
    if (f.app().workspace()->gatePlan().callCenter())
      signedIn << QStringLiteral("calls");
    signedIn << QStringLiteral("-") << QStringLiteral("statusHeader") << QStringLiteral("online")
             << QStringLiteral("invisible") << QStringLiteral("-") << QStringLiteral("settings")
             << QStringLiteral("quit");
    QCOMPARE(f.status.ids(), signedIn);
    QCOMPARE(f.status.find(QStringLiteral("quit"))->shortcut, QStringLiteral("Ctrl+Q"));
    QVERIFY(f.status.find(QStringLiteral("online"))->checked);
    QVERIFY(!f.status.find(QStringLiteral("invisible"))->checked);
    // Unread conversations: the filled symbol and the count.
    f.app().counters()->setUnread(120);
    // The label stops at 99+, here for 120 unread, while the launcher badge is given its count in
    // full.
    QCOMPARE(f.status.count, QStringLiteral("99+"));
    QCOMPARE(f.status.symbol, QStringLiteral("bubble.left.and.bubble.right.fill"));
    // The maintenance line comes first.
    PlatformConfig config;
    config.maintenance.enabled = true;
    f.app().platform()->apply(config, true);
    QCOMPARE(f.status.ids().mid(0, 3),
             (QStringList{QStringLiteral("maintenance"), QStringLiteral("-"), QStringLiteral("open")}));
    // Going invisible from the menu: the switches follow the presence service.
    f.status.choose(QStringLiteral("invisible"), true);
    // choose() only emits the signal. The tick moves when the presence change has gone through the
    // model and the frame has sent a new list of entries.
    QVERIFY(f.h.drive([&] { return f.status.find(QStringLiteral("invisible"))->checked; }, 10, 0.25));
    QVERIFY(!f.status.find(QStringLiteral("online"))->checked);
    // The user turns the item off: it goes.
    f.app().preferences()->setMenuBarItem(false);
    // Follows the preference directly, with no time passing; the same goes for turning it on again
    // below.
    QVERIFY(!f.status.shown);
    f.app().preferences()->setMenuBarItem(true);
    QVERIFY(f.status.shown);
    // Quitting from the item follows the quit rules: signed in, once the goodbye is answered.
    f.status.choose(QStringLiteral("quit"));
    QVERIFY(f.h.waitFor([&] { return f.exits == 1; }));
  }

  void theUpdateCommandNeedsAKey_data() {
    QTest::addColumn<bool>("key");
    QTest::newRow("no signing key") << false;
    QTest::newRow("a signing key") << true;
  }
  void theUpdateCommandNeedsAKey() {
    QFETCH(bool, key);
    const TestSigningKey signing;
    FrameFixture f(key ? std::optional<QString>(signing.publicKeyBase64()) : std::nullopt);
    QVERIFY(f.load());
    QObject* help = FrameFixture::window(QStringLiteral("main"))->findChild<QObject*>(QStringLiteral("menu.help"));
    QVERIFY(help);
    bool found = false;
    // Goes through the items of the menu itself, because what counts is whether the command can be
    // reached in the Help menu, not whether an action of that name exists somewhere in the window.
    for (int i = 0; i < help->property("count").toInt(); ++i) {
      QQuickItem* item = nullptr;
      QMetaObject::invokeMethod(help, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
      // An item without an action, such as a separator, leaves this null and is passed over.
      QObject* action = item ? item->property("action").value<QObject*>() : nullptr;
      found = found || (action && action->objectName() == QLatin1String("command.checkForUpdates"));
    }
    QCOMPARE(found, key);
    // The command's own answer has to agree with the menu.
    QCOMPARE(f.commands->canCheckForUpdates(), key);
  }

  void comingToTheFront() {
    FrameFixture f;
    QVERIFY(f.signIn());
    // Set to inactive first, so that the foreground state checked at the end comes from
    // setActive(true) and not from the start.
    f.frame->setActive(false);
    QVERIFY(!f.app().navigation()->isForeground());
    f.frame->setActive(true);
    QVERIFY(f.app().navigation()->isForeground());
  }
};

int main(int argc, char** argv) {
  // Comes before the QApplication, because Qt settles its platform while the application object is
  // built.
  viewtest::prepareProcess();
  QApplication app(argc, argv);
  FrameTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_frame.moc"
