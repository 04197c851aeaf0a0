/*
 * Turns the render thread's synchronisation signal into a single queued call on the main thread,
 * reconnecting whenever the window or the waiting flag changes.
 */
#include "FrameWaiter.h"

FrameWaiter::FrameWaiter(QObject* parent) : QObject(parent) {}

FrameWaiter::~FrameWaiter() { unwatch(); }

void FrameWaiter::setWindow(QQuickWindow* window) {
  if (window == window_)
    return;
  unwatch();
  window_ = window;
  emit windowChanged();
  watch();
}

void FrameWaiter::setWaiting(bool on) {
  if (on == waiting_)
    return;
  waiting_ = on;
  emit waitingChanged();
  unwatch();
  watch();
}

// Connected only while waiting.
void FrameWaiter::watch() {
  if (!waiting_ || !window_)
    return;
  told_ = false;
  watching_ << connect(
      window_, &QQuickWindow::afterSynchronizing, this,
      [this] {
        // Runs on the render thread, maybe for several frames before the queued call arrives; the
        // exchange lets the first one through.
        if (!told_.exchange(true))
          QMetaObject::invokeMethod(this, &FrameWaiter::synced, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  // An idle scene would otherwise draw no frame.
  window_->update();
}

void FrameWaiter::unwatch() {
  for (const QMetaObject::Connection& c : watching_)
    disconnect(c);
  watching_.clear();
}

void FrameWaiter::synced() {
  // The wait may have ended while the call was queued.
  if (!waiting_ || watching_.isEmpty())
    return;
  unwatch();
  emit drawn();
}
