/*
 * Answers desktop notification calls over the real session bus and records them for a test to
 * inspect. The daemon class owns the bus connection and the object exported on it. A client's
 * Notify call lands in the list of calls and gets an id back, and closing a notification is
 * recorded and answered with a signal. Tests reach the exported object through the daemon to read
 * the records, change the capabilities or emit signals to the client.
 */
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>

// A stand-in for the desktop's notification daemon, on its own bus connection, so the
// client goes through the real session bus.
class FakeNotifications : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
  struct Call {
    QString appName, summary, body;
    QStringList actions;
    QVariantMap hints;
    uint id;
  };
  QList<Call> calls;
  QList<uint> closed;
  QStringList caps{QStringLiteral("body"), QStringLiteral("actions")};
  // Starts at 1 because the notification specification does not allow 0 as an id.
  uint next = 1;

public Q_SLOTS:
  // The slot's name and parameter types form the D-Bus method, so they must keep this order. The
  // unnamed parameters (replaced id, icon, timeout) are ignored: a replacement gets a new id and
  // its own entry, so two calls return 1 and 2.
  uint Notify(const QString& appName, uint, const QString&, const QString& summary, const QString& body,
              const QStringList& actions, const QVariantMap& hints, int) {
    calls.append({appName, summary, body, actions, hints, next});
    return next++;
  }
  QStringList GetCapabilities() { return caps; }
  // Qt sends the return value as the first output and the reference parameters after it, giving
  // name, vendor, version and specification version.
  QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
    vendor = QStringLiteral("test");
    version = QStringLiteral("1");
    spec = QStringLiteral("1.2");
    return QStringLiteral("fake");
  }
  void CloseNotification(uint id) {
    closed.append(id);
    // Reason 3 means closed by a CloseNotification call. The id is not checked against the calls
    // received.
    Q_EMIT NotificationClosed(id, 3);
  }

Q_SIGNALS:
  void ActionInvoked(uint id, const QString& actionKey);
  void NotificationClosed(uint id, uint reason);
};

// A FakeNotifications registered as org.freedesktop.Notifications on a connection of its
// own to the session bus, for the life of the object.
class FakeNotificationDaemon {
public:
  explicit FakeNotificationDaemon(const QString& connectionName = QStringLiteral("fake-notification-daemon"))
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)),
        fake_(std::make_unique<FakeNotifications>()) {
    // The object is exported before the name is claimed, so a client that sees the name finds the
    // object behind it. The chain stops at the first failure, such as the name belonging to
    // another process, and registered() then returns false.
    registered_ = bus_.isConnected() &&
                  bus_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), fake_.get(),
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
                  bus_.registerService(QStringLiteral("org.freedesktop.Notifications"));
  }
  // The reverse of the constructor: the name goes first, so that it does not point at a missing
  // object.
  ~FakeNotificationDaemon() {
    bus_.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
  }
  bool registered() const { return registered_; }
  FakeNotifications& fake() { return *fake_; }
  QList<FakeNotifications::Call>& calls() { return fake_->calls; }

private:
  QDBusConnection bus_;
  std::unique_ptr<FakeNotifications> fake_;
  bool registered_ = false;
};
