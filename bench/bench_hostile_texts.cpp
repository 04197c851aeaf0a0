// Server texts of a megabyte opened in the contacts and visitors panes, offscreen with the
// software renderer, against the in-process simulator. The stall is the longest time the GUI
// thread stayed away from its event loop (the longest gap between the ticks of a
// zero-interval timer), from picking the record to its painted pane, less the time the
// simulator (in the same thread) spent answering; the goal is one frame. Its CPU time
// (longest_stall_cpu_ms) is what the stall costs on a machine with nothing else to run.
//   ContactWithMegabyteFields: among 20,000 contacts, one whose name, company and phone are a
//                              megabyte each, picked after another contact
//   VisitorWithMegabyteFields: a visitor whose city, page and referrer are a megabyte each,
//                              picked after another visitor
//   ContactWithPlainFields, VisitorWithPlainFields: the same roads to a record of the demo
//   VisitorFirstPick: the first visitor picked on a page just opened, once it is idle
#include "ContactsHarness.h"
#include "DesignSystem/Typeface.h"
#include "ViewBench.h"
#include "ViewSupport.h"
#include "VisitorsFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {
const QString kHuge(1 << 20, u'W');

// The longest time the event loop did not turn while it runs, less the simulator's share; and
// the longest such stretch in the GUI thread's processor time, which leaves out the time the
// thread waited for a core on a loaded machine.
class StallMeter {
public:
  explicit StallMeter(const sim::BackendSim& sim) : sim_(sim) {
    tick_.setInterval(0);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const Mark now = mark();
      longest_ = std::max(longest_, now.wall - last_.wall);
      longestCpu_ = std::max(longestCpu_, now.cpu - last_.cpu);
      last_ = now;
    });
    clock_.start();
    last_ = mark();
    tick_.start();
  }
  // Both include the stretch since the last tick.
  double longestMs() const { return double(std::max(longest_, mark().wall - last_.wall)) / 1e6; }
  double longestCpuMs() const { return double(std::max(longestCpu_, mark().cpu - last_.cpu)) / 1e6; }

private:
  // Times less the simulator's, in ns.
  struct Mark {
    qint64 wall = 0;
    qint64 cpu = 0;
  };
  Mark mark() const {
    return {clock_.nsecsElapsed() - sim_.busyNanoseconds(),
            qint64(bench::threadCpuMs() * 1e6) - sim_.busyCpuNanoseconds()};
  }

  const sim::BackendSim& sim_;
  QTimer tick_;
  QElapsedTimer clock_;
  Mark last_;
  qint64 longest_ = 0;
  qint64 longestCpu_ = 0;
};

std::unique_ptr<QQuickWindow> show(QQmlEngine& engine, const char* host, QObject* model) {
  viewtest::prepareEngine(engine);
  QQmlComponent component(&engine, QUrl::fromLocalFile(QString::fromUtf8(host)));
  QObject* root = component.createWithInitialProperties(
      {{"model", QVariant::fromValue<QObject*>(model)}, {"width", 1280}, {"height", 820}});
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(root));
  if (!window) {
    qWarning().noquote() << component.errorString();
    delete root;
    return nullptr;
  }
  (void)QTest::qWaitForWindowExposed(window.get());
  return window;
}

// Turns the event loop until `done()`, without the sleeps of QTest::qWaitFor between its
// turns: the meter would count them as stalls.
template <class Done> void turnUntil(Done done, int timeoutMs) {
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done())
      loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  poll.start();
  if (!done())
    loop.exec();
}

struct Stall {
  double ms = 0;
  double cpuMs = 0;
};

// From `pick()` to its painted pane, once `done()`: the longest stall, in wall and processor time.
template <class Pick, class Done>
Stall stallOf(const sim::BackendSim& sim, QQuickWindow& window, Pick pick, Done done) {
  StallMeter meter(sim);
  pick();
  turnUntil(done, 20000);
  benchmark::DoNotOptimize(window.grabWindow().constBits());
  QTest::qWait(1);
  return {meter.longestMs(), meter.longestCpuMs()};
}

// From picking `id` (after `other`) to its painted pane: the longest stall.
template <class Pick, class Done>
void measure(benchmark::State& state, const sim::BackendSim& sim, QQuickWindow& window, Pick pick, Done done,
             const QString& id, const QString& other) {
  double longest = 0;
  double first = -1; // the page's first pick draws what no earlier frame drew
  double later = 0;
  double cpu = 0;
  for (auto _ : state) {
    pick(other);
    (void)QTest::qWaitFor([&] { return done(other); }, 20000);
    viewtest::settle(window);
    QElapsedTimer timer;
    timer.start();
    const Stall stall = stallOf(
        sim, window, [&] { pick(id); }, [&] { return done(id); });
    longest = std::max(longest, stall.ms);
    cpu = std::max(cpu, stall.cpuMs);
    if (first < 0)
      first = stall.ms;
    else
      later = std::max(later, stall.ms);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["longest_stall_cpu_ms"] = cpu;
  state.counters["first_pick_stall_ms"] = first;
  state.counters["later_picks_stall_ms"] = later;
  state.counters["goal_ms"] = 16;
}

void contact(benchmark::State& state, const QString& target) {
  using namespace contacts_testing;
  ContactsHarness h([](sim::BackendSim& sim) {
    addContacts(sim, 20000);
    QJsonArray all = sim.array(QStringLiteral("contacts"));
    all.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("huge")},
                           {QStringLiteral("workspace_id"), kWs},
                           {QStringLiteral("name"), kHuge},
                           {QStringLiteral("phone"), kHuge},
                           {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("company"), kHuge}}},
                           {QStringLiteral("updated_at"), QStringLiteral("2026-12-01T00:00:00Z")}});
    sim.data(QStringLiteral("contacts")) = all;
  });
  ContactsModel model;
  model.setLaunchArguments({QStringLiteral("vantik")});
  model.setInputs(h.inputs());
  QQmlEngine engine;
  auto window = show(engine, VANTIK_SOURCE_DIR "/tests/Features/Contacts/ContactsHost.qml", &model);
  if (!window || !h.loaded(model)) {
    state.SkipWithError("the contacts did not load");
    return;
  }
  measure(
      state, h.fixture.sim(), *window, [&](const QString& id) { model.select(id); },
      [&](const QString& id) { return !model.detailLoading() && model.detail() && model.detail()->id == id; }, target,
      QStringLiteral("ct-001"));
}

void ContactWithMegabyteFields(benchmark::State& state) { contact(state, QStringLiteral("huge")); }
void ContactWithPlainFields(benchmark::State& state) { contact(state, QStringLiteral("ct-002")); }

// The demo's visitors, the first with a megabyte in its city, page and referrer, on the page
// as the app frame shows it.
struct VisitorsPage {
  visitors_testing::Site site;
  QString huge, other, plain;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QObject* map = nullptr;

  bool open() {
    if (!site.open())
      return false;
    // The item-model testers read every row at each change: they check the lists in the
    // tests, here they would be timed with the page.
    site.testers.clear();
    const QJsonArray all = site.visitors();
    huge = all.at(0).toObject().value(QStringLiteral("id")).toString();
    other = all.at(1).toObject().value(QStringLiteral("id")).toString();
    plain = all.at(2).toObject().value(QStringLiteral("id")).toString();
    site.patchVisitor(huge, {{QStringLiteral("geo"), QJsonObject{{QStringLiteral("city"), kHuge},
                                                                 {QStringLiteral("country"), QStringLiteral("Germany")},
                                                                 {QStringLiteral("latitude"), 52.5},
                                                                 {QStringLiteral("longitude"), 13.4}}},
                             {QStringLiteral("current_page"), QStringLiteral("https://shop.example/") + kHuge},
                             {QStringLiteral("referrer"), QStringLiteral("https://ref.example/") + kHuge}});
    site.model->setInputs(site.inputs());
    window = show(engine, VANTIK_SOURCE_DIR "/tests/Features/Visitors/VisitorsHost.qml", site.model.get());
    if (!window)
      return false;
    map = window->findChild<QObject*>(QStringLiteral("mapView"));
    if (!map)
      return false;
    // As in the app, whose window drives what QML builds in the background.
    engine.setIncubationController(window->incubationController());
    return site.h.waitFor([&] { return site.model->total() > 1; });
  }
  // The visitor's facts and journey shown, and the map's flight to its dot over: the flight's
  // frames are the pick's too.
  bool shows(const QString& id) const {
    const VisitorsModel& model = *site.model;
    return model.selectedIdText() == id && model.historyLoaded() && !model.historyLoading() &&
           !map->property("flying").toBool();
  }
};

void visitor(benchmark::State& state, bool huge) {
  VisitorsPage page;
  if (!page.open()) {
    state.SkipWithError("the visitors did not load");
    return;
  }
  measure(
      state, page.site.h.fixture.sim(), *page.window, [&](const QString& id) { page.site.model->select(id); },
      [&](const QString& id) { return page.shows(id); }, huge ? page.huge : page.plain, page.other);
}

// The first pick on a page just opened, once its panel was built in the idle time.
void VisitorFirstPick(benchmark::State& state) {
  double longest = 0;
  double cpu = 0;
  for (auto _ : state) {
    auto page = std::make_unique<VisitorsPage>();
    QObject* detail = page->open() ? page->window->property("detail").value<QObject*>() : nullptr;
    if (!detail || !QTest::qWaitFor([&] { return detail->property("panelReady").toBool(); }, 20000)) {
      state.SkipWithError("the visitors page did not come up");
      return;
    }
    viewtest::settle(*page->window);
    QElapsedTimer timer;
    timer.start();
    const Stall stall = stallOf(
        page->site.h.fixture.sim(), *page->window, [&] { page->site.model->select(page->plain); },
        [&] { return page->shows(page->plain); });
    longest = std::max(longest, stall.ms);
    cpu = std::max(cpu, stall.cpuMs);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
  }
  state.counters["longest_stall_ms"] = longest;
  state.counters["longest_stall_cpu_ms"] = cpu;
  state.counters["goal_ms"] = 16;
}

void VisitorWithMegabyteFields(benchmark::State& state) { visitor(state, true); }
void VisitorWithPlainFields(benchmark::State& state) { visitor(state, false); }
} // namespace

BENCHMARK(ContactWithMegabyteFields)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(VisitorWithMegabyteFields)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(ContactWithPlainFields)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(VisitorWithPlainFields)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(VisitorFirstPick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
