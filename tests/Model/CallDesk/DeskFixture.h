#pragma once

// The call desk of a signed-in operator against the in-process simulator, on virtual time,
// with its lists under the item-model tester, and a stand-in for the live-calls coordinator.

#include "Model/App/SectionComposition.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "ModelHarness.h"

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace desk_testing {
using namespace model_testing;

inline const QString kCalls = QStringLiteral("/api/call-center/calls");
inline const QString kCallRoute = QStringLiteral("/api/call-center/calls/:id");

// Stands in for the running-call coordinator, which the calls section builds: it holds at
// most one call, refuses to answer while one runs, and records what the desk asked of it.
class FakeCoordinator final : public CallControl {
public:
  bool answering = false;
  std::optional<QString> running;
  std::optional<DeskCall> desk;
  int joins = 0;
  int endAnswers = 0;
  std::optional<CallAccept> lastAccept;
  std::optional<CallSession> lastCall;
  QStringList hungUp;

  bool busy() const override { return running || answering; }
  void hangUpForQuit() override {}
  QCoro::Task<void> hangUpBeforeSignOut() override { co_return; }
  void showCallPage() override {}
  bool beginAnswering() override {
    if (running || answering)
      return false;
    answering = true;
    return true;
  }
  void setAnswering(bool on) override {
    answering = on;
    endAnswers += !on;
  }
  void joinAccepted(const CallAccept& accept, const std::optional<CallSession>& call, const QString& callId) override {
    answering = false;
    ++joins;
    lastAccept = accept;
    lastCall = call;
    running = callId;
    desk = DeskCall{callId, call};
  }
  std::optional<QString> currentSessionId() const override { return running; }
  std::optional<DeskCall> runningDeskCall() const override { return desk; }
  void hangUpEnded(const QString& callId) override {
    hungUp.append(callId);
    if (running == callId) {
      running.reset();
      desk.reset();
    }
  }
  // The call went away in the media room (the caller hung up).
  void drop() {
    running.reset();
    desk.reset();
  }
};

struct Desk {
  Harness h{false};
  FakeCoordinator calls;
  std::unique_ptr<CallCenterModel> model;
  std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;

  ~Desk() {
    testers.clear();
    model.reset();
  }

  sim::BackendSim& sim() { return h.fixture.sim(); }

  // Signed in as `user` with the demo workspace open and the queue watched.
  bool open(const QString& user = kOwner) {
    h.storeSession(user);
    h.make();
    if (!h.start() || !h.waitFor([&] { return h.log().contains(QStringLiteral("[calls] watching queue, ")); }))
      return false;
    // The watcher's reads of active calls share the history's route; the desk needs none.
    QObject::disconnect(h.app->live()->callQueue(), &CallQueueWatcher::activeCallsRead, nullptr, nullptr);
    // Built unconnected under the item-model tester, then connected.
    model = std::make_unique<CallCenterModel>();
    for (QAbstractItemModel* list : std::initializer_list<QAbstractItemModel*>{
             model->queue()->rows(), model->queue()->history(), model->selection()->events(),
             model->selection()->notes(), model->selection()->previous()})
      testers.push_back(
          std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    model->setInputs(inputs());
    return true;
  }
  // What the shell gives the desk for the session as it is now.
  // The shell's inputs, with the fake call control as the running call.
  CallCenterInputs inputs() {
    CallCenterInputs in = callCenterInputs(*h.app);
    in.calls = &calls;
    return in;
  }

  // Requests of `method` to exactly `path`.
  int count(const QString& method, const QString& path) {
    int n = 0;
    for (const sim::JournalEntry& e : sim().journalFor(path))
      n += e.method == method && e.path == path;
    return n;
  }
  QString callPath(const QString& callId, const QString& action = QString()) {
    return kCalls + QLatin1Char('/') + callId + (action.isEmpty() ? QString() : QLatin1Char('/') + action);
  }
  void hold(const QString& method, const QString& pattern, int times = 1) {
    sim::Fault f;
    f.hold = true;
    f.times = times;
    sim().setFault(method, pattern, f);
  }
  void fail(const QString& method, const QString& pattern, int status, int times = 1) {
    sim::Fault f;
    f.status = status;
    f.times = times;
    sim().setFault(method, pattern, f);
  }

  // The queue watcher polls now and its answer has reached the desk.
  bool queuePolled() {
    const int before = h.requests(QStringLiteral("/api/call-center/queue"));
    h.app->live()->callQueue()->poller()->kick();
    if (!h.waitFor([&] { return h.requests(QStringLiteral("/api/call-center/queue")) > before; }))
      return false;
    for (int i = 0; i < 10; ++i)
      QTest::qWait(10);
    return true;
  }

  // A waiting entry's call began `seconds` before the virtual now.
  void waitingFor(const QString& callId, double seconds) {
    const QString at = h.time.clock.now().addMSecs(-qint64(seconds * 1000)).toString(Qt::ISODateWithMs);
    QJsonArray queue = sim().array(QStringLiteral("call_queue"));
    for (qsizetype i = 0; i < queue.size(); ++i) {
      QJsonObject e = queue.at(i).toObject();
      if (e.value(QStringLiteral("call_session_id")).toString() == callId) {
        e.insert(QStringLiteral("created_at"), at);
        queue[i] = e;
      }
    }
    sim().data(QStringLiteral("call_queue")) = queue;
  }

  QJsonObject callRecord(const QString& callId) {
    for (const QJsonValue& v : sim().array(QStringLiteral("calls")))
      if (v.toObject().value(QStringLiteral("id")).toString() == callId)
        return v.toObject();
    return {};
  }
  void patchCall(const QString& callId, const QJsonObject& fields) {
    QJsonArray calls = sim().array(QStringLiteral("calls"));
    for (qsizetype i = 0; i < calls.size(); ++i) {
      QJsonObject c = calls.at(i).toObject();
      if (c.value(QStringLiteral("id")).toString() != callId)
        continue;
      for (auto it = fields.begin(); it != fields.end(); ++it)
        c.insert(it.key(), it.value());
      calls[i] = c;
    }
    sim().data(QStringLiteral("calls")) = calls;
  }
};

} // namespace desk_testing
