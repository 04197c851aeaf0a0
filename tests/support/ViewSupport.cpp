#include "ViewSupport.h"

#include <QDir>
#include <QMutex>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

namespace viewtest {

namespace {
QMutex trapMutex;
QStringList* trapped = nullptr;
QtMessageHandler previous = nullptr;

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg) {
    QMutexLocker lock(&trapMutex);
    if (trapped)
      trapped->append(message);
  }
  if (previous)
    previous(type, context, message);
}
} // namespace

void prepareProcess() {
  QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
  QQuickStyle::setStyle(QStringLiteral("Basic"));
}

void prepareEngine(QQmlEngine& engine) { engine.addImportPath(QStringLiteral("qrc:/qt/qml")); }

QString screenshotPath(const QString& name) {
  QDir dir(QStringLiteral(VANTIK_SCREENSHOT_DIR));
  dir.mkpath(QStringLiteral("."));
  return dir.filePath(name + QStringLiteral(".png"));
}

void settle(QQuickWindow& window) {
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::processEvents();
    QTest::qWait(5);
  }
  window.grabWindow(); // one full frame: polish, sync and render
}

QImage screenshot(QQuickWindow& window, const QString& name) {
  settle(window);
  const QImage frame = window.grabWindow();
  frame.save(screenshotPath(name));
  return frame;
}

WarningTrap::WarningTrap() {
  QMutexLocker lock(&trapMutex);
  trapped = new QStringList;
  previous = qInstallMessageHandler(collect);
}

WarningTrap::~WarningTrap() {
  qInstallMessageHandler(previous);
  QMutexLocker lock(&trapMutex);
  delete trapped;
  trapped = nullptr;
}

QStringList WarningTrap::warnings() const {
  QMutexLocker lock(&trapMutex);
  return trapped ? *trapped : QStringList();
}

} // namespace viewtest
