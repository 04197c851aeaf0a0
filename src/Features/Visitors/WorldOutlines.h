#pragma once

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QPolygonF>

// The countries of the world as outlines in degrees (x = longitude, y = latitude), decoded
// once from the world-atlas TopoJSON in the resources, with the land as triangles for the
// drawing paths that fill only triangles.
class WorldOutlines {
public:
  // Every ring of every country (outer rings and holes).
  QList<QPolygonF> rings;
  // The outer rings only, which are what the land fill covers.
  QList<QPolygonF> outer;
  // Three points per triangle of the outer rings.
  QList<QPointF> triangles;

  // The shared copy, read from ":/visitors/countries-110m.json" on first use.
  static const WorldOutlines& world();
  // Decodes a TopoJSON topology's "countries" object; empty on anything unreadable.
  static WorldOutlines decode(const QByteArray& topojson);
  // Ear clipping of a simple ring, either winding; appends three points per triangle.
  static void triangulate(const QPolygonF& ring, QList<QPointF>& out);
};
