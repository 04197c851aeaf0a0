#pragma once

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// A list row's whole area as one node that paints nothing. A scroll step of the software
// renderer repaints the rectangles every moved node covered before and covers now, and unites
// them one by one: without it a thread's step unites a rectangle for each bubble, text,
// caption and avatar into a region of hundreds; with one full-width extent under each row,
// touching the next row's, the region is a single rectangle early on and uniting the rest is
// a containment test.
class RowExtent : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT

public:
  explicit RowExtent(QQuickItem* parent = nullptr);

private:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
};
