#pragma once

#include "Platform/SystemAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QString>

// SystemAppearance from org.freedesktop.portal.Settings: "color-scheme" of the namespace
// "org.freedesktop.appearance" (0 no preference, 1 dark, 2 light) and "enable-animations"
// of "org.gnome.desktop.interface", read at start and followed through SettingChanged.
// Where no portal runs the defaults stay.
class PortalSettings final : public SystemAppearance {
  Q_OBJECT
public:
  static constexpr const char* service = "org.freedesktop.portal.Desktop";
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.Settings";

  explicit PortalSettings(QObject* parent = nullptr);
  explicit PortalSettings(const QDBusConnection& bus, QObject* parent = nullptr);

  // A value of the portal's answer (a variant, possibly wrapped in one more) as it applies.
  void take(const QString& nameSpace, const QString& key, const QVariant& value);

private Q_SLOTS:
  void handleChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
  void read(const QString& nameSpace, const QString& key);

  QDBusConnection bus_;
};
