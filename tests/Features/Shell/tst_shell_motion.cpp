// With the desktop's setting for less motion on from the start, nothing of the app's own views
// in the main window glides, fades, springs or spins: a walk over every object of each scene
// finds no enabled Behavior or transition that would animate, no running animation, no pulse's
// frame timer and no turning busy wheel. Qt's own controls (a scroll bar's fade) are theirs and left alone.
#include "DesignSystem/Typeface.h"
#include "Features/Shell/ShellActions.h"
#include "ModelHarness.h"
#include "ShellWindow.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlListReference>
#include <QRegularExpression>
#include <QTest>

using namespace model_testing;
using namespace shell_testing;

namespace {

// Declared in one of the app's QML modules.
bool ours(QObject* o) {
  QQmlContext* context = qmlContext(o);
  return context && context->baseUrl().toString().startsWith(QLatin1String("qrc:/qt/qml/Vantik/"));
}

bool anyGlides(QObject* holder);

// An animation that changes its property over time rather than at once.
bool glides(QObject* animation) {
  if (animation->inherits("QQuickSpringAnimation") || animation->inherits("QQuickSmoothedAnimation"))
    return true;
  if (animation->inherits("QQuickPauseAnimation"))
    return false;
  if (animation->inherits("QQuickAnimationGroup")) {
    return anyGlides(animation);
  }
  const QVariant duration = animation->property("duration");
  return duration.isValid() && duration.toInt() > 0;
}

// A Behavior's animation, or any of a transition's or a group's.
bool anyGlides(QObject* holder) {
  if (auto* one = holder->property("animation").value<QObject*>())
    return glides(one);
  const QQmlListReference list(holder, "animations");
  for (qsizetype i = 0; i < list.count(); ++i)
    if (glides(list.at(i)))
      return true;
  return false;
}

// A QML type's class name without the engine's numbering ("Banner_QMLTYPE_12" is "Banner").
QString typeName(QObject* o) {
  static const QRegularExpression numbering(QStringLiteral("_QML(TYPE)?_\\d+.*$"));
  return QString::fromLatin1(o->metaObject()->className()).remove(numbering);
}

QString describe(QObject* o) {
  QString text = typeName(o);
  if (!o->objectName().isEmpty())
    text += QStringLiteral(" \"%1\"").arg(o->objectName());
  if (QQmlContext* context = qmlContext(o))
    text += QStringLiteral(" in ") + context->baseUrl().fileName();
  if (QObject* parent = o->parent())
    text += QStringLiteral(" on ") + typeName(parent);
  return text;
}

void walk(QObject* o, QSet<QObject*>& seen, QStringList& moving) {
  if (!o || seen.contains(o))
    return;
  seen.insert(o);
  if (o->inherits("QQuickBehavior") || o->inherits("QQuickTransition")) {
    qmlExecuteDeferred(o); // both build their animations when first needed
    if (ours(o) && o->property("enabled").toBool() && anyGlides(o))
      moving << describe(o);
  } else if (o->inherits("QQuickAbstractAnimation")) {
    if (ours(o) && o->property("running").toBool() && glides(o))
      moving << describe(o);
  } else if (o->inherits("QQmlTimer")) {
    // A timer that ticks at frame rate drives a pulse.
    if (ours(o) && o->property("running").toBool() && o->property("repeat").toBool() &&
        o->property("interval").toInt() <= 100)
      moving << describe(o) + QStringLiteral(" (ticking)");
  } else if (o->inherits("QQuickBusyIndicator")) {
    auto* content = o->property("contentItem").value<QQuickItem*>();
    if (o->property("running").toBool() && static_cast<QQuickItem*>(o)->isVisible() && content &&
        content->isVisible() && content->inherits("QQuickBasicBusyIndicator"))
      moving << describe(o) + QStringLiteral(" (turning)");
  }
  for (QObject* child : o->children())
    walk(child, seen, moving);
  if (auto* item = qobject_cast<QQuickItem*>(o))
    for (QQuickItem* child : item->childItems())
      walk(child, seen, moving);
}

QStringList moving(QQuickWindow* window) {
  QSet<QObject*> seen;
  QStringList out;
  walk(window->contentItem(), seen, out);
  return out;
}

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
    QTest::addColumn<QString>("shown"); // what the detail pane shows once it opened
    QTest::newRow("splash") << "splash"
                            << ""
                            << ""
                            << "splashView";
    QTest::newRow("sign-in") << "signin"
                             << ""
                             << ""
                             << "loginView";
    QTest::newRow("maintenance") << "maintenance"
                                 << ""
                                 << ""
                                 << "maintenanceOverlay";
    QTest::newRow("inbox") << "main"
                           << "inbox"
                           << "^row-"
                           << "pinnedRows";
    QTest::newRow("team chat") << "main"
                               << "colleagues"
                               << "^colleague-"
                               << "pinnedRows";
    QTest::newRow("contacts") << "main"
                              << "contacts"
                              << "^contact-"
                              << "^chat-";
    QTest::newRow("visitors") << "main"
                              << "visitors"
                              << "^visitorRow$"
                              << "visitorPanel";
    QTest::newRow("calls") << "main"
                           << "calls"
                           << "^(queue|history)Row-"
                           << "callCenterDetail";
    QTest::newRow("e-mail") << "main"
                            << "email"
                            << ""
                            << "emailList";
    QTest::newRow("analytics") << "main"
                               << "analytics"
                               << ""
                               << "livePill";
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
    if (page == QLatin1String("contacts")) {
      QQuickItem* profile = nullptr;
      QVERIFY(h.waitFor([&] { return (profile = w.item(QStringLiteral("contactProfile"))); }));
      profile->property("model").value<QObject*>()->setProperty("tab", QStringLiteral("chats"));
    }
    QQuickItem* ready = nullptr;
    QVERIFY2(h.waitFor([&] { return (ready = firstNamed(w.window()->contentItem(), QRegularExpression(shown))); }),
             qPrintable(shown));
    viewtest::settle(*w.window());
    // A thread asked to glide to its newest row lands there at once.
    QList<QQuickItem*> threads;
    findAll(w.window()->contentItem(), QStringLiteral("pinnedRows"), threads);
    for (QQuickItem* rows : threads)
      QVERIFY(QMetaObject::invokeMethod(rows->parentItem(), "scrollToBottom", Q_ARG(QVariant, true)));

    QStringList found = moving(w.window());
    found.removeDuplicates();
    for (const QString& mover : found)
      qWarning().noquote() << "moves:" << mover;
    QVERIFY2(found.isEmpty(), qPrintable(QString::number(found.size()) + QStringLiteral(" things move")));
  }
};

QTEST_MAIN(ShellMotionTest)
#include "tst_shell_motion.moc"
