// The visitors page as the shell shows it (list column and detail column over one model and
// the in-process simulator): its screens in English and Persian, light and dark, and the roads
// through filters, keyboard picking, the row menu, the chat start and the map.
#include <QGuiApplication>
#include <QTest>

#include "PinTip.h"
#include "Services/Text.h"
#include "ViewSupport.h"
#include "VisitorsFixture.h"
#include "VisitorsMapView.h"

#include <QAccessible>
#include <QClipboard>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickWindow>

#include <functional>
#include <memory>

using namespace visitors_testing;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

const QString kTehran = s("1f004c2d-3b0c-5813-a38f-ea6e7d11c4dc");   // online, in chat
const QString kBerlin = s("1f0c9bc6-b40d-5e95-952e-18d32829ed6d");   // online
const QString kIstanbul = s("04930bf6-9aee-5d1a-afbd-0d2f97f90554"); // idle, in chat

void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      out << child;
    findAll(child, name, out);
  }
}

// The roles a screen reader must find named here.
const QList<QAccessible::Role> kNamedRoles{QAccessible::Button,  QAccessible::PushButton,  QAccessible::ListItem,
                                           QAccessible::List,    QAccessible::CheckBox,    QAccessible::ComboBox,
                                           QAccessible::Graphic, QAccessible::EditableText};

// The simulator, the visitors model in a language and the two columns in a window.
struct Views {
  Site site;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QString language;
  bool dark = false;

  // `before` runs once the session is open and before the model is connected (faults, data);
  // `incubation` drives what the page builds in the background (without one it is built at once).
  Views(const QString& lang, bool isDark, const std::function<void(Site&)>& before = {},
        QQmlIncubationController* incubation = nullptr)
      : language(lang), dark(isDark) {
    if (!site.open())
      return;
    site.h.app->preferences()->setLanguage(*Language::fromRaw(lang));
    if (before)
      before(site);
    site.model->setInputs(site.inputs([](const QString& text) { QGuiApplication::clipboard()->setText(text); }));
    viewtest::prepareEngine(engine);
    if (incubation)
      engine.setIncubationController(incubation);
    QQmlComponent component(&engine,
                            QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Visitors/VisitorsHost.qml")));
    QObject* root = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(site.model.get())},
                                                           {"language", lang},
                                                           {"dark", isDark},
                                                           {"width", 1400},
                                                           {"height", 860}});
    window.reset(qobject_cast<QQuickWindow*>(root));
    if (!window) {
      qWarning().noquote() << component.errorString();
      delete root;
      return;
    }
    if (!QTest::qWaitForWindowExposed(window.get()))
      qWarning() << "the window did not show";
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window.get()))
      qWarning() << "the window did not become active";
    settle();
  }
  ~Views() {
    window.reset();
    testing::settle();
  }

  VisitorsModel& model() { return *site.model; }
  QQuickItem* item(const QString& name) const { return viewtest::findShown(window->contentItem(), name); }
  VisitorsMapView* map() const { return qobject_cast<VisitorsMapView*>(item(s("mapView"))); }
  void settle() {
    for (int i = 0; i < 6; ++i)
      QTest::qWait(5);
    viewtest::settle(*window);
  }
  // The first list and the map's pins are in.
  bool loaded() {
    const bool done = site.h.waitFor([&] { return model().total() > 0 && model().map()->pinList()->rowCount() > 0; });
    settle();
    return done;
  }
  bool click(const QString& name, Qt::MouseButton button = Qt::LeftButton) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    viewtest::clickCentre(target, button);
    settle();
    return true;
  }
  void clickAt(QQuickItem* target, QPointF at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(window.get(), button, {}, target->mapToScene(at).toPoint());
    settle();
  }
  void key(Qt::Key k) {
    QTest::keyClick(window.get(), k);
    settle();
  }
  QQuickItem* row(const QString& id) {
    QList<QQuickItem*> rows;
    findAll(window->contentItem(), s("visitorRow"), rows);
    for (QQuickItem* r : rows)
      if (r->property("visitorId").toString() == id)
        return r;
    return nullptr;
  }
  QImage shot(const QString& scene) {
    settle();
    return viewtest::screenshot(*window, s("visitors-") + scene + QLatin1Char('-') + language +
                                             (dark ? s("-dark") : s("-light")));
  }
  QStringList unnamedControls(int leastRows) const {
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(window.get()), kNamedRoles);
    QStringList out = walk.unnamed;
    const int rows = int(walk.rows.size());
    if (rows < leastRows)
      out << QStringLiteral("only %1 list items reached").arg(rows);
    return out;
  }
};

// Builds nothing in the background: what is left to build waits for whoever needs it.
class HeldIncubation : public QQmlIncubationController {};

// The shown values of the facts below `root`.
QStringList factValues(QQuickItem* root) {
  QStringList out;
  if (QQuickItem* facts = root ? root->findChild<QQuickItem*>(s("facts")) : nullptr)
    for (QQuickItem* fact : facts->childItems())
      if (fact->isVisible())
        out << fact->property("value").toString();
  return out;
}

sim::Fault failing(int status) {
  sim::Fault f;
  f.status = status;
  return f;
}
} // namespace

class VisitorsViewsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    QAccessible::setActive(true);
  }

  // A megabyte city, page and referrer and a name with a right-to-left override: the row and
  // the panel lay out a line's or a few lines' worth, and the override stays inside the name.
  void hugeAndHostileTexts() {
    const QString huge(1 << 20, u'W');
    Views v(s("en"), false, [&](Site& site) {
      QJsonObject geo{{s("country"), s("Germany")},
                      {s("country_code"), s("DE")},
                      {s("city"), huge},
                      {s("latitude"), 52.52},
                      {s("longitude"), 13.405}};
      QJsonObject contact{{s("id"), s("ct-002")}, {s("name"), s("Eve\u202Egnp.exe")}};
      site.patchVisitor(kBerlin, {{s("geo"), geo},
                                  {s("contact"), contact},
                                  {s("current_page"), s("https://shop.example/") + huge},
                                  {s("referrer"), s("https://ref.example/") + huge}});
    });
    QVERIFY(v.window);
    QVERIFY(v.loaded());
    QQuickItem* row = v.row(kBerlin);
    QVERIFY(row);
    const QString isolatedName = QChar(0x2068) + s("Evegnp.exe") + QChar(0x2069);
    QCOMPARE(viewtest::findShown(row, s("visitorName"))->property("text").toString(), isolatedName);
    QVERIFY(viewtest::findShown(row, s("visitorWhere"))->property("text").toString().size() < Text::kLinesLength);
    QVERIFY(viewtest::findShown(row, s("visitorPage"))->property("text").toString().size() <= Text::kLineLength + 1);
    v.clickAt(row, {40, 20});
    QCOMPARE(v.model().selectedIdText(), kBerlin);
    v.settle();
    QCOMPARE(v.item(s("panelName"))->property("text").toString(), isolatedName);
    QList<QQuickItem*> facts;
    findAll(v.item(s("facts")), s("factValue"), facts);
    QVERIFY(facts.size() >= 3);
    for (QQuickItem* fact : facts)
      QVERIFY2(fact->property("text").toString().size() <= Text::kLinesLength + 2,
               qPrintable(QString::number(fact->property("text").toString().size())));
    QVERIFY(v.map()->tooltipAt(-1000, -1000).isEmpty());
    const QPointF pin = v.map()->pinPoint(kBerlin);
    if (pin.x() >= 0)
      QVERIFY(v.map()->tooltipAt(pin.x(), pin.y()).size() <= Text::kLinesLength + 1);
    v.shot(s("hostile"));
  }

  void screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en light") << s("en") << false;
    QTest::newRow("en dark") << s("en") << true;
    QTest::newRow("fa light") << s("fa") << false;
    QTest::newRow("fa dark") << s("fa") << true;
  }
  // The list with its filters, the map with its pins and counters, a visitor's panel with the
  // journey, no results, the chat alert; each looked at after the run.
  void screens() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    viewtest::WarningTrap warnings;
    Views v(language, dark);
    QVERIFY(v.window);
    VisitorsModel& m = v.model();
    QVERIFY(v.loaded());
    QCOMPARE(m.total(), 10); // the demo's online and idle visitors
    QList<QQuickItem*> rows;
    findAll(v.window->contentItem(), s("visitorRow"), rows);
    QCOMPARE(rows.size(), 10);
    QCOMPARE(v.map()->pinCount(), 10);
    QVERIFY(v.map()->fitted());
    QVERIFY(v.item(s("visitorStats")));
    const QString online = v.item(s("onlineCount"))->property("text").toString();
    QCOMPARE(online, language == QLatin1String("fa") ? s("\u06F7") : s("7"));
    v.shot(s("list"));
    QVERIFY2(v.unnamedControls(10).isEmpty(), qPrintable(v.unnamedControls(10).join(u'\n')));

    // A visitor with a journey.
    QVERIFY(v.row(kTehran));
    v.clickAt(v.row(kTehran), {40, 20});
    QCOMPARE(m.selectedIdText(), kTehran);
    QVERIFY(v.site.h.waitFor([&] { return m.historyLoaded() && !m.historyLoading(); }));
    QTRY_VERIFY(!v.map()->flying());
    v.settle();
    QVERIFY(v.item(s("visitorPanel")));
    QList<QQuickItem*> steps;
    findAll(v.window->contentItem(), s("visitStep"), steps);
    QCOMPARE(steps.size(), m.historyList()->rowCount());
    QVERIFY(steps.size() > 1);
    v.shot(s("detail"));
    QVERIFY2(v.unnamedControls(10).isEmpty(), qPrintable(v.unnamedControls(10).join(u'\n')));

    // Filters on: online only, one country.
    QVERIFY(v.click(s("filterOnline")));
    QVERIFY(m.onlineOnly());
    m.setCountryText(s("IR"));
    v.settle();
    QCOMPARE(v.site.visibleIds(), QStringList{kTehran});
    v.shot(s("filtered"));

    // Nothing passes.
    m.setSearch(s("nobody-by-this-name"));
    v.settle();
    QVERIFY(v.item(s("listNoResults")));
    v.shot(s("noresults"));
    m.setSearch({});
    m.setCountryText({});
    m.setOnlineOnly(false);

    // A chat that cannot start raises the alert.
    v.site.sim().setFault(s("POST"), kStartChat, failing(500));
    m.select(kBerlin);
    v.settle();
    QVERIFY(v.click(s("chatButton")));
    QVERIFY(v.site.h.waitFor([&] { return m.notice().shown(); }));
    v.settle();
    QVERIFY(v.item(s("chatAlert")));
    v.shot(s("chat-error"));
    QVERIFY(v.click(s("chatAlertOk")));
    QVERIFY(!m.notice().shown());
    QVERIFY(!v.item(s("chatAlert")));
    // A second failure shows the alert again.
    QVERIFY(v.click(s("chatButton")));
    QVERIFY(v.site.h.waitFor([&] { return m.notice().shown(); }));
    v.settle();
    QVERIFY(v.item(s("chatAlert")));
    v.key(Qt::Key_Escape);
    QVERIFY(!m.notice().shown());
    QVERIFY(warnings.warnings().isEmpty());
  }

  void states_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en light") << s("en") << false;
    QTest::newRow("fa dark") << s("fa") << true;
  }
  // The loading, failed and empty list, and the map switched off.
  void states() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    {
      Views v(language, dark, [](Site& site) { site.hold(s("GET"), kLive); });
      QVERIFY(v.window);
      QVERIFY(v.site.h.waitFor([&] { return v.site.h.requests(kLive) > 0; }));
      v.settle();
      QVERIFY(v.item(s("listSpinner")));
      QVERIFY(!v.item(s("listEmpty")));
      v.shot(s("loading"));
      v.site.sim().release(s("GET"), kLive);
      QVERIFY(v.loaded());
      QVERIFY(!v.item(s("listSpinner")));
    }
    {
      Views v(language, dark, [](Site& site) { site.sim().setFault(s("GET"), kLive, failing(500)); });
      QVERIFY(v.window);
      QVERIFY(v.site.h.waitFor([&] { return v.model().hasError(); }));
      v.settle();
      QVERIFY(v.item(s("listFailed")));
      v.shot(s("failed"));
      v.site.sim().clearFaults();
      QVERIFY(v.click(s("retryButton")));
      QVERIFY(v.loaded());
      QVERIFY(!v.item(s("listFailed")));
    }
    {
      Views v(language, dark, [](Site& site) {
        site.setVisitors({});
        site.answer(s("GET"), kMapConfig, R"({"enabled":false})");
      });
      QVERIFY(v.window);
      QVERIFY(v.site.h.waitFor([&] { return !v.model().loading() && v.model().map()->disabled(); }));
      v.settle();
      QVERIFY(v.item(s("listEmpty")));
      QVERIFY(v.item(s("mapHint")));
      QVERIFY(!v.item(s("mapView")));
      QVERIFY(v.item(s("visitorStats")));
      v.shot(s("empty-map-off"));
    }
  }

  // The keyboard, the row menu, the chat start and the map against the simulator.
  void flow() {
    Views v(s("en"), false);
    QVERIFY(v.window);
    VisitorsModel& m = v.model();
    QVERIFY(v.loaded());
    const QStringList ids = v.site.visibleIds();

    // Up and Down pick; Escape closes.
    QQuickItem* list = v.item(s("visitorList"));
    list->forceActiveFocus();
    v.key(Qt::Key_Down);
    QCOMPARE(m.selectedIdText(), ids.first());
    v.key(Qt::Key_Down);
    QCOMPARE(m.selectedIdText(), ids.at(1));
    v.key(Qt::Key_Up);
    v.key(Qt::Key_Up);
    QCOMPARE(m.selectedIdText(), ids.first());
    v.key(Qt::Key_Escape);
    QCOMPARE(m.selectedIdText(), QString());
    v.key(Qt::Key_Up);
    QCOMPARE(m.selectedIdText(), ids.last());
    v.key(Qt::Key_Escape);

    // The filter hides the idle visitor; a click on its pin clears the filter and shows its row.
    QVERIFY(v.click(s("filterOnline")));
    QVERIFY(!v.site.visibleIds().contains(kIstanbul));
    VisitorsMapView* map = v.map();
    QTRY_VERIFY(!map->flying());
    const QPointF pin = map->pinPoint(kIstanbul);
    QVERIFY(QRectF(0, 0, map->width(), map->height()).contains(pin));
    QCOMPARE(map->pinAt(pin.x(), pin.y()), kIstanbul);
    QVERIFY(map->tooltipAt(pin.x(), pin.y()).contains(s("Istanbul")));
    QCOMPARE(map->pinAt(pin.x() + 40, pin.y() + 40), QString());
    // Hovering the pin shows its tooltip beside it.
    const QString away = visitors_testing::pinTipAway(v.window.get(), map, pin);
    QVERIFY2(away.isEmpty(), qPrintable(away));
    v.clickAt(map, pin);
    QCOMPARE(m.selectedIdText(), kIstanbul);
    QVERIFY(!m.onlineOnly());
    QVERIFY(!v.item(s("filterOnline"))->property("checked").toBool()); // the button follows
    QVERIFY(m.reveal().has_value());
    QVERIFY(v.row(kIstanbul));
    // The camera flies there and keeps no more than the close span.
    QTRY_VERIFY(!map->flying());
    QCOMPARE(map->spanLat(), MapCamera::kCloseSpan.lat);
    QVERIFY(qAbs(map->centerLat() - 41.0) < 1.5);

    // Copy the session id from the row menu.
    QGuiApplication::clipboard()->clear();
    v.clickAt(v.row(kBerlin), {40, 20}, Qt::RightButton);
    QVERIFY(v.item(s("menuCopy")));
    QVERIFY(v.click(s("menuCopy")));
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), kBerlin);

    // Start a chat from the row menu: the inbox opens it.
    Navigation* nav = v.site.h.app->navigation();
    nav->setRoute(Route::section(Route::Kind::Visitors));
    v.clickAt(v.row(kBerlin), {40, 20}, Qt::RightButton);
    QVERIFY(v.click(s("menuChat")));
    QVERIFY(v.site.h.waitFor([&] { return nav->pendingConversation().has_value(); }));
    QVERIFY(nav->route().isInboxOrChannel());
    QVERIFY(!m.chatBusy());
  }

  // Once the list is in and the page drew a frame, the visitor's panel is built, hidden and out
  // of the tab order; the first pick only fills it: the visitor's facts at once, before any
  // frame, its journey as it arrives. The same for a pick while the panel is still being built
  // in the background, after a language switch, and on a page left and shown again.
  void firstPick_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("built ahead") << s("ahead");
    QTest::newRow("picked while it is built") << s("building");
    QTest::newRow("language switched first") << s("language");
    QTest::newRow("page shown again") << s("again");
  }
  void firstPick() {
    QFETCH(QString, road);
    viewtest::WarningTrap warnings;
    HeldIncubation held;
    Views v(s("en"), false, {}, road == QLatin1String("building") ? &held : nullptr);
    QVERIFY(v.window);
    VisitorsModel& m = v.model();
    QVERIFY(v.loaded());
    QQuickItem* detail = v.window->property("detail").value<QQuickItem*>();
    QVERIFY(detail);
    if (road == QLatin1String("building")) {
      QTRY_VERIFY(held.incubatingObjectCount() > 0);
      QVERIFY(!detail->property("panelReady").toBool());
    } else {
      QTRY_VERIFY(detail->property("panelReady").toBool());
      QQuickItem* panel = detail->findChild<QQuickItem*>(s("visitorPanel"));
      QVERIFY(panel);
      QVERIFY(!panel->isVisible());
      const QStringList walk = viewtest::tabWalk(*v.window, 24);
      for (const char* control : {"closeDetail", "chatButton", "copyButton"})
        QVERIFY2(!walk.contains(s(control)), qPrintable(walk.join(u' ')));
    }
    if (road == QLatin1String("language")) {
      v.window->setProperty("language", s("fa"));
      v.settle();
    }
    if (road == QLatin1String("again")) {
      delete detail; // the section left: its pane goes
      v.settle();
      QQmlComponent again(&v.engine);
      again.setData("import QtQuick\nimport Vantik.Visitors\nVisitorDetail { anchors.fill: parent }",
                    QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Visitors/Again.qml")));
      detail =
          qobject_cast<QQuickItem*>(again.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(&m)}}));
      QVERIFY2(detail, qPrintable(again.errorString()));
      detail->setParent(v.window->contentItem());
      detail->setParentItem(v.window->contentItem());
      QVERIFY(m.active());
      QTRY_VERIFY(detail->property("panelReady").toBool());
    }

    m.select(kIstanbul);
    // Before any frame: the panel is on and holds the picked visitor.
    QVERIFY(detail->property("panelReady").toBool());
    QQuickItem* panel = detail->findChild<QQuickItem*>(s("visitorPanel"));
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    const QVariantMap picked = m.selectedValue().toMap();
    QVERIFY(panel->findChild<QQuickItem*>(s("panelName"))->property("text").toString().contains(s("Ay\u015Fe Demir")));
    const QStringList values = factValues(panel);
    QVERIFY2(values.contains(picked.value(s("location")).toString()), qPrintable(values.join(u'|')));
    QVERIFY2(values.contains(picked.value(s("currentPage")).toString()), qPrintable(values.join(u'|')));
    const Strings strings(road == QLatin1String("language") ? Language::fa : Language::en, Strings::shared());
    QCOMPARE(panel->findChild<QQuickItem*>(s("facts"))->childItems().first()->property("label").toString(),
             strings.get(s("visitorCurrentPage")));

    // The journey as it arrives, a row for each step.
    QVERIFY(v.site.h.waitFor([&] { return m.historyLoaded() && !m.historyLoading(); }));
    QList<QQuickItem*> steps;
    findAll(panel, s("visitStep"), steps);
    VisitStepListModel* history = m.historyList();
    QCOMPARE(steps.size(), history->rowCount());
    QVERIFY(!steps.isEmpty());
    for (int i = 0; i < steps.size(); ++i)
      QCOMPARE(steps.at(i)->property("urlText"), history->data(history->index(i), VisitStepListModel::UrlTextRole));

    // The keyboard reaches the panel's controls.
    v.settle();
    const QStringList walk = viewtest::tabWalk(*v.window, 24);
    QVERIFY2(walk.contains(s("chatButton")), qPrintable(walk.join(u' ')));
    QVERIFY2(warnings.warnings().isEmpty(), qPrintable(warnings.warnings().join(u'\n')));
  }

  // With less motion asked for, the camera jumps to the visitor at once, to the span a fly
  // ends on; a flight under way when it is asked for ends where it was going.
  void lessMotionJumps() {
    Views v(s("en"), false);
    QVERIFY(v.window);
    VisitorsModel& m = v.model();
    QVERIFY(v.loaded());
    VisitorsMapView* map = v.map();
    QTRY_VERIFY(!map->flying());
    QQuickItem* detail = v.window->property("detail").value<QQuickItem*>();
    QVERIFY(detail);
    detail->setProperty("reduceMotion", true);
    QVERIFY(map->reduceMotion());
    map->show({0, 0, {90, 150}});
    m.select(kTehran);
    QVERIFY(!map->flying());
    QVERIFY(qAbs(map->centerLat() - 35.7) < 1.5);
    QCOMPARE(map->spanLat(), MapCamera::kCloseSpan.lat);
    QCOMPARE(*map->settledSpan(), MapCamera::kCloseSpan);
    detail->setProperty("reduceMotion", false);
    map->show({0, 0, {90, 150}});
    m.select(kBerlin);
    QVERIFY(map->flying());
    detail->setProperty("reduceMotion", true);
    QVERIFY(!map->flying());
    QVERIFY(qAbs(map->centerLat() - 52.5) < 1.5);
    QCOMPARE(*map->settledSpan(), MapCamera::kCloseSpan);
  }

  // The camera's own moves: a fly keeps a closer span the user chose.
  void flyKeepsCloserSpan() {
    Views v(s("en"), false);
    QVERIFY(v.window);
    VisitorsModel& m = v.model();
    QVERIFY(v.loaded());
    VisitorsMapView* map = v.map();
    map->show({40, 30, {2, 3}});
    map->zoomBy(1); // a finished move of the user's at 2° × 3°
    m.select(kBerlin);
    QTRY_VERIFY(!map->flying());
    QCOMPARE(map->spanLat(), 2.0);
    QCOMPARE(map->spanLng(), 3.0);
    map->show({40, 30, {40, 60}});
    map->zoomBy(1);
    m.select(kTehran);
    QTRY_VERIFY(!map->flying());
    QCOMPARE(map->spanLat(), 11.25);
    QCOMPARE(map->spanLng(), 18.75);
    // Keys and the wheel move the camera.
    map->forceActiveFocus();
    const double lng = map->centerLng();
    v.key(Qt::Key_Right);
    QVERIFY(map->centerLng() > lng);
    const double span = map->spanLng();
    v.key(Qt::Key_Plus);
    QVERIFY(map->spanLng() < span);
  }
};

QTEST_MAIN(VisitorsViewsTest)
#include "tst_visitors_views.moc"
