#pragma once

#include <QString>

#include <exception>
#include <optional>

enum class ApiFailure { transport, unauthorized, server, decoding };

QString apiFailureName(ApiFailure f);

// The one error of network operations; thrown through co_await.
struct ApiError : std::exception {
  ApiFailure failure = ApiFailure::transport;
  std::optional<int> status;
  std::optional<QString> serverMessage;
  std::optional<QString> body;
  std::optional<QString> underlying;

  ApiError() = default;
  ApiError(ApiFailure f, std::optional<int> s = std::nullopt, std::optional<QString> message = std::nullopt,
           std::optional<QString> b = std::nullopt, std::optional<QString> u = std::nullopt)
      : failure(f), status(s), serverMessage(std::move(message)), body(std::move(b)), underlying(std::move(u)) {}

  // "ApiError(<failure>, status: <status|->, <server message|underlying|>)"; never the body.
  QString description() const;
  const char* what() const noexcept override;
  bool isTransport() const { return failure == ApiFailure::transport; }

private:
  mutable QByteArray what_;
};

// The textual description of any error caught as std::exception, for "[error]" lines.
QString errorDescription(const std::exception& e);
// True exactly for an ApiError whose failure is transport.
bool isTransport(const std::exception& e);
