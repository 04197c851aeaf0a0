#pragma once

#include "Core/Inbox/AvatarArt.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The arithmetic of AvatarView: badge sizes, the visitor's operating-system art and the
// seeded placeholder tint. AvatarView.qml draws from these; nothing here keeps state.
class AvatarStyle : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
public:
  enum Family { Other, Mac, Windows, Linux, Android };
  Q_ENUM(Family)

  using QObject::QObject;

  // 9 up to 28, 11 up to 40, 13 up to 48, then 0.24 x size rounded half away from zero.
  Q_INVOKABLE static int dotDiameter(double size);
  // The regional-indicator flag for a two-letter code, shown from a 32-pt avatar on; else "".
  Q_INVOKABLE static QString flag(double size, const QVariant& countryCode);
  Q_INVOKABLE static double flagFontSize(double size) { return std::max(0.3 * size, 9.0); }
  Q_INVOKABLE static int family(const QVariant& os);

  // The gradient of a visitor's operating-system family: colours and unit end points.
  struct Gradient {
    QColor from, to;
    QPointF start, end;
  };
  static Gradient gradient(const AvatarArt& art);
  // {family, stops: [from, to], start, end} for AvatarView.qml.
  Q_INVOKABLE static QVariantMap visitorArt(const QVariant& name, const QVariant& email, const QVariant& os);

  // The first of name and e-mail that is present and not empty.
  static std::optional<QString> seed(const std::optional<QString>& name, const std::optional<QString>& email);
  // The placeholder's tint for a seed: palette entry djb2(lower-cased seed) % 12 at lightness 54.
  static std::optional<QColor> skeletonTint(const std::optional<QString>& seed);
  // The tint for QML, or null without a seed.
  Q_INVOKABLE static QVariant placeholderTint(const QVariant& name, const QVariant& email);

  static QColor rgb(const Hsl& hsl);
};
