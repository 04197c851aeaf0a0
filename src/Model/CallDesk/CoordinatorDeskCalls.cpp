/*
 * Passes the desk's requests on to the one CallCoordinator, which holds the running call and the
 * answering flag. Nothing is stored here but the reference, so the coordinator must outlive this
 * object.
 */
#include "Model/CallDesk/CoordinatorDeskCalls.h"

#include "Model/Calls/CallCoordinator.h"

CoordinatorDeskCalls::CoordinatorDeskCalls(CallCoordinator& coordinator) : coordinator_(coordinator) {}

CoordinatorDeskCalls& CoordinatorDeskCalls::shared() {
  // Built on first use and bound to the shared coordinator from then on.
  static CoordinatorDeskCalls calls(CallCoordinator::shared());
  return calls;
}

bool CoordinatorDeskCalls::beginAnswering() { return coordinator_.beginAnswering(); }

void CoordinatorDeskCalls::endAnswering() { coordinator_.setAnswering(false); }

void CoordinatorDeskCalls::joinAccepted(AppModel& app, const CallAccept& accept, const CallSession& call,
                                        const QString& callId) {
  coordinator_.joinAccepted(&app, accept, call, callId);
}

std::optional<QString> CoordinatorDeskCalls::currentSessionId() const {
  // running() is tested first because call() is dereferenced right after it.
  return coordinator_.running() ? coordinator_.call()->sessionId() : std::nullopt;
}

std::optional<DeskCalls::DeskCall> CoordinatorDeskCalls::runningDeskCall() const {
  if (!coordinator_.running() || !coordinator_.call()->desk())
    return std::nullopt;
  const LiveCallDesk& desk = *coordinator_.call()->desk();
  // The id and the record are copied out, so the result stays valid after the call is gone.
  return DeskCall{desk.callId, desk.session};
}

void CoordinatorDeskCalls::hangUpEnded(const QString& callId) {
  // The id check keeps a late report about one call from ending another.
  if (coordinator_.running() && coordinator_.call()->deskCallId() == callId)
    coordinator_.call()->hangUp();
}
