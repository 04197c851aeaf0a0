#pragma once

#include "Services/SessionStore.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

// Generic secrets of the service "app.vantik.mac" in the user's Secret Service keyring,
// one item per account name. Never a plaintext fallback.
namespace Keychain {
inline constexpr const char* service = "app.vantik.mac";

struct ReadResult {
  enum class Outcome { found, notFound, failed };
  Outcome outcome = Outcome::notFound;
  QByteArray data;
  int status = 0; // the keychain's error code when failed
  QString reason; // its description when failed; never holds the secret
};

// A failed read (locked or unavailable keyring, access denied) is told apart from a
// missing item and logged as "[keychain] read <account> failed <status>: <reason>".
QCoro::Task<ReadResult> read(QString account);
// Replaces the item; none deletes it (a missing item is fine). A failure is logged as
// "[keychain] write <account> failed <status>"; nothing is thrown. Operations run one after
// another in the order they were started.
QCoro::Task<bool> write(QString account, std::optional<QByteArray> data);
} // namespace Keychain

// The keychain could not be read; the token is unknown, not absent.
struct KeychainError : std::exception {
  int status = 0;
  QString reason;
  KeychainError(int s, QString r) : status(s), reason(std::move(r)) {}
  const char* what() const noexcept override { return "keychain unavailable"; }
};

// The application's session store: the item "session" with an in-memory copy. The first
// successful read (a token or none) is kept for the life of the process; a failed one is
// not, so the next read asks the keychain again.
class KeychainSessionStore final : public QObject, public SessionStore {
  Q_OBJECT
public:
  explicit KeychainSessionStore(QObject* parent = nullptr);
  QCoro::Task<std::optional<QString>> read() override;
  void write(std::optional<QString> token) override;
  // Completes when every write started so far has reached the keychain (or failed).
  QCoro::Task<void> settled();

Q_SIGNALS:
  void loadFinished();
  void writesSettled();

private:
  // Started with detach(): they stop once the store is gone.
  static QCoro::Task<void> load(QPointer<KeychainSessionStore> self);
  static QCoro::Task<void> pump(QPointer<KeychainSessionStore> self);

  enum class State { notRead, reading, read };
  State state_ = State::notRead;
  std::optional<QString> cached_;
  std::optional<KeychainError> lastFailure_;
  quint64 writes_ = 0; // a write during a read wins over the read's answer
  QList<std::optional<QString>> queue_;
  bool pumping_ = false;
};

// The remembered sign-in: the item "login" holding {"email": ..., "password": ...}.
namespace SavedLogin {
struct Credentials {
  QString email;
  QString password;
  friend bool operator==(const Credentials&, const Credentials&) = default;
};
// None for a missing item, a failed read, or data that is not such an object.
QCoro::Task<std::optional<Credentials>> read();
// Written after a sign-in: the credentials when the user asked to be remembered, none
// (which deletes the item) when not.
QCoro::Task<void> write(std::optional<Credentials> credentials);
} // namespace SavedLogin
