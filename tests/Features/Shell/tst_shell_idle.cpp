// The main window left alone draws nothing: in each section once it has settled, and with a thread open,
// no animation runs unseen (a spinner in a hidden pane, a fade that never ends) to make frame after frame.
// The quiet span is measured by another window's frames: a yardstick window turning a square draws
// frame after frame meanwhile, at whatever pace the machine allows, and the main window must draw none.
#include "DesignSystem/Typeface.h"
#include "FakeNotifications.h"
#include "Features/Shell/ShellActions.h"
#include "ModelHarness.h"
#include "ShellWindow.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QStyleHints>
#include <QTest>

#include <atomic>
#include <functional>

using namespace model_testing;
using namespace shell_testing;

namespace {

// What still animates below `root`: running animations and busy wheels, with where they are.
void running(QObject* object, QStringList& out) {
  const bool animation = object->inherits("QQuickAbstractAnimation") || object->inherits("QQuickBasicBusyIndicator") ||
                         object->inherits("QQuickAnimatedImage");
  if (animation && object->property("running").toBool()) {
    QStringList path;
    for (QObject* o = object; o; o = o->parent())
      if (!o->objectName().isEmpty())
        path.prepend(o->objectName());
    out << QStringLiteral("%1 in %2")
               .arg(QString::fromLatin1(object->metaObject()->className()), path.join(QLatin1Char('/')));
  }
  for (QObject* child : object->children())
    running(child, out);
  if (auto* item = qobject_cast<QQuickItem*>(object))
    for (QQuickItem* child : item->childItems())
      if (child->parent() != item)
        running(child, out);
}

class FrameCount {
public:
  explicit FrameCount(QQuickWindow* window) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &context_, [this] { ++frames; }, Qt::DirectConnection);
  }
  std::atomic<int> frames{0};

private:
  QObject context_;
};

} // namespace

class ShellIdleTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeNotificationDaemon> notifications;

  // Frames the main window draws while the yardstick draws `span` of its own, after both drew one.
  int framesWhileIdle(QQuickWindow* main, QQuickWindow* yardstick, int span = 12) {
    FrameCount ticks(yardstick);
    yardstick->update();
    if (!QTest::qWaitFor([&] { return ticks.frames >= 1; }, 20000))
      return -1;
    FrameCount drawn(main);
    const int from = ticks.frames;
    if (!QTest::qWaitFor([&] { return ticks.frames >= from + span; }, 60000))
      return -1;
    return drawn.frames;
  }

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
    // A focused editor's caret blinks, which is meant to be seen: not what is counted here.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
  }
  void init() {
    notifications = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(notifications->registered());
    ShellActions::install({});
  }
  void cleanup() { notifications.reset(); }

  void anIdleSectionDrawsNoFrames_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("motion") << false;
    QTest::newRow("less motion") << true;
  }
  void anIdleSectionDrawsNoFrames() {
    QFETCH(bool, reduceMotion);
    Harness h(false);
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    QVERIFY(h.start());
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    ShellWindow w(engine, false, {1440, 900}, reduceMotion);
    QVERIFY(w);
    QQmlComponent turning(&engine);
    turning.setData(
        "import QtQuick\n"
        "Window {\n"
        "  width: 64; height: 64; visible: true\n"
        "  Rectangle {\n"
        "    anchors.centerIn: parent; width: 32; height: 32; color: \"black\"\n"
        "    RotationAnimation on rotation { from: 0; to: 360; duration: 1000; loops: Animation.Infinite }\n"
        "  }\n"
        "}\n",
        QUrl(QStringLiteral("qrc:/test/Yardstick.qml")));
    std::unique_ptr<QQuickWindow> yardstick(qobject_cast<QQuickWindow*>(turning.create()));
    QVERIFY2(yardstick, qPrintable(turning.errorString()));
    QVERIFY(QTest::qWaitForWindowExposed(yardstick.get()));

    // `settled`: after the section's requests and the window's own animations; else at once.
    const auto quiet = [&](const QString& where, bool settled = true) {
      if (settled) {
        h.pass(2, 1);
        w.settle();
      }
      const int frames = framesWhileIdle(w.window(), yardstick.get());
      QStringList animating;
      running(w.window()->contentItem(), animating);
      QVERIFY2(frames == 0, qPrintable(QStringLiteral("%1: %2 frames while idle; running: %3")
                                           .arg(where)
                                           .arg(frames)
                                           .arg(animating.join(QStringLiteral(", ")))));
    };
    quiet(QStringLiteral("signed in"));
    QStringList rows{QStringLiteral("row:colleagues"), QStringLiteral("row:contacts"),
                     QStringLiteral("row:visitors"),   QStringLiteral("row:calls"),
                     QStringLiteral("row:email"),      QStringLiteral("row:inbox:Open")};
    // The analytics' live count pulses while visitors are on the website, in sight, unless motion is reduced.
    if (reduceMotion)
      rows.insert(3, QStringLiteral("row:analytics"));
    for (const QString& name : rows) {
      QQuickItem* row = w.item(name);
      QVERIFY2(row && row->isVisible(), qPrintable(name));
      w.click(row);
      quiet(name);
    }
    // A thread opened from the inbox: from the frame that shows its messages on, nothing more to draw (its
    // spinners went with the loading, unseen).
    QQuickItem* list = w.item(QStringLiteral("inboxList"));
    QVERIFY(list);
    const std::function<QQuickItem*(QQuickItem*)> shownRow = [&](QQuickItem* root) -> QQuickItem* {
      for (QQuickItem* i : root->childItems()) {
        if (i->objectName().startsWith(QLatin1String("row-")) && i->isVisible() && i->height() > 1)
          return i;
        if (QQuickItem* found = shownRow(i))
          return found;
      }
      return nullptr;
    };
    QQuickItem* first = nullptr;
    QVERIFY(QTest::qWaitFor([&] { return (first = shownRow(list)) != nullptr; }));
    const QString id = first->objectName().mid(4);
    QQuickItem* messages = nullptr;
    const std::function<QQuickItem*(QQuickItem*)> openThread = [&](QQuickItem* root) -> QQuickItem* {
      for (QQuickItem* i : root->childItems()) {
        if (i->property("threadId").toString() == id && i->property("view").value<QQuickItem*>())
          return i;
        if (QQuickItem* found = openThread(i))
          return found;
      }
      return nullptr;
    };
    const auto shown = [&] {
      messages = openThread(w.window()->contentItem());
      auto* view = messages ? messages->property("view").value<QQuickItem*>() : nullptr;
      return view && view->isVisible() && view->property("count").toInt() > 0;
    };
    QVERIFY(!shown());
    w.click(first);
    QVERIFY(QTest::qWaitFor(shown, 20000));
    // The frame with the rows.
    FrameCount drawn(w.window());
    w.window()->update();
    QVERIFY(QTest::qWaitFor([&] { return drawn.frames > 0; }, 20000));
    quiet(QStringLiteral("thread ") + id, false);
    quiet(QStringLiteral("thread ") + id + QStringLiteral(" settled"));
  }
};

QTEST_MAIN(ShellIdleTest)
#include "tst_shell_idle.moc"
