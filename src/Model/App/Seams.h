#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/MediaConnection.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// What the application model needs of parts that other sections build. Each section
// installs its implementation on AppModel once it exists; until then the model behaves as
// if the section had nothing running.

// The one running call (the calls section's CallCoordinator): what the application model
// and the call desk need of it.
class CallControl {
public:
  virtual ~CallControl() = default;

  // The running call as a call-center desk call: its desk call id and the call record.
  struct DeskCall {
    QString callId;
    std::optional<CallSession> session;
  };

  // A call runs, or an accept request of a call-center call is in flight.
  virtual bool busy() const = 0;
  // The call-session id of the running call; none when no call runs (one in its pause after
  // the end is gone) or it has none.
  virtual std::optional<QString> currentSessionId() const = 0;
  // Ends a running call at once without waiting for the backend.
  virtual void hangUpForQuit() = 0;
  // Ends a running call and waits until the backend was told, 3 s at most.
  virtual QCoro::Task<void> hangUpBeforeSignOut() = 0;
  // Brings the running call's place to the front.
  virtual void showCallPage() = 0;
  // A call runs and has not ended yet (quitting then waits for its hang-up).
  virtual bool running() const { return busy(); }
  // Claims the accept of a call-center call: true (and answering set) when no call runs and
  // no accept is in flight; false changes nothing.
  virtual bool beginAnswering() { return !busy(); }
  // Clears (or sets) the claim of beginAnswering(); every accept sent clears it at its end.
  virtual void setAnswering(bool answering) {}
  // The backend accepted call-center call `callId`: that call joins the media room of
  // `accept.connect`, docked (a running call is only brought to the front). Clears the claim.
  virtual void joinAccepted(const CallAccept& accept, const std::optional<CallSession>& session,
                            const QString& callId) {}
  // The running call when it is a desk call.
  virtual std::optional<DeskCall> runningDeskCall() const { return std::nullopt; }
  // The backend has ended desk call `callId`: when it is the running call, leave its room and
  // release the microphone and camera at once.
  virtual void hangUpEnded(const QString& callId) {}
  // When desk call `callId` was the last call and it ended failed: the string key of the
  // sentence saying why (LiveCall::failureKey); none otherwise.
  virtual std::optional<QString> deskFailure(const QString& callId) const { return std::nullopt; }
};

// The application's windows (the frame's).
class WindowControl {
public:
  virtual ~WindowControl() = default;
  // Activates the application and brings the main window to the front, restoring a
  // minimised one or opening it again when it was closed.
  virtual void showMainWindow() = 0;
  // A main window is on screen or minimised (a hidden one does not count).
  virtual bool hasMainWindow() const = 0;
  // Opens the settings window (or brings it forward).
  virtual void showSettings() = 0;
};

// Why memory caches are asked to empty themselves.
enum class PurgeReason {
  signedOut,      // the local sign-out: every memory cache
  cacheCleared,   // the user cleared the local cache: every memory cache
  memoryPressure, // the system is short of memory: what is cheap to rebuild
};
