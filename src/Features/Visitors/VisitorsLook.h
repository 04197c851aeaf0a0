#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The small text rules of the visitors views, where a test can see them.
class VisitorsLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  using QObject::QObject;

  // A count in plain decimal digits of the language (Persian digits in Persian).
  Q_INVOKABLE static QString count(int n, const QString& language);
  // Whether a machine value (address, number) reads right to left: its first character is
  // Hebrew or Arabic script. Empty reads left to right.
  Q_INVOKABLE static bool rightToLeft(const QString& value);
  // The browser and the system of a visit, those not blank, joined with " · ".
  Q_INVOKABLE static QString device(const QVariant& browser, const QVariant& os);
  // The status chip of the detail panel: "key" and the palette stems "foreground", "background".
  Q_INVOKABLE static QVariantMap statusChip(const QString& status);
  // The where line of a row: the place (or the unknown-place text) and, with a last activity,
  // " · " and its age.
  Q_INVOKABLE static QString whereLine(const QVariant& location, const QString& unknown, const QVariant& ago);
};
