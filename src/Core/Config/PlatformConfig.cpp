/*
 * Turns a JSON configuration into a PlatformConfig field by field, so that one missing or unusable
 * value takes its default or a bound without spoiling the others. fetch gets the JSON from the
 * server and returns it both parsed and raw. remember stores such raw JSON in the settings, and
 * cached reads it back through decode and the same parse, so a stored configuration obeys the same
 * rules as a fresh one. The clock enters only through the maintenance end time.
 */
#include "Core/Config/PlatformConfig.h"

#include "Core/Api/ApiClient.h"
#include "Core/Api/JSON.h"
#include "Services/Clock.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Blanks other than line breaks, from both ends.
QString trimSpaces(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  // A line break is not a blank here, so trimming stops at it. Text made of blanks alone ends with
  // begin equal to end and gives an empty string.
  const auto blank = [](QChar c) { return c.isSpace() && c != u'\n' && c != u'\r'; };
  while (begin < end && blank(text.at(begin)))
    ++begin;
  while (end > begin && blank(text.at(end - 1)))
    --end;
  return text.mid(begin, end - begin);
}

// The form in which blocked versions are compared: blanks at the ends and one leading v go,
// suffixes stay. " v1.2.0 " equals "1.2.0", while "1.2.0-beta" remains a different version.
QString bareVersion(const QString& text) {
  QString v = trimSpaces(text);
  if (v.startsWith(u'v') || v.startsWith(u'V'))
    v.remove(0, 1);
  return v;
}

// A JSON object's member, or none when the group is not an object.
std::optional<JSONValue> member(const std::optional<JSONValue>& group, QStringView key) {
  if (!group || !group->isObject())
    return std::nullopt;
  return group->lookup(key);
}

std::optional<QString> text(const std::optional<JSONValue>& v) { return v ? v->text() : std::nullopt; }

// An absent value and one of another type both give the fallback, so the default written at the
// call decides.
bool flag(const std::optional<JSONValue>& v, bool fallback) {
  if (v && v->isBool())
    return *v->boolValue();
  return fallback;
}

// A number out of range moves to the nearer bound instead of giving the fallback: with fallback
// 240 and range 15 to 1440, 5 becomes 15, 5000 becomes 1440, and only a missing integer becomes
// 240.
qint64 integer(const std::optional<JSONValue>& v, qint64 fallback, qint64 low, qint64 high) {
  const std::optional<qint64> n = v ? v->intValue() : std::nullopt;
  if (!n)
    return fallback;
  return std::clamp(*n, low, high);
}

// The QUrl serves the check alone; what is returned is the text as it came, not a normalized form.
std::optional<QString> https(const std::optional<JSONValue>& v) {
  const std::optional<QString> t = text(v);
  if (!t)
    return std::nullopt;
  const QUrl url(*t);
  if (!url.isValid() || url.scheme().toLower() != QLatin1String("https") || url.host().isEmpty())
    return std::nullopt;
  return t;
}

} // namespace

// Missing parts count as zero and a suffix is dropped: "v1.4-beta+7" gives 1, 4, 0. A pre-release
// therefore compares equal to its release.
std::optional<SemVer> SemVer::parse(const std::optional<QString>& input) {
  if (!input)
    return std::nullopt;
  QString text = trimSpaces(*input);
  if (text.isEmpty())
    return std::nullopt;
  if (text.startsWith(u'v') || text.startsWith(u'V'))
    text.remove(0, 1);
  const QStringList pieces = text.split(QRegularExpression(QStringLiteral("[-+]")), Qt::SkipEmptyParts);
  // A lone "v" or "-" leaves no piece. The text itself is then used and fails the digit check
  // below.
  const QString core = pieces.isEmpty() ? text : pieces.first();
  const QStringList parts = core.split(u'.');
  if (parts.size() > 3)
    return std::nullopt;
  qint64 values[3] = {0, 0, 0};
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const QString& p = parts.at(i);
    // toLongLong would ignore blanks around a number, so each part is held to ASCII digits first.
    // Digits alone can still overflow, as twenty nines do, which is why ok is checked too.
    if (p.isEmpty() || std::any_of(p.begin(), p.end(), [](QChar c) { return c < u'0' || c > u'9'; }))
      return std::nullopt;
    bool ok = false;
    values[i] = p.toLongLong(&ok);
    if (!ok)
      return std::nullopt;
  }
  return SemVer{values[0], values[1], values[2]};
}

// A block wins over the minimum. Blocking compares text and so works even for a version that
// SemVer cannot read; the minimum is skipped unless both sides parse, so a missing or malformed
// minimum stops nobody.
UpdateSettings::Requirement UpdateSettings::requirement(const QString& version) const {
  const QString bare = bareVersion(version);
  for (const QString& b : blockedVersions)
    if (bareVersion(b) == bare)
      return Requirement::blocked;
  const std::optional<SemVer> minimum = SemVer::parse(minimumSupportedVersion);
  const std::optional<SemVer> running = SemVer::parse(version);
  if (minimum && running && *running < *minimum)
    return Requirement::belowMinimum;
  return Requirement::none;
}

std::optional<QString> PlatformConfig::Maintenance::messageIn(Language language) const {
  // The asked language comes first, then a fixed fallback order. Only an absent key moves on to
  // the next code: an empty message is returned as it is.
  for (const QString& code : {language.rawValue(), QStringLiteral("en"), QStringLiteral("fa"), QStringLiteral("tr")}) {
    const auto it = this->message.constFind(code);
    if (it != this->message.constEnd())
      return *it;
  }
  return std::nullopt;
}

const PlatformConfig& PlatformConfig::defaults() {
  static const PlatformConfig value;
  return value;
}

// A value that is not an object gives the struct's own defaults. Otherwise the order of the groups
// matters in one place: system is read before defaults, which depends on it.
PlatformConfig PlatformConfig::parse(const JSONValue& json, const QDateTime& now) {
  PlatformConfig c;
  if (!json.isObject())
    return c;

  const std::optional<JSONValue> update = json.lookup(u"update");
  c.update.appcastUrl = https(member(update, u"appcastUrl"));
  // Anything but the exact text "beta", absence included, means stable.
  c.update.channel =
      text(member(update, u"channel")) == QStringLiteral("beta") ? QStringLiteral("beta") : QStringLiteral("stable");
  c.update.latestVersion = text(member(update, u"latestVersion"));
  c.update.minimumSupportedVersion = text(member(update, u"minimumSupportedVersion"));
  if (const std::optional<JSONValue> blocked = member(update, u"blockedVersions"); blocked && blocked->isArray()) {
    QSet<QString> seen;
    for (const JSONValue& e : blocked->elements()) {
      // Entries without text and exact repeats are skipped before they count, so the limit of 50
      // applies to distinct texts in their order of arrival.
      const std::optional<QString> t = e.text();
      if (!t || seen.contains(*t))
        continue;
      seen.insert(*t);
      c.update.blockedVersions.append(*t);
      if (c.update.blockedVersions.size() == 50)
        break;
    }
  }
  c.update.downloadUrl = https(member(update, u"downloadUrl"));
  c.update.releaseNotes = text(member(update, u"releaseNotes"));
  c.update.autoCheck = flag(member(update, u"autoCheck"), true);
  c.update.autoDownload = flag(member(update, u"autoDownload"), true);
  c.update.checkIntervalMinutes = integer(member(update, u"checkIntervalMinutes"), 240, 15, 1440);

  c.realtimeEnabled = flag(member(json.lookup(u"realtime"), u"enabled"), true);
  const std::optional<JSONValue> polling = json.lookup(u"polling");
  c.pollIntervalSeconds = integer(member(polling, u"intervalSeconds"), 15, 5, 300);
  c.pollWithRealtimeSeconds = integer(member(polling, u"withRealtimeSeconds"), 120, 15, 900);

  const std::optional<JSONValue> system = json.lookup(u"system");
  c.system.menuBarExtra = flag(member(system, u"menuBarExtra"), true);
  c.system.launchAtLogin = flag(member(system, u"launchAtLogin"), true);
  c.system.launcherBadge = flag(member(system, u"dockBadge"), true);
  c.system.notifications = flag(member(system, u"notifications"), true);

  const std::optional<JSONValue> features = json.lookup(u"features");
  c.sections.contacts = flag(member(features, u"contacts"), true);
  c.sections.visitors = flag(member(features, u"visitors"), true);
  c.sections.callCenter = flag(member(features, u"callCenter"), true);
  c.sections.webAnalytics = flag(member(features, u"webAnalytics"), true);
  c.sections.storageSettings = flag(member(features, u"storageSettings"), true);

  const std::optional<JSONValue> defaults = json.lookup(u"defaults");
  c.firstLaunch.language = Language::parse(text(member(defaults, u"language")));
  c.firstLaunch.appearance =
      appearanceFromRawValue(text(member(defaults, u"appearance")).value_or(QString())).value_or(Appearance::system);
  // The system switch gates the first-launch choice: with menuBarExtra off this is false whatever
  // the defaults group says. launchAtLogin follows the same rule, but is off unless asked for.
  c.firstLaunch.closeToMenuBar = c.system.menuBarExtra && flag(member(defaults, u"closeToMenuBar"), true);
  c.firstLaunch.launchAtLogin = c.system.launchAtLogin && flag(member(defaults, u"launchAtLogin"), false);

  const std::optional<JSONValue> maintenance = json.lookup(u"maintenance");
  if (const std::optional<JSONValue> message = member(maintenance, u"message"); message && message->isObject()) {
    // Messages under other codes are dropped; for such a language messageIn goes on to its
    // fallback order.
    for (const QString& code : {QStringLiteral("fa"), QStringLiteral("en"), QStringLiteral("tr")}) {
      const std::optional<JSONValue> v = message->lookup(code);
      if (v && v->isString())
        if (const std::optional<QString> t = v->text())
          c.maintenance.message.insert(code, *t);
    }
  }
  if (const std::optional<QString> until = text(member(maintenance, u"until")))
    c.maintenance.until = JSON::parseDate(*until);
  // An end equal to now already counts as over, and without an end the switch alone decides. This
  // is judged once, at parsing: enabled does not change by itself when the end passes.
  c.maintenance.enabled =
      flag(member(maintenance, u"enabled"), false) && (!c.maintenance.until || *c.maintenance.until > now);

  const std::optional<JSONValue> links = json.lookup(u"links");
  c.links.support = https(member(links, u"support"));
  c.links.status = https(member(links, u"status"));
  c.links.privacy = https(member(links, u"privacy"));
  c.links.terms = https(member(links, u"terms"));
  return c;
}

// The client is held by reference across the wait, so it must outlive the task. A failed request
// and an answer that is not an object both give none.
QCoro::Task<std::optional<std::pair<PlatformConfig, JSONValue>>> PlatformConfig::fetch(ApiClient& client) {
  std::optional<JSONValue> answer;
  try {
    auto request = client.send<std::optional<JSONValue>>(QStringLiteral("GET"), QString::fromLatin1(path));
    answer = co_await std::move(request);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
  if (!answer || !answer->isObject())
    co_return std::nullopt;
  // The time is taken after the answer has arrived, so a maintenance window that ended during the
  // request counts as over.
  co_return std::make_pair(parse(*answer, Clock::shared().now()), *answer);
}

namespace {
// JSON text that reads back exactly: every code unit outside printable ASCII is escaped, so
// that no text (a lone surrogate included) changes on its way through the stored form.
void write(QByteArray& out, const QJsonValue& v) {
  switch (v.type()) {
  case QJsonValue::Null:
  case QJsonValue::Undefined:
    out += "null";
    break;
  case QJsonValue::Bool:
    out += v.toBool() ? "true" : "false";
    break;
  case QJsonValue::Double: {
    const double d = v.toDouble();
    // Whole numbers below 2^53 in size are exact in a double and are written as plain integers.
    // The rest take the shortest form that reads back to the same double.
    if (std::trunc(d) == d && std::fabs(d) < 9007199254740992.0)
      out += QByteArray::number(qint64(d));
    else
      out += QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    break;
  }
  case QJsonValue::String: {
    out += '"';
    for (const QChar c : v.toString()) {
      const char16_t u = c.unicode();
      if (u == u'"' || u == u'\\') {
        out += '\\';
        out += char(u);
      } else if (u >= 0x20 && u < 0x7F) {
        out += char(u);
      } else {
        out += "\\u" + QByteArray::number(u, 16).rightJustified(4, '0');
      }
    }
    out += '"';
    break;
  }
  case QJsonValue::Array: {
    out += '[';
    bool first = true;
    for (const QJsonValue& e : v.toArray()) {
      if (!first)
        out += ',';
      first = false;
      write(out, e);
    }
    out += ']';
    break;
  }
  case QJsonValue::Object: {
    out += '{';
    const QJsonObject o = v.toObject();
    bool first = true;
    for (auto it = o.begin(); it != o.end(); ++it) {
      if (!first)
        out += ',';
      first = false;
      // The key goes through the string case above, so it gets the same quotes and escapes as any
      // text.
      write(out, QJsonValue(it.key()));
      out += ':';
      write(out, it.value());
    }
    out += '}';
    break;
  }
  }
}
} // namespace

QByteArray PlatformConfig::encode(const JSONValue& raw) {
  QByteArray out;
  write(out, raw.json());
  return out;
}

// Gives none both for text that does not parse and for a document that cannot be turned into a
// QJsonValue, so cached treats either as nothing stored.
std::optional<JSONValue> PlatformConfig::decode(const QByteArray& stored) {
  const std::optional<JSON::Document> doc = JSON::Document::parse(stored);
  QJsonValue value;
  if (!doc || !doc->root().toJsonValue(value))
    return std::nullopt;
  return JSONValue::fromJson(value);
}

std::optional<PlatformConfig> PlatformConfig::cached() {
  const QVariant stored = settingsStore()->value(QString::fromLatin1(key));
  if (!stored.isValid())
    return std::nullopt;
  const std::optional<JSONValue> value = decode(stored.toString().toUtf8());
  if (!value)
    return std::nullopt;
  // Parsed against the present time at each call, so a maintenance window that was open when the
  // text was stored may read as over now.
  return parse(*value, Clock::shared().now());
}

// A value that is not an object is ignored, which keeps the configuration stored before.
void PlatformConfig::remember(const JSONValue& raw) {
  if (!raw.isObject())
    return;
  // The raw JSON is stored, so members that parse does not read are kept too. encode writes pure
  // ASCII, so the trip through QString here and back in cached changes no byte.
  settingsStore()->setValue(QString::fromLatin1(key), QString::fromUtf8(encode(raw)));
}
