/*
 * Checks where the log lives, how its lines look, when the file starts afresh and that a failing
 * write goes unnoticed by the caller. Lines reach the disk after write() returns, so a test calls
 * flush() before it looks at the file or changes it, or reads the text through the shared test
 * helper.
 */
#include "Services/Log.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

class LogTest : public QObject {
  Q_OBJECT

  static void resetFile(qint64 size) {
    // Lines still pending from an earlier test would otherwise land in the file after it was
    // truncated and spoil its size.
    Log::flush();
    QFile f(Log::filePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (size > 0)
      QVERIFY(f.write(QByteArray(size, 'x')) == size);
  }

private Q_SLOTS:
  void placeAndFormat() {
    QFile::remove(Log::filePath());
    // With the folder gone too, the write has to create both the folder and the file.
    QDir(Log::folder()).removeRecursively();
    Log::write(QStringLiteral("[sync] reconcile start"));
    const QString text = testing::readLog();
    QCOMPARE(Log::filePath(), qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/VANTIK/vantik.log"));
    static const QRegularExpression line(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ \\[sync\\] reconcile start\\n$"));
    QVERIFY2(line.match(text).hasMatch(), qPrintable(text));
  }

  void emptyAndMultilineMessages() {
    resetFile(0);
    Log::write(QString());
    Log::write(QStringLiteral("one\ntwo"));
    const QStringList lines = testing::readLog().split(QLatin1Char('\n'));
    QCOMPARE(lines.size(), 4); // "<stamp> ", "<stamp> one", "two", ""
    // The stamp, such as 2024-01-02T03:04:05Z, takes 20 characters and the space makes 21, even
    // with no message.
    QVERIFY(lines[0].endsWith(QLatin1Char(' ')) && lines[0].size() == 21);
    QVERIFY(lines[1].endsWith(QStringLiteral(" one")));
    // Only the first line of a message is stamped; the continuation follows bare.
    QCOMPARE(lines[2], QStringLiteral("two"));
  }

  void callOrderAcrossManyWrites() {
    resetFile(0);
    for (int i = 0; i < 500; ++i)
      Log::write(QString::number(i));
    const QStringList lines = testing::readLog().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 500);
    // The number at the end of each line shows that nothing was lost, repeated or reordered.
    for (int i = 0; i < 500; ++i)
      QVERIFY(lines[i].endsWith(QLatin1Char(' ') + QString::number(i)));
  }

  void resetBoundary_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("reset");
    QTest::newRow("exactly the limit is appended to") << qint64(2'000'000) << false;
    QTest::newRow("one byte over starts a new file") << qint64(2'000'001) << true;
  }
  void resetBoundary() {
    QFETCH(qint64, size);
    QFETCH(bool, reset);
    resetFile(size);
    Log::write(QStringLiteral("next"));
    Log::flush();
    const qint64 after = QFileInfo(Log::filePath()).size();
    // Stamp, space, "next" and newline: 26 bytes. A file of 2,000,000 bytes grows to 2,000,026,
    // while one of 2,000,001 is replaced and ends at 26.
    const qint64 lineLength = 20 + 1 + 4 + 1;
    QCOMPARE(after, reset ? lineLength : size + lineLength);
  }

  void deletedFileIsRecreated() {
    Log::write(QStringLiteral("a"));
    Log::flush();
    // A writer that kept the old file open would go on writing to the removed file, and "b" would
    // not appear at the path.
    QVERIFY(QFile::remove(Log::filePath()));
    Log::write(QStringLiteral("b"));
    QVERIFY(testing::readLog().endsWith(QStringLiteral(" b\n")));
  }

  void unwritableFolderIsSilent() {
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    QFile blocker(QDir::tempPath() + QStringLiteral("/vantik-log-blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("XDG_STATE_HOME", blocker.fileName().toUtf8()); // a file where the folder should be
    Log::write(QStringLiteral("lost"));
    // The flush makes the failing write happen while the variable still points at the blocker.
    Log::flush();
    qputenv("XDG_STATE_HOME", saved);
    blocker.remove();
    // One failure must not disable the log: the next write goes to the restored folder.
    Log::write(QStringLiteral("after"));
    QVERIFY(testing::readLog().endsWith(QStringLiteral(" after\n")));
  }
};

QTEST_GUILESS_MAIN(LogTest)
#include "tst_log.moc"
