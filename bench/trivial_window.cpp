// The floor of the whole-process benchmark: a trivial Qt Quick window of the main window's size.
// At its first swapped frame it writes the line the app's frame probe writes for its first inbox row
// ("probe inbox-row ns=... rss_kb=... hwm_kb=...") and quits.
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdio>
#include <ctime>
#include <memory>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nWindow { width: 1440; height: 900; visible: true; color: \"white\" }\n",
                    QUrl(QStringLiteral("qrc:/trivial/Window.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  if (!window) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 2;
  }
  QObject::connect(
      window.get(), &QQuickWindow::frameSwapped, &app,
      [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        long rss = -1, hwm = -1;
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly))
          for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmRSS:"))
              rss = line.mid(6).trimmed().split(' ').first().toLong();
            if (line.startsWith("VmHWM:"))
              hwm = line.mid(6).trimmed().split(' ').first().toLong();
          }
        std::printf("probe inbox-row ns=%lld rss_kb=%ld hwm_kb=%ld\n",
                    (long long)now.tv_sec * 1000000000LL + now.tv_nsec, rss, hwm);
        std::fflush(stdout);
        QCoreApplication::quit();
      },
      Qt::QueuedConnection);
  return app.exec();
}
