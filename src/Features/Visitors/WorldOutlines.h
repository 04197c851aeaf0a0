#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QPolygonF>

// The countries of the world as outlines in degrees (x = longitude, y = latitude), decoded
// once from the world-atlas TopoJSON in the resources, and the land as triangles for the
// drawing paths that fill only triangles.
class WorldOutlines {
public:
  // Every ring of every country (outer rings and holes).
  QList<QPolygonF> rings;
  // The outer rings only, which are what the land fill covers.
  QList<QPolygonF> outer;
  // The shared copy, read from ":/visitors/countries-110m.json" on first use.
  static const WorldOutlines& world();
  // Three points per triangle of world()'s outer rings, made on first use apart from the
  // decode: the painted map needs only the rings, and the ear clipping is most of the work.
  static const QList<QPointF>& worldTriangles();
  // Decodes a TopoJSON topology's "countries" object; empty on anything unreadable.
  static WorldOutlines decode(const QByteArray& topojson);
  // Ear clipping of a simple ring, either winding; appends three points per triangle.
  static void triangulate(const QPolygonF& ring, QList<QPointF>& out);
};
