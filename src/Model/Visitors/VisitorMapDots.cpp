/*
 * Turns pins into the spots the map draws, one per pin in the same order, so a spot's index is its
 * pin's row.
 */
#include "Model/Visitors/VisitorMapDots.h"

int VisitorMapDots::lookOf(const QString& status) {
  if (status == QLatin1String("online"))
    return OnlineLook;
  if (status == QLatin1String("idle"))
    return IdleLook;
  return OtherLook;
}

std::vector<VisitorMapSpot> VisitorMapDots::spotsOf(const QList<VisitorPin>& pins) {
  std::vector<VisitorMapSpot> out;
  out.reserve(size_t(pins.size()));
  for (const VisitorPin& p : pins)
    out.push_back({p.lat, p.lng, lookOf(p.status)});
  return out;
}
