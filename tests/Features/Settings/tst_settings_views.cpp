// The settings window's view over a real application model against the simulator, rendered
// offscreen: which tabs it has and where the selection goes, the general pane's pickers and
// help links, and screenshots of every pane in English and Persian, light and dark (under
// <build>/screenshots/settings-*.png).
#include "Core/Localization/Digits.h"
#include "DesignSystem/Typeface.h"
#include "FakeStatusNotifierWatcher.h"
#include "Model/Settings/DesktopSettings.h"
#include "ModelHarness.h"
#include "Platform/SystemOpener.h"
#include "Platform/XdgAutostart.h"
#include "Services/FileCache.h"
#include "SettingsHost.h"
#include "SettingsRules.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>

using namespace model_testing;
using namespace settings_testing;

namespace {
using Phase = SessionState::Phase;

// Replaces the system opener during a test: each request is appended to a list and reported as
// successful, so the calling code takes its normal path and the test can compare what was asked
// for, and in which order.
class RecordedOpener final : public SystemOpener {
public:
  QList<QUrl> urls;
  QStringList files;
  bool openFile(const QString& path) override {
    files << path;
    return true;
  }
  bool openUrl(const QUrl& url) override {
    urls << url;
    return true;
  }
};

// The configuration in force with storage settings and the help links as given.
void configure(AppModel& app, bool storage, const PlatformConfig::Links& links = {}) {
  // Starts from a copy of the configuration in force, so sections not named here keep their
  // values. The links are replaced whole: a call without the last argument removes links set by an
  // earlier call.
  PlatformConfig config = app.platform()->config();
  config.sections.storageSettings = storage;
  config.links = links;
  app.platform()->apply(config, false);
}

// The second link, status, is plain http on purpose. It must appear in the list like the others,
// yet a click on it must open nothing, so tests expect four listed links but three opened ones.
PlatformConfig::Links fourLinks() {
  PlatformConfig::Links links;
  links.support = QStringLiteral("https://help.vantik.test/support");
  links.status = QStringLiteral("http://status.vantik.test/");
  links.privacy = QStringLiteral("https://vantik.test/privacy");
  links.terms = QStringLiteral("https://vantik.test/terms");
  return links;
}
// Flips a settings switch by keyboard: focus, then space.
void flip(SettingsHost& w, const QString& row) {
  QQuickItem* control = find(w.item(row), QStringLiteral("settingSwitch"));
  // QVERIFY2 returns from this helper only. The failure is recorded, but the calling test runs on
  // to its next check.
  QVERIFY2(control, qPrintable(row));
  // The key event goes to the window, which hands it to the item with active focus, so the switch
  // has to take focus before space is sent.
  control->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(w.window(), Qt::Key_Space);
}

// Reads what the switch displays, which can differ from the stored preference: a switch overruled
// by the platform or by a related setting shows off while the preference keeps its value. The row
// must contain an item named settingSwitch.
bool switchOn(SettingsHost& w, const QString& row) {
  return find(w.item(row), QStringLiteral("settingSwitch"))->property("checked").toBool();
}
bool switchEnabled(SettingsHost& w, const QString& row) {
  return find(w.item(row), QStringLiteral("settingSwitch"))->isEnabled();
}
QString hintOf(SettingsHost& w, const QString& row) { return w.item(row)->property("hint").toString(); }
} // namespace

// Qt Test runs the private slots in the order of declaration and feeds each test from the slot of
// the same name ending in _data, where there is one. The window tests build a Harness, then the
// model, then a SettingsHost. Declaring the host after the harness matters, because locals are
// destroyed in reverse order and the window thus goes before the model it shows.
class SettingsViewsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlEngine> engine;

  // Takes a harness whose model is not made yet: the session and the workspace are stored first,
  // so that make() and start() find them and the model comes up signed in. The language is set
  // before the start. A failed check leaves only this helper, not the test that called it.
  static void signIn(Harness& h, const QString& language = QStringLiteral("en")) {
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    h.app->preferences()->setLanguageCode(language);
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
  }

private Q_SLOTS:
  // Runs once, before all tests. The process setup and the fonts have to be in place before the
  // first window is built.
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }
  void init() {
    // init() runs before each test function and again for each data row, so no row inherits QML
    // state from an earlier one. The hosts are locals of the tests and are gone by the time
    // cleanup() drops the engine.
    engine = std::make_unique<QQmlEngine>();
    viewtest::prepareEngine(*engine);
  }
  void cleanup() { engine.reset(); }

  void tabsFollowTheSessionAndTheConfiguration_data() {
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("storage");
    QTest::addColumn<QStringList>("panes");
    const QString g = QStringLiteral("general"), a = QStringLiteral("account"), n = QStringLiteral("notifications"),
                  d = QStringLiteral("desktop"), u = QStringLiteral("updates"), s = QStringLiteral("storage");
    // Signing in inserts the account after general, and storage settings append storage at the
    // end. The other four panes are there in all combinations, and the order is compared as well
    // as the content.
    QTest::newRow("signed out") << false << false << QStringList{g, n, d, u};
    QTest::newRow("signed out, storage") << false << true << QStringList{g, n, d, u, s};
    QTest::newRow("signed in") << true << false << QStringList{g, a, n, d, u};
    QTest::newRow("signed in, storage") << true << true << QStringList{g, a, n, d, u, s};
  }
  void tabsFollowTheSessionAndTheConfiguration() {
    QFETCH(bool, signedIn);
    QFETCH(bool, storage);
    QFETCH(QStringList, panes);
    QCOMPARE(SettingsRules::panes(signedIn, storage), panes);
    // Two panes that can vanish and one that cannot. In the row signed out with storage, account
    // falls back to general, while storage and desktop are returned unchanged.
    for (const QString& p : {QStringLiteral("account"), QStringLiteral("storage"), QStringLiteral("desktop")})
      QCOMPARE(SettingsRules::fallback(p, signedIn, storage), panes.contains(p) ? p : QStringLiteral("general"));
  }

  void generalPaneHeight_data() {
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("height");
    // Two more links add 76 to the height: 200 without links, 276 with two, 352 with four. The
    // window tests below expect the same 200 and 352 from the rendered pane.
    QTest::newRow("none") << 0 << 200;
    QTest::newRow("two") << 2 << 276;
    QTest::newRow("four") << 4 << 352;
  }
  void generalPaneHeight() {
    QFETCH(int, items);
    QFETCH(int, height);
    QCOMPARE(SettingsRules::generalHeight(items), height);
  }

  void helpLinksOpenOnlyOverHttps_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://help.vantik.test/support" << true;
    QTest::newRow("http") << "http://help.vantik.test/support" << false;
    // Refused although the scheme means the same in capitals. QUrl turns a scheme to lower case
    // when parsing, so openLink has to judge the text as given for this row to hold.
    QTest::newRow("capital scheme") << "HTTPS://help.vantik.test/" << false;
    // The scheme is right but the authority between the slashes is empty, so a test of the prefix
    // alone would not be enough.
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("other scheme") << "javascript:alert(1)" << false;
  }
  void helpLinksOpenOnlyOverHttps() {
    QFETCH(QString, url);
    QFETCH(bool, opens);
    RecordedOpener opener;
    SystemOpener* before = SystemOpener::shared();
    SystemOpener::setShared(&opener);
    QCOMPARE(SettingsRules::openLink(url), opens);
    SystemOpener::setShared(before);
    // Checks the effect besides the return value: a refused link must not reach the opener at all,
    // and an accepted one must reach it exactly once.
    QCOMPARE(opener.urls.size(), opens ? 1 : 0);
  }

  // Tabs come and go while the window is open; the selection falls back to general only when
  // its own tab goes.
  void selectionFallsBackWhenItsTabGoes() {
    // Set up before the model and the window so that warnings raised while they load count too.
    // The last check of the test fails if any were collected, and prints them.
    viewtest::WarningTrap trap;
    Harness h(false);
    signIn(h);
    configure(*h.app, true);
    // The last argument picks the dark look, as the screenshots test shows; false is light.
    SettingsHost w(*engine, *h.app, false);
    QVERIFY(w);
    QCOMPARE(w.pane(), QStringLiteral("general"));
    QCOMPARE(w.tabs(), SettingsRules::panes(true, true));

    // Storage off while shown: general. On again: the tab returns, the selection stays.
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, w.tab(QStringLiteral("storage"))->mapToScene({10, 10}).toPoint());
    QCOMPARE(w.pane(), QStringLiteral("storage"));
    configure(*h.app, false);
    // The selection is read with no settle() call after the configuration is applied: it has to
    // leave the vanished tab as part of the change. The later checks for a returning tab do settle
    // first.
    QCOMPARE(w.pane(), QStringLiteral("general"));
    QVERIFY(!w.tabs().contains(QStringLiteral("storage")));
    configure(*h.app, true);
    w.settle();
    QVERIFY(w.tabs().contains(QStringLiteral("storage")));
    QCOMPARE(w.pane(), QStringLiteral("general"));

    // Signing out with another tab shown keeps it; with the account shown goes to general.
    w.view()->setProperty("pane", QStringLiteral("desktop"));
    // The phase is set directly, without a real sign-out, so only the view's reaction to the
    // session state is tested.
    h.app->session()->setPhase(Phase::SignedOut);
    QCOMPARE(w.pane(), QStringLiteral("desktop"));
    h.app->session()->setPhase(Phase::SignedIn);
    w.settle();
    QCOMPARE(w.pane(), QStringLiteral("desktop"));
    // Possible only because the session was set back to signed in above, which brought the account
    // tab back.
    w.view()->setProperty("pane", QStringLiteral("account"));
    h.app->session()->setPhase(Phase::SignedOut);
    QCOMPARE(w.pane(), QStringLiteral("general"));
    w.settle();
    QVERIFY(!w.tabs().contains(QStringLiteral("account")));
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // The keyboard alone: the tab moves between tabs, arrows change the pickers' choice; the
  // choices are saved at once and hold across a restart of the model.
  void generalPaneByKeyboardAndAcrossARestart() {
    viewtest::WarningTrap trap;
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    configure(*h.app, false, fourLinks());
    // Language and appearance are set to known values first, since the arrow keys below move
    // relative to the current choice.
    h.app->preferences()->setLanguageCode(QStringLiteral("en"));
    h.app->preferences()->setAppearanceName(QStringLiteral("light"));
    {
      SettingsHost w(*engine, *h.app, false);
      QVERIFY(w);
      // The height for four links, as in the generalPaneHeight rows. The http link counts like the
      // others.
      QCOMPARE(w.item(QStringLiteral("generalPane"))->height(), 352.0);
      QList<QQuickItem*> links;
      findAll(w.window()->contentItem(), QStringLiteral("helpLink"), links);
      QCOMPARE(links.size(), 4);
      // The links come in the order support, status, privacy, terms, so index 1 is the http one.
      // Its tooltip gives the full address even though a click will not open it.
      QCOMPARE(links[1]->property("toolTipText").toString(), QStringLiteral("http://status.vantik.test/"));

      QQuickItem* language = find(w.item(QStringLiteral("languagePicker")), QStringLiteral("pickerValue"));
      QQuickItem* appearance = find(w.item(QStringLiteral("appearancePicker")), QStringLiteral("pickerValue"));
      // In a left-to-right language the value sits in the right half of the window. This is the
      // starting point for the mirrored check after the switch to Persian.
      QVERIFY(language->mapToScene({0, 0}).x() > w.window()->width() / 2);
      language->forceActiveFocus(Qt::TabFocusReason);
      // The list runs fa, en, tr: up from English is Persian, and the window turns right to left.
      QTest::keyClick(w.window(), Qt::Key_Up);
      // The arrow key alone changes the preference; no confirming key is sent.
      QCOMPARE(h.app->preferences()->languageCode(), QStringLiteral("fa"));
      w.settle();
      // The value button now sits on the left.
      QVERIFY(language->mapToScene({0, 0}).x() < w.window()->width() / 2);
      // The title is compared with the text the preferences now give, which is Persian, so a title
      // still showing the English string fails here.
      QCOMPARE(QQmlProperty::read(w.item(QStringLiteral("languagePicker")), QStringLiteral("title")).toString(),
               h.app->preferences()->text(QStringLiteral("language")));
      // Tab moves on to the appearance; down from light is dark.
      QTest::keyClick(w.window(), Qt::Key_Tab);
      QVERIFY(appearance->hasActiveFocus());
      QTest::keyClick(w.window(), Qt::Key_Down);
      QCOMPARE(h.app->preferences()->appearanceName(), QStringLiteral("dark"));
      // Picking the current language again changes nothing; the current appearance is applied
      // again.
      int restrung = 0, applied = 0;
      // The counters start after the real changes above, so they see only the two repeated picks.
      // With the picker item as context object, the connections end when that item is destroyed.
      connect(h.app->preferences(), &PreferencesState::stringsChanged, language, [&] { ++restrung; });
      connect(h.app->preferences(), &PreferencesState::appearanceApplied, language, [&] { ++applied; });
      // Calls the picker's own method, because no arrow key can choose the entry that is already
      // current.
      QMetaObject::invokeMethod(w.item(QStringLiteral("languagePicker")), "pick", Q_ARG(QString, QStringLiteral("fa")));
      QMetaObject::invokeMethod(w.item(QStringLiteral("appearancePicker")), "pick",
                                Q_ARG(QString, QStringLiteral("dark")));
      QCOMPARE(restrung, 0);
      QCOMPARE(applied, 1);
      QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
    }
    // The block above has closed the window before the model is dropped. The new model is made but
    // not started, so the saved choices must already be there once make() returns.
    h.app.reset();
    h.make();
    QCOMPARE(h.app->preferences()->languageCode(), QStringLiteral("fa"));
    QCOMPARE(h.app->preferences()->appearanceName(), QStringLiteral("dark"));
    // The saved language outlives the model, so it is put back to English at the end.
    h.app->preferences()->setLanguageCode(QStringLiteral("en"));
  }

  // A click on a help link opens it only over https; the http one is listed and opens nothing.
  void helpLinkClicks() {
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    configure(*h.app, false, fourLinks());
    RecordedOpener opener;
    SystemOpener* before = SystemOpener::shared();
    SystemOpener::setShared(&opener);
    SettingsHost w(*engine, *h.app, false);
    QList<QQuickItem*> links;
    findAll(w.window()->contentItem(), QStringLiteral("helpLink"), links);
    QCOMPARE(links.size(), 4);
    // All four are clicked in list order, each at a point just inside its top left corner. The
    // expected list then holds the first, third and fourth address, which also proves that the
    // order is kept.
    for (QQuickItem* link : links)
      QTest::mouseClick(w.window(), Qt::LeftButton, {}, link->mapToScene({20, 8}).toPoint());
    SystemOpener::setShared(before);
    QCOMPARE(opener.urls, (QList<QUrl>{QUrl(QStringLiteral("https://help.vantik.test/support")),
                                       QUrl(QStringLiteral("https://vantik.test/privacy")),
                                       QUrl(QStringLiteral("https://vantik.test/terms"))}));
    // Without links the section is gone and the pane is 200 high.
    configure(*h.app, false);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("helpSection"))->isVisible());
    QCOMPARE(w.item(QStringLiteral("generalPane"))->height(), 200.0);
  }

  // The switches write the preferences at once; a new model reads them back.
  void switchesPersistAcrossARestart() {
    viewtest::WarningTrap trap;
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    {
      SettingsHost w(*engine, *h.app, false);
      QVERIFY(w);
      // The pane is selected and settled before its rows are looked up and operated.
      w.view()->setProperty("pane", QStringLiteral("notifications"));
      w.settle();
      QVERIFY(h.app->preferences()->notificationSound());
      flip(w, QStringLiteral("soundSwitch"));
      QVERIFY(!h.app->preferences()->notificationSound());
      QVERIFY(!switchOn(w, QStringLiteral("soundSwitch")));
      w.view()->setProperty("pane", QStringLiteral("desktop"));
      w.settle();
      QVERIFY(h.app->preferences()->menuBarItem());
      flip(w, QStringLiteral("trayIconSwitch"));
      QVERIFY(!h.app->preferences()->menuBarItem());
      // The tray icon off: close-to-tray shows off while its own preference stays.
      QCOMPARE(switchOn(w, QStringLiteral("closeSwitch")), false);
      // Read rather than assumed, so the checks work for either default: with the icon back the
      // switch must show this value, and after one flip the preference must be its opposite.
      const bool close = h.app->preferences()->closeToMenuBar();
      flip(w, QStringLiteral("trayIconSwitch"));
      QCOMPARE(switchOn(w, QStringLiteral("closeSwitch")), close);
      flip(w, QStringLiteral("closeSwitch"));
      QCOMPARE(h.app->preferences()->closeToMenuBar(), !close);
      QVERIFY(h.app->preferences()->settings().platformDefaultsApplied);
      QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
    }
    // Read again after the flip, outside the block where the earlier variable of this name lived.
    // The new model has to report this value.
    const bool close = h.app->preferences()->closeToMenuBar();
    h.app.reset();
    h.make();
    QVERIFY(!h.app->preferences()->notificationSound());
    // The tray icon was switched off and on again, so it must come back on, while the sound was
    // switched once and must come back off.
    QVERIFY(h.app->preferences()->menuBarItem());
    QCOMPARE(h.app->preferences()->closeToMenuBar(), close);
  }

  // The start-at-login switch writes and removes the autostart entry and shows what is on
  // disk when the window opens.
  void startAtLoginWritesTheAutostartEntry() {
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    XdgAutostart entry;
    // Removes any entry left from before, so the first window opens with nothing on disk and its
    // switch must show off.
    entry.set(false);
    QVERIFY(!QFile::exists(entry.entryPath()));
    {
      SettingsHost w(*engine, *h.app, false);
      w.view()->setProperty("pane", QStringLiteral("desktop"));
      w.settle();
      QVERIFY(!switchOn(w, QStringLiteral("loginSwitch")));
      flip(w, QStringLiteral("loginSwitch"));
      QVERIFY(QFile::exists(entry.entryPath()));
      QVERIFY(switchOn(w, QStringLiteral("loginSwitch")));
      flip(w, QStringLiteral("loginSwitch"));
      QVERIFY(!QFile::exists(entry.entryPath()));
      QVERIFY(!switchOn(w, QStringLiteral("loginSwitch")));
    }
    // Registered meanwhile from elsewhere: the next window shows it on.
    entry.set(true);
    {
      // A second window is needed because the switch takes its state from the disk when the window
      // opens.
      SettingsHost w(*engine, *h.app, false);
      w.view()->setProperty("pane", QStringLiteral("desktop"));
      w.settle();
      QVERIFY(switchOn(w, QStringLiteral("loginSwitch")));
      // Turned off by the platform: disabled and off, whatever is on disk.
      PlatformConfig config = h.app->platform()->config();
      // The entry written above still exists at this point, so a switch showing off proves that
      // the platform's setting outranks the file.
      config.system.launchAtLogin = false;
      config.system.menuBarExtra = false;
      h.app->platform()->apply(config, false);
      w.settle();
      QVERIFY(!switchEnabled(w, QStringLiteral("loginSwitch")));
      QVERIFY(!switchOn(w, QStringLiteral("loginSwitch")));
      QCOMPARE(hintOf(w, QStringLiteral("loginSwitch")),
               h.app->preferences()->text(QStringLiteral("turnedOffByPlatform")));
      QVERIFY(!switchEnabled(w, QStringLiteral("trayIconSwitch")));
      QVERIFY(!switchOn(w, QStringLiteral("trayIconSwitch")));
      // With the tray icon forbidden by the platform, closing to the tray cannot work either, and
      // its hint has to name that cause.
      QCOMPARE(hintOf(w, QStringLiteral("closeSwitch")),
               h.app->preferences()->text(QStringLiteral("closeToTrayOffByPlatform")));
    }
    entry.set(false);
  }

  // Without a tray host on the desktop, close to the tray says it has no effect; the hint
  // follows a panel coming and going.
  void closeToTrayNamesAMissingTray() {
    viewtest::WarningTrap trap;
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    // Built but not started, so the window first opens on a desktop without a tray host.
    FakeStatusNotifierDaemon daemon(1);
    SettingsHost w(*engine, *h.app, false);
    w.view()->setProperty("pane", QStringLiteral("desktop"));
    w.settle();
    const QString none = h.app->preferences()->text(QStringLiteral("closeToTrayNoHost"));
    const QString hint = h.app->preferences()->text(QStringLiteral("closeToTrayHint"));
    // The state of the tray arrives over D-Bus through the event loop, so the hint is polled for
    // up to five seconds instead of being compared at once.
    QVERIFY(QTest::qWaitFor([&] { return hintOf(w, QStringLiteral("closeSwitch")) == none; }, 5000));
    // A missing tray changes only the hint. The switch stays usable, unlike when the platform
    // turns the feature off.
    QVERIFY(switchEnabled(w, QStringLiteral("closeSwitch")));
    QVERIFY(daemon.start());
    QVERIFY(QTest::qWaitFor([&] { return hintOf(w, QStringLiteral("closeSwitch")) == hint; }, 5000));
    daemon.stop();
    QVERIFY(QTest::qWaitFor([&] { return hintOf(w, QStringLiteral("closeSwitch")) == none; }, 5000));
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // With no notification service the system refuses: turning notifications on shows the
  // banner and the pane grows; turning them off takes it away. Switched off by the platform,
  // the switch is disabled and shows off.
  void blockedNotificationsBanner() {
    viewtest::WarningTrap trap;
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    SettingsHost w(*engine, *h.app, false);
    w.view()->setProperty("pane", QStringLiteral("notifications"));
    w.settle();
    // Brings the switch to off whatever the default is, and waits until no block is reported, so
    // that the height below is that of the pane without its banner.
    if (h.app->preferences()->notifications()) {
      flip(w, QStringLiteral("notificationsSwitch"));
      QVERIFY(h.waitFor([&] { return !h.app->preferences()->notificationsBlocked(); }));
    }
    QCOMPARE(w.item(QStringLiteral("notificationsPane"))->height(), 290.0);
    flip(w, QStringLiteral("notificationsSwitch"));
    // The preference turns on at once and stays on; the refusal comes later as a separate flag,
    // which is why it is waited for.
    QVERIFY(h.app->preferences()->notifications());
    QVERIFY(h.waitFor([&] { return h.app->preferences()->notificationsBlocked(); }));
    w.settle();
    QVERIFY(w.item(QStringLiteral("blockedBanner"))->isVisible());
    // The banner adds 110 to the 290 measured before.
    QCOMPARE(w.item(QStringLiteral("notificationsPane"))->height(), 400.0);
    flip(w, QStringLiteral("notificationsSwitch"));
    QVERIFY(h.waitFor([&] { return !h.app->preferences()->notificationsBlocked(); }));
    w.settle();
    QVERIFY(!w.item(QStringLiteral("blockedBanner"))->isVisible());

    PlatformConfig config = h.app->platform()->config();
    config.system.notifications = false;
    h.app->platform()->apply(config, false);
    w.settle();
    QVERIFY(!switchEnabled(w, QStringLiteral("notificationsSwitch")));
    QVERIFY(!switchOn(w, QStringLiteral("notificationsSwitch")));
    QVERIFY(!switchEnabled(w, QStringLiteral("soundSwitch")));
    // The sound switch is disabled too but goes on showing its stored value, whereas the
    // notifications switch above it shows off.
    QCOMPARE(switchOn(w, QStringLiteral("soundSwitch")), h.app->preferences()->notificationSound());
    QVERIFY(!w.item(QStringLiteral("systemSettingsRow"))->isVisible());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // This build has no signing key: no updater, the hint says so and there is no check.
  void updatePaneWithoutAnUpdater() {
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    QCOMPARE(h.app->updates()->status(), UpdateService::Status::Unavailable);
    SettingsHost w(*engine, *h.app, false);
    w.view()->setProperty("pane", QStringLiteral("updates"));
    w.settle();
    QCOMPARE(w.item(QStringLiteral("updatesPane"))->height(), 170.0);
    QVERIFY(!w.item(QStringLiteral("checkButton"))->isVisible());
    QCOMPARE(w.item(QStringLiteral("versionLabel"))->property("hint").toString(),
             h.app->preferences()->text(QStringLiteral("updatesUnavailable")));
  }

  void versionDigits_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("digits");
    // The expected Persian text comes from Digits::localize, while English and Turkish show the
    // version as it is.
    QTest::newRow("fa") << "fa" << Digits::localize(AppModel::version(), Language::fa);
    QTest::newRow("en") << "en" << AppModel::version();
    QTest::newRow("tr") << "tr" << AppModel::version();
  }
  void versionDigits() {
    QFETCH(QString, language);
    QFETCH(QString, digits);
    QCOMPARE(SettingsRules::version(language), digits);
    // Comparing with localize() alone would also pass if both sides left the digits unchanged, so
    // this looks at the text itself: no Latin 1 may remain, and the separator must still be a
    // Latin full stop.
    if (language == QLatin1String("fa"))
      QVERIFY(!digits.contains(QLatin1Char('1')) && digits.contains(QLatin1Char('.')));
  }

  // A seeded file cache of known size is measured, copied, revealed and cleared by keyboard
  // and mouse; clearing empties it and measures again.
  void storagePane() {
    viewtest::WarningTrap trap;
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    configure(*h.app, true);
    FileCache::clear();
    // QFile::open creates no directories, so the seeding below relies on FileCache::folder(),
    // called after this removal, to give a folder that exists.
    QDir(LocalStore::root()).removeRecursively();
    const QString folder = FileCache::folder();
    // Four files of 262144 bytes make 1048576, which is 1024 times 1024, so the pane must show
    // exactly 1 in megabytes. Each QFile is closed, and its data written out, at the end of its
    // turn, before the measuring.
    for (int i = 0; i < 4; ++i) {
      QFile f(folder + QStringLiteral("/seed-%1").arg(i));
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(QByteArray(262144, 'x'));
    }
    QCOMPARE(FileCache::measure().bytes, 1048576);
    RecordedOpener opener;
    SystemOpener* before = SystemOpener::shared();
    SystemOpener::setShared(&opener);
    SettingsHost w(*engine, *h.app, false);
    w.view()->setProperty("pane", QStringLiteral("storage"));
    w.settle();
    QQuickItem* files = find(w.item(QStringLiteral("filesRow")), QStringLiteral("sizeText"));
    // The size text is not visible until a measurement is in, so its content is read only after
    // this wait.
    QVERIFY(h.waitFor([&] { return files->isVisible(); }));
    const Strings& strings = h.app->preferences()->strings();
    QCOMPARE(files->property("text").toString(), QStringLiteral("1 ") + strings.get(QStringLiteral("unitMegabytes")));

    // Different text goes in first, so the check below cannot pass on a path already lying on the
    // clipboard.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));
    QTest::mouseClick(w.window(), Qt::LeftButton, {},
                      w.item(QStringLiteral("copyPathButton"))->mapToScene({8, 8}).toPoint());
    QCOMPARE(QGuiApplication::clipboard()->text(), folder);
    QTest::mouseClick(w.window(), Qt::LeftButton, {},
                      w.item(QStringLiteral("openFolderButton"))->mapToScene({8, 8}).toPoint());
    SystemOpener::setShared(before);
    // Exactly one request, for the cache folder itself and not for a file in it.
    QCOMPARE(opener.files, QStringList{folder});

    QQuickItem* clear = w.item(QStringLiteral("clearButton"));
    QVERIFY(clear->isEnabled());
    clear->forceActiveFocus(Qt::TabFocusReason);
    // Space on the button only brings up the confirmation; nothing is deleted until that is
    // clicked. The confirm button is therefore looked up after settling.
    QTest::keyClick(w.window(), Qt::Key_Space);
    w.settle();
    QQuickItem* confirm = w.item(QStringLiteral("confirmClear"));
    QVERIFY(confirm);
    QTest::mouseClick(w.window(), Qt::LeftButton, {}, confirm->mapToScene({8, 8}).toPoint());
    // Clearing ends some time after the click, so the test waits up to 20 seconds for the hint
    // that reports it. Only then are the disk and the displayed size compared with zero.
    QVERIFY(h.waitFor(
        [&] {
          return w.item(QStringLiteral("clearLabel"))->property("hint").toString() ==
                 strings.get(QStringLiteral("cacheCleared"));
        },
        20000));
    QCOMPARE(FileCache::measure().bytes, 0);
    // An empty cache is shown as 0 in bytes, not in megabytes, so the unit has to change along
    // with the number.
    QCOMPARE(files->property("text").toString(), QStringLiteral("0 ") + strings.get(QStringLiteral("unitBytes")));
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  void screenshots_data() {
    QTest::addColumn<QString>("pane");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    // Five panes, two languages and two looks give 20 rows; the Turkish one below makes 21.
    for (const char* pane : {"general", "notifications", "desktop", "updates", "storage"})
      for (const char* language : {"en", "fa"})
        for (bool dark : {false, true})
          QTest::addRow("%s-%s-%s", pane, language, dark ? "dark" : "light") << pane << language << dark;
    QTest::addRow("general-tr-light") << "general"
                                      << "tr" << false;
  }
  void screenshots() {
    QFETCH(QString, pane);
    QFETCH(QString, language);
    QFETCH(bool, dark);
    viewtest::WarningTrap trap;
    Harness h(false);
    signIn(h, language);
    // Storage on makes the storage pane selectable, and the four links give the general pane its
    // help section.
    configure(*h.app, true, fourLinks());
    SettingsHost w(*engine, *h.app, dark);
    QVERIFY(w);
    w.view()->setProperty("pane", pane);
    w.settle();
    // The implicit height follows the pane shown, so it is read after settling. The second settle
    // lets the layout adapt to the new size before the picture is taken.
    w.window()->resize(620, int(w.view()->implicitHeight()));
    w.settle();
    // The file name repeats the row, for example settings-general-fa-dark, so no two rows write
    // the same picture.
    const QImage shot = w.shot(QStringLiteral("settings-%1-%2-%3").arg(pane, language, dark ? "dark" : "light"));
    QVERIFY(!shot.isNull());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
    h.app->preferences()->setLanguageCode(QStringLiteral("en"));
  }
};

// Provides main() with the application object the windows need. The moc file is included after it
// because a class with Q_OBJECT declared in a source file needs its generated code in the same
// unit.
QTEST_MAIN(SettingsViewsTest)
#include "tst_settings_views.moc"
