// The e-mail section's reader offscreen with the software renderer: a click on a 50-message
// thread carrying 1 MB of HTML (and on a 200-message one of 5 MB), to the thread's page painted
// in the contained web view (the fetch from the simulator, the page built and cleaned, the
// reader made and loaded), beside loading the same page into a bare WebEngine view (from a
// file past the 2 MB a data address holds). Both take turns in every iteration.
//   OpenThread50Messages1MB, OpenThread200Messages5MB: ms (ours), floor_ms (the bare view),
//   ratio, page_kb
//
// Chromium's sandbox cannot start as root, which these machines run as: the reader's own
// start-up turns it off there, as in the application.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "../tests/Features/Email/MailInk.h"
#include "AgainstFloor.h"
#include "EmailHarness.h"
#include "MailEngine.h"
#include "ViewBench.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace {

using namespace emailtest;

const QString kBig = QStringLiteral("et-big");
const QString kHuge = QStringLiteral("et-huge");
const QString kSmall = QStringLiteral("et-1003");
constexpr int kWait = 120000;

QQuickItem* find(QQuickItem* root, const QString& name) {
  if (!root)
    return nullptr;
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

std::unique_ptr<QQuickWindow> makeWindow(QQmlComponent& component, const QVariantMap& props) {
  if (!component.isReady()) {
    qWarning().noquote() << component.errorString();
    return {};
  }
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.createWithInitialProperties(props)));
  if (window && !QTest::qWaitForWindowExposed(window.get()))
    qWarning() << "the window did not show";
  return window;
}

// Whether the item's part of the window holds drawn text.
bool inked(QQuickWindow& window, QQuickItem& item) {
  const QRect area = item.mapRectToScene(QRectF(0, 0, item.width(), item.height())).toAlignedRect();
  return emailtest::inked(window.grabWindow().convertToFormat(QImage::Format_RGB32).copy(area));
}

// Runs the event loop until `loaded` holds and a frame painted since then shows the page.
bool untilPainted(QQuickWindow& window, const std::function<QQuickItem*()>& area, const std::function<bool()>& loaded) {
  bool swapped = true;
  const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] { swapped = true; });
  QElapsedTimer timer;
  timer.start();
  bool done = false;
  while (!done && timer.elapsed() < kWait) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (swapped && loaded()) {
      swapped = false;
      QQuickItem* item = area();
      done = item && inked(window, *item);
      if (!done)
        window.requestUpdate();
    }
  }
  QObject::disconnect(c);
  return done;
}

struct Bench {
  Harness h;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> views, bare;
  QHash<QString, QString> pages;
  QTemporaryDir files;

  Bench() {
    h.addNewsletterThread(kBig, 50, 20000);
    h.addNewsletterThread(kHuge, 200, 25000);
    EmailInputs in = h.inputs();
    in.canAttachFiles = true;
    h.model->setInputs(in);
    viewtest::prepareEngine(engine);
    QQmlComponent host(&engine,
                       QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/Email/EmailHost.qml")));
    views =
        makeWindow(host, {{"model", QVariant::fromValue<QObject*>(h.model.get())}, {"width", 1280}, {"height", 860}});
    // The reader's engine module before the bare view starts the engine: its scheme is known then.
    QQmlComponent guard(&engine);
    guard.setData("import Vantik.MailReader\nMailGuard {}", QUrl());
    delete guard.create();
    QQmlComponent plain(&engine);
    plain.setData(
        "import QtQuick\nimport QtWebEngine\n"
        "Window { property alias view: web; property int finished: 0; visible: true\n"
        "  width: 940; height: 560\n"
        "  WebEngineView { id: web; anchors.fill: parent\n"
        "    onLoadingChanged: info => { if (info.status !== WebEngineView.LoadStartedStatus) finished++ } } }",
        QUrl());
    bare = makeWindow(plain, {});
  }
  QQuickItem* reader() const { return views ? find(views->contentItem(), QStringLiteral("mailWebView")) : nullptr; }
  bool readerLoaded(const QString& id) const {
    QQuickItem* r = reader();
    return h.model->reader()->selectedIdText() == id && h.model->reader()->hasDetail() && r && r->property("loaded").toBool();
  }
  bool landed() {
    return QTest::qWaitFor([&] { return !h.model->loading() && h.model->connectionChecked(); }, kWait) &&
           QTest::qWaitFor([&] { return find(views->contentItem(), QStringLiteral("row-") + kHuge); }, kWait) &&
           QTest::qWaitFor([&] { return find(views->contentItem(), QStringLiteral("row-") + kBig); }, kWait);
  }
  // Another, small thread on screen: the next click opens the big one afresh.
  bool away() {
    h.model->select(kSmall);
    return untilPainted(
        *views, [&] { return reader(); }, [&] { return readerLoaded(kSmall); });
  }
  bool openByClick(const QString& id) {
    QQuickItem* row = find(views->contentItem(), QStringLiteral("row-") + id);
    if (!row)
      return false;
    QTest::mouseClick(views.get(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    const bool painted = untilPainted(
        *views, [&] { return reader(); }, [&] { return readerLoaded(id) && !reader()->property("fallback").toBool(); });
    if (painted && !pages.contains(id))
      pages.insert(id, reader()->property("html").toString());
    return painted;
  }
  // Loads `html` into the bare view; true once it loaded and painted (when `painted`).
  bool loadBare(const QString& html, bool painted) {
    QObject* view = bare->property("view").value<QObject*>();
    const int before = bare->property("finished").toInt();
    const QByteArray bytes = html.toUtf8();
    if (bytes.size() < 1'500'000) {
      QMetaObject::invokeMethod(view, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, QUrl()));
    } else {
      QFile file(files.filePath(QStringLiteral("page-%1.html").arg(before)));
      if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
      file.close();
      view->setProperty("url", QUrl::fromLocalFile(file.fileName()));
    }
    const auto loaded = [&] { return bare->property("finished").toInt() > before; };
    if (!painted)
      return QTest::qWaitFor(loaded, kWait);
    return untilPainted(
        *bare, [&] { return qobject_cast<QQuickItem*>(view); }, loaded);
  }
};

std::unique_ptr<Bench> run;

void openThread(benchmark::State& state, const QString& id) {
  if (!run || !run->views || !run->bare || !run->landed()) {
    state.SkipWithError("the e-mail views did not come up");
    return;
  }
  // One open to learn the page the floor loads.
  if (!run->away() || !run->openByClick(id) || !run->pages.contains(id)) {
    state.SkipWithError("the thread did not paint");
    return;
  }
  const QString page = run->pages.value(id);
  bool failed = false;
  bench::againstFloor(
      state,
      [&] {
        if (!run->away() || !run->loadBare(QStringLiteral("<html></html>"), false))
          failed = true;
      },
      [&] { failed = !run->openByClick(id) || failed; }, [&] { failed = !run->loadBare(page, true) || failed; }, 0);
  // No goal is set for this figure: the two times and their ratio are the report.
  state.counters.erase("goal_ratio");
  state.counters["page_kb"] = double(page.toUtf8().size()) / 1024.0;
  if (failed)
    state.SkipWithError("a page did not paint");
}

void OpenThread50Messages1MB(benchmark::State& state) { openThread(state, kBig); }
void OpenThread200Messages5MB(benchmark::State& state) { openThread(state, kHuge); }

} // namespace

BENCHMARK(OpenThread50Messages1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenThread200Messages5MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  prepareMailEngine();
  QGuiApplication app(argc, argv);
  // The bare view may start the engine before the reader does.
  startMailEngine();
  benchmark::Initialize(&argc, argv);
  run = std::make_unique<Bench>();
  benchmark::RunSpecifiedBenchmarks();
  run.reset();
  benchmark::Shutdown();
  return 0;
}
