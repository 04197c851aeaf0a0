/*
 * Tracks whether a tray host is there, from a property read, two signals and the watcher's name
 * owner. The events that settle the matter set the presence at once; the others start a new
 * read(). Both kinds raise generation_, which makes the answers of earlier reads void.
 */
#include "Platform/StatusNotifierWatch.h"

#include "Services/Detach.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

StatusNotifierWatch::StatusNotifierWatch(QObject* parent)
    : StatusNotifierWatch(QDBusConnection::sessionBus(), parent) {}

StatusNotifierWatch::StatusNotifierWatch(const QDBusConnection& bus, QObject* parent)
    : TrayHost(parent), bus_(bus), owner_(QString::fromLatin1(service), bus, QDBusServiceWatcher::WatchForOwnerChange) {
  if (!bus_.isConnected()) {
    setPresent(false);
    return;
  }
  // Reports only changes of the owner; a watcher already running is found by the read() at the
  // end.
  connect(&owner_, &QDBusServiceWatcher::serviceOwnerChanged, this,
          [this](const QString&, const QString&, const QString& owner) { ownerChanged(owner); });
  bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
               QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(hostRegistered()));
  bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
               QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(hostUnregistered()));
  read();
}

void StatusNotifierWatch::hostRegistered() {
  // Makes an answer still under way stale: it may have been given before this host came.
  ++generation_;
  setPresent(true);
}

// Another host may still be there.
void StatusNotifierWatch::hostUnregistered() { read(); }

void StatusNotifierWatch::ownerChanged(const QString& owner) {
  if (owner.isEmpty()) {
    ++generation_;
    setPresent(false);
  } else {
    // A new watcher has its own list of hosts, so what the former one said is not carried over.
    read();
  }
}

void StatusNotifierWatch::read() {
  // For example, the first read holds 1; a host registering meanwhile raises the counter to 2, and
  // the late answer is dropped because 1 is not 2.
  const quint64 generation = ++generation_;
  QDBusMessage call =
      QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                     QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QString::fromLatin1(interface) << QStringLiteral("IsStatusNotifierHostRegistered");
  const QDBusConnection bus = bus_;
  detach(this, QStringLiteral("tray host"),
         [bus, call, generation](QPointer<StatusNotifierWatch> self) -> QCoro::Task<> {
           auto reading = guarded(self, bus.asyncCall(call));
           const QDBusMessage reply = co_await std::move(reading);
           if (generation != self->generation_)
             co_return;
           // An error or an empty reply becomes an invalid QVariant, which fails the Bool test
           // below and so counts as no host.
           const QVariant value = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                                      ? reply.arguments().first().value<QDBusVariant>().variant()
                                      : QVariant();
           self->setPresent(value.userType() == QMetaType::Bool && value.toBool());
         });
}
