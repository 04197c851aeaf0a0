#pragma once

// A signed-in application model with the call coordinator, against the in-process
// simulator and its simulated media room, on virtual time.

#include "Model/App/SectionComposition.h"
#include "Model/Calls/CallCoordinator.h"
#include "ModelHarness.h"
#include "SimMediaRoom.h"
#include "simroom/SimRoomServer.h"

#include <QJsonArray>
#include <QJsonObject>

namespace call_testing {

using namespace model_testing;

inline const QString kConversation = QStringLiteral("c-1001");
inline const QString kDeskCall = QStringLiteral("call-2101"); // offered to the owner in the demo queue

inline Conversation conversation(const QString& id = kConversation) {
  Conversation c;
  c.id = id;
  c.workspaceId = kWs;
  c.status = QStringLiteral("open");
  c.contacts = ConversationContact{QStringLiteral("Maryam Rahimi"), std::nullopt, std::nullopt, std::nullopt};
  return c;
}

inline QJsonObject read(const QString& status, const QJsonValue& session = QJsonValue::Undefined) {
  QJsonObject o{{QStringLiteral("status"), status}};
  if (!session.isUndefined())
    o.insert(QStringLiteral("call_session_id"), session);
  return o;
}

struct CallHarness : Harness {
  testing::SimMediaPlatform media;
  CallCoordinator coordinator{nullptr};
  sim::SimRoomServer* rooms = sim::SimRoomServer::of(fixture.sim());

  CallHarness() : Harness(false) { coordinator.setMediaPlatform(&media); }
  ~CallHarness() {
    if (app && app->callControl() == &coordinator)
      app->setCallControl(nullptr);
    // Let a call that is still on end, tell the server and leave its room.
    if (coordinator.call()) {
      coordinator.hangUpForQuit();
      pass(6);
    }
    testing::settle(20);
  }

  bool signIn(const QString& user = kOwner) {
    storeSession(user);
    make();
    coordinator.setInputs(callInputs(*app));
    app->setCallControl(&coordinator);
    if (!start())
      return false;
    pass(1);
    fixture.sim().clearJournal();
    markLog();
    return true;
  }

  // Virtual time in small steps, each followed by a quiet event loop (the requests under
  // way answered), so that counts of requests over time are exact.
  void tick(double seconds, double step = 0.1) {
    for (double t = 0; t < seconds - 1e-9; t += step) {
      testing::advance(time.clock, std::min(step, seconds - t), step);
      quiesce();
    }
  }

  // tick() until `done`, for at most `maxSeconds` of virtual time.
  bool tickUntil(const std::function<bool()>& done, double maxSeconds, double step = 0.1) {
    for (double t = 0; !done() && t < maxSeconds - 1e-9; t += step)
      tick(step, step);
    return done();
  }

  LiveCall* call() const { return coordinator.call().get(); }
  std::shared_ptr<LiveCall> held() const { return coordinator.call(); }

  // The next conversation call's invitation reads, in order (the last one stays).
  void script(const QJsonArray& reads) {
    QJsonArray scripts = fixture.sim().array(QStringLiteral("call_invitation_scripts"));
    scripts.append(reads);
    fixture.sim().data(QStringLiteral("call_invitation_scripts")) = scripts;
  }
  void startCall(const QString& channel = QStringLiteral("audio"), const QString& conversationId = kConversation) {
    coordinator.start(conversation(conversationId), channel);
  }
  // A conversation call whose visitor joins at once as session `session`.
  bool joinedCall(const QString& session, const QString& channel = QStringLiteral("audio")) {
    script(QJsonArray{read(QStringLiteral("joined"), session)});
    startCall(channel);
    return waitFor([&] { return call() && call()->phase().stage == CallPhase::Stage::connected; });
  }
  // A call-center call accepted on the server and handed to the coordinator.
  bool deskCall(const QString& callId = kDeskCall) {
    if (!coordinator.beginAnswering())
      return false;
    auto accepting = app->api().acceptCall(kWs, callId);
    const std::optional<CallAccept> accept = resultOf(std::move(accepting));
    if (!accept)
      return false;
    auto detail = app->api().callDetail(kWs, callId);
    const std::optional<CallDetail> d = resultOf(std::move(detail));
    coordinator.joinAccepted(*accept, d ? std::optional<CallSession>(d->call) : std::nullopt, callId);
    return call() != nullptr;
  }
  bool connected() {
    return waitFor([&] { return call() && call()->phase().stage == CallPhase::Stage::connected; });
  }
  QString room() const {
    return sim::SimRoomServer::roomOf(call() ? call()->sessionId().value_or(QString()) : QString());
  }

  int count(const QString& method, const QString& pathPrefix) {
    int n = 0;
    for (const sim::JournalEntry& e : fixture.sim().journalFor(pathPrefix))
      n += e.method == method;
    return n;
  }
  int invitationReads() { return count(QStringLiteral("GET"), QStringLiteral("/api/call-invitations/")); }
  // Lines of the log since the mark that begin with `prefix`.
  QStringList lines(const QString& prefix) {
    QStringList out;
    for (const QString& l : log().split(QLatin1Char('\n'))) {
      const qsizetype blank = l.indexOf(QLatin1Char(' '));
      if (blank > 0 && l.mid(blank + 1).startsWith(prefix))
        out << l.mid(blank + 1);
    }
    return out;
  }
};

} // namespace call_testing
