// Attaching a 20 MB picture to the composer: the longest the event loop stalls between the
// pick and the pending file (goal: under one 16 ms frame), beside the same wait with nothing
// being attached.
#include "Composer.h"

#include "AgainstFloor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 kBytes = 20'000'000;

// A PNG-named file of 20 MB: what is measured is reading and preparing it, not a decoder.
const QString& picture() {
  static QTemporaryDir dir;
  static const QString path = [] {
    const QString p = dir.filePath(QStringLiteral("photo.png"));
    QFile f(p);
    f.open(QIODevice::WriteOnly);
    static const char header[] = "\x89PNG\r\n\x1a\n";
    f.write(header, 8);
    QByteArray noise(1 << 20, Qt::Uninitialized);
    while (f.size() < kBytes) {
      QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
      f.write(noise.left(int(std::min<qint64>(noise.size(), kBytes - f.size()))));
    }
    return p;
  }();
  return path;
}

// Runs the event loop until `done`, ticking every millisecond; the longest gap between ticks.
double longestStall(const std::function<bool()>& done, double minimumMs) {
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  double longest = 0;
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  tick.setInterval(1);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    longest = std::max(longest, double(now - last) / 1e6);
    last = now;
  });
  tick.start();
  while (!done() || double(clock.nsecsElapsed()) / 1e6 < minimumMs)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return longest;
}

void attachAPicture(benchmark::State& state) {
  const QString path = picture();
  std::vector<double> stalls, floors;
  for (auto _ : state) {
    Composer composer{Composer::Rules{}};
    QElapsedTimer took;
    took.start();
    composer.attach(path);
    // The call itself holds the loop too.
    const double call = double(took.nsecsElapsed()) / 1e6;
    stalls.push_back(std::max(call, longestStall([&] { return composer.pendingFile().has_value(); }, 0)));
    const double ms = double(took.nsecsElapsed()) / 1e6;
    state.PauseTiming();
    floors.push_back(longestStall([] { return true; }, ms));
    state.ResumeTiming();
  }
  state.counters["stall_p50_ms"] = bench::percentile(stalls, 0.5);
  state.counters["stall_max_ms"] = bench::percentile(stalls, 1.0);
  state.counters["floor_stall_max_ms"] = bench::percentile(floors, 1.0);
  state.counters["goal_ms"] = 16;
}
BENCHMARK(attachAPicture)->Unit(benchmark::kMillisecond)->Iterations(8);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
