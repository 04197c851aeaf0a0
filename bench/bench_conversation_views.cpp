// The conversation views offscreen with the software renderer, over the simulator's demo
// workspace grown to 10,000 conversations and a 1,000-message thread. Frame times are the
// time from the change to the painted frame; p50 and p95 are reported as counters.
//   InboxScroll10000:  one scroll step of the inbox list, painted
//   ThreadScroll1000:  one scroll step of the open thread, painted
//   OpenThread1000:    a click on the conversation until its cached thread is painted
//   SearchKey10000:    one key typed into the inbox search (or erased), painted, beside the
//                      same key in a plain field over a plain list of the same 10,000 names
//                      and previews filtered by Qt's own proxy (floor_p50_ms, PlainSearch.h)
//   EmptyListScroll:   the floor of all four: one scroll step of a list of plain one-line rows in
//                      a window of the same size, painted the same way
// Each reports its p50 and p95 beside the goal (goal_ms); OpenThread1000 also counts the clicks
// that opened nothing within two seconds (lost_clicks) and clicks again.
#include "AgainstFloor.h"
#include "ViewBench.h"
#include "ViewHarness.h"

// After the harness: its headers name a Display that X11's (through QTest) would clash with.
#include "PlainSearch.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace view_testing;

constexpr int kConversations = 10000;
constexpr int kThread = 1000;

void grow(sim::BackendSim& sim) {
  seedKinds(sim);
  const QJsonArray demo = sim.array(QStringLiteral("conversations"));
  QJsonArray all = demo;
  const QJsonObject model = demo.first().toObject();
  const QDateTime start(QDate(2026, 12, 1), QTime(8, 0), Qt::UTC);
  for (int i = 0; i < kConversations - int(demo.size()); ++i) {
    QJsonObject c = model;
    c[QStringLiteral("id")] = QStringLiteral("c-b%1").arg(i, 5, 10, QLatin1Char('0'));
    const QString at = start.addSecs(qint64(i) * 60).toString(Qt::ISODate);
    c[QStringLiteral("updated_at")] = at;
    QJsonObject contact = c.value(QStringLiteral("contacts")).toObject();
    contact[QStringLiteral("name")] = QStringLiteral("Customer %1").arg(i);
    contact[QStringLiteral("email")] = QStringLiteral("customer%1@example.com").arg(i);
    c[QStringLiteral("contacts")] = contact;
    QJsonObject last = c.value(QStringLiteral("last_message")).toObject();
    last[QStringLiteral("body")] = QStringLiteral("Question number %1 about an order").arg(i);
    last[QStringLiteral("created_at")] = at;
    c[QStringLiteral("last_message")] = last;
    c[QStringLiteral("unread_count")] = i % 7 == 0 ? 2 : 0;
    all.append(c);
  }
  sim.data(QStringLiteral("conversations")) = all;

  QJsonObject messages = sim.data(QStringLiteral("messages")).toObject();
  QJsonArray thread = messages.value(kConversation).toArray();
  const QDateTime first(QDate(2026, 12, 12), QTime(8, 0), Qt::UTC);
  QJsonArray grown;
  for (int i = 0; i < kThread - int(thread.size()); ++i) {
    const bool agent = i % 3 == 0;
    const QString at = first.addSecs(qint64(i) * 500).toString(Qt::ISODate);
    grown.append(QJsonObject{
        {QStringLiteral("id"), QStringLiteral("m-b%1").arg(i, 5, 10, QLatin1Char('0'))},
        {QStringLiteral("conversation_id"), kConversation},
        {QStringLiteral("sender_type"), agent ? QStringLiteral("agent") : QStringLiteral("contact")},
        {QStringLiteral("sender_id"), agent ? QStringLiteral("u-owner") : QStringLiteral("ct-001")},
        {QStringLiteral("body"), i % 5 == 0 ? QStringLiteral("A longer message number %1, long enough to wrap over "
                                                             "more than one line of the bubble at most widths")
                                                  .arg(i)
                                            : QStringLiteral("Message number %1").arg(i)},
        {QStringLiteral("created_at"), at},
        {QStringLiteral("updated_at"), at},
        {QStringLiteral("attachments"), QJsonArray{}},
        {QStringLiteral("_rev"), i + 1}});
  }
  qint64 rev = grown.size();
  for (const QJsonValue& v : thread) {
    QJsonObject m = v.toObject();
    m[QStringLiteral("_rev")] = ++rev;
    grown.append(m);
  }
  messages[kConversation] = grown;
  sim.data(QStringLiteral("messages")) = messages;
}

std::unique_ptr<ViewHarness> views;

void report(benchmark::State& state, std::vector<double>& ms, double goalMs) {
  if (ms.empty())
    return;
  state.counters["p50_ms"] = bench::percentile(ms, 0.50);
  state.counters["p95_ms"] = bench::percentile(ms, 0.95);
  state.counters["goal_ms"] = goalMs;
}

double frame(QQuickWindow* window, const std::function<void()>& change) {
  QElapsedTimer timer;
  timer.start();
  change();
  const QImage painted = window->grabWindow();
  benchmark::DoNotOptimize(painted.constBits());
  return double(timer.nsecsElapsed()) / 1e6;
}
double frame(const std::function<void()>& change) { return frame(views->window.get(), change); }

// Scrolls a list down in steps and back up once it reached its end.
void scroll(benchmark::State& state, QQuickItem* list, QQuickWindow* window, double goalMs) {
  if (!list) {
    state.SkipWithError("the list is not on screen");
    return;
  }
  const double step = 90;
  double direction = 1;
  std::vector<double> ms;
  for (auto _ : state) {
    const double top = list->property("originY").toDouble();
    const double end = top + list->property("contentHeight").toDouble() - list->height();
    double y = list->property("contentY").toDouble() + direction * step;
    if (y > end || y < top) {
      direction = -direction;
      y = std::clamp(y, top, end);
    }
    const double elapsed = frame(window, [&] { list->setProperty("contentY", y); });
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms, goalMs);
}

void InboxScroll10000(benchmark::State& state) {
  QQuickItem* rows = views->item(QStringLiteral("inboxRows"));
  if (rows && rows->property("count").toInt() < kConversations / 2) {
    state.SkipWithError("the inbox did not list the conversations");
    return;
  }
  scroll(state, rows, views->window.get(), 8);
}

bool openThread(const QString& id) {
  QQuickItem* row = views->item(QStringLiteral("row-") + id);
  if (!row) {
    // Brings the row on screen first: the list builds only what it shows.
    QQuickItem* rows = views->item(QStringLiteral("inboxRows"));
    QMetaObject::invokeMethod(rows, "positionViewAtBeginning");
    views->settle();
    row = views->item(QStringLiteral("row-") + id);
  }
  if (!row)
    return false;
  views->click(row);
  return views->waitFor(
      [&] {
        return views->inbox->chat() && views->inbox->chat()->id() == id &&
               views->inbox->chat()->thread()->rows().size() > 0;
      },
      15000);
}

void ThreadScroll1000(benchmark::State& state) {
  if (!openThread(kConversation)) {
    state.SkipWithError("the thread did not open");
    return;
  }
  views->run(1.5);
  scroll(state, views->rows(), views->window.get(), 8);
}

void OpenThread1000(benchmark::State& state) {
  // The first opening fills the cache; each round opens another conversation, then this one.
  if (!openThread(kConversation)) {
    state.SkipWithError("the thread did not open");
    return;
  }
  views->run(1.5);
  const QString other = QStringLiteral("c-1002");
  std::vector<double> ms;
  int lost = 0;
  for (auto _ : state) {
    if (!openThread(other)) {
      state.SkipWithError("the other conversation did not open");
      return;
    }
    views->settle();
    QQuickItem* row = views->item(QStringLiteral("row-") + kConversation);
    if (!row) {
      state.SkipWithError("the row is not on screen");
      return;
    }
    const QPointF centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2));
    const auto opened = [] {
      return views->inbox->chat() && views->inbox->chat()->id() == kConversation &&
             views->inbox->chat()->thread()->rows().size() >= kThread;
    };
    const double elapsed = frame([&] {
      for (int attempt = 0; attempt < 5 && !opened(); ++attempt) {
        QTest::mouseClick(views->window.get(), Qt::LeftButton, {}, centre.toPoint());
        QElapsedTimer waited;
        waited.start();
        while (!opened() && waited.elapsed() < 2000)
          QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!opened())
          ++lost;
      }
    });
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms, 16);
  state.counters["lost_clicks"] = lost;
}

void SearchKey10000(benchmark::State& state) {
  QQuickItem* search = views->item(QStringLiteral("inboxSearch"));
  if (!search) {
    state.SkipWithError("no search field");
    return;
  }
  QStringList rows;
  for (int i = 0; i < kConversations; ++i)
    rows << QStringLiteral("Customer %1 Question number %1 about an order").arg(i);
  bench::PlainSearch plain(views->engine, rows, views->window->width(), views->window->height());
  if (!plain.error().isEmpty()) {
    state.SkipWithError(qPrintable(plain.error()));
    return;
  }
  views->window->requestActivate();
  (void)QTest::qWaitForWindowActive(views->window.get());
  views->click(search);
  const QString word = QStringLiteral("number 12");
  int typed = 0;
  bool erasing = false;
  std::vector<double> ms, floors;
  for (auto _ : state) {
    plain.setText(word.left(typed));
    const double elapsed = frame([&] {
      if (erasing)
        QTest::keyClick(views->window.get(), Qt::Key_Backspace);
      else
        QTest::keyClick(views->window.get(), word.at(typed).toLatin1());
    });
    floors.push_back(erasing ? plain.key(Qt::Key_Backspace, {})
                             : plain.key(Qt::Key(word.at(typed).toUpper().unicode()), word.at(typed)));
    typed += erasing ? -1 : 1;
    if (typed == int(word.size()))
      erasing = true;
    else if (typed == 0)
      erasing = false;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  bench::reportFrames(state, ms, floors, 8);
}

// The floor: plain rows (a rectangle and a line of text each) in a list of the same size.
void EmptyListScroll(benchmark::State& state) {
  QQmlComponent component(&views->engine);
  component.setData("import QtQuick\n"
                    "Window {\n"
                    "  width: 1400; height: 860; visible: true\n"
                    "  ListView {\n"
                    "    objectName: 'plainRows'; anchors.fill: parent; model: 10000; reuseItems: true\n"
                    "    delegate: Rectangle {\n"
                    "      required property int index\n"
                    "      width: ListView.view.width; height: 64; color: index % 2 ? '#ffffff' : '#f4f4f6'\n"
                    "      Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: 'Row ' + index }\n"
                    "    }\n"
                    "  }\n"
                    "}\n",
                    QUrl(QStringLiteral("qrc:/bench/PlainList.qml")));
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  if (!window) {
    state.SkipWithError(qPrintable(component.errorString()));
    return;
  }
  if (!QTest::qWaitForWindowExposed(window.get())) {
    state.SkipWithError("the plain list was not shown");
    return;
  }
  scroll(state, find(window->contentItem(), QStringLiteral("plainRows")), window.get(), 8);
}

} // namespace

BENCHMARK(InboxScroll10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(ThreadScroll1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(OpenThread1000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(SearchKey10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(90);
BENCHMARK(EmptyListScroll)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  {
    views = std::make_unique<ViewHarness>(QStringLiteral("en"), false, QSize(1400, 860), 340, &grow);
    benchmark::RunSpecifiedBenchmarks();
    views.reset();
  }
  benchmark::Shutdown();
  return 0;
}
