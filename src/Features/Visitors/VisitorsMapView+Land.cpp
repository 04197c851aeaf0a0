#include "VisitorsMapView+Land.h"
#include "WorldOutlines.h"

#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

MapLand::MapLand() { connect(&watcher_, &QFutureWatcher<LandImage>::finished, this, &MapLand::arrived); }

MapLand::~MapLand() {
  // The worker reads nothing of ours, but is not left running past its owner.
  watcher_.disconnect(this);
  watcher_.waitForFinished();
}

QPointF MapLand::cornerOf(QSizeF size, const MapRegion& region) {
  const double k = MapCamera::scale(region, size);
  return {region.lng - size.width() / 2 / k, region.lat + size.height() / 2 / k};
}

LandLook MapLand::lookFor(QSizeF size, const MapRegion& region, double dpr, QColor land, QColor border) {
  const double k = MapCamera::scale(region, size);
  const QPointF corner = cornerOf(size, region);
  const QSizeF margin = size / 2;
  return {size + 2 * margin,
          k,
          dpr,
          QPointF(corner.x() - margin.width() / k, corner.y() + margin.height() / k),
          land,
          border};
}

QRectF MapLand::placed(const LandLook& image, QSizeF size, const MapRegion& region) {
  const double k = MapCamera::scale(region, size);
  const QPointF corner = cornerOf(size, region);
  const QPointF at((image.corner.x() - corner.x()) * k, (corner.y() - image.corner.y()) * k);
  return {at, image.scale == k ? image.size : image.size * (k / image.scale)};
}

LandImage MapLand::paint(const LandLook& look) {
  // Runs on a worker too: the outlines are read once and never written after.
  const QSize pixels = (look.size * look.dpr).toSize();
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.setDevicePixelRatio(look.dpr);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QTransform world;
  world.scale(look.scale, -look.scale);
  world.translate(-look.corner.x(), -look.corner.y());
  const QRectF seen = world.inverted().mapRect(QRectF(QPointF(), look.size));
  painter.setTransform(world);
  QPen pen(look.border, 0.8);
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.setBrush(look.land);
  for (const QPolygonF& ring : WorldOutlines::world().rings)
    if (ring.boundingRect().intersects(seen))
      painter.drawPolygon(ring);
  painter.end();
  return {image, look};
}

const LandImage& MapLand::at(QSizeF size, const MapRegion& region, double dpr, QColor land, QColor border,
                             bool settled) {
  const LandLook& have = shown_.look;
  if (shown_.image.isNull() || have.dpr != dpr || have.land != land || have.border != border) {
    // Nothing of this look to show yet: painted at once rather than a blank or wrongly coloured map.
    shown_ = paint(lookFor(size, region, dpr, land, border));
    next_.reset();
    return shown_;
  }
  const QRectF image = placed(have, size, region);
  const bool inside =
      image.left() <= 0 && image.top() <= 0 && image.right() >= size.width() && image.bottom() >= size.height();
  // In a flight the stretched image does until it ends, unless it leaves part of the view empty.
  if (!inside || (settled && have.scale != MapCamera::scale(region, size))) {
    const LandLook want = lookFor(size, region, dpr, land, border);
    if (inFlight_ == want)
      next_.reset();
    else if (inFlight_)
      next_ = want;
    else
      start(want);
  }
  return shown_;
}

void MapLand::start(const LandLook& look) {
  inFlight_ = look;
  watcher_.setFuture(QtConcurrent::run(&MapLand::paint, look));
}

void MapLand::arrived() {
  const LandImage done = watcher_.result();
  inFlight_.reset();
  // An image in colours since left behind is dropped.
  if (done.look.dpr == shown_.look.dpr && done.look.land == shown_.look.land && done.look.border == shown_.look.border)
    shown_ = done;
  if (next_) {
    const LandLook look = *next_;
    next_.reset();
    start(look);
  }
  emit painted();
}
