// The e-mail section's reader offscreen with the software renderer: a click on a 50-message
// thread carrying 1 MB of HTML, to the thread's page painted in the contained web view (the
// fetch from the simulator, the page built and cleaned, the reader made and loaded), beside
// loading the same page into a bare WebEngine view. Both take turns in every iteration.
//   OpenThread50Messages1MB: ms (ours), floor_ms (the bare view), ratio, page_kb
//
// Chromium's sandbox cannot start as root, which these machines run as: this measuring
// process turns it off for itself, as the tests do; the application keeps it.
#define Display VantikX11Display
#include <QGuiApplication>
#include <QTest>
#undef Display

#include "AgainstFloor.h"
#include "EmailHarness.h"
#include "MailEngine.h"
#include "ViewBench.h"

#include <QElapsedTimer>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {

using namespace emailtest;

const QString kBig = QStringLiteral("et-big");
const QString kSmall = QStringLiteral("et-1003");
constexpr int kWait = 120000;

// About 20 KB of newsletter markup: nested tables, inline styles, links.
QString newsletter(int i) {
  QString out = QStringLiteral("<table width=\"100%\" cellpadding=\"0\" style=\"border-collapse:collapse\"><tr><td>");
  for (int row = 0; out.size() < 20000; ++row)
    out += QStringLiteral("<table width=\"600\" align=\"center\"><tr><td style=\"padding:12px;color:#333;"
                          "font-family:Helvetica,Arial,sans-serif\"><h2 style=\"margin:0\">Item %1.%2</h2>"
                          "<p>Our <b>spring</b> range &amp; <i>summer</i> preview, row %2. "
                          "<a href=\"https://shop.example.com/p/%1/%2?utm_source=mail\">See more</a></p></td></tr>"
                          "</table>")
               .arg(i)
               .arg(row);
  return out + QStringLiteral("</td></tr></table>");
}

// The thread, newest of the mailbox, so its row is the first.
void addBigThread(sim::BackendSim& sim) {
  QJsonArray messages;
  for (int i = 0; i < 50; ++i)
    messages.append(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("em-big-%1").arg(i)},
                    {QStringLiteral("direction"), QStringLiteral("inbound")},
                    {QStringLiteral("from_address"), QStringLiteral("Brand Partner <news@brand-partner.example>")},
                    {QStringLiteral("to_addresses"), QJsonArray{kMailbox}},
                    {QStringLiteral("html_body"), newsletter(i)},
                    {QStringLiteral("text_body"), QJsonValue::Null},
                    {QStringLiteral("snippet"), QStringLiteral("Our spring range and summer preview")},
                    {QStringLiteral("is_read"), true},
                    {QStringLiteral("sent_at"),
                     QDateTime(QDate(2026, 1, 10), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate)}});
  QJsonArray all = sim.array(QStringLiteral("email_threads"));
  all.append(
      QJsonObject{{QStringLiteral("id"), kBig},
                  {QStringLiteral("workspace_id"), kWorkspace},
                  {QStringLiteral("provider"), QStringLiteral("gmail")},
                  {QStringLiteral("subject"), QStringLiteral("Fifty newsletters")},
                  {QStringLiteral("labels"), QJsonArray{QStringLiteral("INBOX")}},
                  {QStringLiteral("is_read"), true},
                  {QStringLiteral("is_starred"), false},
                  {QStringLiteral("participants"),
                   QJsonArray{QJsonObject{{QStringLiteral("email"), QStringLiteral("news@brand-partner.example")},
                                          {QStringLiteral("name"), QStringLiteral("Brand Partner")}}}},
                  {QStringLiteral("messages"), messages}});
  sim.data(QStringLiteral("email_threads")) = all;
}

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

// Whether the item's part of the window holds drawn text: enough pixels off its main colour.
bool inked(QQuickWindow& window, QQuickItem& item) {
  const QRect area = item.mapRectToScene(QRectF(0, 0, item.width(), item.height())).toAlignedRect();
  const QImage frame = window.grabWindow().convertToFormat(QImage::Format_RGB32);
  const QImage part = frame.copy(area);
  if (part.isNull())
    return false;
  const QRgb background = part.pixel(part.width() - 2, part.height() - 2);
  int ink = 0;
  for (int y = 0; y < part.height(); y += 2)
    for (int x = 0; x < part.width(); x += 2)
      if (part.pixel(x, y) != background && ++ink > 400)
        return true;
  return false;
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
  QString page;

  Bench() {
    addBigThread(h.sim());
    EmailInputs in = h.inputs();
    in.canAttachFiles = true;
    h.model->setInputs(in);
    viewtest::prepareEngine(engine);
    QQmlComponent host(&engine,
                       QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/Email/EmailHost.qml")));
    views =
        makeWindow(host, {{"model", QVariant::fromValue<QObject*>(h.model.get())}, {"width", 1280}, {"height", 860}});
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
    return h.model->selectedIdText() == id && h.model->hasDetail() && r && r->property("loaded").toBool();
  }
  bool landed() {
    return QTest::qWaitFor([&] { return !h.model->loading() && h.model->connectionChecked(); }, kWait) &&
           QTest::qWaitFor([&] { return find(views->contentItem(), QStringLiteral("row-") + kBig); }, kWait);
  }
  // Another, small thread on screen: the next click opens the big one afresh.
  bool away() {
    h.model->select(kSmall);
    return untilPainted(
        *views, [&] { return reader(); }, [&] { return readerLoaded(kSmall); });
  }
  bool openByClick() {
    QQuickItem* row = find(views->contentItem(), QStringLiteral("row-") + kBig);
    if (!row)
      return false;
    QTest::mouseClick(views.get(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    const bool painted = untilPainted(
        *views, [&] { return reader(); }, [&] { return readerLoaded(kBig); });
    if (painted && page.isEmpty())
      page = reader()->property("html").toString();
    return painted;
  }
  // Loads `html` into the bare view; true once it loaded and painted (when `painted`).
  bool loadBare(const QString& html, bool painted) {
    QObject* view = bare->property("view").value<QObject*>();
    const int before = bare->property("finished").toInt();
    QMetaObject::invokeMethod(view, "loadHtml", Q_ARG(QString, html), Q_ARG(QUrl, QUrl()));
    const auto loaded = [&] { return bare->property("finished").toInt() > before; };
    if (!painted)
      return QTest::qWaitFor(loaded, kWait);
    return untilPainted(
        *bare, [&] { return qobject_cast<QQuickItem*>(view); }, loaded);
  }
};

std::unique_ptr<Bench> run;

void OpenThread50Messages1MB(benchmark::State& state) {
  if (!run || !run->views || !run->bare || !run->landed()) {
    state.SkipWithError("the e-mail views did not come up");
    return;
  }
  // One open to learn the page the floor loads.
  if (!run->away() || !run->openByClick() || run->page.isEmpty()) {
    state.SkipWithError("the thread did not paint");
    return;
  }
  bool failed = false;
  bench::againstFloor(
      state,
      [&] {
        if (!run->away() || !run->loadBare(QStringLiteral("<html></html>"), false))
          failed = true;
      },
      [&] { failed = !run->openByClick() || failed; }, [&] { failed = !run->loadBare(run->page, true) || failed; }, 0);
  // No goal is set for this figure: the two times and their ratio are the report.
  state.counters.erase("goal_ratio");
  state.counters["page_kb"] = double(run->page.toUtf8().size()) / 1024.0;
  if (failed)
    state.SkipWithError("a page did not paint");
}

} // namespace

BENCHMARK(OpenThread50Messages1MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX") && geteuid() == 0)
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
  prepareMailEngine();
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  run = std::make_unique<Bench>();
  benchmark::RunSpecifiedBenchmarks();
  run.reset();
  benchmark::Shutdown();
  return 0;
}
