/*
 * Keeps a profile folder to one running process by means of two guards: a session-bus name derived
 * from the folder, and a lock file inside it. claim() tries the name first. If a live owner holds
 * it, handOver() calls that owner's Origin and Activate slots and the lock is never tried; in all
 * other cases lock() decides. The name and the lock are held as long as the object lives, so the
 * winner must keep it until it is done with the profile.
 */
#include "App/SingleInstance.h"

#include "Core/Config/AppId.h"
#include "Services/Log.h"
#include "Services/Paths.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>

namespace {
const QString kPath = QStringLiteral("/app/vantik/Vantik");
// Must equal the "D-Bus Interface" class info in the header: handOver() calls the slots under this
// name.
const QString kInterface = QStringLiteral("app.vantik.Vantik.Instance");
// A running copy busy starting up answers within this.
constexpr int kCallTimeoutMs = 15000;
} // namespace

SingleInstance::SingleInstance(QString profileFolder, QUrl origin, QDBusConnection bus, QObject* parent)
    : QObject(parent), folder_(std::move(profileFolder)), origin_(originText(origin)), bus_(std::move(bus)),
      name_(busName(folder_)) {}

SingleInstance::~SingleInstance() {
  // Only the owner has something to withdraw. The name goes before the object, so that a launch
  // that still finds the name also finds the object behind it.
  if (owner_) {
    bus_.unregisterService(name_);
    bus_.unregisterObject(kPath);
  }
}

QString SingleInstance::busName(const QString& profileFolder) {
  const QString canonical = QFileInfo(profileFolder).absoluteFilePath();
  // cleanPath folds spellings such as "/a/b/" and "/a/x/../b" into "/a/b", so that they give one
  // name.
  const QByteArray hash = QCryptographicHash::hash(QDir::cleanPath(canonical).toUtf8(), QCryptographicHash::Sha256);
  // The "p" is needed because a part of a bus name may not begin with a digit, which a hex hash
  // can. 16 digits are the first 8 bytes of the hash.
  return QString::fromLatin1(AppId::kId) + QStringLiteral(".p") + QString::fromLatin1(hash.toHex().left(16));
}

QString SingleInstance::originText(const QUrl& origin) {
  QUrl url = origin.adjusted(QUrl::StripTrailingSlash | QUrl::NormalizePathSegments);
  if (url.path() == QLatin1String("/"))
    url.setPath(QString());
  return url.toString(QUrl::FullyEncoded);
}

SingleInstance::Claim SingleInstance::claim(bool originGiven) {
  QDBusConnectionInterface* names = bus_.isConnected() ? bus_.interface() : nullptr;
  if (names) {
    // The object first, so that a launch that finds the name can call it at once.
    if (!bus_.registerObject(kPath, this, QDBusConnection::ExportScriptableSlots))
      names = nullptr;
  }
  // A copy that has just ended may still hold the name for a moment: its name is asked for
  // again once that owner turns out to be gone.
  for (int attempt = 0; names && attempt < 3; ++attempt) {
    // DontQueueService makes the bus answer at once when the name is taken, instead of putting
    // this process in line for it.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        names->registerService(name_, QDBusConnectionInterface::DontQueueService);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
      owner_ = true;
      break;
    }
    if (!reply.isValid()) {
      bus_.unregisterObject(kPath);
      break;
    }
    // A held name ends the claim with the hand-over; a name free again by now leads to the next
    // attempt.
    if (names->isServiceRegistered(name_).value()) {
      bus_.unregisterObject(kPath);
      return handOver(originGiven);
    }
  }
  // Also reached when three attempts neither got the name nor met an owner; the lock file then
  // decides alone.
  if (names && !owner_)
    bus_.unregisterObject(kPath);
  if (!lock())
    return {Outcome::busy, QStringLiteral("Vantik is already running on this profile (%1), in another session.")
                               .arg(QDir::toNativeSeparators(folder_))};
  return {};
}

SingleInstance::Claim SingleInstance::handOver(bool originGiven) {
  QDBusMessage ask = QDBusMessage::createMethodCall(name_, kPath, kInterface, QStringLiteral("Origin"));
  // The origin is asked before Activate, so that a refused launch does not raise the other copy's
  // window.
  const QDBusMessage origin = bus_.call(ask, QDBus::Block, kCallTimeoutMs);
  if (origin.type() != QDBusMessage::ReplyMessage || origin.arguments().isEmpty())
    return {Outcome::busy,
            QStringLiteral("Vantik is already running on this profile but does not answer: ") + origin.errorMessage()};
  const QString running = origin.arguments().first().toString();
  if (originGiven && running != origin_)
    return {Outcome::otherOrigin,
            QStringLiteral("Vantik is already running on this profile with the backend %1; quit it before "
                           "starting it for %2.")
                .arg(running, origin_)};
  const QDBusMessage shown =
      bus_.call(QDBusMessage::createMethodCall(name_, kPath, kInterface, QStringLiteral("Activate")), QDBus::Block,
                kCallTimeoutMs);
  if (shown.type() != QDBusMessage::ReplyMessage)
    return {Outcome::busy,
            QStringLiteral("Vantik is already running on this profile but does not answer: ") + shown.errorMessage()};
  return {Outcome::handedOver, {}};
}

bool SingleInstance::lock() {
  Paths::makePrivateFolder(folder_);
  lock_ = std::make_unique<QLockFile>(folder_ + QStringLiteral("/vantik.lock"));
  // Only a live owner keeps the lock: one left by a crashed run is taken over.
  lock_->setStaleLockTime(0);
  // Does not wait: a lock held elsewhere fails at once. The member keeps the lock file object, and
  // with it the lock, after this returns.
  if (lock_->tryLock(0))
    return true;
  lock_.reset();
  return false;
}

void SingleInstance::Activate() {
  Log::write(QStringLiteral("[app] shown for another launch"));
  // Empty until setActivate() is called; the caller still gets its reply then and counts as handed
  // over.
  if (activate_)
    activate_();
}

QString SingleInstance::Origin() const { return origin_; }
