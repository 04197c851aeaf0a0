// The main window's views over a real application model against the simulator, rendered
// offscreen: screenshots of every state in English and Persian, light and dark (under
// <build>/screenshots/shell-*.png), and what a person does with keyboard and mouse.
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Typeface.h"
#include "FakeNotifications.h"
#include "Features/Login/LoginForm.h"
#include "Features/Shell/Pages.h"
#include "Features/Shell/ShellActions.h"
#include "Features/Shell/ShellPages.h"
#include "Features/Shell/ShellRoutes.h"
#include "KeyringControl.h"
#include "ModelHarness.h"
#include "ShellWindow.h"

#include <QAccessible>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QTest>

using namespace model_testing;
using namespace shell_testing;

namespace {
using Phase = SessionState::Phase;
// Both constants are typed through typeText and stored by remember, so they have to stay within
// Latin-1. They match the account the simulator accepts; the failing scene keeps the e-mail and
// types another password.
const QString kEmail = QStringLiteral("owner@demo.vantik.test");
const QString kPassword = QStringLiteral("vantik-demo");

// The values run from 0 without gaps because they serve as indexes into sceneNames and travel
// through the test data as int. screenshots_data loops up to KeychainLocked, so that enumerator
// has to stay last: a scene added after it would get no rows.
enum class Scene {
  Splash,
  SignIn,
  SignInFailing,
  SignInRemembered,
  Main,
  AccountMenu,
  Banners,
  CallCards,
  Maintenance,
  KeychainLocked
};
// In the same order as Scene, one name for each value. The names end up in test row names and
// screenshot file names, so index 4 gives "main-fa-dark" for the row and "shell-main-fa-dark" for
// the picture.
const char* const sceneNames[] = {"splash",       "signin",  "signin-failing", "signin-remembered", "main",
                                  "account-menu", "banners", "call-cards",     "maintenance",       "keychain-locked"};

// Sends one press and release per character to the window, which passes them to whichever item has
// focus, so the target field must be focused first. toLatin1 yields 0 for a character outside
// Latin-1, so Persian text cannot be typed this way.
void typeText(QQuickWindow* window, const QString& text) {
  for (const QChar c : text)
    QTest::keyClick(window, c.toLatin1());
}

// Stores the credentials as a compact JSON object under the "login" item, where the sign-in form
// looks for a remembered login. Call it before the window is built; init clears the item again
// before the next test.
void remember(const QString& email, const QString& password) {
  const QByteArray json =
      QJsonDocument(QJsonObject{{QStringLiteral("email"), email}, {QStringLiteral("password"), password}})
          .toJson(QJsonDocument::Compact);
  testing::run(Keychain::write(QStringLiteral("login"), json));
}

// A queue of `n` waiting calls in the demo workspace.
void queueCalls(sim::BackendSim& sim, int n) {
  // The array is a copy: it is extended here and assigned back at the end. The first existing call
  // serves as the template for the new ones, so the simulator must already hold at least one call.
  QJsonArray calls = sim.array(QStringLiteral("calls"));
  QJsonArray queue;
  const QJsonObject model = calls.first().toObject();
  // Each waiting call needs two records that agree: for i = 0 a call "call-q0" in state "queued",
  // and a queue entry "q-0" whose call_session_id is "call-q0".
  for (int i = 0; i < n; ++i) {
    QJsonObject call = model;
    const QString id = QStringLiteral("call-q%1").arg(i);
    call[QStringLiteral("id")] = id;
    call[QStringLiteral("state")] = QStringLiteral("queued");
    calls.append(call);
    queue.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("q-%1").arg(i)},
                             {QStringLiteral("call_session_id"), id},
                             {QStringLiteral("state"), QStringLiteral("queued")},
                             {QStringLiteral("channel"), QStringLiteral("voice")}});
  }
  // The calls already in the workspace are kept and the new ones added, while the queue is
  // replaced outright. The number waiting is therefore exactly n, whatever the queue held before.
  sim.data(QStringLiteral("calls")) = calls;
  sim.data(QStringLiteral("call_queue")) = queue;
}

// Reads the badge a person would see on a sidebar row. A main row carries "sectionBadge" and a
// nested one "subBadge", so the second is tried when the first is absent. No badge or a hidden one
// gives a null string, which the tests compare with QString() to say that nothing is shown.
QString badgeText(QQuickItem* row) {
  QQuickItem* badge = find(row, QStringLiteral("sectionBadge"));
  if (!badge)
    badge = find(row, QStringLiteral("subBadge"));
  if (!badge || !badge->isVisible())
    return {};
  return find(badge, QStringLiteral("badgeText"))->property("text").toString();
}

} // namespace

// Qt Test runs initTestCase once, then init, the slot and cleanup for each test and each data row.
// Every test therefore starts with its own QML engine and notification daemon, and builds its
// Harness and ShellWindow as locals. Those locals are destroyed when the slot returns, before
// cleanup drops the engine they were created with. Most tests follow the same path: bring the
// model to a state with signIn or signedOut, open the window, act, let it settle, then check items
// by object name.
class ShellViewsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlEngine> engine;
  // Stands in for the desktop's notification service during one test. The banners scene drops it
  // early to get a system without such a service.
  std::unique_ptr<FakeNotificationDaemon> notifications;

  // A QML engine holds its own instances of QML singletons and its own component cache, so
  // replacing it keeps one test's QML state out of the next.
  void newEngine() {
    engine = std::make_unique<QQmlEngine>();
    viewtest::prepareEngine(*engine);
  }

  // Signed in as the owner of the demo workspace, in `language`, with its banners loaded.
  static void signIn(Harness& h, const QString& language = QStringLiteral("en")) {
    // The session and the workspace choice are stored before the model is made and started,
    // because start() picks them up and goes straight to SignedIn without the sign-in screen.
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    // The preferences belong to the model, so the language can be set only after make(). Setting
    // it before start() and before a window exists means the views are built once, in the right
    // language.
    h.app->preferences()->setLanguageCode(language);
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    // Being signed in is not enough for a stable picture: the plan and the announcements arrive by
    // later requests. If the wait runs out, the message gives the plan state and both counts,
    // which tells which part did not come.
    QVERIFY2(h.drive(
                 [&] {
                   return h.app->workspace()->plan().state == WorkspacePlan::State::loaded &&
                          !h.app->engagement()->announcements().isEmpty();
                 },
                 10, 0.25),
             qPrintable(QStringLiteral("plan %1, announcements %2, broadcasts %3")
                            .arg(int(h.app->workspace()->plan().state))
                            .arg(h.app->engagement()->announcements().size())
                            .arg(h.app->engagement()->broadcasts().size())));
  }

  // The counterpart of signIn: no session is stored beforehand, so start() finds nobody and ends
  // in SignedOut. A login saved by remember does not change that, it only fills the form.
  static void signedOut(Harness& h, const QString& language = QStringLiteral("en")) {
    h.make();
    h.app->preferences()->setLanguageCode(language);
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::SignedOut);
  }

  // Returns true once the attempt has ended, whether it succeeded or failed: the form is no longer
  // busy and there is either a session or an error text. The failing scene relies on this, and
  // callers that need success check the session phase themselves. False means the e-mail field
  // never got focus or no answer came in time.
  static bool signInByKeyboard(Harness& h, ShellWindow& w, const QString& email, const QString& password) {
    QQuickItem* emailInput = find(w.item(QStringLiteral("emailField")), QStringLiteral("input"));
    // Keys go to the focused item, so typing before the form has put the focus in the e-mail field
    // would lose the first characters.
    if (!h.waitFor([&] { return emailInput && emailInput->hasActiveFocus(); }))
      return false;
    typeText(w.window(), email);
    QTest::keyClick(w.window(), Qt::Key_Return); // on to the password
    typeText(w.window(), password);
    QTest::keyClick(w.window(), Qt::Key_Return); // signs in
    auto* form = w.item(QStringLiteral("loginView"))->property("form").value<LoginForm*>();
    return h.drive([&] { return !form->busy() && (h.app->session()->signedIn() || !form->error().isEmpty()); }, 30,
                   0.25);
  }

private Q_SLOTS:
  // Process-wide preparation that must precede the first engine and window. Fonts are registered
  // once here and then serve every test.
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }
  // The daemon must be on the bus before a test makes its model, so that the model finds a
  // notification service. The check stops the test early if the name could not be registered.
  void init() {
    notifications = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(notifications->registered());
    newEngine();
    // Hooks are process-wide and may capture a test's locals by reference. A test that fails
    // midway returns before removing its own, so they are cleared here before the next one starts.
    ShellActions::install({});
    // Storing no value empties the "login" item. Without this, credentials saved for the
    // remembered scene would fill the form in later tests, and typed text would be added to them.
    testing::run(Keychain::write(QStringLiteral("login"), std::nullopt));
  }
  // The engine goes first, so that whatever QML still holds is torn down while the notification
  // daemon is there to answer.
  void cleanup() {
    engine.reset();
    notifications.reset();
  }

  // Ten scenes in two languages and two colour schemes give 40 rows, and the Turkish ones add 4.
  // The column names and types have to match the QFETCH calls in screenshots().
  void screenshots_data() {
    QTest::addColumn<int>("scene");
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    for (int s = 0; s <= int(Scene::KeychainLocked); ++s)
      for (const char* language : {"en", "fa"})
        for (bool dark : {false, true})
          QTest::addRow("%s-%s-%s", sceneNames[s], language, dark ? "dark" : "light") << s << language << dark;
    // Turkish, where its longer words meet the fixed widths.
    for (Scene s : {Scene::SignInFailing, Scene::Main, Scene::CallCards, Scene::KeychainLocked})
      QTest::addRow("%s-tr-light", sceneNames[int(s)]) << int(s) << "tr" << false;
  }
  // Each row passes through the same stages: put the model into the scene's state, open the
  // window, do what can only be done in a window, take the picture, then check what must be
  // visible. The state comes first so that the views are built from it and do not have to change
  // into it.
  void screenshots() {
    QFETCH(int, scene);
    QFETCH(QString, language);
    QFETCH(bool, dark);
    const Scene s = Scene(scene);
    // Set up before the model and the window so that it also catches warnings raised while they
    // are being made. The result is checked at the very end.
    viewtest::WarningTrap trap;
    // With no notification service the system refuses notifications: the banner says so.
    if (s == Scene::Banners)
      notifications.reset();
    Harness h(false);
    switch (s) {
    case Scene::Splash:
      // start() is not called, so the model never leaves its launching phase and the window stays
      // on the splash.
      h.make();
      h.app->preferences()->setLanguageCode(language);
      break;
    case Scene::KeychainLocked:
      h.make();
      h.app->preferences()->setLanguageCode(language);
      // The problem is set directly on the model, which gives a fixed reason text for the picture.
      // The path through a keyring that is really locked has its own test,
      // aLockedKeyringLeadsToAUsableScreen.
      h.app->session()->setKeychainProblem(QStringLiteral("The collection is locked."));
      break;
    case Scene::SignIn:
    case Scene::SignInFailing:
    case Scene::Maintenance:
      signedOut(h, language);
      break;
    case Scene::SignInRemembered:
      // Has to come before the window, because the form looks up the stored login when it appears.
      remember(kEmail, kPassword);
      signedOut(h, language);
      break;
    // The main window, the account menu, the banners and the call cards all need a signed-in owner
    // with a loaded workspace.
    default:
      signIn(h, language);
      break;
    }
    if (s == Scene::Maintenance) {
      // Starts from a copy of the current configuration, so only the maintenance fields and the
      // status link differ once it is applied. The texts are keyed by language code; there is no
      // Turkish one, as this scene has no Turkish row.
      PlatformConfig config = h.app->platform()->config();
      config.maintenance.enabled = true;
      config.maintenance.message = {
          {QStringLiteral("en"), QStringLiteral("We are moving to faster servers.")},
          {QStringLiteral("fa"),
           QStringLiteral("در حال انتقال به سرورهای سریع‌تر هستیم.")}};
      // The end time is taken relative to now, so it always lies in the future and the overlay has
      // a time to show. The picture therefore differs from day to day in that text.
      config.maintenance.until = QDateTime::currentDateTimeUtc().addDays(1);
      config.links.status = QStringLiteral("https://status.example.com");
      h.app->platform()->apply(config, false);
    }
    // The main scene gets the broadcast too, so its picture shows an ordinary window with one
    // announcement from the server.
    if (s == Scene::Banners || s == Scene::Main) {
      // Broadcasts that arrived with a heartbeat (the first one of a run only notes where the
      // server is).
      DesktopBroadcast first;
      first.id = QStringLiteral("bc-41");
      first.title = QStringLiteral("Welcome to the new desktop app");
      first.body = QStringLiteral("Calls now open in their own window.");
      first.url = QStringLiteral("https://demo-shop.example/whats-new");
      h.app->engagement()->setBroadcasts({first});
    }
    if (s == Scene::Banners) {
      PlatformConfig config = h.app->platform()->config();
      // A minimum far above the running version makes the model call for an update, which brings
      // up the update banner.
      config.update.minimumSupportedVersion = QStringLiteral("999.0.0");
      config.update.downloadUrl = QStringLiteral("https://example.com/vantik.deb");
      h.app->platform()->apply(config, false);
      // The refusal is noticed asynchronously after the daemon was dropped at the top of the test.
      // Without this wait the picture could be taken before the notifications banner exists.
      QVERIFY(h.waitFor([&] { return h.app->preferences()->notificationsBlocked(); }));
    }
    if (s == Scene::CallCards) {
      // The ringing card is driven by a queue entry, whose callSessionId must equal the id of the
      // session placed in it, here "call-9". A name, a phone number and a page title are all given
      // so that each line of the card has something to show.
      QueueEntry entry;
      entry.id = QStringLiteral("q-1");
      entry.callSessionId = QStringLiteral("call-9");
      CallSession session;
      session.id = QStringLiteral("call-9");
      session.callType = QStringLiteral("video");
      session.visitorName = QStringLiteral("Maryam Rahimi");
      session.visitorPhone = QStringLiteral("+98 912 555 0101");
      session.pageTitle = QStringLiteral("Pricing");
      entry.callSession = session;
      entry.channel = QStringLiteral("video");
      h.app->calls()->setRinging(entry);
      // A second card beside the ringing one: a call handed over by a colleague. It has an e-mail
      // but no visitor name, so the card must identify the caller without one. Only the
      // colleague's id is given; the name comes from the model's lookups.
      CallSession handed;
      handed.id = QStringLiteral("call-10");
      handed.visitorEmail = QStringLiteral("nima@example.com");
      handed.transferFromAgentId = QStringLiteral("u-admin");
      handed.transferReason = QStringLiteral("Needs a refund");
      h.app->calls()->setHandedCall(handed);
      // Adds a failure text in the current language, so the card is pictured at its fullest, with
      // reason and error together.
      h.app->calls()->setHandedCallError(h.app->preferences()->strings().get(QStringLiteral("offlineBody")));
    }

    ShellWindow w(*engine, dark);
    QVERIFY(w);
    // Shows that the language chosen in the model reached the design system before anything is
    // drawn. The Persian typeface must be on for "fa" alone, so the English and Turkish rows
    // expect false.
    QCOMPARE(AppEnvironment::currentLanguage(), language);
    QCOMPARE(Typeface::persian(), language == QLatin1String("fa"));

    // Only a window can take keys, so the wrong password is typed here and not during the
    // preparation above. The helper returns true because an error text also ends the attempt.
    if (s == Scene::SignInFailing)
      QVERIFY(signInByKeyboard(h, w, kEmail, QStringLiteral("not-the-password")));
    if (s == Scene::SignInRemembered) {
      auto* form = w.item(QStringLiteral("loginView"))->property("form").value<LoginForm*>();
      // The stored login is read asynchronously. Once remember() is true the form has taken it
      // over, and the fields are filled for the picture.
      QVERIFY(h.waitFor([&] { return form->remember(); }));
    }
    if (s == Scene::AccountMenu) {
      // Opened through the property, without a click, so no hover or pressed state gets into the
      // picture.
      w.item(QStringLiteral("accountCorner"))->setProperty("open", true);
    }
    // The handed call names its sender by id only. Until the member list has loaded there is no
    // name for "u-admin", and the card would be pictured without it.
    if (s == Scene::CallCards)
      QVERIFY(h.waitFor([&] { return !h.app->lookups()->memberName(QStringLiteral("u-admin")).isEmpty(); }));
    w.settle(600);

    const QString name =
        QStringLiteral("shell-%1-%2-%3")
            .arg(QLatin1String(sceneNames[scene]), language, dark ? QStringLiteral("dark") : QStringLiteral("light"));
    const QImage frame = viewtest::screenshot(*w.window(), name);
    QVERIFY(!frame.isNull());

    // What each scene must show.
    switch (s) {
    case Scene::Splash:
      QVERIFY(w.item(QStringLiteral("splashView"))->isVisible());
      QVERIFY(!w.item(QStringLiteral("keychainProblem"))->isVisible());
      break;
    case Scene::KeychainLocked:
      QVERIFY(w.item(QStringLiteral("keychainProblem"))->isVisible());
      QVERIFY(w.item(QStringLiteral("keychainRetry"))->isVisible());
      QVERIFY(w.item(QStringLiteral("keychainSignIn"))->isVisible());
      break;
    case Scene::SignInFailing:
      QVERIFY(w.item(QStringLiteral("loginError"))->isVisible());
      break;
    case Scene::Main:
      QVERIFY(w.item(QStringLiteral("sidebarView")));
      QVERIFY(!w.item(QStringLiteral("loginView")));
      break;
    case Scene::Banners:
      QVERIFY(w.item(QStringLiteral("banner:update")));
      QVERIFY(w.item(QStringLiteral("banner:notifications")));
      break;
    case Scene::Maintenance:
      QVERIFY(w.item(QStringLiteral("maintenanceOverlay")));
      break;
    case Scene::CallCards: {
      // The ringing card is made when its call comes, and reads out who calls.
      for (const char* part : {"ringingCard", "answerCall", "declineCall"})
        QVERIFY2(w.item(QString::fromLatin1(part)) && w.item(QString::fromLatin1(part))->isVisible(), part);
      // Takes the name from the object behind the card and compares the accessible name with that,
      // so the check holds however the model words the caller.
      const QString caller = w.item(QStringLiteral("incomingCallCard"))
                                 ->property("cards")
                                 .value<QObject*>()
                                 ->property("ringingName")
                                 .toString();
      QVERIFY(!caller.isEmpty());
      // A screen reader announces the card by its accessible name, so the caller must be part of
      // it and not only painted on the card.
      QVERIFY(QAccessible::queryAccessibleInterface(w.item(QStringLiteral("ringingCard")))
                  ->text(QAccessible::Name)
                  .contains(caller));
      break;
    }
    // The plain sign-in, the remembered sign-in and the account menu add no check of their own
    // here. For them the non-empty picture and the absence of warnings count.
    default:
      break;
    }
    // A QML warning, such as a binding to a missing property, fails the row even when the picture
    // looks right. The collected texts become the failure message.
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // The test of the running application: sign in with the demo account by keyboard alone and
  // reach the main window of the demo workspace.
  void signingInWithTheDemoAccountShowsTheDemoWorkspace() {
    Harness h(false);
    signedOut(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QVERIFY(w.item(QStringLiteral("loginView")));
    QCOMPARE(w.window()->title(), h.app->preferences()->strings().get(QStringLiteral("appName")));
    // Kept to show later that signing in does not rebuild the shell. As a QPointer it turns null
    // if the item is destroyed, so the comparison after signing in cannot match a new item that
    // happens to reuse the address.
    QPointer<QQuickItem> shell = w.item(QStringLiteral("shellView"));
    QVERIFY(shell);
    QVERIFY(!w.item(QStringLiteral("sidebarView"))); // nobody signed in: an empty sidebar
    QVERIFY(signInByKeyboard(h, w, kEmail, kPassword));
    // signInByKeyboard is also true after a refused login, so success is established here, along
    // with the workspace that was opened.
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    QCOMPARE(h.app->workspace()->id(), kWs);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("loginView")));
    QVERIFY(w.item(QStringLiteral("sidebarView")));
    QCOMPARE(w.item(QStringLiteral("workspaceTitle"))->property("text").toString(), QStringLiteral("Demo Shop"));
    QCOMPARE(w.window()->title(), QStringLiteral("Demo Shop"));
    QVERIFY(w.item(QStringLiteral("inboxList")));
    // Signing in uncovered the shell that lay beneath the sign-in screen.
    QCOMPARE(w.item(QStringLiteral("shellView")), shell.data());
    QCOMPARE(w.window()->minimumWidth(), 960);
    QCOMPARE(w.window()->minimumHeight(), 600);
    viewtest::screenshot(*w.window(), QStringLiteral("shell-signed-in-by-keyboard"));
  }

  // A locked keyring at start-up: the splash says why and offers a retry and signing in; the
  // stored session stays. Once the keyring is unlocked, signing in from there works.
  void aLockedKeyringLeadsToAUsableScreen() {
    Harness h(true);
    const QString token = h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    // Locked only after the session and workspace were stored, since writing to the keyring needs
    // it open.
    QVERIFY(lockKeyring());
    // A failing check returns from the test at once. The destructor opens the keyring on every way
    // out, so later tests do not meet a locked one. On the normal path it runs a second time after
    // the explicit unlock below.
    struct Unlock {
      ~Unlock() { unlockKeyring(); }
    } unlockAtEnd;
    h.make();
    // start() succeeds although the session cannot be read: the model stays in Launching with a
    // problem text and does not treat the person as signed out.
    QVERIFY(h.start());
    QCOMPARE(h.app->session()->phase(), Phase::Launching);
    QVERIFY(!h.app->session()->keychainProblem().isEmpty());

    ShellWindow w(*engine, false);
    QVERIFY(w);
    QQuickItem* problem = w.item(QStringLiteral("keychainProblem"));
    QVERIFY(problem && problem->isVisible());
    QVERIFY(!w.item(QStringLiteral("splashText"))->isVisible());
    QCOMPARE(w.item(QStringLiteral("keychainReason"))->property("text").toString(),
             h.app->session()->keychainProblem());

    // Trying again while the keyring stays locked keeps the splash and its explanation.
    w.click(w.item(QStringLiteral("keychainRetry")));
    // Lets the retry run to its end before looking. Checked straight after the click, the
    // unchanged phase would prove nothing.
    Harness::quiesce();
    QCOMPARE(h.app->session()->phase(), Phase::Launching);
    QVERIFY(w.item(QStringLiteral("keychainProblem"))->isVisible());

    // Signing in instead: the sign-in screen, and nothing was deleted.
    w.click(w.item(QStringLiteral("keychainSignIn")));
    w.settle();
    QCOMPARE(h.app->session()->phase(), Phase::SignedOut);
    QVERIFY(w.item(QStringLiteral("loginView")));
    // Reading the stored session needs an open keyring. It must still hold the very token stored
    // at the beginning: choosing to sign in only leaves the splash and does not discard the old
    // session.
    QVERIFY(unlockKeyring());
    const Keychain::ReadResult kept = testing::run(Keychain::read(QStringLiteral("session")));
    QCOMPARE(kept.outcome, Keychain::ReadResult::Outcome::found);
    QCOMPARE(kept.data, token.toUtf8());

    QVERIFY(signInByKeyboard(h, w, kEmail, kPassword));
    QCOMPARE(h.app->session()->phase(), Phase::SignedIn);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("loginView")));
    QVERIFY(w.item(QStringLiteral("sidebarView")));
  }

  // The two widths sit on either side of the switch: 899 still has the narrow layout, 900 is the
  // first with the wide one.
  void theSignInLayoutFollowsTheWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("899") << 899 << false;
    QTest::newRow("900") << 900 << true;
  }
  void theSignInLayoutFollowsTheWidth() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    Harness h(false);
    // The QML below binds app to AppModel, so the model has to exist before the component is
    // created. It is not started, as only the layout matters.
    h.make();
    QQmlComponent component(engine.get());
    component.setData("import QtQuick\nimport Vantik.DesignSystem\nimport Vantik.Model\nimport Vantik.Login\n"
                      "AppWindow { visible: true; LoginView { anchors.fill: parent; app: AppModel } }",
                      QUrl(QStringLiteral("qrc:/test/Login.qml")));
    QVERIFY2(!component.isError(), qPrintable(component.errorString()));
    // Width and height are passed as initial properties, so the first layout already happens at
    // the tested size and not after a resize.
    std::unique_ptr<QObject> root(component.createWithInitialProperties({{"width", width}, {"height", 700}}));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY2(window, qPrintable(component.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QTest::qWait(450);
    viewtest::settle(*window);
    // Exactly one of the two is visible: the brand panel when wide, the logo on the card when
    // narrow. The card keeps its width of 440 in both.
    QCOMPARE(find(window->contentItem(), QStringLiteral("brandPanel"))->isVisible(), wide);
    QCOMPARE(find(window->contentItem(), QStringLiteral("cardLogo"))->isVisible(), !wide);
    QCOMPARE(find(window->contentItem(), QStringLiteral("loginCard"))->width(), 440.0);
    if (!wide)
      viewtest::screenshot(*window, QStringLiteral("shell-signin-narrow"));
  }

  void theResetSheetHandsTheAddressBack() {
    Harness h(false);
    signedOut(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    auto* form = w.item(QStringLiteral("loginView"))->property("form").value<LoginForm*>();
    QVERIFY(h.waitFor([&] { return form->focusField() == LoginForm::Field::Email; }));
    // The two leading spaces are deliberate. The sheet must open with the trimmed address, and the
    // trimmed address is also what comes back to the form.
    typeText(w.window(), QStringLiteral("  someone@example.com"));
    w.click(w.item(QStringLiteral("forgotPassword")));
    w.settle();
    QQuickItem* sheet = find(w.window()->contentItem(), QStringLiteral("passwordResetSheet"));
    QVERIFY(sheet);
    QQuickItem* field = find(sheet, QStringLiteral("resetEmail"));
    QCOMPARE(field->property("text").toString(), QStringLiteral("someone@example.com"));
    QVERIFY(h.waitFor([&] { return field->hasActiveFocus(); }));
    viewtest::screenshot(*w.window(), QStringLiteral("shell-reset-en-light"));
    QTest::keyClick(w.window(), Qt::Key_Return); // sends
    // The sheet first asks the server and then changes to its confirmation. Only after "sent" does
    // the next Return mean "ok"; pressed earlier it would meet the form for the address.
    QVERIFY(h.drive([&] { return sheet->property("reset").value<QObject*>()->property("sent").toBool(); }, 10, 0.25));
    w.settle();
    viewtest::screenshot(*w.window(), QStringLiteral("shell-reset-sent-en-light"));
    QTest::keyClick(w.window(), Qt::Key_Return); // "ok"
    w.settle();
    QVERIFY(!w.item(QStringLiteral("loginView"))->property("resetOpen").toBool());
    QCOMPARE(form->email(), QStringLiteral("someone@example.com"));

    // Escape closes a new sheet without handing anything back.
    form->setEmail(QStringLiteral("other@example.com"));
    w.click(w.item(QStringLiteral("forgotPassword")));
    w.settle();
    QTest::keyClick(w.window(), Qt::Key_Escape);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("loginView"))->property("resetOpen").toBool());
    QCOMPARE(form->email(), QStringLiteral("other@example.com"));
  }

  void maintenanceBlocksTheWindowUntilItEnds() {
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    // Fetched before the overlay appears, so the same row can be clicked during and after the
    // maintenance.
    QQuickItem* pending = w.item(QStringLiteral("row:inbox:Pending"));
    QVERIFY(pending);
    PlatformConfig config = h.app->platform()->config();
    config.maintenance.enabled = true;
    config.links.status.reset();
    h.app->platform()->apply(config, false);
    w.settle();
    QVERIFY(w.item(QStringLiteral("maintenanceOverlay")));
    // The overlay alone would stop only the pointer. Disabling the content beneath also keeps
    // keyboard focus and shortcuts out of it.
    QVERIFY(!w.item(QStringLiteral("rootContent"))->isEnabled());
    // Without a message of its own the overlay says the general text; without a status link
    // the status button is absent.
    QCOMPARE(w.item(QStringLiteral("maintenanceMessage"))->property("text").toString(),
             h.app->preferences()->strings().get(QStringLiteral("maintenanceBody")));
    QVERIFY(!w.item(QStringLiteral("helpStatus"))->isVisible());
    QVERIFY(!w.item(QStringLiteral("maintenanceUntil"))->isVisible());
    // The click lands where the row lies beneath the overlay. The route must remain at the start
    // value "inbox:Open"; the same click after the maintenance gives "inbox:Pending", which proves
    // that the row itself works.
    w.click(pending);
    QCOMPARE(ShellRoutesName(h), QStringLiteral("inbox:Open"));

    config.maintenance.enabled = false;
    h.app->platform()->apply(config, false);
    w.settle();
    QVERIFY(!w.item(QStringLiteral("maintenanceOverlay")));
    w.click(pending);
    QCOMPARE(ShellRoutesName(h), QStringLiteral("inbox:Pending"));
  }

  void sectionsSwitchWithoutNewModels() {
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    auto* session = w.item(QStringLiteral("shellView"))->property("session").value<ShellPages*>();
    QPointer<Pages> pages = session->pages();
    QVERIFY(pages);
    // A count of all Pages made so far. Comparing it after the clicks reveals a model that was
    // built and thrown away, which comparing the current pointer alone would miss.
    const int built = Pages::builtCount();
    QQuickItem* sidebar = w.item(QStringLiteral("sidebarView"));
    // The first three leave the inbox for other sections and the last comes back to it under
    // another filter, so the route ends at "inbox:Spam".
    for (const QString& row : {QStringLiteral("row:contacts"), QStringLiteral("row:analytics"),
                               QStringLiteral("row:visitors"), QStringLiteral("row:inbox:Spam")}) {
      QQuickItem* item = w.item(row);
      QVERIFY2(item && item->isVisible(), qPrintable(row));
      w.click(item);
    }
    QCOMPARE(ShellRoutesName(h), QStringLiteral("inbox:Spam"));
    QCOMPARE(session->pages(), pages.data());
    QCOMPARE(Pages::builtCount(), built);
    QCOMPARE(w.item(QStringLiteral("sidebarView")), sidebar);
    w.click(w.item(QStringLiteral("row:analytics")));
    w.settle();
    QVERIFY(w.item(QStringLiteral("analyticsList")));
    QVERIFY(w.item(QStringLiteral("analyticsDetail")));
    QCOMPARE(w.item(QStringLiteral("pageList"))->width(), 340.0);

    // The inbox heading folds its group, and the unread count moves onto it.
    h.app->counters()->setUnread(12);
    // With the group open, the 12 unread show on the "Open" row and the heading has no badge.
    // Folding hides the rows, so the heading takes over the 12; otherwise the count would vanish
    // from view. The last click unfolds the group again.
    QQuickItem* heading = w.item(QStringLiteral("inboxHeading"));
    QCOMPARE(badgeText(heading), QString());
    QCOMPARE(badgeText(w.item(QStringLiteral("row:inbox:Open"))), QStringLiteral("12"));
    w.click(heading);
    QCOMPARE(badgeText(heading), QStringLiteral("12"));
    QVERIFY(!w.item(QStringLiteral("inboxRows"))->isVisible());
    w.click(heading);
  }

  // A section other than the inbox is built when it is first shown, from its own file: after a
  // language switch it comes in the new shell with the session's model, and the root view's
  // settings still reach it once it is there.
  void aSectionIsBuiltWhenFirstShown_data() {
    QTest::addColumn<QString>("page");
    // The name of the property on Pages that holds the section's model. It equals the page name
    // except for "calls", whose property is "callCenter".
    QTest::addColumn<QString>("part"); // the session's model of that section
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("detail");
    QTest::newRow("team chat") << "colleagues"
                               << "colleagues"
                               << "colleaguesList"
                               << "colleagueThread";
    QTest::newRow("contacts") << "contacts"
                              << "contacts"
                              << "contactsList"
                              << "contactDetail";
    QTest::newRow("visitors") << "visitors"
                              << "visitors"
                              << "visitorsList"
                              << "visitorDetail";
    QTest::newRow("call center") << "calls"
                                 << "callCenter"
                                 << "callCenterList"
                                 << "callCenterDetail";
    QTest::newRow("e-mail") << "email"
                            << "email"
                            << "emailList"
                            << "emailDetail";
    QTest::newRow("analytics") << "analytics"
                               << "analytics"
                               << "analyticsList"
                               << "analyticsDetail";
  }
  void aSectionIsBuiltWhenFirstShown() {
    QFETCH(QString, page);
    QFETCH(QString, part);
    QFETCH(QString, list);
    QFETCH(QString, detail);
    // Both pane files are looked up in the resources first, so a missing or misnamed file fails
    // here by name and not later as a wait that runs out.
    for (const char* pane : {"List", "Detail"})
      QVERIFY(QFile::exists(QStringLiteral(":/qt/qml/Vantik/Shell/") +
                            ShellRoutes::paneFile(page, QString::fromLatin1(pane))));
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    // Waiting for the inbox makes the next two checks meaningful: the section is absent because
    // nobody opened it, not because the window is still loading.
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("inboxList")); }));
    QVERIFY(!w.item(list));
    QVERIFY(!w.item(detail));
    h.app->preferences()->setLanguageCode(QStringLiteral("fa"));
    w.settle();
    h.app->navigation()->setRoute(Route::forPage(page));
    QVERIFY(h.waitFor([&] { return w.item(list) && w.item(detail); }));
    // Fetched after the language switch, because the switch replaces the shell and its session
    // object with it.
    auto* session = w.item(QStringLiteral("shellView"))->property("session").value<ShellPages*>();
    QObject* model = session->pages()->property(qPrintable(part)).value<QObject*>();
    QVERIFY(model);
    for (const QString& name : {list, detail}) {
      QCOMPARE(w.item(name)->property("model").value<QObject*>(), model);
      QCOMPARE(w.item(name)->property("reduceMotion").toBool(), false);
    }
    // Set on the root view after the panes were built, so this tests a live binding and not a
    // value copied at creation.
    w.item(QStringLiteral("root"))->setProperty("reduceMotion", true);
    for (const QString& name : {list, detail})
      QCOMPARE(w.item(name)->property("reduceMotion").toBool(), true);
    viewtest::screenshot(*w.window(), QStringLiteral("shell-first-shown-fa-") + page);
    // Away and back: built again, with the same model.
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("inbox")));
    // Leaving a section destroys its items, as the lookup finding nothing shows. The model lives
    // in the session's Pages and outlives them, so the rebuilt list must come back with the same
    // one.
    QVERIFY(h.waitFor([&] { return !w.item(list); }));
    h.app->navigation()->setRoute(Route::forPage(page));
    QVERIFY(h.waitFor([&] { return w.item(list) && w.item(detail); }));
    QCOMPARE(w.item(list)->property("model").value<QObject*>(), model);
    h.app->preferences()->setLanguageCode(QStringLiteral("en"));
    w.settle();
  }
  // An empty result stands for "no file of its own". The last case shows that the pane name is
  // checked as well and not simply pasted into a path.
  void noPaneFileForTheInboxOrAnUnknownPage() {
    QCOMPARE(ShellRoutes::paneFile(QStringLiteral("inbox"), QStringLiteral("List")), QString());
    QCOMPARE(ShellRoutes::paneFile(QStringLiteral("nowhere"), QStringLiteral("Detail")), QString());
    QCOMPARE(ShellRoutes::paneFile(QStringLiteral("contacts"), QStringLiteral("../x")), QString());
  }

  // The frame hears once that the launch's content is on screen: when the inbox's first rows
  // are drawn, not at the first frame of the window.
  void theFrameHearsWhenTheInboxIsDrawn() {
    Harness h(false);
    signIn(h);
    int heard = 0;
    bool loadedThen = false;
    ShellActions::Hooks hooks;
    // Runs at the moment the shell reports its content, so it records the inbox's state at that
    // instant; checked later, the inbox would have finished loading anyway. It searches the
    // top-level windows because it is installed before the test has one.
    hooks.contentShown = [&] {
      ++heard;
      for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quick = qobject_cast<QQuickWindow*>(window))
          if (QQuickItem* shell = find(quick->contentItem(), QStringLiteral("shellView"))) {
            const Pages* pages = shell->property("session").value<ShellPages*>()->pages();
            loadedThen = pages && !pages->inbox()->loading();
          }
    };
    // Installed before the window is built, since the report comes only once and could otherwise
    // be missed.
    ShellActions::install(std::move(hooks));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QVERIFY(h.waitFor([&] { return heard > 0; }));
    QVERIFY(loadedThen);
    // Another section drawing its first content must not count as a second report, so the counter
    // still has to be 1 after this.
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("contacts")));
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("contactsList")); }));
    w.settle();
    QCOMPARE(heard, 1);
    // The hook refers to heard and loadedThen by reference, so it must be gone before they go out
    // of scope.
    ShellActions::install({});
  }

  // The ringing caller's ring steps (each step redraws the window) only while it can be seen,
  // and never under the desktop's reduce-motion setting, which the root view hands down.
  void theRingStepsOnlyWhileSeen() {
    QQmlComponent component(engine.get());
    // A window of its own with nothing but the ring in it. The alias gives the test access to the
    // ring, and the "holder" item allows hiding an ancestor instead of the ring itself.
    component.setData("import QtQuick\n"
                      "import Vantik.Shell\n"
                      "Window {\n"
                      "  width: 120; height: 120; visible: true\n"
                      "  property alias pulse: ring\n"
                      "  Item { objectName: \"holder\"; anchors.fill: parent\n"
                      "    RingPulse { id: ring; width: 44; height: 44 } }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/test/Ring.qml")));
    std::unique_ptr<QObject> made(component.create());
    QVERIFY2(made, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(made.get());
    QVERIFY(QTest::qWaitForWindowExposed(window));
    auto* ring = made->property("pulse").value<QQuickItem*>();
    const auto animating = [&] { return ring->property("animating").toBool(); };
    QVERIFY(animating());
    const double before = ring->property("phase").toDouble();
    QVERIFY(QTest::qWaitFor([&] { return ring->property("phase").toDouble() != before; }));
    // Reduced motion both stops the steps and puts the phase back to 0, so the ring does not
    // freeze halfway through a pulse.
    ring->setProperty("reduceMotion", true);
    QVERIFY(!animating());
    QCOMPARE(ring->property("phase").toDouble(), 0.0);
    ring->setProperty("reduceMotion", false);
    QVERIFY(animating());
    // The ring's own visible setting is untouched here. It has to follow its effective visibility,
    // which an invisible parent takes away.
    window->findChild<QQuickItem*>(QStringLiteral("holder"))->setVisible(false);
    QVERIFY(!animating());
    window->findChild<QQuickItem*>(QStringLiteral("holder"))->setVisible(true);
    QVERIFY(animating());
    // Minimising and restoring go through the window system and take effect later, hence the
    // waits. Hiding the window acts at once and is checked directly.
    window->showMinimized();
    QVERIFY(QTest::qWaitFor([&] { return !animating(); }));
    window->showNormal();
    QVERIFY(QTest::qWaitFor(animating));
    window->hide();
    QVERIFY(!animating());

    // The second half checks the way the setting travels in the real window: from the root view
    // down to the incoming call card.
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QQuickItem* card = w.item(QStringLiteral("incomingCallCard"));
    QVERIFY(card);
    QVERIFY(!card->property("reduceMotion").toBool());
    w.item(QStringLiteral("root"))->setProperty("reduceMotion", true);
    QVERIFY(card->property("reduceMotion").toBool());
  }

  // Closing the window to the tray ends the section loops; showing it again starts them anew,
  // so a message that arrives afterwards reaches the inbox.
  void theInboxFollowsAgainOnceTheWindowShows() {
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    auto* session = w.item(QStringLiteral("shellView"))->property("session").value<ShellPages*>();
    QVERIFY(session->pages());
    w.window()->hide();
    w.settle(0);
    // The old Pages may already be gone or may still exist in a stopped state; either way no loop
    // is running for a hidden window.
    QVERIFY(session->pages() == nullptr || session->pages()->stopped());
    w.window()->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.window()));
    w.settle();
    QVERIFY(session->pages() && !session->pages()->stopped());

    // A customer writes in an open conversation: the record's preview changes and the inbox
    // channel says so.
    const QString body = QStringLiteral("Has it shipped yet?");
    // The simulator's data is changed on a copy, and nested values are copies as well. The preview
    // therefore has to go back into the conversation, the conversation into the array, and the
    // array into the simulator.
    QJsonArray conversations = h.fixture.sim().data(QStringLiteral("conversations")).toArray();
    for (qsizetype i = 0; i < conversations.size(); ++i) {
      QJsonObject c = conversations.at(i).toObject();
      if (c.value(QStringLiteral("id")).toString() != QLatin1String("c-1001"))
        continue;
      QJsonObject preview = c.value(QStringLiteral("last_message")).toObject();
      preview[QStringLiteral("body")] = body;
      preview[QStringLiteral("sender_type")] = QStringLiteral("contact");
      c[QStringLiteral("last_message")] = preview;
      conversations[i] = c;
    }
    h.fixture.sim().data(QStringLiteral("conversations")) = conversations;
    // Published after the record was changed, so an inbox that fetches the conversation on hearing
    // the event finds the new text.
    h.server->publish(sim::RealtimeServer::inboxChannel(kWs),
                      QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                  {QStringLiteral("payload"),
                                   QJsonObject{{QStringLiteral("conversation_id"), QStringLiteral("c-1001")},
                                               {QStringLiteral("body"), body}}}});
    const auto seen = [&] {
      // Asks the session for its pages on every try, since they may be absent for a while or be
      // replaced while the test waits.
      Pages* pages = session->pages();
      if (!pages)
        return false;
      for (const Conversation& c : pages->inbox()->conversations())
        if (c.id == QLatin1String("c-1001") && c.lastMessage && c.lastMessage->body == body)
          return true;
      return false;
    };
    QVERIFY(h.drive(seen, 60, 0.5));
  }

  void aLanguageSwitchRebuildsTheShell() {
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    // The old shell and its pages are held weakly, because the switch may delete them at once or a
    // little later.
    QPointer<QQuickItem> shell = w.item(QStringLiteral("shellView"));
    auto* session = shell->property("session").value<ShellPages*>();
    QPointer<Pages> pages = session->pages();
    h.app->preferences()->setLanguageCode(QStringLiteral("fa"));
    w.settle();
    QVERIFY(Typeface::persian());
    QCOMPARE(AppEnvironment::currentLanguage(), QStringLiteral("fa"));
    QQuickItem* fresh = w.item(QStringLiteral("shellView"));
    QVERIFY(fresh && fresh != shell.data());
    // Whether the old pages are deleted or merely stopped, they must not go on polling beside the
    // new ones.
    QVERIFY(pages.isNull() || pages->stopped());
    auto* newSession = fresh->property("session").value<ShellPages*>();
    QVERIFY(newSession->pages());
    QVERIFY(newSession->pages() != pages.data());
    h.app->preferences()->setLanguageCode(QStringLiteral("en"));
    w.settle();
    QVERIFY(!Typeface::persian());
  }

  void aQueueOfTwelveHundredCallsShowsTheCap() {
    Harness h(false);
    // Filled before signing in, so the very first answer about the queue already holds all 1200
    // calls.
    queueCalls(h.fixture.sim(), 1200);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QVERIFY(
        h.waitFor([&] { return h.app->live()->callQueue() && h.app->live()->callQueue()->waiting() == 1200; }, 15000));
    w.settle(100);
    // The badge counts up to 999, so 1200 shows as "999+" while the model itself keeps the exact
    // number. With the queue empty the badge is hidden, and badgeText gives a null string.
    QCOMPARE(badgeText(w.item(QStringLiteral("row:calls"))), QStringLiteral("999+"));
    h.fixture.sim().data(QStringLiteral("call_queue")) = QJsonArray();
    QVERIFY(h.drive([&] { return h.app->live()->callQueue()->waiting() == 0; }, 20, 0.5));
    w.settle(100);
    QCOMPARE(badgeText(w.item(QStringLiteral("row:calls"))), QString());
  }

  void switchingWorkspaceFromTheHeader() {
    Harness h(false);
    // Added before signing in, so the session knows both workspaces from the start.
    h.addSecondWorkspace();
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QPointer<QQuickItem> sidebar = w.item(QStringLiteral("sidebarView"));
    // Empties the record of requests, so the count below covers only what opening the menu causes:
    // a fresh request for the workspace list.
    h.fixture.sim().clearJournal();
    w.click(w.item(QStringLiteral("workspaceHeader")));
    w.settle();
    QVERIFY(h.waitFor([&] { return h.requests(QStringLiteral("/api/workspaces")) > 0; }));
    // Popups are not children of the item that opens them but lie in the window's overlay, so they
    // are searched for from the content item.
    QQuickItem* overlayRoot = w.window()->contentItem();
    QQuickItem* second = find(overlayRoot, QStringLiteral("workspace:") + kWsTwo);
    QVERIFY(second);
    QVERIFY(find(overlayRoot, QStringLiteral("workspace:") + kWs)->property("selected").toBool());
    viewtest::screenshot(*w.window(), QStringLiteral("shell-workspace-menu-en-light"));
    w.click(second);
    // The id alone could change while the session is being exchanged; the switch is complete only
    // when the person is also signed in there.
    QVERIFY(h.drive([&] { return h.app->workspace()->id() == kWsTwo && h.app->session()->signedIn(); }, 20, 0.25));
    w.settle();
    QCOMPARE(w.item(QStringLiteral("workspaceTitle"))->property("text").toString(), QStringLiteral("Second Shop"));
    QVERIFY(sidebar.isNull() || w.item(QStringLiteral("sidebarView")) != sidebar.data());
  }

  void signingOutFromTheAccountMenuAsksFirst() {
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QQuickItem* corner = w.item(QStringLiteral("accountCorner"));
    // ToolTip.text is an attached property, which the plain property() call cannot read.
    // QQmlProperty resolves the type name through the item's own QML context.
    const QString tip = QQmlProperty(corner, QStringLiteral("ToolTip.text"), qmlContext(corner)).read().toString();
    QCOMPARE(tip, h.app->session()->myName() + QStringLiteral(" \u2014 Demo Shop"));
    // The menu is built at its first opening, not with the window.
    QVERIFY(!corner->findChild<QQuickItem*>(QStringLiteral("signOutRow")));
    w.click(corner);
    w.settle();
    QQuickItem* overlayRoot = w.window()->contentItem();
    QQuickItem* signOut = find(overlayRoot, QStringLiteral("signOutRow"));
    QVERIFY(signOut && signOut->isVisible());
    // With one workspace there is no workspace section; the status section is there.
    QVERIFY(!find(overlayRoot, QStringLiteral("workspaceSection"))->isVisible());
    QVERIFY(find(overlayRoot, QStringLiteral("statusSection"))->isVisible());
    w.click(signOut);
    w.settle();
    // Choosing to sign out closes the menu first and then asks, so the question does not lie
    // behind an open menu.
    QVERIFY(!corner->property("open").toBool());
    QQuickItem* confirm = find(overlayRoot, QStringLiteral("alertConfirm"));
    QVERIFY(confirm && confirm->isVisible());
    viewtest::screenshot(*w.window(), QStringLiteral("shell-signout-confirm-en-light"));
    // Cancel first: nothing happens.
    w.click(find(overlayRoot, QStringLiteral("alertCancel")));
    w.settle();
    QVERIFY(h.app->session()->signedIn());
    w.click(corner);
    w.settle();
    w.click(find(overlayRoot, QStringLiteral("signOutRow")));
    w.settle();
    // This time the answer comes from the keyboard: Return must trigger the confirming button,
    // without a click into the alert first.
    QTest::keyClick(w.window(), Qt::Key_Return);
    QVERIFY(h.drive([&] { return h.app->session()->phase() == Phase::SignedOut; }, 20, 0.25));
    w.settle();
    QVERIFY(w.item(QStringLiteral("loginView")));
    QVERIFY(!w.item(QStringLiteral("sidebarView")));
  }

  void aFailedStatusChangeShowsOneAlert() {
    Harness h(false);
    signIn(h);
    // The status rows act on the known availability, so the test waits until the first one has
    // arrived before it opens the menu.
    QVERIFY(h.waitFor([&] { return h.app->live()->presence() && h.app->live()->presence()->availability(); }));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    // Exactly one PATCH of the availability gets a 500, after which the simulator answers normally
    // again. It is set before the click so that the change made from the menu is the one that
    // fails.
    sim::Fault fault;
    fault.status = 500;
    fault.times = 1;
    h.fixture.sim().setFault(QStringLiteral("PATCH"), QStringLiteral("/api/availability"), fault);
    w.click(w.item(QStringLiteral("accountCorner")));
    w.settle();
    QQuickItem* overlayRoot = w.window()->contentItem();
    w.click(find(overlayRoot, QStringLiteral("invisibleRow")));
    QQuickItem* title = nullptr;
    QVERIFY(h.drive(
        [&] {
          title = find(overlayRoot, QStringLiteral("alertTitle"));
          QList<QQuickItem*> titles;
          // The overlay can hold several alerts, some of them hidden, so all titles are collected
          // and one has to be both visible and worded for a failed status change.
          findAll(overlayRoot, QStringLiteral("alertTitle"), titles);
          for (QQuickItem* t : titles)
            if (t->isVisible() && t->property("text").toString() ==
                                      h.app->preferences()->strings().get(QStringLiteral("statusChangeFailed")))
              return true;
          return false;
        },
        10, 0.25));
    w.settle();
    viewtest::screenshot(*w.window(), QStringLiteral("shell-status-failed-en-light"));
    QTest::keyClick(w.window(), Qt::Key_Return); // "ok"
    w.settle();
    QList<QQuickItem*> titles;
    // After a single Return no alert title may be left visible. A second alert for the same
    // failure would still be standing here.
    findAll(overlayRoot, QStringLiteral("alertTitle"), titles);
    for (QQuickItem* t : titles)
      QVERIFY(!t->isVisible());
  }

  void pointerMovementCountsAsActivity() {
    Harness h(false);
    signIn(h);
    ShellWindow w(*engine, false);
    QVERIFY(w);
    PresenceService* presence = h.app->live()->presence();
    QVERIFY(presence);
    // Opening the window may already have counted as activity, so the flag is lowered before the
    // pointer moves.
    presence->interacted = false;
    // Two different points ensure a real change of position wherever the pointer was before. The
    // event is handled later, so the check below keeps trying.
    QTest::mouseMove(w.window(), QPoint(700, 400));
    QTest::mouseMove(w.window(), QPoint(710, 420));
    QTRY_VERIFY(presence->interacted);
  }

private:
  // Kept out of the slots section above, which is for the functions Qt Test runs.
  static QString ShellRoutesName(Harness& h);
};

#include "Features/Shell/ShellRoutes.h"
// Gives the current route as text, such as "inbox:Pending", so a failed comparison prints
// something readable.
QString ShellViewsTest::ShellRoutesName(Harness& h) { return ShellRoutes::name(h.app->navigation()->route()); }

// Supplies main(), creates the application object and runs the slots. The moc output is included
// after it because a class with Q_OBJECT in a source file has no header from which it could be
// built separately.
QTEST_MAIN(ShellViewsTest)
#include "tst_shell_views.moc"
