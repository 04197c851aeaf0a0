#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// LiveKit access tokens: JWTs signed with HS256 under an API key and secret, carrying the
// participant's identity and the room grant.
namespace sim::media {

struct AccessGrant {
  QString apiKey;   // "iss"
  QString identity; // "sub"
  QString name;
  QString metadata;
  QString room;
  bool roomJoin = true;
  bool canPublish = true;
  bool canSubscribe = true;
  bool canPublishData = true;
  qint64 notBefore = 0; // seconds since the epoch
  qint64 expiresAt = 0;
};

QString signAccessToken(const AccessGrant& grant, const QByteArray& secret);

struct TokenCheck {
  std::optional<AccessGrant> grant;
  QString error; // why it was refused, in the words the room server answers with
};

// Verifies the signature under the one key the room server knows, the times and the join grant.
TokenCheck verifyAccessToken(const QString& token, const QString& apiKey, const QByteArray& secret, qint64 nowSecs);

} // namespace sim::media
