#pragma once

// What a list's scroll step works over: the items of the rows in sight (all of them, shown or
// not, and those that draw something), and how many rows the list built new rather than took from its pool.
// Reported beside a scroll figure as items_per_row, drawn_per_row and built_per_step.

#include <QQuickItem>
#include <benchmark/benchmark.h>

#include <QSet>

namespace bench {

class RowCensus {
public:
  explicit RowCensus(QQuickItem* list) : list_(list) {
    const QList<QQuickItem*> now = rows();
    seen_ = QSet<QQuickItem*>(now.begin(), now.end());
  }

  // After each step: counts the rows that are new since the last look.
  void step() {
    ++steps_;
    for (QQuickItem* row : rows())
      if (!seen_.contains(row)) {
        seen_.insert(row);
        ++built_;
      }
  }

  void report(benchmark::State& state) const {
    int shown = 0, items = 0, drawn = 0;
    const QRectF sight(0, 0, list_->width(), list_->height());
    for (QQuickItem* row : rows()) {
      if (!row->isVisible() || !row->mapRectToItem(list_, row->boundingRect()).intersects(sight))
        continue;
      ++shown;
      count(row, items, drawn);
    }
    state.counters["items_per_row"] = shown ? double(items) / shown : 0;
    state.counters["drawn_per_row"] = shown ? double(drawn) / shown : 0;
    state.counters["built_per_step"] = steps_ ? double(built_) / steps_ : 0;
  }

private:
  QList<QQuickItem*> rows() const {
    auto* content = list_->property("contentItem").value<QQuickItem*>();
    return content ? content->childItems() : QList<QQuickItem*>{};
  }
  static void count(QQuickItem* item, int& items, int& drawn) {
    for (QQuickItem* child : item->childItems()) {
      ++items;
      if (child->isVisible() && (child->flags() & QQuickItem::ItemHasContents))
        ++drawn;
      count(child, items, drawn);
    }
  }

  QQuickItem* list_;
  QSet<QQuickItem*> seen_;
  int steps_ = 0;
  int built_ = 0;
};

} // namespace bench
