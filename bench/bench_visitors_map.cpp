// The visitors map offscreen with the software renderer: 2,000 pins over the world's
// outlines, panned a step at a time. Each frame runs from the pan to the painted frame;
// p50 and p95 are counters.
//   PanWithPins:   the camera over Europe and Asia, where the pins are
//   PanWorld:      the whole world in view
#include "VisitorsMapView.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
struct Scene {
  VisitorsModel model;
  std::unique_ptr<QQuickWindow> window;
  VisitorsMapView* map = nullptr;

  Scene() {
    QRandomGenerator random(7);
    QList<LiveVisitor> visitors;
    const char* statuses[] = {"online", "idle", "offline"};
    for (int i = 0; i < 2000; ++i) {
      LiveVisitor v;
      v.id = QStringLiteral("v-%1").arg(i);
      v.status = QString::fromLatin1(statuses[i % 3]);
      VisitorGeoInfo geo;
      geo.latitude = -40 + random.bounded(100.0);
      geo.longitude = -120 + random.bounded(260.0);
      v.geo = geo;
      visitors.append(v);
    }
    model.applyAnswer(visitors);
    window = std::make_unique<QQuickWindow>();
    window->resize(1060, 860);
    map = new VisitorsMapView(window->contentItem());
    map->setSize(QSizeF(1060, 860));
    map->setModel(&model);
    window->show();
    window->grabWindow();
  }
  double frame(QPointF step) {
    QElapsedTimer timer;
    timer.start();
    map->panBy(step.x(), step.y());
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

std::unique_ptr<Scene> scene;

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
  state.counters["pins"] = scene->map->pinCount();
}

void pan(benchmark::State& state, const MapRegion& start) {
  scene->map->show(start);
  std::vector<double> ms;
  int i = 0;
  for (auto _ : state) {
    // Back and forth, so the camera stays over the same ground.
    const double elapsed = scene->frame(QPointF((i++ / 20) % 2 ? -12 : 12, 0));
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms);
}

void PanWithPins(benchmark::State& state) { pan(state, {30, 40, {90, 150}}); }
void PanWorld(benchmark::State& state) { pan(state, {0, 0, {170, 360}}); }
} // namespace

BENCHMARK(PanWithPins)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(PanWorld)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  scene = std::make_unique<Scene>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  scene.reset();
  return 0;
}
