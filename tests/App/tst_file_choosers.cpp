// The file dialogs: which platform theme (and with it whose file chooser) a run asks for,
// given its environment, and the folder a dialog opens in.
#include "App/PlatformTheme.h"
#include "DesignSystem/FileChooser.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>

class FileChoosersTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // A row gives the environment as NAME=value pairs, says whether the portal's plugin file is
  // there, and names the theme expected; an empty theme means that none is asked for.
  void thePlatformTheme_data() {
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("theme");
    const QString portal = QStringLiteral("xdgdesktopportal");
    QTest::newRow("X11") << QStringList{"QT_QPA_PLATFORM=xcb"} << true << portal;
    QTest::newRow("Wayland") << QStringList{"QT_QPA_PLATFORM=wayland"} << true << portal;
    QTest::newRow("Qt's default platform") << QStringList{"XDG_CURRENT_DESKTOP=GNOME"} << true << portal;
    QTest::newRow("the portal theme missing") << QStringList{"QT_QPA_PLATFORM=xcb"} << false << QString();
    QTest::newRow("the user's own theme")
        << QStringList{"QT_QPA_PLATFORM=xcb", "QT_QPA_PLATFORMTHEME=kde"} << true << QString();
    QTest::newRow("an empty theme is none") << QStringList{"QT_QPA_PLATFORMTHEME="} << true << portal;
    QTest::newRow("offscreen") << QStringList{"QT_QPA_PLATFORM=offscreen"} << true << QString();
    // What follows the colon are options for the platform plugin, so this value still has to count
    // as minimal.
    QTest::newRow("minimal, with options") << QStringList{"QT_QPA_PLATFORM=minimal:enable_fonts"} << true << QString();
  }
  void thePlatformTheme() {
    QFETCH(QStringList, environment);
    QFETCH(bool, installed);
    QFETCH(QString, theme);
    QTemporaryDir plugins;
    if (installed) {
      // An empty file is enough here: the choice depends on the file being present, not on loading
      // it.
      QFile plugin(plugins.filePath(QStringLiteral("libqxdgdesktopportal.so")));
      QVERIFY(plugin.open(QIODevice::WriteOnly));
    }
    // Starts out empty, so the variables of the machine running the test do not get in.
    QProcessEnvironment env;
    // Splits at the first "=". "QT_QPA_PLATFORMTHEME=" therefore inserts the name with an empty
    // value, which is not the same as leaving it out.
    for (const QString& pair : environment)
      env.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
    QCOMPARE(PlatformTheme::choose(env, plugins.path()).value_or(QString()), theme);
  }

  // The portal theme is part of the installation (deps/debian.txt).
  void thePortalThemeIsInstalled() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // The plugin folder of the Qt in use, so this fails on a machine without the theme.
    const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes");
    QCOMPARE(PlatformTheme::choose(env, folder), std::optional<QString>(QStringLiteral("xdgdesktopportal")));
  }

  // The user's folders as xdg-user-dirs names them; a missing one gives the home folder,
  // never the working directory.
  void theStartFolder() {
    const QString home = QDir::homePath();
    QVERIFY(QDir(home).mkpath(QStringLiteral("Bilder")));
    // The home-folder check below needs this folder to be missing, and an earlier run may have
    // left it.
    QDir(home).rmdir(QStringLiteral("Belgeler"));
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // The test writes into this folder, so it stops here when the variable is not set.
    QVERIFY(!config.isEmpty() && QDir().mkpath(config));
    QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
    QVERIFY(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_DOCUMENTS_DIR=\"$HOME/Belgeler\"\n");
    dirs.close();
    // Makes the working directory differ from the home folder, so the two cannot be mistaken for
    // each other.
    QDir::setCurrent(QDir::tempPath());
    // True asks for the pictures folder, false for the documents folder.
    QCOMPARE(FileChooser::startFolder(true), QUrl::fromLocalFile(home + QStringLiteral("/Bilder")));
    QCOMPARE(FileChooser::startFolder(false), QUrl::fromLocalFile(home));
    QVERIFY(QDir(home).mkpath(QStringLiteral("Belgeler")));
    QCOMPARE(FileChooser::startFolder(false), QUrl::fromLocalFile(home + QStringLiteral("/Belgeler")));
    QFile::remove(dirs.fileName());
  }
};

QTEST_GUILESS_MAIN(FileChoosersTest)
#include "tst_file_choosers.moc"
