#pragma once

#include "DesignSystem/RemoteImage.h"

#include <QtQml/qqmlregistration.h>

// RemoteImageView clipped to a rounded rectangle (a circle when the radius reaches half the
// shorter side): avatars, campaign pictures and workspace logos. Loading is the base's.
class RoundedRemoteImageView : public RemoteImageView {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
public:
  explicit RoundedRemoteImageView(QQuickItem* parent = nullptr);
  double radius() const { return radius_; }
  void setRadius(double radius);
  void paint(QPainter* painter) override;

Q_SIGNALS:
  void radiusChanged();

private:
  double radius_ = 0;
};
