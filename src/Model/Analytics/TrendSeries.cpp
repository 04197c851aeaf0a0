/*
 * Turns a report's daily figures into chart points, and answers which point lies closest to a
 * selected time. points() first collects the reported days by date, then walks the requested
 * period and fills gaps with 0. Bounds and reported days go through the same parser, so their
 * dates match as map keys.
 */
#include "TrendSeries.h"

#include "Core/Localization/AnalyticsFormat.h"

#include <QMap>

#include <cstdlib>

namespace TrendSeries {

QList<Point> points(const std::optional<WebAnalyticsOverview>& overview, const AnalyticsRange::Bounds& bounds,
                    bool views) {
  QMap<QDateTime, qint64> reported;
  if (overview && overview->trend)
    for (const WebAnalyticsDay& day : *overview->trend) {
      const std::optional<QDateTime> date = AnalyticsFormat::parseDay(day.date);
      if (!date)
        continue;
      // A day reported twice keeps its last value, and a day without the wanted figure counts as
      // 0.
      reported.insert(*date, (views ? day.pageviews : day.sessions).value_or(0));
    }

  const std::optional<QDateTime> start = AnalyticsFormat::parseDay(bounds.start);
  const std::optional<QDateTime> end = AnalyticsFormat::parseDay(bounds.end);
  QList<Point> out;
  // With usable bounds, reported days outside them are dropped; both ends are included, so equal
  // bounds give one point.
  if (start && end && *start <= *end) {
    for (QDateTime day = *start; day <= *end;) {
      out.append(Point{day, reported.value(day, 0)});
      const QDateTime next = day.addDays(1);
      // Ends the walk if the date can no longer advance, which would otherwise loop forever.
      if (!next.isValid() || next <= day)
        break;
      day = next;
    }
    return out;
  }
  // QMap keeps its keys ascending.
  for (auto it = reported.constBegin(); it != reported.constEnd(); ++it)
    out.append(Point{it.key(), it.value()});
  return out;
}

bool hasData(const QList<Point>& points) {
  for (const Point& p : points)
    if (p.value != 0)
      return true;
  return false;
}

std::optional<qsizetype> nearest(const QList<Point>& points, const std::optional<QDateTime>& selected) {
  if (!selected || points.isEmpty())
    return std::nullopt;
  qsizetype best = 0;
  qint64 bestDistance = std::llabs(selected->msecsTo(points.first().date));
  for (qsizetype i = 1; i < points.size(); ++i) {
    const qint64 distance = std::llabs(selected->msecsTo(points.at(i).date));
    // The strict comparison keeps the earlier point on a tie: noon between two midnights is 12
    // hours from both and selects the first.
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

} // namespace TrendSeries
