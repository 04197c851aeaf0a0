// The map side of the visitors model against the simulator: its configuration read once, the
// markers polled into keyed pins, and answers that repeat, move one visitor or cannot be read.
#include "VisitorsFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <QtConcurrent/QtConcurrentRun>

using namespace visitors_testing;

class VisitorsMapModelTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void mapConfiguration_data() {
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<bool>("disabled");
    QTest::addColumn<QVariant>("center"); // "lat,lng,zoom", or none
    QTest::newRow("off") << QByteArray(R"({"enabled":false})") << true << QVariant();
    QTest::newRow("false as text keeps it on") << QByteArray(R"({"enabled":"false"})") << false << QVariant();
    QTest::newRow("a centre with the default zoom")
        << QByteArray(R"({"default_center":{"lat":35.7,"lng":51.4}})") << false << QVariant("35.7,51.4,3");
    QTest::newRow("camel-case centre with text and zoom")
        << QByteArray(R"({"defaultCenter":{"lat":"35.7","lng":51.4,"zoom":5}})") << false << QVariant("35.7,51.4,5");
    QTest::newRow("a centre without lng") << QByteArray(R"({"default_center":{"lat":35.7}})") << false << QVariant();
    QTest::newRow("not an object") << QByteArray(R"([1])") << false << QVariant();
  }
  void mapConfiguration() {
    QFETCH(QByteArray, config);
    QFETCH(bool, disabled);
    QFETCH(QVariant, center);
    Site s;
    s.answer(QStringLiteral("GET"), kMapConfig, config);
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    QVERIFY(s.h.waitFor([&] { return s.h.requests(kMapConfig) == 1; }));
    s.h.pass(10.5);
    QCOMPARE(m.map()->disabled(), disabled);
    QCOMPARE(s.h.requests(kMapConfig), 1); // read once
    QCOMPARE(s.exact(kMap) > 0, !disabled);
    if (center.isValid()) {
      QVERIFY(m.map()->center());
      QCOMPARE(QStringLiteral("%1,%2,%3")
                   .arg(m.map()->center()->lat)
                   .arg(m.map()->center()->lng)
                   .arg(m.map()->center()->zoom),
               center.toString());
    } else {
      QVERIFY(!m.map()->center());
    }
    if (disabled) {
      const int asked = s.h.requests(kMapConfig);
      s.h.pass(20);
      QCOMPARE(s.h.requests(kMapConfig) + s.exact(kMap), asked);
      m.deactivate();
      m.activate(); // still off: no map poller comes back
      s.h.pass(11);
      QCOMPARE(s.exact(kMap), 0);
    }
  }

  void aFailedConfigurationIsAskedAgainFirst() {
    Site s;
    sim::Fault f;
    f.status = 500;
    f.times = 1;
    s.sim().setFault(QStringLiteral("GET"), kMapConfig, f);
    QVERIFY(s.open());
    QVERIFY(s.running());
    QVERIFY(s.h.waitFor([&] { return s.h.requests(kMapConfig) == 1; }));
    s.settled();
    QCOMPARE(s.exact(kMap), 0);
    s.h.pass(10.5);
    QVERIFY(s.h.waitFor([&] { return s.exact(kMap) == 1; }));
    QCOMPARE(s.h.requests(kMapConfig), 2);
    QVERIFY(s.model->map()->center());
  }

  void pinsFromTheMarkersWithDistinctIds() {
    Site s;
    s.hold(QStringLiteral("GET"), kMap);
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    // Until the markers answer, the listed visitors with coordinates stand in.
    QCOMPARE(s.pinIds().size(), 10);
    QCOMPARE(m.map()->pinList()->pins().first().status, VisitorText::status(m.visitors().first()));
    s.sim().clearFaults();
    s.sim().release(QStringLiteral("GET"), kMap);
    s.answer(QStringLiteral("GET"), kMap,
             R"({"markers":[{"lat":35.7,"lng":51},{"lat":35.7,"lng":51,"city":"Tehran"},{"id":"v1","lat":1,"lng":2},
                            {"id":"v1","lat":3,"lng":4},{"lng":5},{"id":7,"lat":"8","lng":"9"},
                            {"id":"7","lat":10,"lng":11},{"lat":1e-7,"lng":2}]})");
    QVERIFY(s.h.waitFor([&] { return s.pinIds().size() == 10 && s.sim().heldCount() == 0; }));
    QVERIFY(s.mapPolled());
    // Every usable marker shows; a repeated id (7 and "7" too) keeps its visitor's id under a
    // key of its own.
    QCOMPARE(s.pinIds(), (QStringList{"35.7,51.0", "35.7,51.0#2", "v1", "v1", "7", "7", "0.0000001,2.0"}));
    QStringList keys;
    for (const VisitorPin& p : m.map()->pinList()->pins())
      keys << p.key;
    QCOMPARE(keys, (QStringList{"35.7,51.0", "35.7,51.0#2", "v1", "v1#2", "7", "7#2", "0.0000001,2.0"}));
    QCOMPARE(m.map()->pinList()->pins().at(2).lat, 1.0);
    QCOMPARE(m.map()->pinList()->pins().at(3).lat, 3.0);
    // An empty answer empties the map even though visitors are listed.
    s.answer(QStringLiteral("GET"), kMap, R"({"markers":[]})");
    QVERIFY(s.mapPolled());
    QVERIFY(s.pinIds().isEmpty());
    QCOMPARE(m.total(), 10);
    // An answer without markers leaves them as they are.
    s.answer(QStringLiteral("GET"), kMap, R"({"other":1})");
    QVERIFY(s.mapPolled());
    QVERIFY(s.pinIds().isEmpty());
  }

  // The map poll read again with the answer it had touches no row, one with a visitor moved
  // only that row; an answer that cannot be read is logged and leaves the pins as they were;
  // the next readable one lands.
  // Visitors come and go between two answers: the read plans the rows' steps on the worker
  // thread against the pins shown, and the model only replays them, by rows. A list changed
  // meanwhile is not replayed on but diffed afresh.
  void arrivalsAndDeparturesArePlannedWithTheRead_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::addColumn<int>("inserted");
    const QByteArray abc =
        R"({"markers":[{"id":"a","lat":1,"lng":1},{"id":"b","lat":2,"lng":2},{"id":"c","lat":3,"lng":3}]})";
    QTest::newRow("first fill, one insertion") << QByteArray(R"({"markers":[]})") << abc << 0 << 0 << 1;
    QTest::newRow("one arrives in the middle")
        << abc
        << QByteArray(R"({"markers":[{"id":"a","lat":1,"lng":1},{"id":"n","lat":0,"lng":0},)"
                      R"({"id":"b","lat":2,"lng":2},{"id":"c","lat":3,"lng":3}]})")
        << 0 << 0 << 1;
    QTest::newRow("one leaves, one moves on")
        << abc << QByteArray(R"({"markers":[{"id":"a","lat":1,"lng":1},{"id":"c","lat":9,"lng":3}]})") << 1 << 0 << 0;
    QTest::newRow("reordered, one arrives")
        << abc
        << QByteArray(R"({"markers":[{"id":"c","lat":3,"lng":3},{"id":"a","lat":1,"lng":1},)"
                      R"({"id":"b","lat":2,"lng":2},{"id":"d","lat":4,"lng":4}]})")
        << 0 << 1 << 1;
    QTest::newRow("all leave") << abc << QByteArray(R"({"markers":[]})") << 1 << 0 << 0;
  }
  void arrivalsAndDeparturesArePlannedWithTheRead() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(int, removed);
    QFETCH(int, moved);
    QFETCH(int, inserted);
    VisitorsModel m;
    QAbstractItemModelTester tester(m.map()->pinList(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    m.map()->applyMarkers(VisitorMarkersRead::read(before, 200, {}), {});
    const QList<VisitorPin> fresh = *VisitorMarkersRead::read(after, 200, {}).pins;
    for (const bool stale : {false, true}) {
      m.map()->applyMarkers(VisitorMarkersRead::read(before, 200, m.map()->pinList()->pins()),
                            m.map()->pinList()->pins());
      const QList<VisitorPin> shown = m.map()->pinList()->pins();
      const VisitorMarkersRead read = QtConcurrent::run(VisitorMarkersRead::read, after, 200, shown).result();
      QVERIFY(read.steps);
      QCOMPARE(read.steps->removed.size(), removed);
      QCOMPARE(read.steps->moved.size(), moved);
      QCOMPARE(read.steps->inserted.size(), inserted);
      if (stale) // the list changed after the read began
        m.map()->applyMarkers(VisitorMarkersRead::read(after, 200, {}), {});
      QSignalSpy resets(m.map()->pinList(), &QAbstractItemModel::modelReset);
      QSignalSpy removals(m.map()->pinList(), &QAbstractItemModel::rowsRemoved);
      QSignalSpy moves(m.map()->pinList(), &QAbstractItemModel::rowsMoved);
      QSignalSpy insertions(m.map()->pinList(), &QAbstractItemModel::rowsInserted);
      const quint64 version = m.map()->dots()->version;
      m.map()->applyMarkers(read, shown);
      QCOMPARE(m.map()->pinList()->pins(), fresh);
      QCOMPARE(m.map()->pins(), fresh);
      QCOMPARE(resets.size(), 0);
      // The map is handed all of them, with the spots made by the read.
      const VisitorMapDotsPtr dots = m.map()->dots();
      QCOMPARE(dots->pins, fresh);
      QVERIFY(dots->spots == VisitorMapDots::spotsOf(fresh));
      QVERIFY(!dots->changed);
      QCOMPARE(dots->version, version + (stale ? 0 : 1)); // stale: the list had them already
      if (!stale) {
        QCOMPARE(removals.size(), removed);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(insertions.size(), inserted);
      }
    }
  }

  void repeatedAndUnreadableMarkerAnswers() {
    Site s;
    const QString get = QStringLiteral("GET");
    s.answer(get, kMap, R"({"markers":[{"id":"a","lat":1,"lng":2},{"id":"a","lat":3,"lng":4},{"lat":5,"lng":6}]})");
    QVERIFY(s.open());
    VisitorsModel& m = *s.model;
    QVERIFY(s.running());
    const auto keys = [&] {
      QStringList out;
      for (const VisitorPin& p : m.map()->pinList()->pins())
        out << p.key;
      return out;
    };
    const QStringList first{"a", "a#2", "5.0,6.0"};
    QVERIFY(s.h.waitFor([&] { return keys() == first; }));
    QSignalSpy inserted(m.map()->pinList(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m.map()->pinList(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(m.map()->pinList(), &QAbstractItemModel::dataChanged);
    QSignalSpy handed(m.map(), &VisitorMapState::dotsChanged);
    const VisitorMapDotsPtr before = m.map()->dots();
    QVERIFY(s.mapPolled());
    QVERIFY(s.mapPolled());
    QCOMPARE(inserted.count() + removed.count() + changed.count() + handed.count(), 0);
    QCOMPARE(keys(), first);
    // One visitor moved: its row alone is told.
    s.answer(get, kMap, R"({"markers":[{"id":"a","lat":1,"lng":2},{"id":"a","lat":9,"lng":4},{"lat":5,"lng":6}]})");
    m.refresh();
    QVERIFY(s.h.waitFor([&] { return m.map()->pinList()->pins().at(1).lat == 9.0; }));
    QCOMPARE(inserted.count() + removed.count(), 0);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.first().at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(m.map()->pinList()->data(m.map()->pinList()->index(1), VisitorPinListModel::LatRole).toDouble(), 9.0);
    QCOMPARE(m.map()->pins(), m.map()->pinList()->pins());
    QCOMPARE(keys(), first);
    // The map is told which row changed since the dots it holds.
    QCOMPARE(handed.count(), 1);
    const VisitorMapDotsPtr after = m.map()->dots();
    QCOMPARE(after->base, before->version);
    QCOMPARE(after->changed, std::optional<QList<int>>(QList<int>{1}));
    QCOMPARE(after->pins, m.map()->pinList()->pins());
    QCOMPARE(after->spots.at(1), (VisitorMapSpot{9, 4, VisitorMapDots::OtherLook}));
    QCOMPARE(before->spots.at(1).lat, 3.0);
    s.h.markLog();
    s.answer(get, kMap, R"({"markers":[{"id":"b")");
    QVERIFY(s.mapPolled());
    QVERIFY(s.h.waitFor([&] { return s.h.log().contains(QStringLiteral("poll visitors map")); }));
    QCOMPARE(keys(), first);
    s.answer(get, kMap, R"({"markers":[{"id":"b","lat":1,"lng":2}]})");
    m.refresh();
    QVERIFY(s.h.waitFor([&] { return keys() == QStringList{"b"}; }));
  }
};

QTEST_MAIN(VisitorsMapModelTest)
#include "tst_visitors_map_model.moc"
