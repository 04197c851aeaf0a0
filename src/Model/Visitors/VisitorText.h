#pragma once

#include "Core/Api/Records/LiveVisitor.h"
#include "Core/Api/Records/PageHistory.h"
#include "Core/Localization/Strings.h"
#include "Services/Text.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// One step of a visitor's journey through the website, in display order.
struct VisitStep {
  int id = 0;    // its place in the journey: 0, 1, 2, ...
  QString label; // "visitorEntryPoint", "visitorJourney" or "visitorCurrentlyOn", looked up
  std::optional<QString> url;
  std::optional<QString> title;
  std::optional<QDateTime> when;
  bool current = false; // the page the visitor is on now
  friend bool operator==(const VisitStep&, const VisitStep&) = default;
};

// How a live visitor is named and placed wherever the visitors page shows one.
namespace VisitorText {
// "online", "idle", else "offline".
QString status(const LiveVisitor& visitor);
// The contact's name, or an anonymous name with the visitor's code and city (its region in
// Iran), the code and place wrapped so right-to-left text cannot reorder them.
QString name(const LiveVisitor& visitor, const Strings& strings);
// City, region (Iran only, when it differs from the city) and country, joined with "، ".
std::optional<QString> location(const std::optional<VisitorGeoInfo>& geo);
// Just now, minutes or hours ago (no days).
QString ago(const QDateTime& date, const QDateTime& now, const Strings& strings);
// How much of an address shortUrl reads.
inline constexpr qsizetype kAddressRead = 4 * Text::kLinesLength;
// The host with the decoded path and query; a text that is not such an address loses an
// http(s) prefix (and then a lone trailing "/"). Only the first kAddressRead units are read.
QString shortUrl(const std::optional<QString>& address);
// The entry page, the pages seen (a run of one page once), the page open now.
QList<VisitStep> steps(const PageHistory& history, const Strings& strings);
} // namespace VisitorText
