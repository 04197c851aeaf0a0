// The visitors map: its configuration read once, the markers every 10 s, the pins drawn.
#include "Model/Visitors/VisitorMapState.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/Common/Changed.h"
#include "Model/Visitors/VisitorsModel.h"
#include "Services/Detach.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
QCoro::Task<void> nothing() { co_return; }
} // namespace

VisitorMapState::VisitorMapState(VisitorsModel& model)
    : QObject(&model), model_(model), pinList_(this), dots_(std::make_shared<const VisitorMapDots>()) {}

VisitorMapState::~VisitorMapState() { stopPoller(); }

void VisitorMapState::start() {
  if (disabled_ || poller_)
    return;
  QPointer<VisitorMapState> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("visitors map"), [] { return kInterval; },
      [self](StopToken stop) -> QCoro::Task<void> { return self ? self->load(stop) : nothing(); }, isTransport);
  poller_->start();
}

void VisitorMapState::stop() { stopPoller(); }

void VisitorMapState::kick() {
  if (poller_)
    poller_->kick();
}

void VisitorMapState::reset() {
  setPins(std::nullopt);
  markersBody_.reset();
  setDisabled(false);
  setCenter(std::nullopt);
  configured_ = false;
}

void VisitorMapState::follow() {
  if (pinList_.apply(pins()))
    publish({});
}

QCoro::Task<void> VisitorMapState::load(StopToken stop) {
  const std::optional<QString> ws = model_.workspaceNow();
  if (!ws)
    co_return;
  QPointer<VisitorMapState> self(this);
  if (!configured_) {
    auto configRequest = guarded(self, model_.inputs().api->visitorMapConfig(*ws, stop));
    const JSONValue config = co_await std::move(configRequest);
    if (stop.stopRequested() || !model_.stillCurrent(ws))
      co_return;
    if (config.isObject()) {
      const std::optional<JSONValue> enabled = config.lookup(u"enabled");
      if (enabled && enabled->boolValue() == false) {
        setDisabled(true);
        stopPoller();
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
          setCenter(VisitorMapCenter{*latValue, *lngValue, zoomValue.value_or(3)});
        }
      }
    }
    configured_ = true;
  }
  auto markersRequest = guarded(self, model_.inputs().api->visitorMapAnswer(*ws, stop));
  const ApiClient::Answer answer = co_await std::move(markersRequest);
  if (stop.stopRequested() || !model_.stillCurrent(ws))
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
  if (stop.stopRequested() || !model_.stillCurrent(ws))
    co_return;
  applyMarkers(std::move(read), shown);
  markersBody_ = answer.data;
}

void VisitorMapState::applyMarkers(VisitorMarkersRead read, const QList<VisitorPin>& shown) {
  if (read.failure)
    std::rethrow_exception(read.failure);
  if (!read.pins)
    return;
  // The same visitors as before, some moved or changed: only those rows are told.
  if (read.sameKeys && pins_ && pinList_.pins().constData() == shown.constData()) {
    pins_ = *read.pins;
    if (!read.changed.isEmpty()) {
      pinList_.replace(*read.pins, read.changed);
      publish(std::move(read.spots), read.changed);
    }
    return;
  }
  // Visitors came or went: the rows' steps were planned with the read, against the list as it
  // still is, and are only replayed here.
  if (read.steps && pinList_.pins().constData() == shown.constData()) {
    pins_ = std::move(read.pins);
    pinList_.apply(*read.steps);
    publish(std::move(read.spots));
    return;
  }
  if (assignChanged(pins_, std::move(read.pins)) && pinList_.apply(pins()))
    publish(std::move(read.spots));
}

void VisitorMapState::stopPoller() {
  if (poller_) {
    poller_->stop();
    poller_.reset();
  }
}

QList<VisitorPin> VisitorMapState::pins() const {
  if (pins_)
    return *pins_;
  QList<VisitorPin> out;
  for (const LiveVisitor& v : model_.visitors())
    if (std::optional<VisitorPin> pin = VisitorPin::fromVisitor(v))
      out.append(*pin);
  return out;
}

void VisitorMapState::setPins(std::optional<QList<VisitorPin>> pins) {
  if (assignChanged(pins_, std::move(pins)) && pinList_.apply(this->pins()))
    publish({});
}

void VisitorMapState::publish(std::vector<VisitorMapSpot> spots, std::optional<QList<int>> changed) {
  auto next = std::make_shared<VisitorMapDots>();
  next->pins = pinList_.pins();
  next->spots = spots.size() == size_t(next->pins.size()) ? std::move(spots) : VisitorMapDots::spotsOf(next->pins);
  next->version = dots_->version + 1;
  next->base = dots_->version;
  next->changed = std::move(changed);
  dots_ = std::move(next);
  emit dotsChanged();
}

void VisitorMapState::setDisabled(bool on) {
  if (assignChanged(disabled_, on))
    emit disabledChanged();
}

void VisitorMapState::setCenter(std::optional<VisitorMapCenter> center) {
  if (assignChanged(center_, std::move(center)))
    emit centerChanged();
}

void VisitorMapState::setFocus(std::optional<VisitorMapFocus> focus) {
  if (assignChanged(focus_, std::move(focus)))
    emit focusChanged();
}
