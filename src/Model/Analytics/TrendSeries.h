#pragma once

#include "AnalyticsRange.h"
#include "Core/Api/Records/WebAnalytics.h"

#include <QDateTime>
#include <QList>

#include <optional>

// The daily series of the trend chart: one point per day of the period (a day the server did
// not report is 0), or, when the bounds are unusable, the reported days alone.
namespace TrendSeries {

struct Point {
  QDateTime date; // midnight UTC
  qint64 value = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Sessions, or page views when `views`; ascending by date.
QList<Point> points(const std::optional<WebAnalyticsOverview>& overview, const AnalyticsRange::Bounds& bounds,
                    bool views);
// Whether any point is not 0.
bool hasData(const QList<Point>& points);
// The point nearest to `selected` by its day's start; the earlier one on equal distances.
std::optional<qsizetype> nearest(const QList<Point>& points, const std::optional<QDateTime>& selected);

} // namespace TrendSeries
