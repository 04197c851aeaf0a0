// A year of daily figures in one overview report: decoding alone, the request with decoding
// through the API, and the page model's whole road (request, decode, compare, store, notify and
// the record form a view reads), all over loopback against the in-process simulator.
#include "BackendSim.h"
#include "Core/Api/ApiClient.h"
#include "Core/Api/JSON.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "Model/Analytics/AnalyticsModel.h"
#include "routes/AnalyticsData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {
const QString kWorkspace = QStringLiteral("ws-demo");

// The period is dereferenced unchecked, so both dates must stay valid.
QByteArray yearOverview() {
  const auto period = sim::analytics::period(QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
  return QJsonDocument(sim::analytics::overview(kWorkspace, *period)).toJson(QJsonDocument::Compact);
}

// The simulator answering every overview request with the year.
struct Backend {
  // Members are destroyed in reverse order: the API before the client it refers to, the client
  // before the store it holds by raw pointer, and the simulator last.
  sim::BackendSim sim;
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
  Backend() {
    sim.start();
    // In place before the client and the API are built. The setting is static and outlives this
    // object, so the destructor replaces it with an empty URL.
    AppBrand::overrideApiOrigin(sim.origin());
    sim::Fault year;
    year.body = sim::Fault::Body::Text;
    // Serialized once here, outside the timed loops, so that building the report is not part of a
    // request's figure.
    year.text = yearOverview();
    sim.setFault(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/overview"), year);
    store = std::make_unique<MemorySessionStore>(sim.issueToken(QStringLiteral("u-owner")));
    client = std::make_unique<ApiClient>(store.get(), std::nullopt, QStringLiteral("bench"));
    api = std::make_unique<LumoraAPI>(*client);
  }
  ~Backend() { AppBrand::overrideApiOrigin(QUrl()); }
};
} // namespace

static void BM_DecodeYearOverview(benchmark::State& state) {
  const QByteArray body = yearOverview();
  for (auto _ : state) {
    WebAnalyticsOverview o = JSON::decode<WebAnalyticsOverview>(body);
    benchmark::DoNotOptimize(o);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * body.size());
  // Set by hand: 1 January to 31 December 2025, both included. It must change along with the dates
  // in yearOverview.
  state.counters["days"] = 365;
}
BENCHMARK(BM_DecodeYearOverview)->Unit(benchmark::kMicrosecond);

static void BM_RequestYearOverview(benchmark::State& state) {
  Backend b;
  for (auto _ : state) {
    QEventLoop loop;
    // Tells whether the coroutine finished before the loop started. A quit() on a loop that is not
    // yet running has no effect, so exec() after it would wait forever.
    bool done = false;
    // Kept in a named variable because the coroutine reaches its captures through the lambda
    // object, which must still exist when it resumes.
    auto request = [&]() -> QCoro::Task<void> {
      auto task = b.api->analyticsOverview(kWorkspace, QStringLiteral("2025-01-01"), QStringLiteral("2025-12-31"));
      const WebAnalyticsOverview o = co_await std::move(task);
      benchmark::DoNotOptimize(o);
      done = true;
      loop.quit();
    };
    // The task runs at once up to its first suspension; the event loop carries it from there.
    auto running = request();
    if (!done)
      loop.exec();
  }
}
BENCHMARK(BM_RequestYearOverview)->Unit(benchmark::kMicrosecond);

// One refresh of the overview section: two year reports (the period and the one before).
static void BM_ModelYearOverview(benchmark::State& state) {
  Backend b;
  AnalyticsModel model;
  AnalyticsInputs in;
  in.api = b.api.get();
  in.workspaceId = kWorkspace;
  in.analyticsAllowed = true;
  model.setInputs(in);
  // Summing the row counts makes the handlers read the models on each notification, and the total
  // is used at the end so that the reads are kept.
  qsizetype viewed = 0;
  QObject::connect(&model, &AnalyticsModel::overviewChanged,
                   [&] { viewed += model.kpis()->rowCount() + model.topChannels()->rowCount(); });
  QObject::connect(&model, &AnalyticsModel::previousChanged, [&] { viewed += model.kpis()->rowCount(); });
  model.load();
  for (auto _ : state) {
    model.refresh();
    QEventLoop loop;
    // The loop is the connection's context, so the handler goes away with it at the end of the
    // iteration. Otherwise handlers would pile up on the model and refer to loops that are gone.
    QObject::connect(&model, &AnalyticsModel::loadingChanged, &loop, [&] {
      if (model.loading().isEmpty())
        loop.quit();
    });
    // With nothing loading, no further change would come to end the loop, so it is entered only
    // while a request is open.
    if (!model.loading().isEmpty())
      loop.exec();
  }
  // Counts reports, not refreshes: a refresh that takes 10 ms of processor time reads as 200 items
  // per second.
  state.SetItemsProcessed(int64_t(state.iterations()) * 2);
  benchmark::DoNotOptimize(viewed);
}
BENCHMARK(BM_ModelYearOverview)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
