// The real `vantik`, whole process, switched from section to section for minutes with the simulator's traffic on
// (callers queue up, visitors come and go): does its memory come back to where it was? Run it inside
// tests/support/run-test --keyring --xvfb (a private X server, session bus and unlocked keyring). The app's frame
// probe in its soak mode (VANTIK_FRAME_PROBE_SOAK, see src/App/FrameProbe.h) clicks the sidebar row the bench names
// on its standard input, as a person would; the bench reads the resident memory (VmRSS) after each full cycle
// through every section, and at the end once more after the app handed its freed heap back (malloc_trim).
// Figures: the memory after the first cycle and after the last, the slope per cycle (least squares over the
// cycles after the first, which fill the caches once), the same slope of the heap in use (what malloc handed out
// and was not given back: a slope of the resident memory without one of the heap is memory the allocator keeps),
// the OpenGL buffers alive at each cycle's end (the scene graph's vertex and index buffers, which Mesa's llvmpipe
// keeps in the heap; -1 with the software renderer) and their slope, and the memory once trimmed. Goal: a flat slope (a
// section's second visit costs what its first did).
// VANTIK_SOAK_CYCLES (default 25) and VANTIK_SOAK_SWITCH_MS (default 1500) set the length; VANTIK_BENCH_APP runs
// another build of the program; VANTIK_SOAK_WRAP ("heaptrack", say) runs it under a tool.
#include "AppSession.h"
#include "BackendSim.h"
#include "traffic/Traffic.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

// The sidebar rows of every section, in the order a cycle visits them (VANTIK_SOAK_ROWS, comma-separated, names
// others: "inbox:Open,visitors" weighs one section against the inbox).
QList<QByteArray> cycleRows() {
  const QByteArray asked = qgetenv("VANTIK_SOAK_ROWS");
  if (!asked.isEmpty())
    return asked.split(',');
  return {"inbox:Open", "colleagues", "contacts", "visitors", "analytics", "calls", "email", "inbox:Pending"};
}

// Turns the event loop (the simulator answers on this thread) until `done` or `ms` went by; false on time-out.
template <typename Done> bool pumpUntil(Done&& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

void pumpFor(int ms) {
  pumpUntil([] { return false; }, ms);
}

// The slope of `v` against its index, by least squares.
double slope(const std::vector<double>& v) {
  const double n = double(v.size());
  if (n < 2)
    return 0;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    sx += double(i);
    sy += v[i];
    sxx += double(i) * double(i);
    sxy += double(i) * v[i];
  }
  return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// The field `field` ("rss_kb", "heap_kb") of the probe's last "probe <what> ..." line, in MB; -1 until it came.
double probeMb(const QByteArray& out, const QByteArray& what, const QByteArray& field = "rss_kb") {
  const qsizetype at = out.lastIndexOf("probe " + what + " ");
  if (at < 0)
    return -1;
  for (const QByteArray& word : out.mid(at, out.indexOf('\n', at) - at).split(' '))
    if (word.startsWith(field + '='))
      return word.mid(field.size() + 1).toDouble() / 1024.0;
  return -1;
}

void BM_SectionSoak(benchmark::State& state) {
  sim::BackendSim sim;
  if (!sim.start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  sim::Traffic::of(sim)->start(true);
  if (!bench::storeSession(sim.issueToken(QStringLiteral("u-owner")))) {
    state.SkipWithError("no keyring (run inside tests/support/run-test --keyring --xvfb)");
    return;
  }
  const int cycles = qMax(2, qEnvironmentVariableIntValue("VANTIK_SOAK_CYCLES") ?: 25);
  const int switchMs = qMax(100, qEnvironmentVariableIntValue("VANTIK_SOAK_SWITCH_MS") ?: 1500);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("VANTIK_FRAME_PROBE"), QStringLiteral("1"));
  env.insert(QStringLiteral("VANTIK_FRAME_PROBE_SOAK"), QStringLiteral("1"));
  QStringList command = qEnvironmentVariable("VANTIK_SOAK_WRAP").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  command << qEnvironmentVariable("VANTIK_BENCH_APP", QStringLiteral(VANTIK_APP_BINARY))
          << QStringLiteral("--api-origin=") + QString::fromUtf8(sim.origin().toEncoded());
  // Under a tool (heaptrack at a machine's full load: minutes) the switches queue up behind the app's traces.
  const int answerMs = qEnvironmentVariableIsEmpty("VANTIK_SOAK_WRAP") ? 30000 : 600000;
  for (auto _ : state) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray out;
    QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { out += p.readAllStandardOutput(); });
    p.start(command.first(), command.mid(1));
    const auto running = [&] { return p.state() == QProcess::Running; };
    // A tool in front of the app is slow to get there.
    if (!pumpUntil([&] { return out.contains("probe inbox-row") || p.state() == QProcess::NotRunning; }, 180000) ||
        !out.contains("probe inbox-row")) {
      p.kill();
      p.waitForFinished();
      state.SkipWithError("the app did not draw its inbox");
      return;
    }
    // The app's own pid, under a wrapping tool too (the probe's rss lines are the app's own).
    const auto rssNow = [&](const QByteArray& tag) {
      p.write("rss " + tag + "\n");
      pumpUntil([&] { return probeMb(out, tag) >= 0 || !running(); }, answerMs);
      return probeMb(out, tag);
    };
    const QList<QByteArray> rows = cycleRows();
    std::vector<double> perCycle, heapPerCycle, glPerCycle;
    for (int c = 0; c < cycles && running(); ++c) {
      for (const QByteArray& row : rows) {
        p.write("show " + row + "\n");
        pumpFor(switchMs);
      }
      const QByteArray tag = "cycle" + QByteArray::number(c);
      const double mb = rssNow(tag);
      perCycle.push_back(mb);
      heapPerCycle.push_back(probeMb(out, tag, "heap_kb"));
      glPerCycle.push_back(probeMb(out, tag, "gl_kb"));
      std::fprintf(stderr, "cycle %d: %.1f MB resident, %.1f MB of heap in use, %.2f MB of GL buffers\n", c + 1, mb,
                   heapPerCycle.back(), glPerCycle.back());
    }
    if (out.contains("probe no-row"))
      std::fprintf(stderr, "some sidebar rows were not found:\n%s\n", out.constData());
    // Trimming a fragmented heap can take minutes; VANTIK_SOAK_TRIM=0 leaves it out (under a tool, say).
    const bool trim = qEnvironmentVariable("VANTIK_SOAK_TRIM") != QLatin1String("0");
    QElapsedTimer trimming;
    trimming.start();
    if (trim)
      p.write("trim\n");
    pumpUntil([&] { return !trim || probeMb(out, "trim") >= 0 || !running(); }, 600000);
    const double trimmed = trim ? probeMb(out, "trim") : 0;
    const double trimSeconds = double(trimming.elapsed()) / 1000.0;
    p.write("quit\n");
    if (!pumpUntil([&] { return p.state() == QProcess::NotRunning; }, 120000)) {
      p.kill();
      p.waitForFinished();
    }
    if (int(perCycle.size()) < cycles || trimmed < 0) {
      std::fprintf(stderr, "exit %d; the probe wrote:\n%s\n", p.exitCode(), out.constData());
      state.SkipWithError("the app went before the soak ended");
      return;
    }
    const std::vector<double> settled(perCycle.begin() + 1, perCycle.end());
    state.counters["first_cycle_mb"] = perCycle.front();
    state.counters["last_cycle_mb"] = perCycle.back();
    state.counters["slope_mb_per_cycle"] = slope(settled);
    state.counters["slope_mb_per_visit"] = slope(settled) / double(rows.size());
    state.counters["heap_slope_mb_per_cycle"] =
        slope(std::vector<double>(heapPerCycle.begin() + 1, heapPerCycle.end()));
    state.counters["gl_buffers_last_mb"] = glPerCycle.back();
    state.counters["gl_slope_mb_per_cycle"] = slope(std::vector<double>(glPerCycle.begin() + 1, glPerCycle.end()));
    state.counters["trimmed_mb"] = trimmed;
    state.counters["trim_s"] = trimSeconds;
    state.counters["cycles"] = double(cycles);
    state.SetIterationTime(double(cycles) * double(rows.size()) * switchMs / 1000.0);
  }
}

} // namespace

BENCHMARK(BM_SectionSoak)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
