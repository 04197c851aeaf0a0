/*
 * Exercises keychain items, the session token store on top of them and the remembered sign-in. The
 * helpers run the coroutines to their end and reach the stored items directly, which lets a test
 * prepare or inspect what the store itself does not show. The store answers reads from memory once
 * it knows a value and writes in the background, so settled() has to be awaited before an item is
 * inspected.
 */
#include "Services/Keychain.h"
#include "Services/Log.h"
#include "TestSupport.h"
#include "TransportSupport.h"

#include <QTest>
#include <qcoro/qcorotask.h>

using Outcome = Keychain::ReadResult::Outcome;

namespace {
Keychain::ReadResult readItem(const char* account) {
  return transport::run(Keychain::read(QString::fromLatin1(account)));
}
// std::nullopt deletes the item; deleting one that does not exist has to be harmless, because
// init() does so before every test.
void writeItem(const char* account, std::optional<QByteArray> data) {
  transport::run(Keychain::write(QString::fromLatin1(account), std::move(data)));
}
} // namespace

// Against a real Secret Service: gnome-keyring in a private session bus.
class KeychainTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The items outlive a test function, so both are cleared to keep one test's secrets out of the
  // next.
  void init() {
    writeItem("session", std::nullopt);
    writeItem("login", std::nullopt);
  }

  void noSessionItem() {
    KeychainSessionStore store;
    QCOMPARE(transport::run(store.read()), std::optional<QString>());
    // Stored behind the store's back: the remembered "none" stands.
    writeItem("session", QByteArray("elsewhere"));
    // "No token" is a remembered answer like any other. A second read that went to the keychain
    // would return "elsewhere" here.
    QCOMPARE(transport::run(store.read()), std::optional<QString>());
  }

  void writeAndReadBack() {
    {
      KeychainSessionStore store;
      store.write(QStringLiteral("tok-ü-1"));
      // The read follows the write without waiting for the keychain, and must already see the new
      // token.
      QCOMPARE(transport::run(store.read()), std::optional<QString>(QStringLiteral("tok-ü-1")));
      transport::run(store.settled());
    }
    const Keychain::ReadResult item = readItem("session");
    QCOMPARE(item.outcome, Outcome::found);
    QCOMPARE(item.data, QStringLiteral("tok-ü-1").toUtf8()); // the bare UTF-8 bytes
    // A new store has nothing in memory, so this value can only come from the keychain item.
    KeychainSessionStore next;                               // the next launch
    QCOMPARE(transport::run(next.read()), std::optional<QString>(QStringLiteral("tok-ü-1")));
  }

  void writeNothingDeletes() {
    writeItem("session", QByteArray("old"));
    KeychainSessionStore store;
    QCOMPARE(transport::run(store.read()), std::optional<QString>(QStringLiteral("old")));
    store.write(std::nullopt);
    // The deletion is visible at once, although the item may still exist until settled()
    // completes.
    QCOMPARE(transport::run(store.read()), std::optional<QString>());
    transport::run(store.settled());
    QCOMPARE(readItem("session").outcome, Outcome::notFound);
  }

  void emptyToken() {
    {
      KeychainSessionStore store;
      // An engaged optional holding an empty string is a token of length zero, not a deletion. The
      // next store must read it back as a value, not as std::nullopt.
      store.write(QString());
      transport::run(store.settled());
    }
    KeychainSessionStore next;
    QCOMPARE(transport::run(next.read()), std::optional<QString>(QString()));
  }

  // Bytes that do not decode as UTF-8 count as no token, rather than as a string with replacement
  // characters.
  void invalidUtf8IsNoToken() {
    writeItem("session", QByteArray("\xff\xfe\x80", 3));
    KeychainSessionStore store;
    QCOMPARE(transport::run(store.read()), std::optional<QString>());
  }

  // Four writes are queued without waiting, with a deletion among them. If they overtook one
  // another, the item could end up missing or holding an earlier token.
  void writesKeepTheirOrder() {
    KeychainSessionStore store;
    store.write(QStringLiteral("first"));
    store.write(QStringLiteral("second"));
    store.write(std::nullopt);
    store.write(QStringLiteral("third"));
    transport::run(store.settled());
    QCOMPARE(readItem("session").data, QByteArray("third"));
    writeItem("session", std::nullopt); // one item only: one delete leaves none
    QCOMPARE(readItem("session").outcome, Outcome::notFound);
  }

  // The read is begun while the item holds "stored" but is awaited after the write. The newer
  // token must win, and the late keychain answer must not replace it in memory.
  void writeDuringFirstRead() {
    writeItem("session", QByteArray("stored"));
    KeychainSessionStore store;
    auto reading = store.read();
    store.write(QStringLiteral("newer"));
    QCOMPARE(transport::run(std::move(reading)), std::optional<QString>(QStringLiteral("newer")));
    QCOMPARE(transport::run(store.read()), std::optional<QString>(QStringLiteral("newer")));
    transport::run(store.settled());
  }

  // Two reads are started before either is awaited, so neither can rely on a remembered value;
  // both must still complete with the stored token.
  void concurrentFirstReads() {
    writeItem("session", QByteArray("shared"));
    KeychainSessionStore store;
    auto a = store.read();
    auto b = store.read();
    QCOMPARE(transport::run(std::move(a)), std::optional<QString>(QStringLiteral("shared")));
    QCOMPARE(transport::run(std::move(b)), std::optional<QString>(QStringLiteral("shared")));
  }

  void savedLogin_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<bool>("readable");
    QTest::newRow("both") << QByteArray(R"({"email":"a@b.c","password":"p w"})") << true;
    // Member order and unknown members do not matter, but both email and password must be present.
    QTest::newRow("extra member") << QByteArray(R"({"password":"p w","x":1,"email":"a@b.c"})") << true;
    QTest::newRow("no password") << QByteArray(R"({"email":"a@b.c"})") << false;
    // A number is not converted to text: a password of 5 makes the whole sign-in unreadable.
    QTest::newRow("password a number") << QByteArray(R"({"email":"a@b.c","password":5})") << false;
    QTest::newRow("not an object") << QByteArray(R"(["a@b.c","p w"])") << false;
    QTest::newRow("not JSON") << QByteArray("a@b.c:p w") << false;
  }
  void savedLogin() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, readable);
    writeItem("login", stored);
    const auto credentials = transport::run(SavedLogin::read());
    QCOMPARE(credentials.has_value(), readable);
    if (credentials)
      QCOMPARE(*credentials, (SavedLogin::Credentials{QStringLiteral("a@b.c"), QStringLiteral("p w")}));
  }

  void rememberAndForget() {
    QCOMPARE(transport::run(SavedLogin::read()), std::optional<SavedLogin::Credentials>());
    const SavedLogin::Credentials typed{QStringLiteral("x@y.z"), QStringLiteral("s3cret pass")};
    transport::run(SavedLogin::write(typed));
    QCOMPARE(transport::run(SavedLogin::read()), std::optional<SavedLogin::Credentials>(typed));
    // The exact bytes fix the stored format: compact JSON with email before password.
    QCOMPARE(readItem("login").data, QByteArray(R"({"email":"x@y.z","password":"s3cret pass"})"));
    // The session item is separate: clearing the token keeps the remembered sign-in.
    KeychainSessionStore store;
    store.write(std::nullopt);
    transport::run(store.settled());
    QVERIFY(transport::run(SavedLogin::read()));
    transport::run(SavedLogin::write(std::nullopt));
    QCOMPARE(readItem("login").outcome, Outcome::notFound);
  }

  void secretsNeverLogged() {
    KeychainSessionStore store;
    store.write(QStringLiteral("tok-NEVER-LOGGED"));
    transport::run(store.settled());
    transport::run(
        SavedLogin::write(SavedLogin::Credentials{QStringLiteral("e@x"), QStringLiteral("pw-NEVER-LOGGED")}));
    // Both secrets carry the same marker, so one search covers the token and the password.
    QVERIFY(!testing::readLog().contains(QStringLiteral("NEVER-LOGGED")));
  }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "tst_keychain.moc"
