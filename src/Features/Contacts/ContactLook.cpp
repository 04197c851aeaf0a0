/*
 * Turns loosely typed maps of calls, conversations and contacts into the localized texts and rows
 * the contact views show. Small readers fetch a field only in a usable type, so a missing or odd
 * value becomes none, and its part is then left out or replaced by a fallback or a dash. The
 * larger functions build on the smaller ones: the summaries use the details, status and stamp
 * functions, and facts() uses the joining and date helpers. Results depend on the arguments alone,
 * with no changing state kept between calls.
 */
#include "ContactLook.h"

#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Core/Localization/Strings.h"
#include "Services/Text.h"

#include <QJsonArray>
#include <QJsonValue>

#include <cstdio>

namespace {

const QString kDash = QStringLiteral("\u2014");
const QString kDot = QStringLiteral(" \u00b7 ");

// An unknown language code falls back to English.
Language languageOf(const QString& code) { return Language::fromRaw(code).value_or(Language::en); }
Strings stringsOf(const QString& code) { return Strings(languageOf(code)); }

// A text field of a record map; none when absent or not a text.
std::optional<QString> text(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || !it->isValid() || it->isNull() || it->typeId() != QMetaType::QString)
    return std::nullopt;
  return it->toString();
}
std::optional<QString> text(const QVariant& value) {
  if (!value.isValid() || value.isNull() || value.typeId() != QMetaType::QString)
    return std::nullopt;
  return value.toString();
}
// Unlike text(), this converts: a string "42" reads as 42. A value that cannot be converted gives
// none, not 0, so callers can tell the two apart.
std::optional<qint64> integer(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  if (it == map.constEnd() || !it->isValid() || it->isNull())
    return std::nullopt;
  bool ok = false;
  const qint64 n = it->toLongLong(&ok);
  return ok ? std::optional<qint64>(n) : std::nullopt;
}
// Only a real Bool counts; the number 1 or the string "true" reads as false.
bool flag(const QVariantMap& map, const QString& key) {
  const auto it = map.constFind(key);
  return it != map.constEnd() && it->typeId() == QMetaType::Bool && it->toBool();
}
QVariantMap object(const QVariantMap& map, const QString& key) { return map.value(key).toMap(); }

// Two tests that differ in how they trim: blank() uses Text::trimBlanks and serves the joined
// lines, while empty() uses Qt's trimmed(), which strips line breaks as well, and serves the fact
// rows.
bool blank(const std::optional<QString>& s) { return !s || Text::trimBlanks(*s).isEmpty(); }
bool empty(const std::optional<QString>& s) { return !s || s->trimmed().isEmpty(); }

// A metadata text as Contact::metaString reads it: the key, else its camel-case form; trimmed;
// none when empty or not a text.
std::optional<QString> metaString(const QVariantMap& contact, const QString& key) {
  const QVariantMap meta = object(contact, QStringLiteral("metadata"));
  QString camel;
  bool up = false;
  // Drops each underscore and raises the letter after it, so anon_code becomes anonCode.
  for (const QChar c : key) {
    if (c == u'_') {
      up = true;
      continue;
    }
    camel += up ? c.toUpper() : c;
    up = false;
  }
  for (const QString& k : {key, camel}) {
    if (!meta.contains(k))
      continue;
    // The first key present decides, even when its value is unusable: if anon_code holds a number
    // or only spaces, the result is none and anonCode is not tried.
    const std::optional<QString> v = text(meta.value(k));
    if (!v)
      return std::nullopt;
    const QString t = v->trimmed();
    return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
  }
  return std::nullopt;
}
std::optional<QString> company(const QVariantMap& contact) {
  // The order is the priority. A key that yields none passes to the next, so a blank company
  // beside a filled org gives the org.
  for (const QString& key : {QStringLiteral("company"), QStringLiteral("org"), QStringLiteral("organization")})
    if (std::optional<QString> v = metaString(contact, key))
      return v;
  return std::nullopt;
}

// Parts that are not blank, untrimmed, joined.
QString joinParts(const QList<std::optional<QString>>& parts, const QString& separator) {
  // Dropping blank parts before joining avoids doubled separators: Berlin, none and Germany give
  // "Berlin, Germany".
  QStringList kept;
  for (const std::optional<QString>& p : parts)
    if (!blank(p))
      kept << *p;
  return kept.join(separator);
}

QString dateAndTime(const std::optional<QDateTime>& d, Language language) {
  // The empty text makes facts() leave the row out.
  if (!d)
    return {};
  return Display::shortDate(*d, language) + kDot + Digits::localize(Display::clock(*d), language);
}

QVariantMap fact(const QString& id, const QString& icon, const QString& label, const QString& value, bool copy,
                 bool ltr) {
  return {{QStringLiteral("id"), id},       {QStringLiteral("icon"), icon}, {QStringLiteral("label"), label},
          {QStringLiteral("value"), value}, {QStringLiteral("copy"), copy}, {QStringLiteral("ltr"), ltr}};
}

} // namespace

// Takes a date either as a QDateTime or as ISO text. Text that does not parse gives none, so
// callers never format an invalid date.
std::optional<QDateTime> ContactLook::date(const QVariant& value) {
  if (value.typeId() == QMetaType::QDateTime) {
    const QDateTime d = value.toDateTime();
    return d.isValid() ? std::optional<QDateTime>(d) : std::nullopt;
  }
  if (value.typeId() == QMetaType::QString) {
    const QDateTime d = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return d.isValid() ? std::optional<QDateTime>(d) : std::nullopt;
  }
  return std::nullopt;
}

// --- Calls ---

QString ContactLook::duration(qint64 seconds, Language language) {
  // A negative length counts as 0. For 3725 seconds the parts are 3725 / 3600 = 1, 3725 % 3600 /
  // 60 = 2 and 3725 % 60 = 5, shown as 1:02:05; 125 seconds stays below an hour and shows as 2:05.
  const long long s = seconds < 0 ? 0 : seconds;
  // Enough for any 64-bit count: the hours take at most 16 digits, and minutes, seconds and colons
  // six more characters.
  char buf[48];
  if (s >= 3600)
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s % 3600 / 60, s % 60);
  else
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  return Digits::localize(QString::fromLatin1(buf), language);
}

QString ContactLook::duration(double seconds, const QString& language) {
  // The fraction is cut off, not rounded: 59.9 shows as 0:59.
  return duration(qint64(seconds), languageOf(language));
}

bool ContactLook::missed(const QVariant& state) {
  static const QStringList unanswered{QStringLiteral("missed"), QStringLiteral("no_answer"), QStringLiteral("rejected"),
                                      QStringLiteral("failed"), QStringLiteral("cancelled")};
  // An absent state is not missed, so callSummary() describes such a call as ended.
  const std::optional<QString> s = text(state);
  return s && unanswered.contains(*s);
}

// An absent type compares unequal to the text, so the call counts as a voice call.
bool ContactLook::video(const QVariant& callType) { return text(callType) == QStringLiteral("video"); }

QString ContactLook::directionKey(const QVariant& direction) {
  // Any non-empty direction other than outbound counts as inbound. Without one the key is empty,
  // and callSummary() leaves the part out.
  const std::optional<QString> d = text(direction);
  if (!d || d->isEmpty())
    return {};
  return *d == QLatin1String("outbound") ? QStringLiteral("callOutbound") : QStringLiteral("callInbound");
}

QString ContactLook::callDetails(const QVariantMap& call, const QString& language) {
  const Strings strings = stringsOf(language);
  QStringList parts;
  const std::optional<QString> agent = text(call, QStringLiteral("agentName"));
  if (!blank(agent))
    parts << *agent;
  const std::optional<qint64> talked = integer(call, QStringLiteral("durationSeconds"));
  // Zero is skipped like an absent value, so no "0:00" appears. A call with an agent, 125 seconds
  // talked and 30 waited gives the agent, then 2:05 and 0:30 behind their labels.
  if (talked && *talked > 0)
    parts << strings.get(QStringLiteral("ccHeaderDuration")) + u' ' + duration(*talked, strings.language());
  const std::optional<qint64> waited = integer(call, QStringLiteral("waitSeconds"));
  if (waited && *waited > 0)
    parts << strings.get(QStringLiteral("ccWaitingLabel")) + u' ' + duration(*waited, strings.language());
  return parts.join(kDot);
}

bool ContactLook::callOpens(const QVariantMap& call) {
  const std::optional<QString> id = text(call, QStringLiteral("conversationId"));
  return id && !id->isEmpty();
}

QString ContactLook::callSummary(const QVariantMap& call, bool recorded, const QString& language) {
  const Strings strings = stringsOf(language);
  // The call type and the missed or ended state are present in each summary; the other parts join
  // only when known. The details arrive as one part, with their own dots inside the
  // comma-separated line.
  QStringList parts{strings.get(video(call.value(QStringLiteral("callType"))) ? QStringLiteral("videoCall")
                                                                              : QStringLiteral("voiceCall"))};
  const QString direction = directionKey(call.value(QStringLiteral("direction")));
  if (!direction.isEmpty())
    parts << strings.get(direction);
  parts << strings.get(missed(call.value(QStringLiteral("state"))) ? QStringLiteral("ccStateMissed")
                                                                   : QStringLiteral("callStateEnded"));
  if (recorded)
    parts << strings.get(QStringLiteral("callRecorded"));
  const QString details = callDetails(call, language);
  if (!details.isEmpty())
    parts << details;
  const QString when = stamp(call.value(QStringLiteral("createdAt")), language);
  if (!when.isEmpty())
    parts << when;
  return parts.join(QStringLiteral(", "));
}

// --- Conversations ---

QString ContactLook::chatPreview(const QVariantMap& chat) {
  std::optional<QString> source = text(chat, QStringLiteral("lastMessageBody"));
  // The subject stands in only for an absent body. A body that is present but empty still keeps
  // the subject out.
  if (!source)
    source = text(chat, QStringLiteral("subject"));
  const QString line = Display::oneLine(source);
  return line.isEmpty() ? kDash : line;
}

bool ContactLook::chatByAi(const QVariantMap& chat) {
  // An operator's part in the chat outweighs the AI's: with both flags set this is false.
  return flag(chat, QStringLiteral("handledByAi")) && !flag(chat, QStringLiteral("handledByOperator"));
}

QString ContactLook::statusLabel(const QVariant& status, const QString& language) {
  // A missing status is labelled as open.
  return Display::statusLabel(text(status).value_or(QStringLiteral("open")), stringsOf(language));
}

QString ContactLook::chatSummary(const QVariantMap& chat, const QString& language) {
  const Strings strings = stringsOf(language);
  QStringList parts{statusLabel(chat.value(QStringLiteral("status")), language)};
  // Looks at this flag alone, unlike chatByAi(), so the AI label and an operator's name can appear
  // together.
  if (flag(chat, QStringLiteral("handledByAi")))
    parts << strings.get(QStringLiteral("contactHandledByAi"));
  const std::optional<QString> who = text(chat, QStringLiteral("operatorName"));
  if (who && !who->isEmpty())
    parts << *who;
  parts << chatPreview(chat);
  QVariant when = chat.value(QStringLiteral("updatedAt"));
  // An updatedAt that is absent or does not parse gives way to createdAt. If that fails too, the
  // stamp is empty and is left out.
  if (!date(when))
    when = chat.value(QStringLiteral("createdAt"));
  const QString at = stamp(when, language);
  if (!at.isEmpty())
    parts << at;
  return parts.join(QStringLiteral(", "));
}

// --- Shared ---

QString ContactLook::stamp(const QVariant& value, const QString& language) {
  const std::optional<QDateTime> d = date(value);
  return d ? Display::listStamp(*d, stringsOf(language)) : QString();
}

QString ContactLook::number(double n, const QString& language) {
  // Numbers from QML can arrive as doubles; the fraction is cut off, so 12.9 shows as 12.
  return Digits::localize(QString::number(qint64(n)), languageOf(language));
}

// --- The profile ---

QVariantList ContactLook::facts(const QVariantMap& item, const QVariantMap& contact, const QString& language) {
  const Strings strings = stringsOf(language);
  const Language lang = strings.language();
  const QVariantMap profile = object(item, QStringLiteral("profile"));
  const QVariantMap geo = object(profile, QStringLiteral("geo"));
  const QVariantMap device = object(profile, QStringLiteral("device"));

  std::optional<QString> region = text(geo, QStringLiteral("region"));
  const std::optional<QString> city = text(geo, QStringLiteral("city"));
  // A city named like its region is shown once: Berlin, Berlin, Germany becomes Berlin, Germany.
  // The comparison is exact, so a difference in case keeps both.
  if (region && city && *region == *city)
    region.reset();
  const QString place = joinParts({city, region, text(geo, QStringLiteral("country"))},
                                  lang == Language::fa ? QStringLiteral("\u060c ") : QStringLiteral(", "));
  const std::optional<QString> kind = text(device, QStringLiteral("device"));
  const QString machine = joinParts({text(device, QStringLiteral("browser")), text(device, QStringLiteral("os")),
                                     kind ? std::optional<QString>(deviceLabel(*kind, language)) : std::nullopt},
                                    kDot);
  std::optional<QString> code = text(contact, QStringLiteral("visitorCode"));
  // The metadata code is used only when the visitorCode key is missing altogether. A key that is
  // present but null gives no code, and the row is left out.
  if (!contact.contains(QStringLiteral("visitorCode")))
    code = metaString(contact, QStringLiteral("anon_code"));

  // The label is a key for Strings, not the shown text; copy and ltr pass into the row unchanged.
  struct Candidate {
    const char* id;
    const char* icon;
    const char* label;
    std::optional<QString> value;
    bool copy;
    bool ltr;
  };
  const auto some = [](const QString& s) { return std::optional<QString>(s); };
  const Candidate candidates[] = {
      {"email", "envelope", "emailLabel", text(contact, QStringLiteral("email")), true, true},
      {"phone", "phone", "phoneLabel", text(contact, QStringLiteral("phone")), true, true},
      {"company", "building.2", "contactCompany", company(contact), false, false},
      {"location", "mappin.and.ellipse", "visitorLocation", some(place), false, false},
      {"device", "desktopcomputer", "visitorDevice", some(machine), false, true},
      {"code", "number", "contactVisitorCode", code, true, true},
      {"first", "calendar", "firstSeen", some(dateAndTime(date(contact.value(QStringLiteral("createdAt"))), lang)),
       false, false},
      {"updated", "clock.arrow.circlepath", "contactUpdated",
       some(dateAndTime(date(contact.value(QStringLiteral("updatedAt"))), lang)), false, false},
  };
  QVariantList out;
  for (const Candidate& c : candidates) {
    // This test also guards the dereference of the value below.
    if (empty(c.value))
      continue;
    out << fact(QString::fromLatin1(c.id), QString::fromLatin1(c.icon), strings.get(QString::fromLatin1(c.label)),
                *c.value, c.copy, c.ltr);
  }
  return out;
}

QString ContactLook::subtitle(const QVariantMap& contact) {
  return joinParts({company(contact), text(contact, QStringLiteral("email")), text(contact, QStringLiteral("phone"))},
                   kDot);
}

QStringList ContactLook::headerTags(const QVariantMap& contact) {
  // At most the first four tags; a shorter list comes back whole.
  return contact.value(QStringLiteral("tags")).toStringList().mid(0, 4);
}

QString ContactLook::firstSeen(const QVariantMap& contact, const QString& language) {
  const std::optional<QDateTime> d = date(contact.value(QStringLiteral("createdAt")));
  return d ? Display::shortDate(*d, languageOf(language)) : kDash;
}

QString ContactLook::lastUpdate(const QVariantMap& contact, const QString& language) {
  std::optional<QDateTime> d = date(contact.value(QStringLiteral("updatedAt")));
  // Without a usable updatedAt the creation date counts as the last update, and the dash remains
  // for a contact with neither.
  if (!d)
    d = date(contact.value(QStringLiteral("createdAt")));
  return d ? Display::listStamp(*d, stringsOf(language)) : kDash;
}

bool ContactLook::hasEmail(const QVariantMap& contact) { return !blank(text(contact, QStringLiteral("email"))); }

QString ContactLook::notes(const QVariantMap& contact) {
  return text(contact, QStringLiteral("notes")).value_or(QString()).trimmed();
}

QString ContactLook::deviceLabel(const QVariant& device, const QString& language) {
  const std::optional<QString> d = text(device);
  if (!d)
    return {};
  // Only the comparison ignores case; an unknown device is returned exactly as it came.
  const QString lower = d->toLower();
  for (const char* known : {"mobile", "tablet", "desktop"})
    if (lower == QLatin1String(known)) {
      QString key = QStringLiteral("device") + QString::fromLatin1(known);
      // "device" has six letters, so index 6 is the first letter of the appended word: mobile
      // gives the key deviceMobile.
      key[6] = key[6].toUpper();
      return stringsOf(language).get(key);
    }
  return *d;
}

QVariantList ContactLook::rowMenu(const QVariant& email, const QVariant& phone, const QString& language) {
  const Strings strings = stringsOf(language);
  const QString copy = strings.get(QStringLiteral("copy")) + QStringLiteral(" \u2014 ");
  const auto entry = [](const QString& action, const QString& title, const QString& value) {
    return QVariantMap{
        {QStringLiteral("action"), action}, {QStringLiteral("title"), title}, {QStringLiteral("value"), value}};
  };
  QVariantList out;
  // An email adds two entries and a phone number one, so the menu has from zero to three. Each
  // entry carries its value, and the handler of the action need not look the contact up again.
  if (const std::optional<QString> e = text(email); e && !e->isEmpty()) {
    out << entry(QStringLiteral("mail"), strings.get(QStringLiteral("contactSendEmail")), *e);
    out << entry(QStringLiteral("copyEmail"), copy + strings.get(QStringLiteral("emailLabel")), *e);
  }
  if (const std::optional<QString> p = text(phone); p && !p->isEmpty())
    out << entry(QStringLiteral("copyPhone"), copy + strings.get(QStringLiteral("phoneLabel")), *p);
  return out;
}

QString ContactLook::leftToRight(const QString& text) {
  // U+2066 opens a left-to-right isolate and U+2069 closes it. Inside right-to-left text such as
  // Persian, a phone number or address then keeps its own order and does not disturb the words
  // around it.
  return QStringLiteral("\u2066") + text + QStringLiteral("\u2069");
}
