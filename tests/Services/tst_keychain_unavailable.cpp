/*
 * Covers what the keychain code and the API client do when the keychain cannot be reached. A
 * failed read surfaces as KeychainError instead of an empty token, which stops a request before it
 * is sent. A failed write is logged and leaves the token usable in memory, and an unreadable saved
 * sign-in simply counts as none.
 */
#include "Core/Api/ApiClient.h"
#include "Core/Config/AppBrand.h"
#include "Services/Keychain.h"
#include "Services/Log.h"
#include "TestSupport.h"
#include "TransportSupport.h"

#include <QTest>

using namespace transport;

// No session bus at all, so no Secret Service: a read that fails is not "no token".
class KeychainUnavailableTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void failedReadIsNotNoToken() {
    const auto result = transport::run(Keychain::read(QStringLiteral("session")));
    QCOMPARE(result.outcome, Keychain::ReadResult::Outcome::failed);
    QVERIFY(result.status != 0);

    KeychainSessionStore store;
    bool threw = false;
    try {
      transport::run(store.read());
    } catch (const KeychainError&) {
      threw = true;
    }
    QVERIFY(threw);
    // Not remembered: the next read asks the keychain again (and fails again).
    threw = false;
    // Had the first failure been remembered as "no token", this read would return normally and the
    // flag would stay false.
    try {
      transport::run(store.read());
    } catch (const KeychainError&) {
      threw = true;
    }
    QVERIFY(threw);
    // One direct read and two store reads make at least three failure lines.
    QVERIFY(testing::readLog().count(QStringLiteral("[keychain] read session failed ")) >= 3);
  }

  void noRequestWithoutKnowingTheToken() {
    testing::SimFixture fx;
    AppBrand::overrideApiOrigin(fx.origin());
    KeychainSessionStore store;
    ApiClient client(&store, std::nullopt, QStringLiteral("1.0"));
    int hookRuns = 0;
    // Counts runs of the unauthorized hook, which must stay at zero: an unreachable keychain is no
    // reason to sign out.
    client.setOnUnauthorized([&] { ++hookRuns; });
    const std::exception_ptr failure = failureOf(client.bytes(QStringLiteral("/api/health")));
    bool keychain = false;
    // Rethrowing is the way to learn the type held by an exception_ptr; other types leave the flag
    // false.
    try {
      std::rethrow_exception(failure);
    } catch (const KeychainError&) {
      keychain = true;
    } catch (...) {
    }
    QVERIFY(keychain);
    QVERIFY(fx.sim().journal().isEmpty()); // never sent without the token, so no 401, no sign-out
    QCOMPARE(hookRuns, 0);
    // The override outlives this function, so an empty URL is set again at the end.
    AppBrand::overrideApiOrigin(QUrl());
  }

  void failedWriteIsLoggedAndTheProcessKeepsTheToken() {
    KeychainSessionStore store;
    store.write(QStringLiteral("tok-IN-MEMORY"));
    transport::run(store.settled());
    // The value comes from memory, since the write to the keychain has failed by now.
    QCOMPARE(transport::run(store.read()), std::optional<QString>(QStringLiteral("tok-IN-MEMORY")));
    const QString log = testing::readLog();
    QVERIFY(log.contains(QStringLiteral("[keychain] write session failed ")));
    QVERIFY(!log.contains(QStringLiteral("IN-MEMORY")));
  }

  void savedLoginReadsAsNone() {
    QCOMPARE(transport::run(SavedLogin::read()), std::optional<SavedLogin::Credentials>());
  }
};

QTEST_GUILESS_MAIN(KeychainUnavailableTest)
#include "tst_keychain_unavailable.moc"
