/*
 * Source, tokens and callback handles meet in one State behind a mutex. requestStop sets the flag
 * and takes the callback map out under the lock, then runs the callbacks unlocked, so that a
 * callback can itself call onStop or reset without a deadlock.
 */
#include "Services/StopToken.h"

#include <map>
#include <mutex>

struct StopSource::State {
  std::mutex mutex;
  bool stopped = false;
  // Ids start at 1; a handle with id 0 has nothing registered.
  quint64 nextId = 1;
  std::map<quint64, std::function<void()>> callbacks;
};

StopSource::StopSource() : state_(std::make_shared<State>()) {}

StopToken StopSource::token() const { return StopToken(state_); }

void StopSource::requestStop() {
  std::map<quint64, std::function<void()>> callbacks;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->stopped)
      return;
    state_->stopped = true;
    callbacks.swap(state_->callbacks);
  }
  for (auto& [id, fn] : callbacks)
    fn();
}

bool StopSource::stopRequested() const {
  std::lock_guard lock(state_->mutex);
  return state_->stopped;
}

bool StopToken::stopRequested() const {
  if (!state_)
    return false;
  std::lock_guard lock(state_->mutex);
  return state_->stopped;
}

void StopToken::throwIfStopped() const {
  if (stopRequested())
    throw Cancelled{};
}

StopCallback StopToken::onStop(std::function<void()> fn) const {
  StopCallback cb;
  if (!state_)
    return cb;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->stopped) {
      cb.state_ = state_;
      cb.id_ = state_->nextId++;
      state_->callbacks.emplace(cb.id_, std::move(fn));
      return cb;
    }
  }
  // Stopped already: fn runs on the caller's thread, outside the lock, and the returned handle is
  // empty.
  fn();
  return cb;
}

StopCallback::StopCallback(StopCallback&& o) noexcept : state_(std::move(o.state_)), id_(o.id_) {
  o.id_ = 0;
}

StopCallback& StopCallback::operator=(StopCallback&& o) noexcept {
  if (this != &o) {
    reset();
    state_ = std::move(o.state_);
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

StopCallback::~StopCallback() { reset(); }

void StopCallback::reset() {
  // The weak pointer lets a handle outlive the State; a second reset finds nothing to do.
  if (auto s = state_.lock()) {
    std::lock_guard lock(s->mutex);
    s->callbacks.erase(id_);
  }
  state_.reset();
  id_ = 0;
}
