// The desktop's settings pages: which program and panel each desktop gets, and that the
// program really starts with exactly that argument list.
#include "Platform/SystemSettings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Pane = SystemSettings::Pane;
// Test data columns and QFETCH carry their values through QMetaType, so the enum is declared to
// it.
Q_DECLARE_METATYPE(SystemSettings::Pane)

class SystemSettingsTest : public QObject {
  Q_OBJECT
  QTemporaryDir bin;
  // The PATH from before the tests, put back at the end.
  QByteArray path;

  // A stand-in for a settings program that writes its arguments to "<name>.args".
  void fakeProgram(const QString& name) {
    QFile f(bin.filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
    // $0 is the full path of the script, so the arguments land beside it in the same folder.
    f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
    // Closed before anything starts it: the text must be on disk, and Linux refuses to run a file
    // that is still open for writing.
    f.close();
    QVERIFY(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(bin.isValid());
    fakeProgram(QStringLiteral("gnome-control-center"));
    fakeProgram(QStringLiteral("systemsettings"));
    path = qgetenv("PATH");
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
  }
  void cleanupTestCase() { qputenv("PATH", path); }

  void pagesByDesktop_data() {
    QTest::addColumn<QString>("desktop");
    QTest::addColumn<Pane>("pane");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("argument");
    QTest::newRow("gnome microphone") << "GNOME" << Pane::microphone << "gnome-control-center"
                                      << "microphone";
    // The desktop variable may be a list separated by colons, and one known name in it is enough.
    QTest::newRow("ubuntu session") << "ubuntu:GNOME" << Pane::camera << "gnome-control-center"
                                    << "camera";
    QTest::newRow("kde microphone") << "KDE" << Pane::microphone << "systemsettings"
                                    << "kcm_pulseaudio";
    QTest::newRow("kde notifications") << "KDE" << Pane::notifications << "systemsettings"
                                       << "kcm_notifications";
    // An empty program means that no command is expected, here because this desktop gets no page
    // for the camera.
    QTest::newRow("kde camera") << "KDE" << Pane::camera << ""
                                << "";
    QTest::newRow("other desktop") << "XFCE" << Pane::microphone << ""
                                   << "";
    QTest::newRow("no desktop") << "" << Pane::microphone << ""
                                << "";
  }
  void pagesByDesktop() {
    QFETCH(QString, desktop);
    QFETCH(Pane, pane);
    QFETCH(QString, program);
    QFETCH(QString, argument);
    const auto c = DesktopSystemSettings::command(pane, desktop);
    QCOMPARE(c.has_value(), !program.isEmpty());
    if (c) {
      // The command holds the full path found through PATH, not the bare name.
      QCOMPARE(c->program, bin.filePath(program));
      QCOMPARE(c->arguments, QStringList{argument});
    }
  }

  void aMissingProgramIsNoPage() {
    qputenv("PATH", "/nonexistent");
    QVERIFY(!DesktopSystemSettings::command(Pane::microphone, QStringLiteral("GNOME")));
    // Back to the value from initTestCase, which the next test needs to find its program.
    qputenv("PATH", bin.path().toLocal8Bit() + ':' + path);
  }

  void opensTheProgramWithItsFixedArguments() {
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    SystemSettings* s = SystemSettings::shared();
    QVERIFY(s->canOpen(Pane::microphone));
    QVERIFY(s->open(Pane::microphone));
    QFile args(bin.filePath(QStringLiteral("gnome-control-center.args")));
    // The shell creates the file before printf fills it, so existing is not enough and the size is
    // checked too.
    QTRY_VERIFY(args.exists() && args.size() > 0);
    QVERIFY(args.open(QIODevice::ReadOnly));
    QCOMPARE(args.readAll(), QByteArray("microphone\n"));
    // The same shared object now answers differently, so the desktop has to be read at each call
    // and not remembered.
    qputenv("XDG_CURRENT_DESKTOP", "Unknown");
    QVERIFY(!s->canOpen(Pane::microphone));
    QVERIFY(!s->open(Pane::microphone));
  }
};

QTEST_GUILESS_MAIN(SystemSettingsTest)
#include "tst_system_settings.moc"
