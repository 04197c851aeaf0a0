#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The periods of the web-analytics page; the raw value is the length in days.
class AnalyticsRange {
public:
  enum Value { week = 7, month = 28, quarter = 90 };
  constexpr AnalyticsRange(Value v = month) : v_(v) {}
  constexpr operator Value() const { return v_; }

  int days() const { return int(v_); }
  static std::optional<AnalyticsRange> fromRaw(int days);
  static QList<AnalyticsRange> all() { return {week, month, quarter}; }

  // The first and last day of a period, yyyy-MM-dd in UTC.
  struct Bounds {
    QString start;
    QString end;
    friend bool operator==(const Bounds&, const Bounds&) = default;
  };
  // The period of this length whose last day is `endingDaysAgo` days before the UTC day of
  // `now`: 0 is the current period, days() the one just before it.
  Bounds bounds(int endingDaysAgo, const QDateTime& now) const;

private:
  Value v_;
};
