/*
 * Pairs two window signals to report one drawn frame. A synchronisation sets a flag, and the next
 * swap takes it and queues the report to this object's thread. A change of window or of waiting
 * drops the connections before new ones are made.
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

// Connected only while waiting, so the render thread reaches this object only then.
void FrameWaiter::watch() {
  if (!waiting_ || !window_)
    return;
  synced_ = false;
  watching_ << connect(
      window_, &QQuickWindow::afterSynchronizing, this, [this] { synced_ = true; }, Qt::DirectConnection);
  watching_ << connect(
      window_, &QQuickWindow::frameSwapped, this,
      [this] {
        if (synced_.exchange(false))
          QMetaObject::invokeMethod(this, &FrameWaiter::swapped, Qt::QueuedConnection);
      },
      Qt::DirectConnection);
  // An idle window may draw nothing by itself, so a frame is requested to end the wait.
  window_->update();
}

void FrameWaiter::unwatch() {
  for (const QMetaObject::Connection& c : watching_)
    disconnect(c);
  watching_.clear();
}

void FrameWaiter::swapped() {
  if (!waiting_ || watching_.isEmpty())
    return;
  unwatch();
  emit drawn();
}
