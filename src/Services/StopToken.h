#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>
#include <memory>
#include <vector>

// Cooperative cancellation. A StopSource owns the flag; StopTokens observe it.
// Waits (Clock::sleep), network replies and pollers register a callback that runs
// once when stop is requested, or at once when it was requested already.

struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

class StopToken;

class StopSource {
public:
  StopSource();
  StopToken token() const;
  void requestStop();
  bool stopRequested() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

class StopCallback;

class StopToken {
public:
  StopToken() = default; // never stops
  bool stopRequested() const;
  bool stopPossible() const { return bool(state_); }
  // Throws Cancelled when stop was requested; call after every co_await.
  void throwIfStopped() const;
  // Runs `fn` once on stop (at once when already stopped). The callback is
  // removed when the returned handle is destroyed.
  [[nodiscard]] StopCallback onStop(std::function<void()> fn) const;

private:
  friend class StopSource;
  explicit StopToken(std::shared_ptr<StopSource::State> s) : state_(std::move(s)) {}
  std::shared_ptr<StopSource::State> state_;
};

class StopCallback {
public:
  StopCallback() = default;
  StopCallback(StopCallback&& o) noexcept;
  StopCallback& operator=(StopCallback&& o) noexcept;
  StopCallback(const StopCallback&) = delete;
  StopCallback& operator=(const StopCallback&) = delete;
  ~StopCallback();
  void reset();

private:
  friend class StopToken;
  std::weak_ptr<StopSource::State> state_;
  quint64 id_ = 0;
};
