#include "DesignSystem/ReadingSide.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>

// Made when QML first sets the attached property, by which time the target has its context.
ReadingSide::ReadingSide(QObject* target) : QObject(target) { apply(); }

void ReadingSide::setRightToLeft(bool rightToLeft) {
  if (rightToLeft == rightToLeft_)
    return;
  rightToLeft_ = rightToLeft;
  Q_EMIT rightToLeftChanged();
  apply();
}

void ReadingSide::apply() {
  QObject* target = parent();
  QQmlContext* context = target ? qmlContext(target) : nullptr;
  if (!context)
    return;
  QQmlProperty(target, QStringLiteral("LayoutMirroring.enabled"), context).write(false);
  QQmlProperty(target, QStringLiteral("LayoutMirroring.childrenInherit"), context).write(true);
  QQmlProperty(target, QStringLiteral("horizontalAlignment")).write(int(rightToLeft_ ? Qt::AlignRight : Qt::AlignLeft));
}
