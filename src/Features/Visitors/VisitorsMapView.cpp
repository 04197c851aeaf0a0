/*
 * Holds the map's camera as one region and moves it by flights, drags, wheel and keys, and finds
 * the dot under a point. A camera change writes region_, emits cameraChanged and asks for a
 * repaint. When a move comes to rest, moved() records its span, from which the next flight works
 * out its target span. Pins arrive as one shared set whose spots and pins are read by the same row
 * number.
 */
#include "VisitorsMapView.h"

#include "Services/Text.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <cmath>
#include <utility>

VisitorsMapView::VisitorsMapView(QQuickItem* parent) : QQuickItem(parent) {
  setFlag(ItemHasContents, true);
  setAcceptedMouseButtons(Qt::LeftButton);
  fly_.setDuration(kFlyMs);
  fly_.setEasingCurve(QEasingCurve::InOutQuad);
  fly_.setStartValue(0.0);
  fly_.setEndValue(1.0);
  connect(&fly_, &QVariantAnimation::valueChanged, this, [this](const QVariant& t) {
    region_ = MapCamera::between(flyFrom_, flyTo_, t.toDouble());
    emit cameraChanged();
    update();
  });
  // stop() on a running flight lands here before it returns, so a flight broken off records the
  // span it had reached.
  connect(&fly_, &QVariantAnimation::stateChanged, this,
          [this](QAbstractAnimation::State now, QAbstractAnimation::State) {
            if (now == QAbstractAnimation::Stopped) {
              moved();
              update(); // the land is painted for where the flight ended
            }
            emit flyingChanged();
          });
  connect(this, &VisitorsMapView::colorsChanged, this, &QQuickItem::update);
  connect(&land_, &MapLand::painted, this, &QQuickItem::update);
}

void VisitorsMapView::setModel(VisitorsModel* model) {
  if (model_ == model)
    return;
  // Without this the former model's signals would go on moving this view.
  for (const QMetaObject::Connection& c : links_)
    disconnect(c);
  links_.clear();
  model_ = model;
  if (model_) {
    // The model hands over its pins whole with each change, with the rows that changed.
    links_ << connect(model_->map(), &VisitorMapState::dotsChanged, this, &VisitorsMapView::readPins);
    links_ << connect(model_, &VisitorsModel::selectedIdChanged, this, &QQuickItem::update);
    // A configured centre moves the camera only until the pins have fitted it.
    links_ << connect(model_->map(), &VisitorMapState::centerChanged, this, [this] {
      if (!fitted_ && model_->map()->center())
        show({model_->map()->center()->lat, model_->map()->center()->lng,
              MapCamera::spanForZoom(model_->map()->center()->zoom)});
    });
    links_ << connect(model_->map(), &VisitorMapState::focusChanged, this, [this] {
      if (const auto& f = model_->map()->focus())
        flyTo(f->lat, f->lng);
    });
    // On appearing: the configured centre, then the fit.
    if (const auto& c = model_->map()->center())
      show({c->lat, c->lng, MapCamera::spanForZoom(c->zoom)});
  }
  readPins();
  emit modelChanged();
}

void VisitorsMapView::readPins() {
  // With no model an empty set stands in, so readers can dereference dots_ without a null test.
  dots_ = model_ ? model_->map()->dots() : std::make_shared<const VisitorMapDots>();
  fit();
  emit pinsChanged();
  update();
}

// Fits once only. An empty set leaves fitted_ false, so the first set with a dot in it gets the
// fit.
void VisitorsMapView::fit() {
  if (fitted_ || dots_->spots.empty())
    return;
  fitted_ = true;
  QList<QPointF> points;
  points.reserve(qsizetype(dots_->spots.size()));
  // Latitude goes first here, unlike the land's corner points, which hold longitude in x.
  for (const VisitorMapSpot& d : dots_->spots)
    points.append({d.lat, d.lng});
  if (const auto region = MapCamera::fit(points))
    show(*region);
}

void VisitorsMapView::show(const MapRegion& region) {
  fly_.stop();
  region_ = region;
  emit cameraChanged();
  update();
}

void VisitorsMapView::flyTo(double lat, double lng) {
  // Stopped before settled_ is read, as stopping a running flight updates it; the new flight then
  // starts from wherever the camera is.
  fly_.stop();
  flyFrom_ = region_;
  flyTo_ = {lat, lng, MapCamera::flySpan(settled_)};
  if (reduceMotion_) {
    show(flyTo_);
    moved();
    return;
  }
  fly_.start();
}

void VisitorsMapView::setReduceMotion(bool on) {
  if (reduceMotion_ == on)
    return;
  reduceMotion_ = on;
  // A flight under way ends where it was going.
  if (on && flying()) {
    show(flyTo_);
    // Needed after show(): the stop inside it recorded the span in mid-flight, not the one of
    // flyTo_.
    moved();
  }
  emit reduceMotionChanged();
}

void VisitorsMapView::moved() { settled_ = region_.span; }

void VisitorsMapView::panBy(double dx, double dy) {
  fly_.stop();
  region_ = MapCamera::panned(region_, size(), {dx, dy});
  moved();
  emit cameraChanged();
  update();
}

void VisitorsMapView::zoomBy(double factor) {
  fly_.stop();
  region_ = MapCamera::zoomed(region_, size(), factor, QPointF(width() / 2, height() / 2));
  moved();
  emit cameraChanged();
  update();
}

int VisitorsMapView::dotAt(QPointF point) const {
  // The topmost dot whose round frame holds the point: the selected one is drawn last, the others
  // a look over the looks before it, each look in row order.
  const QString selected = model_ ? model_->selectedIdText() : QString();
  int best = -1;
  const VisitorMapDots& dots = *dots_;
  for (int i = 0; i < int(dots.spots.size()); ++i) {
    const VisitorMapSpot& d = dots.spots[size_t(i)];
    const QPointF at = MapCamera::project(region_, size(), d.lat, d.lng);
    const double dx = at.x() - point.x(), dy = at.y() - point.y();
    // A cheap first test against the selected dot's larger radius, squared, before any id is
    // compared. With a frame of 20 and a scale of 1.5 it would be 900 / 4 = 225, a radius of 15.
    if (dx * dx + dy * dy > kFrame * kSelectedScale * kFrame * kSelectedScale / 4)
      continue;
    const bool chosen = !selected.isEmpty() && dots.pins.at(i).id == selected;
    if (std::hypot(dx, dy) > kFrame / 2 * (chosen ? kSelectedScale : 1))
      continue;
    if (chosen)
      return i;
    // An equal look lets the later row win: overlapping rows with looks 0, 2, 2, 1 give the third.
    if (best < 0 || d.look >= dots.spots[size_t(best)].look)
      best = i;
  }
  return best;
}

QString VisitorsMapView::pinAt(double x, double y) const {
  const int i = dotAt({x, y});
  return i < 0 ? QString() : dots_->pins.at(i).id;
}

QString VisitorsMapView::tooltipAt(double x, double y) const {
  const int i = dotAt({x, y});
  return i < 0 ? QString() : Text::cut(dots_->pins.at(i).tooltip(), Text::kLinesLength);
}

QPointF VisitorsMapView::pinPoint(const QString& id) const {
  for (int i = 0; i < dots_->pins.size(); ++i)
    if (dots_->pins.at(i).id == id)
      return MapCamera::project(region_, size(), dots_->spots[size_t(i)].lat, dots_->spots[size_t(i)].lng);
  // An unknown id gives a point outside the view.
  return {-1, -1};
}

QColor VisitorsMapView::statusColor(const QString& status, const QColor& online) {
  return lookColor(lookOf(status), online);
}

// The region stays, but its scale depends on the item's size.
void VisitorsMapView::geometryChange(const QRectF& next, const QRectF& old) {
  QQuickItem::geometryChange(next, old);
  update();
}

void VisitorsMapView::mousePressEvent(QMouseEvent* event) {
  // Also marks a press under way: moves and releases are ignored while it is empty.
  pressAt_ = event->position();
  pressRegion_ = region_;
  dragged_ = false;
  // A flight left running would overwrite region_ under the drag.
  fly_.stop();
  setKeepMouseGrab(true);
  forceActiveFocus(Qt::MouseFocusReason);
  event->accept();
}

void VisitorsMapView::mouseMoveEvent(QMouseEvent* event) {
  if (!pressAt_)
    return;
  const QPointF delta = event->position() - *pressAt_;
  // A shift of (2, 3) is about 3.6 long and still a click; (3, 3) is about 4.2 and starts a drag,
  // which then lasts until release even if the pointer comes back.
  if (!dragged_ && std::hypot(delta.x(), delta.y()) < 4)
    return;
  dragged_ = true;
  // Panned from the region at the press by the whole shift, so small errors do not add up from
  // move to move.
  region_ = MapCamera::panned(pressRegion_, size(), delta);
  emit cameraChanged();
  update();
}

void VisitorsMapView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressAt_)
    return;
  pressAt_.reset();
  setKeepMouseGrab(false);
  if (dragged_) {
    moved();
    return;
  }
  const QString id = pinAt(event->position().x(), event->position().y());
  // A click on no dot leaves the selection as it is.
  if (!id.isEmpty() && model_)
    model_->selectFromMap(id);
}

void VisitorsMapView::wheelEvent(QWheelEvent* event) {
  const double steps = event->angleDelta().y() / 120.0;
  if (steps == 0)
    return;
  fly_.stop();
  // Steps multiply, so a turn split over several events zooms as far as one: a delta of 240 is 2
  // steps, 1.25 squared or 1.5625. The pointer is the fixed point here, the middle of the view in
  // zoomBy().
  region_ = MapCamera::zoomed(region_, size(), std::pow(1.25, steps), event->position());
  moved();
  emit cameraChanged();
  update();
}

void VisitorsMapView::keyPressEvent(QKeyEvent* event) {
  // An 800 by 400 view moves by 50 a key press; Left has the sign of a drag to the right.
  const double step = std::min(width(), height()) / 8;
  switch (event->key()) {
  case Qt::Key_Left:
    panBy(step, 0);
    break;
  case Qt::Key_Right:
    panBy(-step, 0);
    break;
  case Qt::Key_Up:
    panBy(0, step);
    break;
  case Qt::Key_Down:
    panBy(0, -step);
    break;
  case Qt::Key_Plus:
  case Qt::Key_Equal:
    zoomBy(1.5);
    break;
  case Qt::Key_Minus:
    zoomBy(1 / 1.5);
    break;
  default:
    // Leaves other keys to the parent items.
    event->ignore();
    return;
  }
  event->accept();
}
