/*
 * Keeps one transparent rectangle node the size of the item, reusing it between updates and
 * resizing it when the item's size changes.
 */
#include "RowExtent.h"

#include <QQuickWindow>
#include <QSGRectangleNode>

RowExtent::RowExtent(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

QSGNode* RowExtent::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!window() || width() <= 0 || height() <= 0) {
    // Returning null does not free the old node, so it is deleted here.
    delete old;
    return nullptr;
  }
  auto* node = static_cast<QSGRectangleNode*>(old);
  if (!node) {
    node = window()->createRectangleNode();
    node->setColor(Qt::transparent);
  }
  node->setRect(boundingRect());
  return node;
}

void RowExtent::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size())
    update();
}
