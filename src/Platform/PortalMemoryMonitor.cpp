/*
 * Subscribes to the portal's low-memory signal and passes each one on as lowMemory() with one of
 * two levels.
 */
#include "Platform/PortalMemoryMonitor.h"

PortalMemoryMonitor::PortalMemoryMonitor(QObject* parent)
    : PortalMemoryMonitor(QDBusConnection::sessionBus(), parent) {}

PortalMemoryMonitor::PortalMemoryMonitor(const QDBusConnection& bus, QObject* parent) : MemoryMonitor(parent) {
  if (!bus.isConnected())
    return;
  QDBusConnection connection = bus;
  // Any sender: the portal's unique name changes when it restarts.
  listening_ = connection.connect(QString(), QString::fromLatin1(path), QString::fromLatin1(interface),
                                  QStringLiteral("LowMemoryWarning"), this, SLOT(handleWarning(uchar)));
}

void PortalMemoryMonitor::handleWarning(uchar level) {
  // A uchar ends at 255, so only the top value is critical: 254 still gives a warning.
  Q_EMIT lowMemory(level >= criticalLevel ? Level::critical : Level::warning);
}
