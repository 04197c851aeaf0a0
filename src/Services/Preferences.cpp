/*
 * Keeps the application's preferences as one JSON text inside QSettings. load() fetches the text
 * and hands it to fromJson(), which replaces unreadable fields by defaults and fails only when the
 * whole is not a JSON object. save() takes the reverse path through toJson(). Both open a fresh
 * store through settingsStore(), which first makes sure of a private folder.
 */
#include "Services/Preferences.h"

#include "Services/Log.h"
#include "Services/Paths.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

QString appearanceRawValue(Appearance a) {
  switch (a) {
  case Appearance::system:
    return QStringLiteral("system");
  case Appearance::light:
    return QStringLiteral("light");
  case Appearance::dark:
    return QStringLiteral("dark");
  }
  // Reached only by a value outside the enumerators, such as one cast from an integer.
  return QStringLiteral("system");
}

// Comparing against appearanceRawValue() keeps the spellings in one place. The match is exact, so
// "Dark" gives none.
std::optional<Appearance> appearanceFromRawValue(QStringView raw) {
  for (Appearance a : {Appearance::system, Appearance::light, Appearance::dark})
    if (raw == appearanceRawValue(a))
      return a;
  return std::nullopt;
}

std::unique_ptr<QSettings> settingsStore() {
  auto settings = std::make_unique<QSettings>(QStringLiteral("Vantik"), QStringLiteral("Vantik"));
  // QSettings makes its folder readable by everyone; made first, it stays the user's.
  Paths::makePrivateFolder(QFileInfo(settings->fileName()).path());
  return settings;
}

namespace {
// A missing key and a value of another type are treated alike: both give none.
std::optional<QString> text(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isString() ? std::optional<QString>(v.toString()) : std::nullopt;
}
bool flag(const QJsonObject& o, const char* key, bool fallback) {
  const QJsonValue v = o.value(QLatin1String(key));
  return v.isBool() ? v.toBool() : fallback;
}
// A whole number within the signed 64-bit range, taken exactly: Qt keeps a JSON integer
// that fits in 64 bits as an integer, and toInteger() refuses fractions and numbers
// outside the range (it answers its default, so two defaults tell a refusal apart).
std::optional<qint64> integer(const QJsonObject& o, const char* key) {
  const QJsonValue v = o.value(QLatin1String(key));
  if (!v.isDouble())
    return std::nullopt;
  const qint64 value = v.toInteger(0);
  // For 1.5 the two calls answer 0 and 1, which differ, so it is refused. A stored 0 answers 0
  // both times and is kept.
  if (value != v.toInteger(1))
    return std::nullopt;
  return value;
}
} // namespace

std::optional<AppSettings> AppSettings::fromJson(const QByteArray& json, QString* error) {
  QJsonParseError parse;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &parse);
  if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
    // The parse error is described first; the fixed text is for valid JSON of another shape, such
    // as an array. `error` may be null and is left untouched on success.
    if (error)
      *error = parse.error != QJsonParseError::NoError ? parse.errorString() : QStringLiteral("not a JSON object");
    return std::nullopt;
  }
  const QJsonObject o = doc.object();
  AppSettings s;
  s.language = text(o, "language");
  // An absent, non-text or unknown appearance ends up as system.
  s.appearance = appearanceFromRawValue(text(o, "appearance").value_or(QString())).value_or(Appearance::system);
  s.notifications = flag(o, "notifications", true);
  s.notificationSound = flag(o, "notificationSound", true);
  s.closeToMenuBar = flag(o, "closeToMenuBar", true);
  s.menuBarItem = flag(o, "menuBarItem", true);
  s.apiOrigin = text(o, "apiOrigin");
  s.workspaceId = text(o, "workspaceId");
  const QJsonValue dismissed = o.value(QStringLiteral("dismissedCampaigns"));
  if (dismissed.isArray()) {
    bool ok = true;
    QStringList ids;
    for (const QJsonValue& v : dismissed.toArray()) {
      if (!v.isString()) {
        // One entry that is not a string discards the whole list: ["a", 3] leaves
        // dismissedCampaigns empty rather than holding "a".
        ok = false;
        break;
      }
      ids.append(v.toString());
    }
    if (ok)
      s.dismissedCampaigns = ids;
  }
  s.lastBroadcastSeq = integer(o, "lastBroadcastSeq");
  s.detailsOpen = flag(o, "detailsOpen", true);
  // A document from before the key existed belongs to an installation whose defaults ran.
  s.platformDefaultsApplied = flag(o, "platformDefaultsApplied", true);
  return s;
}

QByteArray AppSettings::toJson() const {
  QJsonObject o;
  // Optional fields are written only when set, so an absent key reads back as none. The plain
  // fields are written even when they equal their defaults, which fixes the user's values should a
  // default change later.
  if (language)
    o.insert(QStringLiteral("language"), *language);
  o.insert(QStringLiteral("appearance"), appearanceRawValue(appearance));
  o.insert(QStringLiteral("notifications"), notifications);
  o.insert(QStringLiteral("notificationSound"), notificationSound);
  o.insert(QStringLiteral("closeToMenuBar"), closeToMenuBar);
  o.insert(QStringLiteral("menuBarItem"), menuBarItem);
  if (apiOrigin)
    o.insert(QStringLiteral("apiOrigin"), *apiOrigin);
  if (workspaceId)
    o.insert(QStringLiteral("workspaceId"), *workspaceId);
  o.insert(QStringLiteral("dismissedCampaigns"), QJsonArray::fromStringList(dismissedCampaigns));
  // Inserted as a 64-bit integer, not as a double, so large values survive and integer() reads
  // them back exactly.
  if (lastBroadcastSeq)
    o.insert(QStringLiteral("lastBroadcastSeq"), *lastBroadcastSeq);
  o.insert(QStringLiteral("detailsOpen"), detailsOpen);
  o.insert(QStringLiteral("platformDefaultsApplied"), platformDefaultsApplied);
  return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

AppSettings AppSettings::load() {
  const auto defaults = settingsStore();
  const QVariant stored = defaults->value(QLatin1String(key));
  // Nothing stored yet means a first run: platformDefaultsApplied stays false here, whereas a
  // damaged document below sets it to true.
  if (!stored.isValid())
    return AppSettings{};
  QString error;
  if (auto s = fromJson(stored.toString().toUtf8(), &error))
    return *s;
  Log::failure(QStringLiteral("load settings"), error);
  AppSettings fresh;
  fresh.platformDefaultsApplied = true;
  return fresh;
}

void AppSettings::save() const {
  const auto defaults = settingsStore();
  // Stored as a string because load() reads it back through toString().
  defaults->setValue(QLatin1String(key), QString::fromUtf8(toJson()));
  // Writes the change out now instead of leaving it to the event loop or the destructor.
  defaults->sync();
}
