#pragma once

#include <QDate>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// The website analytics the simulator serves: every number follows from the workspace id and
// the day, so any period of any length gives the same figures on every run without a file of
// its own. Breakdowns split the period's sessions over fixed catalogues with shares that
// move a little from period to period.
namespace sim::analytics {

// The longest period answered in full; a longer one keeps its last days and is marked truncated.
inline constexpr qint64 kMaxDays = 366;

struct Period {
  QDate start;
  QDate end;
  bool truncated = false;
};
// Both days written yyyy-MM-dd with start <= end; none otherwise.
std::optional<Period> period(const QString& start, const QString& end);

struct Day {
  QDate date;
  qint64 sessions = 0;
  qint64 pageviews = 0;
  qint64 visitors = 0;
  double bounceRate = 0; // percent
  double durationSeconds = 0;
};
Day day(const QString& workspaceId, QDate date);

QJsonObject overview(const QString& workspaceId, const Period& p);
// The dimension values the reports know.
QStringList dimensions(const QString& report); // "traffic-sources", "geography", "browsers-systems", "pages"
QJsonObject breakdown(const QString& workspaceId, const QString& report, const QString& dimension, const Period& p);
QJsonObject events(const QString& workspaceId, const Period& p);

} // namespace sim::analytics
