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

QString ApiError::description() const {
  const QString statusText = status ? QString::number(*status) : QStringLiteral("-");
  const QString detail = serverMessage ? *serverMessage : underlying ? *underlying : QString();
  return QStringLiteral("ApiError(") + apiFailureName(failure) + QStringLiteral(", status: ") + statusText +
         QStringLiteral(", ") + detail + QStringLiteral(")");
}

const char* ApiError::what() const noexcept {
  what_ = description().toUtf8();
  return what_.constData();
}

QString errorDescription(const std::exception& e) {
  if (auto* api = dynamic_cast<const ApiError*>(&e))
    return api->description();
  return QString::fromUtf8(e.what());
}

bool isTransport(const std::exception& e) {
  auto* api = dynamic_cast<const ApiError*>(&e);
  return api && api->failure == ApiFailure::transport;
}
