#pragma once

#include "Platform/MemoryMonitor.h"

#include <QDBusConnection>

// The freedesktop portal's org.freedesktop.portal.MemoryMonitor on the session bus: its
// LowMemoryWarning(level) signal, where level is the kernel's pressure in 0 ... 255 (50 is
// "low", 100 "medium", 255 "critical"). Where no portal runs nothing ever arrives.
class PortalMemoryMonitor final : public MemoryMonitor {
  Q_OBJECT
public:
  explicit PortalMemoryMonitor(QObject* parent = nullptr);
  explicit PortalMemoryMonitor(const QDBusConnection& bus, QObject* parent = nullptr);
  // Whether the subscription to the portal's signal was made.
  bool listening() const { return listening_; }

  static constexpr const char* service = "org.freedesktop.portal.Desktop";
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.MemoryMonitor";
  static constexpr int criticalLevel = 255;

private Q_SLOTS:
  void handleWarning(uchar level);

private:
  bool listening_ = false;
};
