// The open conversation: a cached 1,000-message thread until its rows are ready (store read,
// merge, rows, list model) next to the raw store read of the same thread; and one realtime
// message until the row model has changed (frame parsed, event routed, merged, the new rows
// built and put at the end), paced at 200 events per second, with its median and 99th
// percentile, on an empty thread (the floor), on a 200- and on a 2,000-message one: the goal
// is a cost independent of the thread's length. Only the application model, the chat's
// public face and the wire are used.
#include "ChatModel.h"
#include "Core/Api/JSON.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Cache/ThreadSync.h"
#include "Core/Config/AppBrand.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/App/AppModel.h"
#include "Model/Thread/ChatRowListModel.h"
#include "Services/SessionStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

const QDateTime kStart(QDate(2026, 3, 1), QTime(8, 0), Qt::UTC);
const QString kConversation = QStringLiteral("c-bench");

Message message(int i) {
  Message m;
  m.id = QStringLiteral("m-%1").arg(i, 6, 10, QLatin1Char('0'));
  m.conversationId = kConversation;
  m.senderType = i % 3 == 0 ? QStringLiteral("agent") : QStringLiteral("contact");
  m.body = QStringLiteral("Message number %1 with a little text in it").arg(i);
  m.senderId = i % 3 == 0 ? QStringLiteral("u-1") : QStringLiteral("ct-1");
  m.senderName = i % 3 == 0 ? QStringLiteral("Leyla") : QStringLiteral("Maryam");
  // Spread over several days, so day separators and groups break now and then.
  m.createdAt = kStart.addSecs(qint64(i) * 137);
  m.updatedAt = m.createdAt;
  return m;
}

QList<Message> thread(int n) {
  QList<Message> out;
  for (int i = 0; i < n; ++i)
    out << message(i);
  return out;
}

Conversation record() {
  Conversation c;
  c.id = kConversation;
  c.workspaceId = QStringLiteral("ws");
  c.status = QStringLiteral("open");
  ConversationContact contact;
  contact.name = QStringLiteral("Maryam");
  c.contacts = contact;
  return c;
}

struct Store {
  QTemporaryDir dir;
  LocalStore store{LocalStore::Scope{QStringLiteral("u"), QStringLiteral("ws")}, dir.path()};
  Store() { QCoro::waitFor(store.saveThread(kConversation, thread(1000), QStringLiteral("rev-1"), kStart)); }
};
Store& store() {
  static Store s;
  return s;
}

void RawStoreReadThread1000(benchmark::State& state) {
  LocalStore& s = store().store;
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(s.thread(kConversation)));
}
BENCHMARK(RawStoreReadThread1000)->Unit(benchmark::kMillisecond);

// What opening does before anything reaches the network.
void OpenCachedThread1000(benchmark::State& state) {
  LocalStore& s = store().store;
  const Strings strings(Language::en);
  const std::optional<Conversation> conversation = record();
  for (auto _ : state) {
    const std::shared_ptr<const CachedThread> cached = QCoro::waitFor(s.thread(kConversation));
    ThreadSync sync;
    sync.applyCached(*cached);
    ChatRowListModel model;
    model.apply(ChatThread::buildRows(sync.messages, conversation, {}, strings, kStart));
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["rows"] = double(ChatThread::buildRows(thread(1000), conversation, {}, strings, kStart).size());
}
BENCHMARK(OpenCachedThread1000)->Unit(benchmark::kMillisecond);

// The text frame the realtime server sends for one new message.
QString publication(int i) {
  const Message m = message(i);
  QJsonObject payload = JSON::encode(m).toObject();
  QJsonObject wire;
  for (auto it = payload.begin(); it != payload.end(); ++it) {
    QString key;
    for (QChar c : it.key())
      key += c.isUpper() ? QStringLiteral("_") + c.toLower() : QString(c);
    wire.insert(key, it.value());
  }
  const QJsonObject push{
      {QStringLiteral("push"),
       QJsonObject{{QStringLiteral("channel"), QStringLiteral("ws:ws:inbox")},
                   {QStringLiteral("pub"), QJsonObject{{QStringLiteral("data"),
                                                        QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                                                    {QStringLiteral("payload"), wire}}}}}}}};
  return QString::fromUtf8(QJsonDocument(push).toJson(QJsonDocument::Compact));
}

void RealtimeMessageToRows(benchmark::State& state) {
  // Nothing leaves the machine: the backend is a closed loopback port.
  AppBrand::overrideApiOrigin(QUrl(QStringLiteral("http://127.0.0.1:9")));
  MemorySessionStore session;
  AppModel::Options options;
  options.sessionStore = &session;
  auto app = std::make_unique<AppModel>(options);
  ChatInputs inputs;
  inputs.api = &app->api();
  inputs.client = &app->client();
  inputs.apiOwner = app.get();
  inputs.workspaceId = QStringLiteral("ws-bench");
  inputs.inboxEvents = &app->live()->inboxEvents;
  auto chat = ChatModel::make(inputs, kConversation, record(), std::make_shared<ChatOutbox>());
  chat->activate();
  int next = 0;
  auto deliver = [&](int i) {
    for (const CentrifugoFrame& frame : CentrifugoProtocol::parse(publication(i)))
      if (const std::optional<InboxEvent> e = CentrifugoProtocol::event(frame.data))
        app->live()->inboxEvents.send(*e);
  };
  const int length = int(state.range(0));
  for (; next < length; ++next) // the thread first
    deliver(next);
  int changes = 0;
  QObject::connect(chat->thread()->rowModel(), &QAbstractItemModel::rowsInserted, [&] { ++changes; });
  std::vector<double> latencies;
  QElapsedTimer pace;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    const int before = changes;
    deliver(next++);
    const double us = double(t.nsecsElapsed()) / 1000.0;
    if (changes == before)
      state.SkipWithError("the row model did not change");
    latencies.push_back(us);
    // 200 events per second: the rest of the 5 ms goes to the event loop.
    state.PauseTiming();
    pace.start();
    while (pace.nsecsElapsed() < 5'000'000 - qint64(us * 1000))
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.ResumeTiming();
  }
  std::sort(latencies.begin(), latencies.end());
  auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[size_t(q * double(latencies.size() - 1))]; };
  state.counters["p50_us"] = at(0.50);
  state.counters["p99_us"] = at(0.99);
  state.counters["max_us"] = latencies.empty() ? 0.0 : latencies.back();
  state.counters["rows"] = double(chat->thread()->rowModel()->rowCount());
  chat->close();
  chat.reset();
  QCoreApplication::processEvents();
  app.reset();
  AppBrand::overrideApiOrigin(QUrl());
}
BENCHMARK(RealtimeMessageToRows)
    ->ArgName("thread")
    ->Arg(0)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(500)
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
