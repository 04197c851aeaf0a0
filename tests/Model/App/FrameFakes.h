/*
 * Fakes the running call and the windows with plain flags and counters that a test sets and reads
 * directly, and edits the simulated backend's JSON so that calls appear, move or finish. A
 * FakeCall goes from beginAnswering to joinAccepted to hangUpForQuit, and one object can go round
 * again. The free functions share the simulator's "call_queue" and "calls" arrays: they take a
 * copy, change it and store it back, and without that last step the backend would keep its old
 * rows. They don't touch a FakeCall, so a test that ends a call on the backend still sees the fake
 * running.
 */
#pragma once

// Stand-ins for the parts the frame and the calls section install on the model: the one
// running call and the windows.

#include "Model/App/Seams.h"
#include "TestSupport.h"

#include <QJsonArray>
#include <QJsonObject>

class FakeCall final : public CallControl {
public:
  bool running_ = false;
  bool answering = false;
  bool ended = false;
  std::optional<QString> sessionId;
  int hungUp = 0;
  int shownPage = 0;
  QStringList joined; // call ids handed to joinAccepted

  // An answer in progress counts as busy before any call exists; a call that has ended doesn't,
  // even though running_ stays true.
  bool busy() const override { return (running_ && !ended) || answering; }
  bool running() const override { return running_ && !ended; }
  // Keeps returning the id after a hang-up, because that sets ended and leaves running_ alone:
  // running() is then false while the id can still be read.
  std::optional<QString> currentSessionId() const override { return running_ ? sessionId : std::nullopt; }
  void hangUpForQuit() override {
    // The guard counts a call's hang-up once: quitting after a sign-out that already hung up
    // leaves hungUp at 1.
    if (running_ && !ended) {
      ++hungUp;
      ended = true;
    }
  }
  // Has nothing to wait for, so the hang-up is done and counted by the time the caller gets the
  // task.
  QCoro::Task<void> hangUpBeforeSignOut() override {
    hangUpForQuit();
    co_return;
  }
  void showCallPage() override { ++shownPage; }
  bool beginAnswering() override {
    // A second attempt fails until joinAccepted or setAnswering(false) clears the first, and fails
    // during a running call too.
    if (busy())
      return false;
    answering = true;
    return true;
  }
  void setAnswering(bool on) override { answering = on; }
  void joinAccepted(const CallAccept&, const std::optional<CallSession>&, const QString& callId) override {
    // Ends the answering step and clears ended, so the fake can carry another call after a
    // hang-up. The session id comes from callId alone; the other two arguments are ignored.
    answering = false;
    joined << callId;
    running_ = true;
    ended = false;
    sessionId = callId;
  }
};

class FakeWindows final : public WindowControl {
public:
  bool visible = true;
  int shownMain = 0;
  int shownSettings = 0;
  void showMainWindow() override {
    ++shownMain;
    visible = true;
  }
  bool hasMainWindow() const override { return visible; }
  void showSettings() override { ++shownSettings; }
};

namespace model_testing {

// A caller waiting in the demo workspace's queue since `createdAt`, with a call of its own.
inline void callerWaits(sim::BackendSim& sim, const QString& callId, const QDateTime& createdAt) {
  const QString at = createdAt.toString(Qt::ISODate);
  QJsonArray queue = sim.array(QStringLiteral("call_queue"));
  // The queue entry and the call row are tied by call_session_id: for callId "c1" the entry is
  // "q-c1" and points at the row "c1".
  queue.append(QJsonObject{{QStringLiteral("id"), QStringLiteral("q-") + callId},
                           {QStringLiteral("call_session_id"), callId},
                           {QStringLiteral("state"), QStringLiteral("queued")},
                           {QStringLiteral("channel"), QStringLiteral("voice")},
                           {QStringLiteral("priority"), 0},
                           {QStringLiteral("created_at"), at}});
  sim.data(QStringLiteral("call_queue")) = queue;
  QJsonArray calls = sim.array(QStringLiteral("calls"));
  calls.append(QJsonObject{{QStringLiteral("id"), callId},
                           {QStringLiteral("workspace_id"), QStringLiteral("ws-demo")},
                           {QStringLiteral("state"), QStringLiteral("queued")},
                           {QStringLiteral("call_type"), QStringLiteral("voice")},
                           {QStringLiteral("visitor_name"), QStringLiteral("Caller ") + callId},
                           {QStringLiteral("created_at"), at}});
  sim.data(QStringLiteral("calls")) = calls;
}

// Nobody waits in the queue.
inline void emptyQueue(sim::BackendSim& sim) { sim.data(QStringLiteral("call_queue")) = QJsonArray(); }

// Takes the caller out of the queue but leaves the row in "calls" as it was, still in state
// "queued" after callerWaits.
inline void callerLeaves(sim::BackendSim& sim, const QString& callId) {
  QJsonArray queue = sim.array(QStringLiteral("call_queue"));
  // Runs from the back, so removing an entry doesn't shift the ones still to be checked.
  for (qsizetype i = queue.size() - 1; i >= 0; --i)
    if (queue.at(i).toObject().value(QStringLiteral("call_session_id")) == callId)
      queue.removeAt(i);
  sim.data(QStringLiteral("call_queue")) = queue;
}

// An active call of the demo workspace assigned to `agent`, handed over by `from`.
inline void callHandedOver(sim::BackendSim& sim, const QString& callId, const QString& agent,
                           const std::optional<QString>& from) {
  QJsonArray calls = sim.array(QStringLiteral("calls"));
  // The first existing row supplies the fields that aren't overwritten below.
  QJsonObject copy = calls.first().toObject();
  copy.insert(QStringLiteral("id"), callId);
  copy.insert(QStringLiteral("state"), QStringLiteral("active"));
  copy.insert(QStringLiteral("workspace_id"), QStringLiteral("ws-demo"));
  copy.insert(QStringLiteral("visitor_name"), QStringLiteral("Caller ") + callId);
  copy.insert(QStringLiteral("assigned_agent_id"), agent);
  // Writes an explicit null when nobody handed the call over, so a value copied from the first row
  // can't remain.
  copy.insert(QStringLiteral("transfer_from_agent_id"), from ? QJsonValue(*from) : QJsonValue());
  calls.append(copy);
  sim.data(QStringLiteral("calls")) = calls;
}

// The row stays in the list with its state changed; an unknown id changes nothing.
inline void callEnds(sim::BackendSim& sim, const QString& callId) {
  QJsonArray calls = sim.array(QStringLiteral("calls"));
  for (qsizetype i = 0; i < calls.size(); ++i)
    if (calls.at(i).toObject().value(QStringLiteral("id")) == callId) {
      QJsonObject c = calls.at(i).toObject();
      c.insert(QStringLiteral("state"), QStringLiteral("ended"));
      calls.replace(i, c);
    }
  sim.data(QStringLiteral("calls")) = calls;
}

} // namespace model_testing
