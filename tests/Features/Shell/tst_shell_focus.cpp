// The main window's keyboard after a section changes: the section that comes on screen while
// nothing has the keyboard takes it at its search field or list; and the desktop's setting
// for less motion reaches the sections from the root view, so that nothing moves under it.
#include "../MotionWalk.h"
#include "../Visitors/PinTip.h"
#include "DesignSystem/Typeface.h"
#include "Features/Shell/ShellActions.h"
#include "ModelHarness.h"
#include "ShellWindow.h"

#include <QAccessible>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>
#include <array>

using namespace model_testing;
using namespace shell_testing;
using namespace motion_testing;

namespace {

// The first visible item below `root` whose name matches.
QQuickItem* firstNamed(QQuickItem* root, const QRegularExpression& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->isVisible() && name.match(child->objectName()).hasMatch())
      return child;
    if (QQuickItem* found = firstNamed(child, name))
      return found;
  }
  return nullptr;
}

} // namespace

class ShellFocusTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlEngine> engine;

  static bool signIn(Harness& h) {
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    return h.start() && h.app->session()->phase() == SessionState::Phase::SignedIn;
  }
  static QQuickItem* focused(ShellWindow& w) { return w.window()->activeFocusItem(); }
  // Opens the account menu with `key` on its corner; the corner, or none when it did not open.
  static QQuickItem* openAccountMenu(Harness& h, ShellWindow& w, Qt::Key key) {
    QQuickItem* corner = w.item(QStringLiteral("accountCorner"));
    if (!corner)
      return nullptr;
    corner->forceActiveFocus(Qt::TabFocusReason);
    if (!corner->hasActiveFocus())
      return nullptr;
    QTest::keyClick(w.window(), key);
    const bool opened =
        h.waitFor([&] { return corner->property("menuPopup").value<QObject*>()->property("opened").toBool(); });
    return opened ? corner : nullptr;
  }

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }
  void init() {
    engine = std::make_unique<QQmlEngine>();
    viewtest::prepareEngine(*engine);
    ShellActions::install({});
  }
  void cleanup() { engine.reset(); }

  // What a section shortcut does: the route changes while the keyboard is nowhere (the
  // control that had it went with the last section).
  void aShortcutPutsTheKeyboardInTheSection_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("entry"); // the class the keyboard lands on
    QTest::newRow("team chat") << QStringLiteral("colleagues") << QStringLiteral("QQuickTextInput");
    QTest::newRow("contacts") << QStringLiteral("contacts") << QStringLiteral("QQuickTextInput");
    QTest::newRow("inbox") << QStringLiteral("inbox") << QStringLiteral("QQuickTextInput");
  }
  void aShortcutPutsTheKeyboardInTheSection() {
    QFETCH(QString, page);
    QFETCH(QString, entry);
    Harness h(false);
    QVERIFY(signIn(h));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("analytics")));
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("analyticsList")); }));
    w.window()->contentItem()->forceActiveFocus();
    h.app->navigation()->setRoute(Route::forPage(page));
    QQuickItem* list = w.item(QStringLiteral("pageList"));
    const auto landed = [&] {
      QQuickItem* f = focused(w);
      return f && list->isAncestorOf(f) && f->inherits(qPrintable(entry));
    };
    QVERIFY2(h.waitFor(landed), focused(w) ? focused(w)->metaObject()->className() : "nothing");
  }

  // A click on a sidebar row keeps the keyboard in the sidebar, so it can walk on.
  void theSidebarKeepsItsKeyboard() {
    Harness h(false);
    QVERIFY(signIn(h));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QQuickItem* row = w.item(QStringLiteral("row:contacts"));
    QVERIFY(row);
    w.click(row);
    QVERIFY(
        h.waitFor([&] { return w.item(QStringLiteral("contactsList")) || w.item(QStringLiteral("contactsColumn")); }));
    w.settle();
    QVERIFY(focused(w));
    QVERIFY2(w.item(QStringLiteral("sidebarView"))->isAncestorOf(focused(w)), focused(w)->metaObject()->className());
  }

  // The account menu, made at its first opening, opens from the keyboard on the corner with
  // the keyboard inside it; Escape closes it.
  void theAccountMenuOpensFromTheKeyboard_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("space") << int(Qt::Key_Space);
  }
  void theAccountMenuOpensFromTheKeyboard() {
    QFETCH(int, key);
    Harness h(false);
    QVERIFY(signIn(h));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QQuickItem* corner = openAccountMenu(h, w, Qt::Key(key));
    QVERIFY(corner);
    QQuickItem* signOut = find(w.window()->contentItem(), QStringLiteral("signOutRow"));
    QVERIFY(signOut && signOut->isVisible());
    auto* popup = corner->property("menuPopup").value<QObject*>();
    auto* menu = popup->property("contentItem").value<QQuickItem*>();
    QVERIFY(focused(w));
    QVERIFY2(menu->isAncestorOf(focused(w)), focused(w)->metaObject()->className());
    QTest::keyClick(w.window(), Qt::Key_Escape);
    QVERIFY(h.waitFor([&] { return !corner->property("open").toBool(); }));
    QVERIFY(h.waitFor([&] { return !popup->property("visible").toBool(); }));
  }

  // The sign-out question, asked from the account menu by keyboard, keeps the keyboard while
  // it is open, even when a section comes on screen under it: typing reaches no field behind
  // it, Tab stays on its buttons, Escape answers no.
  void theSignOutQuestionHoldsTheKeyboard() {
    Harness h(false);
    QVERIFY(signIn(h));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    QVERIFY(openAccountMenu(h, w, Qt::Key_Return));
    QQuickItem* signOut = find(w.window()->contentItem(), QStringLiteral("signOutRow"));
    QVERIFY(signOut);
    signOut->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(w.window(), Qt::Key_Return);
    QObject* alert = nullptr;
    QVERIFY(h.waitFor([&] {
      alert = w.window()->findChild<QObject*>(QStringLiteral("signOutDialog"));
      return alert && alert->property("opened").toBool();
    }));
    auto* box = alert->property("contentItem").value<QQuickItem*>();
    const auto holds = [&] { return focused(w) && box->isAncestorOf(focused(w)); };
    QVERIFY2(holds(), focused(w) ? focused(w)->metaObject()->className() : "nothing");

    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("contacts")));
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("contactsList")); }));
    w.settle();
    QVERIFY2(holds(), focused(w) ? focused(w)->metaObject()->className() : "nothing");
    for (const char c : {'a', 'b'})
      QTest::keyClick(w.window(), c);
    QQuickItem* search = find(w.item(QStringLiteral("pageList")), QStringLiteral("searchInput"));
    QVERIFY(search);
    QCOMPARE(search->property("text").toString(), QString());
    for (int i = 0; i < 3; ++i) {
      QTest::keyClick(w.window(), Qt::Key_Tab);
      QVERIFY(holds());
    }
    QTest::keyClick(w.window(), Qt::Key_Escape);
    QVERIFY(h.waitFor([&] { return !alert->property("visible").toBool(); }));
    QCOMPARE(h.app->session()->phase(), SessionState::Phase::SignedIn);
  }

  // The sign-in fields carry their labels as names for a screen reader, the masked one too.
  void theSignInFieldsAreNamed() {
    QAccessible::setActive(true);
    Harness h(false);
    h.make();
    QVERIFY(h.start());
    ShellWindow w(*engine, false);
    QVERIFY(w);
    for (const char* field : {"emailField", "passwordField"}) {
      QQuickItem* input = find(w.item(QString::fromLatin1(field)), QStringLiteral("input"));
      QVERIFY(input);
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(input);
      QVERIFY(node);
      QCOMPARE(node->text(QAccessible::Name),
               input->parentItem()->parentItem()->parentItem()->property("label").toString());
    }
  }

  // The root view's setting reaches the analytics live pill, the call cards, team chat and
  // the lists' row transitions.
  void reduceMotionReachesTheSections() {
    Harness h(false);
    QVERIFY(signIn(h));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    w.item(QStringLiteral("root"))->setProperty("reduceMotion", true);
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("analytics")));
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("livePill")); }));
    QCOMPARE(w.item(QStringLiteral("analyticsList"))->property("reduceMotion").toBool(), true);
    QCOMPARE(w.item(QStringLiteral("livePill"))->property("reduceMotion").toBool(), true);
    QCOMPARE(w.item(QStringLiteral("incomingCallCard"))->property("reduceMotion").toBool(), true);
    // The banners' strip and the sidebar's inbox chevron do not glide either.
    for (const auto& [part, name] : {std::pair{QStringLiteral("shellBanners"), QStringLiteral("bannersGrow")},
                                     std::pair{QStringLiteral("sidebarView"), QStringLiteral("chevronTurn")}}) {
      QVERIFY2(w.item(part), qPrintable(part));
      auto* behavior = w.item(part)->findChild<QObject*>(name);
      QVERIFY2(behavior, qPrintable(name));
      QVERIFY2(!behavior->property("enabled").toBool(), qPrintable(name));
    }
    // The inbox, visitors and e-mail lists place their rows without gliding.
    const QList<std::array<QString, 3>> lists{
        {QStringLiteral("inbox"), QStringLiteral("inboxList"), QStringLiteral("inboxRows")},
        {QStringLiteral("visitors"), QStringLiteral("visitorsList"), QStringLiteral("visitorList")},
        {QStringLiteral("email"), QStringLiteral("emailList"), QStringLiteral("emailRows")}};
    for (const auto& [page, column, rows] : lists) {
      h.app->navigation()->setRoute(Route::forPage(page));
      QQuickItem* list = nullptr;
      QVERIFY2(h.waitFor([&] { return (list = find(w.item(column), rows)); }), qPrintable(page));
      for (const char* transition : {"add", "displaced"}) {
        auto* t = list->property(transition).value<QObject*>();
        QVERIFY2(t, qPrintable(page));
        QVERIFY2(!t->property("enabled").toBool(), qPrintable(page + u' ' + QLatin1String(transition)));
      }
    }
    // The visitors' panel neither slides nor fades, nor does the filter switch's knob.
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("visitors")));
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("visitorDetail")); }));
    for (const auto& [pane, name] : {std::pair{QStringLiteral("visitorDetail"), QStringLiteral("panelSlide")},
                                     std::pair{QStringLiteral("visitorDetail"), QStringLiteral("panelFade")},
                                     std::pair{QStringLiteral("visitorsList"), QStringLiteral("knobSlide")}}) {
      auto* behavior = w.item(pane)->findChild<QObject*>(name);
      QVERIFY2(behavior, qPrintable(name));
      QVERIFY2(!behavior->property("enabled").toBool(), qPrintable(name));
    }
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("colleagues")));
    QVERIFY(h.waitFor([&] { return w.item(QStringLiteral("colleaguesList")); }));
    QCOMPARE(w.item(QStringLiteral("colleaguesList"))->property("reduceMotion").toBool(), true);
    w.item(QStringLiteral("root"))->setProperty("reduceMotion", false);
    QCOMPARE(w.item(QStringLiteral("colleaguesList"))->property("reduceMotion").toBool(), false);
  }
  // The map's pin tooltip inside the whole window (sidebar and list before the map, mirrored
  // in Persian) is drawn beside the pointer over the pin.
  void thePinTooltipLiesBesideItsPin_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("en") << QStringLiteral("en");
    QTest::newRow("fa") << QStringLiteral("fa");
  }
  void thePinTooltipLiesBesideItsPin() {
    QFETCH(QString, language);
    Harness h(false);
    QVERIFY(signIn(h));
    h.app->preferences()->setLanguage(*Language::fromRaw(language));
    ShellWindow w(*engine, false);
    QVERIFY(w);
    h.app->navigation()->setRoute(Route::forPage(QStringLiteral("visitors")));
    QQuickItem* map = nullptr;
    QVERIFY(h.waitFor([&] {
      map = w.item(QStringLiteral("mapView"));
      return map && map->property("pinCount").toInt() > 0 && map->property("fitted").toBool() &&
             !map->property("flying").toBool();
    }));
    viewtest::settle(*w.window());
    // A point over a pin: the first the map finds on a coarse grid.
    QPointF pin(-1, -1);
    for (int y = 2; y < map->height() && pin.x() < 0; y += 3)
      for (int x = 2; x < map->width() && pin.x() < 0; x += 3) {
        QString id;
        QMetaObject::invokeMethod(map, "pinAt", Q_RETURN_ARG(QString, id), Q_ARG(double, x), Q_ARG(double, y));
        if (!id.isEmpty())
          pin = QPointF(x, y);
      }
    QVERIFY(pin.x() >= 0);
    const QString away = visitors_testing::pinTipAway(w.window(), map, pin);
    QVERIFY2(away.isEmpty(), qPrintable(away));
  }

  // With the desktop's setting for less motion on from the start, nothing of the app's own
  // views glides, fades, springs or spins: a walk over every object of each scene (sign-in,
  // splash, maintenance, each section with a row opened, a list loading) finds nothing moving.
  void nothingMovesUnderReducedMotion_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("page");  // the section the route opens, if any
    QTest::addColumn<QString>("row");   // the list row a click opens, by its name
    QTest::addColumn<QString>("shown"); // what the window shows once it is there
    QTest::addColumn<QString>("look");  // language and appearance
    const auto add = [](const char* name, const char* scene, const char* page, const char* row, const char* shown,
                        const char* look = "en-light") {
      QTest::newRow(name) << scene << page << row << shown << look;
    };
    add("splash", "splash", "", "", "splashView");
    add("sign-in", "signin", "", "", "loginView");
    add("maintenance", "maintenance", "", "", "maintenanceOverlay");
    add("inbox", "main", "inbox", "^row-", "pinnedRows");
    add("team chat", "main", "colleagues", "^colleague-", "pinnedRows");
    add("contacts", "main", "contacts", "^contact-", "^chat-");
    // The contacts' first page is held back: the list's busy wheel shows.
    add("contacts loading", "loading", "contacts", "", "contactsSpinner");
    add("contacts loading fa dark", "loading", "contacts", "", "contactsSpinner", "fa-dark");
    add("visitors", "main", "visitors", "^visitorRow$", "visitorPanel");
    add("calls", "main", "calls", "^(queue|history)Row-", "callCenterDetail");
    add("e-mail", "main", "email", "", "emailList");
    add("analytics", "main", "analytics", "", "livePill");
  }
  void nothingMovesUnderReducedMotion() {
    QFETCH(QString, scene);
    QFETCH(QString, page);
    QFETCH(QString, row);
    QFETCH(QString, shown);
    QFETCH(QString, look);
    Harness h(false);
    if (scene == QLatin1String("splash")) {
      h.make(); // launching: the stored session is still being looked for
    } else if (scene == QLatin1String("signin")) {
      h.make();
      QVERIFY(h.start());
    } else {
      QVERIFY(signIn(h));
    }
    if (scene == QLatin1String("loading")) {
      sim::Fault hold;
      hold.hold = true;
      h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/contacts"), hold);
    }
    if (scene == QLatin1String("maintenance")) {
      PlatformConfig config = h.app->platform()->config();
      config.maintenance.enabled = true;
      h.app->platform()->apply(config, false);
    }
    h.app->preferences()->setLanguageCode(look.section(u'-', 0, 0));
    ShellWindow w(*engine, look.endsWith(QLatin1String("dark")), {1440, 900}, true);
    QVERIFY(w);
    if (!page.isEmpty())
      h.app->navigation()->setRoute(Route::forPage(page));
    if (!row.isEmpty()) {
      QQuickItem* first = nullptr;
      QVERIFY(
          h.waitFor([&] { return (first = firstNamed(w.item(QStringLiteral("pageList")), QRegularExpression(row))); }));
      w.click(first);
    }
    if (page == QLatin1String("contacts") && !row.isEmpty()) {
      QQuickItem* profile = nullptr;
      QVERIFY(h.waitFor([&] { return (profile = w.item(QStringLiteral("contactProfile"))); }));
      profile->property("model").value<QObject*>()->setProperty("tab", QStringLiteral("chats"));
    }
    QQuickItem* ready = nullptr;
    QVERIFY2(h.waitFor([&] { return (ready = firstNamed(w.window()->contentItem(), QRegularExpression(shown))); }),
             qPrintable(shown));
    viewtest::settle(*w.window());
    // A busy wheel keeps its still form on screen.
    if (ready->inherits("QQuickBusyIndicator")) {
      QQuickItem* still = find(ready, QStringLiteral("stillWheel"));
      QVERIFY(still && still->isVisible());
      QVERIFY(!viewtest::screenshot(*w.window(), QStringLiteral("shell-still-wheel-") + look).isNull());
    }
    // A thread asked to glide to its newest row lands there at once.
    QList<QQuickItem*> threads;
    findAll(w.window()->contentItem(), QStringLiteral("pinnedRows"), threads);
    for (QQuickItem* rows : threads)
      QVERIFY(QMetaObject::invokeMethod(rows->parentItem(), "scrollToBottom", Q_ARG(QVariant, true)));

    const QStringList found = moving(w.window());
    for (const QString& mover : found)
      qWarning().noquote() << "moves:" << mover;
    h.fixture.sim().release(QStringLiteral("GET"), QStringLiteral("/api/contacts"));
    QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.size()) + QStringLiteral(" things move")));
  }
};

QTEST_MAIN(ShellFocusTest)
#include "tst_shell_focus.moc"
