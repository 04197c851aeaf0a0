#pragma once

#include <QList>
#include <QString>

#include <optional>

// One row of a bar list or an insight strip: a label (already in the interface language) with
// the count that is summed, compared and drawn.
struct BarItem {
  QString id; // unique within one list
  QString label;
  qint64 value = 0;
  std::optional<QString> secondary; // a small text after the label
  std::optional<QString> leading;   // a short text before everything (a flag)
  std::optional<QString> symbol;    // a symbol name before the label
  bool ltr = false;                 // the label runs left to right in every language

  friend bool operator==(const BarItem&, const BarItem&) = default;
};

// The sums behind a bar list: bars are scaled to the largest row, the printed share is the
// share of the total, and both count every item, also those past the list's limit.
namespace BarMaths {
// The sum of the values.
qint64 sum(const QList<BarItem>& items);
// The sum of the values, at least 1.
qint64 total(const QList<BarItem>& items);
// The largest value, at least 1.
qint64 maximum(const QList<BarItem>& items);
// What a share bar fills: the fraction clamped to 0...1; not a number counts 0.
double clamped(double fraction);
// The filled width of a share bar `width` wide: never less than a 4-point stub.
double fillWidth(double fraction, double width);
// The row with the largest value, the earliest on a tie; none for an empty list.
std::optional<qsizetype> leader(const QList<BarItem>& items);
} // namespace BarMaths
