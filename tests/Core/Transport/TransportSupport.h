/*
 * Lets tests call coroutine tasks synchronously, sort their failures and see what a network
 * session sent. run() drives a task in a nested event loop and rethrows its exception; failureOf()
 * turns that into a pointer for apiErrorOf() or isCancelled() to examine. RecordingSession sends
 * real requests and keeps a record of each.
 */
#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Config/AppBrand.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace transport {

// A real network access manager that remembers what it was asked to send.
class RecordingSession final : public QNetworkAccessManager {
public:
  struct Sent {
    QByteArray path;
    int transferTimeout = 0;
    // Becomes null when the reply is deleted; the error and finished fields are copied out so they
    // remain readable afterwards.
    QPointer<QNetworkReply> reply;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;
  };
  QList<Sent> sent;

  // Returns the first match or null. The pointer goes into the list, so a later request may
  // invalidate it.
  Sent* find(const QByteArray& pathPrefix) {
    for (Sent& s : sent)
      if (s.path.startsWith(pathPrefix))
        return &s;
    return nullptr;
  }

protected:
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    QNetworkReply* reply = QNetworkAccessManager::createRequest(op, request, data);
    // The slot keeps an index because appending can move the entries. Entries must therefore not
    // be removed while a reply is pending.
    const qsizetype index = sent.size();
    sent.append(Sent{request.url().path(QUrl::FullyEncoded).toUtf8(), request.transferTimeout(), reply});
    connect(reply, &QNetworkReply::finished, this, [this, index, reply] {
      sent[index].finished = true;
      sent[index].error = reply->error();
    });
    return reply;
  }
};

// Runs a task to its end in a nested event loop and passes its failure on (QCoro's own
// waitFor never returns when the task throws).
template <class T> T run(QCoro::Task<T> task) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  if constexpr (std::is_void_v<T>) {
    auto runner = [&]() -> QCoro::Task<void> {
      try {
        co_await std::move(task);
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      loop.quit();
    };
    auto running = runner();
    // The task may finish before the loop starts, and a quit() before exec() has no effect, so
    // entering the loop then would hang.
    if (!done)
      loop.exec();
    if (error)
      std::rethrow_exception(error);
  } else {
    // An optional spares T a default constructor.
    std::optional<T> result;
    auto runner = [&]() -> QCoro::Task<void> {
      try {
        result.emplace(co_await std::move(task));
      } catch (...) {
        error = std::current_exception();
      }
      done = true;
      loop.quit();
    };
    auto running = runner();
    if (!done)
      loop.exec();
    if (error)
      std::rethrow_exception(error);
    return std::move(*result);
  }
}

// The failure a task ends with (nothing when it succeeds).
template <class T> std::exception_ptr failureOf(QCoro::Task<T> task) {
  try {
    run(std::move(task));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Gives nothing both for success and for other exceptions, so an empty result does not prove
// success.
inline std::optional<ApiError> apiErrorOf(std::exception_ptr p) {
  if (!p)
    return std::nullopt;
  try {
    std::rethrow_exception(p);
  } catch (const ApiError& e) {
    return e;
  } catch (...) {
  }
  return std::nullopt;
}

inline bool isCancelled(std::exception_ptr p) {
  if (!p)
    return false;
  try {
    std::rethrow_exception(p);
  } catch (const Cancelled&) {
    return true;
  } catch (...) {
  }
  return false;
}

inline QString demoEmail() { return QStringLiteral("owner@demo.vantik.test"); }
inline QString demoPassword() { return QStringLiteral("vantik-demo"); }

} // namespace transport
