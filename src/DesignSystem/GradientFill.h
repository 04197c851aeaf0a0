#pragma once

#include <QGradientStops>
#include <QPointF>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class MirroringWatch;

// A linear gradient filling the item's rounded rectangle (a circle when radius reaches half the
// shorter side). `start` and `end` are in unit coordinates of the item (x right, y down) and
// are read from the leading edge, so they mirror in a right-to-left layout. `stops` holds
// {position, color} entries (as AppPalette.bubbleOutgoing gives them) or plain colours, spread
// evenly. Drawn as a texture shared by every GradientFill of the window that looks the same.
//
//   GradientFill { anchors.fill: parent; radius: 16; stops: AppPalette.bubbleOutgoing }
class GradientFill : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList stops READ stops WRITE setStops NOTIFY stopsChanged)
  Q_PROPERTY(QPointF start READ start WRITE setStart NOTIFY geometryChanged)
  Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY geometryChanged)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY geometryChanged)
public:
  explicit GradientFill(QQuickItem* parent = nullptr);

  QVariantList stops() const { return stops_; }
  void setStops(const QVariantList& stops);
  QPointF start() const { return start_; }
  void setStart(QPointF start);
  QPointF end() const { return end_; }
  void setEnd(QPointF end);
  double radius() const { return radius_; }
  void setRadius(double radius);

  void componentComplete() override;

  static QGradientStops gradientStops(const QVariantList& stops);
  // What two stop lists draw alike share.
  static QString stopsKey(const QGradientStops& stops);

Q_SIGNALS:
  void stopsChanged();
  void geometryChanged();

private:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
  void itemChange(ItemChange change, const ItemChangeData& value) override;

  QVariantList stops_;
  QGradientStops parsed_;
  QPointF start_{0, 0};
  QPointF end_{1, 1};
  double radius_ = 0;
  MirroringWatch* mirroring_;
};
