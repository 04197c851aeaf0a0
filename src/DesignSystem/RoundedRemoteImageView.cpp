/*
 * Paints the base's picture through a rounded clip, and hands over to the base's own paint when
 * there is no radius to apply.
 */
#include "DesignSystem/RoundedRemoteImageView.h"

#include <QPainter>
#include <QPainterPath>

RoundedRemoteImageView::RoundedRemoteImageView(QQuickItem* parent) : RemoteImageView(parent) { setAntialiasing(true); }

void RoundedRemoteImageView::setRadius(double radius) {
  if (qFuzzyCompare(radius, radius_))
    return;
  radius_ = radius;
  Q_EMIT radiusChanged();
  update();
}

void RoundedRemoteImageView::paint(QPainter* painter) {
  if (radius_ <= 0) {
    RemoteImageView::paint(painter);
    return;
  }
  const QImage picture = image();
  const QRectF bounds = boundingRect();
  // image() may still return the previous URL's picture, which showing() rules out.
  if (!showing() || picture.isNull() || bounds.isEmpty())
    return;
  // Scaled to fill, cropped around the centre, inside the rounded shape.
  const QSizeF size = QSizeF(picture.size()).scaled(bounds.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
  // A larger radius is held to half the shorter side: bounds of 40 by 60 with a radius of 100 give
  // 20, which makes the short ends semicircles.
  const double r = std::min(radius_, std::min(bounds.width(), bounds.height()) / 2);
  QPainterPath shape;
  shape.addRoundedRect(bounds, r, r);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setClipPath(shape);
  painter->drawImage(target, picture);
  painter->restore();
}
