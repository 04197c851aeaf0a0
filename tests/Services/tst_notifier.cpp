/*
 * Tests the notifier against a fake notification daemon on the session bus. The fake records the
 * calls it receives and emits the daemon's signals, so a test can check both what was sent and how
 * the notifier reacts to clicks and closings. It is created and removed around every test
 * function, which keeps the recorded calls and capabilities separate. Replies and signals arrive
 * through the event loop, so the tests wait for a condition instead of checking at once.
 */
#include "FakeNotifications.h"
#include "Services/Log.h"
#include "Services/Notifier.h"
#include "TestSupport.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

const QString kAppId = QStringLiteral("app.example.Notified");

class NotifierTest : public QObject {
  Q_OBJECT
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-daemon"));
  // Owned by hand: startFake() creates it and stopFake() deletes it, so references into its calls
  // are valid only within one test.
  FakeNotifications* fake = nullptr;

  void startFake() {
    fake = new FakeNotifications;
    // The object is registered before the service name, so that whoever sees the name can already
    // call the object.
    QVERIFY(bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), fake,
                               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
    QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.Notifications")));
  }
  void stopFake() {
    // The name goes first, then the object, and the fake is deleted only when the bus no longer
    // refers to it.
    bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    delete fake;
    fake = nullptr;
  }
  static bool waitFor(const std::function<bool()>& done) {
    // Up to 500 rounds of 10 ms, about five seconds. qWait runs the event loop meanwhile, without
    // which no D-Bus reply would be delivered.
    for (int i = 0; i < 500 && !done(); ++i)
      QTest::qWait(10);
    return done();
  }
  // Shows one notification and returns the id carried by the posted signal. Zero means failure:
  // either the signal brought 0 or none came within five seconds.
  static uint postAndWait(Notifier& n, const QString& title, std::optional<QString> subtitle, const QString& body,
                          bool silent, const Notifier::UserInfo& info) {
    // The spy has to exist before show(), or a signal emitted during the call would be missed.
    QSignalSpy spy(&n, &Notifier::posted);
    n.show(title, subtitle, body, silent, info);
    if (!spy.wait(5000))
      return 0;
    return spy.first().first().toUInt();
  }

private Q_SLOTS:
  void initTestCase() { QVERIFY(bus.isConnected()); }

  void withoutServiceNothingIsAuthorized() {
    // init() has already started the fake, so it is taken away again for this test.
    stopFake();
    Notifier n(kAppId);
    // Starts as true so that the false checked below must come from the coroutine.
    bool answer = true;
    bool done = false;
    // A coroutine keeps its parameters, not a lambda's captures.
    [](Notifier* n, bool* answer, bool* done) -> QCoro::Task<> {
      *answer = co_await n->refreshAuthorization();
      *done = true;
    }(&n, &answer, &done);
    QVERIFY(waitFor([&] { return done; }));
    QVERIFY(!answer);
    QCOMPARE(n.authorized(), std::optional<bool>(false));

    QCOMPARE(postAndWait(n, QStringLiteral("t"), std::nullopt, QStringLiteral("b"), false, {}), 0u);
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] show notification: ")));
    // Brings the fake back, so that cleanup() finds a running one to stop.
    startFake();
  }

  void init() { startFake(); }
  void cleanup() { stopFake(); }

  void registerWithoutAsking() {
    Notifier n(kAppId);
    n.registerNotifications(false);
    QVERIFY(!n.asked());
    // This tests for an empty optional, meaning "not known yet", which differs from a known false.
    QVERIFY(!n.authorized());
    n.registerNotifications(true);
    QVERIFY(n.asked());
    // The answer arrives asynchronously, so the test waits for any value first and then checks
    // that it is true.
    QVERIFY(waitFor([&] { return n.authorized().has_value(); }));
    QCOMPARE(n.authorized(), std::optional<bool>(true));
  }

  void persianNotification() {
    Notifier n(kAppId);
    n.isRightToLeft = [] { return true; };
    n.registerNotifications(false);
    const uint id = postAndWait(n, QStringLiteral("س"), std::nullopt, QString(), false,
                                {{QStringLiteral("conversation"), QStringLiteral("c-1")},
                                 {QStringLiteral("workspace"), QStringLiteral("w-1")}});
    QVERIFY(id != 0);
    QCOMPARE(fake->calls.size(), 1);
    const auto& c = fake->calls.first();
    QCOMPARE(c.appName, QStringLiteral("Vantik"));
    // U+200F, the right-to-left mark, is put before the title so that it is laid out from the
    // right whatever its first character is.
    QCOMPARE(c.summary, QString(QChar(0x200F)) + QStringLiteral("س"));
    // An empty body stays empty; a lone direction mark would make it look like content.
    QCOMPARE(c.body, QString());
    // Actions are pairs of key and label. The "default" key with an empty label stands for a click
    // on the notification itself.
    QCOMPARE(c.actions, (QStringList{QStringLiteral("default"), QString()}));
    QCOMPARE(c.hints.value(QStringLiteral("x-vantik-thread")).toString(), QStringLiteral("c-1"));
    QCOMPARE(c.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    QVERIFY(!c.hints.contains(QStringLiteral("suppress-sound")));
    QCOMPARE(c.hints.value(QStringLiteral("desktop-entry")).toString(), kAppId);
    QCOMPARE(n.deliveredIds(), QList<uint>{id});
  }

  void englishNotificationWithMarkupServer() {
    // The capability is added before the notifier is created, so it is there whenever the notifier
    // asks.
    fake->caps << QStringLiteral("body-markup");
    Notifier n(kAppId);
    n.registerNotifications(false);
    QVERIFY(postAndWait(n, QStringLiteral("Ali <Guest>"), QStringLiteral("Inbox & co"),
                        QStringLiteral("<b>hi</b> there"), true,
                        {{QStringLiteral("colleague"), QStringLiteral("u-7")},
                         {QStringLiteral("conversation"), QStringLiteral("c-2")}}) != 0);
    const auto& c = fake->calls.first();
    // The title is sent unescaped even to a markup server; escaping applies to the body alone.
    QCOMPARE(c.summary, QStringLiteral("Ali <Guest>"));
    // Subtitle and body are both escaped, so "<b>" is shown as typed, while the newline joining
    // them stays a real line break.
    QCOMPARE(c.body, QStringLiteral("Inbox &amp; co\n&lt;b&gt;hi&lt;/b&gt; there"));
    // With both entries present the colleague decides the thread, and its prefix keeps it apart
    // from conversation ids.
    QCOMPARE(c.hints.value(QStringLiteral("x-vantik-thread")).toString(), QStringLiteral("colleague:u-7"));
    QVERIFY(!c.hints.contains(QStringLiteral("sound-name")));
    // Silence takes both steps: no sound name is sent, and the server is told to suppress its own
    // sound.
    QCOMPARE(c.hints.value(QStringLiteral("suppress-sound")).toBool(), true);
  }

  void plainServerGetsTextUnchanged() {
    Notifier n(kAppId);
    QVERIFY(postAndWait(n, QStringLiteral("A"), std::nullopt, QStringLiteral("x < y"), false, {}) != 0);
    const auto& c = fake->calls.first();
    // Without the markup capability, escaping would show the user "x &lt; y" literally.
    QCOMPARE(c.body, QStringLiteral("x < y"));
    // With no user info there is no thread, and the hint is left out rather than sent empty.
    QVERIFY(!c.hints.contains(QStringLiteral("x-vantik-thread")));
  }

  // The subtitle is the body's first line; an empty part adds no line, in either direction.
  void subtitleAndBodyLines_data() {
    QTest::addColumn<std::optional<QString>>("subtitle");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("rtl");
    QTest::addColumn<QString>("text");
    const QString rlm(QChar(0x200F));
    QTest::newRow("no subtitle") << std::optional<QString>() << "b" << false << "b";
    QTest::newRow("empty subtitle") << std::optional<QString>(QString()) << "b" << false << "b";
    // The mark goes on the one line that remains, not on a blank line for the empty subtitle.
    QTest::newRow("empty subtitle, right to left") << std::optional<QString>(QString()) << "b" << true << rlm + "b";
    QTest::newRow("subtitle and body") << std::optional<QString>("s") << "b" << false << "s\nb";
    QTest::newRow("subtitle, empty body") << std::optional<QString>("s") << "" << false << "s";
    // Direction is decided line by line, so both lines carry a mark of their own.
    QTest::newRow("right to left") << std::optional<QString>("s") << "b" << true << rlm + "s\n" + rlm + "b";
    // Nothing to show means an empty body, even when right to left is on.
    QTest::newRow("both empty") << std::optional<QString>(QString()) << "" << true << "";
  }
  void subtitleAndBodyLines() {
    QFETCH(std::optional<QString>, subtitle);
    QFETCH(QString, body);
    QFETCH(bool, rtl);
    QFETCH(QString, text);
    Notifier n(kAppId);
    n.isRightToLeft = [rtl] { return rtl; };
    QVERIFY(postAndWait(n, QStringLiteral("T"), subtitle, body, false, {}) != 0);
    QCOMPARE(fake->calls.first().body, text);
  }

  void sameContentTwiceGivesTwoNotificationsInOneThread() {
    Notifier n(kAppId);
    const Notifier::UserInfo info{{QStringLiteral("conversation"), QStringLiteral("c-9")}};
    const uint a = postAndWait(n, QStringLiteral("t"), std::nullopt, QStringLiteral("b"), false, info);
    const uint b = postAndWait(n, QStringLiteral("t"), std::nullopt, QStringLiteral("b"), false, info);
    // Different ids show that the second notification did not replace the first, although the
    // content and thread are equal.
    QVERIFY(a != 0 && b != 0 && a != b);
    QCOMPARE(fake->calls[0].hints.value(QStringLiteral("x-vantik-thread")),
             fake->calls[1].hints.value(QStringLiteral("x-vantik-thread")));
  }

  void threadIdentifier_data() {
    QTest::addColumn<Notifier::UserInfo>("info");
    QTest::addColumn<QString>("thread");
    // User info that names neither a conversation nor a colleague belongs to no thread.
    QTest::newRow("none") << Notifier::UserInfo{{QStringLiteral("page"), QStringLiteral("calls")}} << QString();
    QTest::newRow("conversation") << Notifier::UserInfo{{QStringLiteral("conversation"), QStringLiteral("c")}}
                                  << QStringLiteral("c");
    QTest::newRow("colleague") << Notifier::UserInfo{{QStringLiteral("colleague"), QStringLiteral("u")}}
                               << QStringLiteral("colleague:u");
    QTest::newRow("both") << Notifier::UserInfo{{QStringLiteral("conversation"), QStringLiteral("c")},
                                                {QStringLiteral("colleague"), QStringLiteral("u")}}
                          << QStringLiteral("colleague:u");
  }
  void threadIdentifier() {
    QFETCH(Notifier::UserInfo, info);
    QFETCH(QString, thread);
    QCOMPARE(Notifier::threadIdentifier(info), thread);
  }

  void clickHandsOverExactlyTheUserInfo() {
    Notifier n(kAppId);
    QList<Notifier::UserInfo> opened;
    n.onOpen = [&](const Notifier::UserInfo& info) { opened.append(info); };
    n.registerNotifications(false);
    const Notifier::UserInfo info{{QStringLiteral("page"), QStringLiteral("calls")},
                                  {QStringLiteral("call"), QStringLiteral("call-42")}};
    const uint id = postAndWait(n, QStringLiteral("Call"), std::nullopt, QStringLiteral("b"), true, info);
    QVERIFY(id != 0);
    // Another application's notification, and an action that is not the click.
    Q_EMIT fake->ActionInvoked(id + 100, QStringLiteral("default"));
    // The two foreign signals are sent before the real click, so they have had their chance to
    // open something by the time the click arrives.
    Q_EMIT fake->ActionInvoked(id, QStringLiteral("reply"));
    Q_EMIT fake->ActionInvoked(id, QStringLiteral("default"));
    QVERIFY(waitFor([&] { return !opened.isEmpty(); }));
    testing::settle();
    // Exactly one entry shows that the unknown id and the "reply" action were ignored.
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first(), info);
  }

  void clickWithoutHandlerDoesNothing() {
    Notifier n(kAppId);
    n.registerNotifications(false);
    const uint id = postAndWait(n, QStringLiteral("x"), std::nullopt, QStringLiteral("b"), false, {});
    // onOpen is not set here, so the click must be dropped without calling an empty std::function,
    // which would throw.
    Q_EMIT fake->ActionInvoked(id, QStringLiteral("default"));
    testing::settle();
    QTest::qWait(50);
  }

  void removalClosesTrackedIds() {
    Notifier n(kAppId);
    n.registerNotifications(false);
    const uint a = postAndWait(n, QStringLiteral("a"), std::nullopt, QString(), false, {});
    const uint b = postAndWait(n, QStringLiteral("b"), std::nullopt, QString(), false, {});
    // One the user dismissed already is no longer tracked.
    Q_EMIT fake->NotificationClosed(a, 2);
    // The closing signal travels over the bus, so the test waits until only b is tracked before
    // removing the rest.
    QVERIFY(waitFor([&] { return n.deliveredIds() == QList<uint>{b}; }));
    n.removeAllDelivered();
    // The tracked list is emptied at once, while the request to close reaches the daemon later.
    QVERIFY(n.deliveredIds().isEmpty());
    // Only b may be closed; a request for a would concern a notification that is already gone.
    QVERIFY(waitFor([&] { return fake->closed == QList<uint>{b}; }));
  }
};

QTEST_GUILESS_MAIN(NotifierTest)
#include "tst_notifier.moc"
