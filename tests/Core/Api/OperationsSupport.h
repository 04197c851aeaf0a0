#pragma once

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "TestSupport.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaType>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace ops {

inline const QString kWorkspace = QStringLiteral("ws-demo");

// What an operation gave back, as text a table can hold: records and lists in their
// cache form, "none" for an absent value, "done" for an operation without a result.
template <class T> QString describe(const T& value) {
  if constexpr (std::is_same_v<T, LumoraAPI::ConversationList>) {
    return QStringLiteral("conversations ") + describe(value.conversations) +
           (value.etag ? QStringLiteral(" with etag") : QStringLiteral(" without etag"));
  } else if constexpr (std::is_same_v<T, ThreadPage>) {
    return describe(value.messages) + (value.isDelta ? QStringLiteral(" delta") : QStringLiteral(" full")) +
           QStringLiteral(" cursor ") + value.cursor.value_or(QStringLiteral("none"));
  } else if constexpr (std::is_same_v<T, LumoraAPI::ProfileMap>) {
    return QString::number(value.size()) + QStringLiteral(" profiles");
  } else if constexpr (std::is_same_v<T, QByteArray>) {
    return QString::number(value.size()) + QStringLiteral(" bytes");
  } else if constexpr (JSON::detail::IsOptional<T>::value) {
    return value ? describe(*value) : QStringLiteral("none");
  } else if constexpr (requires { JSON::detail::Codec<T>::encode(value); }) {
    const QByteArray wrapped = JSON::detail::serialize(JSON::encode(value));
    return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
  } else {
    return QStringLiteral("a result");
  }
}

template <class> struct TaskResult;
template <class T> struct TaskResult<QCoro::Task<T>> {
  using type = T;
};

// One operation of LumoraAPI with its arguments bound; it ends with its result described.
struct Op {
  std::function<QCoro::Task<QString>(LumoraAPI&)> run;
};

template <class F> Op op(F f) {
  return Op{[f](LumoraAPI& api) -> QCoro::Task<QString> {
    auto task = f(api);
    using R = typename TaskResult<decltype(task)>::type;
    if constexpr (std::is_void_v<R>) {
      co_await std::move(task);
      co_return QStringLiteral("done");
    } else {
      const R result = co_await std::move(task);
      co_return describe(result);
    }
  }};
}

using testing::run;

// The failure an operation ends with, or nothing.
inline std::exception_ptr failureOf(const Op& o, LumoraAPI& api) {
  try {
    run(o.run(api));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

using testing::apiErrorOf;

// "key:kind" for every key of a JSON object, sorted; kinds are string, bool, int, number,
// array, object and null. "-" when the request had no body at all.
inline QString bodyShape(const QByteArray& body) {
  if (body.isEmpty())
    return QStringLiteral("-");
  const QJsonDocument doc = QJsonDocument::fromJson(body);
  if (!doc.isObject())
    return QStringLiteral("not an object");
  QStringList parts;
  const QJsonObject o = doc.object();
  for (auto it = o.begin(); it != o.end(); ++it) {
    const QJsonValue v = it.value();
    QString kind;
    switch (v.type()) {
    case QJsonValue::String:
      kind = QStringLiteral("string");
      break;
    case QJsonValue::Bool:
      kind = QStringLiteral("bool");
      break;
    case QJsonValue::Double:
      kind = v.toDouble() == double(v.toInteger()) ? QStringLiteral("int") : QStringLiteral("number");
      break;
    case QJsonValue::Array:
      kind = QStringLiteral("array");
      break;
    case QJsonValue::Object:
      kind = QStringLiteral("object");
      break;
    default:
      kind = QStringLiteral("null");
    }
    parts.append(it.key() + QLatin1Char(':') + kind);
  }
  parts.sort();
  return parts.join(QLatin1Char(' '));
}

// A simulator, a transport signed in as the demo owner and the API over it.
class Harness {
public:
  Harness() {
    fx = std::make_unique<testing::SimFixture>();
    AppBrand::overrideApiOrigin(fx->origin());
    store = std::make_unique<MemorySessionStore>(fx->sim().issueToken(QStringLiteral("u-owner")));
    client = std::make_unique<ApiClient>(store.get(), std::nullopt, QStringLiteral("2.3.1"));
    api = std::make_unique<LumoraAPI>(*client);
  }
  ~Harness() {
    api.reset();
    client.reset();
    store.reset();
    fx.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }
  sim::BackendSim& sim() { return fx->sim(); }
  // Fresh demo data, no faults, an empty journal; the token stays valid.
  void reset() {
    sim().clearFaults();
    sim().clearJournal();
  }

  std::unique_ptr<testing::SimFixture> fx;
  std::unique_ptr<MemorySessionStore> store;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
};

} // namespace ops

Q_DECLARE_METATYPE(ops::Op)
