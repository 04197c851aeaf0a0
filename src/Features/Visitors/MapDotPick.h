#pragma once

#include "Model/Visitors/VisitorMapDots.h"

#include <QList>
#include <QString>

#include <utility>
#include <vector>

// Which of the map's dots are drawn at one zoom, as indexes in drawing order: all of them up
// to kThinFrom; past it the map is a crowd, where one dot of each look per square of kCell
// points looks the same as all of them and costs a fraction to draw, so the last of each look
// in each cell, and the selected ones always. It depends on the zoom only, so a pan draws the
// same dots; a few rows that changed are picked again in their old and new cells only.
class MapDotPick {
public:
  static constexpr int kThinFrom = 5000;
  static constexpr double kCell = 7;
  // Past this many changed rows a fresh pick is as quick.
  static constexpr int kRepickMost = 64;

  void build(const VisitorMapDots& dots, double scale, const QString& selected);
  // The `rows` of `dots` changed, the rows and the selection otherwise as at the last pick.
  void update(const VisitorMapDots& dots, const QList<int>& rows);
  const QList<int>& drawn() const { return drawn_; }
  // Grows whenever drawn() changes.
  quint64 stamp() const { return stamp_; }

private:
  quint64 cellOf(const VisitorMapSpot& spot) const;
  void draw(int row);
  void undraw(int row);
  // Each cell's drawn row, in a table open by address: a crowd has tens of thousands of cells,
  // picked again at every zoom.
  size_t slotOf(quint64 cell) const;
  int lastIn(quint64 cell) const;
  void setLast(quint64 cell, int row);
  void clearLast(quint64 cell);

  double step_ = 0;
  bool thin_ = false;
  std::vector<quint64> cells_; // each row's cell and look; kSelected for a selected row
  std::vector<quint64> slotCells_;
  std::vector<int> slotRows_;
  int shift_ = 64;
  QList<int> drawn_;
  quint64 stamp_ = 0;
  std::vector<std::pair<int, bool>> touched_; // rows drawn or undrawn in one update: was drawn
};
