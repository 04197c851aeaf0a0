/*
 * Computes what the map shows as plain values: a region goes in with the view's size, and a new
 * region, span or point comes out. project, unproject, shown, panned and zoomed all rest on scale,
 * so they agree on the pixels per degree. In the points that stand for places, x is the latitude
 * and y the longitude.
 */
#include "MapCamera.h"

#include <algorithm>
#include <cmath>

namespace MapCamera {

MapSpan spanForZoom(double zoom) {
  // Zoom 3 gives 1200 / 8 = 150 degrees of longitude and 90 of latitude. At zoom 1 and below both
  // caps apply, giving 360 and 170.
  const double lng = std::min(1200.0 / std::pow(2.0, std::max(zoom, 0.0)), kMaxLng);
  return {std::min(0.6 * lng, kMaxLat), lng};
}

std::optional<MapRegion> fit(const QList<QPointF>& latLng) {
  if (latLng.isEmpty())
    return std::nullopt;
  double minLat = latLng.first().x(), maxLat = minLat;
  double minLng = latLng.first().y(), maxLng = minLng;
  for (const QPointF& p : latLng) {
    minLat = std::min(minLat, p.x());
    maxLat = std::max(maxLat, p.x());
    minLng = std::min(minLng, p.y());
    maxLng = std::max(maxLng, p.y());
  }
  // Latitudes 10 to 50 give 1.4 * 40 = 56 degrees; a single point has no extent and gets the close
  // span.
  double lat = std::max(1.4 * (maxLat - minLat), kCloseSpan.lat);
  double lng = std::max(1.4 * (maxLng - minLng), kCloseSpan.lng);
  if (lat >= kMaxLat)
    lat = kMaxLat;
  if (lng >= kMaxLng)
    lng = kMaxLng;
  return MapRegion{(minLat + maxLat) / 2, (minLng + maxLng) / 2, {lat, lng}};
}

MapSpan flySpan(const std::optional<MapSpan>& user) {
  if (!user)
    return kCloseSpan;
  return {std::min(kCloseSpan.lat, user->lat), std::min(kCloseSpan.lng, user->lng)};
}

MapSpan capped(MapSpan span) {
  // Closer than a few streets says nothing on a world map.
  constexpr double kMinLat = 0.05;
  return {std::clamp(span.lat, kMinLat, kMaxLat), std::clamp(span.lng, kMinLat * 5 / 3, kMaxLng)};
}

double scale(const MapRegion& region, QSizeF size) {
  // The fallback of 1 keeps the callers that divide by the scale from dividing by zero.
  if (size.isEmpty() || region.span.lat <= 0 || region.span.lng <= 0)
    return 1;
  // The smaller ratio lets both spans fit: 90 by 150 degrees in an 800x400 view gives min(5.33,
  // 4.44), and shown then reports 90 by 180.
  return std::min(size.width() / region.span.lng, size.height() / region.span.lat);
}

QPointF project(const MapRegion& region, QSizeF size, double lat, double lng) {
  const double k = scale(region, size);
  // Screen y grows downwards and latitude upwards, hence the minus sign.
  return {size.width() / 2 + (lng - region.lng) * k, size.height() / 2 - (lat - region.lat) * k};
}

QPointF unproject(const MapRegion& region, QSizeF size, QPointF point) {
  const double k = scale(region, size);
  return {region.lat - (point.y() - size.height() / 2) / k, region.lng + (point.x() - size.width() / 2) / k};
}

MapSpan shown(const MapRegion& region, QSizeF size) {
  const double k = scale(region, size);
  return {size.height() / k, size.width() / k};
}

MapRegion panned(const MapRegion& region, QSizeF size, QPointF delta) {
  const double k = scale(region, size);
  MapRegion next = region;
  next.lat = std::clamp(region.lat + delta.y() / k, -85.0, 85.0);
  // The content follows the pointer, so the centre moves the other way: 40 pixels to the right at
  // 4 pixels per degree takes it 10 degrees west.
  next.lng = std::clamp(region.lng - delta.x() / k, -180.0, 180.0);
  return next;
}

MapRegion zoomed(const MapRegion& region, QSizeF size, double factor, QPointF anchor) {
  if (factor <= 0)
    return region;
  const QPointF before = unproject(region, size, anchor);
  MapRegion next = region;
  next.span = capped({region.span.lat / factor, region.span.lng / factor});
  const QPointF after = unproject(next, size, anchor);
  // The place under the anchor was read before the span changed; moving the centre by the
  // difference brings it back there, unless the clamp at the map's edge stops it short.
  next.lat = std::clamp(next.lat + before.x() - after.x(), -85.0, 85.0);
  next.lng = std::clamp(next.lng + before.y() - after.y(), -180.0, 180.0);
  return next;
}

MapRegion between(const MapRegion& from, const MapRegion& to, double t) {
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return {
      mix(from.lat, to.lat), mix(from.lng, to.lng), {mix(from.span.lat, to.span.lat), mix(from.span.lng, to.span.lng)}};
}

} // namespace MapCamera
