#pragma once

#include "Services/Clock.h"

#include <QUuid>

#include <functional>
#include <map>
#include <memory>

// In-process publish/subscribe of one kind of event, on the main thread.
// A subscription lasts as long as its Token; releasing the token removes the handler
// shortly afterwards (on the main thread's event loop).
class SignalToken {
public:
  explicit SignalToken(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
  SignalToken(const SignalToken&) = delete;
  SignalToken& operator=(const SignalToken&) = delete;
  ~SignalToken() {
    if (cancel_)
      postToMain(std::move(cancel_));
  }

private:
  std::function<void()> cancel_;
};

template <typename T>
class Signal {
public:
  using Handler = std::function<void(const T&)>;
  using Token = std::shared_ptr<SignalToken>;

  Signal() : handlers_(std::make_shared<Map>()) {}
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  [[nodiscard]] Token subscribe(Handler handler) {
    const QUuid id = QUuid::createUuid();
    handlers_->emplace(id, std::move(handler));
    std::weak_ptr<Map> weak = handlers_;
    return std::make_shared<SignalToken>([weak, id] {
      if (auto map = weak.lock())
        map->erase(id);
    });
  }

  // Calls the handlers registered when the send begins.
  void send(const T& value) const {
    const Map snapshot = *handlers_;
    for (const auto& [id, handler] : snapshot)
      handler(value);
  }

  int subscriberCount() const { return int(handlers_->size()); }

private:
  using Map = std::map<QUuid, Handler>;
  std::shared_ptr<Map> handlers_;
};
