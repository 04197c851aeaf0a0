#include "AnalyticsHarness.h"
#include "Core/Localization/AnalyticsFormat.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace analytics;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
QStringList list(std::initializer_list<const char*> items) {
  QStringList out;
  for (const char* i : items)
    out.append(QString::fromUtf8(i));
  return out;
}
} // namespace

// Loading, caching and failing reports against the simulator.
class AnalyticsModelTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Built without inputs the model is inert: shown by a pane, it asks the backend nothing,
  // its report lists stay empty and its tiles show no value.
  void nothingWithoutInputs() {
    Harness h;
    testing::settle();
    const qsizetype asked = h.sim().journal().size();
    AnalyticsModel m;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
    const QList<QAbstractItemModel*> lists{m.kpis(),    m.topChannels(), m.topPages(), m.sourceRows(), m.pageRows(),
                                           m.geoRows(), m.deviceRows(),  m.osRows(),   m.browserRows()};
    for (QAbstractItemModel* list : lists)
      testers.push_back(
          std::make_unique<QAbstractItemModelTester>(list, QAbstractItemModelTester::FailureReportingMode::QtTest));
    m.activate();
    testing::settle();
    QCOMPARE(h.sim().journal().size(), asked);
    for (QAbstractItemModel* list : lists)
      if (list != m.kpis())
        QCOMPARE(list->rowCount(), 0);
    for (int row = 0; row < m.kpis()->rowCount(); ++row)
      QVERIFY(!m.kpis()->index(row).data(KpiListModel::HasValueRole).toBool());
    m.stop();
  }

  void kinds() {
    QCOMPARE(AnalyticsSection::fromRaw(u"geography"), std::optional<AnalyticsSection>(AnalyticsSection::geography));
    QCOMPARE(AnalyticsSection::fromRaw(u"Geography"), std::optional<AnalyticsSection>());
    QCOMPARE(AnalyticsSection(AnalyticsSection::technology).rawValue(), s("technology"));
    QCOMPARE(AnalyticsSection::all().size(), 6);
    QCOMPARE(AnalyticsRange::fromRaw(90), std::optional<AnalyticsRange>(AnalyticsRange::quarter));
    QCOMPARE(AnalyticsRange::fromRaw(30), std::optional<AnalyticsRange>());
    QCOMPARE(AnalyticsRange::all(),
             (QList<AnalyticsRange>{AnalyticsRange::week, AnalyticsRange::month, AnalyticsRange::quarter}));
  }

  void bounds_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<int>("ago");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("week") << 7 << 0 << s("2026-12-11") << s("2026-12-17");
    QTest::newRow("week before") << 7 << 7 << s("2026-12-04") << s("2026-12-10");
    QTest::newRow("month") << 28 << 0 << s("2026-11-20") << s("2026-12-17");
    QTest::newRow("month before") << 28 << 28 << s("2026-10-23") << s("2026-11-19");
    QTest::newRow("quarter") << 90 << 0 << s("2026-09-19") << s("2026-12-17");
    QTest::newRow("quarter before") << 90 << 90 << s("2026-06-21") << s("2026-09-18");
  }
  // UTC days, whatever the local zone: 23:30 UTC is still the 17th.
  void bounds() {
    QFETCH(int, days);
    QFETCH(int, ago);
    QFETCH(QString, start);
    QFETCH(QString, end);
    const AnalyticsRange range = *AnalyticsRange::fromRaw(days);
    const QDateTime late(QDate(2026, 12, 17), QTime(23, 30), Qt::UTC);
    QCOMPARE(range.bounds(ago, late), (AnalyticsRange::Bounds{start, end}));
    QCOMPARE(range.bounds(ago, late.toOffsetFromUtc(5 * 3600)), (AnalyticsRange::Bounds{start, end}));
  }

  // The first viewer asks for the overview of both periods; a second one asks for nothing.
  void firstViewerLoadsOverview() {
    Harness h;
    AnalyticsModel& m = *h.model;
    QVERIFY(h.requests().isEmpty());
    m.activate();
    QCOMPARE(sorted(m.loading()), list({"overview", "overview.previous"}));
    QTRY_VERIFY(m.overview() && m.previous());
    QVERIFY(m.loading().isEmpty());
    QStringList overviews = h.requests(s("overview"));
    overviews.sort();
    QCOMPARE(overviews, list({"overview 2026-10-23 2026-11-19", "overview 2026-11-20 2026-12-17"}));
    QCOMPARE(m.overview()->trend->size(), 28);
    QCOMPARE(m.previous()->trend->last().date, s("2026-11-19"));
    QCOMPARE(m.periodBounds(), (AnalyticsRange::Bounds{s("2026-11-20"), s("2026-12-17")}));
    QVERIFY(!m.locked());
    QTRY_COMPARE(m.live(), std::optional<qint64>(10));

    const int sent = h.requests().size();
    m.activate();
    QCOMPARE(m.viewers(), 2);
    h.drain();
    QCOMPARE(h.requests().size(), sent);
    m.deactivate();
    QVERIFY(m.polling());
    m.deactivate();
    QCOMPARE(m.viewers(), 0);
    QVERIFY(!m.polling());
    m.deactivate();
    QCOMPARE(m.viewers(), 0);
  }

  // Answers stay under their keys: going back to a dimension asks nothing.
  void dimensionsAreCached() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::sources);
    m.activate();
    QTRY_VERIFY(m.breakdowns().contains(s("sources.channel")));
    m.setSourceDimension(s("source"));
    QTRY_VERIFY(m.breakdowns().contains(s("sources.source")));
    QSignalSpy changed(&m, &AnalyticsModel::breakdownsChanged);
    m.setSourceDimension(s("channel"));
    m.setSection(AnalyticsSection::sources);
    h.drain();
    QCOMPARE(h.requests(s("traffic-sources")),
             list({"traffic-sources:channel 2026-11-20 2026-12-17", "traffic-sources:source 2026-11-20 2026-12-17"}));
    QCOMPARE(changed.size(), 0);
    QCOMPARE(m.breakdowns().value(s("sources.channel")).rows->first().key, s("organic"));

    // Each section asks only for its own reports; technology for all three at once.
    m.setSection(AnalyticsSection::technology);
    QCOMPARE(sorted(m.loading()), list({"tech.browser", "tech.device", "tech.os"}));
    m.setSection(AnalyticsSection::pages);
    m.setPagesKind(s("entry"));
    m.setSection(AnalyticsSection::geography);
    m.setSection(AnalyticsSection::events);
    QTRY_VERIFY(m.loading().isEmpty());
    QVERIFY(m.events() && m.events()->rows->size() > 3);
    QCOMPARE(sorted(QSet<QString>(m.pageLists().keyBegin(), m.pageLists().keyEnd())),
             list({"pages.entry", "pages.top"}));
    QCOMPARE(sorted(QSet<QString>(m.breakdowns().keyBegin(), m.breakdowns().keyEnd())),
             list({"geo.country", "sources.channel", "sources.source", "tech.browser", "tech.device", "tech.os"}));
    QVERIFY(h.requests(s("overview")).isEmpty());
  }

  // Only a different period drops the reports; the plain setter only stores.
  void periods() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::events);
    m.activate();
    QTRY_VERIFY(m.events());
    const quint64 generation = m.generation();
    QSignalSpy range(&m, &AnalyticsModel::rangeChanged);
    m.setRange(AnalyticsRange::month);
    QCOMPARE(m.generation(), generation);
    QCOMPARE(range.size(), 0);

    m.assignRange(AnalyticsRange::week);
    QCOMPARE(range.size(), 1);
    QVERIFY(m.events());
    h.drain();
    QCOMPARE(h.requests(s("events")).size(), 1);

    m.setRange(AnalyticsRange::quarter);
    QCOMPARE(m.generation(), generation + 1);
    QVERIFY(!m.events());
    QCOMPARE(sorted(m.loading()), list({"events"}));
    QTRY_VERIFY(m.events());
    QCOMPARE(h.requests(s("events")).last(), s("events 2026-09-19 2026-12-17"));
    QCOMPARE(m.periodBoundsList(), list({"2026-09-19", "2026-12-17"}));
  }

  // A refresh while a request runs: the old answer, when it comes, changes nothing.
  void refreshWhileLoading() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::events);
    h.fault(s("events"), Harness::delayed(300, R"({"rows": [{"event_name": "stale"}]})"));
    m.activate();
    QTRY_COMPARE(h.requests(s("events")).size(), 1);
    h.fault(s("events"), Harness::delayed(900));
    m.refresh();
    QCOMPARE(sorted(m.loading()), list({"events"}));
    QTRY_COMPARE(h.requests(s("events")).size(), 2);
    QTest::qWait(500); // the stale answer is in
    QVERIFY(!m.events());
    QCOMPARE(sorted(m.loading()), list({"events"}));
    QTRY_VERIFY(m.events());
    QVERIFY(m.loading().isEmpty());
    QVERIFY(m.events()->rows->first().eventName != s("stale"));
  }

  // Switching section and period quickly: every answer lands under its own key, and the
  // reports of an abandoned period never do.
  void quickSwitches() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::geography);
    h.fault(s("geography"), Harness::delayed(400, R"({"rows": [{"key": "Nowhere"}]})"));
    m.activate();
    QTRY_COMPARE(h.requests(s("geography")).size(), 1);
    m.setGeoDimension(s("city"));
    m.setRange(AnalyticsRange::week);
    m.setGeoDimension(s("language"));
    m.setSection(AnalyticsSection::geography);
    QTRY_VERIFY(m.loading().isEmpty());
    QTest::qWait(500);
    // The new period reloads the dimension shown then (city); language is asked under it too.
    QCOMPARE(QSet<QString>(m.breakdowns().keyBegin(), m.breakdowns().keyEnd()),
             (QSet<QString>{s("geo.city"), s("geo.language")}));
    QStringList asked = h.requests(s("geography"));
    asked.sort();
    QCOMPARE(asked, list({"geography:city 2026-11-20 2026-12-17", "geography:city 2026-12-11 2026-12-17",
                          "geography:country 2026-11-20 2026-12-17", "geography:language 2026-12-11 2026-12-17"}));
    QCOMPARE(m.breakdowns().value(s("geo.language")).rows->first().key, s("fa-IR"));
  }

  // A refusal locks the page and asks for the plan again; the next answer unlocks it.
  void refusalLocks() {
    Harness h;
    AnalyticsModel& m = *h.model;
    h.setAnalyticsModule(false);
    QSignalSpy locked(&m, &AnalyticsModel::lockedChanged);
    m.setSection(AnalyticsSection::sources);
    m.activate();
    QTRY_VERIFY(m.locked());
    QTRY_COMPARE(h.planReloads, 1);
    QVERIFY(m.errors().isEmpty());
    QVERIFY(!m.error());
    QVERIFY(!h.log().contains(s("[error] web analytics sources.channel")));
    QVERIFY(m.loading().isEmpty());
    h.setAnalyticsModule(true);
    m.setSection(AnalyticsSection::events);
    QTRY_VERIFY(!m.locked());
    QCOMPARE(locked.size(), 2);
    QCOMPARE(h.planReloads, 1);
  }

  // The previous period is asked quietly: its refusal leaves no lock, message or line.
  void previousIsQuiet() {
    Harness h;
    AnalyticsModel& m = *h.model;
    sim::Fault refuse = Harness::status(403, 1);
    refuse.skip = 1; // the second overview request the simulator handles
    h.fault(s("overview"), refuse);
    m.activate();
    QTRY_VERIFY(m.loading().isEmpty());
    h.drain();
    const QStringList order = h.requests(s("overview"));
    QCOMPARE(order.size(), 2);
    const bool previousRefused = order[1].endsWith(s("2026-11-19"));
    QCOMPARE(m.locked(), !previousRefused);
    QCOMPARE(bool(m.previous()), !previousRefused);
    QCOMPARE(bool(m.overview()), previousRefused);
    QVERIFY(m.errors().isEmpty());
    if (previousRefused) {
      QCOMPARE(h.planReloads, 0);
      // Asked again at the next load of the section.
      m.setSection(AnalyticsSection::events);
      m.setSection(AnalyticsSection::overview);
      QTRY_VERIFY(m.previous());
    }
  }

  // A failed key keeps its message; the section shows the first failed key in its order.
  void failures() {
    Harness h;
    AnalyticsModel& m = *h.model;
    h.fault(s("browsers-systems"), Harness::status(500));
    QSignalSpy error(&m, &AnalyticsModel::errorChanged);
    m.setSection(AnalyticsSection::technology);
    m.activate();
    QTRY_COMPARE(m.errors().size(), 3);
    QVERIFY(m.loading().isEmpty());
    QCOMPARE(m.error(), std::optional(m.errors().value(s("tech.device"))));
    QVERIFY(!m.error()->isEmpty());
    QCOMPARE(m.errorText(), *m.error());
    QVERIFY(!m.locked());
    QVERIFY(h.log().contains(s("[error] web analytics tech.os: ApiError(server, status: 500")));
    QVERIFY(error.size() >= 1);

    // One failure among three: the shown message is that key's.
    h.sim().clearFaults();
    h.fault(s("browsers-systems"), Harness::status(500, 1));
    m.refresh();
    QVERIFY(m.errors().isEmpty());
    QVERIFY(!m.error());
    QTRY_VERIFY(m.loading().isEmpty());
    QCOMPARE(m.errors().size(), 1);
    const QString failed = m.errors().keyBegin()->mid(5);
    QCOMPARE(h.requests(s("browsers-systems")).mid(3).first().section(QLatin1Char(' '), 0, 0),
             s("browsers-systems:") + failed);
    QCOMPARE(m.error(), std::optional(m.errors().value(s("tech.") + failed)));
    QCOMPARE(m.breakdowns().size(), 2);

    // A failed key is asked again at the next load of its section.
    m.setSection(AnalyticsSection::events);
    m.setSection(AnalyticsSection::technology);
    QVERIFY(m.errors().isEmpty());
    QTRY_COMPARE(m.breakdowns().size(), 3);
  }

  // The message of another dimension is kept but not shown.
  void errorOfAnotherDimension() {
    Harness h;
    AnalyticsModel& m = *h.model;
    h.fault(s("traffic-sources"), Harness::status(502, 1));
    m.setSection(AnalyticsSection::sources);
    m.activate();
    QTRY_VERIFY(m.error());
    m.setSourceDimension(s("campaign"));
    QVERIFY(!m.error());
    QVERIFY(m.errors().contains(s("sources.channel")));
    QTRY_VERIFY(m.breakdowns().contains(s("sources.campaign")));
    QVERIFY(!m.error());
  }

  // The QML forms of the observed fields, and the lists the views iterate, filled row by row.
  void qmlForms() {
    Harness h;
    AnalyticsModel& m = *h.model;
    QAbstractItemModelTester pagesTester(m.pageRows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester kpiTester(m.kpis(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QAbstractItemModelTester channelTester(m.topChannels(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(m.pageRows(), &QAbstractItemModel::modelReset);
    QVERIFY(!m.property("hasOverview").toBool());
    QVERIFY(!m.property("hasLive").toBool());
    QVERIFY(!m.property("loading").toBool());
    QVERIFY(!m.property("notice").value<Notice>().shown());
    QCOMPARE(m.kpis()->rowCount(), 6);
    QVERIFY(!m.kpis()->index(0).data(KpiListModel::HasValueRole).toBool());
    m.setProperty("section", s("pages"));
    QCOMPARE(m.section(), AnalyticsSection(AnalyticsSection::pages));
    m.setProperty("section", s("nonsense"));
    QCOMPARE(m.property("section").toString(), s("pages"));
    m.setProperty("range", 7);
    QCOMPARE(m.range(), AnalyticsRange(AnalyticsRange::week));
    QCOMPARE(m.property("rangeText").toString(), s("7"));
    m.activate();
    QVERIFY(m.property("loading").toBool());
    QVERIFY(!m.property("overviewLoading").toBool());
    QTRY_VERIFY(m.pageRows()->present());
    QVERIFY(m.pageRows()->rowCount() > 3);
    QCOMPARE(m.pageRows()->index(0).data(BarListModel::LabelRole).toString(), s("/"));
    QVERIFY(m.pageRows()->index(0).data(BarListModel::LtrRole).toBool());
    QTRY_COMPARE(m.property("live").toLongLong(), 10);
    QVERIFY(m.property("hasLive").toBool());
    QCOMPARE(m.property("liveText").toString(), s("10"));
    // Another kind empties the list until its report is there; the first one comes back from
    // memory, all without a reset.
    m.setPagesKind(s("exit"));
    QVERIFY(!m.pageRows()->present());
    QCOMPARE(m.pageRows()->rowCount(), 0);
    QTRY_VERIFY(m.pageRows()->present());
    m.setPagesKind(s("top"));
    QVERIFY(m.pageRows()->present());
    QCOMPARE(m.pageRows()->index(0).data(BarListModel::LabelRole).toString(), s("/"));
    QCOMPARE(resets.size(), 0);
    m.setSection(AnalyticsSection::overview);
    QTRY_VERIFY(m.overview() && m.previous());
    QVERIFY(m.property("hasOverview").toBool());
    QCOMPARE(m.kpis()->index(1).data(KpiListModel::ValueTextRole).toString(),
             AnalyticsFormat::count(*m.overview()->sessions, Strings(Language::en)));
    QVERIFY(m.kpis()->index(1).data(KpiListModel::HasChangeRole).toBool());
    QVERIFY(m.topChannels()->present());
    QCOMPARE(m.topChannels()->index(0).data(BarListModel::LabelRole).toString(), s("Organic search"));
  }
};

QTEST_GUILESS_MAIN(AnalyticsModelTest)
#include "tst_analytics_model.moc"
