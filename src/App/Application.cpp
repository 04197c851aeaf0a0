#include "App/Application.h"

#include "App/DesktopOpener.h"
#include "Core/Config/LaunchOptions.h"
#include "DesignSystem/ImageCodec.h"
#include "DesignSystem/Typeface.h"
#include "Model/Conversation/AttachmentStore.h"
#include "Platform/Audio/AudioBackends.h"
#include "Services/AppIconRefresh.h"
#include "Services/Log.h"
#include "Services/Preferences.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QTextStream>
#include <QUrl>

int runApplication(int argc, char** argv) {
  QApplication app(argc, argv); // Qt Charts in QML needs a QApplication
  QApplication::setApplicationName(QStringLiteral("Vantik"));
  QApplication::setOrganizationName(QStringLiteral("Vantik"));
  QApplication::setApplicationVersion(QStringLiteral(VANTIK_VERSION));

  QCommandLineParser parser;
  parser.addHelpOption();
  parser.addVersionOption();
  QCommandLineOption apiOrigin(QStringLiteral("api-origin"), QStringLiteral("Backend origin for this run."),
                               QStringLiteral("url"));
  QCommandLineOption extraCa(QStringLiteral("extra-ca"), QStringLiteral("Also trust this CA certificate (PEM)."),
                             QStringLiteral("file"));
  QCommandLineOption autostart(QStringLiteral("autostart"), QStringLiteral("Launched at login."));
  parser.addOptions({apiOrigin, extraCa, autostart});
  parser.process(app);

  const auto optional = [&](const QCommandLineOption& o) {
    return parser.isSet(o) ? std::optional<QString>(parser.value(o)) : std::nullopt;
  };
  QString why;
  if (!LaunchOptions::apply(optional(apiOrigin), optional(extraCa), &why)) {
    QTextStream(stderr) << "vantik: " << why << "\n";
    return 2;
  }

  Log::write(QStringLiteral("launch ") + QApplication::applicationVersion());
  AppIconRefresh::afterUpdate(*userDefaults(), QApplication::applicationVersion(), [] {
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("vantik"), QApplication::windowIcon()));
  });
  ImageCodec::install();
  Typeface::registerFonts();
  DesktopOpener::install();
  AudioBackends::install();
  AttachmentStore::setImageDecoder([](const QByteArray& bytes) {
    const QImage image = ImageCodec::decode(bytes);
    return image.isNull() ? QVariant() : QVariant(image);
  });

  QQmlApplicationEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml")); // where the app's QML modules live (Qt 6.4 does not look there)
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantik/App/Main.qml")));
  return app.exec();
}
