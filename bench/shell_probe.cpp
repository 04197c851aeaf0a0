// The process the shell benchmark measures. With --empty it shows an empty Qt Quick window and
// exits after its first frame; otherwise it builds the application model against the given
// origin with the given session, shows the main window's content and exits after the first
// frame that shows the signed-in shell with a row of its inbox; with --open=ID it then opens that conversation and
// exits after the first frame that shows its whole thread. Either way it prints the moment of
// that frame and its peak resident memory.
#include "Core/Config/LaunchOptions.h"
#include "DesignSystem/Typeface.h"
#include "Model/App/AppModel.h"
#include "Model/Conversation/ChatModel.h"
#include "Model/Conversation/InboxModel.h"
#include "Services/SessionStore.h"
#include "ViewSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// VmHWM of /proc/self/status, in kB.
long peakKilobytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly))
    return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:"))
      return line.mid(6).trimmed().split(' ').first().toLong();
  return -1;
}

QQuickItem* find(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

// An inbox row laid out in the inbox column's list (the sidebar has rows of that name too): the
// list's content holds a visible row item with a size.
bool showsInboxRow(QQuickItem* root) {
  QQuickItem* column = find(root, QStringLiteral("inboxList"));
  QQuickItem* rows = column ? find(column, QStringLiteral("inboxRows")) : nullptr;
  if (!rows || !rows->isVisible() || rows->height() <= 0)
    return false;
  const std::function<bool(QQuickItem*)> row = [&](QQuickItem* item) {
    for (QQuickItem* child : item->childItems()) {
      if (child->objectName().startsWith(QLatin1String("row-")) && child->isVisible() && child->height() > 0)
        return true;
      if (row(child))
        return true;
    }
    return false;
  };
  return row(rows);
}

std::unique_ptr<QQuickWindow> open(QQmlEngine& engine, const QByteArray& qml) {
  QQmlComponent component(&engine);
  component.setData(qml, QUrl(QStringLiteral("qrc:/probe/Window.qml")));
  auto* window = qobject_cast<QQuickWindow*>(component.create());
  if (!window)
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
  return std::unique_ptr<QQuickWindow>(window);
}

// The moment of the frame on the monotonic clock, which the benchmark shares.
void finish(int code) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::printf("frame_ns=%lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
  std::printf("peak_rss_kb=%ld\n", peakKilobytes());
  std::fflush(stdout);
  QCoreApplication::exit(code);
}

} // namespace

int main(int argc, char** argv) {
  viewtest::prepareProcess();
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  viewtest::prepareEngine(engine);
  QTimer::singleShot(30000, &app, [] { finish(4); });

  if (app.arguments().contains(QStringLiteral("--empty"))) {
    auto window = open(engine, "import QtQuick\nWindow { width: 1440; height: 900; visible: true }\n");
    if (!window)
      return 2;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, &app, [] { finish(0); });
    return app.exec();
  }

  QString origin, token, openId;
  int threadLength = 1;
  for (const QString& a : app.arguments()) {
    if (a.startsWith(QLatin1String("--open=")))
      openId = a.mid(7);
    if (a.startsWith(QLatin1String("--rows=")))
      threadLength = a.mid(7).toInt();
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
  Typeface::registerFonts();
  MemorySessionStore store(token);
  AppModel::Options options;
  options.sessionStore = &store;
  AppModel model(options);
  // As the application does: start-up begins when launching has finished, and the window's
  // content is built meanwhile.
  auto starting = model.start();
  QByteArray qml = "import QtQuick\nimport Vantik.DesignSystem\nimport Vantik.Shell\n"
                   "AppWindow { width: 1440; height: 900; visible: true; RootView {} }\n";
  auto window = open(engine, qml);
  if (!window)
    return 2;
  QObject::connect(model.session(), &SessionState::phaseChanged, &app, [&] {
    if (model.session()->phase() == SessionState::Phase::SignedOut)
      finish(3);
    else if (model.session()->phase() == SessionState::Phase::SignedIn)
      window->update();
  });
  // The shell's inbox, once its pages hold one.
  const auto inbox = [&]() -> InboxModel* {
    for (QObject* o : window->findChildren<QObject*>()) {
      const QVariant v = o->property("inbox");
      if (auto* found = qobject_cast<InboxModel*>(v.value<QObject*>()))
        return found;
    }
    return nullptr;
  };
  bool opening = false;
  QObject::connect(window.get(), &QQuickWindow::frameSwapped, &app, [&] {
    if (!model.session()->signedIn()) {
      return;
    }
    // The software renderer draws on this thread: what is here now was in the frame just shown.
    // No frame is asked for meanwhile: a row that comes changes the scene, which draws a frame.
    if (!find(window->contentItem(), QStringLiteral("sidebarView")) || !showsInboxRow(window->contentItem()))
      return;
    if (openId.isEmpty()) {
      finish(0);
      return;
    }
    InboxModel* shown = inbox();
    if (shown && !opening) {
      opening = true;
      shown->open(openId);
    }
    if (shown && shown->chat() && shown->chat()->id() == openId &&
        shown->chat()->thread()->rows().size() >= threadLength)
      finish(0);
    else
      QTimer::singleShot(5, window.get(), [&] { window->update(); });
  });
  return app.exec();
}
