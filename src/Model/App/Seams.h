#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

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
};

// Why memory caches are asked to empty themselves.
enum class PurgeReason {
  signedOut,      // the local sign-out: every memory cache
  cacheCleared,   // the user cleared the local cache: every memory cache
  memoryPressure, // the system is short of memory: what is cheap to rebuild
};
