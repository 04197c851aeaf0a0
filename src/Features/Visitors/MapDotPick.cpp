#include "MapDotPick.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr quint64 kSelected = ~quint64(0); // never a cell: the top two bits stay clear
constexpr quint64 kFree = kSelected;
} // namespace

size_t MapDotPick::slotOf(quint64 cell) const {
  const size_t mask = slotCells_.size() - 1;
  const quint64* cells = slotCells_.data();
  size_t at = size_t((cell * 0x9E3779B97F4A7C15ull) >> shift_);
  while (cells[at] != cell && cells[at] != kFree)
    at = (at + 1) & mask;
  return at;
}

int MapDotPick::lastIn(quint64 cell) const {
  const size_t at = slotOf(cell);
  return slotCells_[at] == cell ? slotRows_[at] : -1;
}

void MapDotPick::setLast(quint64 cell, int row) {
  const size_t at = slotOf(cell);
  slotCells_[at] = cell;
  slotRows_[at] = row;
}

void MapDotPick::clearLast(quint64 cell) {
  // Linear probing: the cells after the freed slot move back where a search still finds them.
  const size_t mask = slotCells_.size() - 1;
  size_t hole = slotOf(cell);
  if (slotCells_[hole] != cell)
    return;
  slotCells_[hole] = kFree;
  for (size_t at = (hole + 1) & mask; slotCells_[at] != kFree; at = (at + 1) & mask) {
    const size_t home = size_t((slotCells_[at] * 0x9E3779B97F4A7C15ull) >> shift_);
    // It may fill the hole unless its home lies cyclically in (hole, at].
    if (((at - home) & mask) >= ((at - hole) & mask)) {
      slotCells_[hole] = slotCells_[at];
      slotRows_[hole] = slotRows_[at];
      slotCells_[at] = kFree;
      hole = at;
    }
  }
}

quint64 MapDotPick::cellOf(const VisitorMapSpot& spot) const {
  // A cell's column and row in 30 bits each (a world at the closest zoom needs 22), the look in 2.
  const auto cell = [](double v) {
    return quint64(qint64(std::floor(std::clamp(v, -1e8, 1e8))) + (1 << 29)) & 0x3FFFFFFF;
  };
  return cell(spot.lng * step_) << 32 | cell(-spot.lat * step_) << 2 | quint64(spot.look & 3);
}

void MapDotPick::build(const VisitorMapDots& dots, double scale, const QString& selected) {
  const int n = int(dots.spots.size());
  ++stamp_;
  step_ = scale / kCell;
  thin_ = n > kThinFrom;
  drawn_.clear();
  cells_.clear();
  slotCells_.clear();
  slotRows_.clear();
  if (!thin_) {
    drawn_.reserve(n);
    for (int i = 0; i < n; ++i)
      drawn_.append(i);
    return;
  }
  // A dot drawn later covers an earlier one of its look at nearly the same spot. The table has
  // room for every row as a cell of its own, at most half full.
  int bits = 1;
  while ((size_t(1) << bits) < size_t(n) * 2)
    ++bits;
  shift_ = 64 - bits;
  slotCells_.assign(size_t(1) << bits, kFree);
  slotRows_.assign(size_t(1) << bits, -1);
  cells_.resize(size_t(n));
  std::vector<char> shows(size_t(n), 0);
  for (int i = 0; i < n; ++i) {
    if (!selected.isEmpty() && dots.pins.at(i).id == selected) {
      cells_[size_t(i)] = kSelected;
      shows[size_t(i)] = 1;
      continue;
    }
    cells_[size_t(i)] = cellOf(dots.spots[size_t(i)]);
    setLast(cells_[size_t(i)], i);
  }
  for (size_t at = 0; at < slotCells_.size(); ++at)
    if (slotCells_[at] != kFree)
      shows[size_t(slotRows_[at])] = 1;
  for (int i = 0; i < n; ++i)
    if (shows[size_t(i)])
      drawn_.append(i);
}

void MapDotPick::update(const VisitorMapDots& dots, const QList<int>& rows) {
  if (!thin_ || size_t(dots.spots.size()) != cells_.size())
    return;
  touched_.clear();
  for (int row : rows) {
    const quint64 before = cells_.at(size_t(row));
    if (before == kSelected)
      continue;
    const quint64 after = cellOf(dots.spots.at(size_t(row)));
    if (after == before)
      continue;
    cells_[size_t(row)] = after;
    // The old cell: the next dot down in it shows if this one was on top (none after it is there).
    if (lastIn(before) == row) {
      undraw(row);
      const quint64* cells = cells_.data();
      int next = row - 1;
      while (next >= 0 && cells[next] != before)
        --next;
      if (next >= 0) {
        setLast(before, next);
        draw(next);
      } else {
        clearLast(before);
      }
    }
    // The new cell: this one shows if it is drawn after the one there.
    const int there = lastIn(after);
    if (row > there) {
      if (there >= 0)
        undraw(there);
      setLast(after, row);
      draw(row);
    }
  }
  // A dot that only moved to another cell is drawn as before: the drawn rows changed only if
  // a row ends otherwise than it began.
  for (size_t i = 0; i < touched_.size(); ++i) {
    const auto [row, was] = touched_[i];
    const bool first = std::none_of(touched_.begin(), touched_.begin() + qsizetype(i),
                                    [row](const std::pair<int, bool>& t) { return t.first == row; });
    if (first && std::binary_search(drawn_.cbegin(), drawn_.cend(), row) != was) {
      ++stamp_;
      return;
    }
  }
}

void MapDotPick::draw(int row) {
  const auto at = std::lower_bound(drawn_.begin(), drawn_.end(), row);
  if (at == drawn_.end() || *at != row) {
    drawn_.insert(at, row);
    touched_.push_back({row, false});
  }
}

void MapDotPick::undraw(int row) {
  const auto at = std::lower_bound(drawn_.begin(), drawn_.end(), row);
  if (at != drawn_.end() && *at == row) {
    drawn_.erase(at);
    touched_.push_back({row, true});
  }
}
