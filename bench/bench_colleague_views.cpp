// Team chat's views offscreen with the software renderer, over a 1,000-message thread with a
// colleague. Frame times are the time from the change to the painted frame.
//   TeamThreadScroll1000: one scroll step of the open team thread, painted (p50, p95, goal_ms),
//                         with the rows' census (RowCensus.h) and the step's processor time
//                         (cpu_p50_ms, cpu_p95_ms)
#include "AgainstFloor.h"
#include "RowCensus.h"
#include "TeamViewHarness.h"
#include "ViewBench.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace team_view_testing;

constexpr int kThread = 1000;

// A thousand messages both ways over the last two weeks, some long enough to wrap.
void grow(sim::BackendSim& sim, const QDateTime& now) {
  QJsonArray all;
  const QDateTime first = now.addDays(-14);
  for (int i = 0; i < kThread; ++i) {
    const bool mine = i % 3 == 0;
    const QString at = first.addSecs(qint64(i) * 1200).toUTC().toString(Qt::ISODate);
    all.append(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("tm-b%1").arg(i, 5, 10, QLatin1Char('0'))},
        {QStringLiteral("workspace_id"), kWs},
        {QStringLiteral("sender_id"), mine ? kOwner : kAgent},
        {QStringLiteral("recipient_id"), mine ? kAgent : kOwner},
        {QStringLiteral("body"), i % 5 == 0 ? QStringLiteral("A longer message number %1, long enough to wrap over "
                                                             "more than one line of the bubble at most widths")
                                                  .arg(i)
                                            : QStringLiteral("Message number %1").arg(i)},
        {QStringLiteral("attachment"), QJsonValue::Null},
        {QStringLiteral("read_at"), at},
        {QStringLiteral("created_at"), at}});
  }
  sim.data(QStringLiteral("team_messages")) = all;
}

std::unique_ptr<TeamViews> views;

void TeamThreadScroll1000(benchmark::State& state) {
  QQuickItem* list = views->thread() ? viewtest::findShown(views->thread(), QStringLiteral("pinnedRows")) : nullptr;
  if (!list || list->property("count").toInt() < kThread) {
    state.SkipWithError("the thread is not on screen");
    return;
  }
  const double step = 90;
  double direction = -1; // it opens at the bottom
  bench::RowCensus census(list);
  std::vector<double> ms, cpu;
  for (auto _ : state) {
    const double top = list->property("originY").toDouble();
    const double end = top + list->property("contentHeight").toDouble() - list->height();
    double y = list->property("contentY").toDouble() + direction * step;
    if (y > end || y < top) {
      direction = -direction;
      y = std::clamp(y, top, end);
    }
    QElapsedTimer timer;
    timer.start();
    const double before = bench::threadCpuMs();
    list->setProperty("contentY", y);
    const QImage painted = views->window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    cpu.push_back(bench::threadCpuMs() - before);
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    census.step();
  }
  census.report(state);
  state.counters["p50_ms"] = bench::percentile(ms, 0.50);
  state.counters["p95_ms"] = bench::percentile(ms, 0.95);
  state.counters["cpu_p50_ms"] = bench::percentile(cpu, 0.50);
  state.counters["cpu_p95_ms"] = bench::percentile(cpu, 0.95);
  state.counters["goal_ms"] = 8;
}

} // namespace

BENCHMARK(TeamThreadScroll1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  {
    views = std::make_unique<TeamViews>(QStringLiteral("en"), false, &grow, QSize(1400, 860));
    if (!views->openByClick(kAgent))
      qWarning() << "the thread did not open";
    benchmark::RunSpecifiedBenchmarks();
    views.reset();
  }
  benchmark::Shutdown();
  return 0;
}
