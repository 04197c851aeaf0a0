/*
 * Paints a linear gradient in a rounded rectangle into a texture measured in device pixels. The
 * setters store a value and request an update; updatePaintNode() then builds a key from what
 * affects the pixels and passes it, with a painting callback, to ShapeTextures. Stops are parsed
 * once, in setStops(), and painting reads the parsed list. A change of direction just schedules a
 * repaint, since the flip is applied while painting.
 */
#include "DesignSystem/GradientFill.h"

#include "DesignSystem/MirroringWatch.h"
#include "DesignSystem/ShapeTextures.h"

#include <QColor>
#include <QJSValue>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QtMath>

GradientFill::GradientFill(QQuickItem* parent) : QQuickItem(parent), mirroring_(new MirroringWatch(this)) {
  // Without this flag the scene graph does not call updatePaintNode().
  setFlag(ItemHasContents);
  connect(mirroring_, &MirroringWatch::changed, this, [this] { update(); });
}

void GradientFill::componentComplete() {
  QQuickItem::componentComplete();
  mirroring_->start();
}

QGradientStops GradientFill::gradientStops(const QVariantList& stops) {
  QGradientStops out;
  for (qsizetype i = 0; i < stops.size(); ++i) {
    QVariant s = stops[i];
    // Entries of a list written in QML can arrive as wrapped script values; they are unwrapped so
    // that the type tests below see the real content.
    if (s.metaType() == QMetaType::fromType<QJSValue>())
      s = s.value<QJSValue>().toVariant();
    if (s.canConvert<QVariantMap>() && s.typeId() != QMetaType::QColor && s.typeId() != QMetaType::QString) {
      const QVariantMap m = s.toMap();
      out.append({m.value(QStringLiteral("position")).toDouble(), m.value(QStringLiteral("color")).value<QColor>()});
    } else {
      // Three plain colours land at 0, 0.5 and 1. A single one sits at 0, which also avoids a
      // division by zero.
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

QString GradientFill::stopsKey(const QGradientStops& stops) {
  QString key;
  for (const auto& [position, colour] : stops)
    key += QString::number(position) + QLatin1Char(':') + colour.name(QColor::HexArgb) + QLatin1Char(',');
  return key;
}

void GradientFill::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  if (newGeometry.size() != oldGeometry.size())
    update();
}

void GradientFill::itemChange(ItemChange change, const ItemChangeData& value) {
  QQuickItem::itemChange(change, value);
  if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange)
    update();
}

QSGNode* GradientFill::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
  // The old node belongs to this function, so it has to be deleted before null is returned.
  if (parsed_.isEmpty() || !window()) {
    delete old;
    return nullptr;
  }
  const double dpr = window()->effectiveDevicePixelRatio();
  // Rounded up so that the texture covers a fractional size: 33.5 units at a ratio of 1.5 are
  // 50.25, hence 51 pixels.
  const QSize pixels(qCeil(width() * dpr), qCeil(height() * dpr));
  const bool rtl = mirroring_->mirrored();
  const QPointF start = start_, end = end_;
  const double radius = radius_ * dpr;
  const QGradientStops stops = parsed_;
  // Whatever the callback below reads must be part of this key, or items that look different would
  // share one texture.
  const QString key = QStringLiteral("gradient|%1x%2|%3,%4>%5,%6|%7|%8|")
                          .arg(pixels.width())
                          .arg(pixels.height())
                          .arg(start.x())
                          .arg(start.y())
                          .arg(end.x())
                          .arg(end.y())
                          .arg(radius)
                          .arg(rtl ? 1 : 0) +
                      stopsKey(stops);
  return ShapeTextures::node(
      window(), old, key, pixels, QRectF(0, 0, width(), height()), [&](QPainter& painter, QSize size) {
        const double w = size.width(), h = size.height();
        // Mirrored, the unit point (0, 0) becomes (w, 0), the top right corner; y stays as it is.
        const auto at = [&](QPointF unit) { return QPointF((rtl ? 1 - unit.x() : unit.x()) * w, unit.y() * h); };
        QLinearGradient gradient(at(start), at(end));
        gradient.setStops(stops);
        QPainterPath shape;
        // In a shape of 40 by 20 pixels a radius of 16 is cut to 10.
        const double r = std::min(radius, std::min(w, h) / 2);
        shape.addRoundedRect(QRectF(0, 0, w, h), r, r);
        painter.fillPath(shape, gradient);
      });
}
