#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

// Where the session token lives. read() may have to ask the keychain the first time; a
// keychain that cannot be read throws KeychainError (it is not "no token").
class SessionStore {
public:
  virtual ~SessionStore() = default;
  virtual QCoro::Task<std::optional<QString>> read() = 0;
  // Takes effect for read() at once; writing nothing forgets the token.
  virtual void write(std::optional<QString> token) = 0;
};

// A store in memory only, for tools and tests that must not touch the keychain.
class MemorySessionStore final : public SessionStore {
public:
  explicit MemorySessionStore(std::optional<QString> token = std::nullopt) : token_(std::move(token)) {}
  // A copy: QCoro 0.8 moves from whatever lvalue is given to co_return.
  QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(token_); }
  void write(std::optional<QString> token) override { token_ = std::move(token); }
  const std::optional<QString>& token() const { return token_; }

private:
  std::optional<QString> token_;
};
