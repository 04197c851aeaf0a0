#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// What the analytics views show for a section and a period: the section's symbol, title and
// hint keys and its tint (the overview wears the brand colour), the periods' label keys.
//
//   Symbol { name: AnalyticsLook.icon(section); color: AnalyticsLook.tint(section, AppPalette.dark) }
class AnalyticsLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QStringList sections READ sections CONSTANT)
  Q_PROPERTY(QVariantList ranges READ ranges CONSTANT)
  // The page tile's top-to-bottom gradient, for GradientFill.
  Q_PROPERTY(QVariantList pageTile READ pageTile CONSTANT)

public:
  explicit AnalyticsLook(QObject* parent = nullptr) : QObject(parent) {}

  static QStringList sections();
  static QVariantList ranges();
  static QVariantList pageTile() { return {QColor(59, 155, 255), QColor(0, 112, 224)}; }
  Q_INVOKABLE static QString icon(const QString& section);
  Q_INVOKABLE static QString titleKey(const QString& section);
  Q_INVOKABLE static QString hintKey(const QString& section);
  // "waRange7", "waRange28", "waRange90".
  Q_INVOKABLE static QString rangeKey(int days);
  Q_INVOKABLE static QColor tint(const QString& section, bool dark);
};
