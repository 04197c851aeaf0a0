/*
 * Checks which API origins LaunchOptions::apply accepts, given as an argument or through the
 * environment, and that AppBrand::apiOrigin follows an accepted one and keeps the built-in one
 * otherwise. A last test starts the real program with a refused origin and looks at its exit code
 * and error text.
 */
#include "Core/Config/AppBrand.h"
#include "Core/Config/LaunchOptions.h"

#include <QProcess>
#include <QTest>
#include <QUrl>

// The origin given for a run: https anywhere, plain http only to this machine, so the
// session token never crosses a network in clear.
class LaunchOptionsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The override and the variable belong to the whole process, and a failed check leaves its test
  // early; resetting here keeps one row from reaching the next.
  void cleanup() {
    AppBrand::overrideApiOrigin(QUrl());
    qunsetenv("VANTIK_API_ORIGIN");
  }

  void apiOrigin_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https") << "https://api.example.com" << true;
    QTest::newRow("https with a port") << "https://api.example.com:8443" << true;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080" << true;
    QTest::newRow("http to 127.5.6.7") << "http://127.5.6.7" << true;
    QTest::newRow("http to localhost") << "http://localhost:1" << true;
    QTest::newRow("http to LOCALHOST") << "http://LOCALHOST" << true;
    QTest::newRow("http to ::1") << "http://[::1]:9" << true;
    QTest::newRow("http to another host") << "http://api.example.com" << false;
    QTest::newRow("http to a private network") << "http://192.168.1.2" << false;
    // The host must be judged as a whole: this one starts with a loopback address but is an
    // ordinary name.
    QTest::newRow("http to a name beginning like loopback") << "http://127.0.0.1.example.com" << false;
    QTest::newRow("http to a name ending in localhost") << "http://evil-localhost" << false;
    QTest::newRow("ws") << "ws://127.0.0.1" << false;
    QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    QTest::newRow("no host") << "https://" << false;
  }
  void apiOrigin() {
    QFETCH(QString, origin);
    QFETCH(bool, accepted);
    for (const bool fromEnvironment : {false, true}) {
      // Reset before reading builtIn, or the second pass would take the origin accepted in the
      // first for the built-in one.
      AppBrand::overrideApiOrigin(QUrl());
      const QUrl builtIn = AppBrand::apiOrigin();
      QString why;
      bool ok = false;
      if (fromEnvironment) {
        qputenv("VANTIK_API_ORIGIN", origin.toUtf8());
        ok = LaunchOptions::apply(std::nullopt, std::nullopt, &why);
        qunsetenv("VANTIK_API_ORIGIN");
      } else {
        ok = LaunchOptions::apply(origin, std::nullopt, &why);
      }
      QCOMPARE(ok, accepted);
      if (accepted) {
        QCOMPARE(AppBrand::apiOrigin(), QUrl(origin));
        continue;
      }
      // The message must quote the text as given, so the user sees which value was refused.
      QVERIFY2(why.contains(origin), qPrintable(why));
      QCOMPARE(AppBrand::apiOrigin(), builtIn);
    }
  }

  void theApplicationRefusesPlainHttpToAnotherHost() {
#ifndef VANTIK_APP
    QSKIP("built without the application");
#else
    QProcess app;
    // Keeps error output apart, so the text read below can't have come from standard output.
    app.setProcessChannelMode(QProcess::SeparateChannels);
    app.start(QStringLiteral(VANTIK_APP), {QStringLiteral("--api-origin=http://api.example.com")});
    QVERIFY(app.waitForFinished(30000));
    QCOMPARE(app.exitStatus(), QProcess::NormalExit);
    // A normal exit with code 2 tells a deliberate refusal from a crash.
    QCOMPARE(app.exitCode(), 2);
    const QByteArray said = app.readAllStandardError();
    QVERIFY2(said.contains("vantik: API origin http://api.example.com: only https"), said.constData());
#endif
  }
};

QTEST_GUILESS_MAIN(LaunchOptionsTest)
#include "tst_launch_options.moc"
