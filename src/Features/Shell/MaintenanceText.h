#pragma once

#include "Core/Localization/Language.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The texts of the maintenance overlay that depend on the clock and the language.
class MaintenanceText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

public:
  using QObject::QObject;

  // The {time} of "maintenanceUntil": the clock time when `until` falls on today (local
  // time), else the short date, a blank and the clock time; digits in the language's own.
  static QString untilTime(const QDateTime& until, Language language, const QDateTime& now);
  // The badge's whole text for the current language; empty without an end time.
  Q_INVOKABLE QString until(const QDateTime& until, const QString& language) const;
};
