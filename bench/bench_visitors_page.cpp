// The visitors page visited again and again in one session, offscreen with the software
// renderer, over the in-process simulator with its traffic on (visitors arrive, browse, fall
// idle and leave). Each visit builds the page's two columns (the list, the map and the panel)
// over the session's one model, lets a minute of virtual time run (the list polls every 5 s,
// the map every 10 s), picks the newest visitor, and leaves the page for half a minute. The
// counters are the resident memory before the first visit, after the first and after the
// last, and the growth per visit from the first to the last; the same growth once the C
// heap has handed its free pages back (malloc_trim), which is what stays in use.
//   TwentyVisits: twenty visits
#include "DesignSystem/Typeface.h"
#include "ResidentMemory.h"
#include "ViewBench.h"
#include "ViewSupport.h"
#include "VisitorsFixture.h"
#include "traffic/Traffic.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <memory>

namespace {
using namespace visitors_testing;

bool visit(Site& site, QQmlEngine& engine) {
  QQmlComponent component(
      &engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/Visitors/VisitorsHost.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
      {{"model", QVariant::fromValue<QObject*>(site.model.get())}, {"width", 1400}, {"height", 860}})));
  if (!window || !QTest::qWaitForWindowExposed(window.get()))
    return false;
  VisitorsModel& model = *site.model;
  if (!site.h.waitFor([&] { return model.total() > 0; }))
    return false;
  for (int i = 0; i < 6; ++i) {
    site.h.pass(10);
    (void)window->grabWindow();
  }
  if (!model.visitors().isEmpty())
    model.select(model.visitors().first().id);
  (void)site.h.waitFor([&] { return model.historyLoaded(); });
  (void)window->grabWindow();
  window.reset();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  site.h.pass(30);
  return true;
}

void TwentyVisits(benchmark::State& state) {
  Site site;
  sim::Traffic* traffic = sim::Traffic::of(site.sim());
  traffic->now = [&site] { return site.h.time.clock.now(); };
  traffic->rhythm.visitorEvery = 6;
  traffic->rhythm.callEvery = 1e6;
  traffic->start();
  if (!site.open()) {
    state.SkipWithError("no session");
    return;
  }
  // As the shell builds it: no item-model tester checking every row change.
  site.testers.clear();
  QQmlEngine engine;
  viewtest::prepareEngine(engine);
  const double before = bench::residentMb();
  double first = 0, firstTrimmed = 0;
  int visits = 0;
  for (auto _ : state) {
    if (!visit(site, engine)) {
      state.SkipWithError("the page did not show its visitors");
      return;
    }
    if (++visits == 1) {
      first = bench::residentMb();
      malloc_trim(0);
      firstTrimmed = bench::residentMb();
    }
  }
  const double last = bench::residentMb();
  malloc_trim(0);
  const double lastTrimmed = bench::residentMb();
  state.counters["rss_before_mb"] = before;
  state.counters["rss_after_first_mb"] = first;
  state.counters["rss_after_last_mb"] = last;
  state.counters["growth_per_visit_mb"] = visits > 1 ? (last - first) / (visits - 1) : 0;
  state.counters["trimmed_growth_per_visit_mb"] = visits > 1 ? (lastTrimmed - firstTrimmed) / (visits - 1) : 0;
  state.counters["visitors_arrived"] = traffic->visitorsArrived();
}
} // namespace

BENCHMARK(TwentyVisits)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
