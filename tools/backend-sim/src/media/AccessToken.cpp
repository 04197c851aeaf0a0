/*
 * Writes and checks the signed tokens that let a participant into a media room: JWTs with an HS256
 * signature and the room rights in a nested "video" object. signAccessToken() and
 * verifyAccessToken() share sign(), so both compute the signature over the same encoded text.
 * Verification stops at the first failed check and reports it in error; the grant is filled in
 * only when all checks have passed.
 */
#include "media/AccessToken.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>

namespace sim::media {
namespace {

// JWT parts use the URL alphabet without padding. Signatures are compared in encoded form, so
// signing and checking must use the same options.
constexpr auto kB64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

// Returns the signature already encoded: the 32-byte digest becomes 43 characters.
QByteArray sign(const QByteArray& input, const QByteArray& secret) {
  return QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256).toBase64(kB64);
}

// Collects the differences of all bytes instead of stopping at the first, so the time taken does
// not tell where a mismatch lies. One differing pair, such as 'a' and 'b' (0x61 ^ 0x62 = 0x03),
// keeps diff non-zero to the end.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b) {
  if (a.size() != b.size())
    return false;
  unsigned char diff = 0;
  for (qsizetype i = 0; i < a.size(); ++i)
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

// Gives a value only for a JSON object; an array or broken JSON yields nothing.
std::optional<QJsonObject> decodePart(const QByteArray& part) {
  const auto decoded = QByteArray::fromBase64Encoding(part, QByteArray::Base64UrlEncoding);
  if (!decoded)
    return std::nullopt;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &err);
  if (err.error != QJsonParseError::NoError || !doc.isObject())
    return std::nullopt;
  return doc.object();
}

} // namespace

QString signAccessToken(const AccessGrant& g, const QByteArray& secret) {
  const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("HS256")},
                           {QStringLiteral("typ"), QStringLiteral("JWT")}};
  QJsonObject video{{QStringLiteral("room"), g.room},
                    {QStringLiteral("roomJoin"), g.roomJoin},
                    {QStringLiteral("canPublish"), g.canPublish},
                    {QStringLiteral("canSubscribe"), g.canSubscribe},
                    {QStringLiteral("canPublishData"), g.canPublishData}};
  // Times are stored as JSON numbers, and a double holds whole numbers exactly up to 2^53.
  QJsonObject claims{{QStringLiteral("iss"), g.apiKey},
                     {QStringLiteral("sub"), g.identity},
                     {QStringLiteral("jti"), g.identity},
                     {QStringLiteral("nbf"), double(g.notBefore)},
                     {QStringLiteral("exp"), double(g.expiresAt)},
                     {QStringLiteral("video"), video}};
  // Empty texts are left out; the check reads a missing claim as an empty string, so the grant
  // comes back the same.
  if (!g.name.isEmpty())
    claims.insert(QStringLiteral("name"), g.name);
  if (!g.metadata.isEmpty())
    claims.insert(QStringLiteral("metadata"), g.metadata);
  const QByteArray input = QJsonDocument(header).toJson(QJsonDocument::Compact).toBase64(kB64) + '.' +
                           QJsonDocument(claims).toJson(QJsonDocument::Compact).toBase64(kB64);
  return QString::fromLatin1(input + '.' + sign(input, secret));
}

TokenCheck verifyAccessToken(const QString& token, const QString& apiKey, const QByteArray& secret, qint64 now) {
  TokenCheck out;
  const QList<QByteArray> parts = token.toLatin1().split('.');
  // Tested before the part count, since splitting an empty token gives one part and would report
  // it as malformed.
  if (token.isEmpty()) {
    out.error = QStringLiteral("no permissions to access the room");
    return out;
  }
  if (parts.size() != 3) {
    out.error = QStringLiteral("invalid token: malformed");
    return out;
  }
  const auto header = decodePart(parts[0]);
  const auto claims = decodePart(parts[1]);
  if (!header || !claims) {
    out.error = QStringLiteral("invalid token: malformed");
    return out;
  }
  // Only the algorithm that sign() computes is accepted, whatever else the header names.
  if (header->value(QStringLiteral("alg")).toString() != QLatin1String("HS256")) {
    out.error = QStringLiteral("invalid token: unsupported signing algorithm");
    return out;
  }
  if (claims->value(QStringLiteral("iss")).toString() != apiKey) {
    out.error = QStringLiteral("invalid token: api key not found");
    return out;
  }
  // Hashes the parts as received, not re-encoded JSON, so key order or spacing chosen by another
  // signer does not matter.
  if (!constantTimeEqual(sign(parts[0] + '.' + parts[1], secret), parts[2])) {
    out.error = QStringLiteral("invalid token: signature is invalid");
    return out;
  }
  const qint64 nbf = qint64(claims->value(QStringLiteral("nbf")).toDouble());
  const qint64 exp = qint64(claims->value(QStringLiteral("exp")).toDouble());
  // A missing "exp" reads as 0 and counts as expired. The end is exclusive: with exp 1000, a now
  // of 999 passes and 1000 is refused.
  if (exp <= 0 || now >= exp) {
    out.error = QStringLiteral("invalid token: token is expired");
    return out;
  }
  // A missing "nbf" reads as 0 and sets no lower bound; now equal to nbf is accepted.
  if (nbf > 0 && now < nbf) {
    out.error = QStringLiteral("invalid token: token is not valid yet");
    return out;
  }
  const QJsonObject video = claims->value(QStringLiteral("video")).toObject();
  AccessGrant g;
  g.apiKey = apiKey;
  g.identity = claims->value(QStringLiteral("sub")).toString();
  g.name = claims->value(QStringLiteral("name")).toString();
  g.metadata = claims->value(QStringLiteral("metadata")).toString();
  g.room = video.value(QStringLiteral("room")).toString();
  g.roomJoin = video.value(QStringLiteral("roomJoin")).toBool();
  // These three rights default to true when the claim is missing, while roomJoin above must be
  // granted explicitly.
  g.canPublish = video.value(QStringLiteral("canPublish")).toBool(true);
  g.canSubscribe = video.value(QStringLiteral("canSubscribe")).toBool(true);
  g.canPublishData = video.value(QStringLiteral("canPublishData")).toBool(true);
  g.notBefore = nbf;
  g.expiresAt = exp;
  // A correctly signed token is still refused unless it grants joining and names both a room and
  // an identity.
  if (!g.roomJoin || g.room.isEmpty() || g.identity.isEmpty()) {
    out.error = QStringLiteral("permissions denied");
    return out;
  }
  out.grant = g;
  return out;
}

} // namespace sim::media
