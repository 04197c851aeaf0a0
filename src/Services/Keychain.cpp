/*
 * Wraps keyring jobs in coroutines: each operation builds a job, starts it and resumes when the
 * job reports that it finished. The session store keeps a copy of its token in memory; a write
 * replaces that copy at once, while a single pump carries the queued values to the keyring in
 * order. The store's state, write counter and queue are shared by its coroutines without a lock,
 * so its methods belong on one thread. The saved login keeps no copy and goes to the keyring on
 * every call.
 */
#include "Services/Keychain.h"

#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <QVariant>
#include <qcoro/qcorodbuspendingcall.h>
#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include <memory>

namespace {
struct JobDeleter {
  // Deletion is left to the event loop, because the coroutine that owns the job may be resumed
  // from a slot running in the job's own context.
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};
template <class J> std::unique_ptr<J, JobDeleter> makeJob() {
  auto job = std::unique_ptr<J, JobDeleter>(new J(QString::fromLatin1(Keychain::service)));
  // The unique_ptr owns the job, and its error and data are read after it finished; a job that
  // deleted itself would be gone by then.
  job->setAutoDelete(false);
  job->setInsecureFallback(false);
  return job;
}

// Connected before start(): a job that fails at once may finish inside start(). The resume
// is queued so that the next job never starts inside the keychain's own signal.
QCoro::Task<void> run(QKeychain::Job* job) {
  WakeUp done;
  QObject::connect(
      job, &QKeychain::Job::finished, job, [done] { done.fire(); }, Qt::QueuedConnection);
  job->start();
  co_await done;
}

// Whether the Secret Service's default collection is locked. A locked collection hides its
// items, so a lookup there answers "not found" for an item that may well exist.
QCoro::Task<bool> defaultCollectionLocked() {
  QDBusMessage get = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets/aliases/default"),
      QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
  // The timeout is 5000 ms, so a silent service cannot hold up a read for good.
  QDBusPendingCall call = QDBusConnection::sessionBus().asyncCall(get, 5000);
  const QDBusMessage reply = co_await call;
  // An error, a timeout or an empty reply counts as not locked, and the caller's "not found" then
  // stands.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
    co_return false;
  co_return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

std::optional<QString> utf8(const QByteArray& bytes) {
  // Stateless makes a sequence cut off at the end an error instead of input kept for a next call.
  // The conversion to QString does the decoding, so hasError() has to come after it.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
  QString text = decoder(bytes);
  if (decoder.hasError())
    return std::nullopt;
  return text;
}
} // namespace

QCoro::Task<Keychain::ReadResult> Keychain::read(QString account) {
  auto job = makeJob<QKeychain::ReadPasswordJob>();
  job->setKey(account);
  auto running = run(job.get());
  co_await std::move(running);
  ReadResult result;
  switch (job->error()) {
  case QKeychain::NoError:
    result.outcome = ReadResult::Outcome::found;
    result.data = job->binaryData();
    break;
  case QKeychain::EntryNotFound: {
    result.outcome = ReadResult::Outcome::notFound;
    // Without this probe a locked keyring would look like a missing item, and the session store
    // would remember that there is no token.
    auto probe = defaultCollectionLocked();
    const bool locked = co_await std::move(probe);
    if (locked) {
      result.outcome = ReadResult::Outcome::failed;
      result.status = int(QKeychain::AccessDenied);
      result.reason = QStringLiteral("the keyring is locked");
      Log::write(QStringLiteral("[keychain] read ") + account + QStringLiteral(" failed ") +
                 QString::number(result.status) + QStringLiteral(": ") + result.reason);
    }
    break;
  }
  default:
    result.outcome = ReadResult::Outcome::failed;
    result.status = int(job->error());
    result.reason = job->errorString();
    Log::write(QStringLiteral("[keychain] read ") + account + QStringLiteral(" failed ") +
               QString::number(result.status) + QStringLiteral(": ") + result.reason);
    break;
  }
  co_return result;
}

QCoro::Task<bool> Keychain::write(QString account, std::optional<QByteArray> data) {
  int status = 0;
  if (data) {
    auto job = makeJob<QKeychain::WritePasswordJob>();
    job->setKey(account);
    job->setBinaryData(*data);
    auto running = run(job.get());
    co_await std::move(running);
    status = int(job->error());
  } else {
    auto job = makeJob<QKeychain::DeletePasswordJob>();
    job->setKey(account);
    auto running = run(job.get());
    co_await std::move(running);
    // A missing item leaves status at 0, so deleting twice succeeds both times.
    if (job->error() != QKeychain::EntryNotFound)
      status = int(job->error());
  }
  if (status != 0) {
    Log::write(QStringLiteral("[keychain] write ") + account + QStringLiteral(" failed ") + QString::number(status));
    co_return false;
  }
  co_return true;
}

KeychainSessionStore::KeychainSessionStore(QObject* parent) : QObject(parent) {}

QCoro::Task<std::optional<QString>> KeychainSessionStore::read() {
  if (state_ == State::notRead)
    detach(this, QStringLiteral("keychain read"), &KeychainSessionStore::load);
  // detach() runs load() up to its first suspension, so state_ has already left notRead here.
  // Testing it again matters: waiting for a load that had already ended would miss its signal. A
  // second reader finds reading and joins the same load.
  if (state_ == State::reading)
    co_await qCoro(this, &KeychainSessionStore::loadFinished);
  if (state_ == State::read)
    co_return std::optional<QString>(cached_); // a copy: co_return moves from an lvalue
  // The read failed: the token is unknown. Nothing is remembered, the next read asks again.
  throw lastFailure_.value_or(KeychainError(0, QStringLiteral("keychain unavailable")));
}

QCoro::Task<void> KeychainSessionStore::load(QPointer<KeychainSessionStore> self) {
  self->state_ = State::reading;
  const quint64 writesBefore = self->writes_;
  auto reading = guarded(self, Keychain::read(QStringLiteral("session")));
  const Keychain::ReadResult result = co_await std::move(reading);
  // If writes_ was 4 before the read and is 5 now, cached_ already holds the newer token, so the
  // keyring's answer is dropped, even a failure.
  if (self->writes_ != writesBefore) {
    self->state_ = State::read; // a write came in meanwhile and set the token
  } else if (result.outcome == Keychain::ReadResult::Outcome::failed) {
    self->state_ = State::notRead;
    self->lastFailure_ = KeychainError(result.status, result.reason);
  } else {
    // Bytes that are not valid UTF-8 are remembered as no token, just like a missing item.
    self->cached_ = result.outcome == Keychain::ReadResult::Outcome::found ? utf8(result.data) : std::nullopt;
    self->state_ = State::read;
  }
  // Emitted after every branch has set its state, since waiting readers look at state_ and cached_
  // when they resume.
  Q_EMIT self->loadFinished();
}

void KeychainSessionStore::write(std::optional<QString> token) {
  ++writes_;
  cached_ = token;
  // During a load the state stays reading, and load() itself moves it to read once it sees the
  // changed counter.
  if (state_ != State::reading)
    state_ = State::read;
  queue_.append(std::move(token));
  // A running pump picks up the appended value itself. A second one could overtake it and leave an
  // older token in the keyring.
  if (!pumping_)
    detach(this, QStringLiteral("keychain write"), &KeychainSessionStore::pump);
}

QCoro::Task<void> KeychainSessionStore::pump(QPointer<KeychainSessionStore> self) {
  self->pumping_ = true;
  // Values are not merged: token A, token B, then none makes three operations and ends with the
  // item deleted.
  while (!self->queue_.isEmpty()) {
    const std::optional<QString> token = self->queue_.takeFirst();
    std::optional<QByteArray> data;
    if (token)
      data = token->toUtf8();
    // Once the store is gone, what it still had queued goes with it.
    auto writing = guarded(self, Keychain::write(QStringLiteral("session"), std::move(data)));
    co_await std::move(writing);
  }
  // Nothing suspends between the last empty check and this line, so no write() on this thread can
  // slip in and stay queued without a pump.
  self->pumping_ = false;
  Q_EMIT self->writesSettled();
}

QCoro::Task<void> KeychainSessionStore::settled() {
  // Writes added during the wait prolong it, because the signal comes only when the queue has run
  // empty.
  if (pumping_)
    co_await qCoro(this, &KeychainSessionStore::writesSettled);
}

QCoro::Task<std::optional<SavedLogin::Credentials>> SavedLogin::read() {
  auto reading = Keychain::read(QStringLiteral("login"));
  const Keychain::ReadResult result = co_await std::move(reading);
  if (result.outcome != Keychain::ReadResult::Outcome::found)
    co_return std::nullopt;
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(result.data, &error);
  if (error.error != QJsonParseError::NoError || !doc.isObject())
    co_return std::nullopt;
  const QJsonValue email = doc.object().value(QStringLiteral("email"));
  const QJsonValue password = doc.object().value(QStringLiteral("password"));
  // Both fields must be strings; an object with only one of them counts as no saved login.
  if (!email.isString() || !password.isString())
    co_return std::nullopt;
  co_return Credentials{email.toString(), password.toString()};
}

QCoro::Task<void> SavedLogin::write(std::optional<Credentials> credentials) {
  // Stays empty when there are no credentials, which makes Keychain::write delete the item.
  std::optional<QByteArray> data;
  if (credentials)
    data = QJsonDocument(QJsonObject{{QStringLiteral("email"), credentials->email},
                                     {QStringLiteral("password"), credentials->password}})
               .toJson(QJsonDocument::Compact);
  auto writing = Keychain::write(QStringLiteral("login"), data);
  co_await std::move(writing);
}
