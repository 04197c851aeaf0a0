// The analytics page offscreen with the software renderer, over the in-process simulator whose
// reports carry a year of daily figures (the overview's trend, the breakdowns of a year).
// Frame times run from the change to the painted frame; p50 and p95 are counters.
//   OverviewToBreakdown:  the traffic-sources row after the overview, its report in memory
//   BreakdownToOverview:  back to the overview (key figures, trend chart, leaderboards)
//   FirstBreakdown:       a breakdown not yet asked for: request, answer and paint
#include "AnalyticsHarness.h"
#include "DesignSystem/Typeface.h"
#include "ViewBench.h"
#include "ViewSupport.h"
#include "routes/AnalyticsData.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
using namespace analytics;

// Both ends are included, which makes 365 days. The caller passes the function that turns the
// period into a report.
QByteArray yearOf(const std::function<QJsonObject(const sim::analytics::Period&)>& report) {
  const auto year = sim::analytics::period(QStringLiteral("2025-12-18"), QStringLiteral("2026-12-17"));
  return QJsonDocument(report(*year)).toJson(QJsonDocument::Compact);
}

sim::Fault answer(const QByteArray& body) {
  sim::Fault f;
  f.body = sim::Fault::Body::Text;
  f.text = body;
  return f;
}

struct Page : Harness {
  // Declared before the window so that it is destroyed after it: the window's items and bindings
  // need a live engine. The Harness base, with the model, is built before both and goes last.
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;

  Page() {
    // Only the overview route gets a prepared body, set before the window exists and before main
    // activates the model.
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/overview"),
                   answer(yearOf([](const auto& p) { return sim::analytics::overview(kWorkspace, p); })));
    viewtest::prepareEngine(engine);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/Analytics/AnalyticsHost.qml")));
    QObject* root = component.createWithInitialProperties(
        {{"model", QVariant::fromValue<QObject*>(model.get())}, {"width", 1400}, {"height", 900}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      return;
    }
    (void)QTest::qWaitForWindowExposed(window.get());
    settle();
  }
  ~Page() { window.reset(); }
  // Lets open requests and the painting they cause finish, so that they are not counted in the
  // next timed change. A wait that runs out after 15 s is not reported; the run just goes on.
  void settle() {
    (void)QTest::qWaitFor([&] { return model->loading().isEmpty(); }, 15000);
    viewtest::settle(*window);
  }
  // From the change to its painted frame.
  double paint(const std::function<void()>& change) {
    QElapsedTimer timer;
    timer.start();
    change();
    // Renders the scene and returns it as an image before going on, so the time covers the
    // bindings, the layout, the drawing and the copy into the image.
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

// Shared by the three benchmarks, so the section and the reports one leaves behind are what the
// next one starts with.
std::unique_ptr<Page> page;

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  // Picks a sample without interpolating. Of 40 sorted values p50 is index 20 and p95 index 38; of
  // 15 they are 7 and 14, the slowest. The min keeps q = 1 inside the array.
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
}

void OverviewToBreakdown(benchmark::State& state) {
  // Visited once before the loop so that the first timed switch already finds the report loaded.
  page->model->setSection(AnalyticsSection::sources);
  page->settle();
  std::vector<double> ms;
  for (auto _ : state) {
    page->model->setSection(AnalyticsSection::overview);
    page->settle();
    const double elapsed = page->paint([] { page->model->setSection(AnalyticsSection::sources); });
    // The library wants seconds: 8 ms is passed as 0.008.
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms);
}

void BreakdownToOverview(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    // The way out to another section, with any request it makes, is settled before the timer
    // starts.
    page->model->setSection(AnalyticsSection::geography);
    page->settle();
    const double elapsed = page->paint([] { page->model->setSection(AnalyticsSection::overview); });
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms);
}

void FirstBreakdown(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    page->model->setSection(AnalyticsSection::overview);
    page->model->refresh();
    page->settle();
    // Timed by hand and not with paint(), because the answer arrives through the event loop, which
    // has to run between the change and the grab. The wait ends as soon as the rows are present,
    // so rows kept from an earlier visit would leave the request out of the figure.
    QElapsedTimer timer;
    timer.start();
    page->model->setSection(AnalyticsSection::sources);
    (void)QTest::qWaitFor([&] { return page->model->sourceRows()->present(); }, 15000);
    const QImage painted = page->window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms);
}
} // namespace

// Manual time keeps the untimed settling out of the result, and the fixed count gives the
// percentiles the same number of samples in every run.
BENCHMARK(OverviewToBreakdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BreakdownToOverview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(FirstBreakdown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

int main(int argc, char** argv) {
  // Comes before the application, which reads the platform from the environment when it is built,
  // and lives until main returns because its temporary folder is deleted with it.
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  {
    page = std::make_unique<Page>();
    page->model->activate();
    // Finishes the first load here so that the first benchmark does not pay for it.
    page->settle();
    benchmark::RunSpecifiedBenchmarks();
    // Destroyed by hand while the application still exists. Left to static destruction, the window
    // and the engine would go after it.
    page.reset();
  }
  benchmark::Shutdown();
  return 0;
}
