// The visitors map offscreen with the software renderer: 2,000 pins over the world's
// outlines, panned a step at a time. Each frame runs from the pan to the painted frame;
// p50 and p95 are counters.
//   PanWithPins:   the camera over Europe and Asia, where the pins are
//   PanWorld:      the whole world in view
//   Visits100k:    100,000 visitors; each iteration opens the map, pans it and closes it
//                  again: the longest frame (the first one included) and the resident
//                  memory before the first and after the last of the visits
//   RepeatedIds20k: one answer of 20,000 markers sharing an id: the worker's read, the
//                  GUI thread's steps, the frames after them, one visitor moved, and the
//                  same answer again
// BENCH_MAP_RENDERER=gl keeps the platform's renderer (run it under xvfb-run for the
// hardware meshes); otherwise Qt Quick renders in software offscreen. BENCH_MAP_LAYER=1 draws
// the map through a layer of its own, as the page does with OpenGL.
#include "Core/Api/JSONValue.h"
#include "ResidentMemory.h"
#include "VisitorsMapView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
QList<LiveVisitor> crowd(int count) {
  QRandomGenerator random(7);
  QList<LiveVisitor> visitors;
  const char* statuses[] = {"online", "idle", "offline"};
  for (int i = 0; i < count; ++i) {
    LiveVisitor v;
    v.id = QStringLiteral("v-%1").arg(i);
    v.status = QString::fromLatin1(statuses[i % 3]);
    VisitorGeoInfo geo;
    geo.latitude = -40 + random.bounded(100.0);
    geo.longitude = -120 + random.bounded(260.0);
    geo.city = QStringLiteral("City %1").arg(i % 500);
    v.geo = geo;
    visitors.append(v);
  }
  return visitors;
}

struct Scene {
  VisitorsModel model;
  std::unique_ptr<QQuickWindow> window;
  VisitorsMapView* map = nullptr;

  Scene() {
    model.applyAnswer(crowd(2000));
    window = std::make_unique<QQuickWindow>();
    window->resize(1060, 860);
    map = new VisitorsMapView(window->contentItem());
    map->setSize(QSizeF(1060, 860));
    map->setModel(&model);
    if (qEnvironmentVariableIntValue("BENCH_MAP_LAYER"))
      QQmlProperty::write(map, QStringLiteral("layer.enabled"), true);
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

// Opening, panning and leaving the map of a large workspace, again and again.
void Visits100k(benchmark::State& state) {
  VisitorsModel model;
  model.applyAnswer(crowd(100000));
  QQuickWindow window;
  window.resize(1060, 860);
  window.show();
  window.grabWindow();
  const double before = bench::residentMb();
  double longest = 0;
  std::vector<double> ms;
  for (auto _ : state) {
    QElapsedTimer visit;
    visit.start();
    auto* map = new VisitorsMapView(window.contentItem());
    map->setSize(QSizeF(1060, 860));
    map->setModel(&model);
    map->show({0, 0, {170, 360}});
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(window.grabWindow().constBits());
    longest = std::max(longest, double(timer.nsecsElapsed()) / 1e6);
    for (int i = 0; i < 10; ++i) {
      timer.restart();
      map->panBy(i % 2 ? -12 : 12, 0);
      benchmark::DoNotOptimize(window.grabWindow().constBits());
      const double frame = double(timer.nsecsElapsed()) / 1e6;
      ms.push_back(frame);
      longest = std::max(longest, frame);
    }
    delete map;
    benchmark::DoNotOptimize(window.grabWindow().constBits());
    state.SetIterationTime(double(visit.nsecsElapsed()) / 1e9);
  }
  std::sort(ms.begin(), ms.end());
  state.counters["pan_p50_ms"] = ms.empty() ? 0 : ms.at(ms.size() / 2);
  state.counters["longest_frame_ms"] = longest;
  state.counters["rss_before_mb"] = before;
  state.counters["rss_after_mb"] = bench::residentMb();
}

// One poll's answer of 20,000 markers that all carry one id, as the map poll reads it: the
// body decoded and keyed (on a worker thread in the app), then on the GUI thread the pins
// handed to the model (the pin list) and the map reading them; then the same answer again,
// which the poll recognises by its bytes, and one in which a single visitor moved. `gui_longest_ms` is the longest of
// those GUI-thread steps, `reading_ms` the worker's part, `repeat_ms` the unchanged answer;
// `frame_ms` and `one_moved_frame_ms` the frames that show the first answer and the move (the
// software renderer paints on the GUI thread, so they hold the painting too).
void RepeatedIds20k(benchmark::State& state) {
  QJsonArray markers;
  for (int i = 0; i < 20000; ++i)
    markers.append(QJsonObject{{"id", "same"}, {"lat", double(i % 170 - 85)}, {"lng", 10.0}});
  const QByteArray body = QJsonDocument(QJsonObject{{"markers", markers}}).toJson(QJsonDocument::Compact);
  double gui = 0, reading = 0, repeat = 0, applying = 0, drawing = 0, one = 0, frame = 0, oneFrame = 0;
  const auto since = [](const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; };
  QJsonArray movedMarkers = markers;
  QJsonObject moved = movedMarkers.at(10000).toObject();
  moved.insert("lat", 1.5);
  movedMarkers[10000] = moved;
  const QByteArray movedBody = QJsonDocument(QJsonObject{{"markers", movedMarkers}}).toJson(QJsonDocument::Compact);
  for (auto _ : state) {
    VisitorsModel model;
    auto* map = new VisitorsMapView(scene->window->contentItem());
    map->setSize(QSizeF(1060, 860));
    map->setModel(&model);
    QElapsedTimer timer;
    timer.start();
    QList<VisitorPin> shown = model.map()->pinList()->pins();
    VisitorMarkersRead read = VisitorMarkersRead::read(body, 200, shown);
    reading = std::max(reading, since(timer));
    timer.restart();
    model.map()->applyMarkers(std::move(read), shown);
    const double applied = since(timer);
    timer.restart();
    QCoreApplication::sendPostedEvents(map); // the map reads the new pins
    const double drawn = since(timer);
    timer.restart();
    benchmark::DoNotOptimize(scene->window->grabWindow().constBits()); // the frame that shows them
    frame = std::max(frame, since(timer));
    applying = std::max(applying, applied);
    drawing = std::max(drawing, drawn);
    const double step = std::max(applied, drawn);
    gui = std::max(gui, step);
    // The next poll: one visitor moved.
    shown = model.map()->pinList()->pins();
    read = VisitorMarkersRead::read(movedBody, 200, shown);
    timer.restart();
    model.map()->applyMarkers(std::move(read), shown);
    double next = since(timer);
    timer.restart();
    QCoreApplication::sendPostedEvents(map);
    next = std::max(next, since(timer));
    one = std::max(one, next);
    gui = std::max(gui, next);
    timer.restart();
    benchmark::DoNotOptimize(scene->window->grabWindow().constBits());
    oneFrame = std::max(oneFrame, since(timer));
    // And the one after: the same answer again.
    const QByteArray again = QJsonDocument(QJsonObject{{"markers", movedMarkers}}).toJson(QJsonDocument::Compact);
    timer.restart();
    benchmark::DoNotOptimize(again == movedBody);
    repeat = std::max(repeat, since(timer));
    state.SetIterationTime(step / 1000);
    benchmark::DoNotOptimize(map->pinCount());
    delete map;
  }
  state.counters["gui_longest_ms"] = gui;
  state.counters["reading_ms"] = reading;
  state.counters["repeat_ms"] = repeat;
  state.counters["pin_list_ms"] = applying;
  state.counters["one_moved_ms"] = one;
  state.counters["map_read_ms"] = drawing;
  state.counters["frame_ms"] = frame;
  state.counters["one_moved_frame_ms"] = oneFrame;
}
} // namespace

BENCHMARK(PanWithPins)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(PanWorld)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(Visits100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(RepeatedIds20k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  const bool gl = qgetenv("BENCH_MAP_RENDERER") == "gl";
  if (!gl)
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(home.path()));
  if (!gl)
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QGuiApplication app(argc, argv);
  scene = std::make_unique<Scene>();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  scene.reset();
  return 0;
}
