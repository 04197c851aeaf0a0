// The desktop integrations that need no window: the autostart entry of the login item,
// the launcher badge's signal on the session bus, the Settings portal's appearance and the
// tray host behind org.kde.StatusNotifierWatcher.
#include "FakeStatusNotifierWatcher.h"
#include "Platform/PortalSettings.h"
#include "Platform/StatusNotifierWatch.h"
#include "Platform/UnityLauncherEntry.h"
#include "Platform/XdgAutostart.h"
#include "TestSupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Records the launcher entry's Update signals, as a dock would.
class Dock : public QObject {
  Q_OBJECT
public:
  // Kept in order of arrival, so a test can compare the signals one by one with what it expects.
  QList<QPair<QString, QVariantMap>> updates;
public Q_SLOTS:
  void update(const QString& uri, const QVariantMap& properties) { updates.append({uri, properties}); }
};

// org.freedesktop.portal.Settings with two values and a way to change them.
class FakePortal : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
  // The test expects 1 to be read as dark and 2 as light.
  uint scheme = 1;
  bool animations = false;
public Q_SLOTS:
  // The slot's name is also the method's name on the bus, hence the capital letter. Both values
  // start different from the defaults of PortalSettings, so a test can tell an answer from no
  // answer.
  QDBusVariant Read(const QString& nameSpace, const QString& key) {
    QVariant value;
    if (nameSpace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
      value = scheme;
    else if (nameSpace == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations"))
      value = animations;
    // Read answers a variant wrapped in one more.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
  }
Q_SIGNALS:
  // The value is wrapped once here, not twice as in the answer of Read, so the reader has to cope
  // with both forms.
  void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};
} // namespace

class DesktopIntegrationTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void theAutostartEntryIsWrittenAndRemoved() {
    QTemporaryDir dir;
    // The path holds a space, quotes, a dollar sign and a percent sign, the characters that need
    // care in an Exec line.
    const QString program = QStringLiteral("/opt/My \"Apps\"/va$ntik 100%");
    XdgAutostart item(program, dir.filePath(QStringLiteral("autostart")));
    QVERIFY(!item.isEnabled());
    item.set(true);
    QVERIFY(item.isEnabled());
    QCOMPARE(item.entryPath(), dir.filePath(QStringLiteral("autostart/app.vantik.Vantik.desktop")));
    QFile f(item.entryPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY(text.startsWith(QLatin1String("[Desktop Entry]\n")));
    // Two layers of escaping meet here. Inside a quoted argument a quote or dollar sign gets a
    // backslash, and the string rules of desktop entries double that backslash, so the file holds
    // two of them before each. A percent sign would begin a field code and is therefore written
    // twice: 100% becomes 100%%.
    QVERIFY2(text.contains(QStringLiteral("\nExec=\"/opt/My \\\\\"Apps\\\\\"/va\\\\$ntik 100%%\" --autostart\n")),
             qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("\nType=Application\n")));
    item.set(true); // again: still one entry, unchanged
    QVERIFY(item.isEnabled());
    item.set(false);
    QVERIFY(!item.isEnabled());
    QVERIFY(!QFile::exists(item.entryPath()));
    item.set(false); // nothing to remove: no failure
    QVERIFY(!testing::readLog().contains(QStringLiteral("[error] login item")));
  }

  void aLaunchAtLoginIsTheArgument() {
    QVERIFY(XdgAutostart::launchedAtLogin({QStringLiteral("vantik"), QStringLiteral("--autostart")}));
    QVERIFY(!XdgAutostart::launchedAtLogin({QStringLiteral("vantik")}));
    // The first argument is the program's own name, so the flag in that place does not count.
    QVERIFY(!XdgAutostart::launchedAtLogin({QStringLiteral("--autostart")}));
  }

  void theLauncherBadgeIsASignalOnTheBus() {
    // The dock has a connection of its own, so the signals really cross the bus instead of staying
    // inside one connection.
    QDBusConnection dock = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("dock"));
    QVERIFY(dock.isConnected());
    Dock recorder;
    // Empty service and path accept the signal from any sender. The SLOT text must match the
    // slot's parameter types, because it is looked up by that text at run time.
    QVERIFY(dock.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                         QStringLiteral("Update"), &recorder, SLOT(update(QString, QVariantMap))));
    UnityLauncherEntry badge;
    badge.setCount(0); // the first value is always sent: it clears an old badge
    badge.setCount(5);
    badge.setCount(5);
    badge.setCount(120);
    badge.setCount(-3);
    // Five calls give four signals. The second 5 changes nothing and is not sent, and -3 counts as
    // 0, which hides the badge: 0, 5, 120, 0.
    QVERIFY(QTest::qWaitFor([&] { return recorder.updates.size() == 4; }, 5000));
    // The wait above ends as soon as there are four, so this pause gives a surplus fifth signal
    // the time to show up.
    QTest::qWait(50);
    QCOMPARE(recorder.updates.size(), 4);
    const QString uri = QStringLiteral("application://app.vantik.Vantik.desktop");
    const QList<QPair<qint64, bool>> expected{{0, false}, {5, true}, {120, true}, {0, false}};
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(recorder.updates[i].first, uri);
      QCOMPARE(recorder.updates[i].second.value(QStringLiteral("count")).toLongLong(), expected[i].first);
      // toLongLong() would also accept a smaller integer, so the type is checked by itself: the
      // count has to travel as a 64-bit number.
      QCOMPARE(recorder.updates[i].second.value(QStringLiteral("count")).metaType(), QMetaType::fromType<qint64>());
      QCOMPARE(recorder.updates[i].second.value(QStringLiteral("count-visible")).toBool(), expected[i].second);
    }
    // A dock that starts later asks.
    badge.setCount(7);
    // The query goes to the unique name of the session connection, so the badge needs no
    // well-known name to be reached.
    QDBusMessage query = QDBusMessage::createMethodCall(
        QDBusConnection::sessionBus().baseService(), QString::fromLatin1(UnityLauncherEntry::path),
        QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Query"));
    // Both ends live in this thread. A blocking call would stop the event loop that has to answer
    // it, so the call is asynchronous and the wait keeps the loop running.
    QDBusPendingCall pending = dock.asyncCall(query);
    QVERIFY(QTest::qWaitFor([&] { return pending.isFinished(); }, 5000));
    const QDBusMessage reply = pending.reply();
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(reply.arguments().value(0).toString(), uri);
    // A map nested in a reply arrives as a QDBusArgument and has to be unpacked with qdbus_cast.
    const QVariantMap props = qdbus_cast<QVariantMap>(reply.arguments().value(1));
    QCOMPARE(props.value(QStringLiteral("count")).toLongLong(), 7);
  }

  void theSystemAppearanceFollowsThePortal() {
    QDBusConnection side = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("portal"));
    FakePortal portal;
    // The object is registered before the name is claimed, so whoever sees the name also finds the
    // object behind it.
    QVERIFY(side.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(side.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    PortalSettings settings;
    // The event loop has not run since the constructor, so these are still the defaults. The
    // portal's answers come in during the waits below.
    QCOMPARE(settings.colorScheme(), SystemAppearance::Scheme::noPreference);
    QVERIFY(settings.animationsEnabled());
    QVERIFY(QTest::qWaitFor([&] { return settings.colorScheme() == SystemAppearance::Scheme::dark; }, 5000));
    QVERIFY(QTest::qWaitFor([&] { return !settings.animationsEnabled(); }, 5000));
    // Created after the first answer has arrived, so it counts only the later change from dark to
    // light.
    QSignalSpy scheme(&settings, &SystemAppearance::colorSchemeChanged);
    Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                                 QDBusVariant(uint(2)));
    QVERIFY(QTest::qWaitFor([&] { return settings.colorScheme() == SystemAppearance::Scheme::light; }, 5000));
    Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                 QDBusVariant(true));
    QVERIFY(QTest::qWaitFor([&] { return settings.animationsEnabled(); }, 5000));
    // Other keys, and values of the wrong kind, change nothing.
    Q_EMIT portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                                 QDBusVariant(uint(1)));
    Q_EMIT portal.SettingChanged(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"),
                                 QDBusVariant(QStringLiteral("no")));
    // Nothing is meant to happen, so there is no condition to wait for; the pause lets both
    // signals arrive. Taking the accent colour's 1 for a colour scheme would have raised the count
    // to 2.
    QTest::qWait(100);
    QCOMPARE(scheme.size(), 1);
    QVERIFY(settings.animationsEnabled());
    // The named connection outlives this function, and its service name with it. The name has to
    // go, because withoutAPortalTheDefaultsStay runs later and needs a bus without a portal.
    side.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
  }

  // The host is there while the watcher runs and has one: a panel leaving or coming, the
  // watcher going away or starting again, each is followed.
  void theTrayHostFollowsTheWatcher() {
    // The daemon is built with one host but is not on the bus until start(), so the watch first
    // meets a bus without a watcher.
    FakeStatusNotifierDaemon daemon(1);
    StatusNotifierWatch watch;
    // The absence of a watcher is an answer too: known() turns true while present() stays false.
    QVERIFY(QTest::qWaitFor([&] { return watch.known(); }, 5000));
    QVERIFY(!watch.present());
    QVERIFY(daemon.start());
    QVERIFY(QTest::qWaitFor([&] { return watch.present(); }, 5000));
    daemon.fake().removeHost();
    QVERIFY(QTest::qWaitFor([&] { return !watch.present(); }, 5000));
    daemon.fake().addHost();
    QVERIFY(QTest::qWaitFor([&] { return watch.present(); }, 5000));
    // One of two hosts leaves: the other still shows the item.
    daemon.fake().addHost();
    daemon.fake().removeHost();
    QSignalSpy changes(&watch, &TrayHost::changed);
    daemon.stop();
    QVERIFY(QTest::qWaitFor([&] { return !watch.present(); }, 5000));
    // One change for the stop alone. The host that came and left just before must not count, even
    // if its signals arrive after the spy was set up.
    QCOMPARE(changes.size(), 1);
    // A watcher that starts without a host.
    daemon.fake().hosts = 0;
    // Restarted with zero hosts, the watcher is back but the tray is not. Only the host added next
    // makes present() true again.
    QVERIFY(daemon.start());
    daemon.fake().addHost();
    QVERIFY(QTest::qWaitFor([&] { return watch.present(); }, 5000));
  }

  void aWatcherWithoutAHostIsNoHost() {
    FakeStatusNotifierDaemon daemon(0);
    QVERIFY(daemon.start());
    StatusNotifierWatch watch;
    QSignalSpy changes(&watch, &TrayHost::changed);
    // The first answer is announced through changed() even when it is "no host", so that a
    // listener learns the question is settled.
    QVERIFY(changes.wait(5000));
    QVERIFY(watch.known());
    QVERIFY(!watch.present());
  }

  void withoutAPortalTheDefaultsStay() {
    PortalSettings settings;
    // A fixed pause, since the test passes when nothing changes.
    QTest::qWait(200);
    QCOMPARE(settings.colorScheme(), SystemAppearance::Scheme::noPreference);
    QVERIFY(settings.animationsEnabled());
  }
};

QTEST_GUILESS_MAIN(DesktopIntegrationTest)
#include "tst_desktop_integration.moc"
