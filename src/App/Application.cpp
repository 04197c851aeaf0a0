/*
 * Runs the program from start to exit code. The order matters: a staged update may replace the
 * process, then options are applied, the single-instance claim is made, process-wide hooks are
 * installed, and only then are the model, its frame and the QML windows built. Nearly everything
 * is a local of runApplication, joined by raw pointers and reference captures, so declaration
 * order sets the lifetimes. The exit code is 2 for refused options, 0 or 3 when another instance
 * holds the profile, and otherwise the event loop's.
 */
#include "App/Application.h"

#include "App/AppCommands.h"
#include "App/AppFrame.h"
#include "App/AppWindows.h"
#include "App/AvatarCodec.h"
#include "App/DesktopOpener.h"
#include "App/FrameProbe.h"
#include "App/MediaStackLoader.h"
#include "App/PlatformTheme.h"
#include "App/QmlCallWindows.h"
#include "App/QtStatusItem.h"
#include "App/ShellHooks.h"
#include "App/SingleInstance.h"
#include "Core/Config/AppBrand.h"
#include "Core/Config/AppId.h"
#include "Core/Config/LaunchOptions.h"
#include "DesignSystem/ImageCodec.h"
#include "DesignSystem/Typeface.h"
#include "Features/Email/MailEngine.h"
#include "Model/App/AppModel.h"
#include "Model/Calls/CallCoordinator.h"
#include "Model/Settings/DesktopSettings.h"
#include "Model/Thread/AttachmentStore.h"
#include "Platform/Media/MediaRoom.h"
#include "Platform/PortalSettings.h"
#include "Platform/StatusNotifierWatch.h"
#include "Platform/UnityLauncherEntry.h"
#include "Platform/Update/LinuxUpdateInstaller.h"
#include "Platform/Update/UpdateSignature.h"
#include "Platform/XdgAutostart.h"
#include "Services/AppIconRefresh.h"
#include "Services/Log.h"
#include "Services/Paths.h"
#include "Services/Preferences.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTextStream>
#include <QUrl>

#include <unistd.h>

namespace {
// An update kept from the last run replaces the installation before anything starts; the
// new program then runs in place of this one.
void installStagedUpdate(char** argv) {
  // A missing build key and one that does not decode both end here, so no staged update is applied
  // without a key to give the installer.
  const std::optional<QString> key = UpdateService::buildKey();
  const std::optional<QByteArray> raw = key ? UpdateSignature::decodeKey(*key) : std::nullopt;
  if (!raw)
    return;
  LinuxUpdateInstaller installer = LinuxUpdateInstaller::forThisProgram(*raw);
  if (!installer.applyStaged() || !installer.target())
    return;
  // A successful execv replaces the process without running destructors or exit handlers, so log
  // lines still buffered would be lost.
  Log::flush();
  const QByteArray program = QFile::encodeName(*installer.target());
  ::execv(program.constData(), argv);
  // Still here: this (older) program goes on.
}
} // namespace

int runApplication(int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("Vantik"));
  QApplication::setOrganizationName(QStringLiteral("Vantik"));
  // Also what --version prints and AppInfo::version() returns.
  QApplication::setApplicationVersion(QStringLiteral(VANTIK_VERSION));
  // The desktop entry's name: the window's app id, so the desktop groups and names it.
  QGuiApplication::setDesktopFileName(QString::fromLatin1(AppId::kId));
  // Comes before the QApplication, which removes the options it knows from argv; the new program
  // thus gets the arguments whole.
  installStagedUpdate(argv);
  prepareMailEngine();

  // The desktop's file chooser rather than Qt's built-in dialog.
  PlatformTheme::apply();
  QApplication app(argc, argv); // Qt Charts in QML needs a QApplication
  // The quit rules decide what closing the last window does.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icon.svg")));

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption apiOrigin(QStringLiteral("api-origin"), QStringLiteral("Backend origin for this run."),
                               QStringLiteral("url"));
  QCommandLineOption extraCa(QStringLiteral("extra-ca"), QStringLiteral("Also trust this CA certificate (PEM)."),
                             QStringLiteral("file"));
  // Declared so that the parser accepts it; launchedAtLogin judges it from the arguments at the
  // end.
  QCommandLineOption autostart(QStringLiteral("autostart"), QStringLiteral("Launched at login."));
  parser.addOptions({apiOrigin, extraCa, autostart});
  // Ends the process itself for --help, --version or an unknown option, so none of these reaches
  // the instance claim.
  parser.process(app);

  // An option left out gives nullopt, while one given with an empty value gives an empty string.
  const auto optional = [&](const QCommandLineOption& o) {
    return parser.isSet(o) ? std::optional<QString>(parser.value(o)) : std::nullopt;
  };
  QString why;
  // Must come before the instance claim and the model, which are to see the origin chosen for this
  // run.
  if (!LaunchOptions::apply(optional(apiOrigin), optional(extraCa), &why)) {
    QTextStream(stderr) << "vantik: " << why << "\n";
    return 2;
  }
  // One copy per profile: a second launch shows the first one's window instead.
  SingleInstance instance(Paths::cacheFolder(), AppBrand::apiOrigin());
  // True when the origin was chosen by option or by environment; a variable set to nothing counts
  // as not chosen.
  const SingleInstance::Claim claim =
      instance.claim(parser.isSet(apiOrigin) || !qEnvironmentVariable("VANTIK_API_ORIGIN").isEmpty());
  if (claim.outcome != SingleInstance::Outcome::first) {
    if (!claim.message.isEmpty())
      QTextStream(stderr) << "vantik: " << claim.message << "\n";
    // Handing over to the running instance is a success (0); any other outcome but first is a
    // failure (3).
    return claim.outcome == SingleInstance::Outcome::handedOver ? 0 : 3;
  }

  AppIconRefresh::afterUpdate(*settingsStore(), QApplication::applicationVersion(),
                              [] { QApplication::setWindowIcon(QIcon(QStringLiteral(":/app/icon.svg"))); });
  ImageCodec::install();
  AvatarCodec::install();
  Typeface::registerFonts();
  DesktopOpener::install();
  // Calls, voice notes and the chime: the media plugin, loaded once the media are first wanted.
  MediaStackLoader mediaStack;
  mediaStack.installAudio();
  AttachmentStore::setImageDecoder([](const QByteArray& bytes) {
    const QImage image = ImageCodec::decode(bytes);
    // A failed decode becomes an invalid QVariant, since one wrapping a null QImage would still
    // count as valid.
    return image.isNull() ? QVariant() : QVariant(image);
  });

  // The frame holds raw pointers to the objects from here on, so they are declared before it:
  // locals are destroyed in reverse order, the frame ahead of them and the QML engine earlier
  // still.
  AppModel model(AppModel::Options{});
  const std::unique_ptr<media::MediaPlatform> mediaPlatform = mediaStack.platform();
  QmlCallWindows callWindows;
  XdgAutostart loginItem;
  UnityLauncherEntry badge;
  PortalSettings appearance;
  QtStatusItem statusItem;
  StatusNotifierWatch trayHost;
  DesktopSettings::setTrayHost(&trayHost);
  AppWindows windows;
  AppFrame::Platform platform;
  platform.loginItem = &loginItem;
  platform.badge = &badge;
  platform.appearance = &appearance;
  platform.statusItem = &statusItem;
  platform.trayHost = &trayHost;
  platform.windows = &windows;
  platform.calls = &CallCoordinator::shared();
  platform.callWindows = &callWindows;
  platform.media = mediaPlatform.get();
  platform.chime = [&mediaStack] { mediaStack.playChime(); };
  platform.hideWindows = [] { AppWindows::hideAll(); };
  platform.relaunch = [] {
    // Drops the program name and keeps the rest: "vantik --api-origin X" starts again with
    // "--api-origin X".
    return QProcess::startDetached(XdgAutostart::runningProgram(), QApplication::arguments().mid(1));
  };
  AppFrame frame(model, platform);
  instance.setActivate([&model] { model.showMainWindow(); });
  AppCommands commands(model);
  ShellHooks shellHooks(model, frame, commands);
  // With Qt's own quitting turned off above, this signal is what brings the quit rules into play.
  QObject::connect(&app, &QGuiApplication::lastWindowClosed, &frame, &AppFrame::lastWindowClosed);
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &frame, &AppFrame::aboutToQuit);
  QObject::connect(&app, &QGuiApplication::applicationStateChanged, &frame,
                   [&frame](Qt::ApplicationState state) { frame.setActive(state == Qt::ApplicationActive); });

  frame.startModel();

  QQmlApplicationEngine engine;
  callWindows.setEngine(&engine);
  // The mail reader's web engine module, on disk beside the program; the app's own modules, in the
  // resources, come first (Qt 6.4 does not look there by itself).
  engine.addImportPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" VANTIK_QML_FROM_PROGRAM));
  // addImportPath puts each path at the front of the list, so the one added last is searched
  // first.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Queued because load() below runs before exec(): an exit() called before the event loop starts
  // has no effect, whereas the queued call is delivered inside it and ends the run with 1.
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  FrameProbe::installIfAsked(engine);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantik/App/Main.qml")));
  // A qrc URL loads synchronously, so the main window can already be found here; after a failed
  // load this passes null.
  frame.followMainWindow(qobject_cast<QQuickWindow*>(AppWindows::find(QStringLiteral("main"))));
  frame.finishLaunching(XdgAutostart::launchedAtLogin(QApplication::arguments()));
  return app.exec();
}
