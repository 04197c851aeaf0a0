#pragma once

// Locks and unlocks the test's private keyring (the login collection of the gnome-keyring that
// tests/support/run-test starts with the password "vantik-test").
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace model_testing {

inline bool lockKeyring() {
  QDBusMessage m = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
  m << QVariant::fromValue(
      QList<QDBusObjectPath>{QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login"))});
  return QDBusConnection::sessionBus().call(m).type() == QDBusMessage::ReplyMessage;
}

// The keyring answers again: unlocked with the test's password through the keyring's own
// interface (the one its settings tool uses), on the connection the client uses too.
inline bool unlockKeyring() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  QDBusMessage open = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("OpenSession"));
  open << QStringLiteral("plain") << QVariant::fromValue(QDBusVariant(QString()));
  const QDBusMessage opened = bus.call(open);
  if (opened.type() != QDBusMessage::ReplyMessage || opened.arguments().size() < 2)
    return false;
  const QDBusObjectPath session = qvariant_cast<QDBusObjectPath>(opened.arguments().at(1));
  QDBusArgument secret;
  secret.beginStructure();
  secret << session << QByteArray() << QByteArray("vantik-test") << QStringLiteral("text/plain");
  secret.endStructure();
  QDBusMessage unlock = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
      QStringLiteral("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface"),
      QStringLiteral("UnlockWithMasterPassword"));
  unlock << QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/freedesktop/secrets/collection/login")))
         << QVariant::fromValue(secret);
  return bus.call(unlock).type() == QDBusMessage::ReplyMessage;
}

} // namespace model_testing
