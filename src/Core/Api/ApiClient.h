#pragma once

#include "Core/Api/ApiError.h"
#include "Core/Api/JSON.h"
#include "Core/Api/Records/Session.h"
#include "Services/SessionStore.h"
#include "Services/StopToken.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QNetworkAccessManager;

// One query pair; an absent value drops the pair, an empty one is sent as "name=".
struct QueryItem {
  QString name;
  std::optional<QString> value;
  QueryItem(QString n, std::optional<QString> v) : name(std::move(n)), value(std::move(v)) {}
  QueryItem(QString n, const char* v) : name(std::move(n)), value(QString::fromUtf8(v)) {}
  QueryItem(QString n, const QString& v) : name(std::move(n)), value(v) {}
};
// Up to eight pairs, without an initializer list, which a coroutine frame cannot hold
// (ARCHITECTURE.md, "Coroutines with g++ 12").
struct Query : QList<QueryItem> {
  Query() = default;
  Query(QueryItem a) { append(std::move(a)); }
  Query(QueryItem a, QueryItem b) : Query(std::move(a)) { append(std::move(b)); }
  Query(QueryItem a, QueryItem b, QueryItem c) : Query(std::move(a), std::move(b)) { append(std::move(c)); }
  Query(QueryItem a, QueryItem b, QueryItem c, QueryItem d) : Query(std::move(a), std::move(b), std::move(c)) {
    append(std::move(d));
  }
  Query(QueryItem a, QueryItem b, QueryItem c, QueryItem d, QueryItem e)
      : Query(std::move(a), std::move(b), std::move(c), std::move(d)) {
    append(std::move(e));
  }
  Query(QueryItem a, QueryItem b, QueryItem c, QueryItem d, QueryItem e, QueryItem f)
      : Query(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e)) {
    append(std::move(f));
  }
  Query(QueryItem a, QueryItem b, QueryItem c, QueryItem d, QueryItem e, QueryItem f, QueryItem g)
      : Query(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f)) {
    append(std::move(g));
  }
  Query(QueryItem a, QueryItem b, QueryItem c, QueryItem d, QueryItem e, QueryItem f, QueryItem g, QueryItem h)
      : Query(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g)) {
    append(std::move(h));
  }
};

struct Body;

// A body value: absent (the key is left out), a JSON value (jsonNull survives as null), or
// a nested dictionary that is cleaned the same way.
class BodyValue {
public:
  BodyValue() = default;
  BodyValue(std::nullopt_t) {}
  BodyValue(const QJsonValue& v) : json_(v), present_(true) {}
  BodyValue(const QString& v) : BodyValue(QJsonValue(v)) {}
  BodyValue(const char* v) : BodyValue(QJsonValue(QString::fromUtf8(v))) {}
  BodyValue(bool v) : BodyValue(QJsonValue(v)) {}
  BodyValue(int v) : BodyValue(QJsonValue(v)) {}
  BodyValue(qint64 v) : BodyValue(QJsonValue(v)) {}
  BodyValue(double v) : BodyValue(QJsonValue(v)) {}
  BodyValue(const QJsonArray& v) : BodyValue(QJsonValue(v)) {}
  BodyValue(const QJsonObject& v) : BodyValue(QJsonValue(v)) {}
  BodyValue(const Body& nested);
  template <class T> BodyValue(const std::optional<T>& v) {
    if (v)
      *this = BodyValue(*v);
  }

  bool isAbsent() const { return !present_; }
  // The cleaned JSON form; undefined when absent.
  QJsonValue cleaned() const;

private:
  QJsonValue json_;
  std::shared_ptr<const Body> nested_;
  bool present_ = false;
};

struct BodyEntry {
  QString key;
  BodyValue value;
  BodyEntry(QString k, BodyValue v) : key(std::move(k)), value(std::move(v)) {}
};

// The JSON body of a request: keys to optional values, cleaned before sending. Written
// Body{{"key", value}, ...} with up to twelve entries, without an initializer list (see Query).
struct Body {
  QList<BodyEntry> entries;
  Body() = default;
  Body(BodyEntry a) { add(std::move(a)); }
  Body(BodyEntry a, BodyEntry b) { add(std::move(a), std::move(b)); }
  Body(BodyEntry a, BodyEntry b, BodyEntry c) { add(std::move(a), std::move(b), std::move(c)); }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d) {
    add(std::move(a), std::move(b), std::move(c), std::move(d));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f, BodyEntry g) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f, BodyEntry g, BodyEntry h) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g), std::move(h));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f, BodyEntry g, BodyEntry h,
       BodyEntry i) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g), std::move(h),
        std::move(i));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f, BodyEntry g, BodyEntry h,
       BodyEntry i, BodyEntry j) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g), std::move(h),
        std::move(i), std::move(j));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f, BodyEntry g, BodyEntry h,
       BodyEntry i, BodyEntry j, BodyEntry k) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g), std::move(h),
        std::move(i), std::move(j), std::move(k));
  }
  Body(BodyEntry a, BodyEntry b, BodyEntry c, BodyEntry d, BodyEntry e, BodyEntry f, BodyEntry g, BodyEntry h,
       BodyEntry i, BodyEntry j, BodyEntry k, BodyEntry l) {
    add(std::move(a), std::move(b), std::move(c), std::move(d), std::move(e), std::move(f), std::move(g), std::move(h),
        std::move(i), std::move(j), std::move(k), std::move(l));
  }
  void set(const QString& key, BodyValue value) { entries.append(BodyEntry(key, std::move(value))); }
  QJsonObject cleaned() const;

private:
  template <class... E> void add(E&&... e) { (entries.append(std::forward<E>(e)), ...); }
};

// The value that is sent as JSON null (an absent value removes its key instead).
inline const QJsonValue jsonNull{QJsonValue::Null};

// The one HTTPS transport of the backend's JSON API under "/api/". Lives on the main thread.
class ApiClient {
public:
  using Headers = QList<QPair<QByteArray, QByteArray>>;

  // Ceilings on one answer's body; past them the request fails as transport and what was
  // read is dropped. Byte downloads: 25 MiB, the largest file the service takes from a
  // sender. JSON answers: 16 MiB, far above any answer of the API (a thread page or the
  // visitor map holds a few hundred KiB), since a parsed document takes several times its
  // text.
  static constexpr qint64 maxDownloadBytes = 26'214'400;
  static constexpr qint64 maxAnswerBytes = 16'777'216;
  // The time-out of a request is its silence limit; the whole exchange gets this many
  // times as long, so a trickling answer cannot hold it open.
  static constexpr double deadlineFactor = 3;

  struct Upload {
    QByteArray data;
    QByteArray contentType;
  };

  // One request of the primitive exchange.
  struct Exchange {
    QString method = QStringLiteral("GET");
    QString path; // percent-encoded, beginning with "/api/"
    Query query;
    std::optional<Body> body;
    double timeout = 20;
    qint64 maxBytes = maxAnswerBytes;
    std::optional<Upload> upload;
    Headers headers;
    bool accept304 = false;

    // A POST of `path` with an optional JSON body and query.
    static Exchange post(QString path, std::optional<Body> body = std::nullopt, Query query = {}) {
      Exchange e;
      e.method = QStringLiteral("POST");
      e.path = std::move(path);
      e.query = std::move(query);
      e.body = std::move(body);
      return e;
    }
  };

  struct Answer {
    QByteArray data;
    int status = 0;
    Headers headers;
    // Case-insensitive; none when missing.
    std::optional<QByteArray> header(QByteArrayView name) const;
  };

  // The answer of a conditional GET.
  struct Conditional {
    QByteArray data;
    std::optional<QString> etag;
    bool notModified = false;
  };

  // What the origins endpoint answers; every field optional.
  struct PlatformOrigins {
    std::optional<QString> apiBaseUrl;
    std::optional<QString> supportUrl;
    std::optional<QString> helpCenterUrl;
    std::optional<QString> publicBaseUrl;
    static constexpr auto fields() {
      return std::tuple{JSON::optional("apiBaseUrl", &PlatformOrigins::apiBaseUrl),
                        JSON::optional("supportUrl", &PlatformOrigins::supportUrl),
                        JSON::optional("helpCenterUrl", &PlatformOrigins::helpCenterUrl),
                        JSON::optional("publicBaseUrl", &PlatformOrigins::publicBaseUrl)};
    }
    VANTIK_RECORD(PlatformOrigins)
  };

  // `origin`: the origin remembered in the preferences, used only when the service owns
  // it. `session`: a network access manager to use instead of the transport's own.
  ApiClient(SessionStore* store, std::optional<QUrl> origin, QString appVersion,
            QNetworkAccessManager* session = nullptr);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  static QUrl defaultOrigin();
  // "Mozilla/5.0 (X11; Linux <arch>; <system> <major>_<minor>) VantikMac/<version>"
  static QString makeUserAgent(const QString& appVersion);
  // RFC 3986 unreserved characters stay, everything else is %XX of its UTF-8 bytes.
  static QString percentEncode(QStringView text);
  // The query as sent: "a=1&q=", absent values dropped; empty when nothing remains.
  static QByteArray encodeQuery(const Query& query);
  // Throws the transport failure "bad url <path>" for a path that is never sent: one not
  // under "/api/", or one with a "." or ".." segment, which an id of dots makes and which
  // would move the request, token and all, to another endpoint.
  static void checkPath(const QString& path);

  const QUrl& origin() const { return origin_; }
  const QString& userAgent() const { return userAgent_; }
  SessionStore* store() const { return store_; }
  // Run on a 401 while the token sent is still the stored one.
  void setOnUnauthorized(std::function<void()> hook) { onUnauthorized_ = std::move(hook); }
  // Run on the first answer from the server, whatever its status, after a request could not
  // reach it: the link is back.
  void setOnReachable(std::function<void()> hook) { onReachable_ = std::move(hook); }

  // The primitive under every request. Throws ApiError, Cancelled, KeychainError.
  QCoro::Task<Answer> exchange(Exchange request, StopToken stop = {});
  // The exchange with its answer dropped unread: any 2xx status completes it.
  QCoro::Task<void> perform(Exchange request, StopToken stop = {});
  // The raw body of a GET (60 s).
  QCoro::Task<QByteArray> bytes(QString path, StopToken stop = {});
  QCoro::Task<Conditional> conditionalGet(QString path, Query query, std::optional<QString> etag, StopToken stop = {});

  // Typed requests: the answer decoded as T (an empty body reads as JSON null).
  template <class T> QCoro::Task<T> get(QString path, Query query = {}, StopToken stop = {});
  template <class T>
  QCoro::Task<T> send(QString method, QString path, Query query = {}, std::optional<Body> body = {},
                      StopToken stop = {});
  template <class T>
  QCoro::Task<T> post(QString path, std::optional<Body> body = {}, Query query = {}, StopToken stop = {});

  // Asks the current origin, then the default one, which host to use. Never throws.
  QCoro::Task<std::optional<PlatformOrigins>> refreshOrigin(StopToken stop = {});
  // Absolute, protocol-relative and root-relative link texts as URLs on the current origin.
  std::optional<QUrl> absolute(const QString& text) const;
  // Stores the session token and returns the user.
  QCoro::Task<User> login(QString email, QString password, StopToken stop = {});
  // Tells the server and forgets the token; a 401 counts as done.
  QCoro::Task<void> logout(StopToken stop = {});

  // Decodes an answer body as T; a failure is logged with its key path and thrown as
  // ApiError decoding.
  template <class T> static T decodeAnswer(const QByteArray& data, int status, const QString& path);

private:
  QCoro::Task<std::optional<PlatformOrigins>> askOrigins(QUrl base, StopToken stop);
  void adopt(const PlatformOrigins& origins, const std::optional<QUrl>& unless);
  [[noreturn]] static void decodingFailed(const JSON::DecodingError& error, int status, const QString& path);

  QNetworkAccessManager* session_ = nullptr;
  std::unique_ptr<QNetworkAccessManager> ownSession_;
  SessionStore* store_ = nullptr;
  QUrl origin_;
  QString userAgent_;
  std::function<void()> onUnauthorized_;
  std::function<void()> onReachable_;
  bool unreachable_ = false; // the last request that ended did not reach the server
};

namespace ApiDetail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
} // namespace ApiDetail

template <class T> T ApiClient::decodeAnswer(const QByteArray& data, int status, const QString& path) {
  const QByteArray text = data.isEmpty() ? QByteArrayLiteral("null") : data;
  try {
    if constexpr (ApiDetail::IsOptional<T>::value) {
      const std::optional<JSON::Document> doc = JSON::Document::parse(text);
      if (doc && doc->root().isNull())
        return std::nullopt;
      return JSON::decode<typename T::value_type>(text);
    } else {
      return JSON::decode<T>(text);
    }
  } catch (const JSON::DecodingError& e) {
    decodingFailed(e, status, path);
  }
}

template <class T> QCoro::Task<T> ApiClient::get(QString path, Query query, StopToken stop) {
  Exchange request;
  request.path = path;
  request.query = std::move(query);
  auto exchanging = exchange(std::move(request), stop);
  const Answer answer = co_await std::move(exchanging);
  co_return decodeAnswer<T>(answer.data, answer.status, path);
}

template <class T>
QCoro::Task<T> ApiClient::send(QString method, QString path, Query query, std::optional<Body> body, StopToken stop) {
  Exchange request;
  request.method = std::move(method);
  request.path = path;
  request.query = std::move(query);
  request.body = std::move(body);
  auto exchanging = exchange(std::move(request), stop);
  const Answer answer = co_await std::move(exchanging);
  co_return decodeAnswer<T>(answer.data, answer.status, path);
}

template <class T> QCoro::Task<T> ApiClient::post(QString path, std::optional<Body> body, Query query, StopToken stop) {
  Exchange request;
  request.method = QStringLiteral("POST");
  request.path = path;
  request.query = std::move(query);
  request.body = std::move(body);
  auto exchanging = exchange(std::move(request), stop);
  const Answer answer = co_await std::move(exchanging);
  co_return decodeAnswer<T>(answer.data, answer.status, path);
}
