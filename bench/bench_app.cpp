// The real `vantik`, whole process, beside a trivial Qt Quick window in the same run, under an X server (run it
// inside tests/support/run-test --keyring --xvfb, which gives it a private X server, session bus and unlocked
// keyring): signed in from a warm cache to 2,000 conversations, from launch to the first painted inbox row, its
// resident memory at that frame, then a click on a 1,000-message cached thread to the first frame that shows it
// and to the frame that holds all its rows, and the memory then. The app's frame probe (VANTIK_FRAME_PROBE, see
// src/App/FrameProbe.h) writes the moments; each iteration starts the trivial window, then the app.
// Arg 0: the OpenGL scene graph (Mesa's llvmpipe under Xvfb); Arg 1: the software scene graph.
// Goals: launch at most 1.5 times the trivial window, resident memory at most 60 MB above it, click to the
// thread's first frame at most 16 ms. Beside them, what the process has mapped at the inbox row: the web engine's
// libraries (libQt6WebEngine*), Mesa's software GL (swrast, libLLVM) and the call media (GStreamer's plugins and the
// TLS stacks they bring, Qt Multimedia's QML module), in MB of mapping (none is the goal for the web engine, which
// the mail reader alone needs, and for the call media, loaded once the first section is drawn), and how many
// shared objects each process has mapped then (every one is found, mapped and relocated by the loader at exec).
// The resident memory at the row is split by kind of mapping too: heap and anonymous (malloc arenas, stacks, the
// JS heap), the program's own file, every other file (libraries, plugins, fonts) and the X server's shared memory.
// Then the frames the app draws in the second after the thread's rows, left alone (`thread_idle_frames_per_s`; goal:
// none but a focused editor's caret blinks, two a second).
#include "AgainstFloor.h"
#include "AppSession.h"
#include "BackendSim.h"
#include "SeededWorkspace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

long long monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Mark {
  long long ns = 0;
  double rssMb = 0;
  // Read from /proc/<pid>/maps when the line came.
  double webEngineMb = 0;
  double softwareGlMb = 0;
  double mediaMb = 0;
  // Resident MB at that frame by kind, from /proc/<pid>/smaps.
  double heapMb = 0;   // the heap and anonymous mappings (malloc arenas, thread stacks, the JS heap's)
  double binaryMb = 0; // the program's own file
  double libsMb = 0;   // every other file: libraries, plugins, fonts, locale data
  double xShmMb = 0;   // shared memory with the X server (the window's pixels)
  int libraries = 0;   // shared objects mapped
  int frames = -1;     // frames swapped over the idle span ("idle" only)
};

struct Resident {
  double heapMb = 0, binaryMb = 0, libsMb = 0, xShmMb = 0;
};

// What the process holds resident, by the kind of mapping; `program` names its own file.
Resident residentByKind(qint64 pid, const QString& program) {
  QFile smaps(QStringLiteral("/proc/%1/smaps").arg(pid));
  Resident r;
  if (!smaps.open(QIODevice::ReadOnly))
    return r;
  const QByteArray own = QFileInfo(program).canonicalFilePath().toUtf8();
  double* into = nullptr;
  for (const QByteArray& line : smaps.readAll().split('\n')) {
    const QList<QByteArray> words = line.simplified().split(' ');
    if (words.size() >= 5 && words[0].contains('-') && !words[0].endsWith(':')) {
      const QByteArray name = words.size() > 5 ? words.mid(5).join(' ') : QByteArray();
      if (name.isEmpty() || name == "[heap]" || name.startsWith("[stack") || name.startsWith("/memfd:JS"))
        into = &r.heapMb;
      else if (name.startsWith("/memfd:xorg") || name.startsWith("/SYSV"))
        into = &r.xShmMb;
      else if (name == own)
        into = &r.binaryMb;
      else if (name.startsWith('['))
        into = nullptr; // vdso, vvar
      else
        into = &r.libsMb;
    } else if (into && words.size() >= 2 && words[0] == "Rss:") {
      *into += words[1].toDouble() / 1024.0;
    }
  }
  return r;
}

// A copy of the process's smaps as they are now.
void keepSmaps(qint64 pid, const QString& path) {
  QFile from(QStringLiteral("/proc/%1/smaps").arg(pid)), to(path);
  if (from.open(QIODevice::ReadOnly) && to.open(QIODevice::WriteOnly | QIODevice::Truncate))
    to.write(from.readAll());
}

// The MB of the process's mappings whose file names contain one of `names`.
double mappedMb(qint64 pid, std::initializer_list<const char*> names) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly))
    return 0;
  double bytes = 0;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    bool named = false;
    for (const char* n : names)
      named = named || line.contains(n);
    if (!named)
      continue;
    const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
    if (range.size() == 2)
      bytes += double(range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16));
  }
  return bytes / (1024.0 * 1024.0);
}

// How many shared objects (files named *.so or *.so.N) the process has mapped.
int mappedLibraries(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  if (!maps.open(QIODevice::ReadOnly))
    return 0;
  QSet<QByteArray> files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const int slash = line.indexOf('/');
    if (slash < 0)
      continue;
    const QByteArray path = line.mid(slash);
    if (path.endsWith(".so") || path.contains(".so."))
      files.insert(path);
  }
  return int(files.size());
}

// The probe's lines by name ("inbox-row", "click", "thread", "thread-full"), with times from the spawn.
using Marks = std::map<std::string, Mark>;

// `last`: the line of the frame the process ends with.
Marks runOnce(const QString& program, const QStringList& args, const QProcessEnvironment& env, const char* last) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.setProcessChannelMode(QProcess::SeparateChannels);
  // VANTIK_BENCH_APP_WRAP: a program that runs the app under a profiler (it gets the app and its arguments), with
  // VANTIK_BENCH_APP_LIMIT_MS to give the slowed process more than the usual minute.
  const QString wrap = qEnvironmentVariable("VANTIK_BENCH_APP_WRAP");
  const bool wrapped = !wrap.isEmpty() && program != QStringLiteral(VANTIK_TRIVIAL_WINDOW);
  const long long limitMs = qEnvironmentVariableIsSet("VANTIK_BENCH_APP_LIMIT_MS")
                                ? qEnvironmentVariable("VANTIK_BENCH_APP_LIMIT_MS").toLongLong()
                                : 60000;
  const long long spawn = monotonicNs();
  if (wrapped)
    p.start(wrap, QStringList{program} + args);
  else
    p.start(program, args);
  Marks marks;
  if (!p.waitForStarted(10000))
    return marks;
  // The mappings at the inbox row, read as its line comes.
  QByteArray out;
  double webEngineMb = -1, softwareGlMb = -1, mediaMb = -1;
  Resident resident;
  int libraries = 0;
  bool threadKept = false;
  // VANTIK_BENCH_APP_SMAPS: where to keep the process's smaps at that frame, to see what holds the memory.
  const QString keep = qEnvironmentVariable("VANTIK_BENCH_APP_SMAPS");
  QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] {
    out += p.readAllStandardOutput();
    if (webEngineMb < 0 && out.contains("probe inbox-row")) {
      webEngineMb = mappedMb(p.processId(), {"libQt6WebEngine"});
      if (!keep.isEmpty())
        keepSmaps(p.processId(), keep);
      softwareGlMb = mappedMb(p.processId(), {"swrast", "libLLVM"});
      resident = residentByKind(p.processId(), program);
      mediaMb = mappedMb(p.processId(), {"gstreamer-1.0/", "libnss3", "libgnutls", "libquickmultimedia", "libgstreamer",
                                         "libQt6Multimedia", "libvantik_media"});
      libraries = mappedLibraries(p.processId());
    }
    // And beside it the smaps with the thread open (<file>.thread).
    if (!keep.isEmpty() && !threadKept && out.contains("probe thread-full")) {
      threadKept = true;
      keepSmaps(p.processId(), keep + QStringLiteral(".thread"));
    }
  });
  QElapsedTimer t;
  t.start();
  // The simulator answers on this thread: its event loop turns while the process runs.
  while (p.state() != QProcess::NotRunning && t.elapsed() < limitMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  if (p.state() != QProcess::NotRunning) {
    p.kill();
    p.waitForFinished();
  }
  out += p.readAllStandardOutput();
  // What went wrong, when the process did not reach its last frame.
  if (!out.contains(last)) {
    QList<QByteArray> errors = p.readAllStandardError().split('\n');
    QFile log(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/VANTIK/vantik.log"));
    if (log.open(QIODevice::ReadOnly))
      errors += log.readAll().split('\n');
    std::fprintf(stderr, "%s: exit %d after %lld ms\n%s\n%s\n", qPrintable(program), p.exitCode(), t.elapsed(),
                 out.constData(), errors.mid(qMax(0, int(errors.size()) - 20)).join('\n').constData());
  }
  for (const QByteArray& line : out.split('\n')) {
    if (!line.startsWith("probe "))
      continue;
    const QList<QByteArray> words = line.split(' ');
    Mark m;
    for (const QByteArray& w : words) {
      if (w.startsWith("ns="))
        m.ns = w.mid(3).toLongLong() - spawn;
      if (w.startsWith("rss_kb="))
        m.rssMb = w.mid(7).toDouble() / 1024.0;
      if (w.startsWith("frames="))
        m.frames = w.mid(7).toInt();
    }
    if (words.size() > 1 && words[1] == "inbox-row") {
      m.webEngineMb = webEngineMb;
      m.softwareGlMb = softwareGlMb;
      m.mediaMb = mediaMb;
      m.heapMb = resident.heapMb;
      m.binaryMb = resident.binaryMb;
      m.libsMb = resident.libsMb;
      m.xShmMb = resident.xShmMb;
      m.libraries = libraries;
    }
    if (words.size() > 1)
      marks[words[1].toStdString()] = m;
  }
  return marks;
}

double ms(long long ns) { return double(ns) / 1e6; }

void BM_AppAgainstTrivialWindow(benchmark::State& state) {
  sim::BackendSim sim;
  if (!sim.start()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  // The simulator loads its demo data when it starts.
  const QString open = bench::grow(sim);
  if (!bench::storeSession(sim.issueToken(QStringLiteral("u-owner")))) {
    state.SkipWithError("no keyring (run inside tests/support/run-test --keyring --xvfb)");
    return;
  }
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  if (state.range(0) == 1)
    env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
  else
    env.remove(QStringLiteral("QT_QUICK_BACKEND"));
  QProcessEnvironment appEnv = env;
  appEnv.insert(QStringLiteral("VANTIK_FRAME_PROBE"), QStringLiteral("1"));
  appEnv.insert(QStringLiteral("VANTIK_FRAME_PROBE_OPEN"), open);
  appEnv.insert(QStringLiteral("VANTIK_FRAME_PROBE_ROWS"), QStringLiteral("1000"));
  // A second left alone with the thread open: the frames it draws.
  appEnv.insert(QStringLiteral("VANTIK_FRAME_PROBE_IDLE_MS"), QStringLiteral("1000"));
  // VANTIK_BENCH_APP: another build of the program, to set two builds side by side.
  const QString app = qEnvironmentVariable("VANTIK_BENCH_APP", QStringLiteral(VANTIK_APP_BINARY));
  const QString trivial = QStringLiteral(VANTIK_TRIVIAL_WINDOW);
  const QStringList args{QStringLiteral("--api-origin=") + QString::fromUtf8(sim.origin().toEncoded())};
  // The first launch fills the cache and the remembered configuration; the measured ones are warm.
  for (int i = 0; i < 2; ++i)
    if (!runOnce(app, args, appEnv, "probe thread-full").count("thread-full")) {
      state.SkipWithError("the app did not draw the thread");
      return;
    }
  std::vector<double> launches, floors, rss, floorRss, threadRss, clicks, fullClicks, webEngine, softwareGl, media,
      libraries, floorLibraries;
  std::vector<double> heap, binary, libs, xShm, idleFrames;
  for (auto _ : state) {
    const Marks floor = runOnce(trivial, {}, env, "probe inbox-row");
    Marks run = runOnce(app, args, appEnv, "probe thread-full");
    if (!floor.count("inbox-row") || !run.count("thread-full")) {
      state.SkipWithError("a process did not reach its frame");
      return;
    }
    launches.push_back(ms(run["inbox-row"].ns));
    floors.push_back(ms(floor.at("inbox-row").ns));
    rss.push_back(run["inbox-row"].rssMb);
    webEngine.push_back(run["inbox-row"].webEngineMb);
    softwareGl.push_back(run["inbox-row"].softwareGlMb);
    media.push_back(run["inbox-row"].mediaMb);
    heap.push_back(run["inbox-row"].heapMb);
    binary.push_back(run["inbox-row"].binaryMb);
    libs.push_back(run["inbox-row"].libsMb);
    xShm.push_back(run["inbox-row"].xShmMb);
    libraries.push_back(run["inbox-row"].libraries);
    floorLibraries.push_back(floor.at("inbox-row").libraries);
    floorRss.push_back(floor.at("inbox-row").rssMb);
    threadRss.push_back(run["thread-full"].rssMb);
    clicks.push_back(ms(run["thread"].ns - run["click"].ns));
    fullClicks.push_back(ms(run["thread-full"].ns - run["click"].ns));
    idleFrames.push_back(run.count("idle") ? run["idle"].frames : -1);
    // Each run's figures, since one run may catch a worker's temporary heap that the next does not.
    std::fprintf(stderr, "run rss_mb=%.1f floor_rss_mb=%.1f thread_rss_mb=%.1f heap_mb=%.1f launch_ms=%.0f\n",
                 rss.back(), floorRss.back(), threadRss.back(), heap.back(), launches.back());
    state.SetIterationTime(double(run["inbox-row"].ns) / 1e9);
  }
  const double launch = bench::median(launches), floorLaunch = bench::median(floors);
  state.counters["launch_ms"] = launch;
  state.counters["floor_ms"] = floorLaunch;
  state.counters["ratio"] = floorLaunch > 0 ? launch / floorLaunch : 0;
  state.counters["goal_ratio"] = 1.5;
  state.counters["rss_mb"] = bench::median(rss);
  state.counters["floor_rss_mb"] = bench::median(floorRss);
  state.counters["over_floor_mb"] = bench::median(rss) - bench::median(floorRss);
  state.counters["thread_over_floor_mb"] = bench::median(threadRss) - bench::median(floorRss);
  state.counters["goal_over_floor_mb"] = 60;
  state.counters["webengine_mapped_mb"] = bench::median(webEngine);
  state.counters["software_gl_mapped_mb"] = bench::median(softwareGl);
  state.counters["media_mapped_mb"] = bench::median(media);
  state.counters["heap_mb"] = bench::median(heap);
  state.counters["binary_mb"] = bench::median(binary);
  state.counters["libs_mb"] = bench::median(libs);
  state.counters["x_shm_mb"] = bench::median(xShm);
  state.counters["libraries"] = bench::median(libraries);
  state.counters["floor_libraries"] = bench::median(floorLibraries);
  state.counters["click_ms"] = bench::median(clicks);
  state.counters["click_all_rows_ms"] = bench::median(fullClicks);
  state.counters["goal_click_ms"] = 16;
  state.counters["thread_idle_frames_per_s"] = bench::median(idleFrames);
}

} // namespace

BENCHMARK(BM_AppAgainstTrivialWindow)
    ->ArgName("software")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
