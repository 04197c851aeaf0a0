#include "AnalyticsSection.h"

namespace {
const char* const rawValues[] = {"overview", "sources", "pages", "geography", "technology", "events"};
}

QString AnalyticsSection::rawValue() const { return QString::fromLatin1(rawValues[v_]); }

std::optional<AnalyticsSection> AnalyticsSection::fromRaw(QStringView raw) {
  for (AnalyticsSection s : all())
    if (raw == QLatin1String(rawValues[s]))
      return s;
  return std::nullopt;
}
