/*
 * Builds, sends and judges the HTTPS requests to the backend. The typed calls, byte downloads,
 * conditional GETs, login and logout all go through exchange(), which reads the token from the
 * store, waits for the reply within time and size limits, and returns an answer or throws. Only
 * askOrigins() sends on its own, without the token and without touching the reachability flag. The
 * state shared between requests is the current origin, the stored token and that flag; it can
 * change while a coroutine is suspended, so values needed after a wait are copied before it.
 */
#include "Core/Api/ApiClient.h"

#include "Core/Api/OneShotBody.h"
#include "Core/Api/ReplyWatch.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/TrustedCa.h"
#include "Services/Log.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QSysInfo>

#include <utility>

VANTIK_DEFINE_RECORD(ApiClient::PlatformOrigins)

namespace ApiClientDetail {
// The answer of the sign-in endpoint.
struct LoginResponse {
  // Both fields are optional so that an answer lacking one still decodes; login() then rejects it.
  std::optional<QString> sessionToken;
  std::optional<User> user;
  static constexpr auto fields() {
    return std::tuple{JSON::optional("sessionToken", &LoginResponse::sessionToken),
                      JSON::optional("user", &LoginResponse::user)};
  }
  VANTIK_RECORD_CODING(LoginResponse)
};
VANTIK_DEFINE_RECORD_CODING(LoginResponse)
} // namespace ApiClientDetail
using ApiClientDetail::LoginResponse;

namespace {

// Cookies are never kept or sent.
class NoCookies final : public QNetworkCookieJar {
public:
  using QNetworkCookieJar::QNetworkCookieJar;
  // Installed only on the transport's own manager. For one passed in, the Manual cookie attributes
  // in prepare() keep cookies out.
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// Gives no text at all for bytes that are not valid UTF-8, rather than text with replacement
// characters.
std::optional<QString> utf8Text(const QByteArray& bytes) {
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}

QUrl reducedOrigin(const QUrl& url) {
  QUrl out;
  out.setScheme(QStringLiteral("https"));
  out.setHost(url.host());
  out.setPort(url.port());
  return out;
}

void prepare(QNetworkRequest& request, double timeout) {
  // Qt counts in milliseconds: 20 s becomes 20000.
  request.setTransferTimeout(int(timeout * 1000));
  // The bearer token never follows a redirect to another origin.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  request.setSslConfiguration(TrustedCa::configuration());
  // Qt's cache is bypassed both ways; conditionalGet() works with the caller's own ETag instead.
  request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
}

struct ReplyDeleter {
  // The waiting coroutine may resume inside one of the reply's own signals, where deleting it
  // directly is not allowed.
  void operator()(QNetworkReply* r) const { r->deleteLater(); }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// The default 20 s allow 20 s of silence and 60 s in all; the 60 s of bytes() allow 180 s in all.
ReplyLimits limitsFor(double timeout, qint64 maxBytes) {
  return ReplyLimits{timeout, timeout * ApiClient::deadlineFactor, maxBytes};
}

} // namespace

// Holds its own copy of the body, so later changes to the original do not show here. Copies of
// this value share it, which is fine as it is const.
BodyValue::BodyValue(const Body& nested) : nested_(std::make_shared<const Body>(nested)), present_(true) {}

QJsonValue BodyValue::cleaned() const {
  if (!present_)
    return QJsonValue(QJsonValue::Undefined);
  if (nested_)
    return nested_->cleaned();
  return json_;
}

// Recurses through BodyValue::cleaned(), so absent values vanish at every depth of nested bodies.
// Of two present values under one key the later wins; a later absent one leaves the earlier in
// place.
QJsonObject Body::cleaned() const {
  QJsonObject out;
  for (const BodyEntry& e : entries)
    if (!e.value.isAbsent())
      out.insert(e.key, e.value.cleaned());
  return out;
}

// With repeated headers the first one is returned.
std::optional<QByteArray> ApiClient::Answer::header(QByteArrayView name) const {
  for (const auto& [k, v] : headers)
    if (QByteArrayView(k).compare(name, Qt::CaseInsensitive) == 0)
      return v;
  return std::nullopt;
}

ApiClient::ApiClient(SessionStore* store, std::optional<QUrl> origin, QString appVersion,
                     QNetworkAccessManager* session)
    : session_(session), store_(store), origin_(defaultOrigin()), userAgent_(makeUserAgent(appVersion)) {
  if (!session_) {
    ownSession_ = std::make_unique<QNetworkAccessManager>();
    ownSession_->setCookieJar(new NoCookies(ownSession_.get()));
    ownSession_->setCache(nullptr);
    session_ = ownSession_.get();
  }
  // An origin the service does not own, or one without a host, is ignored without an error and the
  // default stays.
  if (origin && AppBrand::ownsOrigin(*origin) && !origin->host().isEmpty())
    origin_ = reducedOrigin(*origin);
}

ApiClient::~ApiClient() = default;

QUrl ApiClient::defaultOrigin() { return AppBrand::apiOrigin(); }

QString ApiClient::makeUserAgent(const QString& appVersion) {
  const QString version = QSysInfo::productVersion();
  const QStringList parts = version.split(QLatin1Char('.'));
  bool ok = false;
  // "22.04" gives 22 and 4, written "22_4"; "12" gives "12_0". A system without a numeric version
  // gives "0_0".
  const int major = parts.value(0).toInt(&ok);
  const int minor = parts.size() > 1 ? parts.value(1).toInt() : 0;
  // The distribution's name without its version ("Debian GNU/Linux 12 (bookworm)").
  QString system = QSysInfo::prettyProductName();
  // An empty version must not be searched for, as it would match at position 0. For the Debian
  // name above, cutting at "12" leaves "Debian GNU/Linux".
  const qsizetype at = version.isEmpty() ? -1 : system.indexOf(version);
  if (at > 0)
    system = system.left(at).trimmed();
  if (system.isEmpty())
    system = QSysInfo::kernelType();
  return QStringLiteral("Mozilla/5.0 (X11; Linux ") + QSysInfo::currentCpuArchitecture() + QStringLiteral("; ") +
         system + QLatin1Char(' ') + QString::number(ok ? major : 0) + QLatin1Char('_') + QString::number(minor) +
         QStringLiteral(") VantikMac/") + appVersion;
}

QString ApiClient::percentEncode(QStringView text) {
  // A space becomes "%20", not "+". The result is plain ASCII, so the Latin-1 conversions here and
  // in encodeQuery() lose nothing.
  const QByteArray encoded = text.toUtf8().toPercentEncoding();
  if (encoded.isEmpty())
    return text.toString();
  return QString::fromLatin1(encoded);
}

QByteArray ApiClient::encodeQuery(const Query& query) {
  QByteArray out;
  for (const QueryItem& item : query) {
    if (!item.value)
      continue;
    // Tests the output rather than the position, so a dropped first pair leaves no leading "&".
    if (!out.isEmpty())
      out += '&';
    // Names and values are encoded separately: an "&" or "=" inside a value becomes "%26" or "%3D"
    // and cannot split the pair.
    out += percentEncode(item.name).toLatin1() + '=' + percentEncode(*item.value).toLatin1();
  }
  return out;
}

void ApiClient::checkPath(const QString& path) {
  bool dots = false;
  // Compares whole segments, so a name that merely contains dots, such as "a..b", passes.
  for (const QStringView segment : QStringView(path).split(u'/'))
    dots = dots || segment == u"." || segment == u"..";
  if (dots || !path.startsWith(QLatin1String("/api/")))
    throw ApiError::transport(QStringLiteral("bad url ") + path);
}

QCoro::Task<ApiClient::Answer> ApiClient::exchange(Exchange request, StopToken stop) {
  stop.throwIfStopped();
  // Callers pass fixed paths under /api/; anything else is never sent.
  Q_ASSERT(request.path.startsWith(QLatin1String("/api/")));
  // The URL is put together as encoded bytes because the path already comes percent-encoded: an
  // id's "%2F" has to stay "%2F" and not turn into a separator.
  QByteArray target =
      origin_.toEncoded(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::StripTrailingSlash);
  target += request.path.toUtf8();
  const QByteArray query = encodeQuery(request.query);
  if (!query.isEmpty())
    target += '?' + query;
  const QUrl url = QUrl::fromEncoded(target, QUrl::StrictMode);
  // Runs in every build, whereas the assertion above disappears from release builds.
  checkPath(request.path);
  if (!url.isValid() || url.host().isEmpty())
    throw ApiError::transport(QStringLiteral("bad url ") + request.path);

  QNetworkRequest req(url);
  prepare(req, request.timeout);
  req.setRawHeader("User-Agent", userAgent_.toUtf8());
  req.setRawHeader("Accept", "application/json");
  leaveDecompressionToTheCeiling(req);
  auto reading = store_->read();
  const std::optional<QString> token = co_await std::move(reading);
  // The stop may have come while the token was being read; nothing has been sent yet.
  stop.throwIfStopped();
  // The token is attached only if this URL may receive it; otherwise the request goes out without
  // one.
  if (token && !token->isEmpty() && AppBrand::mayReceiveToken(url))
    req.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  // Set after the defaults, so a caller's header replaces one of the same name, except
  // Content-Type, which is set below when there is a body or an upload.
  for (const auto& [name, value] : request.headers)
    req.setRawHeader(name, value);

  QByteArray payload;
  bool hasPayload = false;
  // A JSON body takes precedence: if both are given, the upload is not sent.
  if (request.body) {
    req.setRawHeader("Content-Type", "application/json");
    payload = QJsonDocument(request.body->cleaned()).toJson(QJsonDocument::Compact);
    hasPayload = true;
  } else if (request.upload) {
    req.setRawHeader("Content-Type", request.upload->contentType);
    payload = request.upload->data;
    hasPayload = true;
  }

  const QByteArray verb = request.method.toLatin1();
  ReplyPtr reply;
  if (verb == "GET" || verb == "HEAD") {
    // Safe to send again, and Qt may: these keep its quiet retry on a closed connection.
    reply.reset(hasPayload ? session_->sendCustomRequest(req, verb, payload) : session_->sendCustomRequest(req, verb));
  } else {
    // Everything else reaches the server at most once; the reply owns its body.
    auto* body = new OneShotBody(payload);
    // A request without a body takes this way too, with an empty payload.
    reply.reset(session_->sendCustomRequest(req, verb, body));
    body->setParent(reply.get());
  }
  const ReplyLimits limits = limitsFor(request.timeout, request.maxBytes);
  auto watching = watchReply(reply.get(), limits, stop);
  ReplyOutcome outcome = co_await std::move(watching);
  // A cancelled request tells nothing about the link, so the reachability flag is left alone.
  if (outcome.end == ReplyEnd::cancelled)
    throw Cancelled{};
  // Only time-outs mark the server as unreachable here; any other early end fails the request
  // without doing so.
  if (outcome.end == ReplyEnd::silent || outcome.end == ReplyEnd::overdue)
    unreachable_ = true;
  if (outcome.end != ReplyEnd::finished)
    throw ApiError::transport(describeLimit(outcome.end, limits));
  // A reply that broke off after its status line is no answer, whatever the status said.
  const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (isNetworkLevel(reply->error(), statusAttribute.toInt())) {
    unreachable_ = true;
    // Qt reports this when it would have to send the body again on a new connection, which the
    // one-shot body does not allow. Whether the server acted on the request is then unknown.
    if (reply->error() == QNetworkReply::ContentReSendError)
      throw ApiError::transport(QStringLiteral("connection closed before an answer"));
    throw ApiError::transport(reply->errorString());
  }
  // The flag is cleared before the hook runs, so requests the hook starts do not set it off again:
  // two failures followed by two answers make one call.
  if (std::exchange(unreachable_, false) && onReachable_)
    onReachable_();
  Answer answer;
  answer.status = statusAttribute.isValid() ? statusAttribute.toInt() : 0;
  answer.data = std::move(outcome.body);
  answer.headers = reply->rawHeaderPairs();
  // A 304 that was not asked for falls through and ends as a server error.
  if ((answer.status >= 200 && answer.status <= 299) || (answer.status == 304 && request.accept304))
    co_return answer;

  const std::optional<QString> text = utf8Text(answer.data);
  // The token is read again because the user may have signed in anew meanwhile: a late 401 for
  // token A must not end the session of token B. Having no token both before and after counts as
  // equal too, so a refused sign-in also runs the hook.
  if (answer.status == 401) {
    std::optional<QString> now;
    bool known = true;
    try {
      auto rereading = store_->read();
      now = co_await std::move(rereading);
    } catch (const std::exception&) {
      // If the store cannot be read the hook is skipped, but the caller still gets the 401.
      known = false;
    }
    if (known && now == token && onUnauthorized_)
      onUnauthorized_();
    throw ApiError::unauthorized(text);
  }
  std::optional<QString> message;
  const QJsonDocument doc = QJsonDocument::fromJson(answer.data);
  // Only {"error": "text"} yields a message. For any other shape the error carries just the status
  // and the raw text.
  if (doc.isObject()) {
    const QJsonValue error = doc.object().value(QStringLiteral("error"));
    if (error.isString())
      message = error.toString();
  }
  throw ApiError::server(answer.status, message, text);
}

QCoro::Task<void> ApiClient::perform(Exchange request, StopToken stop) {
  auto exchanging = exchange(request, stop);
  co_await std::move(exchanging);
}

QCoro::Task<QByteArray> ApiClient::bytes(QString path, StopToken stop) {
  Exchange request;
  request.path = std::move(path);
  request.timeout = 60;
  // Raises the ceiling from the 16 MiB of JSON answers to the 25 MiB of downloads.
  request.maxBytes = maxDownloadBytes;
  auto exchanging = exchange(std::move(request), stop);
  const Answer answer = co_await std::move(exchanging);
  co_return answer.data;
}

QCoro::Task<ApiClient::Conditional> ApiClient::conditionalGet(QString path, Query query, std::optional<QString> etag,
                                                              StopToken stop) {
  Exchange request;
  request.path = std::move(path);
  request.query = std::move(query);
  request.accept304 = true;
  // Without a tag the request is a plain GET and brings the full data.
  if (etag && !etag->isEmpty())
    request.headers.append({"If-None-Match", etag->toUtf8()});
  auto exchanging = exchange(std::move(request), stop);
  const Answer answer = co_await std::move(exchanging);
  Conditional out;
  out.notModified = answer.status == 304;
  // A 304 may come without the header; the tag that was sent is then still the right one and is
  // handed back, so the caller does not lose it.
  if (const auto header = answer.header("ETag"))
    out.etag = QString::fromUtf8(*header);
  else if (out.notModified)
    out.etag = etag;
  out.data = answer.data;
  co_return out;
}

void ApiClient::decodingFailed(const JSON::DecodingError& error, int status, const QString& path) {
  const QString description = error.description();
  Log::write(QStringLiteral("[api] decode ") + path + QStringLiteral(": ") + description);
  throw ApiError::decoding(status, description);
}

// Each failure, a stop included, gives an empty result instead of an exception, which is what lets
// refreshOrigin() promise not to throw.
QCoro::Task<std::optional<ApiClient::PlatformOrigins>> ApiClient::askOrigins(QUrl base, StopToken stop) {
  QUrl url = base;
  url.setPath(QStringLiteral("/api/platform/origins"));
  url.setQuery(QString());
  url.setFragment(QString());
  if (!url.isValid() || url.host().isEmpty() || stop.stopRequested())
    co_return std::nullopt;
  QNetworkRequest req(url);
  prepare(req, 8);
  req.setRawHeader("User-Agent", userAgent_.toUtf8());
  req.setRawHeader("Accept", "application/json");
  ReplyPtr reply(session_->get(req));
  auto watching = watchReply(reply.get(), limitsFor(8, maxAnswerBytes), stop);
  const ReplyOutcome outcome = co_await std::move(watching);
  if (outcome.end != ReplyEnd::finished || reply->error() != QNetworkReply::NoError)
    co_return std::nullopt;
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299)
    co_return std::nullopt;
  const QByteArray& data = outcome.body;
  if (data.isEmpty())
    co_return std::nullopt;
  co_return JSON::tryDecode<PlatformOrigins>(data);
}

// Takes over the named host if the service owns it and leaves the origin as it is otherwise.
// `unless` bars one origin, the one that has just failed to answer.
void ApiClient::adopt(const PlatformOrigins& origins, const std::optional<QUrl>& unless) {
  if (!origins.apiBaseUrl)
    return;
  const QUrl url(*origins.apiBaseUrl, QUrl::StrictMode);
  if (!url.isValid() || !AppBrand::ownsOrigin(url) || url.host().isEmpty())
    return;
  const QUrl candidate = reducedOrigin(url);
  if (candidate == origin_ || (unless && candidate == *unless))
    return;
  origin_ = candidate;
}

QCoro::Task<std::optional<ApiClient::PlatformOrigins>> ApiClient::refreshOrigin(StopToken stop) {
  // Copied because the origin may change while the question is under way.
  const QUrl remembered = origin_;
  auto asking = askOrigins(remembered, stop);
  const std::optional<PlatformOrigins> own = co_await std::move(asking);
  if (own) {
    adopt(*own, std::nullopt);
    co_return own;
  }
  const QUrl fallback = defaultOrigin();
  // When the default was the one just asked, asking it again would gain nothing.
  if (remembered == fallback || stop.stopRequested())
    co_return std::nullopt;
  auto askingDefault = askOrigins(fallback, stop);
  const std::optional<PlatformOrigins> answer = co_await std::move(askingDefault);
  if (!answer)
    co_return std::nullopt;
  Log::write(QStringLiteral("[api] ") + QString::fromUtf8(remembered.toEncoded()) +
             QStringLiteral(" does not answer: back to ") + QString::fromUtf8(fallback.toEncoded()));
  // Set before adopt(), so the default holds even if adopt() takes nothing. With A silent and the
  // default naming A, the default stays; if it names C, C is used.
  origin_ = fallback;
  adopt(*answer, remembered);
  co_return answer;
}

std::optional<QUrl> ApiClient::absolute(const QString& text) const {
  QUrl url;
  if (text.startsWith(QLatin1String("https://")) || text.startsWith(QLatin1String("http://")))
    url = QUrl(text, QUrl::StrictMode);
  else if (text.startsWith(QLatin1String("//")))
    url = QUrl(QStringLiteral("https:") + text, QUrl::StrictMode);
  else if (text.startsWith(QLatin1Char('/')))
    url = origin_.resolved(QUrl(text, QUrl::StrictMode));
  else
    return std::nullopt;
  if (!url.isValid() || url.isRelative())
    return std::nullopt;
  return url;
}

QCoro::Task<User> ApiClient::login(QString email, QString password, StopToken stop) {
  Body body;
  body.set(QStringLiteral("email"), email);
  body.set(QStringLiteral("password"), password);
  body.set(QStringLiteral("client"), QStringLiteral("mobile"));
  auto signingIn = post<LoginResponse>(QStringLiteral("/api/auth/login"), std::move(body), {}, stop);
  const LoginResponse answer = co_await std::move(signingIn);
  // Checked before the store is written, so half an answer leaves the stored token untouched.
  if (!answer.sessionToken || answer.sessionToken->isEmpty() || !answer.user)
    throw ApiError::decoding();
  store_->write(answer.sessionToken);
  co_return *answer.user;
}

QCoro::Task<void> ApiClient::logout(StopToken stop) {
  Exchange request;
  request.method = QStringLiteral("POST");
  request.path = QStringLiteral("/api/auth/logout");
  try {
    auto signingOut = exchange(std::move(request), stop);
    co_await std::move(signingOut);
  } catch (const ApiError& e) {
    // Other failures, such as no connection, go to the caller and leave the token stored, so that
    // logging out can be tried again.
    if (e.failure != ApiFailure::unauthorized)
      throw;
  }
  // Comes after the exchange, which needs the stored token to tell the server whose session ends.
  store_->write(std::nullopt);
}
