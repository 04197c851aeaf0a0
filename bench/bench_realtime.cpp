// Latency from a publication injected at the simulator's realtime server to the client's
// event callback, at 200 events per second over loopback.
#include "../tests/Core/Realtime/SimCredentials.h"
#include "BackendSim.h"
#include "Core/Realtime/InboxRealtime.h"
#include "realtime/RealtimeServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

static void BM_PublicationToCallback(benchmark::State& state) {
  const int count = int(state.range(0));
  sim::BackendSim sim;
  sim.start();
  sim::RealtimeServer* server = sim::RealtimeServer::of(sim);
  const QString inbox = sim::RealtimeServer::inboxChannel(QStringLiteral("ws-demo"));
  for (auto _ : state) {
    auto rt = InboxRealtime::create(
        std::make_shared<SimCredentials>(sim.origin(), sim.issueToken(QStringLiteral("u-agent1"))),
        QStringLiteral("ws-demo"), [] { return true; });
    QElapsedTimer clock;
    clock.start();
    QHash<QString, qint64> sentAt;
    std::vector<double> latencies;
    latencies.reserve(count);
    QEventLoop loop;
    rt->onEvent = [&](const InboxEvent& e) {
      if (e.messageId)
        latencies.push_back(double(clock.nsecsElapsed() - sentAt.value(*e.messageId)) / 1e6);
      if (int(latencies.size()) == count)
        loop.quit();
    };
    int sent = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
      if (sent == count)
        return pace.stop();
      const QString id = QStringLiteral("bench-%1").arg(sent++);
      sentAt.insert(id, clock.nsecsElapsed());
      server->publish(inbox, QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                         {QStringLiteral("payload"),
                                          QJsonObject{{QStringLiteral("id"), id},
                                                      {QStringLiteral("conversation_id"), QStringLiteral("c1")},
                                                      {QStringLiteral("created_at"), 1767258000},
                                                      {QStringLiteral("body"), QStringLiteral("hello")}}}});
    });
    rt->onConnectionChanged = [&](bool up) {
      if (up)
        pace.start(5); // 200 per second
    };
    rt->start();
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    rt->stop();
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
      state.SkipWithError("no events arrived");
      break;
    }
    const auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.back();
    state.counters["events"] = double(latencies.size());
  }
}
BENCHMARK(BM_PublicationToCallback)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
