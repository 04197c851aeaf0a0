// What one screen of controls costs: the design-system gallery laid out and painted offscreen
// with the software renderer. Frame times per page; p50 and p95 are reported as counters.
//   first_frame: build the page, lay it out and paint it once
//   relayout:    a resized window (every layout runs again) painted in the other appearance
#include "DesignSystem/Typeface.h"
#include "TestSupport.h"
#include "ViewSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Both are borrowed from main's stack and stay null until main sets them, which it must do before
// the benchmarks run.
QQmlEngine* engine = nullptr;
testing::SimFixture* media = nullptr;

// The caller owns the window and has to drop it before the engine goes. It is never null, since
// qFatal ends the process when the page can't be created.
std::unique_ptr<QQuickWindow> openGallery(int page, bool dark) {
  QQmlComponent component(
      engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/DesignSystem/gallery/Gallery.qml")));
  // Initial properties are in place before creation completes, so the requested page is built
  // directly, not a default one that is then switched.
  auto* window = qobject_cast<QQuickWindow*>(component.createWithInitialProperties(
      {{"page", page}, {"dark", dark}, {"mediaOrigin", media->origin().toString()}}));
  if (!window)
    qFatal("gallery: %s", qPrintable(component.errorString()));
  window->show();
  return std::unique_ptr<QQuickWindow>(window);
}

// Sorts the caller's times in place and needs at least one of them, as the index is capped at size
// - 1.
void report(benchmark::State& state, std::vector<double>& ms) {
  std::sort(ms.begin(), ms.end());
  // Takes the sample at the truncated position: of 20 times, p50 is index 10 and p95 index 19, the
  // slowest.
  const auto at = [&](double q) { return ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
}

void firstFrame(benchmark::State& state) {
  const int page = int(state.range(0));
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    auto window = openGallery(page, false);
    const QImage frame = window->grabWindow();
    // Read before the window is torn down, so the frame's time leaves out destruction.
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(frame.constBits());
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
    window.reset();
    // No event loop runs between rounds, so objects released with deleteLater would pile up unless
    // their deletion is forced here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  report(state, ms);
}

void relayout(benchmark::State& state) {
  const int page = int(state.range(0));
  auto window = openGallery(page, false);
  // An untimed first paint keeps the cost of building the page out of the rounds.
  window->grabWindow();
  bool dark = false;
  int width = window->width();
  std::vector<double> ms;
  for (auto _ : state) {
    dark = !dark;
    // Setting an unchanged width would cause no resize. One pixel of difference forces the layouts
    // to run while keeping rounds comparable.
    width = width == 1280 ? 1279 : 1280;
    QElapsedTimer timer;
    timer.start();
    // Both changes come before the single grab, so one frame carries the new colours and the new
    // layout.
    window->setProperty("dark", dark);
    window->setWidth(width);
    const QImage frame = window->grabWindow();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    benchmark::DoNotOptimize(frame.constBits());
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms);
}

} // namespace

// DenseRange includes both ends, giving pages 0, 1 and 2. Manual time makes the reported figure
// the one passed to SetIterationTime, in seconds.
BENCHMARK(firstFrame)
    ->ArgName("page")
    ->DenseRange(0, 2)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);
BENCHMARK(relayout)->ArgName("page")->DenseRange(0, 2)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

int main(int argc, char** argv) {
  // The platform is chosen when QGuiApplication is constructed, so this has to come before it.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home; // the image cache and the log stay out of the user's folders
  qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
  qputenv("XDG_STATE_HOME", QFile::encodeName(home.filePath(QStringLiteral("state"))));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
  viewtest::prepareProcess();
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  // Declared after the application and so destroyed before it, as Qt objects of this kind require.
  QQmlEngine qml;
  viewtest::prepareEngine(qml);
  engine = &qml;
  testing::SimFixture sim;
  media = &sim;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
