// Unsent messages in the local store: kept with a private copy of their file, read back by
// a fresh store (also after the writing process was killed), forgotten with their copy, left
// alone by pruning and resets, and carried over from a database of the first schema.
#include "Core/Cache/LocalStore.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>

namespace {

// Runs an event loop until the task is done, so the tests read as straight-line code. The task is
// moved because it cannot be copied.
template <class T> T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }
void wait(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

// Shared by the tests and the second process started below: the same scope and root lead both to
// the same database.
const LocalStore::Scope kScope{QStringLiteral("user-1"), QStringLiteral("ws-1")};

// The same arguments give equal messages, so a test can compare what it read back with a new call
// instead of keeping the original. Without a file the three file fields stay unset, which is not
// the same as an empty file.
UnsentMessage unsent(const QString& clientId, const QString& thread = QStringLiteral("c-1"),
                     const QString& kind = QStringLiteral("conversation"),
                     std::optional<QByteArray> file = std::nullopt) {
  UnsentMessage m;
  m.kind = kind;
  m.threadId = thread;
  m.clientId = clientId;
  m.body = QStringLiteral("reply ") + clientId;
  m.thenAction = QStringLiteral("resolve");
  // The 250 ms make this a time that storage in whole seconds could not hold.
  m.createdAt = QDateTime(QDate(2026, 12, 19), QTime(15, 1, 0, 250), Qt::UTC);
  if (file) {
    m.fileName = QStringLiteral("scan.pdf");
    m.fileMime = QStringLiteral("application/pdf");
    m.fileData = *file;
  }
  return m;
}

// Keeps the order of the list, so comparing the result checks the order as well as the members.
QStringList clientIds(const QList<UnsentMessage>& list) {
  QStringList out;
  for (const UnsentMessage& m : list)
    out << m.clientId;
  return out;
}

// A path that cannot be read gives 0, which equals neither 0700 nor 0600, so a missing file fails
// the check.
mode_t modeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 0777) : mode_t(0);
}

// Hidden and System make dot files and special files count too, so a leftover cannot go unseen. A
// folder that does not exist gives an empty list as well.
QStringList filesIn(const QString& folder) { return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System); }

// Reads the database from a separate process, independent of the store's own connection. It needs
// the sqlite3 tool on the PATH; if that does not start, the result is empty and the caller's
// comparison fails.
QString sqlite3Cli(const QString& path, const QString& command) {
  QProcess p;
  p.start(QStringLiteral("sqlite3"), {path, command});
  p.waitForFinished();
  return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each test works in its own temporary folder under its own clock scope. A restart of the program
// is played by letting one store go and calling store() again, which leads to the same files
// because scope and root stay the same.
class LocalStoreUnsentTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<testing::ManualClockScope> clock_;

  QString root() const { return dir_->path() + QStringLiteral("/LocalStore"); }
  std::unique_ptr<LocalStore> store() { return std::make_unique<LocalStore>(kScope, root()); }

private Q_SLOTS:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    clock_ = std::make_unique<testing::ManualClockScope>();
  }
  // Ends the clock scope before the next init() makes another. Assigning over a live one would
  // construct the new scope first, and the two would overlap.
  void cleanup() { clock_.reset(); }

  void keptMessagesComeBackInAFreshStore() {
    const QByteArray bytes("%PDF-1.4 the scan");
    {
      auto s = store();
      // Only a carries a file, hence the single copy expected below. c differs from b in its
      // thread and d in its kind, so the three queries at the end must return a and b, then d,
      // then c.
      wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), bytes)));
      wait(s->keepUnsent(unsent(QStringLiteral("b"))));
      wait(s->keepUnsent(unsent(QStringLiteral("c"), QStringLiteral("c-2"))));
      wait(s->keepUnsent(unsent(QStringLiteral("d"), QStringLiteral("c-1"), QStringLiteral("team"))));
      QCOMPARE(modeOf(s->unsentFolder()), mode_t(0700));
      QCOMPARE(filesIn(s->unsentFolder()).size(), 1);
      QCOMPARE(modeOf(s->unsentFolder() + QLatin1Char('/') + filesIn(s->unsentFolder()).first()), mode_t(0600));
    }
    // The first store was destroyed at the brace above without a close(), so what this one returns
    // can only come from disk.
    auto s = store();
    const QList<UnsentMessage> back = wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")));
    QCOMPARE(clientIds(back), (QStringList{"a", "b"}));
    QCOMPARE(back.first(), unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), bytes));
    QCOMPARE(back.last(), unsent(QStringLiteral("b")));
    QCOMPARE(clientIds(wait(s->unsent(QStringLiteral("team"), QStringLiteral("c-1")))), QStringList{"d"});
    QCOMPARE(clientIds(wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-2")))), QStringList{"c"});
  }

  void droppingForgetsTheMessageAndItsFile() {
    auto s = store();
    // Same client id, two kinds: two copies must exist side by side, so the client id alone cannot
    // name a copy.
    wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), "x")));
    wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("team"), "y")));
    QCOMPARE(filesIn(s->unsentFolder()).size(), 2);
    wait(s->dropUnsent(QStringLiteral("conversation"), QStringLiteral("a")));
    QVERIFY(wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1"))).isEmpty());
    QCOMPARE(filesIn(s->unsentFolder()).size(), 1);
    // The team message of the same client id is another message.
    QCOMPARE(wait(s->unsent(QStringLiteral("team"), QStringLiteral("c-1"))).first().fileData, QByteArray("y"));
    // Kept again under the same id, a message replaces the first; without a file its copy goes.
    UnsentMessage edited = unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("team"));
    edited.body = QStringLiteral("edited");
    wait(s->keepUnsent(edited));
    QCOMPARE(wait(s->unsent(QStringLiteral("team"), QStringLiteral("c-1"))), QList<UnsentMessage>{edited});
    QVERIFY(filesIn(s->unsentFolder()).isEmpty());
  }

  // The text is what must not be lost: a copy that went missing leaves the message without file.
  void aMissingCopyKeepsTheText() {
    auto s = store();
    wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), "x")));
    // Deletes the copy behind the open store's back, while its message is still recorded.
    for (const QString& f : filesIn(s->unsentFolder()))
      QVERIFY(QFile::remove(s->unsentFolder() + QLatin1Char('/') + f));
    const QList<UnsentMessage> back = wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().body, QStringLiteral("reply a"));
    QCOMPARE(back.first().fileData, std::nullopt);
    // unsent() had set scan.pdf, yet the name is gone along with the bytes, so the message does
    // not announce a file it cannot deliver.
    QCOMPARE(back.first().fileName, std::nullopt);
  }

  // Unsent messages are the user's work, not cache.
  void pruningAndResetLeaveThem() {
    auto s = store();
    wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), "x")));
    // 2030 is three years past the sample's time, so it is not its age that spares the message.
    wait(s->prune(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)));
    wait(s->reset());
    const QList<UnsentMessage> back = wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")));
    QCOMPARE(clientIds(back), QStringList{"a"});
    QCOMPARE(back.first().fileData, QByteArray("x"));
  }

  void destroyRemovesTheCopies() {
    auto s = store();
    wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), "x")));
    // Shows that the folder was there, so that its absence afterwards is the work of destroy().
    QVERIFY(QFileInfo::exists(s->unsentFolder()));
    wait(s->destroy());
    QVERIFY(!QFileInfo::exists(s->unsentFolder()));
    QVERIFY(!QFileInfo::exists(s->url()));
  }

  // A database of the first schema gains the table and keeps what it held.
  void theFirstSchemaIsCarriedOver() {
    {
      auto s = store();
      wait(s->saveList(QStringLiteral("list:Open"), {}, QStringLiteral("e1")));
      // Closed before SQLite opens the file directly below, since the DROP TABLE there needs the
      // write lock.
      wait(s->close());
    }
    {
      sqlite3* db = nullptr;
      QCOMPARE(sqlite3_open(QFile::encodeName(store()->url()).constData(), &db), SQLITE_OK);
      // Turns a current database into one of the first schema: the table goes and the version
      // returns to 1, while the list saved above stays to be found again.
      QCOMPARE(sqlite3_exec(db, "DROP TABLE unsent; PRAGMA user_version = 1;", nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(db);
    }
    // The log may already hold lines from the first store, so only what is written from here on is
    // searched.
    const qsizetype mark = testing::readLog().size();
    auto s = store();
    const auto list = wait(s->list(QStringLiteral("list:Open")));
    QVERIFY(list);
    QCOMPARE(list->etag, std::optional<QString>(QStringLiteral("e1")));
    QVERIFY(testing::readLog().mid(mark).contains(QStringLiteral("[store] schema 1 → 2\n")));
    QCOMPARE(sqlite3Cli(s->url(), QStringLiteral("PRAGMA user_version;")), QStringLiteral("2\n"));
    // Works only if the dropped table has been made again.
    wait(s->keepUnsent(unsent(QStringLiteral("a"))));
    QCOMPARE(clientIds(wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")))), QStringList{"a"});
  }

  // Copies left by a database that had to be rebuilt belong to nothing and go with it.
  void aRebuiltDatabaseDropsOrphanCopies() {
    auto s = store();
    wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), "x")));
    wait(s->close());
    LocalStore::removeFiles(s->url());
    auto fresh = store();
    // The read is awaited before the folder is listed, so the fresh database is in use by the time
    // the copies are counted.
    QVERIFY(wait(fresh->unsent(QStringLiteral("conversation"), QStringLiteral("c-1"))).isEmpty());
    QVERIFY(filesIn(fresh->unsentFolder()).isEmpty());
  }

  // Clearing every store but the open one takes the other stores' file copies with their
  // databases and keeps the open store's; clearing all takes every copy.
  void removeAllTakesTheCopiesOfTheStoresItRemoves() {
    auto open = store();
    // other shares its user with the open store and foreign its workspace, so a removal that
    // matched on just one half of the scope would spare the wrong one.
    auto other =
        std::make_unique<LocalStore>(LocalStore::Scope{QStringLiteral("user-1"), QStringLiteral("ws-2")}, root());
    auto foreign =
        std::make_unique<LocalStore>(LocalStore::Scope{QStringLiteral("user-2"), QStringLiteral("ws-1")}, root());
    for (LocalStore* s : {open.get(), other.get(), foreign.get()})
      wait(s->keepUnsent(unsent(QStringLiteral("a"), QStringLiteral("c-1"), QStringLiteral("conversation"), "x")));
    QVERIFY(!filesIn(other->unsentFolder()).isEmpty());
    wait(other->close());
    wait(foreign->close());

    // The first argument names the database to keep. That store stays open throughout and must
    // still answer afterwards.
    LocalStore::removeAll(open->url(), root());
    QVERIFY(!QFileInfo::exists(other->unsentFolder()));
    QVERIFY(!QFileInfo::exists(foreign->unsentFolder()));
    QCOMPARE(filesIn(open->unsentFolder()).size(), 1);
    const QList<UnsentMessage> back = wait(open->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")));
    QCOMPARE(back.size(), 1);
    QCOMPARE(back.first().fileData, QByteArray("x"));

    const QString openCopies = open->unsentFolder();
    // nullopt spares no store, so this one is closed first as well.
    wait(open->close());
    LocalStore::removeAll(std::nullopt, root());
    QVERIFY(!QFileInfo::exists(openCopies));
    QVERIFY(!QFileInfo::exists(open->url()));
  }

  // A process killed right after keeping a message loses nothing of it.
  void aKilledWriterLosesNothing() {
    QProcess writer;
    // Starts this same test program again. main() sees the flag and runs keepAndHang() on this
    // test's root instead of the tests.
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--keep-and-hang"), root()});
    QVERIFY(writer.waitForStarted());
    // The line arrives only once keepUnsent() has finished in the writer, so the kill cannot come
    // too early.
    QVERIFY(writer.waitForReadyRead(20000));
    QCOMPARE(writer.readLine(), QByteArray("kept\n"));
    writer.kill(); // SIGKILL: no destructor, no close
    QVERIFY(writer.waitForFinished(10000));
    // Proves that the writer was killed and did not end by itself, which would have closed its
    // store in order.
    QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
    auto s = store();
    const QList<UnsentMessage> back = wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")));
    QCOMPARE(back, (QList<UnsentMessage>{unsent(QStringLiteral("k"), QStringLiteral("c-1"),
                                                QStringLiteral("conversation"), "kept bytes")}));
  }

  void hostileIdsAreOnlyBound() {
    auto s = store();
    // The quote would end an SQL string, the rest would empty the table, and the tail would climb
    // out of the folder. Used as client id and thread id at once, it passes through the insert,
    // the query and the naming of the copy.
    const QString id = QStringLiteral("x'); DELETE FROM unsent; --/../../etc");
    wait(s->keepUnsent(unsent(id, id, QStringLiteral("conversation"), "x")));
    wait(s->keepUnsent(unsent(QStringLiteral("b"))));
    QCOMPARE(clientIds(wait(s->unsent(QStringLiteral("conversation"), id))), QStringList{id});
    // Asked after the query for the odd id, so a DELETE let loose by that read would show here as
    // a missing b.
    QCOMPARE(clientIds(wait(s->unsent(QStringLiteral("conversation"), QStringLiteral("c-1")))), QStringList{"b"});
    // The id has 37 characters, so a name of 24 cannot contain it whole.
    for (const QString& f : filesIn(s->unsentFolder()))
      QCOMPARE(f.size(), 24); // hashed names only
  }
};

// The writer of aKilledWriterLosesNothing(), run as a second process and killed there.
static int keepAndHang(int argc, char** argv) {
  // Needed before the first wait(), which runs an event loop.
  QCoreApplication app(argc, argv);
  LocalStore s(kScope, QString::fromLocal8Bit(argv[2]));
  wait(s.keepUnsent(unsent(QStringLiteral("k"), QStringLiteral("c-1"), QStringLiteral("conversation"), "kept bytes")));
  std::printf("kept\n");
  // Output to a pipe is buffered in blocks. Without the flush the line would stay here, as exec()
  // does not return, and the parent would give up after 20 seconds.
  std::fflush(stdout);
  return app.exec(); // until killed
}

// Written out instead of using a QTEST macro because the flag must be caught before qExec() parses
// the arguments and rejects it as unknown. The three arguments are the program, the flag and the
// root. Each branch makes its own QCoreApplication, since a process may have only one.
int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--keep-and-hang") == 0)
    return keepAndHang(argc, argv);
  QCoreApplication app(argc, argv);
  LocalStoreUnsentTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_local_store_unsent.moc"
