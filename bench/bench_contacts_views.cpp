// The contacts page offscreen with the software renderer over 10,000 contacts from the
// in-process simulator. Frame times run from one key in the search field to the painted
// frame of the redrawn list; p50 and p95 are counters, beside the same key in a plain text
// field over a plain list of the same 10,000 rows filtered by Qt's own proxy (floor_p50_ms,
// floor_p95_ms; PlainSearch.h), taking turns with it, and the goal of one frame (goal_ms).
//   NarrowingKey:  a letter that narrows the hits ("b" then "b1")
//   WideningKey:   the backspace that widens them again
//   NarrowingSearchOnly: the narrowing in the model alone (search and row changes), no paint
//   ScrollFrame:   the unsearched list moved by a row and a half to its painted frame, beside the
//                  plain list moved by as much
#include "AgainstFloor.h"
#include "ContactsHarness.h"
#include "DesignSystem/Typeface.h"
#include "PlainSearch.h"
#include "ViewBench.h"
#include "ViewSupport.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
using namespace contacts_testing;

QQuickItem* find(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      return child;
    if (QQuickItem* found = find(child, name))
      return found;
  }
  return nullptr;
}

struct Page : ContactsHarness {
  std::unique_ptr<ContactsModel> contacts;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QQuickItem* field = nullptr;
  std::unique_ptr<bench::PlainSearch> plain;
  QQuickItem* list = nullptr;

  Page() : ContactsHarness([](sim::BackendSim& sim) { addContacts(sim, 10000); }) {
    // As the shell builds it: no item-model tester checking every row change.
    contacts = std::make_unique<ContactsModel>();
    contacts->setLaunchArguments({QStringLiteral("vantik")});
    contacts->setInputs(inputs());
    viewtest::prepareEngine(engine);
    QQmlComponent component(
        &engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/Features/Contacts/ContactsHost.qml")));
    QObject* root = component.createWithInitialProperties(
        {{"model", QVariant::fromValue<QObject*>(contacts.get())}, {"width", 1280}, {"height", 820}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      return;
    }
    (void)QTest::qWaitForWindowExposed(window.get());
    window->requestActivate();
    (void)QTest::qWaitForWindowActive(window.get());
    (void)loaded(*contacts);
    viewtest::settle(*window);
    if (QQuickItem* search = find(window->contentItem(), QStringLiteral("searchInput")))
      search->forceActiveFocus();
    QStringList rows;
    for (const ContactItem& item : contacts->all())
      rows << item.name + u' ' + item.contact.email.value_or(QString());
    plain = std::make_unique<bench::PlainSearch>(engine, rows, 1280, 820);
    // The plain window took the focus when it was shown; keys go to the page.
    window->requestActivate();
    (void)QTest::qWaitForWindowActive(window.get());
    if (QQuickItem* search = find(window->contentItem(), QStringLiteral("searchInput")))
      search->forceActiveFocus();
    list = find(window->contentItem(), QStringLiteral("contactRows"));
  }
  ~Page() { window.reset(); }
  // From moving the list to its painted frame.
  double scroll(double dy) {
    QElapsedTimer timer;
    timer.start();
    bench::PlainSearch::scrollBy(*list, dy);
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
  // From the key press to its painted frame.
  double key(Qt::Key k) {
    QElapsedTimer timer;
    timer.start();
    QTest::keyClick(window.get(), k);
    const QImage painted = window->grabWindow();
    benchmark::DoNotOptimize(painted.constBits());
    return double(timer.nsecsElapsed()) / 1e6;
  }
};

std::unique_ptr<Page> page;

void report(benchmark::State& state, std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms.empty() ? 0.0 : ms[std::min(ms.size() - 1, size_t(q * double(ms.size())))]; };
  state.counters["p50_ms"] = at(0.50);
  state.counters["p95_ms"] = at(0.95);
}

// `before`, then one key on the page and the same key on the plain list.
void keyAgainstFloor(benchmark::State& state, const QString& before, Qt::Key key, const QString& text) {
  if (!page->plain->error().isEmpty()) {
    state.SkipWithError(qPrintable(page->plain->error()));
    return;
  }
  std::vector<double> ms, floors;
  for (auto _ : state) {
    page->contacts->setSearch(before);
    viewtest::settle(*page->window);
    page->plain->setText(before);
    const double elapsed = page->key(key);
    floors.push_back(page->plain->key(key, text));
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  bench::reportFrames(state, ms, floors, 16);
}

void NarrowingKey(benchmark::State& state) {
  keyAgainstFloor(state, QStringLiteral("b"), Qt::Key_1, QStringLiteral("1"));
}

void WideningKey(benchmark::State& state) { keyAgainstFloor(state, QStringLiteral("b1"), Qt::Key_Backspace, {}); }
// The same narrowing in the model alone (search and list diff), without the views.
void NarrowingSearchOnly(benchmark::State& state) {
  std::vector<double> ms;
  for (auto _ : state) {
    page->contacts->setSearch(QStringLiteral("b"));
    QElapsedTimer timer;
    timer.start();
    page->contacts->setSearch(QStringLiteral("b1"));
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  report(state, ms);
}

// Scrolling the whole list, a frame at a time, turn about with the plain list.
void ScrollFrame(benchmark::State& state) {
  if (!page->plain->error().isEmpty() || !page->list) {
    state.SkipWithError(page->list ? qPrintable(page->plain->error()) : "no contact rows");
    return;
  }
  constexpr double step = 90;
  page->contacts->setSearch({});
  viewtest::settle(*page->window);
  page->list->setProperty("contentY", page->list->property("originY"));
  page->plain->setText({});
  page->plain->rows()->setProperty("contentY", page->plain->rows()->property("originY"));
  std::vector<double> ms, floors;
  for (auto _ : state) {
    const double elapsed = page->scroll(step);
    floors.push_back(page->plain->scroll(step));
    state.SetIterationTime(elapsed / 1000);
    ms.push_back(elapsed);
  }
  bench::reportFrames(state, ms, floors, 16);
}
} // namespace

BENCHMARK(NarrowingSearchOnly)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(NarrowingKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(WideningKey)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(ScrollFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) {
  bench::ViewProcess process;
  QGuiApplication app(argc, argv);
  Typeface::registerFonts();
  benchmark::Initialize(&argc, argv);
  {
    page = std::make_unique<Page>();
    benchmark::RunSpecifiedBenchmarks();
    page.reset();
  }
  benchmark::Shutdown();
  return 0;
}
