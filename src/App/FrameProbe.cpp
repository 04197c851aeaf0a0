#include "App/FrameProbe.h"
#include "App/GlBuffers.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <memory>
#include <unistd.h>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

// VmRSS and VmHWM of /proc/self/status, in kB.
std::pair<long, long> residentKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  long rss = -1, hwm = -1;
  if (!status.open(QIODevice::ReadOnly))
    return {rss, hwm};
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      rss = line.mid(6).trimmed().split(' ').first().toLong();
    if (line.startsWith("VmHWM:"))
      hwm = line.mid(6).trimmed().split(' ').first().toLong();
  }
  return {rss, hwm};
}

// `glKb`: the OpenGL buffers' bytes at the last frame's end (-1 with no context), or -2 for none read.
void report(const char* what, long long ns, long glKb = -2) {
  const auto [rss, hwm] = residentKilobytes();
  // What the heap has handed out and not been given back, beside what the process holds.
  const long heap = long(mallinfo2().uordblks / 1024);
  if (glKb == -2)
    std::printf("probe %s ns=%lld rss_kb=%ld hwm_kb=%ld heap_kb=%ld\n", what, ns, rss, hwm, heap);
  else
    std::printf("probe %s ns=%lld rss_kb=%ld hwm_kb=%ld heap_kb=%ld gl_kb=%ld\n", what, ns, rss, hwm, heap, glKb);
  std::fflush(stdout);
}

QQuickItem* findItem(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
  for (QQuickItem* child : root->childItems()) {
    if (match(child))
      return child;
    if (QQuickItem* found = findItem(child, match))
      return found;
  }
  return nullptr;
}

bool laidOut(const QQuickItem* item) { return item->isVisible() && item->height() > 1 && item->width() > 1; }

// An inbox row laid out in the inbox column's list (the sidebar has rows of that name too).
QQuickItem* inboxRow(QQuickItem* root, const QString& id) {
  QQuickItem* column = findItem(root, [](QQuickItem* i) { return i->objectName() == QLatin1String("inboxList"); });
  QQuickItem* rows =
      column ? findItem(column, [](QQuickItem* i) { return i->objectName() == QLatin1String("inboxRows"); }) : nullptr;
  if (!rows || !laidOut(rows))
    return nullptr;
  return findItem(rows, [&](QQuickItem* i) {
    const QString name = i->objectName();
    return laidOut(i) && (id.isEmpty() ? name.startsWith(QLatin1String("row-")) : name == QLatin1String("row-") + id);
  });
}

// How many rows the open thread's list holds once one of them is laid out; 0 before.
int threadRows(QQuickItem* root, const QString& id) {
  QQuickItem* pinned = findItem(root, [&](QQuickItem* i) {
    return i->property("threadId").toString() == id && i->property("view").value<QQuickItem*>();
  });
  auto* view = pinned ? pinned->property("view").value<QQuickItem*>() : nullptr;
  if (!view || !laidOut(view) || view->property("count").toInt() <= 0)
    return 0;
  auto* content = view->property("contentItem").value<QQuickItem*>();
  auto* footer = view->property("footerItem").value<QQuickItem*>();
  if (!content ||
      !findItem(content, [&](QQuickItem* i) { return i != footer && i->parentItem() == content && laidOut(i); }))
    return 0;
  return view->property("count").toInt();
}

class Probe final : public QObject {
public:
  explicit Probe(QQuickWindow* window)
      : QObject(window), window_(window), openId_(qEnvironmentVariable("VANTIK_FRAME_PROBE_OPEN")),
        wantRows_(qMax(1, qEnvironmentVariableIntValue("VANTIK_FRAME_PROBE_ROWS"))),
        soak_(qEnvironmentVariableIsSet("VANTIK_FRAME_PROBE_SOAK")),
        pressMs_(qEnvironmentVariableIsSet("VANTIK_FRAME_PROBE_PRESS_MS")
                     ? qEnvironmentVariableIntValue("VANTIK_FRAME_PROBE_PRESS_MS")
                     : kPressMs) {
    setObjectName(QStringLiteral("frameProbe"));
    // What the scene holds when it is handed to the renderer is what the next swapped frame shows
    // (with the threaded render loop the GUI thread waits meanwhile).
    connect(window, &QQuickWindow::beforeSynchronizing, this, &Probe::inspect, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
          ++swaps_;
          const int armed = armed_.exchange(0);
          if (!armed)
            return;
          const long long ns = monotonicNs();
          QMetaObject::invokeMethod(
              this, [this, armed, ns] { swapped(armed, ns); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    if (soak_)
      connect(
          window, &QQuickWindow::afterFrameEnd, this,
          [this] {
            if (!countGl_.exchange(false))
              return;
            const long kb = long(liveGlBufferBytes() / 1024);
            QMetaObject::invokeMethod(
                this, [this, kb] { report(rssTag_.constData(), monotonicNs(), kb); }, Qt::QueuedConnection);
          },
          Qt::DirectConnection);
  }

private:
  enum Step { inbox = 1, thread = 2, full = 3 };

  void inspect() {
    QQuickItem* root = window_->contentItem();
    if (step_ == 0 && inboxRow(root, QString()))
      armed_ = inbox;
    else if (step_ == inbox && clicked_) {
      const int rows = threadRows(root, openId_);
      if (rows >= wantRows_)
        armed_ = full;
      else if (rows > 0)
        armed_ = thread;
    } else if (step_ == thread && threadRows(root, openId_) >= wantRows_)
      armed_ = full;
  }

  void swapped(int armed, long long ns) {
    if (armed <= step_)
      return;
    if (step_ < inbox) {
      report("inbox-row", ns);
      step_ = inbox;
      if (soak_) {
        listen();
        return;
      }
      if (openId_.isEmpty()) {
        QCoreApplication::quit();
        return;
      }
      // The row may be below the fold of a long inbox: the benchmark puts it first.
      QTimer::singleShot(0, this, [this] { click(); });
      return;
    }
    if (armed >= thread && step_ < thread) {
      report("thread", ns);
      step_ = thread;
    }
    if (armed == full) {
      report("thread-full", ns);
      step_ = full;
      if (idleMs_ <= 0) {
        QCoreApplication::quit();
        return;
      }
      // The frames drawn while nobody does anything after it: a caret's blinks at most.
      const int from = swaps_;
      QTimer::singleShot(idleMs_, this, [this, from] {
        std::printf("probe idle ns=%lld frames=%d ms=%d\n", monotonicNs(), swaps_ - from, idleMs_);
        std::fflush(stdout);
        QCoreApplication::quit();
      });
    } else
      window_->update();
  }

  void click() {
    QQuickItem* row = inboxRow(window_->contentItem(), openId_);
    // A thread shown before the click would make the figure meaningless.
    if (!row || threadRows(window_->contentItem(), openId_) > 0) {
      std::printf("probe %s %s\n", row ? "already-open" : "no-row", qPrintable(openId_));
      std::fflush(stdout);
      QCoreApplication::exit(3);
      return;
    }
    // The row's own press and click, as a pointer's press and release on it end in (a pointer
    // event could land on an overlay still fading out), the button held as long as a quick
    // click holds it; the figure runs from the release.
    QMetaObject::invokeMethod(row, "pressed");
    QTimer::singleShot(pressMs_, this, [this, row = QPointer<QQuickItem>(row)] {
      if (row)
        release(row);
    });
  }

  void release(QQuickItem* row) {
    report("click", monotonicNs());
    clicked_ = true;
    QMetaObject::invokeMethod(row, "clicked");
    QMetaObject::invokeMethod(row, "released");
    window_->update();
  }

  // The soak's commands, one a line on standard input: "show <sidebar row>" clicks that row,
  // "rss <tag>" reports, "trim" hands freed heap back to the system first, "quit" ends.
  void listen() {
    auto* input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(input, &QSocketNotifier::activated, this, [this, input] {
      char chunk[512];
      const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
      if (n <= 0) {
        input->setEnabled(false);
        QCoreApplication::quit();
        return;
      }
      pending_.append(chunk, n);
      for (qsizetype end = pending_.indexOf('\n'); end >= 0; end = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(end).trimmed();
        pending_.remove(0, end + 1);
        command(line);
      }
    });
  }

  void command(const QByteArray& line) {
    const qsizetype space = line.indexOf(' ');
    const QByteArray verb = space < 0 ? line : line.left(space);
    const QByteArray arg = space < 0 ? QByteArray() : line.mid(space + 1).trimmed();
    if (verb == "show") {
      const QString name = QStringLiteral("row:") + QString::fromUtf8(arg);
      QQuickItem* row =
          findItem(window_->contentItem(), [&](QQuickItem* i) { return i->objectName() == name && laidOut(i); });
      if (row)
        QMetaObject::invokeMethod(row, "clicked");
      std::printf("probe %s %s\n", row ? "shown" : "no-row", arg.constData());
      std::fflush(stdout);
    } else if (verb == "rss") {
      // With the buffers the window's renderers keep, counted at the end of the next frame.
      rssTag_ = arg.isEmpty() ? QByteArrayLiteral("rss") : arg;
      if (window_->rendererInterface()->graphicsApi() == QSGRendererInterface::Software) {
        report(rssTag_.constData(), monotonicNs(), -1);
        return;
      }
      countGl_ = true;
      window_->update();
    } else if (verb == "trim") {
      malloc_trim(0);
      report("trim", monotonicNs());
    } else if (verb == "quit") {
      // Not quit(): the main window hides instead of closing while calls or the tray keep it.
      QCoreApplication::exit(0);
    }
  }

  QQuickWindow* window_;
  const QString openId_;
  const int wantRows_;
  const bool soak_;
  // How long the button is held on the row: a quick click's.
  static constexpr int kPressMs = 60;
  const int pressMs_;
  QByteArray pending_;
  QByteArray rssTag_;
  std::atomic<bool> countGl_{false};
  std::atomic<int> armed_{0};
  std::atomic<int> swaps_{0};
  const int idleMs_ = qEnvironmentVariableIntValue("VANTIK_FRAME_PROBE_IDLE_MS");
  int step_ = 0;
  bool clicked_ = false;
};

} // namespace

void FrameProbe::installIfAsked(QQmlApplicationEngine& engine) {
  if (!qEnvironmentVariableIsSet("VANTIK_FRAME_PROBE"))
    return;
  const auto attach = [] {
    for (QWindow* w : QGuiApplication::topLevelWindows())
      if (auto* quick = qobject_cast<QQuickWindow*>(w); quick && w->objectName() == QLatin1String("main"))
        if (!quick->findChild<QObject*>(QStringLiteral("frameProbe"), Qt::FindDirectChildrenOnly))
          new Probe(quick);
  };
  QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &engine, attach);
  attach();
}
