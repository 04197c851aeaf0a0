/*
 * Checks which permission bits a LocalStore leaves on its folders and database files, reading them
 * back with lstat. One data-driven test runs twice, first with nothing on disk and then with the
 * user's folder already there at 0755, and each run gets a new temporary folder. The umask set at
 * the start decides what a plain create yields, so the test can confirm the open mode first and
 * then see a store call tighten it.
 */
#include "Core/Cache/LocalStore.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
  struct stat st {};
  // -1 matches none of the expected modes, so a missing path fails the comparison.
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

} // namespace

// The store's files on disk: who may read them.
class LocalStoreFilesTest : public QObject {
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
    // In the other row mkpath() has already made root() under the umask, so its mode is checked
    // only here.
    if (!olderFolder)
      QCOMPARE(modeOf(root()), 0700);
    QCOMPARE(modeOf(userFolder), 0700);
    // Checked while s is open, because SQLite deletes -wal and -shm when the last connection
    // closes.
    for (const char* suffix : {"", "-wal", "-shm"})
      QVERIFY2(modeOf(s.url() + QLatin1String(suffix)) == 0600, suffix);

    // A damaged file is replaced by a database of the user's own.
    LocalStore damaged({QStringLiteral("user-1"), QStringLiteral("ws-2")}, root());
    QFile garbage(damaged.url());
    QVERIFY(garbage.open(QIODevice::WriteOnly));
    // A run of 'z' lacks SQLite's file header, so this is no database.
    garbage.write(QByteArray(8192, 'z'));
    garbage.close();
    QCOMPARE(modeOf(damaged.url()), 0644);
    QCOMPARE(QCoro::waitFor(damaged.stats()), LocalStore::Stats{});
    QCOMPARE(modeOf(damaged.url()), 0600);
  }
};

QTEST_GUILESS_MAIN(LocalStoreFilesTest)
#include "tst_local_store_files.moc"
