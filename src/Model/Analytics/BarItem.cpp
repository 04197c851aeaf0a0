/*
 * Computes the totals, maximum, leader and bar widths from which bar lists are drawn.
 */
#include "BarItem.h"

#include <algorithm>
#include <cmath>

namespace BarMaths {

qint64 sum(const QList<BarItem>& items) {
  qint64 out = 0;
  for (const BarItem& item : items)
    out += item.value;
  return out;
}

// The floor of 1 lets callers divide by the result even when the list is empty or all values are
// 0.
qint64 total(const QList<BarItem>& items) { return std::max<qint64>(sum(items), 1); }

qint64 maximum(const QList<BarItem>& items) {
  qint64 top = 1;
  for (const BarItem& item : items)
    top = std::max(top, item.value);
  return top;
}

double clamped(double fraction) {
  if (std::isnan(fraction) || fraction < 0)
    return 0;
  return std::min(fraction, 1.0);
}

double fillWidth(double fraction, double width) { return std::max(4.0, width * clamped(fraction)); }

std::optional<qsizetype> leader(const QList<BarItem>& items) {
  std::optional<qsizetype> best;
  for (qsizetype i = 0; i < items.size(); ++i)
    if (!best || items.at(i).value > items.at(*best).value)
      best = i;
  return best;
}

} // namespace BarMaths
