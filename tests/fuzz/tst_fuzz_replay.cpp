/*
 * Replays stored inputs through the registered fuzz targets as an ordinary Qt test. The data
 * function turns the files under corpus and regressions into rows of target name and path, and the
 * test looks the target up in the same registry and feeds it the file's bytes. A separate check
 * demands seeds for the registered targets.
 */
#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Runs every kept input (seed corpus and regressions) through its fuzz target's checks.
class FuzzReplay : public QObject {
  Q_OBJECT
private slots:
  void replay_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    const QDir root(QStringLiteral(VANTIK_SOURCE_DIR "/tests/fuzz"));
    int rows = 0;
    for (const auto& [name, entry] : Fuzz::registry()) {
      const QString target = QString::fromStdString(name);
      for (const QString& kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
        const QDir dir(root.filePath(kind + QLatin1Char('/') + target));
        // A directory that does not exist lists no files, so a target without regressions simply
        // adds no rows.
        for (const QString& file : dir.entryList(QDir::Files, QDir::Name)) {
          const QString path = dir.filePath(file);
          QTest::newRow(qPrintable(target + QLatin1Char('/') + kind + QLatin1Char('/') + file)) << target << path;
          ++rows;
        }
      }
    }
    // The empty target name is a marker that replay() turns into a failure, so a run that found no
    // files cannot pass.
    if (rows == 0)
      QTest::newRow("none") << QString() << QString();
  }

  void replay() {
    QFETCH(QString, target);
    QFETCH(QString, path);
    if (target.isEmpty())
      QFAIL("no kept fuzz inputs found");
    const auto entry = Fuzz::registry().at(target.toStdString());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The checks abort on a violation; reaching the end is the pass.
    QCOMPARE(entry(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())), 0);
  }

  // Looks in corpus alone: a newly registered target fails here until it has a seed there, even if
  // it has regressions.
  void everyTargetHasSeeds() {
    const QDir root(QStringLiteral(VANTIK_SOURCE_DIR "/tests/fuzz/corpus"));
    for (const auto& [name, entry] : Fuzz::registry())
      QVERIFY2(!QDir(root.filePath(QString::fromStdString(name))).entryList(QDir::Files).isEmpty(), name.c_str());
  }
};

QTEST_GUILESS_MAIN(FuzzReplay)
#include "tst_fuzz_replay.moc"
