/*
 * Draws a rounded bubble with one differing bottom corner into a texture, which the scene graph
 * then shows. A property change, a new size, another scene or another pixel ratio asks for an
 * update; the next updatePaintNode builds a key from the look and the pixel size and passes it on
 * with a callback to draw. Since the texture is looked up by that key, whatever draw reads must
 * also be part of it.
 */
#include "BubbleShape.h"

#include "DesignSystem/GradientFill.h"
#include "DesignSystem/ShapeTextures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

BubbleShape::BubbleShape(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents);
  connect(this, &BubbleShape::changed, this, [this] { update(); });
}

namespace {
QPainterPath bubblePath(QRectF r, double radius, double tail, bool tailRight) {
  // No corner may pass half the shorter side, or opposite arcs would overlap: a 100 x 30 bubble
  // with radius 18 gets corners of 15.
  const double limit = std::min(r.width(), r.height()) / 2;
  const double big = std::min(radius, limit);
  const double small = std::min(tail, limit);
  const double bl = tailRight ? big : small;
  const double br = tailRight ? small : big;
  QPainterPath p;
  // The outline runs clockwise from the top edge. Qt counts arc angles anticlockwise from three
  // o'clock, so each corner sweeps -90, starting at 90, 0, 270 and 180 in turn.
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

void BubbleShape::draw(QPainter& painter, QSizeF size, double scale) const {
  painter.setRenderHint(QPainter::Antialiasing);
  // From here on lengths are in points, so the radii and the border width need no scaling of their
  // own; the pixel size is divided by the same factor to match.
  painter.scale(scale, scale);
  const QRectF all(QPointF(0, 0), size / scale);
  const QPainterPath outer = bubblePath(all, radius_, tailRadius_, tailRight_);
  if (!stops_.isEmpty()) {
    QLinearGradient g(all.topLeft(), all.bottomLeft());
    g.setStops(GradientFill::gradientStops(stops_));
    painter.fillPath(outer, g);
  } else {
    painter.fillPath(outer, color_);
  }
  if (borderWidth_ > 0 && borderColor_.alpha() > 0) {
    // A pen straddles its path, so the path moves in by half the border to keep the whole stroke
    // inside the item. With a border of 2 the path is inset by 1 and a radius of 18 becomes 17,
    // which keeps the stroke's outer edge on the fill's curve.
    const double half = borderWidth_ / 2;
    QPen pen(borderColor_, borderWidth_);
    painter.strokePath(
        bubblePath(all.adjusted(half, half, -half, -half), radius_ - half, tailRadius_ - half, tailRight_), pen);
  }
}

void BubbleShape::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size())
    update();
}

void BubbleShape::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
    update();
}

QSGNode* BubbleShape::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  if (!window()) {
    // The old node belongs to this function once it is passed in, so it is deleted before null is
    // returned.
    delete old;
    return nullptr;
  }
  const double dpr = window()->effectiveDevicePixelRatio();
  // Rounded up so that a fractional size still covers its last pixel: 100.5 points at a ratio of
  // 1.5 are 150.75, hence 151 pixels.
  const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
  // A new property that changes the drawing has to be added here, or bubbles that differ only in
  // it would share one texture.
  const QString key = QStringLiteral("bubble|%1x%2|%3|%4,%5,%6|%7|%8,%9|")
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(dpr)
                          .arg(radius_)
                          .arg(tailRadius_)
                          .arg(tailRight_ ? 1 : 0)
                          .arg(color_.name(QColor::HexArgb))
                          .arg(borderColor_.name(QColor::HexArgb))
                          .arg(borderWidth_) +
                      GradientFill::stopsKey(GradientFill::gradientStops(stops_));
  return ShapeTextures::node(window(), old, key, pixels, QRectF(0, 0, width(), height()),
                             [&](QPainter& painter, QSize size) { draw(painter, QSizeF(size), dpr); });
}
