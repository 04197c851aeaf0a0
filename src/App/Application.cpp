#include "App/Application.h"

#include "DesignSystem/ImageCodec.h"
#include "DesignSystem/RemoteImage.h"
#include "Services/Log.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QQmlApplicationEngine>
#include <QQmlContext>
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

  Log::write(QStringLiteral("launch ") + QApplication::applicationVersion());
  ImageCodec::install();
  RemoteImageView::registerType();

  QQmlApplicationEngine engine;
  const QString origin = parser.isSet(apiOrigin) ? parser.value(apiOrigin)
                                                 : qEnvironmentVariable("VANTIK_API_ORIGIN",
                                                                        QStringLiteral(VANTIK_DEFAULT_API_ORIGIN));
  engine.rootContext()->setContextProperty(QStringLiteral("apiOrigin"), origin);
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Vantik/Main.qml")));
  return app.exec();
}
