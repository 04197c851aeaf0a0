#include "DesignSystem/GradientFill.h"

#include "DesignSystem/MirroringWatch.h"

#include <QColor>
#include <QJSValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

GradientFill::GradientFill(QQuickItem* parent) : QQuickPaintedItem(parent), mirroring_(new MirroringWatch(this)) {
  setAntialiasing(true);
  connect(mirroring_, &MirroringWatch::changed, this, [this] { update(); });
}

void GradientFill::componentComplete() {
  QQuickPaintedItem::componentComplete();
  mirroring_->start();
}

QGradientStops GradientFill::gradientStops(const QVariantList& stops) {
  QGradientStops out;
  for (qsizetype i = 0; i < stops.size(); ++i) {
    QVariant s = stops[i];
    if (s.metaType() == QMetaType::fromType<QJSValue>())
      s = s.value<QJSValue>().toVariant();
    if (s.canConvert<QVariantMap>() && s.typeId() != QMetaType::QColor && s.typeId() != QMetaType::QString) {
      const QVariantMap m = s.toMap();
      out.append({m.value(QStringLiteral("position")).toDouble(), m.value(QStringLiteral("color")).value<QColor>()});
    } else {
      const double position = stops.size() > 1 ? double(i) / double(stops.size() - 1) : 0;
      out.append({position, s.value<QColor>()});
    }
  }
  return out;
}

void GradientFill::setStops(const QVariantList& stops) {
  if (stops == stops_)
    return;
  stops_ = stops;
  parsed_ = gradientStops(stops);
  Q_EMIT stopsChanged();
  update();
}

void GradientFill::setStart(QPointF start) {
  if (start == start_)
    return;
  start_ = start;
  Q_EMIT geometryChanged();
  update();
}

void GradientFill::setEnd(QPointF end) {
  if (end == end_)
    return;
  end_ = end;
  Q_EMIT geometryChanged();
  update();
}

void GradientFill::setRadius(double radius) {
  if (qFuzzyCompare(radius, radius_))
    return;
  radius_ = radius;
  Q_EMIT geometryChanged();
  update();
}

void GradientFill::paint(QPainter* painter) {
  if (parsed_.isEmpty())
    return;
  const double w = width(), h = height();
  const bool rtl = mirroring_->mirrored();
  const auto at = [&](QPointF unit) { return QPointF((rtl ? 1 - unit.x() : unit.x()) * w, unit.y() * h); };
  QLinearGradient gradient(at(start_), at(end_));
  gradient.setStops(parsed_);
  QPainterPath shape;
  const double r = std::min(radius_, std::min(w, h) / 2);
  shape.addRoundedRect(QRectF(0, 0, w, h), r, r);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(shape, gradient);
}
