/*
 * Follows two desktop settings through the portal. The constructor subscribes to changes and then
 * asks for the current values; the answers and the later signals both end in take(), which unwraps
 * the value and passes it to the base class's setters, and those emit only on a real change.
 */
#include "Platform/PortalSettings.h"

#include "Services/Detach.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QPointer>
#include <qcoro/qcorodbuspendingcall.h>

namespace {
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// The portal's Read answers a variant inside a variant; ReadOne and the signal one.
QVariant unwrap(QVariant value) {
  // At most three layers come off. A Read answer holding uint 1 takes two rounds; a value that is
  // not a QDBusVariant takes none.
  for (int i = 0; i < 3 && value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>(); ++i)
    value = value.value<QDBusVariant>().variant();
  return value;
}
} // namespace

PortalSettings::PortalSettings(QObject* parent) : PortalSettings(QDBusConnection::sessionBus(), parent) {}

PortalSettings::PortalSettings(const QDBusConnection& bus, QObject* parent) : SystemAppearance(parent), bus_(bus) {
  if (!bus_.isConnected())
    return;
  // Subscribed before the reads go out, so that a change made in between is not missed.
  bus_.connect(QString::fromLatin1(service), QString::fromLatin1(path), QString::fromLatin1(interface),
               QStringLiteral("SettingChanged"), this, SLOT(handleChanged(QString, QString, QDBusVariant)));
  read(kAppearance, kColorScheme);
  read(kInterface, kAnimations);
}

void PortalSettings::read(const QString& nameSpace, const QString& key) {
  QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                     QString::fromLatin1(interface), QStringLiteral("Read"));
  call << nameSpace << key;
  // Captured by value below: the answer arrives after read() has returned, when its reference
  // parameters may be gone.
  const QDBusConnection bus = bus_;
  detach(this, QStringLiteral("settings portal"),
         [bus, call, nameSpace, key](QPointer<PortalSettings> self) -> QCoro::Task<> {
           auto reading = guarded(self, bus.asyncCall(call));
           const QDBusMessage reply = co_await std::move(reading);
           // An error reply, as when no portal runs, leaves the current setting as it is.
           if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
             co_return;
           self->take(nameSpace, key, reply.arguments().first());
         });
}

void PortalSettings::handleChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value) {
  take(nameSpace, key, value.variant());
}

void PortalSettings::take(const QString& nameSpace, const QString& key, const QVariant& raw) {
  const QVariant value = unwrap(raw);
  if (nameSpace == kAppearance && key == kColorScheme) {
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is no number, 0, or an unknown one such as 3 gives no preference.
    setColorScheme(!ok           ? Scheme::noPreference
                   : scheme == 1 ? Scheme::dark
                   : scheme == 2 ? Scheme::light
                                 : Scheme::noPreference);
  } else if (nameSpace == kInterface && key == kAnimations && value.userType() == QMetaType::Bool) {
    // The type is checked first because toBool() would also convert numbers and strings; anything
    // but a bool keeps the earlier setting.
    setAnimationsEnabled(value.toBool());
  }
}
