// The process the start-up benchmark measures: with --qt-only it starts Qt and exits at the
// first turn of the event loop; otherwise it builds the application model against the given
// origin with the given session and exits once the workspace is open.
#include "Core/Config/LaunchOptions.h"
#include "Model/App/AppModel.h"
#include "Services/SessionStore.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.contains(QStringLiteral("--qt-only"))) {
    QTimer::singleShot(0, &app, [] { QCoreApplication::exit(0); });
    return app.exec();
  }
  QString origin, token;
  for (const QString& a : args) {
    if (a.startsWith(QLatin1String("--origin=")))
      origin = a.mid(9);
    if (a.startsWith(QLatin1String("--token=")))
      token = a.mid(8);
  }
  QString error;
  if (!LaunchOptions::apply(origin, std::nullopt, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 2;
  }
  MemorySessionStore store(token);
  AppModel::Options options;
  options.sessionStore = &store;
  AppModel model(options);
  QObject::connect(model.session(), &SessionState::phaseChanged, &app, [&] {
    if (model.session()->phase() == SessionState::Phase::SignedIn)
      QCoreApplication::exit(0);
    else if (model.session()->phase() == SessionState::Phase::SignedOut)
      QCoreApplication::exit(3);
  });
  QTimer::singleShot(30000, &app, [] { QCoreApplication::exit(4); });
  auto starting = model.start();
  return app.exec();
}
