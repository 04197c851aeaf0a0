#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/MediaConnection.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

class AppModel;

// What the application model needs of parts that other sections build. Each section
// installs its implementation on AppModel once it exists; until then the model behaves as
// if the section had nothing running.

// The one running call (the calls section's CallCoordinator).
class CallControl {
public:
  virtual ~CallControl() = default;
  // A call runs, or an accept request of a call-center call is in flight.
  virtual bool busy() const = 0;
  // The call-center call id of the running call, when it is one.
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
  // Clears (or sets) the claim of beginAnswering().
  virtual void setAnswering(bool answering) {}
  // The backend accepted call-center call `callId`: that call joins its media room.
  virtual void joinAccepted(AppModel* app, const CallAccept& accept, const std::optional<CallSession>& session,
                            const QString& callId) {}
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
