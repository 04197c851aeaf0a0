// Latency from a publication injected at the simulator's realtime server to the client's
// event callback over loopback, at 200, 2,000 and 20,000 events per second (goal: p99 <= 2 ms).
#include "../tests/Core/Realtime/SimCredentials.h"
#include "BackendSim.h"
#include "Core/Realtime/InboxRealtime.h"
#include "realtime/RealtimeServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

static void BM_PublicationToCallback(benchmark::State& state) {
  // How many events one run sends. With the rate this sets the sending time: 2,000 at 200 per
  // second last 10 s, 40,000 at 20,000 last 2 s.
  const int count = int(state.range(0));
  const int perSecond = int(state.range(1));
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
    // Indexed by the number in the message id: no lookup cost inside the measured span.
    std::vector<qint64> sentAt(size_t(count), 0);
    std::vector<double> latencies;
    latencies.reserve(size_t(count));
    QEventLoop loop;
    // Runs on this thread's event loop, the one that also runs the pacing timer.
    rt->onEvent = [&](const InboxEvent& e) {
      const qint64 now = clock.nsecsElapsed();
      if (!e.messageId)
        return;
      // The number is the index into sentAt, so ids must keep the six-character prefix:
      // "bench-417" gives 417.
      const int n = e.messageId->mid(6).toInt(); // "bench-<n>"
      latencies.push_back(double(now - sentAt[size_t(n)]) / 1e6);
      if (int(latencies.size()) == count)
        loop.quit();
    };
    // Built beforehand: only the publication and its delivery share the loop with the client.
    std::vector<QJsonObject> events;
    events.reserve(size_t(count));
    for (int n = 0; n < count; ++n)
      events.push_back(
          QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                      {QStringLiteral("payload"), QJsonObject{{QStringLiteral("id"), QStringLiteral("bench-%1").arg(n)},
                                                              {QStringLiteral("conversation_id"), QStringLiteral("c1")},
                                                              {QStringLiteral("created_at"), 1767258000},
                                                              {QStringLiteral("body"), QStringLiteral("hello")}}}});
    int sent = 0;
    qint64 startedAt = 0;
    // A 1 ms tick publishes whatever is due, so the rate holds above 1,000 per second.
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    QObject::connect(&pace, &QTimer::timeout, [&] {
      // The total that should be out by now, not the amount for this tick, so a late tick catches
      // up. At 20,000 per second, 3 ms after the start gives 60 + 1 = 61; the 1 makes the first
      // event due at once, and the min stops at count.
      const qint64 due = std::min<qint64>(count, (clock.nsecsElapsed() - startedAt) * perSecond / 1000000000 + 1);
      while (sent < due) {
        // Stamped per event just before publishing: a late tick does not count as latency, but the
        // time spent in publish does.
        sentAt[size_t(sent)] = clock.nsecsElapsed();
        server->publish(inbox, events[size_t(sent)]);
        ++sent;
      }
      if (sent == count)
        pace.stop();
    });
    rt->onConnectionChanged = [&](bool up) {
      // Sending waits for the connection. Another "up" while the timer runs must not move
      // startedAt, or the due total would fall back and sending would stall.
      if (!up || pace.isActive())
        return;
      startedAt = clock.nsecsElapsed();
      pace.start(1);
    };
    rt->start();
    // Ends the wait after 120 s if some events never arrive. The figures then cover those that
    // did, and the events counter shows how many.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    // The handlers hold references to locals that are destroyed before rt, so the client is
    // stopped while they still exist.
    rt->stop();
    // The percentile lookup and the maximum below both rely on ascending order.
    std::sort(latencies.begin(), latencies.end());
    if (latencies.empty()) {
      state.SkipWithError("no events arrived");
      break;
    }
    // Takes the element at rank q without interpolating: with 2,000 latencies, 0.99 reads index
    // 1980. The min keeps the index inside the vector, which must not be empty, since size() - 1
    // would wrap.
    const auto at = [&](double q) { return latencies[std::min(latencies.size() - 1, size_t(q * latencies.size()))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = latencies.back();
    state.counters["events"] = double(latencies.size());
    state.counters["per_second"] = perSecond;
  }
}
BENCHMARK(BM_PublicationToCallback)
    ->Args({2000, 200})
    ->Args({10000, 2000})
    ->Args({40000, 20000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
