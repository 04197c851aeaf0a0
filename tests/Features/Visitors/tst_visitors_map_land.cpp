// The painted map's land after a zoom, a move past its image or a pick: the first frame shows
// the image there is, a worker paints the new one, and what the map shows then is what a map
// opened right there paints.
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>

#include "VisitorsMapView.h"

#include <memory>

Q_DECLARE_METATYPE(MapRegion)

namespace {
struct Map {
  QQuickWindow window;
  VisitorsMapView* view = nullptr;

  // A map opened on `region`, its first frame drawn.
  explicit Map(VisitorsModel* model, const MapRegion& region) {
    window.resize(720, 360);
    view = new VisitorsMapView(window.contentItem());
    view->setSize(QSizeF(720, 360));
    view->setModel(model);
    view->show(region);
    window.show();
  }
  bool painted() const { return window.rendererInterface()->graphicsApi() == QSGRendererInterface::Software; }
};

const MapRegion kWide{20, 10, {90, 150}};
} // namespace

class VisitorsMapLandTest : public QObject {
  Q_OBJECT

private slots:
  void newLandMatchesAFreshMap_data() {
    QTest::addColumn<MapRegion>("to");
    QTest::addColumn<bool>("stretched"); // the first frame there needs a new image
    QTest::newRow("zoom in") << MapRegion{20, 10, {30, 50}} << true;
    QTest::newRow("zoom out") << MapRegion{20, 10, {170, 360}} << true;
    QTest::newRow("pan past the image") << MapRegion{20, 130, {90, 150}} << true;
    QTest::newRow("pan within the image") << MapRegion{30, 40, {90, 150}} << false;
  }
  void newLandMatchesAFreshMap() {
    QFETCH(MapRegion, to);
    QFETCH(bool, stretched);
    VisitorsModel model;
    Map map(&model, kWide);
    QVERIFY(QTest::qWaitForWindowExposed(&map.window));
    if (!map.painted())
      QSKIP("the land is a mesh with this renderer");
    map.window.grabWindow();
    QVERIFY(!map.view->land().painting());
    map.view->show(to);
    map.window.grabWindow();
    // The frame after the move did not wait for the land to be painted again.
    QCOMPARE(map.view->land().painting(), stretched);
    QTRY_VERIFY(!map.view->land().painting());
    const QImage settled = map.window.grabWindow();
    Map fresh(&model, to);
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.window));
    QCOMPARE(settled, fresh.window.grabWindow());
  }

  // Picks one after another while the land is still being painted, jumping (less motion) or
  // flying: the map ends with the land of where the last one went.
  void picksWhileThePaintIsUnderWay_data() {
    QTest::addColumn<bool>("reduceMotion");
    QTest::newRow("jump") << true;
    QTest::newRow("flight") << false;
  }
  void picksWhileThePaintIsUnderWay() {
    QFETCH(bool, reduceMotion);
    VisitorsModel model;
    Map map(&model, kWide);
    map.view->setReduceMotion(reduceMotion);
    QVERIFY(QTest::qWaitForWindowExposed(&map.window));
    if (!map.painted())
      QSKIP("the land is a mesh with this renderer");
    map.window.grabWindow();
    map.view->zoomBy(1.5);
    map.window.grabWindow();
    QVERIFY(map.view->land().painting());
    model.map()->setFocus(VisitorMapFocus{48.8, 2.3, 1});
    map.window.grabWindow();
    model.map()->setFocus(VisitorMapFocus{-33.9, 151.2, 2});
    map.window.grabWindow();
    // Every frame of the way has land where there is land: the image it draws covers the
    // view, or a new one is under way for where the view is.
    while (map.view->flying()) {
      map.window.grabWindow();
      const QRectF land = MapLand::placed(map.view->land().shown().look, map.view->size(), map.view->region());
      QVERIFY(land.contains(QRectF(QPointF(), map.view->size())) || map.view->land().painting());
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the flight's next step or the worker's image
    }
    map.window.grabWindow(); // the first frame where it ended asks for its land
    QTRY_VERIFY(!map.view->land().painting());
    QCOMPARE(map.view->centerLat(), -33.9);
    const QImage settled = map.window.grabWindow();
    Map fresh(&model, map.view->region());
    QVERIFY(QTest::qWaitForWindowExposed(&fresh.window));
    QCOMPARE(settled, fresh.window.grabWindow());
  }
};

QTEST_MAIN(VisitorsMapLandTest)
#include "tst_visitors_map_land.moc"
