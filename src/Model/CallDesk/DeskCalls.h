#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/MediaConnection.h"

#include <QString>

#include <optional>

class AppModel;

// What the call desk needs of the one running call. The desk model is given it; by default it
// is the calls section's coordinator (CoordinatorDeskCalls).
class DeskCalls {
public:
  virtual ~DeskCalls() = default;

  // The running call as a call-center desk call: its desk call id and the call record.
  struct DeskCall {
    QString callId;
    std::optional<CallSession> session;
  };

  // Claims the right to answer a queued call: false, changing nothing, while a call runs or
  // another answer is in flight; otherwise true with the answering flag set.
  virtual bool beginAnswering() = 0;
  // Clears the answering flag; the desk calls it at the end of every accept it sent.
  virtual void endAnswering() = 0;
  // The backend accepted desk call `callId`: builds its call from `call` and joins the
  // media room of `accept.connect`, docked (only brings a running call to the front when
  // one runs already). Clears the answering flag.
  virtual void joinAccepted(AppModel& app, const CallAccept& accept, const CallSession& call,
                            const QString& callId) = 0;
  // The call-session id of the running call; none when no call runs or it has none.
  virtual std::optional<QString> currentSessionId() const = 0;
  // The running call when it is a desk call.
  virtual std::optional<DeskCall> runningDeskCall() const = 0;
  // The backend has ended desk call `callId`: when it is the running call, leave its room
  // and release the microphone and camera at once.
  virtual void hangUpEnded(const QString& callId) = 0;
};
