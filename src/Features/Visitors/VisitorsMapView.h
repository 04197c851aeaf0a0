#pragma once

#include "MapCamera.h"
#include "MapDotPick.h"
#include "Model/Visitors/VisitorMapDots.h"
#include "Model/Visitors/VisitorsModel.h"
#include "VisitorsMapView+Land.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QVariantAnimation>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The world map of the visitors page: the country outlines (world-atlas) in an
// equirectangular projection, one dot per pin of the model, drawn as scene-graph geometry
// (a painter node where Qt Quick renders in software). The camera starts on the configured
// centre, fits itself once to the first pins, flies (or, with less motion, jumps) to every
// focus the model asks for and otherwise stays where the user drags, wheels or keys it. A
// click on a dot selects its visitor through the model.
//
//   VisitorsMapView { model: page.model; landColor: AppPalette.surface2; focus: true }
class VisitorsMapView : public QQuickItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(VisitorsModel* model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(QColor landColor MEMBER landColor_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor borderColor MEMBER borderColor_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor onlineColor MEMBER onlineColor_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor selectedColor MEMBER selectedColor_ NOTIFY colorsChanged)
  Q_PROPERTY(double centerLat READ centerLat NOTIFY cameraChanged)
  Q_PROPERTY(double centerLng READ centerLng NOTIFY cameraChanged)
  Q_PROPERTY(double spanLat READ spanLat NOTIFY cameraChanged)
  Q_PROPERTY(double spanLng READ spanLng NOTIFY cameraChanged)
  Q_PROPERTY(bool fitted READ fitted NOTIFY cameraChanged)
  Q_PROPERTY(bool flying READ flying NOTIFY flyingChanged)
  Q_PROPERTY(int pinCount READ pinCount NOTIFY pinsChanged)
  // Less motion asked for: the camera jumps to a focus instead of flying there.
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

public:
  // The dot's sizes in points: the clickable frame, the dot, the online halo.
  static constexpr double kFrame = 30;
  static constexpr double kDot = 14;
  static constexpr double kHalo = 26;
  static constexpr double kSelectedScale = 1.35;
  static constexpr int kFlyMs = 600;
  // Past this many dots the map is a crowd (MapDotPick).
  static constexpr int kThinFrom = MapDotPick::kThinFrom;
  static constexpr double kCell = kDot / 2;
  static_assert(kCell == MapDotPick::kCell);

  explicit VisitorsMapView(QQuickItem* parent = nullptr);

  VisitorsModel* model() const { return model_; }
  void setModel(VisitorsModel* model);

  const MapRegion& region() const { return region_; }
  double centerLat() const { return region_.lat; }
  double centerLng() const { return region_.lng; }
  double spanLat() const { return region_.span.lat; }
  double spanLng() const { return region_.span.lng; }
  bool fitted() const { return fitted_; }
  bool flying() const { return fly_.state() == QAbstractAnimation::Running; }
  int pinCount() const { return int(dots_->pins.size()); }
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool on);
  // The span after the user's (or the camera's) last finished move; none before one.
  const std::optional<MapSpan>& settledSpan() const { return settled_; }

  // The visitor whose dot is under a point of the item, or "".
  Q_INVOKABLE QString pinAt(double x, double y) const;
  // The hover text of the dot under a point, or "".
  Q_INVOKABLE QString tooltipAt(double x, double y) const;
  // Where a pin's dot is drawn; (-1, -1) for an unknown id.
  Q_INVOKABLE QPointF pinPoint(const QString& id) const;
  Q_INVOKABLE void panBy(double dx, double dy);
  Q_INVOKABLE void zoomBy(double factor);
  // Shows a region at once (no animation).
  void show(const MapRegion& region);

  // The colour of a dot's status.
  static QColor statusColor(const QString& status, const QColor& online);
  // A dot's look by its status, and the look's colour.
  enum Look {
    OtherLook = VisitorMapDots::OtherLook,
    IdleLook = VisitorMapDots::IdleLook,
    OnlineLook = VisitorMapDots::OnlineLook,
    kLooks = VisitorMapDots::kLooks
  };
  static int lookOf(const QString& status) { return VisitorMapDots::lookOf(status); }
  static QColor lookColor(int look, const QColor& online);
  // The rows drawn at the last frame, in drawing order.
  const QList<int>& drawnRows() const { return drawn_.pick.drawn(); }
  // The painted map's land image (the software renderer's).
  const MapLand& land() const { return land_; }

signals:
  void modelChanged();
  void colorsChanged();
  void cameraChanged();
  void flyingChanged();
  void pinsChanged();
  void reduceMotionChanged();

protected:
  QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
  void geometryChange(const QRectF& next, const QRectF& old) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void readPins();
  void fit();
  void flyTo(double lat, double lng);
  void moved(); // a move ended
  int dotAt(QPointF point) const;

  QPointer<VisitorsModel> model_;
  QList<QMetaObject::Connection> links_;
  // The pins as the model made them: taken whole, never copied or read row by row.
  VisitorMapDotsPtr dots_ = std::make_shared<const VisitorMapDots>();
  struct Drawn {
    quint64 version = ~quint64(0);
    double scale = 0;
    QString selected;
    MapDotPick pick;
  };
  Drawn drawn_; // the pick for the last dots, zoom and selection
  MapLand land_;
  MapRegion region_ = MapCamera::kInitial;
  std::optional<MapSpan> settled_;
  bool fitted_ = false;
  bool reduceMotion_ = false;
  QVariantAnimation fly_;
  MapRegion flyFrom_, flyTo_;
  std::optional<QPointF> pressAt_;
  MapRegion pressRegion_;
  bool dragged_ = false;

  QColor landColor_{0xE4, 0xE7, 0xEC};
  QColor borderColor_{0xFF, 0xFF, 0xFF};
  QColor onlineColor_{0x12, 0xB7, 0x6A};
  QColor selectedColor_{0x46, 0x5F, 0xFF};
};
