// The analytics page as the shell shows it (list column and report pane over one model and the
// in-process simulator): its screens in English, Persian and Turkish, light and dark, the
// chart's hover callout, and the roads through period, section and dimension.
#include <QGuiApplication>
#include <QTest>

#include "AnalyticsHarness.h"
#include "DesignSystem/Palette.h"
#include "TrendChart.h"
#include "ViewSupport.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>

#include <functional>
#include <memory>

using namespace analytics;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }

void findAll(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible())
      out << child;
    findAll(child, name, out);
  }
}

// The roles a screen reader must find named here.
const QList<QAccessible::Role> kNamedRoles{QAccessible::Button,  QAccessible::PushButton, QAccessible::ListItem,
                                           QAccessible::PageTab, QAccessible::List,       QAccessible::CheckBox,
                                           QAccessible::Chart,   QAccessible::PageTabList};

// The simulator, the page model in a language and the two panes in a window.
struct Views : Harness {
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  QString language;
  bool dark;

  explicit Views(const QString& lang = s("en"), bool isDark = false, QSize size = {1400, 900},
                 const std::function<void(Harness&)>& before = {})
      : language(lang), dark(isDark) {
    AnalyticsInputs in = inputs();
    in.strings = Strings(*Language::fromRaw(lang));
    model->setInputs(in);
    if (before)
      before(*this);
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine,
                            QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Analytics/AnalyticsHost.qml")));
    if (!component.isReady()) {
      qWarning().noquote() << component.errorString();
      return;
    }
    QObject* root = component.createWithInitialProperties({{"model", QVariant::fromValue<QObject*>(model.get())},
                                                           {"language", lang},
                                                           {"dark", isDark},
                                                           {"width", size.width()},
                                                           {"height", size.height()}});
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
    viewtest::settle(*window);
  }
  ~Views() {
    window.reset();
    testing::settle();
  }

  QQuickItem* item(const QString& name) const { return viewtest::findShown(window->contentItem(), name); }
  QQuickItem* detail() const { return window->property("detail").value<QQuickItem*>(); }
  void settle() {
    for (int i = 0; i < 6; ++i) {
      clock.advance(0);
      QTest::qWait(10);
    }
    viewtest::settle(*window);
  }
  // Waits until no report of the shown section is on its way.
  bool landed() {
    const bool done = QTest::qWaitFor([&] { return model->loading().isEmpty(); }, 15000);
    settle();
    return done;
  }
  bool click(const QString& name) {
    QQuickItem* target = item(name);
    if (!target)
      return false;
    viewtest::clickCentre(target);
    settle();
    return true;
  }
  // Scrolls the report pane to its top (or by `dy`) before a picture.
  void scrollTo(double y) {
    QQuickItem* scroller = detail()->property("scroller").value<QQuickItem*>();
    if (QQuickItem* flick = scroller ? scroller->property("contentItem").value<QQuickItem*>() : nullptr)
      flick->setProperty("contentY", y);
    settle();
  }
  QString shotName(const QString& scene) const {
    return s("analytics-") + scene + QLatin1Char('-') + language + (dark ? s("-dark") : s("-light"));
  }
  QImage shot(const QString& scene) {
    settle();
    return viewtest::screenshot(*window, shotName(scene));
  }
  QStringList unnamedControls() const {
    const viewtest::AccessibleWalk walk =
        viewtest::walkAccessible(QAccessible::queryAccessibleInterface(window.get()), kNamedRoles);
    QStringList out = walk.unnamed;
    const int rows = int(walk.rows.size());
    if (rows < 6) // the section rows at least
      out << QStringLiteral("only %1 list items reached").arg(rows);
    return out;
  }
  // The requests of one report in the simulator's journal.
  qsizetype asked(const QString& report) { return requests(report).size(); }
};

QByteArray truncatedSources() {
  return R"json({"rows":[{"key":"google","label":"google.com","sessions":820,"pageviews":2400},
                     {"key":"(unknown)","sessions":140},
                     {"key":"newsletter","label":"","sessions":60,"pageviews":75}],"truncated":true})json";
}
} // namespace

class AnalyticsViewsTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    QAccessible::setActive(true);
  }

  // Every screen of the page in one language and appearance, each looked at after the test.
  void screens_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("dark");
    QTest::newRow("en light") << s("en") << false;
    QTest::newRow("en dark") << s("en") << true;
    QTest::newRow("fa light") << s("fa") << false;
    QTest::newRow("fa dark") << s("fa") << true;
    QTest::newRow("tr light") << s("tr") << false;
  }
  void screens() {
    QFETCH(QString, language);
    QFETCH(bool, dark);
    viewtest::WarningTrap warnings;
    Views v(language, dark);
    QVERIFY(v.window);
    AnalyticsModel& m = *v.model;
    QVERIFY(v.landed());
    QVERIFY(m.overview() && m.previous());
    QTRY_VERIFY(m.hasLive());
    v.settle();
    QVERIFY(v.item(s("livePill")));
    QList<QQuickItem*> bars;
    findAll(v.detail(), s("barRow"), bars);
    QCOMPARE(bars.size(), m.topChannels()->rowCount() + m.topPages()->rowCount());
    QVERIFY(v.item(s("trendChart")));
    v.shot(s("overview"));
    QCOMPARE(v.unnamedControls(), QStringList());

    // The callout over a day of the chart; the chart reads left to right in every language.
    auto* chart = qobject_cast<TrendChart*>(v.item(s("trendChart")));
    QVERIFY(chart);
    QCOMPARE(chart->pointCount(), 28);
    const QRectF plot = chart->plot();
    const QPointF at = chart->mapToScene(QPointF(plot.left() + plot.width() * 20.2 / 28, plot.center().y()));
    QTest::mouseMove(v.window.get(), at.toPoint());
    QTRY_COMPARE(chart->selectedIndex(), 20);
    v.settle();
    QVERIFY(v.item(s("trendCallout")));
    QVERIFY(chart->mapToScene(QPointF(chart->markerX(), 0)).x() < chart->mapToScene(QPointF(plot.right(), 0)).x());
    QVERIFY(chart->markerX() > plot.center().x()); // day 21 of 28 lies right of the middle
    v.shot(s("hover"));
    QTest::mouseMove(v.window.get(), QPoint(5, 5));
    QTRY_COMPARE(chart->selectedIndex(), -1);

    for (const char* section : {"sources", "pages", "geography", "technology", "events"}) {
      QVERIFY2(v.click(s("section-") + QLatin1String(section)), section);
      QCOMPARE(m.sectionName(), s(section));
      QVERIFY(v.landed());
      v.scrollTo(0);
      v.shot(s(section));
      QCOMPARE(v.unnamedControls(), QStringList());
    }
    QList<QQuickItem*> events;
    findAll(v.detail(), s("eventRow"), events);
    QVERIFY(events.size() > 3);

    // A report cut short, then a failure with its retry, then the lock.
    v.sim().setFault(s("GET"), s("/api/web-analytics/:ws/traffic-sources"), Harness::delayed(0, truncatedSources()));
    QVERIFY(v.click(s("section-sources")));
    QVERIFY(v.click(s("segment-source")));
    QVERIFY(v.landed());
    QVERIFY(m.truncated());
    QVERIFY(v.item(s("truncatedNote")));
    v.shot(s("truncated"));
    v.fault(s("traffic-sources"), Harness::status(500, 1));
    QVERIFY(v.click(s("segment-campaign")));
    QVERIFY(v.landed());
    QVERIFY(v.item(s("errorBanner")));
    v.shot(s("failed"));
    QVERIFY(v.click(s("bannerAction"))); // retry: everything again
    QVERIFY(v.landed());
    QVERIFY(!v.item(s("errorBanner")));
    v.setAnalyticsModule(false);
    QVERIFY(v.click(s("refreshButton")));
    QTRY_VERIFY(m.locked());
    v.settle();
    QVERIFY(v.item(s("lockedNotice")));
    QVERIFY(!v.item(s("reportHeader")));
    v.shot(s("locked"));

    for (const QString& w : warnings.warnings())
      QVERIFY2(!w.contains(s("qml")) && !w.contains(s("QML")), qPrintable(w));
  }

  // The live pill: none before the first count, grey at 0, the count only while the column shows.
  void livePill() {
    Views v(s("en"), false, {1400, 900}, [](Harness& h) {
      h.sim().setFault(s("GET"), s("/api/web-analytics/:ws/live-visitors"), Harness::delayed(400, "{\"count\":0}"));
    });
    QVERIFY(!v.item(s("livePill")));
    QTRY_VERIFY(v.model->hasLive());
    v.settle();
    QQuickItem* pill = v.item(s("livePill"));
    QVERIFY(pill);
    QCOMPARE(v.item(s("dot"))->property("color").value<QColor>(), Palette::color(Palette::Text3, Palette::Light));
    QCOMPARE(v.item(s("halo"))->opacity(), 0.0);
    QCOMPARE(v.item(s("liveText"))->property("color").value<QColor>(), Palette::color(Palette::Text2, Palette::Light));
    v.shot(s("live-zero"));
    const qsizetype polls = v.asked(s("live-visitors"));
    testing::advance(v.clock, 31, 1);
    QTRY_COMPARE(v.asked(s("live-visitors")), polls + 1);
    QTRY_COMPARE(v.model->live(), std::optional<qint64>(10));
    v.settle();
    QCOMPARE(v.item(s("dot"))->property("color").value<QColor>(), Palette::color(Palette::Success, Palette::Light));
    // The column goes: no more counts.
    v.window->setProperty("listShown", false);
    v.settle();
    QVERIFY(!v.model->polling());
    const qsizetype after = v.asked(s("live-visitors"));
    testing::advance(v.clock, 95, 1);
    v.drain();
    QCOMPARE(v.asked(s("live-visitors")), after);
    v.window->setProperty("listShown", true);
    QTRY_COMPARE(v.asked(s("live-visitors")), after + 1);
  }

  // Period and dimension switches ask once per report; going back asks nothing.
  void switching() {
    Views v;
    AnalyticsModel& m = *v.model;
    QVERIFY(v.landed());
    QCOMPARE(v.requests(s("overview")),
             QStringList({s("overview 2026-11-20 2026-12-17"), s("overview 2026-10-23 2026-11-19")}));
    QVERIFY(v.click(s("segment-7")));
    QCOMPARE(m.rangeDays(), 7);
    QVERIFY(v.landed());
    QCOMPARE(v.requests(s("overview")).mid(2),
             QStringList({s("overview 2026-12-11 2026-12-17"), s("overview 2026-12-04 2026-12-10")}));
    auto* chart = qobject_cast<TrendChart*>(v.item(s("trendChart")));
    QVERIFY(chart);
    QCOMPARE(chart->pointCount(), 7);
    QVERIFY(v.click(s("segment-7"))); // the period shown: nothing
    QCOMPARE(v.asked(s("overview")), 4);

    QVERIFY(v.click(s("section-geography")));
    QVERIFY(v.landed());
    QVERIFY(v.click(s("segment-language")));
    QVERIFY(v.landed());
    QCOMPARE(m.geoDimension(), s("language"));
    QVERIFY(v.click(s("segment-country")));
    QVERIFY(v.click(s("section-overview")));
    QVERIFY(v.click(s("section-geography")));
    v.settle();
    QCOMPARE(v.requests(s("geography")), QStringList({s("geography:country 2026-12-11 2026-12-17"),
                                                      s("geography:language 2026-12-11 2026-12-17")}));
    QCOMPARE(v.asked(s("overview")), 4);
    QVERIFY(m.geoRows()->present());
    // Country rows carry their flag; the first row reads the country in the interface language.
    QCOMPARE(m.geoRows()->index(0).data(BarListModel::LabelRole).toString(), s("Iran"));
    QVERIFY(!m.geoRows()->index(0).data(BarListModel::LeadingRole).toString().isEmpty());

    // Switching the series moves the rule to the same day of the other series; no request.
    QVERIFY(v.click(s("section-overview")));
    chart = qobject_cast<TrendChart*>(v.item(s("trendChart")));
    chart->pointAt(chart->plot().left() + 1);
    const QString sessions = chart->selectedValue();
    QVERIFY(v.click(s("segment-true")));
    QCOMPARE(chart->selectedIndex(), 0);
    QVERIFY(chart->selectedValue() != sessions);
    QCOMPARE(v.asked(s("overview")), 4);
  }

  // Ctrl+R during a slow answer asks again; the stale answer changes nothing when it lands.
  void refreshDuringAnswer() {
    Views v;
    AnalyticsModel& m = *v.model;
    QVERIFY(v.landed());
    QVERIFY(v.click(s("section-events")));
    QVERIFY(v.landed());
    v.sim().setFault(s("GET"), s("/api/web-analytics/:ws/events"),
                     Harness::delayed(1200, R"({"rows":[{"event_name":"stale","count":1}]})"));
    QVERIFY(v.click(s("refreshButton")));
    // The journal hears of a request once it has crossed the loopback.
    QTRY_COMPARE(v.asked(s("events")), 2);
    QTRY_VERIFY(m.loading().contains(s("events")));
    QVERIFY(!m.eventRows()->present());
    QTest::keyClick(v.window.get(), Qt::Key_R, Qt::ControlModifier);
    QTRY_COMPARE(v.asked(s("events")), 3);
    QVERIFY(v.landed());
    QVERIFY(m.eventRows()->present());
    v.drain(1500);
    QCOMPARE(m.eventRows()->index(0).data(EventListModel::NameRole).toString() == s("stale"), false);
    QVERIFY(m.loading().isEmpty());
  }

  // A plan without web analytics: the server refuses, the pane shows the lock alone.
  void planWithoutAnalytics() {
    Views v(s("en"), false, {1400, 900}, [](Harness& h) { h.setAnalyticsModule(false); });
    QTRY_VERIFY(v.model->locked());
    v.settle();
    QVERIFY(v.item(s("lockedNotice")));
    QVERIFY(!v.item(s("reportHeader")));
    QCOMPARE(v.planReloads, 1);
    v.setAnalyticsModule(true);
    QTest::keyClick(v.window.get(), Qt::Key_R, Qt::ControlModifier);
    QTRY_VERIFY(!v.model->locked());
    v.settle();
    QVERIFY(v.item(s("reportHeader")));
  }

  // Chip colours of the six tiles: good news green, bad news red, small moves grey.
  void chipColours() {
    Views v;
    QVERIFY(v.landed());
    KpiListModel* kpis = v.model->kpis();
    for (int i = 0; i < kpis->rowCount(); ++i) {
      const QModelIndex index = kpis->index(i);
      if (!index.data(KpiListModel::HasChangeRole).toBool())
        continue;
      QQuickItem* tile = v.item(s("kpi-") + index.data(KpiListModel::LabelKeyRole).toString());
      QVERIFY(tile);
      const ChangeChip chip = ChangeChip::of(index.data(KpiListModel::ChangeRole).toDouble(),
                                             index.data(KpiListModel::HigherIsBetterRole).toBool());
      QCOMPARE(tile->property("chipTone").value<QColor>(),
               Palette::color(chip.colorName == s("success")  ? Palette::Success
                              : chip.colorName == s("danger") ? Palette::Danger
                                                              : Palette::Text2,
                              Palette::Light));
    }
  }
};

QTEST_MAIN(AnalyticsViewsTest)
#include "tst_analytics_views.moc"
