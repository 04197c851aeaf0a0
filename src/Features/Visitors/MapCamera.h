#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Degrees of latitude and longitude a view shows.
struct MapSpan {
  double lat = 0;
  double lng = 0;
  friend bool operator==(const MapSpan&, const MapSpan&) = default;
};

// What the camera looks at: a centre and the span around it.
struct MapRegion {
  double lat = 0;
  double lng = 0;
  MapSpan span;
  friend bool operator==(const MapRegion&, const MapRegion&) = default;
};

// The visitors map's camera rules and its equirectangular projection. Pure functions, so the
// view only keeps the region it shows.
namespace MapCamera {
inline constexpr double kMaxLat = 170;
inline constexpr double kMaxLng = 360;
// The closest a fit or a fly shows.
inline constexpr MapSpan kCloseSpan{11.25, 18.75};
// Before any centre or pin: over the Middle East, zoom 3.
inline constexpr MapRegion kInitial{32, 53, {90, 150}};

// A zoom level of the workspace's map settings as a span: 1200° / 2^z of longitude (z < 0
// counts as 0), 0.6 of that of latitude, capped.
MapSpan spanForZoom(double zoom);
// The region around points (lat, lng): their box widened by 1.4, at least the close span,
// capped. None without points.
std::optional<MapRegion> fit(const QList<QPointF>& latLng);
// The span a fly to a visitor ends on: the close span, or the user's span where it is closer.
MapSpan flySpan(const std::optional<MapSpan>& user);
// A span within the caps and above a sliver.
MapSpan capped(MapSpan span);

// Pixels per degree when `region` is shown whole in a view of `size` (one scale for both
// axes, so countries keep their shape).
double scale(const MapRegion& region, QSizeF size);
// Where (lat, lng) lands in the view, and back.
QPointF project(const MapRegion& region, QSizeF size, double lat, double lng);
QPointF unproject(const MapRegion& region, QSizeF size, QPointF point);
// The span the view really shows (the longer side of the view sees more than asked).
MapSpan shown(const MapRegion& region, QSizeF size);
// The region after dragging by (dx, dy) pixels; the centre stays on the map.
MapRegion panned(const MapRegion& region, QSizeF size, QPointF delta);
// The region after zooming by `factor` (> 1 closer) keeping the point under `anchor` still.
MapRegion zoomed(const MapRegion& region, QSizeF size, double factor, QPointF anchor);
// Part way (t in 0..1) from one region to another.
MapRegion between(const MapRegion& from, const MapRegion& to, double t);
} // namespace MapCamera
