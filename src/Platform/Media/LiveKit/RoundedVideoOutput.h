#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

// A video picture clipped to a rounded rectangle, filling the item and cropped to keep its
// aspect: the docked card's stage, whose rounded corners a plain VideoOutput cannot follow
// (the scene graph clips children to rectangles only). Frames come through `videoSink`, like a
// VideoOutput's.
class RoundedVideoOutput : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVideoSink* videoSink READ videoSink CONSTANT)
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)

public:
  explicit RoundedVideoOutput(QQuickItem* parent = nullptr);

  // Where a picture of `picture` pixels is drawn to fill `area` without distortion: centred,
  // scaled to cover it, the overflow cut off.
  static QRectF cropped(QSizeF picture, const QRectF& area);

  QVideoSink* videoSink() const { return sink_; }
  double radius() const { return radius_; }
  void setRadius(double radius);
  void paint(QPainter* painter) override;

Q_SIGNALS:
  void radiusChanged();

private:
  QVideoSink* sink_;
  QImage picture_;
  double radius_ = 0;
};
