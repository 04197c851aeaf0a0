// Start to signed in, the whole process, with a warm cache against a local simulator, next
// to a process that only starts Qt and exits. Each run is a fresh process; the median of
// the repetitions is the figure.
#include "BackendSim.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

// Wall time of one process from spawn to exit, in seconds; negative when it failed. The
// simulator answers on this thread, so its event loop keeps turning while the probe runs.
double runOnce(const Environment& e, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(e.env);
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QElapsedTimer t;
  t.start();
  p.start(QStringLiteral(VANTIK_STARTUP_PROBE), args);
  if (!p.waitForStarted(10000))
    return -1;
  while (p.state() != QProcess::NotRunning && t.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    return -1;
  return double(t.nsecsElapsed()) / 1e9;
}

void measure(benchmark::State& state, const QStringList& args, const Environment& e) {
  for (auto _ : state) {
    const double seconds = runOnce(e, args);
    if (seconds < 0) {
      state.SkipWithError("the probe failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
}
} // namespace

static void BM_QtOnlyProcess(benchmark::State& state) {
  Environment e;
  measure(state, {QStringLiteral("--qt-only")}, e);
}

static void BM_StartToSignedInWarmCache(benchmark::State& state) {
  sim::BackendSim sim;
  if (!sim.start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  Environment e;
  const QStringList args{QStringLiteral("--origin=") + QString::fromUtf8(sim.origin().toEncoded()),
                         QStringLiteral("--token=") + sim.issueToken(QStringLiteral("u-owner"))};
  // The first start fills the cache and the remembered configuration; the measured ones are warm.
  if (runOnce(e, args) < 0) {
    state.SkipWithError("the probe failed");
    return;
  }
  measure(state, args, e);
}

BENCHMARK(BM_QtOnlyProcess)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToSignedInWarmCache)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(9)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
