// Start-up, session restore, sign-in and the two sign-outs, against the simulator with the
// real keychain of a private keyring.
#include "FakeNotifications.h"
#include "KeyringControl.h"
#include "ModelHarness.h"

#include <QTemporaryFile>
#include <QTest>

using namespace model_testing;

namespace {
using Phase = SessionState::Phase;

// Every outcome other than found becomes nullopt, so a missing item and a keychain that could not
// be read look the same here. A comparison with nullopt shows that nothing was readable, not why.
std::optional<QByteArray> keychainItem(const QString& account) {
  const Keychain::ReadResult r = testing::run(Keychain::read(account));
  if (r.outcome != Keychain::ReadResult::Outcome::found)
    return std::nullopt;
  return r.data;
}

// A store database of the user, as an earlier run left it.
void leaveCache(const QString& user, const QString& workspace) {
  // One saved list is enough to put database files on disk. The close is awaited, so the model
  // under test opens files that this store has finished with.
  auto store = std::make_unique<LocalStore>(LocalStore::Scope{user, workspace});
  testing::run(store->saveList(QStringLiteral("list:Open"), {}, QStringLiteral("\"e1\"")));
  testing::run(store->close());
  // The owner is kept apart from the database. With the backend down no user arrives from the
  // server, and this remembered id is what tells the model whose cache to open.
  LocalCache::rememberOwner(user);
}

} // namespace

class AppSessionTest : public QObject {
  Q_OBJECT
  std::unique_ptr<FakeNotificationDaemon> notifications;

private Q_SLOTS:
  // Runs before each test function. The daemon is made new and must be registered before a model
  // exists. Writing nullopt removes a login left in the keyring by an earlier test, which would
  // break the checks that SavedLogin::read() gives nothing.
  void init() {
    notifications = std::make_unique<FakeNotificationDaemon>();
    QVERIFY(notifications->registered());
    testing::run(Keychain::write(QStringLiteral("login"), std::nullopt));
  }
  void cleanup() { notifications.reset(); }

  void noTokenSignsOutWithoutAskingForAUser() {
    Harness h;
    AppModel& app = h.make();
    // make() builds the model without starting it, so the phase stays Launching until h.start()
    // has looked for a token.
    QCOMPARE(app.session()->phase(), Phase::Launching);
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    QCOMPARE(h.requests(QStringLiteral("/api/auth/session")), 0);
    QCOMPARE(h.requests(QStringLiteral("/api/workspaces")), 0);
    // The newline is part of the search text, so the version has to end the line and nothing may
    // follow it.
    QVERIFY(h.log().contains(QStringLiteral("launch ") + AppModel::version() + u'\n'));
  }

  // The token is present in the keychain but the server refuses it. That ends the session and
  // removes the item, while the user's databases must survive because nobody asked for a full
  // sign-out.
  void rejectedTokenIsClearedAndTheCacheKept() {
    Harness h;
    leaveCache(kOwner, kWs);
    const QStringList files = Harness::storeFiles(kOwner);
    // Without this check two empty lists would compare equal at the end and prove nothing about
    // the cache.
    QVERIFY(!files.isEmpty());
    const QString token = h.storeSession(kOwner);
    // Revoked before the model starts, so the first use of the token is already refused.
    h.fixture.sim().revokeToken(token);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    QCOMPARE(keychainItem(QStringLiteral("session")), std::nullopt);
    QCOMPARE(Harness::storeFiles(kOwner), files);
    QCOMPARE(h.requests(QStringLiteral("/api/workspaces")), 0);
  }

  // Token, remembered workspace and cached store are all in place before the simulator stops. An
  // unreachable server says nothing about the token, so the model enters SignedIn without a user,
  // using the remembered ids, and the plan ends as failed.
  void backendDownEntersTheRememberedWorkspaceFromTheCache() {
    Harness h;
    leaveCache(kOwner, kWs);
    h.storeSession(kOwner);
    h.rememberWorkspace(kWs);
    h.fixture.sim().stop();
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QVERIFY(!app.session()->user());
    QVERIFY(app.workspace()->workspace());
    QCOMPARE(app.workspace()->id(), kWs);
    // Just the id was remembered, so the name stays empty without a workspace list from the
    // server.
    QCOMPARE(app.workspace()->name(), QString());
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::failed);
    // The remembered owner's cache opened.
    QVERIFY(app.cache()->store());
    QCOMPARE(app.cache()->store()->scope(), (LocalStore::Scope{kOwner, kWs}));
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[store] open threads=")); }));
    const QString log = h.log();
    // indexOf gives -1 for a missing line. As launch must be at least 0 and each later position
    // greater than the one before, a missing line fails the chain as surely as a wrong order.
    const qsizetype launch = log.indexOf(QStringLiteral("launch "));
    const qsizetype restore = log.indexOf(QStringLiteral("[error] restore session: "));
    const qsizetype workspaces = log.indexOf(QStringLiteral("[error] workspaces: "));
    QVERIFY(launch >= 0);
    QVERIFY(restore > launch);
    QVERIFY(workspaces > restore);
  }

  void restoredSessionOpensTheFirstWorkspaceAndRemembersIt() {
    Harness h;
    h.storeSession(kOwner);
    // This id is not in the server's list, so the model has to fall back to the first workspace
    // and overwrite the setting with kWs.
    h.rememberWorkspace(QStringLiteral("ws-gone"));
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(app.session()->userId(), kOwner);
    QCOMPARE(app.workspace()->id(), kWs);
    QCOMPARE(AppSettings::load().workspaceId, std::optional<QString>(kWs));
    QCOMPARE(LocalCache::rememberedOwner(), std::optional<QString>(kOwner));
    // The newline pins the count to exactly 1: a line ending in 12 would not match.
    QVERIFY(h.log().contains(QStringLiteral("workspaces: 1\n")));
    QCOMPARE(app.workspace()->plan().state, WorkspacePlan::State::loaded);
    QVERIFY(app.session()->account());
  }

  // One model goes through sign-in with remember, full sign-out and sign-in without it, so the
  // saved login is seen being written, surviving and being removed. The session token is a
  // separate keychain item.
  void signInRemembersTheLoginOnlyWhenAsked() {
    Harness h;
    AppModel& app = h.make();
    QVERIFY(h.start());
    QVERIFY(h.finish(app.signIn(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("vantik-demo"), true)));
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QCOMPARE(testing::run(SavedLogin::read()),
             std::optional<SavedLogin::Credentials>(
                 SavedLogin::Credentials{QStringLiteral("owner@demo.vantik.test"), QStringLiteral("vantik-demo")}));
    QVERIFY(keychainItem(QStringLiteral("session")));
    QVERIFY(h.finish(app.signOut()));
    // Signing out keeps the remembered login; a sign-in without "remember" forgets it.
    QVERIFY(testing::run(SavedLogin::read()));
    QVERIFY(h.finish(app.signIn(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("vantik-demo"), false)));
    QCOMPARE(testing::run(SavedLogin::read()), std::nullopt);
  }

  void failedSignInChangesNothing() {
    Harness h;
    AppModel& app = h.make();
    QVERIFY(h.start());
    // Remember is true here on purpose: the empty SavedLogin below then shows that the login is
    // not stored for a refused sign-in.
    const std::exception_ptr failure =
        testing::failureOf(app.signIn(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("wrong"), true));
    const std::optional<ApiError> e = testing::apiErrorOf(failure);
    QVERIFY(e);
    QCOMPARE(e->failure, ApiFailure::unauthorized);
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    QVERIFY(!app.session()->user());
    QCOMPARE(LocalCache::rememberedOwner(), std::nullopt);
    QCOMPARE(testing::run(SavedLogin::read()), std::nullopt);

    // The sign-in form's own request keeps the error text.
    app.session()->signIn(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("wrong"), false);
    // This request reports through signingIn() and signInError() instead of an exception, so the
    // test waits for the flag to drop before it reads the text.
    QVERIFY(h.waitFor([&] { return !app.session()->signingIn(); }));
    QVERIFY(!app.session()->signInError().isEmpty());
  }

  void fullSignOutDeletesTheUsersCache() {
    Harness h;
    h.storeSession(kOwner);
    AppModel& app = h.make();
    QVERIFY(h.start());
    // The store must have reached the disk first, otherwise the missing folder below could mean
    // that it was never written.
    QVERIFY(h.waitFor([&] { return !Harness::storeFiles(kOwner).isEmpty(); }));
    // Drops the start-up requests, so the positions below count from the sign-out.
    h.fixture.sim().clearJournal();
    QVERIFY(h.finish(app.signOut()));
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    QVERIFY(!QDir(LocalStore::folder(kOwner)).exists());
    QCOMPARE(keychainItem(QStringLiteral("session")), std::nullopt);
    QCOMPARE(LocalCache::rememberedOwner(), std::nullopt);
    QVERIFY(!app.workspace()->isOpen());
    QVERIFY(!app.live()->presence() && !app.live()->callQueue() && !app.live()->realtime());
    // The goodbye goes out before the logout, exactly once.
    const QList<sim::JournalEntry> journal = h.fixture.sim().journal();
    int goodbye = -1, logout = -1, goodbyes = 0;
    // Keeps the first goodbye and the last logout. With goodbye at 0 and logout at 2 the check
    // passes; if either is missing its index stays -1 and the check fails.
    for (int i = 0; i < journal.size(); ++i) {
      if (journal[i].path == QLatin1String("/api/desktop-app/goodbye")) {
        goodbye = goodbye < 0 ? i : goodbye;
        ++goodbyes;
      }
      if (journal[i].path == QLatin1String("/api/auth/logout"))
        logout = i;
    }
    QVERIFY(goodbye >= 0 && logout > goodbye);
    h.pass(1);
    QCOMPARE(goodbyes, 1);
    QVERIFY(!h.log().contains(QStringLiteral("[error] logout")));
  }

  void signOutWithTheBackendDownStillSignsOut() {
    Harness h;
    h.storeSession(kOwner);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QVERIFY(h.waitFor([&] { return !Harness::storeFiles(kOwner).isEmpty(); }));
    // Only the logout request fails, with 503. The error is logged, and the local steps still run:
    // the token and the user's cache folder go as in a normal sign-out.
    sim::Fault down;
    down.status = 503;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/auth/logout"), down);
    QVERIFY(h.finish(app.signOut()));
    QCOMPARE(app.session()->phase(), Phase::SignedOut);
    QVERIFY(h.log().contains(QStringLiteral("[error] logout: ")));
    QCOMPARE(keychainItem(QStringLiteral("session")), std::nullopt);
    QVERIFY(!QDir(LocalStore::folder(kOwner)).exists());
  }

  void unauthorizedAnswerSignsOutLocallyAndKeepsTheCacheFiles() {
    Harness h;
    const QString token = h.storeSession(kOwner);
    AppModel& app = h.make();
    QVERIFY(h.start());
    QVERIFY(h.waitFor([&] { return !Harness::storeFiles(kOwner).isEmpty(); }));
    const QStringList files = Harness::storeFiles(kOwner);
    QTemporaryFile temp(Paths::tempFolder() + QStringLiteral("/attachment-XXXXXX"));
    // With Qt's own removal off, the file can disappear only through the sign-out clearing the
    // temporary folder.
    temp.setAutoRemove(false);
    QVERIFY(temp.open());
    temp.close();
    int purges = 0;
    QObject cacheOwner;
    // Adds 1 for a signedOut purge and 0 for another reason, so the later checks count sign-outs
    // alone.
    app.cache()->registerMemoryCache(&cacheOwner, [&](PurgeReason r) { purges += r == PurgeReason::signedOut; });

    h.fixture.sim().revokeToken(token);
    h.pass(16); // the next sidebar poll is answered 401
    QVERIFY(h.waitFor([&] { return app.session()->phase() == Phase::SignedOut; }));
    QCOMPARE(keychainItem(QStringLiteral("session")), std::nullopt);
    QVERIFY(!app.cache()->store());
    QVERIFY(!app.live()->presence() && !app.live()->realtime());
    QCOMPARE(purges, 1);
    QVERIFY(!QFile::exists(temp.fileName()));
    QCOMPARE(app.navigation()->route(), Route::fallback());
    // Only the full sign-out deletes the cache databases.
    h.pass(1);
    QCOMPARE(Harness::storeFiles(kOwner), files);
    // A second local sign-out (the hook and the full one meeting) changes nothing.
    app.signedOut();
    QCOMPARE(purges, 1);
  }

  // The keyring cannot be read at start-up: the session is unknown, not ended.
  void lockedKeyringIsNotASignOut() {
    Harness h;
    leaveCache(kOwner, kWs);
    const QStringList files = Harness::storeFiles(kOwner);
    const QString token = h.storeSession(kOwner);
    // Locked after the token is stored, as the setup itself has to write to the keyring.
    QVERIFY(lockKeyring());
    AppModel& app = h.make();
    QVERIFY(h.start());
    QCOMPARE(app.session()->phase(), Phase::Launching);
    QVERIFY(!app.session()->keychainProblem().isEmpty());
    QCOMPARE(h.requests(QStringLiteral("/api/auth/session")), 0);
    QCOMPARE(Harness::storeFiles(kOwner), files);
    QCOMPARE(LocalCache::rememberedOwner(), std::optional<QString>(kOwner));
    // Signing in cannot store a token yet: it fails without a request.
    const std::exception_ptr failure =
        testing::failureOf(app.signIn(QStringLiteral("owner@demo.vantik.test"), QStringLiteral("vantik-demo"), false));
    bool keychain = false;
    // Rethrowing is the way to learn the type held by an exception_ptr. An ApiError or other type
    // leaves the flag false and fails the test.
    try {
      std::rethrow_exception(failure);
    } catch (const KeychainError&) {
      keychain = true;
    } catch (...) {
    }
    QVERIFY(keychain);

    // Must come before the next read, because keychainItem() also gives nullopt for a locked
    // keyring.
    QVERIFY(unlockKeyring());
    // The token was kept: once the keyring answers, the session is restored.
    QCOMPARE(keychainItem(QStringLiteral("session")), std::optional<QByteArray>(token.toUtf8()));
    // The same model, still Launching, tries again, so a failed read at start-up leaves it able to
    // restore later.
    QVERIFY(h.finish(app.restoreSession()));
    QCOMPARE(app.session()->phase(), Phase::SignedIn);
    QVERIFY(app.session()->keychainProblem().isEmpty());
    QCOMPARE(app.session()->userId(), kOwner);
  }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(AppSessionTest)
#include "tst_app_session.moc"
