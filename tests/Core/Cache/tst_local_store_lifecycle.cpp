#include "Core/Cache/LocalStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return int(st.st_mode & 07777);
}

Message message(int i) {
  Message m;
  m.id = QStringLiteral("m%1").arg(i);
  m.body = QStringLiteral("hello");
  m.createdAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(i);
  return m;
}

QList<Message> messages(int count) {
  QList<Message> out;
  for (int i = 0; i < count; ++i)
    out << message(i);
  return out;
}

// A second connection to the file, as another process would hold it.
struct Raw {
  explicit Raw(const QString& path) { sqlite3_open(QFile::encodeName(path).constData(), &db); }
  ~Raw() { close(); }
  void close() {
    sqlite3_close_v2(db);
    db = nullptr;
  }
  bool exec(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
  QString text(const char* sql) {
    sqlite3_stmt* s = nullptr;
    QString v;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    sqlite3_finalize(s);
    return v;
  }
  sqlite3* db = nullptr;
};

} // namespace

// The store's life: who may read its files, and its end.
class LocalStoreLifecycleTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> dir_;
  QString root() const { return dir_->path() + QStringLiteral("/LocalStore"); }

private Q_SLOTS:
  void initTestCase() { ::umask(022); } // the usual default: new files 0644, folders 0755

  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }

  void databaseFilesAreTheUsers_data() {
    QTest::addColumn<bool>("olderFolder");
    QTest::newRow("new install") << false;
    QTest::newRow("user folder left open by an older version") << true;
  }
  void databaseFilesAreTheUsers() {
    QFETCH(bool, olderFolder);
    LocalStore s({QStringLiteral("user-1"), QStringLiteral("ws-1")}, root());
    const QString userFolder = QFileInfo(s.url()).path();
    if (olderFolder) {
      QVERIFY(QDir().mkpath(userFolder));
      QCOMPARE(modeOf(userFolder), 0755);
    }
    QCoro::waitFor(s.saveThread(QStringLiteral("c1"), {message(1), message(2)}, std::nullopt, std::nullopt));
    if (!olderFolder)
      QCOMPARE(modeOf(root()), 0700);
    QCOMPARE(modeOf(userFolder), 0700);
    for (const char* suffix : {"", "-wal", "-shm"})
      QVERIFY2(modeOf(s.url() + QLatin1String(suffix)) == 0600, suffix);

    // A damaged file is replaced by a database of the user's own.
    LocalStore damaged({QStringLiteral("user-1"), QStringLiteral("ws-2")}, root());
    QFile garbage(damaged.url());
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    garbage.write(QByteArray(8192, 'z'));
    garbage.close();
    QCOMPARE(modeOf(damaged.url()), 0644);
    QCOMPARE(QCoro::waitFor(damaged.stats()), LocalStore::Stats{});
    QCOMPARE(modeOf(damaged.url()), 0600);
  }

  // The write lock is held elsewhere, so the queued write waits inside SQLite's busy
  // time-out: destroying the store must not wait for it.
  void destroyingWithASlowWriteQueuedReturnsAtOnce() {
    auto s = std::make_unique<LocalStore>(LocalStore::Scope{QStringLiteral("user-1"), QStringLiteral("ws-1")}, root());
    const QString url = s->url();
    QCoro::waitFor(s->saveThread(QStringLiteral("c1"), {message(1)}, std::nullopt, std::nullopt));
    Raw other(url);
    QVERIFY(other.exec("BEGIN IMMEDIATE"));

    auto write = s->saveThread(QStringLiteral("c1"), messages(500), QStringLiteral("k"), std::nullopt);
    std::shared_ptr<const CachedThread> answer;
    bool answered = false;
    auto read = [](LocalStore* store, std::shared_ptr<const CachedThread>* out, bool* done) -> QCoro::Task<> {
      *out = co_await store->thread(QStringLiteral("c1"));
      *done = true;
    }(s.get(), &answer, &answered);

    s.reset();
    testing::settle();
    QVERIFY(!answered); // the queue is still held up behind the lock

    QVERIFY(other.exec("ROLLBACK"));
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 10000));
    // The write landed whole, and the caller waiting behind it got its answer.
    QVERIFY(answer);
    QCOMPARE(answer->messages.size(), 500);
    QCOMPARE(answer->cursor, std::optional<QString>(QStringLiteral("k")));

    // Then the store's thread closes its connection: the last one to go folds the WAL in.
    other.close();
    QVERIFY(QTest::qWaitFor([&] { return !QFileInfo::exists(url + QStringLiteral("-wal")); }, 10000));
    Raw check(url);
    QCOMPARE(check.text("PRAGMA quick_check"), QStringLiteral("ok"));
    QCOMPARE(check.text("SELECT COUNT(*) FROM messages"), QStringLiteral("500"));
    answer.reset(); // an answer may outlive the store's thread
  }
};

QTEST_GUILESS_MAIN(LocalStoreLifecycleTest)
#include "tst_local_store_lifecycle.moc"
