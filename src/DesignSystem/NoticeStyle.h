#pragma once

#include "Model/Common/Severity.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// What a notice looks like for its severity: the symbol and the palette colour's name.
// QML: Symbol { name: NoticeStyle.symbol(severity) }, color: AppPalette[NoticeStyle.colorName(severity)].
class NoticeStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  using QObject::QObject;
  // "info.circle.fill", "checkmark.circle.fill", "exclamationmark.triangle.fill", "xmark.octagon.fill".
  Q_INVOKABLE static QString symbol(int severity);
  // "brand", "success", "warning", "danger": a property name of Palette.
  Q_INVOKABLE static QString colorName(int severity);
};
