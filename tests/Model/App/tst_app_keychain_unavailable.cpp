// No session bus at all, so no Secret Service: the stored session cannot be read.
#include "ModelHarness.h"

#include <QTest>

using namespace model_testing;

class AppKeychainUnavailableTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void absentKeyringLeavesTheSessionUnknown() {
    Harness h(false);
    {
      LocalStore store(LocalStore::Scope{kOwner, kWs});
      testing::run(store.saveList(QStringLiteral("list:Open"), {}, std::nullopt));
      testing::run(store.close());
    }
    LocalCache::rememberOwner(kOwner);
    h.rememberWorkspace(kWs);
    const QStringList files = Harness::storeFiles(kOwner);
    QVERIFY(!files.isEmpty());

    // The keychain's own store, not the harness's memory one.
    h.app = std::make_unique<AppModel>(AppModel::Options{});
    AppModel& app = *h.app;
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), SessionState::Phase::Launching);
    QVERIFY(!app.session()->keychainProblem().isEmpty());
    QCOMPARE(h.requests(QStringLiteral("/api/auth/session")), 0);
    QCOMPARE(h.requests(QStringLiteral("/api/workspaces")), 0);
    QCOMPARE(Harness::storeFiles(kOwner), files);
    QCOMPARE(LocalCache::rememberedOwner(), std::optional<QString>(kOwner));
    QCOMPARE(AppSettings::load().workspaceId, std::optional<QString>(kWs));

    // Asking again while the keychain still does not answer changes nothing either.
    QVERIFY(h.finish(app.restoreSession()));
    QCOMPARE(app.session()->phase(), SessionState::Phase::Launching);
    QCOMPARE(Harness::storeFiles(kOwner), files);
  }
};

QTEST_GUILESS_MAIN(AppKeychainUnavailableTest)
#include "tst_app_keychain_unavailable.moc"
