/*
 * Exercises LocalStore, the SQLite cache of conversation lists and message threads kept for one
 * user and workspace. A test gets an empty temporary folder and a manual clock, then drives the
 * store's asynchronous operations one by one through wait(). Results are checked from several
 * sides: the store's own answers, a second connection (Raw) or the sqlite3 program, and the
 * "[store]" log lines written since a mark. The executable doubles as its own helper: started with
 * --hold-lock, it locks a database for another process instead of running tests.
 */
#include "Core/Cache/LocalStore.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// Runs an event loop until the task is done, so the tests read as straight sequences. Tasks start
// when they are created, so several can be queued first and waited for later.
template <class T> T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// A second connection straight to the file, for checking and tampering.
struct Raw {
  // Creates the file if it is missing, but not its folder, which must exist already.
  explicit Raw(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
  ~Raw() { sqlite3_close_v2(db); }
  bool exec(const QByteArray& sql) { return sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK; }
  // Gives -1 when the statement fails or has no row, so a missing row is not taken for a stored 0.
  // A NULL reads as 0 and a REAL loses its fraction.
  qint64 integer(const QByteArray& sql) {
    sqlite3_stmt* s = nullptr;
    qint64 v = -1;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      v = sqlite3_column_int64(s, 0);
    // Does nothing on the null left by a failed prepare. After a successful one it ends the read,
    // which would otherwise keep a snapshot open on the file.
    sqlite3_finalize(s);
    return v;
  }
  // Also used on the BLOB json columns, which SQLite hands out as text. The pointer it returns is
  // valid only until the statement is finalized, so the text is copied first.
  QString text(const QByteArray& sql) {
    sqlite3_stmt* s = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return v;
  }
  sqlite3* db = nullptr;
};

// Needs the sqlite3 program on the PATH; without it the result is empty and the comparisons fail.
// The output keeps its line end, which is why expected values read "2\n" and not "2".
QString sqlite3Cli(const QString& path, const QString& command) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {path, command});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The 250 ms and the unread count of 2 are repeated in the JSON texts of listRoundTrip() and
// listInServerForm(); change them together.
Conversation conversation(const QString& id) {
  Conversation c;
  c.id = id;
  c.workspaceId = QStringLiteral("ws-1");
  c.status = QStringLiteral("open");
  c.unreadCount = 2;
  c.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(8, 0, 0, 250), Qt::UTC);
  return c;
}

// Without a createdAt the message is undated, which threadOrderAndReplacement() uses. The sender
// name and default body recur in the JSON of messageInServerForm().
Message message(const QString& id, std::optional<QDateTime> createdAt, const QString& body = QStringLiteral("hi")) {
  Message m;
  m.id = id;
  m.body = body;
  m.createdAt = createdAt;
  m.updatedAt = createdAt;
  m.senderName = QStringLiteral("Ana");
  return m;
}

// Seconds after midnight UTC on 1 January 2026: at(30) is 2026-01-01T00:00:30Z. The value does not
// depend on the manual clock.
QDateTime at(int seconds) { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds); }

QStringList ids(const QList<Message>& messages) {
  QStringList out;
  for (const Message& m : messages)
    out << m.id;
  return out;
}

// Compared as one string with what the sqlite3 program prints for .schema. SQLite keeps CREATE
// statements as they were written, so line breaks, indents and order count as well as columns.
const QString kExpectedSchema =
    QStringLiteral("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT);\n"
                   "CREATE TABLE lists (key TEXT PRIMARY KEY, json BLOB NOT NULL, etag TEXT, saved_at REAL NOT NULL);\n"
                   "CREATE TABLE threads (conversation_id TEXT PRIMARY KEY, cursor TEXT, full_at REAL,\n"
                   "  complete INTEGER NOT NULL DEFAULT 1, opened_at REAL NOT NULL);\n"
                   "CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT NOT NULL,\n"
                   "  created_at REAL NOT NULL, updated_at REAL NOT NULL, json BLOB NOT NULL);\n"
                   "CREATE TABLE unsent (kind TEXT NOT NULL, thread_id TEXT NOT NULL,\n"
                   "  client_id TEXT NOT NULL, body TEXT NOT NULL, then_action TEXT NOT NULL,\n"
                   "  created_at REAL NOT NULL, file_name TEXT, file_mime TEXT, PRIMARY KEY (kind, client_id));\n"
                   "CREATE INDEX messages_by_thread ON messages (conversation_id, created_at);\n");

} // namespace

class LocalStoreTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  // Length of the log at the last mark. Tests move it forward after their set-up so that
  // storeLines() leaves out what the set-up logged.
  qsizetype logMark_ = 0;
  std::unique_ptr<testing::ManualClockScope> clock_;

  // The folder is not created here, so a test can tell whether the store made it.
  QString root() const { return dir_->path() + QStringLiteral("/LocalStore"); }
  // The same user and workspace lead to the same file, so calling this twice stands for closing
  // and reopening the store.
  std::unique_ptr<LocalStore> store(const QString& user = QStringLiteral("user-1"),
                                    const QString& workspace = QStringLiteral("ws-1")) {
    return std::make_unique<LocalStore>(LocalStore::Scope{user, workspace}, root());
  }
  // The "[store]" lines written since the test began, without their time stamps.
  QStringList storeLines() const {
    QStringList out;
    for (const QString& line : testing::readLog().mid(logMark_).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
      // Cuts through the first space: "<stamp> [store] busy" becomes "[store] busy". With no space
      // indexOf() gives -1 and the line is kept whole.
      const QString message = line.mid(line.indexOf(QLatin1Char(' ')) + 1);
      if (message.startsWith(QLatin1String("[store]")))
        out << message;
    }
    return out;
  }

private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // Must exist before any store saves, since the saved times are compared with this clock.
    clock_ = std::make_unique<testing::ManualClockScope>();
    logMark_ = testing::readLog().size();
  }
  void cleanup() { clock_.reset(); }

  void placesAndNames() {
    // The expected path is built from XDG_CACHE_HOME, so the variable has to be set for the test
    // run.
    QCOMPARE(LocalStore::root(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Vantik/LocalStore"));
    const QString expected =
        QString::fromLatin1(QCryptographicHash::hash("user-1", QCryptographicHash::Sha256).left(12).toHex());
    QCOMPARE(LocalStore::name(QStringLiteral("user-1")), expected);
    QCOMPARE(LocalStore::name(QStringLiteral("../../x")).size(), 24);
    // Uses the default root, but only its path is asked for; no operation runs on it, so it makes
    // no file there.
    LocalStore a({QStringLiteral("user-1"), QStringLiteral("ws-1")});
    QCOMPARE(a.url(), LocalStore::root() + QStringLiteral("/u-") + expected + QStringLiteral("/w-") +
                          LocalStore::name(QStringLiteral("ws-1")) + QStringLiteral(".sqlite"));
    auto b = store(QStringLiteral("user-1"), QStringLiteral("ws-2"));
    auto c = store(QStringLiteral("user-2"), QStringLiteral("ws-1"));
    auto d = store(QStringLiteral("user-1"), QStringLiteral("ws-1"));
    // Workspaces of one user share a folder and differ in the file name; another user gets a
    // different path.
    QCOMPARE(QFileInfo(b->url()).path(), QFileInfo(d->url()).path());
    QVERIFY(b->url() != d->url());
    QVERIFY(c->url() != d->url());
    QVERIFY(!QFileInfo::exists(root())); // nothing on disk before the first operation
    QCOMPARE(d->scope(), (LocalStore::Scope{QStringLiteral("user-1"), QStringLiteral("ws-1")}));
  }

  void firstOperationCreatesTheSchema() {
    auto s = store();
    // Even a plain read creates the file and its tables. A default Stats equals that of an empty
    // store.
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    QVERIFY(QFileInfo::exists(s->url()));
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral(".schema")), kExpectedSchema);
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral("PRAGMA user_version;")), QStringLiteral("2\n"));
    // WAL mode is recorded in the database file, so a separate process sees it too.
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral("PRAGMA journal_mode;")), QStringLiteral("wal\n"));
    QVERIFY(storeLines().isEmpty());
  }

  void damagedOrForeignFileIsRebuilt_data() {
    QTest::addColumn<QByteArray>("setup"); // "garbage" or SQL run on a fresh file
    QTest::addColumn<QStringList>("lines");
    // Code 26 is SQLITE_NOTADB: the file does not begin like a database. The lines are compared as
    // a whole, so the repeated one and the order are part of the check.
    QTest::newRow("not a database") << QByteArray("garbage")
                                    << QStringList{"[store] damaged (code 26), rebuilding",
                                                   "[store] damaged (code 26), rebuilding",
                                                   "[store] integrity check failed", "[store] rebuilding local store"};
    // The file claims version 3 while the store writes version 2. It is replaced, not converted,
    // and the foreign table is gone from the schema afterwards.
    QTest::newRow("a later version") << QByteArray("CREATE TABLE old (x); PRAGMA user_version = 3;")
                                     << QStringList{"[store] schema 3 → 2, rebuilt", "[store] rebuilding local store"};
  }
  void damagedOrForeignFileIsRebuilt() {
    QFETCH(QByteArray, setup);
    QFETCH(QStringList, lines);
    auto s = store();
    // No store operation has run yet, and neither QFile nor SQLite would create the missing
    // folder.
    QDir().mkpath(QFileInfo(s->url()).path());
    if (setup == "garbage") {
      QFile f(s->url());
      QVERIFY(f.open(QIODevice::WriteOnly));
      // The file object goes out of scope right after this, which flushes the bytes before the
      // store opens the file.
      f.write(QByteArray(8192, 'z'));
    } else {
      Raw raw(s->url());
      QVERIFY(raw.exec(setup));
    }
    // One operation: the file is replaced and the save lands in the new database.
    wait(s->saveList(QStringLiteral("list:Open"), {conversation(QStringLiteral("c1"))}, QStringLiteral("e1")));
    QCOMPARE(storeLines(), lines);
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral("PRAGMA user_version;")), QStringLiteral("2\n"));
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral(".schema")), kExpectedSchema);
    const auto cached = wait(s->list(QStringLiteral("list:Open")));
    QVERIFY(cached);
    QCOMPARE(cached->conversations.size(), 1);
  }

  // Another process holds the file exclusively for longer than the busy time-out.
  void lockedByAnotherProcess() {
    {
      // Leaves a file holding c1, then lets go of it so that the other process can take the lock.
      // Finding c1 again at the end shows that the file was not rebuilt.
      auto s = store();
      wait(s->saveList(QStringLiteral("list:Open"), {conversation(QStringLiteral("c1"))}, std::nullopt));
      wait(s->close());
    }
    auto s = store();
    QProcess holder;
    // Starts this same executable; main() sees the option and goes to holdLock() instead of the
    // tests.
    holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), s->url()});
    QVERIFY(holder.waitForStarted());
    QVERIFY(holder.waitForReadyRead(10000));
    // The helper writes this only once it has the lock. Going on earlier could let the store open
    // the file first.
    QCOMPARE(holder.readLine(), QByteArray("locked\n"));
    logMark_ = testing::readLog().size();

    // A locked file counts as a miss for this one operation. Unlike damage it must not cause a
    // rebuild, which would throw away good data that another process is using.
    QVERIFY(!wait(s->list(QStringLiteral("list:Open"))));
    // How many times "busy" appears is left open; only the last line is fixed.
    QVERIFY(storeLines().contains(QStringLiteral("[store] busy")));
    QCOMPARE(storeLines().last(), QStringLiteral("[store] busy, skipped"));
    QVERIFY(!storeLines().contains(QStringLiteral("[store] rebuilding local store")));
    QVERIFY(QFileInfo::exists(s->url()));

    // Any line ends the helper's wait. Waiting for the process to exit makes sure that its lock is
    // gone before the next read.
    holder.write("release\n");
    QVERIFY(holder.waitForFinished(10000));
    // The next operation opens again and finds the file as it was.
    const auto cached = wait(s->list(QStringLiteral("list:Open")));
    QVERIFY(cached);
    QCOMPARE(cached->conversations.first().id, QStringLiteral("c1"));
  }

  // A write while another connection holds the write lock is rolled back, nothing else.
  void busyDuringAWrite() {
    auto s = store();
    // This save also opens the store, so the lock taken below hits a write and not the opening.
    wait(s->saveThread(QStringLiteral("c1"), {message(QStringLiteral("m1"), at(1))}, QStringLiteral("k1"), at(1)));
    Raw raw(s->url());
    // Takes the write lock at once, without waiting for a first change.
    QVERIFY(raw.exec("BEGIN IMMEDIATE"));
    logMark_ = testing::readLog().size();
    wait(s->saveThread(QStringLiteral("c1"), {message(QStringLiteral("m2"), at(2))}, QStringLiteral("k2"), at(2)));
    QCOMPARE(storeLines(), QStringList{"[store] busy"});
    QVERIFY(raw.exec("ROLLBACK"));
    const auto t = wait(s->thread(QStringLiteral("c1")));
    QVERIFY(t);
    // The old message and the old cursor both survive: a thread's rows and cursor are saved
    // together, so a failed save leaves no mixture such as m1 with k2.
    QCOMPARE(ids(t->messages), QStringList{"m1"});
    QCOMPARE(t->cursor, std::optional<QString>(QStringLiteral("k1")));
  }

  void openingFailsTwiceAndRetries() {
    auto s = store();
    // A plain file where the user folder should be: the folder cannot be made.
    QDir().mkpath(root());
    QFile blocker(QFileInfo(s->url()).path());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // What one operation logs when neither the opening nor the rebuild succeeds.
    const QStringList twice{"[store] rebuilding local store",
                            "[store] local store unavailable; running from the server only"};
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    QCOMPARE(storeLines(), twice);
    QVERIFY(!wait(s->list(QStringLiteral("list:Open"))));
    // The second operation tries again and logs the same pair. The failure is not remembered, so
    // removing the blocker is enough for the same store object to recover.
    QCOMPARE(storeLines(), twice + twice);
    QVERIFY(blocker.remove());
    wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    // A saved empty list is a hit: the answer is set although it holds no conversations.
    QVERIFY(wait(s->list(QStringLiteral("list:Open"))));
  }

  void damageDuringAnOperation() {
    auto s = store();
    QList<Message> messages;
    // The bodies alone come to 200 × 200 = 40,000 characters, enough to spread the data over many
    // pages for the damage below to reach.
    for (int i = 0; i < 200; ++i)
      messages << message(QStringLiteral("m%1").arg(i), at(i), QString(200, QLatin1Char('x')));
    wait(s->saveThread(QStringLiteral("c1"), messages, std::nullopt, std::nullopt));
    {
      // Another connection writes and checkpoints, so the store's page cache is dropped;
      // then every page after the first is overwritten, as a broken disk would.
      Raw raw(s->url());
      QVERIFY(raw.exec("INSERT INTO meta (key, value) VALUES ('k', 'v')"));
      // Moves the logged changes into the main file and empties the log. Otherwise reads could be
      // served from intact pages in the log and miss the damage.
      QVERIFY(raw.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
    }
    QFile f(s->url());
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.size() > 8192);
    // The first 4096 bytes, with the database header, stay intact. The file still looks like a
    // database, so the read meets code 11, SQLITE_CORRUPT, and not code 26 as for a foreign file.
    f.seek(4096);
    f.write(QByteArray(f.size() - 4096, '\x5a'));
    f.close();
    logMark_ = testing::readLog().size();
    QVERIFY(!wait(s->thread(QStringLiteral("c1"))));
    const QString lines = storeLines().join(QLatin1Char('|'));
    QVERIFY2(lines.contains(QStringLiteral("[store] damaged (code 11), rebuilding")), qPrintable(lines));
    // The next operation starts from a new, empty database.
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    QCOMPARE(wait(s->stats()).lists, 1);
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral("PRAGMA quick_check;")), QStringLiteral("ok\n"));
  }

  void closeAndDestroy() {
    auto s = store();
    wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    wait(s->close());
    QVERIFY(QFileInfo::exists(s->url()));
    // A closed store answers with nothing and logs nothing. It does not reopen, although the file
    // is still there.
    QVERIFY(!wait(s->list(QStringLiteral("list:Open"))));
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    QVERIFY(storeLines().isEmpty());

    auto d = store(QStringLiteral("user-1"), QStringLiteral("ws-9"));
    wait(d->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    wait(d->destroy());
    // The empty suffix is the database itself; the others are the names SQLite gives its companion
    // files.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      QVERIFY(!QFileInfo::exists(d->url() + QLatin1String(suffix)));
    // A save after destroy() must not bring the file back.
    wait(d->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    QVERIFY(!QFileInfo::exists(d->url()));
  }

  void removeAllKeepsTheOpenStore() {
    auto keep = store(QStringLiteral("user-1"), QStringLiteral("ws-1"));
    auto other = store(QStringLiteral("user-1"), QStringLiteral("ws-2"));
    auto foreign = store(QStringLiteral("user-2"), QStringLiteral("ws-1"));
    for (auto* s : {keep.get(), other.get(), foreign.get()})
      wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    // A store in WAL mode has no such file, so one is made by hand to check that removal treats
    // all companion names alike.
    QFile journal(keep->url() + QStringLiteral("-journal"));
    QVERIFY(journal.open(QIODevice::WriteOnly));
    journal.close();
    QFile unrelated(root() + QStringLiteral("/notes.txt"));
    QVERIFY(unrelated.open(QIODevice::WriteOnly));
    unrelated.close();
    // These two are closed because their files are about to be deleted. The kept store stays open,
    // since closing the last connection would remove the -wal and -shm files checked below.
    wait(other->close());
    wait(foreign->close());

    LocalStore::removeAll(keep->url(), root());
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      QVERIFY2(QFileInfo::exists(keep->url() + QLatin1String(suffix)), suffix);
    for (auto* s : {other.get(), foreign.get()})
      for (const char* suffix : {"", "-wal", "-shm"})
        QVERIFY(!QFileInfo::exists(s->url() + QLatin1String(suffix)));
    QVERIFY(QFileInfo::exists(unrelated.fileName()));
    QVERIFY(QFileInfo(QFileInfo(foreign->url()).path()).isDir()); // folders stay

    wait(keep->close());
    // With no path to spare, the files of the first store go too, including the handmade -journal.
    LocalStore::removeAll(std::nullopt, root());
    QVERIFY(!QFileInfo::exists(keep->url()));
    QVERIFY(!QFileInfo::exists(keep->url() + QStringLiteral("-journal")));
  }

  void removeUserDoesNotFollowLinks() {
    auto s = store();
    wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    wait(s->close());
    QTemporaryDir outside;
    // Named in the pattern of a store file, so a removal that followed a link would match and
    // delete it.
    QFile precious(outside.filePath(QStringLiteral("w-precious.sqlite")));
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.close();
    // A link inside the user folder, and a second user whose folder is a link.
    QVERIFY(
        QFile::link(outside.path(), LocalStore::folder(QStringLiteral("user-1"), root()) + QStringLiteral("/link")));
    QVERIFY(QFile::link(outside.path(), LocalStore::folder(QStringLiteral("user-2"), root())));

    LocalStore::removeAll(std::nullopt, root());
    QVERIFY(precious.exists());
    LocalStore::removeUser(QStringLiteral("user-1"), root());
    // The folder goes together with the link inside it, while the link's target is left alone.
    QVERIFY(!QFileInfo::exists(LocalStore::folder(QStringLiteral("user-1"), root())));
    LocalStore::removeUser(QStringLiteral("user-2"), root());
    // Here the user folder is itself a link: the link is removed, its target is not.
    QVERIFY(!QFileInfo(LocalStore::folder(QStringLiteral("user-2"), root())).isSymLink());
    QVERIFY(precious.exists());
  }

  void measure() {
    // A missing folder counts as 0 bytes, not as an error.
    QCOMPARE(LocalStore::measure(dir_->path() + QStringLiteral("/missing")), 0);
    auto s = store();
    wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    qint64 expected = 0;
    // The store is still open, so its -wal and -shm files exist and belong to the sum.
    for (const char* suffix : {"", "-wal", "-shm"})
      expected += QFileInfo(s->url() + QLatin1String(suffix)).size();
    QVERIFY(expected > 0);
    QCOMPARE(LocalStore::measure(root()), expected);
  }

  // ---- lists

  void listRoundTrip_data() {
    QTest::addColumn<std::optional<QString>>("etag");
    // The quotes and the W/ prefix belong to the etag and must come back unchanged.
    QTest::newRow("etag") << std::optional<QString>(QStringLiteral("W/\"abc\""));
    QTest::newRow("no etag") << std::optional<QString>();
  }
  void listRoundTrip() {
    QFETCH(std::optional<QString>, etag);
    auto s = store();
    QVERIFY(!wait(s->list(QStringLiteral("list:Open"))));
    const QList<Conversation> list{conversation(QStringLiteral("c1")), conversation(QStringLiteral("c2"))};
    wait(s->saveList(QStringLiteral("list:Open"), list, etag));
    const auto cached = wait(s->list(QStringLiteral("list:Open")));
    QVERIFY(cached);
    QCOMPARE(cached->conversations, list);
    QCOMPARE(cached->etag, etag);
    // The manual clock has not been advanced since the save, so both times are equal.
    QCOMPARE(cached->savedAt, Clock::shared().now());
    Raw raw(s->url());
    // A missing etag is stored as NULL, not as an empty string.
    QCOMPARE(raw.integer("SELECT etag IS NULL FROM lists"), etag ? 0 : 1);
    // The cache's own form: camelCase keys, dates with milliseconds.
    const QString json = raw.text("SELECT json FROM lists");
    QVERIFY2(json.contains(QStringLiteral("\"workspaceId\":\"ws-1\"")), qPrintable(json));
    QVERIFY2(json.contains(QStringLiteral("\"updatedAt\":\"2026-01-01T08:00:00.250Z\"")), qPrintable(json));
  }

  // A launch-sized list (whose read hands its pages and freed heap back) and a full thread, in
  // a store opened afresh, with reads and a write queued at once: every answer is whole.
  void aLaunchSizedReadAmongOthers() {
    QList<Conversation> list;
    for (int i = 0; i < 2000; ++i)
      list << conversation(QStringLiteral("c%1").arg(i));
    QList<Message> messages;
    for (int i = 0; i < LocalStore::kMessagesPerThread; ++i)
      messages << message(QStringLiteral("m%1").arg(i), at(i));
    {
      // Written by a store of its own that is then destroyed, so the reads below start on a newly
      // opened one.
      auto s = store();
      wait(s->saveList(QStringLiteral("list:Open"), list, QStringLiteral("e")));
      wait(s->saveThread(QStringLiteral("c1"), messages, std::nullopt, at(0)));
    }
    auto s = store();
    // All six operations are started before any is waited for, so they pile up in the store.
    auto firstList = s->list(QStringLiteral("list:Open"));
    auto thread = s->thread(QStringLiteral("c1"));
    auto written = s->saveList(QStringLiteral("list:Pending"), list.mid(0, 10), std::nullopt);
    auto secondList = s->list(QStringLiteral("list:Open"));
    // Started after the save to the same key, so it must see the ten conversations of that save.
    auto pending = s->list(QStringLiteral("list:Pending"));
    auto again = s->thread(QStringLiteral("c1"));
    // Tasks can only be moved, hence the pointers: each result is moved out once.
    for (auto* read : {&firstList, &secondList}) {
      const auto l = wait(std::move(*read));
      QVERIFY(l);
      QCOMPARE(l->conversations, list);
    }
    for (auto* read : {&thread, &again}) {
      const auto t = wait(std::move(*read));
      QVERIFY(t);
      QCOMPARE(ids(t->messages), ids(messages));
    }
    wait(std::move(written));
    QCOMPARE(wait(std::move(pending))->conversations, list.mid(0, 10));
  }

  void unreadableListIsDropped() {
    auto s = store();
    wait(s->saveList(QStringLiteral("list:Open"), {conversation(QStringLiteral("c1"))}, std::nullopt));
    Raw raw(s->url());
    // One element without its required status makes the whole list unreadable.
    QVERIFY(raw.exec("UPDATE lists SET json = CAST('[{\"id\":\"c1\",\"workspace_id\":\"w\",\"status\":\"open\"},"
                     "{\"id\":\"c2\",\"workspace_id\":\"w\"}]' AS BLOB)"));
    // One bad element costs the whole list. The row is deleted as well, so the next read is a
    // plain miss and does not parse the same text again.
    QVERIFY(!wait(s->list(QStringLiteral("list:Open"))));
    QCOMPARE(storeLines(), QStringList{"[store] list unreadable, dropped"});
    QCOMPARE(raw.integer("SELECT COUNT(*) FROM lists"), 0);
  }

  void listInServerForm() {
    auto s = store();
    wait(s->saveList(QStringLiteral("list:Open"), {}, std::nullopt));
    Raw raw(s->url());
    // Snake-case keys, the count as the string "2" and the fraction .25 must decode to what
    // conversation() builds: the number 2 and 250 ms.
    QVERIFY(raw.exec("UPDATE lists SET json = CAST('[{\"id\":\"c1\",\"workspace_id\":\"ws-1\",\"status\":\"open\","
                     "\"unread_count\":\"2\",\"updated_at\":\"2026-01-01T08:00:00.25Z\"}]' AS BLOB)"));
    const auto cached = wait(s->list(QStringLiteral("list:Open")));
    QVERIFY(cached);
    QCOMPARE(cached->conversations, QList<Conversation>{conversation(QStringLiteral("c1"))});
  }

  // ---- threads

  void messageCap_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("complete");
    QTest::newRow("1000") << 1000 << true;
    // One message over the cap: the oldest is dropped and the thread is no longer complete.
    QTest::newRow("1001") << 1001 << false;
  }
  void messageCap() {
    QFETCH(int, count);
    QFETCH(bool, complete);
    auto s = store();
    QList<Message> messages;
    for (int i = 1; i <= count; ++i)
      messages << message(QStringLiteral("m%1").arg(i, 4, 10, QLatin1Char('0')), at(i));
    wait(s->saveThread(QStringLiteral("c1"), messages, QStringLiteral("cur"), at(5000)));
    const auto t = wait(s->thread(QStringLiteral("c1")));
    QVERIFY(t);
    QCOMPARE(t->messages.size(), 1000);
    // With 1001 messages the first one kept is messages[1], m0002; with 1000 it is messages[0],
    // m0001.
    QCOMPARE(t->messages.first(), messages[count - 1000]);
    QCOMPARE(t->messages.last(), messages.last());
    QCOMPARE(t->complete, complete);
    QCOMPARE(t->cursor, std::optional<QString>(QStringLiteral("cur")));
    QCOMPARE(t->fullAt, std::optional<QDateTime>(at(5000)));
  }

  void threadOrderAndReplacement() {
    auto s = store();
    // Undated first, equal times by id; a repeated id keeps the later copy.
    wait(s->saveThread(QStringLiteral("c1"),
                       {message(QStringLiteral("b"), at(10)), message(QStringLiteral("z"), std::nullopt),
                        message(QStringLiteral("a"), at(10)), message(QStringLiteral("y"), std::nullopt),
                        message(QStringLiteral("c"), at(5), QStringLiteral("first")),
                        message(QStringLiteral("c"), at(5), QStringLiteral("second"))},
                       std::nullopt, std::nullopt));
    auto t = wait(s->thread(QStringLiteral("c1")));
    QVERIFY(t);
    // The undated y and z come first in id order, then c at 5 s, then a and b, which share 10 s.
    QCOMPARE(ids(t->messages), (QStringList{"y", "z", "c", "a", "b"}));
    QCOMPARE(t->messages[2].body, QStringLiteral("second"));
    QCOMPARE(t->cursor, std::nullopt);
    QCOMPARE(t->fullAt, std::nullopt);
    Raw raw(s->url());
    // The column is NOT NULL, so an undated message is stored with time 0, which also sorts it
    // first.
    QCOMPARE(raw.integer("SELECT created_at FROM messages WHERE id = 'z'"), 0);
    QCOMPARE(raw.integer("SELECT full_at IS NULL FROM threads"), 1);

    // A second save replaces the thread whole.
    wait(s->saveThread(QStringLiteral("c1"), {message(QStringLiteral("d"), at(1))}, QStringLiteral("k"), at(2)));
    t = wait(s->thread(QStringLiteral("c1")));
    QCOMPARE(ids(t->messages), QStringList{"d"});

    // An id stored under another conversation moves to the thread being written.
    wait(s->saveThread(QStringLiteral("c2"), {message(QStringLiteral("d"), at(1))}, std::nullopt, std::nullopt));
    // The id is the primary key of the whole messages table, so a message can belong to one
    // conversation only. The first thread remains, but empty.
    QCOMPARE(ids(wait(s->thread(QStringLiteral("c1")))->messages), QStringList{});
    QCOMPARE(ids(wait(s->thread(QStringLiteral("c2")))->messages), QStringList{"d"});
    // Two threads, one message, no lists.
    QCOMPARE(wait(s->stats()), (LocalStore::Stats{2, 1, 0}));
  }

  void messageInServerForm() {
    auto s = store();
    const Message own = message(QStringLiteral("m1"), at(30));
    wait(s->saveThread(QStringLiteral("c1"), {own}, std::nullopt, std::nullopt));
    Raw raw(s->url());
    // Times in whole seconds without a fraction must decode to the same instant as at(30).
    QVERIFY(raw.exec("UPDATE messages SET json = CAST('{\"id\":\"m1\",\"body\":\"hi\",\"sender_type\":\"contact\","
                     "\"created_at\":\"2026-01-01T00:00:30Z\",\"updated_at\":\"2026-01-01T00:00:30Z\","
                     "\"sender_name\":\"Ana\"}' AS BLOB)"));
    const auto t = wait(s->thread(QStringLiteral("c1")));
    QVERIFY(t);
    QCOMPARE(t->messages, QList<Message>{own});
  }

  void unreadableMessageDropsTheThread() {
    auto s = store();
    wait(s->saveThread(QStringLiteral("c1"),
                       {message(QStringLiteral("m1"), at(1)), message(QStringLiteral("m2"), at(2))}, std::nullopt,
                       std::nullopt));
    Raw raw(s->url());
    QVERIFY(raw.exec("UPDATE messages SET json = CAST('{\"body\":\"no id\"}' AS BLOB) WHERE id = 'm2'"));
    QVERIFY(!wait(s->thread(QStringLiteral("c1"))));
    // The number counts the unreadable rows, here m2 alone. The thread is dropped whole all the
    // same, m1 included, so a reader does not get a conversation with a gap.
    QCOMPARE(storeLines(), QStringList{"[store] thread unreadable rows=1, dropped"});
    QVERIFY(!wait(s->thread(QStringLiteral("c1"))));
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
  }

  void readingMarksOpened() {
    auto s = store();
    // Asking for an unknown thread is a miss and leaves no row behind.
    QVERIFY(!wait(s->thread(QStringLiteral("never"))));
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    wait(s->saveThread(QStringLiteral("c1"), {}, std::nullopt, std::nullopt));
    const auto t = wait(s->thread(QStringLiteral("c1")));
    QVERIFY(t && t->messages.isEmpty() && t->complete);
    Raw raw(s->url());
    const double saved = double(raw.integer("SELECT CAST(opened_at AS INTEGER) FROM threads"));
    clock_->clock.advance(100);
    QVERIFY(wait(s->thread(QStringLiteral("c1"))));
    // Written after the read's answer went back, before the store's next answer.
    QCOMPARE(wait(s->stats()).threads, 1);
    // The read moved opened_at forward by the 100 s advanced. pruneKeeps300Threads() depends on
    // this.
    QCOMPARE(double(raw.integer("SELECT CAST(opened_at AS INTEGER) FROM threads")), saved + 100);
  }

  // ---- upkeep

  void pruneByAgeAndCount() {
    auto s = store();
    const QDateTime start = Clock::shared().now();
    // Thread "old" opened 30 days and 1 s before the prune, "edge" exactly 30 days before.
    wait(s->saveThread(QStringLiteral("old"), {message(QStringLiteral("mo"), at(1))}, std::nullopt, std::nullopt));
    clock_->clock.advance(1);
    wait(s->saveThread(QStringLiteral("edge"), {message(QStringLiteral("me"), at(1))}, std::nullopt, std::nullopt));
    // Counted from the first save, "old" is at 0 and "edge" at 1 s. This step leads to 16 days,
    // where list:Old is saved; list:Edge follows 1 s later. The last step adds 14 days, so the
    // prune runs at 30 days and 1 s.
    clock_->clock.advance(LocalStore::kThreadMaxAge - LocalStore::kListMaxAge - 1);
    wait(s->saveList(QStringLiteral("list:Old"), {}, std::nullopt)); // 14 days + 1 s before the prune
    clock_->clock.advance(1);
    wait(s->saveList(QStringLiteral("list:Edge"), {}, std::nullopt)); // exactly 14 days before
    clock_->clock.advance(LocalStore::kListMaxAge);
    const QDateTime now = Clock::shared().now();
    QCOMPARE(start.secsTo(now), qint64(LocalStore::kThreadMaxAge + 1));
    wait(s->prune(now));
    QVERIFY(!wait(s->thread(QStringLiteral("old"))));
    // An age of exactly the limit is kept; one second more is removed. The same holds for lists.
    QVERIFY(wait(s->thread(QStringLiteral("edge"))));
    QVERIFY(!wait(s->list(QStringLiteral("list:Old"))));
    QVERIFY(wait(s->list(QStringLiteral("list:Edge"))));
    // One message is left, so the message of the pruned thread went with it.
    QCOMPARE(wait(s->stats()), (LocalStore::Stats{1, 1, 1}));
  }

  void pruneKeeps300Threads() {
    auto s = store();
    // One thread more than are kept, each opened a second after the one before, so there are no
    // ties.
    for (int i = 0; i < 301; ++i) {
      wait(s->saveThread(QStringLiteral("c%1").arg(i), {message(QStringLiteral("m%1").arg(i), at(i))}, std::nullopt,
                         std::nullopt));
      clock_->clock.advance(1);
    }
    // Reading c0 makes it recent: c1 is now the least recently opened.
    QVERIFY(wait(s->thread(QStringLiteral("c0"))));
    wait(s->prune(Clock::shared().now()));
    // The prune must already see the new opened_at of c0; otherwise c0 would be the one to go.
    QCOMPARE(wait(s->stats()), (LocalStore::Stats{300, 300, 0}));
    QVERIFY(!wait(s->thread(QStringLiteral("c1"))));
    QVERIFY(wait(s->thread(QStringLiteral("c0"))));
    QVERIFY(wait(s->thread(QStringLiteral("c2"))));
  }

  void vacuumAboveTheFreePageLimit_data() {
    QTest::addColumn<int>("freePages");
    QTest::addColumn<bool>("vacuum");
    // A count at the limit is left alone; one page more sets off the vacuum.
    QTest::newRow("2048") << 2048 << false;
    QTest::newRow("2049") << 2049 << true;
  }
  void vacuumAboveTheFreePageLimit() {
    QFETCH(int, freePages);
    QFETCH(bool, vacuum);
    auto s = store();
    // Makes the store create its file and tables before the second connection adds pages.
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    {
      // Free pages made by tables of one page each, created and dropped.
      Raw raw(s->url());
      QVERIFY(raw.exec("BEGIN"));
      // Makes 64 tables more than needed, because the loop below settles the exact count.
      for (int i = 0; i < freePages + 64; ++i)
        QVERIFY(raw.exec("CREATE TABLE f" + QByteArray::number(i) + " (x)"));
      QVERIFY(raw.exec("COMMIT"));
      for (int i = 0; i < freePages + 64; ++i)
        QVERIFY(raw.exec("DROP TABLE f" + QByteArray::number(i)));
      int made = 0;
      // With too many free pages a new table uses one up; with too few the newest g table is
      // dropped again. The schema may take a page too, so the count can overshoot and the loop may
      // have to step back.
      while (raw.integer("PRAGMA freelist_count") != freePages) {
        if (raw.integer("PRAGMA freelist_count") > freePages)
          QVERIFY(raw.exec("CREATE TABLE g" + QByteArray::number(made++) + " (x)"));
        else
          QVERIFY(raw.exec("DROP TABLE g" + QByteArray::number(--made)));
      }
    }
    wait(s->prune(Clock::shared().now()));
    const QStringList lines = storeLines();
    if (vacuum) {
      QCOMPARE(lines, QStringList{QStringLiteral("[store] vacuumed freePages=%1").arg(freePages)});
      // A vacuum rewrites the file without its free pages.
      QCOMPARE(Raw(s->url()).integer("PRAGMA freelist_count"), 0);
    } else {
      QVERIFY(lines.isEmpty());
      QCOMPARE(Raw(s->url()).integer("PRAGMA freelist_count"), freePages);
    }
  }

  void resetEmptiesEverything() {
    auto s = store();
    wait(s->saveList(QStringLiteral("list:Open"), {conversation(QStringLiteral("c1"))}, std::nullopt));
    wait(s->saveThread(QStringLiteral("c1"), {message(QStringLiteral("m1"), at(1))}, std::nullopt, std::nullopt));
    // The temporary connection closes at the end of the statement and so does not get in the way
    // of the reset.
    Raw(s->url()).exec("INSERT INTO meta (key, value) VALUES ('k', 'v')");
    QCOMPARE(wait(s->stats()), (LocalStore::Stats{1, 1, 1}));
    wait(s->reset());
    QCOMPARE(wait(s->stats()), LocalStore::Stats{});
    // The row in meta outlives the reset; only lists, threads and messages are emptied. The tables
    // themselves stay too.
    QCOMPARE(Raw(s->url()).integer("SELECT COUNT(*) FROM meta"), 1);
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral(".schema")), kExpectedSchema);
  }

  // Ids are only ever bound, never spliced into SQL.
  void hostileIds() {
    auto s = store(QStringLiteral("../../etc"), QStringLiteral("'; DROP TABLE lists; --"));
    QVERIFY(s->url().startsWith(root() + QStringLiteral("/u-")));
    // Spliced into a statement, the quote would end the string and the DELETE would run. The same
    // text serves as conversation id, message id, cursor, list key and etag.
    const QString id = QStringLiteral("x'); DELETE FROM threads; --");
    wait(s->saveThread(id, {message(id, at(1))}, id, std::nullopt));
    wait(s->saveList(id, {}, id));
    const auto t = wait(s->thread(id));
    QVERIFY(t);
    QCOMPARE(ids(t->messages), QStringList{id});
    QCOMPARE(wait(s->list(id))->etag, std::optional<QString>(id));
  }
};

// The lock holder of lockedByAnotherProcess(), run as a second process.
static int holdLock(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path, &db) != SQLITE_OK)
    return 1;
  // In WAL mode BEGIN EXCLUSIVE alone still lets others read. The exclusive locking mode, set
  // before the file is first read, keeps them out altogether.
  if (sqlite3_exec(db, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE; SELECT COUNT(*) FROM lists;", nullptr,
                   nullptr, nullptr) != SQLITE_OK)
    return 2;
  std::printf("locked\n");
  // Output to a pipe is buffered, so without the flush the parent would wait for the line in vain.
  std::fflush(stdout);
  std::string line;
  // Returns on a line or when the parent's end of the pipe closes, so the helper does not outlive
  // an aborted test.
  std::getline(std::cin, line);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return 0;
}

// The option has to be caught before QTest reads the arguments as its own, which a ready-made test
// main would not do.
int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--hold-lock") == 0)
    return holdLock(argv[2]);
  // Needed for the event loop behind wait() and for the executable path used by
  // lockedByAnotherProcess().
  QCoreApplication app(argc, argv);
  LocalStoreTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_local_store.moc"
