// The platform configuration: any document parses, every value within its rules, and the
// stored form reads back to the same configuration.
#include "FuzzRecords.h"

#include "Core/Api/JSONDocument.h"
#include "Core/Config/PlatformConfig.h"

#include <QUrl>

namespace {
// An absent link passes. A present one needs a host as well as the scheme: "https:foo" has the
// scheme but no host and is refused.
bool httpsLink(const std::optional<QString>& link) {
  if (!link)
    return true;
  const QUrl url(*link);
  return url.scheme().toLower() == QLatin1String("https") && !url.host().isEmpty();
}
} // namespace

VANTIK_FUZZ_TARGET(platform_config) {
  const QByteArray bytes = Fuzz::bytesOf(data, size);
  const std::optional<JSON::Document> doc = JSON::Document::parse(bytes);
  QJsonValue json;
  if (!doc || !doc->root().toJsonValue(json))
    return 0;
  const JSONValue value = JSONValue::fromJson(json);
  // A fixed clock keeps the outcome of a replayed input the same, since the maintenance end is
  // compared with it.
  const QDateTime now(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
  const PlatformConfig c = PlatformConfig::parse(value, now);
  FUZZ_CHECK(PlatformConfig::parse(value, now) == c);
  if (!value.isObject())
    FUZZ_CHECK(c == PlatformConfig::defaults());

  FUZZ_CHECK(c.pollIntervalSeconds >= 5 && c.pollIntervalSeconds <= 300);
  FUZZ_CHECK(c.pollWithRealtimeSeconds >= 15 && c.pollWithRealtimeSeconds <= 900);
  FUZZ_CHECK(c.update.checkIntervalMinutes >= 15 && c.update.checkIntervalMinutes <= 1440);
  FUZZ_CHECK(c.update.channel == QLatin1String("stable") || c.update.channel == QLatin1String("beta"));
  FUZZ_CHECK(c.update.blockedVersions.size() <= 50);
  // A set drops repeats, so equal sizes mean no version is listed twice: "1.2" given twice would
  // be 2 against 1.
  FUZZ_CHECK(c.update.blockedVersions.size() ==
             QSet<QString>(c.update.blockedVersions.begin(), c.update.blockedVersions.end()).size());
  for (const QString& b : c.update.blockedVersions)
    FUZZ_CHECK(!b.isEmpty());
  for (const std::optional<QString>* link : {&c.update.appcastUrl, &c.update.downloadUrl, &c.links.support,
                                             &c.links.status, &c.links.privacy, &c.links.terms})
    FUZZ_CHECK(httpsLink(*link));
  // A first-launch choice implies its system switch: closeToMenuBar may be on only while
  // menuBarExtra is, and launchAtLogin follows the same rule.
  FUZZ_CHECK(!c.firstLaunch.closeToMenuBar || c.system.menuBarExtra);
  FUZZ_CHECK(!c.firstLaunch.launchAtLogin || c.system.launchAtLogin);
  // Enabled maintenance has either no end or one strictly after now; an end at exactly 12:00 UTC
  // that day fails.
  FUZZ_CHECK(!c.maintenance.enabled || !c.maintenance.until || *c.maintenance.until > now);
  for (auto it = c.maintenance.message.constBegin(); it != c.maintenance.message.constEnd(); ++it) {
    FUZZ_CHECK(it.key() == QLatin1String("fa") || it.key() == QLatin1String("en") || it.key() == QLatin1String("tr"));
    FUZZ_CHECK(!it.value().isEmpty());
  }
  for (const QString& version : c.update.blockedVersions)
    (void)c.update.requirement(version);
  (void)c.update.requirement(c.update.minimumSupportedVersion.value_or(QString()));
  (void)c.maintenance.messageIn(Language::fa);

  // Stored and read back at the next launch: the same configuration.
  if (value.isObject()) {
    // The raw value is stored, not the parsed c, so the rules are applied again after reading. The
    // same now is passed because a later one could lie past the maintenance end and give a
    // different result.
    const std::optional<JSONValue> stored = PlatformConfig::decode(PlatformConfig::encode(value));
    FUZZ_CHECK(stored.has_value());
    FUZZ_CHECK(PlatformConfig::parse(*stored, now) == c);
  }
  return 0;
}
