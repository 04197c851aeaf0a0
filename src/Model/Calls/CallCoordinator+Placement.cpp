/*
 * Moves the running call between its docked place and a window obtained from the host through
 * windows_. popOut() opens the window and dockBack() gives it up, keeping presentation_, window_
 * and windowDelegate_ in step. Steps that have to follow a full-screen change run later through
 * after(), by which time the window may have been given up.
 */
#include "Model/Calls/CallCoordinator.h"
#include "Model/Common/Changed.h"
#include "Services/Clock.h"

// Where the running call shows when it is not docked: its own window, full screen, kept on
// top, widened while a side panel is open, and closed (leaving full screen first).

namespace {
const QSizeF kVideoSize(960, 640);
const QSizeF kVoiceSize(420, 560);
const QSizeF kVideoMinimum(560, 400);
const QSizeF kVoiceMinimum(360, 460);
const QSizeF kViewMinimum(320, 400);

// Runs the step once after the delay without blocking the caller. Nothing here cancels it, so a
// step must hold what it uses or check that it still exists.
void after(double seconds, std::function<void()> step) {
  CallTask::start([seconds, step](StopToken) -> QCoro::Task<void> {
    co_await Clock::shared().sleep(seconds);
    step();
  });
}
} // namespace

QString CallCoordinator::windowTitle(const LiveCall& call, const Strings& strings) {
  return call.name() + QStringLiteral(" \u2014 ") +
         strings.get(call.isVideo() ? QStringLiteral("videoCall") : QStringLiteral("voiceCall"));
}

// Fills window_ and windowDelegate_ only on success and leaves presentation_ to the caller. It
// reads inputs_.strings unchecked, so the caller must have tested it, as popOut() does.
bool CallCoordinator::openWindow(LiveCall& call) {
  if (!windows_)
    return false;
  const bool video = call.isVideo();
  CallWindowSpec spec;
  spec.call = &call;
  spec.identifier = QStringLiteral("call");
  spec.title = windowTitle(call, inputs_.strings());
  spec.contentSize = video ? kVideoSize : kVoiceSize;
  spec.minimumContentSize = video ? kVideoMinimum : kVoiceMinimum;
  spec.minimumViewSize = kViewMinimum;
  spec.fullScreenPrimary = video;
  spec.floating = isFloating_;
  std::shared_ptr<CallWindow> window = windows_->openWindow(spec);
  if (!window)
    return false;
  auto delegate = std::make_shared<CallWindowDelegate>();
  QPointer<CallCoordinator> self(this);
  delegate->fullScreenChanged = [self](bool on) {
    if (self)
      self->setFullScreen(on);
  };
  // The call is held weakly so that the delegate does not prolong its life. True lets the window
  // close, which happens once the coordinator or the call is gone or the call has ended.
  delegate->shouldClose = [self, weak = call.weak_from_this()] {
    auto held = weak.lock();
    if (!self || !held || held->ended())
      return true;
    // The close button never ends a running call: it goes back to its docked place.
    self->dockBack();
    return false;
  };
  window->setDelegate(delegate);
  window_ = window;
  windowDelegate_ = delegate;
  window->bringToFront();
  return true;
}

void CallCoordinator::popOut() {
  if (!call_ || presentation_ != Presentation::docked || !inputs_.strings)
    return;
  // Windowed only once the host gave a window; without one the call stays docked.
  if (openWindow(*call_))
    setPresentation(Presentation::window);
}

void CallCoordinator::dockBack() {
  if (presentation_ != Presentation::window)
    return;
  setPresentation(Presentation::docked);
  narrowWidth_.reset();
  // Reset by hand, because the delegate that reports full-screen changes is detached just below.
  setFullScreen(false);
  // The members are emptied and the delegate detached before the close, so that closing the window
  // does not lead back into shouldClose and dockBack().
  std::shared_ptr<CallWindow> old = std::exchange(window_, nullptr);
  windowDelegate_.reset();
  if (old)
    old->setDelegate({});
  close(old);
  showCallPage();
}

void CallCoordinator::toggleFullScreen() {
  if (presentation_ == Presentation::window) {
    if (window_)
      window_->toggleFullScreen();
    return;
  }
  popOut();
  QPointer<CallCoordinator> self(this);
  // The new window gets kFullScreenStep before it is toggled. window_ is tested again then, since
  // popOut() may have got no window or the call may have been docked back meanwhile.
  after(kFullScreenStep, [self] {
    if (self && self->window_)
      self->window_->toggleFullScreen();
  });
}

void CallCoordinator::setFloating(bool floating) {
  // The choice is kept even without a window; openWindow() applies it to the next one.
  if (assignChanged(isFloating_, floating))
    emit isFloatingChanged();
  if (window_)
    window_->setFloating(floating);
}

void CallCoordinator::fitSidePanel(bool opening) {
  if (!window_ || window_->isFullScreen())
    return;
  const QRectF f = window_->frame();
  const double w = f.width();
  if (opening) {
    if (w >= kSidePanelWidth)
      return;
    // The old width is remembered for the closing of the panel. A window that was already wide
    // enough returns above and records nothing.
    narrowWidth_ = w;
    window_->setFrame(QRectF(f.x() - (kSidePanelWidth - w) / 2, f.y(), kSidePanelWidth, f.height()), true);
    return;
  }
  if (!narrowWidth_)
    return;
  // Taking the width out makes the narrowing happen once per widening. Half the difference goes to
  // each side: a window 1000 wide at x 100 with 420 remembered moves to x 390.
  const double n = *std::exchange(narrowWidth_, std::nullopt);
  window_->setFrame(QRectF(f.x() + (w - n) / 2, f.y(), n, f.height()), true);
}

void CallCoordinator::close(std::shared_ptr<CallWindow> window) {
  if (!window)
    return;
  if (!window->isFullScreen()) {
    window->close();
    return;
  }
  window->toggleFullScreen();
  // The step holds the window by shared pointer, so it lives until the delayed close even though
  // window_ is already empty.
  after(kCloseStep, [window] { window->close(); });
}
