/*
 * Lays out visible children in lines, wrapping when the next one would pass the width. Changes to
 * children, spacing, size or mirroring only call polish, so several in one frame end in a single
 * updatePolish. That pass measures the children, publishes the implicit size and then positions
 * them, always computing left to right and flipping at the end for right-to-left.
 */
#include "DesignSystem/FlowLayout.h"

#include "DesignSystem/MirroringWatch.h"

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent), mirroring_(new MirroringWatch(this)) {
  connect(mirroring_, &MirroringWatch::changed, this, [this] { polish(); });
}

void FlowLayout::componentComplete() {
  QQuickItem::componentComplete();
  mirroring_->start();
  polish();
}

void FlowLayout::setSpacing(double spacing) {
  if (qFuzzyCompare(spacing, spacing_))
    return;
  spacing_ = spacing;
  Q_EMIT spacingChanged();
  polish();
}

QSizeF FlowLayout::measure(const QList<QSizeF>& sizes, std::optional<double> width, double spacing) {
  const double limit = width.value_or(openWidth);
  double x = 0, y = 0, lineHeight = 0, widest = 0;
  for (const QSizeF& s : sizes) {
    // An item that starts a line never wraps, so one wider than the limit gets a line to itself.
    // Three items of 40 x 20 with spacing 8 and a limit of 100 put two on the first line (88 wide)
    // and the third below, 48 high in all.
    if (x > 0 && x + s.width() > limit) {
      y += lineHeight + spacing;
      x = 0;
      lineHeight = 0;
    }
    // Taken before the spacing is added, so the gap after a line's last item does not count.
    widest = std::max(widest, x + s.width());
    x += s.width() + spacing;
    lineHeight = std::max(lineHeight, s.height());
  }
  return {std::min(widest, limit), y + lineHeight};
}

QList<QPointF> FlowLayout::place(const QList<QSizeF>& sizes, const QRectF& bounds, double spacing) {
  QList<QPointF> out;
  out.reserve(sizes.size());
  double x = bounds.left(), y = bounds.top(), lineHeight = 0;
  for (const QSizeF& s : sizes) {
    // Must stay the same wrapping rule as in measure; otherwise the implicit height would not fit
    // the lines placed here.
    if (x > bounds.left() && x + s.width() > bounds.right()) {
      x = bounds.left();
      y += lineHeight + spacing;
      lineHeight = 0;
    }
    out.append({x, y});
    x += s.width() + spacing;
    lineHeight = std::max(lineHeight, s.height());
  }
  return out;
}

QList<QQuickItem*> FlowLayout::laidOut() const {
  QList<QQuickItem*> items;
  for (QQuickItem* child : childItems())
    if (child->isVisible() && !child->inherits("QQuickRepeater")) // a Repeater only makes children
      items.append(child);
  return items;
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& data) {
  if (change == ItemChildAddedChange) {
    QQuickItem* child = data.item;
    // A child that resizes, hides or reappears shifts those after it, so each of these signals
    // asks for a new layout.
    for (auto signal : {&QQuickItem::widthChanged, &QQuickItem::heightChanged, &QQuickItem::visibleChanged})
      connect(child, signal, this, &QQuickItem::polish);
    polish();
  } else if (change == ItemChildRemovedChange) {
    // Without this, a child moved to another parent would keep triggering layouts here.
    disconnect(data.item, nullptr, this, nullptr);
    polish();
  }
  QQuickItem::itemChange(change, data);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size())
    polish();
}

void FlowLayout::updatePolish() {
  const QList<QQuickItem*> items = laidOut();
  QList<QSizeF> sizes;
  sizes.reserve(items.size());
  for (QQuickItem* item : items)
    sizes.append({item->width(), item->height()});
  // Only a width given from outside is a proposal; otherwise the layout sizes itself.
  const std::optional<double> proposed = widthValid() ? std::optional<double>(width()) : std::nullopt;
  const QSizeF needed = measure(sizes, proposed, spacing_);
  setImplicitSize(needed.width(), needed.height());

  // Read after setImplicitSize, because an item without an explicit width or height takes its
  // implicit one, and the placement needs that new size.
  const QRectF bounds(0, 0, width(), height());
  const QList<QPointF> at = place(sizes, bounds, spacing_);
  const bool rtl = mirroring_->mirrored();
  for (qsizetype i = 0; i < items.size(); ++i) {
    // Mirrors each item within the width: at x 0 and 40 wide in a layout of 100, it moves to 60.
    const double x = rtl ? bounds.width() - at[i].x() - sizes[i].width() : at[i].x();
    items[i]->setPosition({x, at[i].y()});
  }
}
