/*
 * Checks the permission bits that the log, file cache, temporary folder and preferences code leave
 * on disk. A data row names a producer and the modes expected below a scratch folder. The test
 * points the XDG variables into that folder, runs the producer, then compares the mode of every
 * listed path. The variables must be set before the producer runs, and they are restored when the
 * test function returns.
 */
#include "Services/FileCache.h"
#include "Services/Log.h"
#include "Services/Paths.h"
#include "Services/Preferences.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link is not followed. A missing path gives -1,
  // which equals no expected mode.
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return int(st.st_mode & 07777);
}

// Sets an environment variable for the life of the object.
class EnvScope {
public:
  // The old value and whether it existed are read before the body changes the variable. The name
  // is kept as a bare pointer, so it must outlive the object; string literals do.
  EnvScope(const char* name, const QByteArray& value)
      : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
    // A null array unsets the variable, while an empty but non-null one sets it to an empty
    // string.
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  }
  ~EnvScope() {
    if (had_)
      qputenv(name_, saved_);
    else
      qunsetenv(name_);
  }

private:
  const char* name_;
  QByteArray saved_;
  // Tells an unset variable from an empty one, since qgetenv gives an empty array for both.
  bool had_;
};

using Modes = QMap<QString, int>; // path below the scratch folder -> mode

} // namespace

// What the services write on disk is for the user alone, whatever the umask allows.
class FileModesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> scratch_;
  QString at(const QString& relative) const { return scratch_->path() + QLatin1Char('/') + relative; }

private Q_SLOTS:
  void initTestCase() { ::umask(022); } // the usual default: new files 0644, folders 0755

  // Runs before every data row too, so no row sees folders that another one created.
  void init() {
    scratch_ = std::make_unique<QTemporaryDir>();
    QVERIFY(scratch_->isValid());
  }

  void onlyTheUserCanRead_data() {
    QTest::addColumn<QString>("producer");
    QTest::addColumn<Modes>("expected");
    QTest::newRow("log in a state folder that does not exist yet")
        << "log" << Modes{{"state", 0700}, {"state/VANTIK", 0700}, {"state/VANTIK/vantik.log", 0600}};
    // The folder is tightened to 0700 but the existing file keeps 0644: the closed folder already
    // keeps other users out.
    QTest::newRow("log folder left open by an older version")
        << "old log" << Modes{{"state/VANTIK", 0700}, {"state/VANTIK/vantik.log", 0644}};
    QTest::newRow("file cache")
        << "file cache"
        << Modes{{"cache/Vantik", 0700},
                 {"cache/Vantik/Files", 0700},
                 {"cache/Vantik/Files/00000000-0000-4000-8000-000000000001.bin", 0600},
                 {"cache/Vantik/Files/k-" +
                      QString::fromLatin1(QCryptographicHash::hash("key", QCryptographicHash::Sha256).toHex()) + ".bin",
                  0600}};
    QTest::newRow("temporary folder in the runtime folder") << "runtime temp" << Modes{{"run/VANTIK", 0700}};
    QTest::newRow("temporary folder without a runtime folder")
        << "cache temp" << Modes{{"cache/Vantik", 0700}, {"cache/Vantik/tmp", 0700}};
    QTest::newRow("preferences folder") << "preferences" << Modes{{"config/Vantik", 0700}};
  }
  void onlyTheUserCanRead() {
    QFETCH(QString, producer);
    QFETCH(Modes, expected);
    QVERIFY(QDir().mkpath(at("run")));
    QVERIFY(QFile::setPermissions(at("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    QVERIFY(QDir().mkpath(at("config")));
    EnvScope state("XDG_STATE_HOME", at("state").toUtf8());
    EnvScope cache("XDG_CACHE_HOME", at("cache").toUtf8());
    EnvScope config("XDG_CONFIG_HOME", at("config").toUtf8());
    // The "cache temp" row runs with the variable unset, which makes the temporary folder fall
    // back to the cache folder.
    EnvScope runtime("XDG_RUNTIME_DIR", producer == QLatin1String("cache temp") ? QByteArray() : at("run").toUtf8());

    if (producer == QLatin1String("log")) {
      Log::write(QStringLiteral("[test] private"));
      Log::flush();
    } else if (producer == QLatin1String("old log")) {
      // Folder and file as an older version left them.
      QVERIFY(QDir().mkpath(at("state/VANTIK")));
      QFile old(at("state/VANTIK/vantik.log"));
      QVERIFY(old.open(QIODevice::WriteOnly));
      old.close();
      // Proves the starting point is really open, so that 0700 afterwards can only come from the
      // log code.
      QCOMPARE(modeOf(at("state/VANTIK")), 0755);
      Log::write(QStringLiteral("[test] private"));
      Log::flush();
    } else if (producer == QLatin1String("file cache")) {
      FileCache::write(QStringLiteral("00000000-0000-4000-8000-000000000001"), "bytes");
      FileCache::writeKey(QStringLiteral("key"), "bytes");
    } else if (producer == QLatin1String("runtime temp") || producer == QLatin1String("cache temp")) {
      // QMap sorts its keys, so the last one is the deepest folder: "cache/Vantik/tmp" comes after
      // "cache/Vantik".
      QCOMPARE(Paths::tempFolder(), at(expected.lastKey()));
    } else if (producer == QLatin1String("preferences")) {
      AppSettings{}.save();
      QVERIFY(QFile::exists(at("config/Vantik/Vantik.conf")));
    }

    for (auto it = expected.begin(); it != expected.end(); ++it)
      QVERIFY2(modeOf(at(it.key())) == it.value(),
               qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(modeOf(at(it.key())), 0, 8)));
  }

  void privateFolderOverAFile() {
    QFile blocker(at("file"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // A regular file in the way must give false, both as the folder itself and as a parent of it.
    QVERIFY(!Paths::makePrivateFolder(at("file")));
    QVERIFY(!Paths::makePrivateFolder(at("file/below")));
    QVERIFY(Paths::makePrivateFolder(at("a/b/c")));
    // Parents created on the way get the private mode as well, not just the last folder.
    QCOMPARE(modeOf(at("a")), 0700);
    QCOMPARE(modeOf(at("a/b/c")), 0700);
  }
};

QTEST_GUILESS_MAIN(FileModesTest)
#include "tst_file_modes.moc"
