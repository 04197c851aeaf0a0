/*
 * Looks up a section's raw name, symbol and title key in tables indexed by the enum value, so each
 * table needs one entry per section in enum order.
 */
#include "AnalyticsSection.h"

namespace {
const char* const rawValues[] = {"overview", "sources", "pages", "geography", "technology", "events"};
const char* const icons[] = {"chart.xyaxis.line",   "arrow.triangle.branch",     "doc.text",
                             "globe.europe.africa", "laptopcomputer.and.iphone", "cursorarrow.click.2"};
const char* const titleKeys[] = {"waOverview", "waSources", "waPages", "waGeography", "waTechnology", "waEvents"};
} // namespace

QString AnalyticsSection::rawValue() const { return QString::fromLatin1(rawValues[v_]); }
QString AnalyticsSection::icon() const { return QString::fromLatin1(icons[v_]); }
QString AnalyticsSection::titleKey() const { return QString::fromLatin1(titleKeys[v_]); }

// The match is exact and case-sensitive: "pages" finds its section, "Pages" gives none.
std::optional<AnalyticsSection> AnalyticsSection::fromRaw(QStringView raw) {
  for (AnalyticsSection s : all())
    if (raw == QLatin1String(rawValues[s]))
      return s;
  return std::nullopt;
}
