#include "AnalyticsHarness.h"

#include <QSignalSpy>
#include <QTest>

using namespace analytics;

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
const QString kLive = QStringLiteral("live-visitors");
} // namespace

// The live-visitor poller on the virtual clock, and what stopping the model ends.
class AnalyticsLiveTest : public QObject {
  Q_OBJECT

  static void setOffline(Harness& h, int index) {
    QJsonArray visitors = h.sim().array(QStringLiteral("visitors"));
    QJsonObject v = visitors.at(index).toObject();
    v.insert(QStringLiteral("status"), QStringLiteral("offline"));
    visitors.replace(index, v);
    h.sim().data(QStringLiteral("visitors")) = visitors;
  }

private Q_SLOTS:
  void everyThirtySeconds() {
    Harness h;
    AnalyticsModel& m = *h.model;
    QSignalSpy live(&m, &AnalyticsModel::liveChanged);
    m.activate();
    QTRY_COMPARE(m.live(), std::optional<qint64>(10));
    QCOMPARE(h.requests(kLive).size(), 1);
    testing::advance(h.clock, 29.5, 0.5);
    h.drain();
    QCOMPARE(h.requests(kLive).size(), 1);
    testing::advance(h.clock, 1, 0.5);
    QTRY_COMPARE(h.requests(kLive).size(), 2);
    h.drain();
    QCOMPARE(live.size(), 1); // the same count again notifies nobody

    setOffline(h, 0);
    testing::advance(h.clock, 30, 0.5);
    QTRY_COMPARE(m.live(), std::optional<qint64>(9));
    QCOMPARE(live.size(), 2);

    // A refresh asks again at once; a new period does not.
    m.refresh();
    QTRY_COMPARE(h.requests(kLive).size(), 4);
    m.setRange(AnalyticsRange::week);
    h.drain();
    QCOMPARE(h.requests(kLive).size(), 4);

    m.stop();
    QVERIFY(!m.polling());
    testing::advance(h.clock, 120, 1);
    h.drain();
    QCOMPARE(h.requests(kLive).size(), 4);

    // The next viewer starts a new poller, which asks at once.
    m.activate();
    QTRY_COMPARE(h.requests(kLive).size(), 5);
  }

  // A failed count keeps the last one; the poller logs it unless no answer came at all.
  void failedCounts() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::events);
    m.activate();
    QTRY_COMPARE(m.live(), std::optional<qint64>(10));
    sim::Fault empty;
    empty.body = sim::Fault::Body::Text;
    empty.text = "{}";
    empty.times = 1;
    h.fault(kLive, empty);
    testing::advance(h.clock, 30, 0.5);
    QTRY_COMPARE(h.requests(kLive).size(), 2);
    QTRY_VERIFY(h.log().contains(s("[error] poll live visitors: ApiError(decoding")));
    QCOMPARE(m.live(), std::optional<qint64>(10));

    sim::Fault drop;
    drop.drop = true;
    drop.times = 2; // the network layer tries a dropped idempotent request once more
    h.fault(kLive, drop);
    setOffline(h, 1);
    testing::advance(h.clock, 30, 0.5);
    QTRY_COMPARE(h.requests(kLive).size(), 4);
    h.drain();
    QCOMPARE(m.live(), std::optional<qint64>(10));
    QCOMPARE(h.log().count(s("[error] poll live visitors")), 1);
    testing::advance(h.clock, 30, 0.5);
    QTRY_COMPARE(m.live(), std::optional<qint64>(9));
  }

  void notReady_data() {
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("no workspace") << QString() << true;
    QTest::newRow("plan without analytics") << kWorkspace << false;
  }
  // Without a workspace or the plan's analytics, nothing is asked; once both are there, all is.
  void notReady() {
    QFETCH(QString, workspace);
    QFETCH(bool, allowed);
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setInputs(h.inputs(workspace, allowed));
    m.activate();
    QVERIFY(m.polling());
    QVERIFY(m.loading().isEmpty());
    m.refresh();
    m.setSection(AnalyticsSection::sources);
    testing::advance(h.clock, 31, 0.5);
    h.drain();
    QVERIFY(h.requests().isEmpty());
    QVERIFY(m.loading().isEmpty());
    QVERIFY(!m.live());

    m.setInputs(h.inputs());
    QTRY_VERIFY(m.breakdowns().contains(s("sources.channel")));
    QTRY_COMPARE(m.live(), std::optional<qint64>(10));
    QCOMPARE(h.requests().size(), 2);
  }

  // Inputs that do not change the workspace keep everything loaded.
  void sameWorkspaceKeepsReports() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::events);
    m.activate();
    QTRY_VERIFY(m.events() && m.live());
    AnalyticsInputs in = h.inputs();
    in.strings = Strings(Language::fa);
    m.setInputs(in);
    h.drain();
    QVERIFY(m.events());
    QCOMPARE(h.requests().size(), 2);
  }

  // Stopping cancels what runs: a late answer or failure of a stopped model changes nothing.
  void stopCancelsRequests() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::events);
    h.fault(s("events"), Harness::delayed(300));
    QSignalSpy events(&m, &AnalyticsModel::eventsChanged);
    m.activate();
    QCOMPARE(m.loading(), QSet<QString>{s("events")});
    QTRY_COMPARE(h.requests(s("events")).size(), 1);
    m.deactivate();
    QVERIFY(m.loading().isEmpty());
    QTest::qWait(500);
    QVERIFY(!m.events());
    QCOMPARE(events.size(), 0);
    QVERIFY(!h.log().contains(s("web analytics")));

    m.activate();
    QTRY_VERIFY(m.events());
    QCOMPARE(h.requests(s("events")).size(), 2);
  }

  void lateRefusal_data() {
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed") << true;
  }
  // A refusal that arrives after the model was stopped or dropped never reloads the plan of
  // whatever workspace is open by then.
  void lateRefusal() {
    QFETCH(bool, destroy);
    Harness h;
    sim::Fault refuse = Harness::delayed(300);
    refuse.status = 403;
    h.fault(s("events"), refuse);
    h.model->setSection(AnalyticsSection::events);
    h.model->activate();
    QTRY_COMPARE(h.requests(s("events")).size(), 1);
    if (destroy)
      h.model.reset();
    else
      h.model->stop();
    QTest::qWait(500);
    testing::settle();
    QCOMPARE(h.planReloads, 0);
    if (!destroy)
      QVERIFY(!h.model->locked());
  }

  // A new workspace drops the old one's reports and count and cancels its requests.
  void newWorkspace() {
    Harness h;
    AnalyticsModel& m = *h.model;
    m.setSection(AnalyticsSection::events);
    m.activate();
    QTRY_VERIFY(m.events() && m.live());
    h.fault(s("events"), Harness::delayed(300));
    m.refresh();
    QTRY_COMPARE(h.requests(s("events")).size(), 2);
    const quint64 generation = m.generation();
    m.setInputs(h.inputs(s("ws-other")));
    QVERIFY(m.generation() > generation);
    QVERIFY(!m.events());
    QVERIFY(!m.live());
    // The other workspace is not the demo owner's: refused and locked, with a plan reload.
    QTRY_VERIFY(m.locked());
    QTRY_COMPARE(h.planReloads, 1);
    QTest::qWait(400);
    QVERIFY(!m.events());
    const QList<sim::JournalEntry> sent = h.sim().journalFor(QStringLiteral("/api/web-analytics/ws-other/"));
    QCOMPARE(sent.size(), 2); // events and the live count
  }
};

QTEST_GUILESS_MAIN(AnalyticsLiveTest)
#include "tst_analytics_live.moc"
