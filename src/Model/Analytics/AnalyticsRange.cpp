/*
 * Matches a day count to one of the known periods and turns a period into calendar dates.
 */
#include "AnalyticsRange.h"

#include <QDate>

std::optional<AnalyticsRange> AnalyticsRange::fromRaw(int days) {
  for (AnalyticsRange r : all())
    if (r.days() == days)
      return r;
  return std::nullopt;
}

AnalyticsRange::Bounds AnalyticsRange::bounds(int endingDaysAgo, const QDateTime& now) const {
  const QDate today = now.toUTC().date();
  QDate end = today.addDays(-endingDaysAgo);
  if (!end.isValid())
    end = today;
  // Both ends count, so a week ending on the 10th starts on the 4th.
  QDate start = end.addDays(-(days() - 1));
  if (!start.isValid())
    start = end;
  return {start.toString(QStringLiteral("yyyy-MM-dd")), end.toString(QStringLiteral("yyyy-MM-dd"))};
}
