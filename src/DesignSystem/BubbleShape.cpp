#include "BubbleShape.h"

#include "DesignSystem/GradientFill.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

BubbleShape::BubbleShape(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &BubbleShape::changed, this, [this] { update(); });
}

namespace {
QPainterPath bubblePath(QRectF r, double radius, double tail, bool tailRight) {
  const double limit = std::min(r.width(), r.height()) / 2;
  const double big = std::min(radius, limit);
  const double small = std::min(tail, limit);
  const double bl = tailRight ? big : small;
  const double br = tailRight ? small : big;
  QPainterPath p;
  p.moveTo(r.left() + big, r.top());
  p.lineTo(r.right() - big, r.top());
  p.arcTo(QRectF(r.right() - 2 * big, r.top(), 2 * big, 2 * big), 90, -90);
  p.lineTo(r.right(), r.bottom() - br);
  p.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  p.lineTo(r.left() + bl, r.bottom());
  p.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  p.lineTo(r.left(), r.top() + big);
  p.arcTo(QRectF(r.left(), r.top(), 2 * big, 2 * big), 180, -90);
  p.closeSubpath();
  return p;
}
} // namespace

void BubbleShape::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  const QRectF all(0, 0, width(), height());
  const QPainterPath outer = bubblePath(all, radius_, tailRadius_, tailRight_);
  if (!stops_.isEmpty()) {
    QLinearGradient g(all.topLeft(), all.bottomLeft());
    g.setStops(GradientFill::gradientStops(stops_));
    painter->fillPath(outer, g);
  } else {
    painter->fillPath(outer, color_);
  }
  if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
    const double half = borderWidth_ / 2;
    QPen pen(borderColor_, borderWidth_);
    painter->strokePath(
        bubblePath(all.adjusted(half, half, -half, -half), radius_ - half, tailRadius_ - half, tailRight_), pen);
  }
}
