// With the desktop's setting for less motion on from the start, nothing of the app's own views
// in the main window glides, fades, springs or spins: a walk over every object of each scene
// (sign-in, splash, maintenance, each section with a row opened) finds nothing that moves.
#include "../MotionWalk.h"
#include "DesignSystem/Typeface.h"
#include "Features/Shell/ShellActions.h"
#include "ModelHarness.h"
#include "ShellWindow.h"

#include <QQmlEngine>
#include <QRegularExpression>
#include <QTest>

using namespace model_testing;
using namespace shell_testing;
using namespace motion_testing;

namespace {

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

class ShellMotionTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QQmlEngine> engine;

  static bool signIn(Harness& h) {
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    return h.start() && h.app->session()->phase() == SessionState::Phase::SignedIn;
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

  void nothingMovesUnderReducedMotion_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<QString>("page");  // the section the route opens, if any
    QTest::addColumn<QString>("row");   // the list row a click opens, by its name
    QTest::addColumn<QString>("shown"); // what the window shows once it is there
    const auto add = [](const char* name, const char* scene, const char* page, const char* row, const char* shown) {
      QTest::newRow(name) << scene << page << row << shown;
    };
    add("splash", "splash", "", "", "splashView");
    add("sign-in", "signin", "", "", "loginView");
    add("maintenance", "maintenance", "", "", "maintenanceOverlay");
    add("inbox", "main", "inbox", "^row-", "pinnedRows");
    add("team chat", "main", "colleagues", "^colleague-", "pinnedRows");
    add("contacts", "main", "contacts", "^contact-", "^chat-");
    // The contacts' first page is held back: the list's busy wheel shows.
    add("contacts loading", "loading", "contacts", "", "contactsSpinner");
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
    ShellWindow w(*engine, false, {1440, 900}, true);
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

QTEST_MAIN(ShellMotionTest)
#include "tst_shell_motion.moc"
