#pragma once

#include <QString>

#include <exception>
#include <optional>

enum class ApiFailure { transport, unauthorized, server, decoding };

QString apiFailureName(ApiFailure f);

// The one error of network operations; thrown through co_await. Made by the factories
// below, each filling the fields its failure knows.
struct ApiError : std::exception {
  ApiFailure failure = ApiFailure::transport;
  std::optional<int> status;
  std::optional<QString> serverMessage;
  std::optional<QString> body;
  std::optional<QString> underlying;

  // No answer came, or no request could be made; `underlying` says why.
  static ApiError transport(QString underlying);
  // A 401; `body` is the answer as UTF-8 text, when it is.
  static ApiError unauthorized(std::optional<QString> body = std::nullopt);
  // Any other failed status (0 when the answer was not HTTP).
  static ApiError server(int status, std::optional<QString> message = std::nullopt,
                         std::optional<QString> body = std::nullopt);
  // The answer cannot be read as what the caller expects. Without arguments: an answer
  // that lacks a part the operation needs.
  static ApiError decoding(std::optional<int> status = std::nullopt, std::optional<QString> detail = std::nullopt);

  // "ApiError(<failure>, status: <status|->, <server message|underlying|>)"; never the body.
  QString description() const;
  const char* what() const noexcept override;
  bool isTransport() const { return failure == ApiFailure::transport; }

private:
  mutable QByteArray what_;
};

// The textual description of any error caught as std::exception, for "[error]" lines.
QString errorDescription(const std::exception& e);
// The same for a kept failure; "unknown error" for one that is no std::exception.
QString errorDescription(const std::exception_ptr& e);
// True exactly for an ApiError whose failure is transport.
bool isTransport(const std::exception& e);
