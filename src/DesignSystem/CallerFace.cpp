/*
 * Resolves what to show for a caller from a call record, a fallback session id and the profile
 * held by the shared Lookups. Both setters store their value, let follow settle the session and
 * request its profile, and then emit faceChanged, on which the derived properties are read again.
 * Lookups' own change signal is forwarded to faceChanged too, so a profile that arrives later
 * reaches the bindings without another request.
 */
#include "CallerFace.h"

#include "Model/App/Lookups.h"
#include "Model/Calls/CallCoordinator.h"

#include <QJSValue>

namespace {
// Missing and null entries count as absent, but an empty text counts as present and so stops the
// fallbacks in sessionOf and nameOf.
std::optional<QString> field(const QVariantMap* call, const QString& key) {
  if (!call)
    return std::nullopt;
  const QVariant v = call->value(key);
  if (!v.isValid() || v.isNull())
    return std::nullopt;
  return v.toString();
}
} // namespace

CallerFace::CallerFace(QObject* parent) : QObject(parent) {}

std::optional<QString> CallerFace::sessionOf(const QVariantMap* call, const QString& sessionId) {
  if (auto sid = field(call, QStringLiteral("visitorSessionId")))
    return sid;
  if (!sessionId.isEmpty())
    return sessionId;
  return std::nullopt;
}

QVariant CallerFace::nameOf(const QVariantMap* call, const std::optional<QString>& session) {
  if (auto name = field(call, QStringLiteral("visitorName")))
    return *name;
  if (session)
    return *session;
  if (auto id = field(call, QStringLiteral("id")))
    return *id;
  return QVariant();
}

const QVariantMap* CallerFace::record() const {
  // Null means there is no call record at all; an empty map is still a record, only without
  // fields.
  return call_.metaType().id() == QMetaType::QVariantMap ? &record_ : nullptr;
}

void CallerFace::setCall(const QVariant& call) {
  QVariant plain = call;
  // A JavaScript object reaches here wrapped; the record inside is a map.
  if (plain.metaType() == QMetaType::fromType<QJSValue>())
    plain = plain.value<QJSValue>().toVariant();
  if (plain == call_)
    return;
  call_ = plain;
  record_ = plain.metaType().id() == QMetaType::QVariantMap ? plain.toMap() : QVariantMap();
  emit callChanged();
  // Has to come before faceChanged, because name, os and countryCode read the session that follow
  // stores.
  follow();
  emit faceChanged();
}

void CallerFace::setSessionId(const QString& sessionId) {
  if (sessionId == sessionId_)
    return;
  sessionId_ = sessionId;
  emit sessionIdChanged();
  follow();
  emit faceChanged();
}

// Asks for the profile of a new session id (the lookups ask each id once, in batches).
void CallerFace::follow() {
  const auto session = sessionOf(record(), sessionId_);
  // The same session is skipped only while a Lookups object is held. Without one, or after it was
  // destroyed and the QPointer cleared itself, the next call tries again.
  if (session == session_ && lookups_)
    return;
  session_ = session;
  Lookups* lookups = CallCoordinator::shared().inputs().lookups.data();
  if (lookups != lookups_) {
    // Drops the link to the previous object first, so that its profile changes no longer refresh
    // this face.
    disconnect(profiles_);
    lookups_ = lookups;
    if (lookups)
      profiles_ = connect(lookups, &Lookups::sessionProfilesChanged, this, &CallerFace::faceChanged);
  }
  if (lookups && session && !session->isEmpty())
    lookups->wantSessionProfile(*session);
}

std::optional<VisitorProfile> CallerFace::profile() const {
  // No Lookups, no session and a profile that has not arrived all give the same empty result,
  // which os and countryCode turn into a null variant.
  if (!lookups_ || !session_)
    return std::nullopt;
  const auto it = lookups_->sessionProfiles().constFind(*session_);
  if (it == lookups_->sessionProfiles().constEnd())
    return std::nullopt;
  return *it;
}

QVariant CallerFace::name() const { return nameOf(record(), session_); }

QVariant CallerFace::email() const {
  const auto email = field(record(), QStringLiteral("visitorEmail"));
  return email ? QVariant(*email) : QVariant();
}

QVariant CallerFace::os() const {
  const auto p = profile();
  return p && p->device && p->device->os ? QVariant(*p->device->os) : QVariant();
}

QVariant CallerFace::countryCode() const {
  const auto p = profile();
  return p && p->geo && p->geo->countryCode ? QVariant(*p->geo->countryCode) : QVariant();
}
