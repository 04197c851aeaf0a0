/*
 * Tests the on-disk cache against a real folder: which ids and keys become files, how reads and
 * writes behave, and which entries a trim removes. Trim order depends on modification times, so
 * the tests set them by hand and then look at the surviving files and the log lines. State is
 * shared through the folder, the log and two test hooks, and init() resets it before each test.
 * The program also starts itself as a child process, with main() choosing the role from the
 * arguments, to get a killed writer and a fresh opening of the cache.
 */
#include "Services/FileCache.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sets a file's modification time to `seconds` after 2020-01-01, so tests control the order.
void setAge(const QString& path, qint64 seconds) {
  const struct timespec t = {1577836800 + seconds, 0};
  const struct timespec times[2] = {t, t};
  // A failed QVERIFY here returns only from this helper; the calling test runs on, though it is
  // marked as failed.
  QVERIFY(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW) == 0);
}

// Gives nanoseconds since the epoch, or -1 when the file can't be examined. lstat makes a link
// report its own time, matching what setAge() sets.
qint64 mtimeNs(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// The number is padded to twelve digits to keep the UUID shape: 7 ends in 000000000007.
QString idFor(int i) { return QStringLiteral("00000000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0')); }

// Lists hidden and system files as well, so a count taken from this also catches a temporary that
// a write left behind.
QStringList names() {
  QStringList out = QDir(FileCache::folder()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  return out;
}

// The folder's entries in the file system's own order, as the trim sees them.
QStringList listingOrder() {
  QStringList out;
  QDirIterator it(FileCache::folder(), QDir::Files | QDir::Hidden | QDir::System);
  while (it.hasNext()) {
    it.next();
    out << it.fileName();
  }
  return out;
}

} // namespace

class FileCacheTest : public QObject {
  Q_OBJECT

  qsizetype logMark_ = 0;
  QString logSince() const { return testing::readLog().mid(logMark_); }

private Q_SLOTS:
  void init() {
    // The hook and the injected error outlive a test that set them, so they are reset first. The
    // log mark is taken last to leave out whatever clear() logs.
    FileCache::setAfterTrimListing({});
    FileCache::setInjectedWriteError(0);
    FileCache::clear();
    logMark_ = testing::readLog().size();
  }

  void folderPlace() {
    // With the folder deleted, the folder() call below has to create it again, not just return the
    // path.
    QDir(FileCache::folder()).removeRecursively();
    QCOMPARE(FileCache::folder(), qEnvironmentVariable("XDG_CACHE_HOME") + QStringLiteral("/Vantik/Files"));
    QVERIFY(QFileInfo(FileCache::folder()).isDir());
    const FileCache::Usage u = FileCache::measure();
    QCOMPARE(u.bytes, 0);
    QCOMPARE(u.count, 0);
  }

  void idRules_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("stored");
    const QByteArray bytes("abc");
    QTest::newRow("uuid") << QStringLiteral("6f1c2a9e-0b7d-4c3e-9a51-1d2e3f4a5b6c") << bytes << true;
    QTest::newRow("empty data") << QStringLiteral("6f1c2a9e-0b7d-4c3e-9a51-1d2e3f4a5b6c") << QByteArray() << false;
    QTest::newRow("not a uuid") << QStringLiteral("attachment-1") << bytes << false;
    QTest::newRow("path") << QStringLiteral("../../etc/passwd") << bytes << false;
    QTest::newRow("braced uuid") << QStringLiteral("{6f1c2a9e-0b7d-4c3e-9a51-1d2e3f4a5b6c}") << bytes << false;
    QTest::newRow("uuid with slash") << QStringLiteral("6f1c2a9e-0b7d-4c3e-9a51/1d2e3f4a5b6c") << bytes << false;
    QTest::newRow("empty") << QString() << bytes << false;
  }
  void idRules() {
    QFETCH(QString, id);
    QFETCH(QByteArray, data);
    QFETCH(bool, stored);
    FileCache::write(id, data);
    QCOMPARE(names().size(), stored ? 1 : 0);
    // For a rejected id, the read must come back empty and the remove below must do no harm, as
    // with an id that was never stored.
    QCOMPARE(FileCache::read(id).has_value(), stored);
    if (stored)
      QCOMPARE(*FileCache::read(id), data);
    FileCache::remove(id);
    QCOMPARE(names().size(), 0);
  }

  void idCaseAndName() {
    const QString upper = QStringLiteral("6F1C2A9E-0B7D-4C3E-9A51-1D2E3F4A5B6C");
    FileCache::write(upper, "bytes");
    // Ids are lowered before they become file names, so both spellings reach one entry. Keys
    // behave differently: there case matters, as keyEntries() shows.
    QCOMPARE(names(), QStringList{upper.toLower() + QStringLiteral(".bin")});
    QCOMPARE(FileCache::read(upper.toLower()), std::optional<QByteArray>("bytes"));
    FileCache::remove(upper.toLower());
    QVERIFY(names().isEmpty());
  }

  void keyEntries() {
    const QString key = QStringLiteral("https://cdn.example/Avatar.png?s=2");
    // A key can hold characters that don't belong in a file name, so the name is built from its
    // SHA-256 digest, with a prefix that sets it apart from id entries.
    const QString expected =
        FileCache::folder() + QStringLiteral("/k-") +
        QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex()) +
        QStringLiteral(".bin");
    QCOMPARE(FileCache::path(key), expected);
    QVERIFY(FileCache::path(key) != FileCache::path(key.toLower()));
    FileCache::writeKey(key, "one");
    FileCache::writeKey(key.toLower(), "two");
    FileCache::writeKey(QStringLiteral("empty"), QByteArray());
    QCOMPARE(FileCache::readKey(key), std::optional<QByteArray>("one"));
    QCOMPARE(FileCache::readKey(key.toLower()), std::optional<QByteArray>("two"));
    // Three writes but two files: empty data is not stored.
    QCOMPARE(names().size(), 2);
    FileCache::writeKey(key, "three"); // replaces atomically, no temporary left behind
    QCOMPARE(FileCache::readKey(key), std::optional<QByteArray>("three"));
    QCOMPARE(names().size(), 2);
    FileCache::removeKey(key);
    QVERIFY(!FileCache::readKey(key));
    FileCache::removeKey(QStringLiteral("never stored"));
  }

  // A file of zero bytes at an entry's path reads as absent, just like a missing file, so callers
  // never receive an empty value as a hit.
  void emptyFileIsAMiss() {
    const QString p = FileCache::path(QStringLiteral("k"));
    QFile f(p);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QVERIFY(!FileCache::readAt(p));
    QVERIFY(!FileCache::readAt(FileCache::folder() + QStringLiteral("/missing.bin")));
  }

  void readMovesModificationTime() {
    FileCache::writeKey(QStringLiteral("a"), "aaaa");
    const QString p = FileCache::path(QStringLiteral("a"));
    setAge(p, 0);
    const qint64 before = mtimeNs(p);
    QVERIFY(FileCache::readKey(QStringLiteral("a")));
    // Reading moves the time from 2020 to well over a day later. That turns the trim's
    // oldest-first order into least recently used.
    QVERIFY(mtimeNs(p) > before + qint64(86400) * 1'000'000'000);
  }

  void otherWriteFailure() {
    // The parent folder does not exist, so the failure has nothing to do with space and must give
    // the general log line.
    FileCache::writeTo("x", FileCache::folder() + QStringLiteral("/no-such-folder/file.bin"));
    QVERIFY(logSince().contains(QStringLiteral("[files] write failed\n")));
    QVERIFY(!logSince().contains(QStringLiteral("disk full")));
  }

  // Four files of 100 bytes with ages 1..4 (a is the oldest).
  void trimLimits_data() {
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("trimTo");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("line");
    const QStringList all{"a", "b", "c", "d"};
    QTest::newRow("exactly the limit: untouched") << qint64(400) << qint64(100) << all << QString();
    // 400 bytes exceed 399, so removal starts with the oldest: 300 is still above 250, 200 is not,
    // and a and b are gone. Passing the limit starts a trim, but the target decides where it
    // stops.
    QTest::newRow("one byte over: down to the target")
        << qint64(399) << qint64(250) << QStringList{"c", "d"} << QStringLiteral("[files] trimmed 2 files");
    QTest::newRow("target met exactly") << qint64(399) << qint64(300) << QStringList{"b", "c", "d"}
                                        << QStringLiteral("[files] trimmed 1 files");
    QTest::newRow("target zero empties") << qint64(0) << qint64(0) << QStringList{}
                                         << QStringLiteral("[files] trimmed 4 files");
  }
  void trimLimits() {
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, trimTo);
    QFETCH(QStringList, left);
    QFETCH(QString, line);
    const QStringList keys{"a", "b", "c", "d"};
    for (int i = 0; i < keys.size(); ++i) {
      FileCache::writeKey(keys[i], QByteArray(100, 'x'));
      setAge(FileCache::path(keys[i]), i + 1);
    }
    FileCache::trim(maxBytes, trimTo);
    QStringList present;
    for (const QString& k : keys)
      if (QFileInfo::exists(FileCache::path(k)))
        present << k;
    QCOMPARE(present, left);
    // An untouched cache logs nothing; a trim that started logs its count.
    if (line.isEmpty())
      QVERIFY(!logSince().contains(QStringLiteral("[files] trimmed")));
    else
      QVERIFY2(logSince().contains(line + QLatin1Char('\n')), qPrintable(logSince()));
  }

  void equalDatesGoInListingOrder() {
    for (int i = 0; i < 6; ++i) {
      FileCache::write(idFor(i), QByteArray(10, 'x'));
      setAge(FileCache::folder() + QLatin1Char('/') + idFor(i) + QStringLiteral(".bin"), 100);
    }
    // Taken before the trim, since afterwards the removed names could no longer be placed.
    const QStringList order = listingOrder();
    // The total of 60 is over 59 and falls through 50 and 40 to 30, so the first three listed go.
    // The rest are sorted because names() returns them by name.
    FileCache::trim(59, 30); // 60 bytes: three go
    QCOMPARE(names(), [&] {
      QStringList rest = order.mid(3);
      rest.sort();
      return rest;
    }());
  }

  void readDuringTrimKeepsEntry() {
    const QStringList keys{"a", "b", "c"};
    for (int i = 0; i < keys.size(); ++i) {
      FileCache::writeKey(keys[i], QByteArray(100, 'x'));
      setAge(FileCache::path(keys[i]), i + 1);
    }
    // The hook runs between the listing and the removals. Reading a there changes its time after
    // the trim has noted the old one, so the trim has to notice the change before it deletes.
    FileCache::setAfterTrimListing([] { QVERIFY(FileCache::readKey(QStringLiteral("a"))); });
    // The total is 300; skipping a frees nothing, so the trim goes on to b, reaches 200 and stops
    // before c.
    FileCache::trim(250, 200); // would remove a only; a was read after the listing, so b goes
    QVERIFY(QFileInfo::exists(FileCache::path(QStringLiteral("a"))));
    QVERIFY(!QFileInfo::exists(FileCache::path(QStringLiteral("b"))));
    QVERIFY(QFileInfo::exists(FileCache::path(QStringLiteral("c"))));
    QVERIFY(logSince().contains(QStringLiteral("[files] trimmed 1 files\n")));

    // Every candidate read: nothing goes and the line says 0.
    logMark_ = testing::readLog().size();
    FileCache::setAfterTrimListing([&] {
      for (const QString& k : {QStringLiteral("a"), QStringLiteral("c")})
        QVERIFY(FileCache::readKey(k));
    });
    FileCache::trim(0, 0);
    QVERIFY(QFileInfo::exists(FileCache::path(QStringLiteral("a"))));
    QVERIFY(QFileInfo::exists(FileCache::path(QStringLiteral("c"))));
    QVERIFY(logSince().contains(QStringLiteral("[files] trimmed 0 files\n")));
  }

  void backgroundTrimUnderTheBudget() {
    FileCache::writeKey(QStringLiteral("a"), "a");
    FileCache::trimInBackground();
    // The trim runs elsewhere, so without this wait the checks could pass before it had done
    // anything.
    FileCache::waitForUpkeep();
    QVERIFY(FileCache::readKey(QStringLiteral("a")));
    QVERIFY(!logSince().contains(QStringLiteral("[files] trimmed")));
  }

  void clearDoesNotFollowLinks() {
    QTemporaryDir outside;
    QVERIFY(outside.isValid());
    QFile keep(outside.filePath(QStringLiteral("keep.txt")));
    QVERIFY(keep.open(QIODevice::WriteOnly));
    keep.write("precious");
    keep.close();
    FileCache::writeKey(QStringLiteral("a"), "a");
    const QString dirLink = FileCache::folder() + QStringLiteral("/linked-dir");
    // Named like a real entry, so remove() accepts the id and meets a link where it expects a
    // file.
    const QString fileLink = FileCache::folder() + QLatin1Char('/') + idFor(7) + QStringLiteral(".bin");
    QVERIFY(QFile::link(outside.path(), dirLink));
    QVERIFY(QFile::link(keep.fileName(), fileLink));
    FileCache::remove(idFor(7)); // unlinks the link, never the target
    QVERIFY(!QFileInfo(fileLink).isSymLink());
    QVERIFY(QFileInfo::exists(keep.fileName()));
    FileCache::clear();
    // Entries of each kind are listed, including links to folders and broken links, so a link that
    // clear() skipped would show up.
    QVERIFY(QDir(FileCache::folder())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                .isEmpty());
    QVERIFY(QFileInfo::exists(keep.fileName()));
    QFile again(keep.fileName());
    QVERIFY(again.open(QIODevice::ReadOnly));
    // The content is compared too, because a target that was emptied through the link would still
    // exist.
    QCOMPARE(again.readAll(), QByteArray("precious"));
  }

  // Temporaries of writes in progress: one of a writer that was killed, one of a live writer
  // (another instance holding its lock).
  void temporariesAreNeverEntriesAndStaleOnesGoAtOpening() {
#if defined(__SANITIZE_THREAD__)
    // After a fork the sanitizer loses track of the upkeep thread's waits and reports the
    // next clear() as a race.
    QSKIP("starts processes");
#endif
    FileCache::writeKey(QStringLiteral("a"), QByteArray(100, 'a'));
    const QString entry = FileCache::path(QStringLiteral("a"));
    const QString stale = entry + QStringLiteral(".tmp-1f2e3d4c5b6a7988");
    const QString live = FileCache::path(QStringLiteral("b")) + QStringLiteral(".tmp-00aa11bb22cc33dd");
    // The ending after .tmp- is not hexadecimal like the two above, so this one must count as an
    // ordinary entry.
    const QString notTemporary = FileCache::folder() + QStringLiteral("/notes.tmp-later");

    QProcess writer;
    writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--write-and-hang"), stale});
    // The child prints its line only after locking and writing, so once it arrives the file is
    // there to be abandoned.
    QVERIFY(writer.waitForReadyRead(10000));
    QCOMPARE(writer.readLine(), QByteArray("writing\n"));
    writer.kill();
    // The lock goes when the process dies; waiting for that makes the file truly ownerless before
    // the cache looks at it.
    QVERIFY(writer.waitForFinished(10000));
    QCOMPARE(QFileInfo(stale).size(), 4096);

    const int liveFd = ::open(QFile::encodeName(live).constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    QVERIFY(liveFd >= 0);
    auto closeLive = qScopeGuard([&] { ::close(liveFd); });
    // The lock belongs to this open descriptor and lasts until closeLive runs, which is how
    // another process can tell that the writer is alive.
    QVERIFY(::flock(liveFd, LOCK_EX) == 0);
    QVERIFY(::write(liveFd, "partial", 7) == 7);
    QFile other(notTemporary);
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write(QByteArray(10, 'n'));
    other.close();

    // Neither counts nor is ever trimmed.
    const FileCache::Usage usage = FileCache::measure();
    // The entry of 100 bytes and the note of 10 make 110; the two temporaries add neither to the
    // count nor to the size.
    QCOMPARE(usage.count, 2);
    QCOMPARE(usage.bytes, 110);
    FileCache::trim(0, 0);
    // Even the abandoned file survives a trim to zero: removing stale temporaries belongs to the
    // opening, not to the trim.
    QVERIFY(QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(live));
    QVERIFY(!QFileInfo::exists(entry));
    QVERIFY(!QFileInfo::exists(notTemporary));

    // A new process opens the cache: the killed writer's file goes, the live one stays.
    QProcess next;
    next.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--open-cache")});
    QVERIFY(next.waitForFinished(10000));
    QCOMPARE(next.exitCode(), 0);
    // Zero because the trim above already took both entries, and the live temporary is not
    // counted.
    QCOMPARE(next.readAllStandardOutput(), QByteArray("entries=0\n"));
    QVERIFY(!QFileInfo::exists(stale));
    QVERIFY(QFileInfo::exists(live));
  }

  // A real full disk: a 1 MiB tmpfs over the cache folder (needs the right to mount);
  // without that right the out-of-space error is injected into the write.
  void diskFullHalvesTheCache() {
    const QString folder = FileCache::folder();
    const bool mounted = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=1m") == 0;
    // Runs on early returns as well, so a failed check can't leave the mount or the injected error
    // in place for later tests. MNT_DETACH lets the unmount succeed while files are still open.
    auto unmount = qScopeGuard([&] {
      if (mounted)
        ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH);
      FileCache::setInjectedWriteError(0);
    });
    if (!mounted)
      qInfo("tmpfs not mountable here (%s); injecting ENOSPC", strerror(errno));
    const QStringList keys{"a", "b", "c", "d"};
    for (int i = 0; i < keys.size(); ++i) {
      FileCache::writeKey(keys[i], QByteArray(100 * 1024, 'x'));
      setAge(FileCache::path(keys[i]), i + 1);
    }
    QCOMPARE(FileCache::measure().bytes, 4 * 100 * 1024);
    // Injected only after the four entries are stored, since their writes have to succeed.
    if (!mounted)
      FileCache::setInjectedWriteError(ENOSPC);
    // With 400 KiB in use, 2 MiB can't fit on the 1 MiB disk. The failed write must drop its data
    // and start a trim to half of 409600 bytes, which is 204800 or two files, so a and b go.
    FileCache::writeKey(QStringLiteral("big"), QByteArray(2 * 1024 * 1024, 'y'));
    FileCache::setInjectedWriteError(0);
    // The trim is background work, so its log line and the file count are settled only after this.
    FileCache::waitForUpkeep();
    QVERIFY(!QFileInfo::exists(FileCache::path(QStringLiteral("big"))));
    const QString log = logSince();
    QVERIFY2(log.contains(QStringLiteral("[files] disk full, not cached\n")), qPrintable(log));
    QVERIFY2(log.contains(QStringLiteral("[files] trimmed 2 files\n")), qPrintable(log));
    QVERIFY(log.indexOf(QStringLiteral("disk full")) < log.indexOf(QStringLiteral("trimmed")));
    QCOMPARE(names().size(), 2); // no temporary file left behind either
    QVERIFY(FileCache::readKey(QStringLiteral("c")));
    QVERIFY(FileCache::readKey(QStringLiteral("d")));
  }
};

// A writer that is killed in the middle of its write, as writeTo() would leave it.
static int writeAndHang(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // The exit codes tell the failures apart: 1 for opening or locking, 2 for a short write.
  if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
    return 1;
  const QByteArray part(4096, 'p');
  if (::write(fd, part.constData(), size_t(part.size())) != part.size())
    return 2;
  std::printf("writing\n");
  // Standard output is a pipe here and therefore buffered; without the flush the parent would wait
  // for the line until its timeout.
  std::fflush(stdout);
  std::string line;
  // Blocks on input so that the process stays alive with the lock held until the parent kills it.
  std::getline(std::cin, line); // killed here
  return 0;
}

// The child roles are handled before any test object exists, and each needs an exact argument
// count, so ordinary test options fall through to qExec.
int main(int argc, char** argv) {
  if (argc == 3 && qstrcmp(argv[1], "--write-and-hang") == 0)
    return writeAndHang(argv[2]);
  if (argc == 2 && qstrcmp(argv[1], "--open-cache") == 0) {
    // Measuring is enough to open the cache, which is what clears out stale temporaries; the
    // printed count lets the parent check the result.
    std::printf("entries=%d\n", FileCache::measure().count);
    return 0;
  }
  QCoreApplication app(argc, argv);
  FileCacheTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_file_cache.moc"
