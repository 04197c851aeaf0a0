// Launch to the first frame of the signed-in main window that shows an inbox row, a whole process, with a warm cache
// against a local simulator, next to the launch of an empty Qt Quick window in the same run;
// and the peak memory of each. Each run is a fresh process rendering offscreen with the
// software renderer; the medians of the repetitions are the figures (peak_rss_mb counter).
// BM_SignedInMemory2000 signs in to 2,000 conversations and opens a 1,000-message thread: its
// peak beside the empty window's is the memory figure (goal: at most 60 MB above it).
#include "AgainstFloor.h"
#include "BackendSim.h"
#include "SeededWorkspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <ctime>
#include <vector>

namespace {
struct Environment {
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  Environment() {
    for (const char* dir : {"home", "state", "cache", "config", "run"})
      QDir(home.path()).mkpath(QString::fromLatin1(dir));
    QFile::setPermissions(home.path() + QStringLiteral("/run"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert(QStringLiteral("HOME"), home.path() + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.path() + QStringLiteral("/state"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/run"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  }
};

struct Run {
  double seconds = -1;
  double peakMb = 0;
};

// One process from spawn to the frame it was waiting for (its teardown is not counted). The simulator answers on this
// thread, so its event loop keeps turning while the probe runs.
Run runOnce(const Environment& e, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(e.env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  timespec spawn{};
  clock_gettime(CLOCK_MONOTONIC, &spawn);
  QElapsedTimer t;
  t.start();
  // VANTIK_BENCH_WRAP runs the probe under a profiler ("heaptrack -o /tmp/shell"); its times
  // are then the profiler's.
  const QStringList wrap = qEnvironmentVariable("VANTIK_BENCH_WRAP").split(u' ', Qt::SkipEmptyParts);
  if (wrap.isEmpty())
    p.start(QStringLiteral(VANTIK_SHELL_PROBE), args);
  else
    p.start(wrap.first(), wrap.mid(1) + QStringList{QStringLiteral(VANTIK_SHELL_PROBE)} + args);
  if (!p.waitForStarted(10000))
    return {};
  while (p.state() != QProcess::NotRunning && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return {};
  Run run;
  const long long spawnNs = (long long)spawn.tv_sec * 1000000000LL + spawn.tv_nsec;
  for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
    if (line.startsWith("frame_ns="))
      run.seconds = double(line.mid(9).toLongLong() - spawnNs) / 1e9;
    if (line.startsWith("peak_rss_kb="))
      run.peakMb = line.mid(12).toDouble() / 1024.0;
  }
  return run;
}

void measure(benchmark::State& state, const QStringList& args, const Environment& e) {
  double peak = 0;
  for (auto _ : state) {
    const Run run = runOnce(e, args);
    if (run.seconds < 0) {
      state.SkipWithError("the probe failed");
      break;
    }
    state.SetIterationTime(run.seconds);
    peak = run.peakMb;
  }
  state.counters["peak_rss_mb"] = peak;
}
} // namespace

static void BM_SignedInMemory2000(benchmark::State& state) {
  sim::BackendSim sim;
  if (!sim.start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  // The simulator loads its demo data when it starts.
  const QString open = bench::grow(sim);
  Environment e;
  const QStringList args{QStringLiteral("--origin=") + QString::fromUtf8(sim.origin().toEncoded()),
                         QStringLiteral("--token=") + sim.issueToken(QStringLiteral("u-owner")),
                         QStringLiteral("--open=") + open, QStringLiteral("--rows=1000")};
  if (runOnce(e, args).seconds < 0) {
    state.SkipWithError("the probe failed");
    return;
  }
  measure(state, args, e);
}

static void BM_EmptyQuickWindow(benchmark::State& state) {
  Environment e;
  measure(state, {QStringLiteral("--empty")}, e);
}

static void BM_SignedInMainWindowWarmCache(benchmark::State& state) {
  sim::BackendSim sim;
  if (!sim.start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Environment e;
  const QStringList args{QStringLiteral("--origin=") + QString::fromUtf8(sim.origin().toEncoded()),
                         QStringLiteral("--token=") + sim.issueToken(QStringLiteral("u-owner"))};
  // The first start fills the cache and the remembered configuration; the measured ones are warm.
  if (runOnce(e, args).seconds < 0) {
    state.SkipWithError("the probe failed");
    return;
  }
  measure(state, args, e);
}

// The launch beside its floor in one run: each iteration starts the empty window and the
// signed-in main window in turn, so both see the same machine; the medians and their ratio
// are the figure (goal: at most 1.5 times the empty window).
// state.range(0): milliseconds each answer of the launch's requests takes, as over a real
// network (0: the loopback's own).
static void BM_LaunchAgainstEmptyWindow(benchmark::State& state) {
  sim::BackendSim sim;
  sim::Fault slow;
  slow.delayMs = int(state.range(0));
  if (slow.delayMs > 0)
    for (const char* path : {"/api/platform/origins", "/api/platform/macos-app", "/api/auth/session", "/api/account/me",
                             "/api/workspaces", "/api/workspaces/:id/role", "/api/plans/workspace/:id/effective",
                             "/api/ai-agent/capabilities", "/api/call-center/capabilities"})
      sim.setFault(QStringLiteral("GET"), QString::fromLatin1(path), slow);
  if (!sim.start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Environment e;
  const QStringList args{QStringLiteral("--origin=") + QString::fromUtf8(sim.origin().toEncoded()),
                         QStringLiteral("--token=") + sim.issueToken(QStringLiteral("u-owner"))};
  if (runOnce(e, args).seconds < 0) {
    state.SkipWithError("the probe failed");
    return;
  }
  Environment empty;
  std::vector<double> launches, floors;
  double peak = 0, floorPeak = 0;
  for (auto _ : state) {
    const Run floor = runOnce(empty, {QStringLiteral("--empty")});
    const Run run = runOnce(e, args);
    if (run.seconds < 0 || floor.seconds < 0) {
      state.SkipWithError("the probe failed");
      return;
    }
    launches.push_back(run.seconds);
    floors.push_back(floor.seconds);
    peak = run.peakMb;
    floorPeak = floor.peakMb;
    state.SetIterationTime(run.seconds);
  }
  const double m = bench::median(launches), f = bench::median(floors);
  state.counters["ms"] = m * 1e3;
  state.counters["floor_ms"] = f * 1e3;
  state.counters["ratio"] = f > 0 ? m / f : 0;
  state.counters["goal_ratio"] = 1.5;
  state.counters["peak_rss_mb"] = peak;
  state.counters["floor_peak_rss_mb"] = floorPeak;
}

BENCHMARK(BM_LaunchAgainstEmptyWindow)->Arg(0)->Arg(60)->UseManualTime()->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyQuickWindow)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SignedInMainWindowWarmCache)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SignedInMemory2000)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
