/*
 * Publishes a count to desktop docks over the session bus. setCount() stores the value and
 * broadcasts it as a signal, while Query() answers with the same URI and properties, so both
 * routes report one state. When the bus is not connected the count is still stored, but nothing is
 * registered or sent.
 */
#include "Platform/UnityLauncherEntry.h"

#include "Core/Config/AppId.h"

#include <QDBusMessage>

UnityLauncherEntry::UnityLauncherEntry(QObject* parent) : UnityLauncherEntry(QDBusConnection::sessionBus(), parent) {}

UnityLauncherEntry::UnityLauncherEntry(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
  if (bus_.isConnected())
    registered_ = bus_.registerObject(QString::fromLatin1(path), this, QDBusConnection::ExportAllSlots);
}

UnityLauncherEntry::~UnityLauncherEntry() {
  if (registered_)
    bus_.unregisterObject(QString::fromLatin1(path));
}

QString UnityLauncherEntry::appUri() { return QStringLiteral("application://") + QLatin1String(AppId::kDesktopFile); }

QVariantMap UnityLauncherEntry::properties() const {
  // A count of 5 gives 5 and true; 0 gives 0 and false, which hides the badge.
  return {{QStringLiteral("count"), qint64(qMax<qint64>(count_, 0))}, {QStringLiteral("count-visible"), count_ > 0}};
}

void UnityLauncherEntry::setCount(qint64 count) {
  count = qMax<qint64>(count, 0);
  // The first value is always sent: it clears a badge left by an earlier run.
  if (sent_ && count == count_)
    return;
  // Stored before the signal is built, because properties() reads it from here.
  count_ = count;
  sent_ = true;
  if (!bus_.isConnected())
    return;
  QDBusMessage update =
      QDBusMessage::createSignal(QString::fromLatin1(path), QString::fromLatin1(interface), QStringLiteral("Update"));
  update << appUri() << properties();
  bus_.send(update);
}

QString UnityLauncherEntry::Query(QVariantMap& properties) {
  properties = this->properties();
  return appUri();
}
