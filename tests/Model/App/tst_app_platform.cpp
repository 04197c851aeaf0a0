// The platform configuration in the running model: refresh and its rhythm, maintenance,
// remembered documents, first-launch defaults, and what applying a configuration changes.
#include "Model/App/CallOffers.h"
#include "Model/App/LiveState.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "ModelHarness.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace model_testing;

namespace {
// The path as a QString, for the faults and request counts below.
const QString kConfigPath = QString::fromLatin1(PlatformConfig::path);

// Replaces one group as a whole and keeps the other groups. Setting "features" to {callCenter:
// false} after {contacts: false} therefore removes the contacts entry; two later tests depend on
// this.
void setDocument(sim::BackendSim& sim, const QString& group, const QJsonObject& value) {
  QJsonObject doc = sim.data(QStringLiteral("macos_app")).toObject();
  doc.insert(group, value);
  sim.data(QStringLiteral("macos_app")) = doc;
}
} // namespace

// Changes the configuration served by the simulated backend, lets the model fetch it with
// refresh() or by its own timer, and checks what the answer changes elsewhere: route, calls,
// badge, preferences and notifications. A document meant for start-up is set before h.start();
// later changes take effect with the next refresh.
class AppPlatformTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void maintenanceRefreshesEveryMinute() {
    Harness h(false);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.platform()->refreshInterval(), std::optional<double>(3600));
    QVERIFY(!app.platform()->checking());
    h.fixture.sim().data(QStringLiteral("maintenance")) =
        QJsonObject{{QStringLiteral("enabled"), true},
                    {QStringLiteral("message"), QJsonObject{{QStringLiteral("en"), QStringLiteral("Back soon")}}}};
    // The explicit refresh brings the maintenance in at once; the hourly timer alone would take up
    // to 3600 s to notice it.
    QVERIFY(h.finish(app.platform()->refresh()));
    QVERIFY(app.platform()->maintenance());
    QCOMPARE(app.platform()->maintenanceMessage(), QStringLiteral("Back soon"));
    QCOMPARE(app.platform()->refreshInterval(), std::optional<double>(60));
    const int asked = h.requests(kConfigPath);
    // One second over the new 60 s interval, so exactly one more fetch is due.
    h.pass(61);
    QVERIFY(h.waitFor([&] { return h.requests(kConfigPath) == asked + 1; }));
    h.fixture.sim().data(QStringLiteral("maintenance")) = QJsonObject{{QStringLiteral("enabled"), false}};
    h.pass(61);
    QVERIFY(h.waitFor([&] { return !app.platform()->maintenance(); }));
    QCOMPARE(app.platform()->refreshInterval(), std::optional<double>(3600));
    const int after = h.requests(kConfigPath);
    // Two minutes would hold two fetches at the maintenance rhythm. None may come, which shows
    // that the timer itself was set back and not only the reported interval.
    h.pass(120);
    QCOMPARE(h.requests(kConfigPath), after);
  }

  void anUnchangedConfigurationKeepsTheRhythm() {
    Harness h(false);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QSignalSpy changed(app.platform(), &PlatformState::configChanged);
    QSignalSpy applied(app.platform(), &PlatformState::applied);
    h.pass(1000, 25);
    QVERIFY(h.finish(app.platform()->refresh()));
    // "applied" reports each finished refresh, while "configChanged" stays silent for an equal
    // document. The argument is true because the server answered.
    QCOMPARE(changed.size(), 0);
    QCOMPARE(applied.size(), 1);
    QCOMPARE(applied.first().first().toBool(), true);
    const int asked = h.requests(kConfigPath);
    // The timer set at start-up fires at 3600 s, not 3600 s after the refresh above.
    h.pass(2601, 25);
    QVERIFY(h.waitFor([&] { return h.requests(kConfigPath) == asked + 1; }));
  }

  // Two refreshes asked for at once (the timer and the retry button): one fetch, whose
  // answer both get, so an older answer can never land after a newer one.
  void concurrentRefreshesJoin() {
    Harness h(false);
    AppModel& app = h.make();
    QVERIFY(h.start());
    h.fixture.sim().clearJournal();
    sim::Fault hold;
    hold.hold = true;
    // Only the first fetch is held. A second one would pass straight through and show in the
    // journal as a second request.
    hold.times = 1;
    h.fixture.sim().setFault(QStringLiteral("GET"), kConfigPath, hold);
    auto first = app.platform()->refresh();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QVERIFY(app.platform()->checking());
    // Changed while the first fetch is held, so 42 marks an answer made later than the held one.
    setDocument(h.fixture.sim(), QStringLiteral("polling"), QJsonObject{{QStringLiteral("intervalSeconds"), 42}});
    auto second = app.platform()->refresh();
    app.platform()->refreshInBackground();
    h.pass(1);
    QCOMPARE(h.requests(kConfigPath), 1);
    QCOMPARE(h.fixture.sim().release(QStringLiteral("GET"), kConfigPath), 1);
    QVERIFY(h.finish(std::move(first)));
    QVERIFY(h.finish(std::move(second)));
    QVERIFY(!app.platform()->checking());
    h.pass(1);
    QCOMPARE(h.requests(kConfigPath), 1);
    // The answer of the one fetch is in force; a refresh afterwards fetches again.
    QCOMPARE(app.platform()->config().pollIntervalSeconds, 15);
    QVERIFY(h.finish(app.platform()->refresh()));
    QCOMPARE(app.platform()->config().pollIntervalSeconds, 42);
  }

  void theRememberedConfigurationIsInForceBeforeAnyRequest() {
    Harness h(false);
    PlatformConfig::remember(JSONValue::fromJson(
        QJsonObject{{QStringLiteral("polling"), QJsonObject{{QStringLiteral("intervalSeconds"), 60}}},
                    {QStringLiteral("maintenance"), QJsonObject{{QStringLiteral("enabled"), true}}}}));
    // Stopped before the model is made, so what it holds can only come from the remembered
    // document.
    h.fixture.sim().stop();
    AppModel& app = h.make();
    QCOMPARE(app.platform()->config().pollIntervalSeconds, 60);
    QSignalSpy applied(app.platform(), &PlatformState::applied);
    QVERIFY(h.start());
    QCOMPARE(applied.size(), 1);
    // False: what was applied at start-up did not come from the server.
    QCOMPARE(applied.first().first().toBool(), false);
    // Unreachable, the stored maintenance stays in force and the refresh runs every minute.
    QVERIFY(app.platform()->maintenance());
    QCOMPARE(app.platform()->refreshInterval(), std::optional<double>(60));
    QCOMPARE(app.session()->phase(), SessionState::Phase::SignedOut);
  }

  void aDamagedRememberedConfigurationGivesTheDefaults() {
    Harness h(false);
    // JSON cut off in the middle. It has to be dropped as a whole, without a partly read
    // configuration.
    settingsStore()->setValue(QString::fromLatin1(PlatformConfig::key), QStringLiteral("{\"polling\": {"));
    AppModel& app = h.make();
    QCOMPARE(app.platform()->config(), PlatformConfig::defaults());
  }

  void firstLaunchDefaultsApplyOnce() {
    Harness h(false);
    setDocument(h.fixture.sim(), QStringLiteral("defaults"),
                QJsonObject{{QStringLiteral("appearance"), QStringLiteral("dark")},
                            {QStringLiteral("language"), QStringLiteral("fa")},
                            {QStringLiteral("closeToMenuBar"), false}});
    AppModel& app = h.make();
    QList<Appearance> appearances;
    // Connected before start(), because the appearance is applied during start-up and the signal
    // would be missed afterwards.
    connect(app.preferences(), &PreferencesState::appearanceApplied, app.preferences(),
            [&](Appearance a) { appearances.append(a); });
    QVERIFY(h.start());
    const AppSettings settings = app.preferences()->settings();
    QCOMPARE(settings.appearance, Appearance::dark);
    QCOMPARE(settings.language, std::optional<QString>(QStringLiteral("fa")));
    QCOMPARE(settings.closeToMenuBar, false);
    QVERIFY(settings.platformDefaultsApplied);
    QVERIFY(app.preferences()->rightToLeft());
    QCOMPARE(appearances, QList<Appearance>{Appearance::dark});
    // The settings are also written to storage, including the mark that the defaults were applied.
    // That mark keeps the refresh below from applying them a second time.
    QCOMPARE(AppSettings::load(), settings);
    // The origin the transport settled on is kept, without a trailing "/".
    QCOMPARE(settings.apiOrigin,
             std::optional<QString>(
                 QString::fromUtf8(h.fixture.origin().toEncoded()).remove(QRegularExpression(QStringLiteral("/+$")))));
    QVERIFY(h.finish(app.platform()->refresh()));
    QCOMPARE(h.log().count(QStringLiteral("first-launch defaults applied\n")), 1);
  }

  void anExistingInstallationKeepsItsChoices() {
    Harness h(false);
    AppSettings mine;
    mine.appearance = Appearance::light;
    // This mark is what makes the installation an existing one. It is saved before the model is
    // made, and the dark default from the server is then ignored.
    mine.platformDefaultsApplied = true;
    mine.save();
    setDocument(h.fixture.sim(), QStringLiteral("defaults"),
                QJsonObject{{QStringLiteral("appearance"), QStringLiteral("dark")}});
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.preferences()->settings().appearance, Appearance::light);
    QVERIFY(!h.log().contains(QStringLiteral("first-launch defaults applied")));
  }

  void aConfigurationThatClosesSectionsMovesTheRouteAndStopsRinging() {
    Harness h(false);
    h.storeSession(kOwner);
    AppModel& app = h.make();
    QVERIFY(h.start());
    app.navigation()->setRoute(Route::section(Route::Kind::Contacts));
    QueueEntry entry;
    entry.id = QStringLiteral("q-1");
    entry.callSessionId = QStringLiteral("call-1");
    // The offer and the handed call are set directly, so the test needs no queued call on the
    // server.
    app.calls()->setRinging(entry);
    CallSession handed;
    handed.id = QStringLiteral("call-2");
    app.calls()->setHandedCall(handed);
    app.calls()->setHandedCallError(QStringLiteral("busy"));
    QSignalSpy stops(app.calls(), &CallOffers::ringingStopped);
    // Only the configuration ends this offer: the queue's own changes are not followed here.
    QVERIFY(app.live()->callQueue());
    // The null receiver and slot cut every connection to this signal. Otherwise a read of the
    // queue that lacks "q-1" could end the offer before the configuration does.
    QObject::disconnect(app.live()->callQueue(), &CallQueueWatcher::queueRead, nullptr, nullptr);

    setDocument(h.fixture.sim(), QStringLiteral("features"), QJsonObject{{QStringLiteral("contacts"), false}});
    QVERIFY(h.finish(app.platform()->refresh()));
    // The open section was closed, so the route falls back to the default one.
    QCOMPARE(app.navigation()->route(), Route::fallback());
    QVERIFY(app.calls()->isRinging()); // the call center is still on

    // Closing the call center must clear all three: the ringing offer, the handed call and its
    // error text. The stop is reported once.
    setDocument(h.fixture.sim(), QStringLiteral("features"), QJsonObject{{QStringLiteral("callCenter"), false}});
    QVERIFY(h.finish(app.platform()->refresh()));
    QVERIFY(!app.calls()->isRinging());
    QVERIFY(!app.calls()->hasHandedCall());
    QCOMPARE(app.calls()->handedCallError(), std::nullopt);
    QCOMPARE(stops.size(), 1);
    QVERIFY(!app.navigation()->isAllowed(Route::section(Route::Kind::Calls)));
  }

  // The badge is the sum of both counts, capped above 99: 99 + 0 gives "99", 60 + 40 = 100 gives
  // "99+". The menu-bar text takes the unread count alone, so it shows "60" there. Zero gives an
  // empty text, and forbidding the badge empties only the badge: the menu bar still shows "4".
  void theBadgeFollowsTheCountsAndTheConfiguration_data() {
    QTest::addColumn<int>("unread");
    QTest::addColumn<int>("team");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("badge");
    QTest::addColumn<QString>("menuBar");
    QTest::newRow("sum") << 3 << 2 << true << "5"
                         << "3";
    QTest::newRow("99") << 99 << 0 << true << "99"
                        << "99";
    QTest::newRow("100") << 60 << 40 << true << "99+"
                         << "60";
    QTest::newRow("nothing") << 0 << 0 << true << ""
                             << "";
    QTest::newRow("not allowed") << 4 << 1 << false << ""
                                 << "4";
  }
  void theBadgeFollowsTheCountsAndTheConfiguration() {
    QFETCH(int, unread);
    QFETCH(int, team);
    QFETCH(bool, allowed);
    QFETCH(QString, badge);
    QFETCH(QString, menuBar);
    Harness h(false);
    setDocument(h.fixture.sim(), QStringLiteral("system"), QJsonObject{{QStringLiteral("dockBadge"), allowed}});
    AppModel& app = h.make();
    // The model is not started; the refresh alone brings the configuration into force before the
    // counts are set.
    QVERIFY(h.finish(app.platform()->refresh()));
    app.counters()->setUnread(unread);
    app.counters()->setTeamUnread(team);
    app.counters()->updateBadge();
    QCOMPARE(app.counters()->badgeText(), badge);
    QCOMPARE(app.counters()->trayText(), menuBar);
  }

  void forbiddenNotificationsAreNotBlocked() {
    Harness h(false);
    setDocument(h.fixture.sim(), QStringLiteral("system"), QJsonObject{{QStringLiteral("notifications"), false}});
    AppModel& app = h.make();
    // Set to true first, so the check below proves that the refresh clears it: what the platform
    // forbids is not reported as blocked by the user's system.
    app.preferences()->setNotificationsBlocked(true);
    QVERIFY(h.finish(app.platform()->refresh()));
    QVERIFY(!app.preferences()->notificationsBlocked());
    QVERIFY(!app.notifier().asked());
    // The menu-bar rule: forbidden by the platform, off whatever the preferences say.
    setDocument(h.fixture.sim(), QStringLiteral("system"), QJsonObject{{QStringLiteral("menuBarExtra"), false}});
    QVERIFY(h.finish(app.platform()->refresh()));
    QVERIFY(!app.preferences()->closesToTray());
    QVERIFY(app.notifier().asked());
  }
};

// No GUI is needed here either: badge and menu-bar texts are checked as plain strings of the
// model.
QTEST_GUILESS_MAIN(AppPlatformTest)
#include "tst_app_platform.moc"
