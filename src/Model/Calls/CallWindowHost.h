#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class LiveCall;

// The window side of the calls, which the application frame implements with its QML
// windows. The coordinator decides (sizes, title, level, when to go full screen, widen or
// close); the frame only carries it out. Main thread only; coordinates are points with the
// origin at the top left.

// Told by the window about the user's doings. The window holds it weakly; the coordinator
// keeps it alive and detaches it before it closes a window itself.
struct CallWindowDelegate {
  // The user asked to close the window: true closes it, false keeps it open.
  std::function<bool()> shouldClose;
  // The window entered (true) or left (false) full screen.
  std::function<void(bool)> fullScreenChanged;
};

// One call window on screen.
class CallWindow {
public:
  virtual ~CallWindow() = default;
  virtual QRectF frame() const = 0;
  // Animated when asked; the window's size limits still apply.
  virtual void setFrame(const QRectF& frame, bool animate) = 0;
  virtual bool isFullScreen() const = 0;
  // Enters or leaves full screen; the delegate hears when it is done.
  virtual void toggleFullScreen() = 0;
  // Above other windows (true) or at the normal level.
  virtual void setFloating(bool floating) = 0;
  // Activates the application, makes the window key and brings it to the front.
  virtual void bringToFront() = 0;
  virtual void close() = 0;
  virtual void setDelegate(std::weak_ptr<CallWindowDelegate> delegate) = 0;
};

// What a call window is opened with.
struct CallWindowSpec {
  LiveCall* call = nullptr;       // the call whose view the window hosts
  QString identifier;             // "call"
  QString title;                  // "<name> — <Video call|Voice call>"
  QSizeF contentSize;             // 960 × 640 for video, 420 × 560 for voice
  QSizeF minimumContentSize;      // 560 × 400 for video, 360 × 460 for voice
  QSizeF minimumViewSize;         // the hosted view's own minimum, 320 × 400
  bool fullScreenPrimary = false; // video: a full-screen window of its own; voice: beside another
  bool floating = false;          // opens above other windows
  // Dark whatever the system appearance, transparent title bar, background sRGB (12, 14, 20);
  // not released when closed.
};

class CallWindowHost {
public:
  virtual ~CallWindowHost() = default;
  // Builds the window, centres it on its screen, shows it and brings it to the front.
  virtual std::shared_ptr<CallWindow> openWindow(const CallWindowSpec& spec) = 0;
  // Brings the main window to the front (reopening or de-miniaturising it).
  virtual void showMainWindow() = 0;
};
