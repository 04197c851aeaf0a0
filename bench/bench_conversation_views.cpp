// The conversation views offscreen with the software renderer, over the simulator's demo
// workspace grown to 10,000 conversations and a 1,000-message thread. Frame times are the
// time from the change to the painted frame; p50 and p95 are reported as counters.
//   InboxScroll10000:  one scroll step of the inbox list, painted
//   ThreadScroll1000:  one scroll step of the open thread, painted, with the rows' census
//                      (RowCensus.h) and the step's processor time (cpu_p50_ms, cpu_p95_ms);
//                      then shoots the rows mid-thread and at the end (bench-thread-*.png)
//   ThreadStill1000:   the same window painted again with nothing changed (what of a step is
//                      painting the window, not the rows)
//   OpenThread1000:    a click on the conversation until its cached thread is painted
//   SearchKey10000:    one key typed into the inbox search (or erased), painted, beside the
//                      same key in a plain field over a plain list of the same 10,000 names
//                      and previews filtered by Qt's own proxy (floor_p50_ms, PlainSearch.h)
//   EmptyListScroll:   the floor of all four: one scroll step of a list of plain one-line rows in
//                      a window of the same size, painted the same way
// Each reports its p50 and p95 beside the goal (goal_ms) and beside the floor's (floor_p50_ms,
// floor_p95_ms), whose steps take turns with its own; OpenThread1000 also counts the clicks
// that opened nothing within two seconds (lost_clicks) and clicks again.
#include "AgainstFloor.h"
#include "RowCensus.h"
#include "ViewBench.h"
#include "ViewHarness.h"

// After the harness: its headers name a Display that X11's (through QTest) would clash with.
#include "PlainSearch.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace view_testing;

constexpr int kConversations = 10000;
constexpr int kThread = 1000;

void grow(sim::BackendSim& sim) {
  seedKinds(sim);
  const QJsonArray demo = sim.array(QStringLiteral("conversations"));
  QJsonArray all = demo;
  const QJsonObject model = demo.first().toObject();
  const QDateTime start(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < kConversations - int(demo.size()); ++i) {
    QJsonObject c = model;
    c[QStringLiteral("id")] = QStringLiteral("c-b%1").arg(i, 5, 10, QLatin1Char('0'));
    const QString at = start.addSecs(qint64(i) * 60).toString(Qt::ISODate);
    c[QStringLiteral("updated_at")] = at;
    QJsonObject contact = c.value(QStringLiteral("contacts")).toObject();
    contact[QStringLiteral("name")] = QStringLiteral("Customer %1").arg(i);
    contact[QStringLiteral("email")] = QStringLiteral("customer%1@example.com").arg(i);
    c[QStringLiteral("contacts")] = contact;
    QJsonObject last = c.value(QStringLiteral("last_message")).toObject();
    last[QStringLiteral("body")] = QStringLiteral("Question number %1 about an order").arg(i);
    last[QStringLiteral("created_at")] = at;
    c[QStringLiteral("last_message")] = last;
    c[QStringLiteral("unread_count")] = i % 7 == 0 ? 2 : 0;
    all.append(c);
  }
  sim.data(QStringLiteral("conversations")) = all;

  growThread(sim, kThread);
}

std::unique_ptr<ViewHarness> views;

// The plain list of the floor: rows of a rectangle and a line of text in a window of the same
// size; its steps take turns with the measured work so that both see the same machine.
class PlainList {
public:
  explicit PlainList(QQmlEngine& engine) {
    QQmlComponent component(&engine);
    component.setData("import QtQuick\n"
                      "Window {\n"
                      "  width: 1400; height: 860; visible: true\n"
                      "  ListView {\n"
                      "    objectName: 'plainRows'; anchors.fill: parent; model: 10000; reuseItems: true\n"
                      "    delegate: Rectangle {\n"
                      "      required property int index\n"
                      "      width: ListView.view.width; height: 64; color: index % 2 ? '#ffffff' : '#f4f4f6'\n"
                      "      Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: 'Row ' + index }\n"
                      "    }\n"
                      "  }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/bench/PlainList.qml")));
    window.reset(qobject_cast<QQuickWindow*>(component.create()));
    if (!window)
      error = component.errorString();
    else if (!QTest::qWaitForWindowExposed(window.get()))
      error = QStringLiteral("the plain list was not shown");
    else
      list = find(window->contentItem(), QStringLiteral("plainRows"));
  }
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* list = nullptr;
  QString error;
};
std::unique_ptr<PlainList> plain;

void report(benchmark::State& state, std::vector<double>& ms, double goalMs) {
  if (ms.empty())
    return;
  state.counters["p50_ms"] = bench::percentile(ms, 0.50);
  state.counters["p95_ms"] = bench::percentile(ms, 0.95);
  state.counters["goal_ms"] = goalMs;
}

double frame(QQuickWindow* window, const std::function<void()>& change) {
  QElapsedTimer timer;
  timer.start();
  change();
  const QImage painted = window->grabWindow();
  benchmark::DoNotOptimize(painted.constBits());
  return double(timer.nsecsElapsed()) / 1e6;
}
double frame(const std::function<void()>& change) { return frame(views->window.get(), change); }

// One scroll step of a list, down and back up once it reached its end, painted.
class Stepper {
public:
  Stepper(QQuickItem* list, QQuickWindow* window) : list_(list), window_(window) {}
  double step() {
    const double top = list_->property("originY").toDouble();
    const double end = top + list_->property("contentHeight").toDouble() - list_->height();
    double y = list_->property("contentY").toDouble() + direction_ * 90;
    if (y > end || y < top) {
      direction_ = -direction_;
      y = std::clamp(y, top, end);
    }
    return frame(window_, [&] { list_->setProperty("contentY", y); });
  }

private:
  QQuickItem* list_;
  QQuickWindow* window_;
  double direction_ = 1;
};

// Each iteration takes one step of `work` and one of the floor's plain list.
bool withFloor(benchmark::State& state, const std::function<double()>& work, double goalMs) {
  if (!plain->list) {
    state.SkipWithError(qPrintable(plain->error));
    return false;
  }
  Stepper floor(plain->list, plain->window.get());
  std::vector<double> ms, floorMs;
  for (auto _ : state) {
    const double elapsed = work();
    if (elapsed < 0)
      return false;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    floorMs.push_back(floor.step());
  }
  bench::reportFrames(state, ms, floorMs, goalMs);
  return true;
}

void scroll(benchmark::State& state, QQuickItem* list, QQuickWindow* window, double goalMs) {
  if (!list) {
    state.SkipWithError("the list is not on screen");
    return;
  }
  Stepper stepper(list, window);
  withFloor(
      state, [&] { return stepper.step(); }, goalMs);
}

void InboxScroll10000(benchmark::State& state) {
  QQuickItem* rows = views->item(QStringLiteral("inboxRows"));
  if (rows && rows->property("count").toInt() < kConversations / 2) {
    state.SkipWithError("the inbox did not list the conversations");
    return;
  }
  scroll(state, rows, views->window.get(), 8);
}

bool openThread(const QString& id) {
  QQuickItem* row = views->item(QStringLiteral("row-") + id);
  if (!row) {
    // Brings the row on screen first: the list builds only what it shows.
    QQuickItem* rows = views->item(QStringLiteral("inboxRows"));
    QMetaObject::invokeMethod(rows, "positionViewAtBeginning");
    views->settle();
    row = views->item(QStringLiteral("row-") + id);
  }
  if (!row)
    return false;
  views->click(row);
  return views->waitFor(
      [&] {
        return views->inbox->chat() && views->inbox->chat()->id() == id &&
               views->inbox->chat()->thread()->rows().size() > 0;
      },
      15000);
}

void ThreadScroll1000(benchmark::State& state) {
  if (!openThread(kConversation)) {
    state.SkipWithError("the thread did not open");
    return;
  }
  views->run(1.5);
  QQuickItem* list = views->rows();
  if (!list) {
    state.SkipWithError("the list is not on screen");
    return;
  }
  Stepper stepper(list, views->window.get());
  bench::RowCensus census(list);
  std::vector<double> cpu;
  const bool ran = withFloor(
      state,
      [&] {
        const double before = bench::threadCpuMs();
        const double elapsed = stepper.step();
        cpu.push_back(bench::threadCpuMs() - before);
        census.step();
        return elapsed;
      },
      8);
  if (!ran)
    return;
  census.report(state);
  state.counters["cpu_p50_ms"] = bench::percentile(cpu, 0.50);
  state.counters["cpu_p95_ms"] = bench::percentile(cpu, 0.95);
  // The rows as they look mid-thread and at the bottom, for comparing a change of the rows
  // picture by picture (screenshots/bench-thread-*.png).
  const QVariant was = list->property("contentY");
  const double top = list->property("originY").toDouble();
  list->setProperty("contentY", top + list->property("contentHeight").toDouble() / 2);
  views->shot(QStringLiteral("bench-thread-middle"));
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  views->shot(QStringLiteral("bench-thread-end"));
  list->setProperty("contentY", was);
  views->settle();
}

// The open thread's window painted again with nothing changed: the part of a scroll step that
// is painting the whole window rather than the rows' own work.
void ThreadStill1000(benchmark::State& state) {
  if (!openThread(kConversation)) {
    state.SkipWithError("the thread did not open");
    return;
  }
  views->run(1.5);
  std::vector<double> ms;
  for (auto _ : state) {
    const double elapsed = frame([] {});
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms, 8);
}

void OpenThread1000(benchmark::State& state) {
  // The first opening fills the cache; each round opens another conversation, then this one.
  if (!openThread(kConversation)) {
    state.SkipWithError("the thread did not open");
    return;
  }
  views->run(1.5);
  const QString other = QStringLiteral("c-1002");
  int lost = 0;
  withFloor(
      state,
      [&] {
        if (!openThread(other)) {
          state.SkipWithError("the other conversation did not open");
          return -1.0;
        }
        views->settle();
        QQuickItem* row = views->item(QStringLiteral("row-") + kConversation);
        if (!row) {
          state.SkipWithError("the row is not on screen");
          return -1.0;
        }
        const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
        const auto opened = [] {
          return views->inbox->chat() && views->inbox->chat()->id() == kConversation &&
                 views->inbox->chat()->thread()->rows().size() >= kThread;
        };
        const double elapsed = frame([&] {
          for (int attempt = 0; attempt < 5 && !opened(); ++attempt) {
            QTest::mouseClick(views->window.get(), Qt::LeftButton, {}, centre.toPoint());
            QElapsedTimer waited;
            waited.start();
            while (!opened() && waited.elapsed() < 2000)
              QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (!opened())
              ++lost;
          }
        });
        return elapsed;
      },
      16);
  state.counters["lost_clicks"] = lost;
}

void SearchKey10000(benchmark::State& state) {
  QQuickItem* search = views->item(QStringLiteral("inboxSearch"));
  if (!search) {
    state.SkipWithError("no search field");
    return;
  }
  QStringList rows;
  for (int i = 0; i < kConversations; ++i)
    rows << QStringLiteral("Customer %1 Question number %1 about an order").arg(i);
  bench::PlainSearch typing(views->engine, rows, views->window->width(), views->window->height());
  if (!typing.error().isEmpty()) {
    state.SkipWithError(qPrintable(typing.error()));
    return;
  }
  views->window->requestActivate();
  (void)QTest::qWaitForWindowActive(views->window.get());
  views->click(search);
  const QString word = QStringLiteral("number 12");
  int typed = 0;
  bool erasing = false;
  std::vector<double> ms, floors;
  for (auto _ : state) {
    typing.setText(word.left(typed));
    const double elapsed = frame([&] {
      if (erasing)
        QTest::keyClick(views->window.get(), Qt::Key_Backspace);
      else
        QTest::keyClick(views->window.get(), word.at(typed).toLatin1());
    });
    floors.push_back(erasing ? typing.key(Qt::Key_Backspace, {})
                             : typing.key(Qt::Key(word.at(typed).toUpper().unicode()), word.at(typed)));
    typed += erasing ? -1 : 1;
    if (typed == int(word.size()))
      erasing = true;
    else if (typed == 0)
      erasing = false;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  bench::reportFrames(state, ms, floors, 8);
}

// The floor alone: one scroll step of the plain list.
void EmptyListScroll(benchmark::State& state) {
  if (!plain->list) {
    state.SkipWithError(qPrintable(plain->error));
    return;
  }
  Stepper stepper(plain->list, plain->window.get());
  std::vector<double> ms;
  for (auto _ : state) {
    const double elapsed = stepper.step();
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms, 8);
}

} // namespace

BENCHMARK(InboxScroll10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ThreadScroll1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ThreadStill1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(OpenThread1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SearchKey10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(90);
BENCHMARK(EmptyListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  {
    views = std::make_unique<ViewHarness>(QStringLiteral("en"), false, QSize(1400, 860), 340, &grow);
    plain = std::make_unique<PlainList>(views->engine);
    benchmark::RunSpecifiedBenchmarks();
    plain.reset();
    views.reset();
  }
  benchmark::Shutdown();
  return 0;
}
