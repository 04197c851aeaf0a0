// The call desk offscreen with the software renderer, over the in-process simulator whose
// queue holds 2,000 waiting calls. One scroll step of the queue list, painted, is a frame; every
// 300 frames (five seconds at 60 frames a second) the queue is polled again with an answer
// that differs as consecutive polls do (20 callers gone at the front, 20 new at the end, some
// priorities changed), and that frame also counts the desk taking the answer in.
//   QueueScroll2000:  p50 and p95 of the frames, beside the goal of one 16 ms frame (goal_ms)
#include "AgainstFloor.h"
#include "DesignSystem/Typeface.h"
#include "DeskFixture.h"
#include "ViewBench.h"
#include "ViewSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
using namespace desk_testing;

constexpr int kRows = 2000;
constexpr int kRefreshEvery = 300;

// The queue and its call records; `shift` moves which callers are present.
void fillQueue(Desk& d, int shift) {
  const QJsonObject entry = d.sim().array(QStringLiteral("call_queue")).first().toObject();
  const QJsonObject record = d.callRecord(entry.value(QStringLiteral("call_session_id")).toString());
  const QDateTime now = d.h.time.clock.now();
  QJsonArray queue;
  QJsonArray calls = d.sim().array(QStringLiteral("calls"));
  for (int k = 0; k < kRows; ++k) {
    const int i = k + shift * 20;
    const QString id = QStringLiteral("call-b%1").arg(i);
    QJsonObject e = entry;
    e.insert(QStringLiteral("id"), QStringLiteral("q-b%1").arg(i));
    e.insert(QStringLiteral("call_session_id"), id);
    e.insert(QStringLiteral("priority"), (i * 7 + (k % 50 == 0 ? shift : 0)) % 6);
    e.insert(QStringLiteral("created_at"), now.addSecs(-i * 3).toString(Qt::ISODateWithMs));
    e.remove(QStringLiteral("call_session"));
    queue.append(e);
    if (shift == 0 || k >= kRows - 20) {
      QJsonObject c = record;
      c.insert(QStringLiteral("id"), id);
      c.insert(QStringLiteral("visitor_name"), QStringLiteral("Caller %1").arg(i));
      c.insert(QStringLiteral("subject"), QStringLiteral("Order #%1").arg(i));
      calls.append(c);
    }
  }
  d.sim().data(QStringLiteral("calls")) = calls;
  d.sim().data(QStringLiteral("call_queue")) = queue;
}

struct Page {
  Desk d;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* list = nullptr;
  QElapsedTimer taking; // from the queue's change to the desk having taken it
  double tookMs = 0;

  bool open() {
    if (!d.open())
      return false;
    fillQueue(d, 0);
    // Around the desk's own handler of the queue's change: it is connected between these two.
    CallQueueWatcher* watcher = d.h.app->live()->callQueue();
    d.testers.clear();
    d.model = std::make_unique<CallCenterModel>();
    QObject::connect(watcher, &CallQueueWatcher::queueChanged, watcher, [this] { taking.start(); });
    d.model->setInputs(d.inputs());
    QObject::connect(watcher, &CallQueueWatcher::queueChanged, watcher,
                     [this] { tookMs = double(taking.nsecsElapsed()) / 1e6; });
    viewtest::prepareEngine(engine);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/CallCenter/CallDeskHost.qml")));
    QObject* root = component.createWithInitialProperties(
        {{"model", QVariant::fromValue<QObject*>(d.model.get())}, {"width", 1400}, {"height", 900}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return false;
    }
    (void)QTest::qWaitForWindowExposed(window.get());
    if (!d.queuePolled() || d.model->queue()->rows()->rowCount() != kRows)
      return false;
    list = findList(window->contentItem());
    viewtest::settle(*window);
    return list != nullptr;
  }
  static QQuickItem* findList(QQuickItem* root) {
    for (QQuickItem* child : root->childItems()) {
      if (child->objectName() == QLatin1String("queueList"))
        return child;
      if (QQuickItem* found = findList(child))
        return found;
    }
    return nullptr;
  }
  ~Page() {
    window.reset();
    d.model.reset();
  }
  double paint() {
    QElapsedTimer timer;
    timer.start();
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

std::unique_ptr<Page> page;

void QueueScroll2000(benchmark::State& state) {
  std::vector<double> ms;
  std::vector<double> floorMs;
  int frame = 0;
  int shift = 0;
  double step = 37;
  for (auto _ : state) {
    double elapsed = 0;
    if (++frame % kRefreshEvery == 0) {
      fillQueue(page->d, ++shift);
      page->tookMs = 0;
      (void)page->d.queuePolled();
      elapsed += page->tookMs;
    }
    QQuickItem* list = page->list;
    const double top = list->property("originY").toDouble();
    const double end = top + list->property("contentHeight").toDouble() - list->height();
    double y = list->property("contentY").toDouble() + step;
    if (y > end || y < top) {
      step = -step;
      y = std::clamp(y, top, end);
    }
    QElapsedTimer timer;
    timer.start();
    list->setProperty("contentY", y);
    elapsed += double(timer.nsecsElapsed()) / 1e6 + page->paint();
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    floorMs.push_back(page->paint()); // the same frame painted again, nothing changed
  }
  bench::reportFrames(state, ms, floorMs, 16);
  state.counters["refreshes"] = shift;
}
} // namespace

BENCHMARK(QueueScroll2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(900);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  {
    page = std::make_unique<Page>();
    if (!page->open()) {
      qWarning() << "the desk did not open with its queue";
      return 1;
    }
    page->d.model->activate();
    benchmark::RunSpecifiedBenchmarks();
    page.reset();
  }
  benchmark::Shutdown();
  return 0;
}
