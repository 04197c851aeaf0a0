/*
 * Turns a visitor's raw record into the texts the visitors page shows: status, name, place, age,
 * address and journey. The functions keep no state and do not call each other; each takes what it
 * needs, with the wording looked up in the given Strings. Absent fields are normal input, so each
 * function has a fallback: a plainer wording, an empty text or no value.
 */
#include "Model/Visitors/VisitorText.h"

#include "Core/Inbox/Display.h"
#include "Model/Common/PageAddress.h"
#include "Services/Text.h"

#include <cmath>

namespace VisitorText {

QString status(const LiveVisitor& v) {
  if (v.status == QStringLiteral("online"))
    return QStringLiteral("online");
  if (v.status == QStringLiteral("idle"))
    return QStringLiteral("idle");
  return QStringLiteral("offline");
}

QString name(const LiveVisitor& v, const Strings& strings) {
  const std::optional<VisitorContact>& contact = v.contact;
  // A name made of blanks counts as none, and so does the placeholder "Visitor" in any letter
  // case; both lead to the anonymous name below.
  const QString own = contact ? contact->name.value_or(QString()).trimmed() : QString();
  if (!own.isEmpty() && own.toLower() != QLatin1String("visitor"))
    return own;
  const QString fallbackId = contact ? contact->id : v.id;
  const QString code = Display::isolated(Display::visitorCode(contact ? contact->code() : std::nullopt, fallbackId));
  const std::optional<VisitorGeoInfo>& geo = v.geo;
  const bool iran =
      geo && Text::trimSpacesAndTabs(geo->countryCode.value_or(QString())).toUpper() == QLatin1String("IR");
  // No second choice is tried: in Iran a missing region gives the name without a place even when
  // the city is known.
  const QString place = geo ? Text::trimSpacesAndTabs((iran ? geo->region : geo->city).value_or(QString())) : QString();
  if (place.isEmpty())
    return strings.get(QStringLiteral("visitorAnonymous"), {{QStringLiteral("code"), code}});
  if (iran)
    return strings.get(QStringLiteral("visitorAnonymousFromRegion"),
                       {{QStringLiteral("code"), code}, {QStringLiteral("region"), Display::isolated(place)}});
  return strings.get(QStringLiteral("visitorAnonymousFromCity"),
                     {{QStringLiteral("code"), code}, {QStringLiteral("city"), Display::isolated(place)}});
}

std::optional<QString> location(const std::optional<VisitorGeoInfo>& geo) {
  if (!geo)
    return std::nullopt;
  const bool regionTakesPart = geo->countryCode == QStringLiteral("IR") && geo->region != geo->city;
  QStringList parts;
  // The null entry keeps the region's slot between city and country when it is left out. A text
  // already taken is skipped, so city "Singapore" in country "Singapore" is shown once.
  for (const std::optional<QString>* part : {&geo->city, regionTakesPart ? &geo->region : nullptr, &geo->country}) {
    if (!part || !*part || (*part)->trimmed().isEmpty() || parts.contains(**part))
      continue;
    parts.append(**part);
  }
  if (parts.isEmpty())
    return std::nullopt;
  return parts.join(QStringLiteral("\u060C "));
}

QString ago(const QDateTime& date, const QDateTime& now, const Strings& strings) {
  const double s = double(date.msecsTo(now)) / 1000.0;
  // A date ahead of `now` gives a negative s and also reads as just now, so clocks that differ a
  // little never show a negative age.
  if (!date.isValid() || !now.isValid() || std::isnan(s) || s < 60)
    return strings.get(QStringLiteral("visitorsJustNow"));
  if (s < 3600)
    return strings.get(QStringLiteral("visitorsMinutesAgo"), {{QStringLiteral("n"), qint64(s / 60)}});
  // Whole hours, rounded down and without an upper limit: 7199 s is 1 hour, 90000 s is 25 hours.
  return strings.get(QStringLiteral("visitorsHoursAgo"), {{QStringLiteral("n"), qint64(s / 3600)}});
}

QString shortUrl(const std::optional<QString>& address) {
  if (!address)
    return QString();
  // Views show a few lines of it at most; a megabyte address is not parsed whole (percent
  // escapes decode three units into one, hence the room).
  const QString trimmed = address->trimmed().left(kAddressRead);
  if (trimmed.isEmpty())
    return QString();
  if (const auto parts = PageAddress::parse(trimmed); parts && !parts->scheme.isEmpty())
    return PageAddress::hostAndPath(*parts);
  QString rest = trimmed;
  const QString lower = trimmed.toLower();
  qsizetype prefix = 0;
  if (lower.startsWith(QLatin1String("https://")))
    prefix = 8;
  else if (lower.startsWith(QLatin1String("http://")))
    prefix = 7;
  if (prefix > 0) {
    rest = trimmed.mid(prefix);
    if (rest.endsWith(u'/') && rest.count(u'/') == 1)
      rest.chop(1);
  }
  return PageAddress::percentDecoded(rest).value_or(rest);
}

QList<VisitStep> steps(const PageHistory& history, const Strings& strings) {
  QList<VisitStep> out;
  if (history.entry)
    out.append(VisitStep{0, strings.get(QStringLiteral("visitorEntryPoint")), history.entry->landingUrl,
                         history.entry->landingTitle, history.entry->landedAt, false});
  const QList<PageView> items = history.items.value_or(QList<PageView>());
  // Read from the back, so the last item becomes the earliest step. With entry A, items C, B, A
  // and current C, A merges into the entry, B gets id 1 and C id 2.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    if (!out.isEmpty() && out.last().url == it->url)
      continue;
    out.append(VisitStep{int(out.size()), strings.get(QStringLiteral("visitorJourney")), it->url, it->title,
                         it->viewedAt, false});
  }
  if (history.current) {
    // The open page replaces an equal last step instead of following it; the id is taken after the
    // removal, so ids stay without gaps.
    if (!out.isEmpty() && out.last().url == history.current->url)
      out.removeLast();
    out.append(VisitStep{int(out.size()), strings.get(QStringLiteral("visitorCurrentlyOn")), history.current->url,
                         history.current->title, history.current->viewedAt, true});
  }
  return out;
}

} // namespace VisitorText
