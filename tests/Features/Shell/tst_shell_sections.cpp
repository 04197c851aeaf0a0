// The main window switched from section to section again and again: each visit builds a section's panes and
// leaving it takes them down again, so the live objects after many rounds are those after the first. Counted
// through Qt's object hooks (every QObject made and destroyed in the process), by class.
#include "DesignSystem/Typeface.h"
#include "FakeNotifications.h"
#include "Features/Shell/ShellActions.h"
#include "ModelHarness.h"
#include "ShellWindow.h"

#include <QHash>
#include <QMetaObject>
#include <QQmlEngine>
#include <QTest>
#include <QThread>

#include <atomic>
#include <mutex>
#include <set>

using namespace model_testing;
using namespace shell_testing;

// Qt's hook table for tools that follow objects (qhooks_p.h): its slots 3 and 4 are called with each QObject made
// and each destroyed.
extern Q_CORE_EXPORT quintptr qtHookData[];

namespace {

enum HookSlot { AddQObject = 3, RemoveQObject = 4 };
using ObjectHook = void (*)(QObject*);

// Every live QObject made on the GUI thread (the views and models live there), for as long as the census lives.
// The class is read when it is asked for (at construction an object is only a QObject yet). Other threads make and
// destroy objects too: the set is shared under a lock.
class Census {
public:
  Census() {
    self = this;
    previousAdd = reinterpret_cast<ObjectHook>(qtHookData[AddQObject]);
    previousRemove = reinterpret_cast<ObjectHook>(qtHookData[RemoveQObject]);
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&added);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&removed);
  }
  ~Census() {
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(previousAdd);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(previousRemove);
    self = nullptr;
  }
  // Live objects by class name.
  QHash<QByteArray, int> byClass() const {
    const std::lock_guard hold(lock);
    QHash<QByteArray, int> counts;
    for (QObject* o : live)
      ++counts[o->metaObject()->className()];
    return counts;
  }

private:
  static void added(QObject* o) {
    Census* census = self;
    if (!census)
      return;
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
      const std::lock_guard hold(census->lock);
      census->live.insert(o);
    }
    if (census->previousAdd)
      census->previousAdd(o);
  }
  static void removed(QObject* o) {
    Census* census = self;
    if (!census)
      return;
    {
      const std::lock_guard hold(census->lock);
      census->live.erase(o);
    }
    if (census->previousRemove)
      census->previousRemove(o);
  }

  static inline std::atomic<Census*> self = nullptr;
  ObjectHook previousAdd = nullptr;
  ObjectHook previousRemove = nullptr;
  mutable std::mutex lock;
  std::set<QObject*> live;
};

// The classes of which `after` holds more than `before`, with both counts.
QString grown(const QHash<QByteArray, int>& before, const QHash<QByteArray, int>& after) {
  QStringList lines;
  for (auto it = after.begin(); it != after.end(); ++it)
    if (it.value() > before.value(it.key()))
      lines << QStringLiteral("%1: %2 -> %3")
                   .arg(QString::fromLatin1(it.key()))
                   .arg(before.value(it.key()))
                   .arg(it.value());
  lines.sort();
  return lines.join(QLatin1Char('\n'));
}

} // namespace

class ShellSectionsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<FakeNotificationDaemon> notifications;

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }
  void init() {
    notifications = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(notifications->registered());
    ShellActions::install({});
  }
  void cleanup() { notifications.reset(); }

  // Every section visited round after round: from the second round on, a round leaves as many
  // live objects of each class as the one before it.
  void switchingSectionsLeavesNoObjectsBehind() {
    Harness h(false);
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.make();
    QVERIFY(h.start());
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    ShellWindow w(engine, false);
    QVERIFY(w);
    const QStringList rows{QStringLiteral("row:inbox:Open"), QStringLiteral("row:colleagues"),
                           QStringLiteral("row:contacts"),   QStringLiteral("row:visitors"),
                           QStringLiteral("row:analytics"),  QStringLiteral("row:calls"),
                           QStringLiteral("row:email"),      QStringLiteral("row:inbox:Pending")};
    Census census;
    const auto round = [&] {
      for (const QString& name : rows) {
        QQuickItem* row = w.item(name);
        QVERIFY2(row && row->isVisible(), qPrintable(name));
        w.click(row);
        // The harness's server pings on a real-time timer: over the rounds' virtual minutes the
        // link would drop for silence and come back, its sockets coming and going with it.
        h.server->sendPings();
        h.pass(2);
        w.settle(50);
      }
      // Counted with the realtime link up each time.
      QVERIFY(h.drive([&] { return h.app->live()->realtimeConnected(); }, 120, 0.5));
      // What QML and deferred deletes would free on their own time.
      for (int i = 0; i < 3; ++i) {
        engine.collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Harness::quiesce();
      }
    };
    // The first rounds fill what is made once (caches, the sections' models and their rows).
    round();
    round();
    QHash<QByteArray, int> settled = census.byClass();
    for (int i = 0; i < 3; ++i)
      round();
    QHash<QByteArray, int> after = census.byClass();
    // The global pool's threads end after idling 30 s of real time and are made again at the
    // next task: their number follows the clock, bounded by the pool.
    settled.remove(QByteArrayLiteral("QThreadPoolThread"));
    after.remove(QByteArrayLiteral("QThreadPoolThread"));
    const QString more = grown(settled, after);
    QVERIFY2(more.isEmpty(), qPrintable(QStringLiteral("live objects grew over three rounds:\n") + more));
  }
};

QTEST_MAIN(ShellSectionsTest)
#include "tst_shell_sections.moc"
