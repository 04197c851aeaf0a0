/*
 * Turns a TopoJSON world map into flat lists of polygons and triangles. decode() resolves the
 * shared arcs, joins them into rings, makes rings that cross the 180th meridian continuous and
 * sorts the results into rings and outer; triangulate() cuts a single ring into triangles. world()
 * and worldTriangles() keep their results in function-local statics, so the work runs once, on the
 * first call, and callers share the same data by reference.
 */
#include "WorldOutlines.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace {
// The decoded arcs of the topology, in degrees.
QList<QPolygonF> arcsOf(const QJsonObject& topology) {
  const QJsonObject transform = topology.value(QStringLiteral("transform")).toObject();
  const QJsonArray scale = transform.value(QStringLiteral("scale")).toArray();
  const QJsonArray translate = transform.value(QStringLiteral("translate")).toArray();
  const bool quantized = scale.size() == 2 && translate.size() == 2;
  const double sx = quantized ? scale.at(0).toDouble() : 1, sy = quantized ? scale.at(1).toDouble() : 1;
  const double tx = quantized ? translate.at(0).toDouble() : 0, ty = quantized ? translate.at(1).toDouble() : 0;
  QList<QPolygonF> arcs;
  for (const QJsonValue& arcValue : topology.value(QStringLiteral("arcs")).toArray()) {
    QPolygonF arc;
    // The running sum starts again for each arc, because the first pair of an arc is its absolute
    // position: the pairs (10, 5) and (2, -1) give the points (10, 5) and (12, 4) before scaling.
    double x = 0, y = 0;
    for (const QJsonValue& pointValue : arcValue.toArray()) {
      const QJsonArray p = pointValue.toArray();
      if (quantized) { // delta-encoded integers
        x += p.at(0).toDouble();
        y += p.at(1).toDouble();
        arc << QPointF(x * sx + tx, y * sy + ty);
      } else {
        arc << QPointF(p.at(0).toDouble(), p.at(1).toDouble());
      }
    }
    arcs << arc;
  }
  return arcs;
}

// Joins the listed arcs into one outline. An index outside the arc list gives an empty polygon,
// which decode() then drops for having fewer than four points.
QPolygonF ringOf(const QJsonArray& indices, const QList<QPolygonF>& arcs) {
  QPolygonF ring;
  for (const QJsonValue& v : indices) {
    const int index = v.toInt();
    // ~ maps -1 to arc 0 and -3 to arc 2, so arc 0 has a reversed form too.
    const int at = index < 0 ? ~index : index; // a negative index is the arc reversed
    if (at < 0 || at >= arcs.size())
      return {};
    QPolygonF arc = arcs.at(at);
    if (index < 0)
      std::reverse(arc.begin(), arc.end());
    // Consecutive arcs share their joining point.
    for (qsizetype i = ring.isEmpty() ? 0 : 1; i < arc.size(); ++i)
      ring << arc.at(i);
  }
  return ring;
}

// A ring that crosses the 180th meridian jumps from one edge of the map to the other: made
// continuous, and drawn again a world to the side so both edges show their part.
QList<QPolygonF> unwrapped(const QPolygonF& ring) {
  QPolygonF out;
  double shift = 0;
  bool jumps = false;
  for (qsizetype i = 0; i < ring.size(); ++i) {
    if (i > 0) {
      const double dx = ring.at(i).x() - ring.at(i - 1).x();
      if (std::abs(dx) > 180) {
        // From 179 to -179 dx is -358, so shift grows by 360 and the second point lands on 181. dx
        // comes from the unshifted points, so crossing back brings shift to 0 again.
        shift -= dx > 0 ? 360 : -360;
        jumps = true;
      }
    }
    out << QPointF(ring.at(i).x() + shift, ring.at(i).y());
  }
  // A ring round a pole does not come back to its start: it stays as it is.
  if (!jumps || std::abs(shift) > 1)
    return {ring};
  QList<QPolygonF> copies{out};
  // A ring reaching 181 gets a copy that ends at -179, which puts the part beyond the right edge
  // at the left one.
  const QRectF box = out.boundingRect();
  if (box.right() > 180)
    copies << out.translated(-360, 0);
  if (box.left() < -180)
    copies << out.translated(360, 0);
  return copies;
}

// Twice the signed area of the triangle o, a, b: positive for a counter-clockwise turn with y
// pointing up, zero when the three points lie on one line.
double cross(QPointF o, QPointF a, QPointF b) {
  return (a.x() - o.x()) * (b.y() - o.y()) - (a.y() - o.y()) * (b.x() - o.x());
}

// Needs a, b and c counter-clockwise. A point exactly on an edge counts as inside.
bool inside(QPointF p, QPointF a, QPointF b, QPointF c) {
  return cross(a, b, p) >= 0 && cross(b, c, p) >= 0 && cross(c, a, p) >= 0;
}
} // namespace

WorldOutlines WorldOutlines::decode(const QByteArray& topojson) {
  WorldOutlines world;
  const QJsonObject topology = QJsonDocument::fromJson(topojson).object();
  const QList<QPolygonF> arcs = arcsOf(topology);
  const QJsonObject countries =
      topology.value(QStringLiteral("objects")).toObject().value(QStringLiteral("countries")).toObject();
  const auto addPolygon = [&](const QJsonArray& polygon) {
    for (qsizetype r = 0; r < polygon.size(); ++r) {
      const QPolygonF ring = ringOf(polygon.at(r).toArray(), arcs);
      // Slivers (every point on one line) draw nothing.
      if (ring.size() < 4 || ring.boundingRect().width() <= 0 || ring.boundingRect().height() <= 0)
        continue;
      for (const QPolygonF& part : unwrapped(ring)) {
        world.rings << part;
        // The first ring of a polygon is its outline and the later ones are holes. Holes go to
        // rings alone, so triangles made from outer cover them as well.
        if (r == 0)
          world.outer << part;
      }
    }
  };
  for (const QJsonValue& g : countries.value(QStringLiteral("geometries")).toArray()) {
    const QJsonObject geometry = g.toObject();
    const QString type = geometry.value(QStringLiteral("type")).toString();
    const QJsonArray parts = geometry.value(QStringLiteral("arcs")).toArray();
    if (type == QLatin1String("Polygon"))
      addPolygon(parts);
    else if (type == QLatin1String("MultiPolygon"))
      for (const QJsonValue& polygon : parts)
        addPolygon(polygon.toArray());
  }
  return world;
}

// A clean ring of n corners, none of them on a straight line, gives n - 2 triangles: a square
// gives two. Fewer than three points append nothing.
void WorldOutlines::triangulate(const QPolygonF& ring, QList<QPointF>& out) {
  QList<QPointF> points(ring.begin(), ring.end());
  if (points.size() > 1 && points.first() == points.last())
    points.removeLast();
  double area = 0;
  for (qsizetype i = 0; i < points.size(); ++i)
    area += cross({}, points.at(i), points.at((i + 1) % points.size()));
  if (area < 0)
    std::reverse(points.begin(), points.end()); // counter-clockwise from here on
  // guard counts the corners refused in a row, and a removal sets it back because the neighbours
  // have changed. A full round without an ear sets stalled; a second fruitless round leaves guard
  // at n and ends the loop.
  qsizetype guard = 0;
  qsizetype i = 0;
  bool stalled = false;
  while (points.size() > 3 && guard < points.size()) {
    const qsizetype n = points.size();
    // i stays put after a removal and so already names the next corner. It can then equal the new
    // size, hence i % n.
    const QPointF a = points.at((i + n - 1) % n), b = points.at(i % n), c = points.at((i + 1) % n);
    const double turn = cross(a, b, c);
    if (std::abs(turn) < 1e-12) { // a point on a straight line (or a repeat) adds nothing
      points.removeAt(i % n);
      guard = 0;
      continue;
    }
    bool ear = turn > 0;
    for (qsizetype j = 0; ear && j < n; ++j) {
      const QPointF p = points.at(j);
      // Corners are compared by position, not by index, so a ring that passes twice through one
      // point is not blocked by that point's twin.
      if (p != a && p != b && p != c && inside(p, a, b, c))
        ear = false;
    }
    // A ring that touches itself can leave no clean ear: then any convex corner goes.
    if (ear || (stalled && turn > 0)) {
      out << a << b << c;
      points.removeAt(i % n);
      guard = 0;
      stalled = false;
    } else {
      i = (i + 1) % n;
      if (++guard >= n && !stalled) {
        stalled = true;
        guard = 0;
      }
    }
  }
  if (points.size() == 3)
    out << points.at(0) << points.at(1) << points.at(2);
}

const WorldOutlines& WorldOutlines::world() {
  // A resource that cannot be opened leaves an empty world, and that result is kept as well.
  static const WorldOutlines shared = [] {
    QFile file(QStringLiteral(":/visitors/countries-110m.json"));
    return file.open(QIODevice::ReadOnly) ? decode(file.readAll()) : WorldOutlines{};
  }();
  return shared;
}

const QList<QPointF>& WorldOutlines::worldTriangles() {
  static const QList<QPointF> shared = [] {
    QList<QPointF> out;
    for (const QPolygonF& ring : world().outer)
      triangulate(ring, out);
    return out;
  }();
  return shared;
}
