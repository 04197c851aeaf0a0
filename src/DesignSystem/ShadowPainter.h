#pragma once

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

// The blurred rounded shape behind SoftShadow (internal): the shape is the item's rectangle
// shrunk by `blur` on every side, drawn in `color` and blurred by `blur` points. The blurred
// picture is kept until the size, shape or colour changes.
class ShadowPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(double cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
  Q_PROPERTY(double blur READ blur WRITE setBlur NOTIFY changed)

public:
  explicit ShadowPainter(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  double cornerRadius() const { return cornerRadius_; }
  void setCornerRadius(double radius);
  double blur() const { return blur_; }
  void setBlur(double blur);

  void paint(QPainter* painter) override;

  // A shape of `size` (device pixels) with `margin` free pixels around it, blurred so that
  // its edge fades over about `blur` pixels. Exposed for tests.
  static QImage render(QSize size, double cornerRadius, double blur, const QColor& color);

Q_SIGNALS:
  void changed();

protected:
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
  void invalidate();

  QColor color_ = Qt::black;
  double cornerRadius_ = 0;
  double blur_ = 0;
  QImage cached_;
};
