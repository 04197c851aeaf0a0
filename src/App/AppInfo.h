#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What the window shows about this run: the backend origin it talks to and the version.
class AppInfo : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString apiOrigin READ apiOrigin CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
public:
  using QObject::QObject;
  QString apiOrigin() const;
  QString version() const;
};
