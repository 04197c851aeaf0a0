#pragma once

#include <QObject>

// Tells the application that the system is short of memory, so it can drop what it can
// fetch again. Linux: the desktop portal's MemoryMonitor (PortalMemoryMonitor).
class MemoryMonitor : public QObject {
  Q_OBJECT
public:
  enum class Level { warning, critical };
  using QObject::QObject;
  ~MemoryMonitor() override = default;

Q_SIGNALS:
  void lowMemory(MemoryMonitor::Level level);
};
