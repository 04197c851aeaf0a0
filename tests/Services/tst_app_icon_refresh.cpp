/*
 * Checks that the refresh callback runs once per distinct build string: the stored value decides,
 * and it moves to the new build when the callback has run. Each test gets its own settings file in
 * a temporary folder, so nothing carries over.
 */
#include "Services/AppIconRefresh.h"

#include <QTemporaryDir>
#include <QTest>

class AppIconRefreshTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void oncePerBuild() {
    QTemporaryDir dir;
    QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
    int applied = 0;
    const auto apply = [&] { ++applied; };
    QVERIFY(AppIconRefresh::afterUpdate(defaults, "41", apply)); // first launch ever
    QCOMPARE(defaults.value("iconRefreshedForBuild").toString(), QStringLiteral("41"));
    QVERIFY(!AppIconRefresh::afterUpdate(defaults, "41", apply)); // same build again
    QCOMPARE(applied, 1);
    QVERIFY(AppIconRefresh::afterUpdate(defaults, "42", apply)); // an update
    QCOMPARE(applied, 2);
    QCOMPARE(defaults.value("iconRefreshedForBuild").toString(), QStringLiteral("42"));
  }

  void noVersionDoesNothing() {
    QTemporaryDir dir;
    QSettings defaults(dir.filePath("defaults.ini"), QSettings::IniFormat);
    int applied = 0;
    // A null version must return false and leave the key unwritten, so a later launch with a
    // version still counts as new.
    QVERIFY(!AppIconRefresh::afterUpdate(defaults, QString(), [&] { ++applied; }));
    QCOMPARE(applied, 0);
    QVERIFY(!defaults.contains("iconRefreshedForBuild"));
  }
};

QTEST_GUILESS_MAIN(AppIconRefreshTest)
#include "tst_app_icon_refresh.moc"
