#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

// The fixed inks of the brand panel, which lies on the brand gradient in both appearances.
class LoginInk : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QColor tagline READ tagline CONSTANT)
  Q_PROPERTY(QColor feature READ feature CONSTANT)

public:
  using QObject::QObject;
  static QColor tagline() { return QColor(214, 225, 255); }
  static QColor feature() { return QColor(234, 240, 255); }
};
