// The visitors map's camera rules and the outline data it draws, as tables.
#include <QQuickWindow>
#include <QTest>

#include "MapCamera.h"
#include "MapDotPick.h"
#include "VisitorsLook.h"
#include "VisitorsMapView.h"
#include "WorldOutlines.h"

#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(MapSpan)
Q_DECLARE_METATYPE(std::optional<MapSpan>)

namespace {
QString s(const char* text) { return QString::fromUtf8(text); }
// `spots` ("lat,lng,look") repeated `copies` times, each pin's id its row.
VisitorMapDots crowd(const QStringList& spots, int copies) {
  const char* statuses[] = {"offline", "idle", "online"};
  VisitorMapDots dots;
  for (int c = 0; c < copies; ++c)
    for (const QString& spot : spots) {
      const QStringList parts = spot.split(u',');
      VisitorPin p;
      p.id = p.key = QString::number(dots.pins.size());
      p.lat = parts.at(0).toDouble();
      p.lng = parts.at(1).toDouble();
      p.status = QString::fromLatin1(statuses[parts.at(2).toInt()]);
      dots.pins.append(p);
    }
  dots.spots = VisitorMapDots::spotsOf(dots.pins);
  return dots;
}

// A map over its own model in a shown window.
struct MapWindow {
  QQuickWindow window;
  VisitorsModel model;
  VisitorsMapView* map = new VisitorsMapView(window.contentItem());
  MapWindow() {
    window.resize(720, 360);
    map->setSize(QSizeF(720, 360));
    map->setModel(&model);
    window.show();
  }
};

double area(const QList<QPointF>& triangles) {
  double sum = 0;
  for (qsizetype i = 0; i + 2 < triangles.size(); i += 3) {
    const QPointF a = triangles.at(i), b = triangles.at(i + 1), c = triangles.at(i + 2);
    sum += std::abs((b.x() - a.x()) * (c.y() - a.y()) - (b.y() - a.y()) * (c.x() - a.x())) / 2;
  }
  return sum;
}
} // namespace

class VisitorsMapRulesTest : public QObject {
  Q_OBJECT
  static constexpr int kThinFrom = VisitorsMapView::kThinFrom;
  static constexpr int kLast = 2 + kThinFrom / 2 * 2;

private slots:
  void zoomSpan_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::newRow("zoom 3") << 3.0 << 90.0 << 150.0;
    QTest::newRow("zoom 0") << 0.0 << 170.0 << 360.0;
    QTest::newRow("zoom below 0") << -2.0 << 170.0 << 360.0;
    QTest::newRow("zoom 1: lng capped") << 1.0 << 170.0 << 360.0;
    QTest::newRow("zoom 2") << 2.0 << 170.0 << 300.0;
    QTest::newRow("zoom 4") << 4.0 << 45.0 << 75.0;
    QTest::newRow("zoom 6") << 6.0 << 11.25 << 18.75;
  }
  void zoomSpan() {
    QFETCH(double, zoom);
    QFETCH(double, lat);
    QFETCH(double, lng);
    const MapSpan span = MapCamera::spanForZoom(zoom);
    QCOMPARE(span.lat, lat);
    QCOMPARE(span.lng, lng);
  }

  void fit_data() {
    QTest::addColumn<QList<QPointF>>("pins"); // (lat, lng)
    QTest::addColumn<bool>("fits");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<double>("spanLat");
    QTest::addColumn<double>("spanLng");
    QTest::newRow("no pins") << QList<QPointF>{} << false << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("one pin") << QList<QPointF>{{35.7, 51.4}} << true << 35.7 << 51.4 << 11.25 << 18.75;
    QTest::newRow("all at one place") << QList<QPointF>{{10, 20}, {10, 20}, {10, 20}} << true << 10.0 << 20.0 << 11.25
                                      << 18.75;
    QTest::newRow("widened by 1.4") << QList<QPointF>{{30, 10}, {50, 40}} << true << 40.0 << 25.0 << 28.0 << 42.0;
    QTest::newRow("lat capped past 121.4")
        << QList<QPointF>{{-61, 0}, {61, 10}} << true << 0.0 << 5.0 << 170.0 << 18.75;
    QTest::newRow("lng capped past 257.1")
        << QList<QPointF>{{0, -130}, {5, 130}} << true << 2.5 << 0.0 << 11.25 << 360.0;
  }
  void fit() {
    QFETCH(QList<QPointF>, pins);
    QFETCH(bool, fits);
    const auto region = MapCamera::fit(pins);
    QCOMPARE(region.has_value(), fits);
    if (!fits)
      return;
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(double, spanLat);
    QFETCH(double, spanLng);
    QCOMPARE(region->lat, lat);
    QCOMPARE(region->lng, lng);
    QVERIFY(qFuzzyCompare(region->span.lat, spanLat));
    QVERIFY(qFuzzyCompare(region->span.lng, spanLng));
  }

  void fly_data() {
    QTest::addColumn<std::optional<MapSpan>>("user");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::newRow("no move yet") << std::optional<MapSpan>{} << 11.25 << 18.75;
    QTest::newRow("closer: kept") << std::optional<MapSpan>{MapSpan{2, 3}} << 2.0 << 3.0;
    QTest::newRow("wider: narrowed") << std::optional<MapSpan>{MapSpan{40, 60}} << 11.25 << 18.75;
    QTest::newRow("each side alone") << std::optional<MapSpan>{MapSpan{5, 60}} << 5.0 << 18.75;
  }
  void fly() {
    QFETCH(std::optional<MapSpan>, user);
    QFETCH(double, lat);
    QFETCH(double, lng);
    const MapSpan span = MapCamera::flySpan(user);
    QCOMPARE(span.lat, lat);
    QCOMPARE(span.lng, lng);
  }

  // The projection keeps one scale for both axes and pans and zooms about the right points.
  void projection() {
    const MapRegion r{32, 53, {90, 150}};
    const QSizeF size(1000, 500);
    QCOMPARE(MapCamera::project(r, size, 32, 53), QPointF(500, 250));
    const QPointF east = MapCamera::project(r, size, 32, 63);
    const QPointF north = MapCamera::project(r, size, 42, 53);
    QVERIFY(qFuzzyCompare(east.x() - 500, 250 - north.y()));     // 10° is 10° either way
    QVERIFY(qFuzzyCompare(MapCamera::shown(r, size).lat, 90.0)); // the short side sees the span
    const QPointF back = MapCamera::unproject(r, size, east);
    QVERIFY(qFuzzyCompare(back.y(), 63.0));
    // Dragging to the right brings the west into view.
    QVERIFY(MapCamera::panned(r, size, {100, 0}).lng < r.lng);
    // Zooming about a point keeps that point where it is.
    const QPointF anchor(800, 100);
    const QPointF before = MapCamera::unproject(r, size, anchor);
    const MapRegion z = MapCamera::zoomed(r, size, 2, anchor);
    const QPointF after = MapCamera::unproject(z, size, anchor);
    QVERIFY(std::abs(before.x() - after.x()) < 1e-9 && std::abs(before.y() - after.y()) < 1e-9);
    QVERIFY(qFuzzyCompare(z.span.lng, 75.0));
    // Zooming out stops at the caps.
    QCOMPARE(MapCamera::zoomed(r, size, 0.01, {500, 250}).span, (MapSpan{170, 360}));
  }

  void statusColours_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("online") << s("online") << QColor(Qt::green);
    QTest::newRow("idle") << s("idle") << QColor(0xF5, 0xA5, 0x24);
    QTest::newRow("offline") << s("offline") << QColor(0x98, 0xA2, 0xB3);
    QTest::newRow("empty") << QString() << QColor(0x98, 0xA2, 0xB3);
  }
  void statusColours() {
    QFETCH(QString, status);
    QFETCH(QColor, colour);
    QCOMPARE(VisitorsMapView::statusColor(status, Qt::green), colour);
  }

  // Ear clipping covers a ring's area exactly, either winding, concave too.
  void triangulate_data() {
    QTest::addColumn<QPolygonF>("ring");
    QTest::addColumn<double>("area");
    const QPolygonF square{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
    QPolygonF reversed = square;
    std::reverse(reversed.begin(), reversed.end());
    QTest::newRow("square") << square << 16.0;
    QTest::newRow("square, clockwise") << reversed << 16.0;
    QTest::newRow("L shape") << QPolygonF{{0, 0}, {4, 0}, {4, 1}, {1, 1}, {1, 4}, {0, 4}} << 7.0;
  }
  void triangulate() {
    QFETCH(QPolygonF, ring);
    QFETCH(double, area);
    QList<QPointF> out;
    WorldOutlines::triangulate(ring, out);
    QCOMPARE(out.size() % 3, 0);
    QVERIFY(qFuzzyCompare(::area(out), area));
  }

  // The world-atlas countries decode: every ring closed in degrees, the land filled.
  void worldOutlines() {
    const WorldOutlines& world = WorldOutlines::world();
    QVERIFY(world.outer.size() > 170);
    QVERIFY(world.rings.size() >= world.outer.size());
    QVERIFY(!WorldOutlines::worldTriangles().isEmpty());
    // Rings over the 180th meridian are continuous, with a copy a world to the side.
    for (const QPolygonF& ring : world.rings) {
      QVERIFY(ring.boundingRect().width() <= 360.001);
      QVERIFY(ring.boundingRect().intersects(QRectF(-180, -90, 360, 180)));
      QVERIFY(ring.boundingRect().top() >= -90.001 && ring.boundingRect().bottom() <= 90.001);
    }
    double ringArea = 0;
    for (const QPolygonF& ring : world.outer) {
      double one = 0;
      for (qsizetype i = 0; i + 1 < ring.size(); ++i)
        one += (ring.at(i).x() * ring.at(i + 1).y() - ring.at(i + 1).x() * ring.at(i).y()) / 2;
      ringArea += std::abs(one);
    }
    // The fill covers the outlines' area (within 2 %: two rings touch themselves).
    QVERIFY(std::abs(area(WorldOutlines::worldTriangles()) - ringArea) / ringArea < 0.02);
    QVERIFY(WorldOutlines::decode("not json").rings.isEmpty());
  }

  void look_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("rtl");
    QTest::newRow("address") << s("https://example.com/") << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("Arabic") << s("\u0645\u062B\u0627\u0644.com") << true;
    QTest::newRow("Hebrew") << s("\u05D0\u05D1") << true;
    QTest::newRow("presentation form") << s("\uFB1D") << true;
    QTest::newRow("past the forms") << s("\uFEFF") << false;
  }
  void look() {
    QFETCH(QString, value);
    QFETCH(bool, rtl);
    QCOMPARE(VisitorsLook::rightToLeft(value), rtl);
  }

  void device_data() {
    QTest::addColumn<QVariant>("browser");
    QTest::addColumn<QVariant>("os");
    QTest::addColumn<QString>("text");
    QTest::newRow("both") << QVariant(s("Chrome")) << QVariant(s("macOS")) << s("Chrome \u00B7 macOS");
    QTest::newRow("blank os") << QVariant(s("Chrome")) << QVariant(s("  \t")) << s("Chrome");
    QTest::newRow("none") << QVariant() << QVariant(s(" ")) << QString();
    QTest::newRow("untrimmed kept") << QVariant(s(" Firefox")) << QVariant() << s(" Firefox");
  }
  void device() {
    QFETCH(QVariant, browser);
    QFETCH(QVariant, os);
    QFETCH(QString, text);
    QCOMPARE(VisitorsLook::device(browser, os), text);
  }

  // Which dots the map draws. Up to a few thousand, every one in order; past that one per
  // cell and look (the one drawn last, which covers the others), the selected one always, and
  // closer in the cells part again. `spots` are "lat,lng,look" groups repeated `copies` times.
  void drawnDots_data() {
    QTest::addColumn<QStringList>("spots");
    QTest::addColumn<int>("copies");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("selected"); // an index, or -1
    QTest::addColumn<int>("drawn");
    constexpr int kMany = VisitorsMapView::kThinFrom;
    QTest::newRow("a few, all at one spot") << QStringList{"10,20,0"} << 40 << 3.0 << -1 << 40;
    QTest::newRow("up to the limit, all at one spot") << QStringList{"10,20,0"} << kMany << 3.0 << -1 << kMany;
    QTest::newRow("a crowd at one spot") << QStringList{"10,20,0"} << kMany + 1 << 3.0 << -1 << 1;
    QTest::newRow("a crowd of three looks at one spot")
        << QStringList{"10,20,0", "10,20,1", "10,20,2"} << kMany << 3.0 << -1 << 3;
    QTest::newRow("a crowd at two spots a cell apart") << QStringList{"10,20,0", "10,23,0"} << kMany << 3.0 << -1 << 2;
    QTest::newRow("the selected one stays") << QStringList{"10,20,0"} << kMany + 1 << 3.0 << 7 << 2;
    // 0.5° apart: one cell at 3 px a degree, apart at 30 px a degree.
    QTest::newRow("a crowd near one spot, far") << QStringList{"10,20,0", "10,20.5,0"} << kMany << 3.0 << -1 << 1;
    QTest::newRow("a crowd near one spot, close") << QStringList{"10,20,0", "10,20.5,0"} << kMany << 30.0 << -1 << 2;
  }
  void drawnDots() {
    QFETCH(QStringList, spots);
    QFETCH(int, copies);
    QFETCH(double, scale);
    QFETCH(int, selected);
    QFETCH(int, drawn);
    const VisitorMapDots dots = crowd(spots, copies);
    const QString chosen = selected < 0 ? QString() : QString::number(selected);
    MapDotPick pick;
    pick.build(dots, scale, chosen);
    const QList<int> out = pick.drawn();
    QCOMPARE(out.size(), drawn);
    QVERIFY(std::is_sorted(out.begin(), out.end()));
    if (selected >= 0)
      QVERIFY(out.contains(selected));
    // Each look's last dot at each spot is the one that shows.
    for (int i = int(dots.pins.size()) - int(spots.size()); i < dots.pins.size() && drawn < dots.pins.size(); ++i)
      if (drawn == int(spots.size()) + (selected >= 0 ? 1 : 0))
        QVERIFY(out.contains(i));
  }

  // A crowd's pick after a few rows changed is the one a fresh pick makes of the changed
  // pins, whichever cells they leave and reach. `moves` are "row:lat,lng,look" in one change.
  void pickAfterChangedRows_data() {
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<int>("selected"); // an index, or -1
    // The crowd: rows 0..2 alone at their spots, then kThinFrom rows at each of two spots.
    QTest::newRow("a lone dot moves to an empty cell") << QStringList{"0:-30,120,2"} << -1;
    QTest::newRow("a lone dot moves within its cell") << QStringList{"0:-20,20.1,2"} << -1;
    QTest::newRow("the top dot of a crowd leaves it") << QStringList{s("%1:-30,120,0").arg(kLast)} << -1;
    QTest::newRow("a covered dot leaves a crowd") << QStringList{s("%1:-30,120,0").arg(kLast - 7)} << -1;
    QTest::newRow("an early dot joins a crowd, covered") << QStringList{"1:40,-100,0"} << -1;
    QTest::newRow("a later dot covers an early one") << QStringList{s("%1:-20,20,2").arg(kLast)} << -1;
    QTest::newRow("a dot changes look only") << QStringList{s("%1:40,-100,2").arg(kLast)} << -1;
    QTest::newRow("the only dot of a cell leaves and one comes back") << QStringList{"2:10,10,1", "0:50,60,1"} << -1;
    QTest::newRow("a crowd's top dots leave one after another")
        << QStringList{s("%1:0,0,0").arg(kLast), s("%1:0,0,0").arg(kLast - 2), s("%1:0,0,0").arg(kLast - 1)} << -1;
    QTest::newRow("the same row twice") << QStringList{"0:-30,120,2", "0:40,-100,0"} << -1;
    QTest::newRow("the selected dot moves") << QStringList{"0:-30,120,2"} << 0;
    QTest::newRow("the selected dot moves into a crowd") << QStringList{s("%1:40,-100,0").arg(kLast)} << kLast;
  }
  void pickAfterChangedRows() {
    QFETCH(QStringList, moves);
    QFETCH(int, selected);
    VisitorMapDots dots = crowd({"-20,20,2", "5,5,1", "50,60,1"}, 1);
    const VisitorMapDots rest = crowd({"40,-100,0", "40,-90,0"}, kThinFrom / 2);
    for (VisitorPin p : rest.pins) {
      p.id = p.key = QString::number(dots.pins.size());
      dots.pins.append(p);
    }
    QCOMPARE(int(dots.pins.size()) - 1, kLast);
    dots.spots = VisitorMapDots::spotsOf(dots.pins);
    const QString chosen = selected < 0 ? QString() : QString::number(selected);
    for (const double scale : {3.0, 30.0}) {
      VisitorMapDots changed = dots;
      MapDotPick pick;
      pick.build(changed, scale, chosen);
      QList<int> rows;
      const char* statuses[] = {"offline", "idle", "online"};
      for (const QString& move : moves) {
        const int row = move.section(u':', 0, 0).toInt();
        const QStringList parts = move.section(u':', 1).split(u',');
        changed.pins[row].lat = parts.at(0).toDouble();
        changed.pins[row].lng = parts.at(1).toDouble();
        changed.pins[row].status = QString::fromLatin1(statuses[parts.at(2).toInt()]);
        rows << row;
      }
      changed.spots = VisitorMapDots::spotsOf(changed.pins);
      const QList<int> before = pick.drawn();
      const quint64 stamp = pick.stamp();
      pick.update(changed, rows);
      // The meshes are written again whole only when the drawn rows changed.
      QCOMPARE(pick.stamp() != stamp, pick.drawn() != before);
      MapDotPick fresh;
      fresh.build(changed, scale, chosen);
      QCOMPARE(pick.drawn(), fresh.drawn());
      if (selected >= 0)
        QVERIFY(pick.drawn().contains(selected));
    }
  }

  // A crowd with a cell per dot: cells emptied one after another, in changes of a few rows,
  // leave the pick a fresh one makes, however their entries crowd each other.
  void pickAfterCellsEmptied() {
    QStringList spots;
    for (int i = 0; i <= kThinFrom; ++i)
      spots << s("%1,%2,%3").arg(-60 + (i / 100) * 2.5).arg(-170 + (i % 100) * 3.4).arg(i % 3);
    VisitorMapDots dots = crowd(spots, 1);
    MapDotPick pick;
    pick.build(dots, 3.0, QString());
    QCOMPARE(pick.drawn().size(), kThinFrom + 1);
    for (int row = 0; row < 1200; row += MapDotPick::kRepickMost) {
      QList<int> rows;
      for (int i = row; i < row + MapDotPick::kRepickMost; ++i) {
        const int moved = (i * 7919) % (kThinFrom + 1);
        dots.pins[moved].lat = 80;
        dots.pins[moved].lng = 170;
        rows << moved;
      }
      dots.spots = VisitorMapDots::spotsOf(dots.pins);
      pick.update(dots, rows);
      MapDotPick fresh;
      fresh.build(dots, 3.0, QString());
      QCOMPARE(pick.drawn(), fresh.drawn());
    }
  }

  // The map after one visitor moved in a crowd's poll: that dot moves, the others keep
  // theirs, hover and click find the right visitor, and the selected one still draws.
  void aMovedVisitorsDotAlone() {
    MapWindow host;
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QQuickWindow& window = host.window;
    VisitorsMapView* map = host.map;
    VisitorsModel& model = host.model;
    // "m" and "o" alone, then a crowd of offline visitors at one spot.
    const auto answer = [](QPointF m, const QString& status) {
      QByteArray body = QStringLiteral(R"({"markers":[{"id":"m","lat":%1,"lng":%2,"status":"%3","city":"Lima"},)"
                                       R"({"id":"o","lat":50,"lng":60,"status":"online","city":"Omsk"})")
                            .arg(m.x())
                            .arg(m.y())
                            .arg(status)
                            .toUtf8();
      for (int i = 0; i < kThinFrom; ++i)
        body += QStringLiteral(R"(,{"id":"c%1","lat":40,"lng":-100,"status":"offline"})").arg(i).toUtf8();
      return body + "]}";
    };
    const auto poll = [&](QPointF m, const QString& status) {
      const QList<VisitorPin> shown = model.map()->pinList()->pins();
      model.map()->applyMarkers(VisitorMarkersRead::read(answer(m, status), 200, shown), shown);
      return window.grabWindow();
    };
    const auto near = [](QColor a, QColor b) {
      return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    const QColor online = map->property("onlineColor").value<QColor>();
    const QColor offline = VisitorsMapView::lookColor(VisitorsMapView::OtherLook, online);
    const auto pixel = [&](const QImage& image, QPointF at) {
      return image.pixelColor((at * image.devicePixelRatio()).toPoint());
    };
    QImage frame = poll({-20, 20}, QStringLiteral("online"));
    map->show({0, 0, {170, 360}});
    frame = window.grabWindow();
    const QPointF first = map->pinPoint(QStringLiteral("m")), other = map->pinPoint(QStringLiteral("o"));
    const QPointF crowd = map->pinPoint(QStringLiteral("c0"));
    QVERIFY(near(pixel(frame, first), online));
    QVERIFY(near(pixel(frame, crowd), offline));
    struct Step {
      QPointF to;
      const char* status;
      bool select;
    };
    // Away, into the crowd and its look (hidden there), out again selected.
    for (const Step& step :
         {Step{{-30, 120}, "online", false}, Step{{40, -100}, "offline", false}, Step{{10, -40}, "online", true}}) {
      if (step.select) { // selected before it moves
        model.setSelectedIdText(QStringLiteral("m"));
        window.grabWindow();
      }
      const QPointF before = map->pinPoint(QStringLiteral("m"));
      frame = poll(step.to, QString::fromLatin1(step.status));
      const QPointF at = map->pinPoint(QStringLiteral("m"));
      QCOMPARE(map->pinPoint(QStringLiteral("o")), other);
      QCOMPARE(map->pinPoint(QStringLiteral("c0")), crowd);
      QVERIFY(near(pixel(frame, other), online));
      QVERIFY(!near(pixel(frame, before), online));
      MapDotPick fresh;
      fresh.build(*model.map()->dots(), MapCamera::scale(map->region(), map->size()), model.selectedIdText());
      QCOMPARE(map->drawnRows(), fresh.drawn());
      if (at == crowd) {
        // Among the crowd: its last dot shows and answers.
        QVERIFY(!map->drawnRows().contains(0));
        QVERIFY(near(pixel(frame, at), offline));
        QCOMPARE(map->pinAt(at.x(), at.y()), QStringLiteral("c%1").arg(kThinFrom - 1));
        continue;
      }
      QVERIFY(near(pixel(frame, at), online));
      QCOMPARE(map->pinAt(at.x(), at.y()), QStringLiteral("m"));
      QVERIFY(map->tooltipAt(at.x(), at.y()).contains(QStringLiteral("Lima")));
      QCOMPARE(map->pinAt(before.x(), before.y()),
               before == crowd ? QStringLiteral("c%1").arg(kThinFrom - 1) : QString());
      QCOMPARE(map->pinAt(other.x(), other.y()), QStringLiteral("o"));
      if (step.select) // the selected ring round it
        QVERIFY(near(pixel(frame, at + QPointF(0, VisitorsMapView::kDot / 2 * VisitorsMapView::kSelectedScale - 1)),
                     map->property("selectedColor").value<QColor>()));
    }
  }

  // Dots at one spot: the one drawn on top answers the pointer, on either scene graph.
  void theDotOnTopAnswers() {
    MapWindow host;
    QVERIFY(QTest::qWaitForWindowExposed(&host.window));
    QQuickWindow& window = host.window;
    VisitorsMapView* map = host.map;
    VisitorsModel& model = host.model;
    // The online visitor first in the rows, an offline and an idle one over it in row order.
    const QByteArray answer = R"({"markers":[{"id":"a","lat":10,"lng":20,"status":"online"},)"
                              R"({"id":"b","lat":10,"lng":20,"status":"offline"},)"
                              R"({"id":"c","lat":10,"lng":20,"status":"idle"}]})";
    model.map()->applyMarkers(VisitorMarkersRead::read(answer, 200, {}), {});
    map->show({0, 0, {170, 360}});
    QImage frame = window.grabWindow();
    const QPointF at = map->pinPoint(QStringLiteral("a"));
    const QColor online = map->property("onlineColor").value<QColor>();
    const QColor shown = frame.pixelColor((at * frame.devicePixelRatio()).toPoint());
    QVERIFY2(std::abs(shown.red() - online.red()) + std::abs(shown.green() - online.green()) +
                     std::abs(shown.blue() - online.blue()) <
                 40,
             qPrintable(shown.name()));
    QCOMPARE(map->pinAt(at.x(), at.y()), QStringLiteral("a"));
    // A selected dot is drawn over every look.
    model.setSelectedIdText(QStringLiteral("b"));
    window.grabWindow();
    QCOMPARE(map->pinAt(at.x(), at.y()), QStringLiteral("b"));
  }

  void counts() {
    QCOMPARE(VisitorsLook::count(0, s("en")), s("0"));
    QCOMPARE(VisitorsLook::count(1234, s("en")), s("1234"));
    QCOMPARE(VisitorsLook::count(1234, s("fa")), s("\u06F1\u06F2\u06F3\u06F4"));
    QCOMPARE(VisitorsLook::whereLine(QVariant(), s("Unknown"), QVariant()), s("Unknown"));
    QCOMPARE(VisitorsLook::whereLine(s("Berlin"), s("Unknown"), s("now")), s("Berlin \u00B7 now"));
  }
};

QTEST_MAIN(VisitorsMapRulesTest)
#include "tst_visitors_map_rules.moc"
