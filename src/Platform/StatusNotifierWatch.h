#pragma once

#include "Platform/TrayHost.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>

// TrayHost from org.kde.StatusNotifierWatcher on the session bus: its
// IsStatusNotifierHostRegistered property, read when the watcher appears and after a host
// leaves, its StatusNotifierHostRegistered/Unregistered signals, and the watcher's name owner
// coming and going. No bus or no watcher: no host.
class StatusNotifierWatch final : public TrayHost {
  Q_OBJECT
public:
  static constexpr const char* service = "org.kde.StatusNotifierWatcher";
  static constexpr const char* path = "/StatusNotifierWatcher";
  static constexpr const char* interface = "org.kde.StatusNotifierWatcher";

  explicit StatusNotifierWatch(QObject* parent = nullptr);
  explicit StatusNotifierWatch(const QDBusConnection& bus, QObject* parent = nullptr);

private Q_SLOTS:
  void hostRegistered();
  void hostUnregistered();

private:
  void ownerChanged(const QString& owner);
  void read();

  QDBusConnection bus_;
  QDBusServiceWatcher owner_;
  // Bumped by every newer fact, so an older answer arriving late is dropped.
  quint64 generation_ = 0;
};
