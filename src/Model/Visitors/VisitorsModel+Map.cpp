// The map side of the visitors model: its configuration read once, the markers every 10 s,
// the pins drawn, and a click on a pin.
#include "Core/Api/LumoraAPI.h"
#include "Model/Common/Changed.h"
#include "Model/Visitors/VisitorsModel.h"
#include "Services/Detach.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

QCoro::Task<void> VisitorsModel::loadMap(StopToken stop) {
  const std::optional<QString> ws = workspaceNow();
  if (!ws)
    co_return;
  QPointer<VisitorsModel> self(this);
  if (!mapConfigured_) {
    auto configRequest = guarded(self, inputs_.api->visitorMapConfig(*ws, stop));
    const JSONValue config = co_await std::move(configRequest);
    if (stop.stopRequested() || !stillCurrent(ws))
      co_return;
    if (config.isObject()) {
      const std::optional<JSONValue> enabled = config.lookup(u"enabled");
      if (enabled && enabled->boolValue() == false) {
        setMapDisabled(true);
        stopMapPoller();
        co_return;
      }
      std::optional<JSONValue> center = config.lookup(u"default_center");
      if (!center)
        center = config.lookup(u"defaultCenter");
      if (center && center->isObject()) {
        const std::optional<JSONValue> lat = center->lookup(u"lat");
        const std::optional<JSONValue> lng = center->lookup(u"lng");
        const std::optional<double> latValue = lat ? lat->doubleValue() : std::nullopt;
        const std::optional<double> lngValue = lng ? lng->doubleValue() : std::nullopt;
        if (latValue && lngValue) {
          const std::optional<JSONValue> zoom = center->lookup(u"zoom");
          const std::optional<double> zoomValue = zoom ? zoom->doubleValue() : std::nullopt;
          setMapCenter(VisitorMapCenter{*latValue, *lngValue, zoomValue.value_or(3)});
        }
      }
    }
    mapConfigured_ = true;
  }
  auto markersRequest = guarded(self, inputs_.api->visitorMapAnswer(*ws, stop));
  const ApiClient::Answer answer = co_await std::move(markersRequest);
  if (stop.stopRequested() || !stillCurrent(ws))
    co_return;
  // The poll repeats every 10 s, mostly with the answer it had: that one is not read again.
  if (markersBody_ && answer.data == *markersBody_)
    co_return;
  // A large workspace sends tens of thousands of markers: they are decoded, keyed and compared
  // with the pins shown on a worker thread, and come back in one step. `shown` is held until
  // then, so a list changed in between no longer shares its data and is not taken as the same.
  const QList<VisitorPin> shown = pinList_.pins();
  auto reading = guarded(self, QtConcurrent::run(VisitorMarkersRead::read, answer.data, answer.status, shown));
  VisitorMarkersRead read = co_await std::move(reading);
  if (stop.stopRequested() || !stillCurrent(ws))
    co_return;
  applyMarkers(std::move(read), shown);
  markersBody_ = answer.data;
}

void VisitorsModel::applyMarkers(VisitorMarkersRead read, const QList<VisitorPin>& shown) {
  if (read.failure)
    std::rethrow_exception(read.failure);
  if (!read.pins)
    return;
  // The same visitors as before, some moved or changed: only those rows are told.
  if (read.sameKeys && pins_ && pinList_.pins().constData() == shown.constData()) {
    pins_ = *read.pins;
    if (!read.changed.isEmpty())
      pinList_.replace(*read.pins, read.changed);
    return;
  }
  // Visitors came or went: the rows' steps were planned with the read, against the list as it
  // still is, and are only replayed here.
  if (read.steps && pinList_.pins().constData() == shown.constData()) {
    pins_ = std::move(read.pins);
    pinList_.apply(*read.steps);
    return;
  }
  setPins(std::move(read.pins));
}

void VisitorsModel::stopMapPoller() {
  if (mapPoller_) {
    mapPoller_->stop();
    mapPoller_.reset();
  }
}

QList<VisitorPin> VisitorsModel::mapPins() const {
  if (pins_)
    return *pins_;
  QList<VisitorPin> out;
  for (const LiveVisitor& v : visitors_)
    if (std::optional<VisitorPin> pin = VisitorPin::fromVisitor(v))
      out.append(*pin);
  return out;
}

void VisitorsModel::selectFromMap(const QString& id) {
  const auto it = std::find_if(visitors_.begin(), visitors_.end(), [&](const LiveVisitor& v) { return v.id == id; });
  if (it == visitors_.end())
    return;
  const QList<LiveVisitor> shown = visible();
  if (std::none_of(shown.begin(), shown.end(), [&](const LiveVisitor& v) { return v.id == id; })) {
    setSearch(QString());
    setOnlineOnly(false);
    setChatOnly(false);
    setCountry(std::nullopt);
  }
  select(id);
  setReveal(VisitorReveal{id, ++tokens_});
}

void VisitorsModel::setPins(std::optional<QList<VisitorPin>> pins) {
  if (assignChanged(pins_, std::move(pins)))
    pinList_.apply(mapPins());
}

void VisitorsModel::setMapDisabled(bool on) {
  if (assignChanged(mapDisabled_, on))
    emit mapDisabledChanged();
}

void VisitorsModel::setMapCenter(std::optional<VisitorMapCenter> center) {
  if (assignChanged(mapCenter_, std::move(center)))
    emit mapCenterChanged();
}

void VisitorsModel::setFocus(std::optional<VisitorMapFocus> focus) {
  if (assignChanged(focus_, std::move(focus)))
    emit focusChanged();
}

void VisitorsModel::setReveal(std::optional<VisitorReveal> reveal) {
  if (assignChanged(reveal_, std::move(reveal)))
    emit revealChanged();
}
