#include "MapDotPick.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr quint64 kSelected = ~quint64(0);
} // namespace

quint64 MapDotPick::cellOf(const VisitorMapSpot& spot) const {
  // A cell's column and row in 30 bits each (a world at the closest zoom needs 22), the look in 2.
  const auto cell = [](double v) {
    return quint64(qint64(std::floor(std::clamp(v, -1e8, 1e8))) + (1 << 29)) & 0x3FFFFFFF;
  };
  return cell(spot.lng * step_) << 32 | cell(-spot.lat * step_) << 2 | quint64(spot.look & 3);
}

void MapDotPick::build(const VisitorMapDots& dots, double scale, const QString& selected) {
  const int n = int(dots.spots.size());
  step_ = scale / kCell;
  thin_ = n > kThinFrom;
  drawn_.clear();
  last_.clear();
  cells_.clear();
  if (!thin_) {
    drawn_.reserve(n);
    for (int i = 0; i < n; ++i)
      drawn_.append(i);
    return;
  }
  // A dot drawn later covers an earlier one of its look at nearly the same spot.
  cells_.resize(size_t(n));
  for (int i = 0; i < n; ++i) {
    if (!selected.isEmpty() && dots.pins.at(i).id == selected) {
      cells_[size_t(i)] = kSelected;
      drawn_.append(i);
      continue;
    }
    cells_[size_t(i)] = cellOf(dots.spots[size_t(i)]);
    last_.insert(cells_[size_t(i)], i);
  }
  for (int i : std::as_const(last_))
    drawn_.append(i);
  std::sort(drawn_.begin(), drawn_.end());
}

void MapDotPick::update(const VisitorMapDots& dots, const QList<int>& rows) {
  if (!thin_ || size_t(dots.spots.size()) != cells_.size())
    return;
  for (int row : rows) {
    const quint64 before = cells_.at(size_t(row));
    if (before == kSelected)
      continue;
    const quint64 after = cellOf(dots.spots.at(size_t(row)));
    if (after == before)
      continue;
    cells_[size_t(row)] = after;
    // The old cell: the next dot down in it shows if this one was on top (none after it is there).
    if (last_.value(before, -1) == row) {
      undraw(row);
      const quint64* cells = cells_.data();
      int next = row - 1;
      while (next >= 0 && cells[next] != before)
        --next;
      if (next >= 0) {
        last_.insert(before, next);
        draw(next);
      } else {
        last_.remove(before);
      }
    }
    // The new cell: this one shows if it is drawn after the one there.
    const int there = last_.value(after, -1);
    if (row > there) {
      if (there >= 0)
        undraw(there);
      last_.insert(after, row);
      draw(row);
    }
  }
}

void MapDotPick::draw(int row) {
  const auto at = std::lower_bound(drawn_.begin(), drawn_.end(), row);
  if (at == drawn_.end() || *at != row)
    drawn_.insert(at, row);
}

void MapDotPick::undraw(int row) {
  const auto at = std::lower_bound(drawn_.begin(), drawn_.end(), row);
  if (at != drawn_.end() && *at == row)
    drawn_.erase(at);
}
