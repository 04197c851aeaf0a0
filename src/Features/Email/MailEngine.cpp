#include "MailEngine.h"

#include "Services/Log.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <QQuickWindow>

#include <unistd.h>

QT_BEGIN_NAMESPACE
// Qt Gui's own setter, declared in its private headers (the web engine declares it so too).
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
QT_END_NAMESPACE

namespace {
bool started = false;
QOpenGLContext* engineContext = nullptr;

// The web engine reads the shared OpenGL context as it starts and fails without one. With the
// OpenGL scene graph the application made it (prepareMailEngine); the software scene graph
// draws without, so it is made now, with the first mail, and shared with no window.
void shareContextWithTheEngine() {
  if (QOpenGLContext::globalShareContext() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    return;
  engineContext = new QOpenGLContext;
  engineContext->setFormat(QSurfaceFormat::defaultFormat());
  engineContext->create();
  qt_gl_set_global_share_context(engineContext);
  qAddPostRoutine([] {
    qt_gl_set_global_share_context(nullptr);
    delete engineContext;
    engineContext = nullptr;
  });
}

// The scene graph's backend as Qt Quick picks it with its first window: one asked for in code,
// else the environment's.
bool softwareScene() {
  QString backend = QQuickWindow::sceneGraphBackend();
  if (backend.isEmpty())
    backend = qEnvironmentVariable("QT_QUICK_BACKEND");
  if (backend.isEmpty())
    backend = qEnvironmentVariable("QMLSCENE_DEVICE");
  return backend == QLatin1String("software");
}
} // namespace

void prepareMailEngine() {
  if (!softwareScene())
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool mailEngineUnsandboxed() {
  return qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") != 0 ||
         qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").contains("--no-sandbox");
}

void startMailEngine() {
  if (started)
    return;
  started = true;
  shareContextWithTheEngine();
  if (::geteuid() != 0)
    return;
  if (!mailEngineUnsandboxed())
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  Log::write(QStringLiteral("[email reader] running as root: the web engine runs without its sandbox"));
}
