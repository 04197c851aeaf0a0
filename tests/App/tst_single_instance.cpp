// The real program started twice on one profile, on a private session bus: the second launch
// shows the first one's window and goes, one for another backend is refused, another profile
// runs beside it, and without a bus the profile's lock file still keeps a second copy out.
#include "App/SingleInstance.h"
#include "Services/Log.h"
#include "Services/Paths.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {
// Drives real processes and judges them from outside: by the bus name they own, the process number
// in the lock file, their exit code and error output, and the lines they add to the log. The
// launches inherit this test's environment, so the profile computed here is theirs too unless a
// case overrides it. A case on the shared bus first waits for the profile's name to be free,
// because the copy killed at the end of the case before may still hold it. It then waits for the
// first copy to own the name before starting a second, or the two would race. This limit bounds
// those waits.
constexpr int kStartMs = 120000;

// A loopback origin where nothing answers: the program never reaches a backend here.
QString deadOrigin() {
  // Listening without a port lets the system choose a free one, and the server closes on return,
  // which leaves the port without a listener.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

// Owns one running copy of the program: the constructor starts it without waiting for it to be
// ready, and the destructor kills it so that no copy outlives its case, even when a check fails
// early.
struct Launch {
  std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
  explicit Launch(const QStringList& arguments,
                  const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(VANTIK_PROGRAM), arguments);
  }
  ~Launch() {
    if (process->state() != QProcess::NotRunning) {
      process->kill();
      process->waitForFinished(kStartMs);
    }
  }
  // Call this before the event loop has noticed the exit, as the cases do: QProcess returns false
  // when it already knows that the process has ended.
  bool finished() { return process->waitForFinished(kStartMs); }
  QString errors() const { return QString::fromUtf8(process->readAllStandardError()); }
};

// The log keeps the lines of earlier cases, so callers compare a count from before a launch with
// one from after it. A log that cannot be opened counts as 0.
int shownLines() {
  Log::flush();
  QFile log(Log::filePath());
  if (!log.open(QIODevice::ReadOnly))
    return 0;
  return int(log.readAll().count("[app] shown for another launch"));
}

// The file's first line is read as a decimal process number; a missing file or a line that is no
// number gives 0.
qint64 lockOwner(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return 0;
  return file.readLine().trimmed().toLongLong();
}

bool nameOwned(const QString& profile) {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::busName(profile)).value();
}
} // namespace

class SingleInstanceTest : public QObject {
  Q_OBJECT

  QString origin;
  QString profile;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    origin = deadOrigin();
    profile = Paths::cacheFolder();
  }

  void aSecondLaunchShowsTheFirstAndGoes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no origin") << QStringList();
    // The added slash makes the text differ from the first launch's origin, yet it has to count as
    // the same backend.
    QTest::newRow("the same origin") << QStringList{QStringLiteral("--api-origin=") + origin + QStringLiteral("/")};
  }
  void aSecondLaunchShowsTheFirstAndGoes() {
    QFETCH(QStringList, arguments);
    QVERIFY(QTest::qWaitFor([&] { return !nameOwned(profile); }, kStartMs));
    Launch first({QStringLiteral("--api-origin=") + origin});
    QVERIFY(QTest::qWaitFor([&] { return nameOwned(profile); }, kStartMs));
    const int shown = shownLines();
    Launch second(arguments);
    QVERIFY(second.finished());
    QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
    QVERIFY2(second.process->exitCode() == 0, qPrintable(second.errors()));
    QVERIFY(QTest::qWaitFor([&] { return shownLines() == shown + 1; }, kStartMs));
    QCOMPARE(first.process->state(), QProcess::Running);
  }

  void aLaunchForAnotherBackendIsRefused() {
    QVERIFY(QTest::qWaitFor([&] { return !nameOwned(profile); }, kStartMs));
    Launch first({QStringLiteral("--api-origin=") + origin});
    QVERIFY(QTest::qWaitFor([&] { return nameOwned(profile); }, kStartMs));
    const int shown = shownLines();
    // The system may hand out the same port twice, so the host is changed as well and the two
    // origins always differ as text.
    const QString other = deadOrigin().replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost"));
    Launch second({QStringLiteral("--api-origin=") + other});
    QVERIFY(second.finished());
    QCOMPARE(second.process->exitStatus(), QProcess::NormalExit);
    QVERIFY(second.process->exitCode() != 0);
    // Reading empties the buffer, so the text is kept for the three checks and the failure
    // message.
    const QString errors = second.errors();
    QVERIFY2(errors.contains(QStringLiteral("already running")) && errors.contains(origin) && errors.contains(other),
             qPrintable(errors));
    QCOMPARE(shownLines(), shown);
    QCOMPARE(first.process->state(), QProcess::Running);
  }

  void anotherProfileRunsBesideIt() {
    QVERIFY(QTest::qWaitFor([&] { return !nameOwned(profile); }, kStartMs));
    Launch first({QStringLiteral("--api-origin=") + origin});
    QVERIFY(QTest::qWaitFor([&] { return nameOwned(profile); }, kStartMs));
    QTemporaryDir cache;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the cache folder differs; the bus stays the same, so both copies could meet there and
    // must not.
    env.insert(QStringLiteral("XDG_CACHE_HOME"), cache.path());
    Launch second({QStringLiteral("--api-origin=") + origin}, env);
    const QString otherProfile = cache.path() + QStringLiteral("/Vantik");
    // Stops early if the second copy exits, so that the next check reports its error output
    // instead of a timeout.
    QVERIFY(QTest::qWaitFor([&] { return nameOwned(otherProfile) || second.process->state() == QProcess::NotRunning; },
                            kStartMs));
    QVERIFY2(nameOwned(otherProfile), qPrintable(second.errors()));
    QCOMPARE(first.process->state(), QProcess::Running);
  }

  void withoutABusTheLockFileKeepsASecondCopyOut() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QTemporaryDir nowhere;
    // The folder is new and empty, so no socket exists at this address and connecting to a bus
    // fails.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + nowhere.path() + "/bus");
    Launch first({QStringLiteral("--api-origin=") + origin}, env);
    const QString lock = profile + QStringLiteral("/vantik.lock");
    // (A lock left by an earlier case's killed copy is taken over.)
    QVERIFY(QTest::qWaitFor([&] { return lockOwner(lock) == first.process->processId(); }, kStartMs));
    Launch second({QStringLiteral("--api-origin=") + origin}, env);
    QVERIFY(second.finished());
    QVERIFY(second.process->exitCode() != 0);
    QVERIFY2(second.errors().contains(QStringLiteral("already running")), qPrintable(second.errors()));
    QCOMPARE(first.process->state(), QProcess::Running);
    // Gone without tidying up: the next launch takes the profile over.
    first.process->kill();
    // Waits for the killed process to be reaped, so that its number in the lock file no longer
    // belongs to a live process when the third copy looks.
    QVERIFY(first.finished());
    Launch third({QStringLiteral("--api-origin=") + origin}, env);
    QVERIFY(QTest::qWaitFor([&] { return lockOwner(lock) == third.process->processId(); }, kStartMs));
    QCOMPARE(third.process->state(), QProcess::Running);
  }
};

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
