// The local cache of the open workspace and the upkeep of every cache: opening with its
// prune, clearing, the 900 s trim, and memory pressure from a portal on a private bus.
#include "ModelHarness.h"
#include "Platform/PortalMemoryMonitor.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include <atomic>

using namespace model_testing;

namespace {
// Sends the portal's signal from a connection of its own, as the desktop portal would.
void lowMemory(QDBusConnection& bus, uchar level) {
  QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(PortalMemoryMonitor::path),
                                                   QString::fromLatin1(PortalMemoryMonitor::interface),
                                                   QStringLiteral("LowMemoryWarning"));
  // The value stays a uchar inside the variant, and Qt D-Bus marshals that as a byte. Passing an
  // int here would change the signature of the signal.
  signal << QVariant::fromValue(level);
  bus.send(signal);
}
} // namespace

class LocalCacheTest : public QObject {
  Q_OBJECT

  static bool signIn(Harness& h) {
    // The session has to be stored before start(), which picks it up and ends in SignedIn. With no
    // stored session the phase check below would fail.
    h.storeSession(kOwner);
    h.make();
    return h.start() && h.app->session()->phase() == SessionState::Phase::SignedIn;
  }

private Q_SLOTS:
  void openingPrunesAndCountsInTheBackground() {
    Harness h(false);
    QVERIFY(signIn(h));
    AppModel& app = *h.app;
    QVERIFY(app.cache()->store());
    QCOMPARE(app.cache()->lists()->scope(), (LocalStore::Scope{kOwner, kWs}));
    // The count runs behind the opening, so the test waits for its log line. Threads and messages
    // are 0 in a new store, while the number after "lists=" is left open.
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[store] open threads=0 messages=0 lists=")); }));
    // Closing returns at once; the store goes on to close behind its queued work.
    app.cache()->close();
    QVERIFY(!app.cache()->store() && !app.cache()->lists());
  }

  void withoutAnOwnerListsComeFromTheServerOnly() {
    Harness h(false);
    h.storeSession(kOwner);
    sim::Fault down;
    down.status = 503;
    // The session endpoint answers 503, so start() succeeds without learning who the user is. A
    // store is scoped by owner and workspace, so with no owner there is none, yet lists() exists
    // and still fetches.
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/auth/session"), down);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QVERIFY(!app.session()->user());
    QVERIFY(!app.cache()->store());
    QVERIFY(app.cache()->lists());
    const QList<Conversation> list = testing::run(app.cache()->lists()->fetch(InboxFilter::open, 0));
    QVERIFY(!list.isEmpty());
  }

  void clearingEmptiesEveryCacheButKeepsTheOpenStore() {
    Harness h(false);
    // Stores another user and another workspace left behind.
    for (const LocalStore::Scope& scope :
         {LocalStore::Scope{QStringLiteral("u-other"), kWs}, LocalStore::Scope{kOwner, kWsTwo}}) {
      // One scope differs from the open one in the user, the other in the workspace. Both stores
      // are closed again, so clear() meets files that nothing here holds open.
      LocalStore old(scope);
      testing::run(old.saveList(QStringLiteral("list:Open"), {}, std::nullopt));
      testing::run(old.close());
    }
    FileCache::writeKey(QStringLiteral("image-1"), QByteArray(1000, 'x'));
    QVERIFY(signIn(h));
    AppModel& app = *h.app;
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[store] open threads=")); }));
    // This fetch puts the list into the open store, as the next check shows. Without it the
    // missing list after the clear would prove nothing.
    QVERIFY(!testing::run(app.cache()->lists()->fetch(InboxFilter::open, 0)).isEmpty());
    QVERIFY(testing::run(app.cache()->store()->list(QStringLiteral("list:Open"))));
    const QString openFile = app.cache()->store()->url();

    QList<PurgeReason> purges;
    // The callback notes how long the log was when it ran, and the search for the reconcile line
    // starts there. The check of purges comes first, so by then the callback has run and the value
    // is no longer -1.
    qsizetype logAtPurge = -1;
    QObject owner;
    app.cache()->registerMemoryCache(&owner, [&](PurgeReason r) {
      purges.append(r);
      logAtPurge = testing::readLog().size();
    });
    QList<InboxEvent> events;
    auto token = app.live()->inboxEvents.subscribe([&](const InboxEvent& e) { events.append(e); });
    // The reconciliation reloads the list and stores it again; under load that can land before
    // the checks below, so its answer waits until they are done.
    sim::Fault held;
    held.hold = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations"), held);
    QVERIFY(h.finish(app.cache()->clear()));

    QCOMPARE(purges, QList<PurgeReason>{PurgeReason::cacheCleared});
    QCOMPARE(FileCache::measure().count, 0);
    QVERIFY(QFile::exists(openFile));
    QVERIFY(Harness::storeFiles(QStringLiteral("u-other")).isEmpty());
    // Of the owner's two stores the one for kWsTwo is gone and the open one is left, emptied but
    // with its file in place.
    QCOMPARE(Harness::storeFiles(kOwner).size(), 1);
    QVERIFY(!testing::run(app.cache()->store()->list(QStringLiteral("list:Open"))));
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().type, QStringLiteral("app.reconcile"));
    // The reconciliation comes after the memory caches were emptied.
    QVERIFY(testing::readLog().indexOf(QStringLiteral("[sync] reconcile cache cleared\n"), logAtPurge) >= logAtPurge);
    QVERIFY(!app.cache()->clearing());
    // The fault goes first, then the held request is let go. In the other order a request arriving
    // in between would be held again.
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), QStringLiteral("/api/conversations"));
  }

  void theFileCacheIsTrimmedEveryFifteenMinutes() {
    Harness h(false);
    std::atomic<int> trims{0};
    FileCache::setAfterTrimListing([&] { ++trims; });
    AppModel& app = h.make();
    QVERIFY(h.start());
    FileCache::waitForUpkeep();
    QCOMPARE(trims.load(), 1); // at start
    // 899 s after the trim at start the next one is still one second away. The 2 s below bring the
    // clock to 901, past 900, and 900 more bring it to 1801, past the third trim at 1800.
    h.pass(899, 25);
    FileCache::waitForUpkeep();
    QCOMPARE(trims.load(), 1);
    h.pass(2);
    FileCache::waitForUpkeep();
    QCOMPARE(trims.load(), 2);
    h.pass(900, 25);
    FileCache::waitForUpkeep();
    QCOMPARE(trims.load(), 3);
    // The hook refers to the local counter, so it is taken out before the counter goes out of
    // scope.
    FileCache::setAfterTrimListing({});
    Q_UNUSED(app);
  }

  void memoryPressureFromThePortal() {
    QDBusConnection portal = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-portal"));
    QVERIFY(portal.isConnected());
    // The name is claimed before the monitor is built, because listening() is checked straight
    // after its construction.
    QVERIFY(portal.registerService(QString::fromLatin1(PortalMemoryMonitor::service)));
    Harness h(false);
    PortalMemoryMonitor monitor;
    QVERIFY(monitor.listening());
    QList<MemoryMonitor::Level> levels;
    connect(&monitor, &MemoryMonitor::lowMemory, &monitor, [&](MemoryMonitor::Level l) { levels.append(l); });
    AppModel& app = h.make();
    QVERIFY(h.finish(app.start(&monitor)));
    QList<PurgeReason> purges;
    QObject owner;
    app.cache()->registerMemoryCache(&owner, [&](PurgeReason r) { purges.append(r); });
    // Level 50 arrives as a warning and 255 as critical, but both purge with the same reason.
    // Waiting between the two signals keeps the order of the levels certain.
    lowMemory(portal, 50);
    QVERIFY(h.waitFor([&] { return purges.size() == 1; }));
    lowMemory(portal, 255);
    QVERIFY(h.waitFor([&] { return purges.size() == 2; }));
    QCOMPARE(purges, (QList<PurgeReason>{PurgeReason::memoryPressure, PurgeReason::memoryPressure}));
    QCOMPARE(levels, (QList<MemoryMonitor::Level>{MemoryMonitor::Level::warning, MemoryMonitor::Level::critical}));
    // A cache whose owner is gone is not asked any more.
    {
      QObject gone;
      app.cache()->registerMemoryCache(&gone, [&](PurgeReason) { QFAIL("asked after its owner was gone"); });
    }
    lowMemory(portal, 100);
    // The third purge of the first cache shows that this signal was handled, so the silence of the
    // other cache means that it was dropped with its owner.
    QVERIFY(h.waitFor([&] { return purges.size() == 3; }));
    portal.unregisterService(QString::fromLatin1(PortalMemoryMonitor::service));
  }
};

QTEST_GUILESS_MAIN(LocalCacheTest)
#include "tst_local_cache.moc"
