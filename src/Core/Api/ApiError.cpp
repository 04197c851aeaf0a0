/*
 * Builds the errors of network operations and turns caught failures into one line of text. Each
 * factory starts from a default error and sets just the fields its kind knows, so an empty
 * optional means "not known". description() renders those fields, and the errorDescription
 * overloads use it when the exception is an ApiError, falling back to what() otherwise.
 */
#include "Core/Api/ApiError.h"

QString apiFailureName(ApiFailure f) {
  switch (f) {
  case ApiFailure::transport:
    return QStringLiteral("transport");
  case ApiFailure::unauthorized:
    return QStringLiteral("unauthorized");
  case ApiFailure::server:
    return QStringLiteral("server");
  case ApiFailure::decoding:
    return QStringLiteral("decoding");
  }
  return {};
}

ApiError ApiError::transport(QString underlying) {
  ApiError e;
  e.failure = ApiFailure::transport;
  e.underlying = std::move(underlying);
  return e;
}

ApiError ApiError::unauthorized(std::optional<QString> body) {
  ApiError e;
  e.failure = ApiFailure::unauthorized;
  e.status = 401;
  e.body = std::move(body);
  return e;
}

ApiError ApiError::server(int status, std::optional<QString> message, std::optional<QString> body) {
  ApiError e;
  e.failure = ApiFailure::server;
  e.status = status;
  e.serverMessage = std::move(message);
  e.body = std::move(body);
  return e;
}

ApiError ApiError::decoding(std::optional<int> status, std::optional<QString> detail) {
  ApiError e;
  e.failure = ApiFailure::decoding;
  e.status = status;
  e.underlying = std::move(detail);
  return e;
}

QString ApiError::description() const {
  const QString statusText = status ? QString::number(*status) : QStringLiteral("-");
  // A server message wins over `underlying` even when it is empty, since only presence is tested;
  // server(500) alone gives "ApiError(server, status: 500, )".
  const QString detail = serverMessage ? *serverMessage : underlying ? *underlying : QString();
  return QStringLiteral("ApiError(") + apiFailureName(failure) + QStringLiteral(", status: ") + statusText +
         QStringLiteral(", ") + detail + QStringLiteral(")");
}

const char* ApiError::what() const noexcept {
  // Kept in a mutable member so that the returned pointer outlives this call; the next what() on
  // the same object replaces the bytes.
  what_ = description().toUtf8();
  return what_.constData();
}

QString errorDescription(const std::exception& e) {
  if (auto* api = dynamic_cast<const ApiError*>(&e))
    return api->description();
  return QString::fromUtf8(e.what());
}

QString errorDescription(const std::exception_ptr& e) {
  try {
    // Rethrowing a null pointer is undefined, so null goes straight to the final return.
    if (e)
      std::rethrow_exception(e);
  } catch (const std::exception& failure) {
    return errorDescription(failure);
  } catch (...) {
  }
  return QStringLiteral("unknown error");
}

bool isTransport(const std::exception& e) {
  auto* api = dynamic_cast<const ApiError*>(&e);
  return api && api->failure == ApiFailure::transport;
}
