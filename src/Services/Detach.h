#pragma once

#include "Services/Log.h"
#include "Services/StopToken.h"

#include <QPointer>
#include <QString>
#include <qcorotask.h>

#include <exception>
#include <memory>
#include <type_traits>
#include <utility>

// Fire-and-forget work with a guard. `detach(owner, area, body)` starts `body(guard)` at once and
// lets it run to its end with nobody awaiting it. The guard is a QPointer when the owner is a
// QObject and a weak_ptr when it is a shared object: the body checks it after every co_await and
// stops once the owner is gone. A cancellation ends the work silently; any other failure is
// logged as "[error] <area>: <description>" instead of vanishing with the task.
namespace detached {

template <typename Owner> struct Guard;

template <typename T> struct Guard<T*> {
  static_assert(std::is_base_of_v<QObject, T>, "a raw owner must be a QObject");
  using type = QPointer<T>;
  static type make(T* owner) { return QPointer<T>(owner); }
};

template <typename T> struct Guard<std::shared_ptr<T>> {
  using type = std::weak_ptr<T>;
  static type make(const std::shared_ptr<T>& owner) { return std::weak_ptr<T>(owner); }
};

template <typename G, typename Body> QCoro::Task<> run(G guard, QString area, Body body) {
  try {
    auto task = body(guard);
    co_await std::move(task);
  } catch (const Cancelled&) {
  } catch (const std::exception& e) {
    Log::failure(area, QString::fromUtf8(e.what()));
  }
}

// Whether the owner behind a guard is gone.
template <typename T> bool gone(const QPointer<T>& guard) { return guard.isNull(); }
template <typename T> bool gone(const std::weak_ptr<T>& guard) { return guard.expired(); }

} // namespace detached

// Awaits `task` on behalf of the owner behind `guard`: when the task ends after its owner has
// gone, the awaiting coroutine ends quietly (Cancelled, which detach and the models' runners
// swallow) instead of touching what is gone. This replaces a hand-written check after each
// await. Build it on its own line, then co_await it:
//   auto loading = guarded(self, api.contacts(ws, token));
//   const auto contacts = co_await std::move(loading);
template <typename G, typename T> QCoro::Task<T> guarded(G guard, QCoro::Task<T> task) {
  if constexpr (std::is_void_v<T>) {
    co_await task;
    if (detached::gone(guard))
      throw Cancelled();
  } else {
    T value = co_await task;
    if (detached::gone(guard))
      throw Cancelled();
    co_return value;
  }
}

namespace detached {
template <typename T> inline constexpr bool isTask = false;
template <typename T> inline constexpr bool isTask<QCoro::Task<T>> = true;
template <typename A>
using Awaited = typename QCoro::detail::awaitable_return_type<
    decltype(std::declval<QCoro::detail::TaskPromiseBase&>().await_transform(std::declval<A&>()))>::type;
} // namespace detached

// The same for anything else a coroutine awaits (a QFuture, a pending D-Bus call).
template <typename G, typename A>
requires(!detached::isTask<A>) QCoro::Task<detached::Awaited<A>> guarded(G guard, A awaitable) {
  if constexpr (std::is_void_v<detached::Awaited<A>>) {
    co_await awaitable;
    if (detached::gone(guard))
      throw Cancelled();
  } else {
    detached::Awaited<A> value = co_await awaitable;
    if (detached::gone(guard))
      throw Cancelled();
    co_return value;
  }
}

template <typename Owner, typename Body> void detach(const Owner& owner, const QString& area, Body body) {
  using G = detached::Guard<std::decay_t<Owner>>;
  detached::run<typename G::type, Body>(G::make(owner), area, std::move(body));
}
