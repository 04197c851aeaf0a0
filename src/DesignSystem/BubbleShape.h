#pragma once

#include <QColor>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A message bubble's shape: smooth corners of `radius` except the bottom corner on the
// bubble's own side (`tailRight`), which is `tailRadius`; filled with `color` or with the
// gradient `stops` (top to bottom), optionally bordered inside its edge. Drawn as a texture
// shared by the window's bubbles of the same size and look.
class BubbleShape : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color MEMBER color_ NOTIFY changed)
  Q_PROPERTY(QVariantList stops MEMBER stops_ NOTIFY changed)
  Q_PROPERTY(QColor borderColor MEMBER borderColor_ NOTIFY changed)
  Q_PROPERTY(double borderWidth MEMBER borderWidth_ NOTIFY changed)
  Q_PROPERTY(double radius MEMBER radius_ NOTIFY changed)
  Q_PROPERTY(double tailRadius MEMBER tailRadius_ NOTIFY changed)
  Q_PROPERTY(bool tailRight MEMBER tailRight_ NOTIFY changed)

public:
  explicit BubbleShape(QQuickItem* parent = nullptr);
  // Draws the bubble filling `size` (the item's size in pixels, `scale` pixels a point).
  void draw(QPainter& painter, QSizeF size, double scale) const;

signals:
  void changed();

private:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

  QColor color_ = Qt::transparent;
  QVariantList stops_;
  QColor borderColor_ = Qt::transparent;
  double borderWidth_ = 0;
  double radius_ = 18;
  double tailRadius_ = 6;
  bool tailRight_ = false;
};
