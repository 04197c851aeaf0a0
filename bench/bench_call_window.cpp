// The call window offscreen with the software renderer during a video call over our media
// client on loopback: the simulator's test participant sends 720p video and a tone, our camera
// (a test picture) sends 720p. A frame is what arrived handed to the scene, then the window
// painted. The software scene graph draws no video, so a frame holds the decoded pictures
// reaching the outputs but not their drawing; the CPU figures hold our client's encoding and
// decoding and the in-process simulator's forwarding and test encoder, alike in both runs.
//   Frames720p:  p50 and p95 of the frames beside the goal of one 16 ms frame (goal_ms), the
//                same window painted again with nothing new as the floor, and the process's
//                CPU while the window shows the call (cpu_shown_percent)
//   Hidden720p:  the same call for the same time with the window hidden (cpu_hidden_percent)
#include "AgainstFloor.h"
#include "CallHarness.h"
#include "DesignSystem/AppEnvironment.h"
#include "DesignSystem/Typeface.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "QtCallWindows.h"
#include "ViewBench.h"
#include "ViewSupport.h"
#include "media/MediaServer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include <memory>
#include <sys/resource.h>

namespace {
using namespace call_testing;

constexpr int kFrames = 600;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

struct LiveCallWindow : Harness {
  std::unique_ptr<LiveKitPlatform> media;
  CallCoordinator& coordinator = CallCoordinator::shared();
  QtCallWindows windows;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;

  LiveCallWindow() : Harness(false) {
    MediaDevices devices;
    devices.microphone = QStringLiteral("audiotestsrc is-live=true freq=440 volume=0.2");
    devices.camera = QStringLiteral("videotestsrc is-live=true pattern=ball background-color=0xff2a4d8f ! "
                                    "video/x-raw,format=I420,width=1280,height=720");
    devices.speaker = QStringLiteral("fakesink sync=false async=false");
    media = std::make_unique<LiveKitPlatform>(LiveKitPlatform::Settings{devices, {QStringLiteral("127.0.0.1")}});
    coordinator.setMediaPlatform(media.get());
    coordinator.setWindowHost(&windows);
  }
  ~LiveCallWindow() {
    window.reset();
    if (coordinator.call()) {
      coordinator.hangUpForQuit();
      pass(6);
    }
    if (app && app->callControl() == &coordinator)
      app->setCallControl(nullptr);
    coordinator.setInputs({});
    coordinator.setWindowHost(nullptr);
    coordinator.setMediaPlatform(nullptr);
    testing::settle(20);
  }

  LiveCall* call() const { return coordinator.call().get(); }

  bool open() {
    storeSession(kOwner);
    make();
    coordinator.setInputs(callInputs(*app));
    app->setCallControl(&coordinator);
    if (!start())
      return false;
    pass(1);
    QJsonArray scripts = fixture.sim().array(QStringLiteral("call_invitation_scripts"));
    scripts.append(QJsonArray{read(QStringLiteral("joined"), QStringLiteral("cs-bench"))});
    fixture.sim().data(QStringLiteral("call_invitation_scripts")) = scripts;
    coordinator.start(conversation(), QStringLiteral("video"));
    if (!waitFor([&] { return call() && call()->phase().stage == CallPhase::Stage::connected; }, 30000))
      return false;
    const QString room = sim::SimRoomServer::roomOf(QStringLiteral("cs-bench"));
    if (sim::media::MediaServer::of(fixture.sim())
            ->publishTestParticipant(room, QStringLiteral("visitor:cs-bench"), 700, 1280, 720)
            .isEmpty())
      return false;
    if (!waitFor([&] { return call()->remoteVideoTrack() && call()->localVideoTrack(); }, 30000))
      return false;

    viewtest::prepareEngine(engine);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/Calls/CallHost.qml")));
    QObject* root = component.createWithInitialProperties(
        {{"mode", "window"}, {"width", 960}, {"height", 640}, {"conversationId", kConversation}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return false;
    }
    return QTest::qWaitForWindowExposed(window.get());
  }

  // What arrived reaches the scene, then the window is painted.
  double frame() {
    QElapsedTimer timer;
    timer.start();
    QCoreApplication::processEvents();
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
  // The same window painted again with nothing new arrived.
  double repaint() {
    QElapsedTimer timer;
    timer.start();
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
  // The same time of the call passing with nothing painted. The call's own clock follows
  // the real one, so that the room's pings go out as they would.
  double idle(double ms) {
    QElapsedTimer timer;
    timer.start();
    double moved = 0;
    while (double(timer.nsecsElapsed()) / 1e6 < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      const double now = double(timer.nsecsElapsed()) / 1e9;
      time.clock.advance(now - moved);
      moved = now;
    }
    return ms;
  }
};

std::unique_ptr<LiveCallWindow> live;

void Frames720p(benchmark::State& state) {
  std::vector<double> ms;
  std::vector<double> floorMs;
  const double cpu0 = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    const double took = live->frame();
    state.SetIterationTime(took / 1000);
    ms.push_back(took);
    const double again = live->repaint();
    floorMs.push_back(again);
    // A frame every 1/60 s, as a display would ask for them.
    if (took + again < 16.7)
      live->idle(16.7 - took - again);
  }
  const double seconds = double(wall.nsecsElapsed()) / 1e9;
  state.counters["cpu_shown_percent"] = 100 * (cpuSeconds() - cpu0) / seconds;
  bench::reportFrames(state, ms, floorMs, 16);
}

void Hidden720p(benchmark::State& state) {
  live->window->hide();
  const double cpu0 = cpuSeconds();
  QElapsedTimer wall;
  wall.start();
  for (auto _ : state) {
    state.SetIterationTime(live->idle(16.7) / 1000);
  }
  const double seconds = double(wall.nsecsElapsed()) / 1e9;
  state.counters["cpu_hidden_percent"] = 100 * (cpuSeconds() - cpu0) / seconds;
  live->window->show();
}
} // namespace

BENCHMARK(Frames720p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrames);
BENCHMARK(Hidden720p)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kFrames);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  AppEnvironment::setCurrentLanguage(QStringLiteral("en"));
  benchmark::Initialize(&argc, argv);
  {
    live = std::make_unique<LiveCallWindow>();
    if (!live->open()) {
      qWarning() << "the video call did not come up";
      return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    live.reset();
  }
  benchmark::Shutdown();
  return 0;
}
