#include "RoundedVideoOutput.h"

#include <QPainter>
#include <QPainterPath>
#include <QVideoFrame>

RoundedVideoOutput::RoundedVideoOutput(QQuickItem* parent) : QQuickPaintedItem(parent), sink_(new QVideoSink(this)) {
  // A frame that does not convert keeps the last picture on screen rather than a blank one.
  connect(sink_, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
    if (!frame.isValid())
      return;
    QImage picture = frame.toImage();
    if (picture.isNull())
      return;
    picture_ = std::move(picture);
    update();
  });
  // Hidden, it lets go of the picture: the next track starts from its own first frame.
  connect(this, &QQuickItem::visibleChanged, this, [this] {
    if (!isVisible())
      picture_ = QImage();
  });
}

QRectF RoundedVideoOutput::cropped(QSizeF picture, const QRectF& area) {
  if (picture.isEmpty() || area.isEmpty())
    return area;
  const QSizeF size = picture.scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  return QRectF(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2, size.width(),
                size.height());
}

void RoundedVideoOutput::setRadius(double radius) {
  if (qFuzzyCompare(radius_, radius))
    return;
  radius_ = radius;
  emit radiusChanged();
  update();
}

void RoundedVideoOutput::paint(QPainter* painter) {
  if (picture_.isNull())
    return;
  const QRectF area = boundingRect();
  QPainterPath shape;
  shape.addRoundedRect(area, radius_, radius_);
  // Filling the shape with the picture keeps its edge smooth, where a clip path would not be.
  const QRectF target = cropped(picture_.size(), area);
  QBrush brush(picture_);
  brush.setTransform(QTransform::fromTranslate(target.x(), target.y())
                         .scale(target.width() / picture_.width(), target.height() / picture_.height()));
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  painter->setPen(Qt::NoPen);
  painter->setBrush(brush);
  painter->drawPath(shape);
  painter->restore();
}
