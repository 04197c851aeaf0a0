/*
 * Turns the command line into simulator options, starts the server and runs the event loop until
 * the process is told to quit. Media settings go in before start(); traffic, the CA file and the
 * origin come after it, once the server is listening. A failed start or a CA file that cannot be
 * written ends the program with exit code 1 and a message on stderr.
 */
#include "BackendSim.h"
#include "media/MediaServer.h"
#include "traffic/Traffic.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <csignal>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("vantik-backend-sim"));
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Vantik backend simulator with demo data, on a loopback port."));
  p.addHelpOption();
  QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port (0: any free one)."), QStringLiteral("port"),
                          QStringLiteral("0"));
  QCommandLineOption tls(QStringLiteral("tls"), QStringLiteral("Serve HTTPS with a generated test CA."));
  QCommandLineOption caOut(QStringLiteral("ca-out"), QStringLiteral("Write the test CA certificate here."),
                           QStringLiteral("file"));
  QCommandLineOption data(QStringLiteral("data"), QStringLiteral("Demo data folder (default: built in)."),
                          QStringLiteral("dir"));
  QCommandLineOption originOut(QStringLiteral("origin-out"), QStringLiteral("Write the origin URL here."),
                               QStringLiteral("file"));
  QCommandLineOption mediaSecret(QStringLiteral("media-secret"),
                                 QStringLiteral("Secret that signs the media room tokens (default: made at start)."),
                                 QStringLiteral("secret"));
  QCommandLineOption mediaAddress(QStringLiteral("media-address"),
                                  QStringLiteral("Address the media room gathers candidates on (repeatable; "
                                                 "\"any\": every interface; default 127.0.0.1)."),
                                  QStringLiteral("address"));
  p.addOptions({port, tls, caOut, data, originOut, mediaSecret, mediaAddress});
  QCommandLineOption traffic(QStringLiteral("traffic"),
                             QStringLiteral("Callers queue up and visitors come and go on the demo workspace."));
  p.addOption(traffic);
  QCommandLineOption answerCalls(QStringLiteral("answer-calls"),
                                 QStringLiteral("Outgoing calls are answered by the media room's test participant "
                                                "(colour bars and a tone)."));
  p.addOption(answerCalls);
  // Ends the program itself for --help and for unknown options, so each option has to be added
  // before this call.
  p.process(app);

  // Declared after app, so it is destroyed first, while the application object still exists.
  sim::BackendSim server;
  sim::BackendSim::Options o;
  // Text that is not a number converts to 0, which asks for any free port just as the default
  // does.
  o.port = quint16(p.value(port).toUInt());
  o.tls = p.isSet(tls);
  o.dataDir = p.value(data);
  o.presentTimes = true;
  if (auto* media = sim::media::MediaServer::of(server)) {
    media->setApiCredentials({}, p.value(mediaSecret).toUtf8());
    media->answerCalls = p.isSet(answerCalls);
    if (p.isSet(mediaAddress)) {
      // "any" is only a marker and is taken out of the list: given alone, it leaves an empty list.
      // Without the option the call is skipped and the media server keeps its own default.
      QStringList addresses = p.values(mediaAddress);
      addresses.removeAll(QStringLiteral("any"));
      media->setLocalAddresses(addresses);
    }
  }
  if (!server.start(o)) {
    QTextStream(stderr) << "vantik-backend-sim: cannot listen on 127.0.0.1:" << o.port << "\n";
    return 1;
  }
  if (p.isSet(caOut) && !server.writeCaCertificate(p.value(caOut))) {
    QTextStream(stderr) << "vantik-backend-sim: cannot write " << p.value(caOut) << "\n";
    return 1;
  }
  if (p.isSet(traffic))
    sim::Traffic::of(server)->start(true);
  // Asked of the server rather than built from the option, because with port 0 the real port is
  // known only after listening.
  const QString origin = server.origin().toString();
  if (p.isSet(originOut)) {
    QFile f(p.value(originOut));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
      f.write(origin.toUtf8() + "\n");
  }
  // Printed after the origin file is handled, so a script that waits for this line can then read
  // the file. Qt::endl flushes, which makes the line visible at once through a pipe.
  QTextStream(stdout) << "vantik-backend-sim listening on " << origin << Qt::endl;
  std::signal(SIGTERM, [](int) { QCoreApplication::quit(); });
  std::signal(SIGINT, [](int) { QCoreApplication::quit(); });
  return app.exec();
}
