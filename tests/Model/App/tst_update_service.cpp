// The updater and the platform configuration: off without a signing key (the requirement
// and the manual download still known), started once by the first fetched configuration
// that names a feed, its channel, automatic settings, interval and the background check
// while an update is required.
#include "../../Platform/UpdateKeys.h"
#include "Core/Config/TrustedCa.h"
#include "ModelHarness.h"
#include "Platform/Update/UpdateInstaller.h"

#include <QTemporaryDir>
#include <QTest>

using namespace model_testing;

namespace {
// Refuses each staging request and reports no staged version, so the tests can run the updater
// without installing anything. The download folder is temporary and is removed with this object.
struct NoInstall final : UpdateInstaller {
  QTemporaryDir dir;
  Kind kind() const override { return Kind::selfContained; }
  QString downloadFolder() const override { return dir.path(); }
  bool stage(const QString&, const QString&, const QByteArray&, const QByteArray&) override { return false; }
  std::optional<QString> stagedVersion() const override { return std::nullopt; }
};

// An empty optional stands for a configuration that names no feed. The default channel, stable,
// ends up as an empty channel set in the updater's feed.
UpdateSettings settings(std::optional<QString> feed, QString channel = QStringLiteral("stable")) {
  UpdateSettings s;
  s.appcastUrl = std::move(feed);
  s.channel = std::move(channel);
  return s;
}
} // namespace

// The key, the feed host and the installer are shared by all tests, while each test builds its own
// model. The feed host is separate from the harness, so its journal holds just what was asked of
// it.
class UpdateServiceTest : public QObject {
  Q_OBJECT
  TestSigningKey key;
  std::unique_ptr<testing::SimFixture> feedHost;
  NoInstall installer;

  QString feedUrl() const { return feedHost->origin().toString() + QStringLiteral("/appcast.xml"); }
  // Counts requests since init() last cleared the journal, so each test starts from 0.
  int feedReads() const { return int(feedHost->sim().journalFor(QStringLiteral("/appcast.xml")).size()); }

  // Builds the model here to pass in the key and the installer. The model gets a plain pointer to
  // the installer, which outlives it as a member of the test class.
  AppModel& make(Harness& h, std::optional<QString> updateKey) {
    AppModel::Options o;
    o.updateKey = std::move(updateKey);
    o.updateInstaller = &installer;
    h.app = std::make_unique<AppModel>(o);
    return *h.app;
  }

private Q_SLOTS:
  // The host's own CA certificate is registered before the first fetch, since the updater reads
  // the feed from this host.
  void initTestCase() {
    feedHost = std::make_unique<testing::SimFixture>(true);
    TrustedCa::add({feedHost->sim().caCertificate()});
    feedHost->sim().route(QStringLiteral("GET"), QStringLiteral("/appcast.xml"),
                          [](sim::Request&) { return sim::Response::raw(appcast({}), "application/rss+xml"); });
  }
  void cleanupTestCase() { feedHost.reset(); }
  void init() { feedHost->sim().clearJournal(); }

  void withoutAKeyUpdatesAreUnavailable_data() {
    QTest::addColumn<QString>("key");
    QTest::newRow("none") << QString();
    QTest::newRow("blank") << QStringLiteral(" \t ");
    QTest::newRow("not a key") << QStringLiteral("c2hvcnQ=");
  }
  // The running version is put on the blocked list, so the result is Blocked whatever that version
  // is. The requirement is worked out although there is no updater.
  void withoutAKeyUpdatesAreUnavailable() {
    QFETCH(QString, key);
    Harness h(false);
    UpdateService* updates = make(h, key).updates();
    QCOMPARE(updates->status(), UpdateService::Status::Unavailable);
    QVERIFY(!updates->controller());
    UpdateSettings s = settings(feedUrl());
    s.blockedVersions = {AppModel::version()};
    s.downloadUrl = QStringLiteral("https://vantik.io/download");
    updates->configure(s, true);
    QCOMPARE(updates->requirement(), UpdateService::Requirement::Blocked);
    QCOMPARE(updates->downloadUrlText(), QStringLiteral("https://vantik.io/download"));
    updates->checkForUpdates(); // nothing to ask
    // Gives a wrongly started check time to reach the host before the reads are counted.
    h.pass(2);
    QCOMPARE(feedReads(), 0);
  }

  // The second argument of configure() tells a fetched configuration (true) from a stored one
  // (false). Only a fetched one may set, replace or clear the feed; the interval and the automatic
  // checks change with both.
  void theFirstFetchedConfigurationWithAFeedStartsTheUpdaterOnce() {
    Harness h(false);
    UpdateService* updates = make(h, key.publicKeyBase64()).updates();
    QCOMPARE(updates->status(), UpdateService::Status::Idle);
    Updater* updater = updates->controller();
    QVERIFY(updater);
    // The stored configuration, and a fetched one without a feed, start nothing.
    updates->configure(settings(feedUrl()), false);
    QVERIFY(!updater->started());
    QVERIFY(!updates->feed().url);
    updates->configure(settings(std::nullopt), true);
    QVERIFY(!updater->started());
    UpdateSettings first = settings(feedUrl(), QStringLiteral("beta"));
    // Minutes here, seconds in the updater: 15 * 60 = 900. The later 1440 minutes become 86400 in
    // the same way.
    first.checkIntervalMinutes = 15;
    first.autoDownload = false;
    updates->configure(first, true);
    QVERIFY(updater->started());
    QCOMPARE(updates->feed().url, std::optional<QString>(feedUrl()));
    QCOMPARE(updates->feed().channels, QSet<QString>{QStringLiteral("beta")});
    QCOMPARE(updater->checkInterval(), 900.0);
    QVERIFY(updater->automaticChecks());
    QVERIFY(!updater->automaticDownloads());
    // Later ones change the settings; one applied again after a failed fetch keeps the feed.
    UpdateSettings later = settings(QStringLiteral("https://updates.example/other.xml"));
    later.checkIntervalMinutes = 1440;
    later.autoCheck = false;
    updates->configure(later, false);
    QCOMPARE(updates->feed().url, std::optional<QString>(feedUrl()));
    QCOMPARE(updater->checkInterval(), 86400.0);
    QVERIFY(!updater->automaticChecks());
    updates->configure(later, true);
    QCOMPARE(updates->feed().url, std::optional<QString>(QStringLiteral("https://updates.example/other.xml")));
    QVERIFY(updates->feed().channels.isEmpty());
    // Losing the feed clears the URL but does not stop an updater that has started.
    updates->configure(settings(std::nullopt), true);
    QVERIFY(!updates->feed().url);
    QVERIFY(updater->started());
  }

  // A minimum of 99.0 puts the running version below it, and this overrides autoCheck = false:
  // automatic checks are on and each configure() reads the feed.
  void aRequiredUpdateIsLookedForAtEveryConfiguration() {
    Harness h(false);
    UpdateService* updates = make(h, key.publicKeyBase64()).updates();
    UpdateSettings s = settings(feedUrl());
    s.autoCheck = false;
    s.minimumSupportedVersion = QStringLiteral("99.0");
    updates->configure(s, true);
    QCOMPARE(updates->requirement(), UpdateService::Requirement::BelowMinimum);
    QVERIFY(updates->controller()->automaticChecks());
    QVERIFY(QTest::qWaitFor([&] { return feedReads() == 1; }, 5000));
    // The first check has to end before the next configure(), so that the second read comes from a
    // check of its own.
    QVERIFY(QTest::qWaitFor([&] { return updates->state() == UpdateService::State::Idle; }, 5000));
    // A stored configuration is enough here, because the updater was already started by the
    // fetched one.
    updates->configure(s, false);
    QVERIFY(QTest::qWaitFor([&] { return feedReads() == 2; }, 5000));
  }

  // Goes through the platform's apply() instead of calling configure() directly, which proves that
  // the two are connected.
  void theModelConfiguresItWhenItAppliesAConfiguration() {
    Harness h(false);
    AppModel& app = make(h, key.publicKeyBase64());
    PlatformConfig config;
    config.update = settings(feedUrl());
    config.update.blockedVersions = {AppModel::version()};
    app.platform()->apply(config, true);
    QCOMPARE(app.updates()->requirement(), UpdateService::Requirement::Blocked);
    QVERIFY(app.updates()->controller()->started());
  }
};

QTEST_GUILESS_MAIN(UpdateServiceTest)
#include "tst_update_service.moc"
