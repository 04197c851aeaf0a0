/*
 * Plays the desktop's status notifier watcher on the session bus, so that a test can make panels
 * and the watcher itself come and go. The daemon class exports the watcher object on construction
 * but claims the well-known name only in start(). Adding or removing a host changes a count, from
 * which the host property is derived, and emits the matching signal. Items that register are kept
 * in a list.
 */
#pragma once

#include <algorithm>

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// A stand-in for the desktop's org.kde.StatusNotifierWatcher: whether a host (a panel that
// shows status items) is registered, and the signals a panel's coming and going sends.
class FakeStatusNotifierWatcher : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(int ProtocolVersion READ protocolVersion)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
public:
  // Writing this directly changes the property without a signal; addHost() and removeHost() do
  // both.
  int hosts = 0;
  QStringList registered;
  bool hostRegistered() const { return hosts > 0; }
  int protocolVersion() const { return 0; }
  QStringList items() const { return registered; }

  // The count changes before the signal goes out, so a client that reads the property in response
  // sees the new value.
  void addHost() {
    ++hosts;
    Q_EMIT StatusNotifierHostRegistered();
  }
  // The signal is sent even when hosts remain: going from 2 to 1 emits it while the property stays
  // true. At 0 the count stays 0.
  void removeHost() {
    hosts = std::max(0, hosts - 1);
    Q_EMIT StatusNotifierHostUnregistered();
  }

public Q_SLOTS:
  // Keeps the string as received, duplicates included, and emits no signal.
  void RegisterStatusNotifierItem(const QString& service) { registered << service; }
  // The host's service name is not kept, so a host that leaves the bus is not noticed; the count
  // falls only through removeHost() or a direct write.
  void RegisterStatusNotifierHost(const QString&) { addHost(); }

Q_SIGNALS:
  void StatusNotifierHostRegistered();
  void StatusNotifierHostUnregistered();
  void StatusNotifierItemRegistered(const QString& service);
  void StatusNotifierItemUnregistered(const QString& service);
};

// A FakeStatusNotifierWatcher on a connection of its own to the session bus, holding the
// watcher's name while start()ed.
class FakeStatusNotifierDaemon {
public:
  explicit FakeStatusNotifierDaemon(int hosts = 1,
                                    const QString& connectionName = QStringLiteral("fake-status-notifier-watcher"))
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
        fake_(std::make_unique<FakeStatusNotifierWatcher>()) {
    // Set before the export, so the first read over the bus already sees the hosts.
    fake_->hosts = hosts;
    registered_ =
        bus_.isConnected() && bus_.registerObject(QStringLiteral("/StatusNotifierWatcher"), fake_.get(),
                                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                                      QDBusConnection::ExportAllProperties);
  }
  ~FakeStatusNotifierDaemon() {
    stop();
    bus_.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
    // Drops the named connection, so that a later daemon using the same name opens a new one
    // instead of getting this one back.
    QDBusConnection::disconnectFromBus(bus_.name());
  }
  // Returns false without claiming the name if the export failed. After stop() it can be called
  // again: the object stays exported, with its hosts and items unchanged.
  bool start() { return registered_ && bus_.registerService(QStringLiteral("org.kde.StatusNotifierWatcher")); }
  void stop() { bus_.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher")); }
  FakeStatusNotifierWatcher& fake() { return *fake_; }

private:
  QDBusConnection bus_;
  std::unique_ptr<FakeStatusNotifierWatcher> fake_;
  bool registered_ = false;
};
