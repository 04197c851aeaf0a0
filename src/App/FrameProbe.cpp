#include "App/FrameProbe.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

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

void report(const char* what, long long ns) {
  const auto [rss, hwm] = residentKilobytes();
  std::printf("probe %s ns=%lld rss_kb=%ld hwm_kb=%ld\n", what, ns, rss, hwm);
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
        wantRows_(qMax(1, qEnvironmentVariableIntValue("VANTIK_FRAME_PROBE_ROWS"))) {
    setObjectName(QStringLiteral("frameProbe"));
    // What the scene holds when it is handed to the renderer is what the next swapped frame shows
    // (with the threaded render loop the GUI thread waits meanwhile).
    connect(window, &QQuickWindow::beforeSynchronizing, this, &Probe::inspect, Qt::DirectConnection);
    connect(
        window, &QQuickWindow::frameSwapped, this,
        [this] {
          const int armed = armed_.exchange(0);
          if (!armed)
            return;
          const long long ns = monotonicNs();
          QMetaObject::invokeMethod(
              this, [this, armed, ns] { swapped(armed, ns); }, Qt::QueuedConnection);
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
      QCoreApplication::quit();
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
    report("click", monotonicNs());
    clicked_ = true;
    // The row's own click, as a press and release on it ends in; a pointer event could land on
    // an overlay still fading out.
    QMetaObject::invokeMethod(row, "clicked");
    window_->update();
  }

  QQuickWindow* window_;
  const QString openId_;
  const int wantRows_;
  std::atomic<int> armed_{0};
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
