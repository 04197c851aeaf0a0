/*
 * Turns the model's overview into a list of daily points and paints it as a line over a shaded
 * area. Changes of model, range or measure all go through rebuild(), which replaces the points
 * only when they differ and then signals series, layout and selection together. No geometry is
 * stored: the plot, the axis top and both coordinate mappings are worked out again from the
 * points, the item size and the label font, so a change to one of these must emit layoutChanged
 * and selectionChanged for bindings to follow. Hovering stores a date, not an index, so the
 * selected day is found anew after the series changes.
 */
#include "TrendChart.h"

#include "Core/Localization/AnalyticsFormat.h"
#include "DesignSystem/Typeface.h"
#include "Model/Analytics/AnalyticsModel.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {
// Seconds, the unit of secsTo(), with which xOf() and pointAt() measure the span.
constexpr double kDay = 86400.0;
constexpr double kLabelGap = 6;
constexpr double kBottomAxis = 20;
constexpr double kTopRoom = 6;

QFont labelFont() { return Typeface::fontFor(10.5, QFont::Normal); }
} // namespace

TrendChart::TrendChart(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &TrendChart::colorsChanged, this, [this] { update(); });
  // A new font changes the width of the value labels and with it the left margin, so the plot and
  // the marker both move.
  Typeface::onChange(this, [this] {
    emit layoutChanged();
    emit selectionChanged();
    update();
  });
}

void TrendChart::setModel(AnalyticsModel* model) {
  if (model == model_)
    return;
  // The old model must stop calling rebuild() here; if it was already destroyed, the QPointer is
  // null and there is nothing to disconnect.
  if (model_)
    disconnect(model_, nullptr, this, nullptr);
  model_ = model;
  if (model_) {
    connect(model_, &AnalyticsModel::overviewChanged, this, &TrendChart::rebuild);
    connect(model_, &AnalyticsModel::rangeChanged, this, &TrendChart::rebuild);
  }
  emit modelChanged();
  rebuild();
}

void TrendChart::setShowViews(bool views) {
  if (views == showViews_)
    return;
  showViews_ = views;
  emit showViewsChanged();
  rebuild();
}

// Without a model the fresh list stays empty, which clears the chart. An equal series returns
// early, so a model that signals without new values costs no repaint.
void TrendChart::rebuild() {
  QList<TrendSeries::Point> fresh;
  if (model_)
    fresh = TrendSeries::points(model_->overview(), model_->periodBounds(), showViews_);
  if (fresh == points_)
    return;
  points_ = std::move(fresh);
  emit seriesChanged();
  emit layoutChanged();
  // The pointer's date is kept, but in the new series it may fall on another day or value.
  emit selectionChanged();
  update();
}

void TrendChart::geometryChange(const QRectF& next, const QRectF& old) {
  QQuickPaintedItem::geometryChange(next, old);
  if (next.size() != old.size()) {
    emit layoutChanged();
    emit selectionChanged();
  }
}

// Picks the smallest step of 1, 2, 2.5, 5 or 10 times a power of ten that covers the range in
// about `desired` parts. For 90 and 4 the rough step is 22.5 and the magnitude 10, so 25 is chosen
// and the ticks are 0, 25, 50, 75, 100.
QList<qint64> TrendChart::valueTicks(qint64 maximum, int desired) {
  maximum = std::max<qint64>(maximum, 1);
  const double rough = double(maximum) / std::max(desired, 1);
  // Raising the rough step to at least 1 keeps the magnitude from falling below 1 for small
  // maxima.
  const double magnitude = std::pow(10.0, std::floor(std::log10(std::max(rough, 1.0))));
  qint64 step = 1;
  for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    const double candidate = m * magnitude;
    // The whole-number test rejects 2.5 at magnitude 1: a maximum of 9 has a rough step of 2.25
    // and goes on to 5.
    if (candidate >= rough && std::floor(candidate) == candidate) {
      step = qint64(candidate);
      break;
    }
  }
  step = std::max<qint64>(step, 1);
  QList<qint64> ticks;
  // Rounded up to a multiple of the step, so the last tick is never below the maximum and the line
  // stays inside the plot.
  const qint64 last = ((maximum + step - 1) / step) * step;
  for (qint64 v = 0; v <= last; v += step)
    ticks.append(v);
  return ticks;
}

// Rounding the step up keeps the labels at or under `desired`: 28 days and 6 give a step of 5 and
// the indexes 0, 5, 10, 15, 20, 25.
QList<int> TrendChart::dayTicks(int count, int desired) {
  QList<int> ticks;
  if (count <= 0)
    return ticks;
  const int step = std::max(1, int(std::ceil(double(count) / std::max(desired, 1))));
  for (int i = 0; i < count; i += step)
    ticks.append(i);
  return ticks;
}

qint64 TrendChart::top() const {
  // Starting at 1 gives a series of zeros a top above 0, by which yOf() divides.
  qint64 maximum = 1;
  for (const TrendSeries::Point& p : points_)
    maximum = std::max(maximum, p.value);
  return valueTicks(maximum).last();
}

double TrendChart::leftMargin() const {
  if (!model_)
    return 0;
  const QFontMetricsF metrics(labelFont());
  double widest = 0;
  // paint() draws these same ticks, so the margin fits the widest label on the axis.
  for (qint64 v : valueTicks(top()))
    widest = std::max(widest, metrics.horizontalAdvance(AnalyticsFormat::count(v, model_->strings())));
  return std::ceil(widest) + kLabelGap;
}

// An item too small for its margins gets a width or height of 0, not a negative one; pointAt() and
// paint() test for this before they use the area.
QRectF TrendChart::plot() const {
  const double left = leftMargin();
  // Room on the right for the last day's label.
  return QRectF(left, kTopRoom, std::max(0.0, width() - left - 18), std::max(0.0, height() - kTopRoom - kBottomAxis));
}

double TrendChart::xOf(const QDateTime& date) const {
  const QRectF area = plot();
  if (points_.isEmpty())
    return area.left();
  // The extra day leaves the last point short of the right edge and keeps the span above 0 for a
  // single point. Seven points a day apart span seven days, so the last sits at 6/7 of the width.
  const double span = double(points_.first().date.secsTo(points_.last().date)) + kDay;
  return area.left() + area.width() * double(points_.first().date.secsTo(date)) / span;
}

// Y grows downwards, so 0 lies on the bottom edge and top() on the upper one; with a top of 40, a
// value of 10 is a quarter of the height above the bottom.
double TrendChart::yOf(qint64 value) const {
  const QRectF area = plot();
  return area.bottom() - area.height() * double(value) / double(top());
}

// The inverse of xOf(): it must use the same span, or the selected day would drift from the one
// under the pointer.
void TrendChart::pointAt(double x) {
  if (points_.isEmpty())
    return;
  const QRectF area = plot();
  if (area.width() <= 0)
    return;
  const double span = double(points_.first().date.secsTo(points_.last().date)) + kDay;
  // Clamped, so a pointer over the axis or beyond the right edge selects as if it were on the
  // nearest edge of the plot.
  const double at = std::clamp((x - area.left()) / area.width(), 0.0, 1.0) * span;
  const QDateTime date = points_.first().date.addMSecs(qint64(std::llround(at * 1000)));
  if (selected_ == date)
    return;
  // Read before selected_ changes, because the index derives from it. The date moves with nearly
  // every pixel, but bindings are told only when the nearest day changes.
  const int before = selectedIndex();
  selected_ = date;
  if (selectedIndex() != before)
    emit selectionChanged();
}

void TrendChart::clearPointer() {
  if (!selected_)
    return;
  selected_.reset();
  emit selectionChanged();
}

int TrendChart::selectedIndex() const {
  const std::optional<qsizetype> i = TrendSeries::nearest(points_, selected_);
  return i ? int(*i) : -1;
}

// 0 without a selected day can't be told from a real position; selectedIndex, then -1, tells them
// apart.
double TrendChart::markerX() const {
  const int i = selectedIndex();
  return i < 0 ? 0 : xOf(points_.at(i).date);
}

double TrendChart::markerY() const {
  const int i = selectedIndex();
  return i < 0 ? 0 : yOf(points_.at(i).value);
}

QString TrendChart::selectedDay() const {
  const int i = selectedIndex();
  return i < 0 || !model_ ? QString() : AnalyticsFormat::dayLabel(points_.at(i).date, model_->strings(), true);
}

QString TrendChart::selectedValue() const {
  const int i = selectedIndex();
  return i < 0 || !model_ ? QString() : AnalyticsFormat::count(points_.at(i).value, model_->strings());
}

void TrendChart::paint(QPainter* painter) {
  if (!model_ || points_.isEmpty())
    return;
  const QRectF area = plot();
  if (area.width() <= 0 || area.height() <= 0)
    return;
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QFont font = labelFont();
  painter->setFont(font);
  const QFontMetricsF metrics(font);
  const Strings& strings = model_->strings();

  // Grid lines and value labels.
  for (qint64 v : valueTicks(top())) {
    // The half unit centres a line of width 1 on a pixel row at a scale of 1, so antialiasing
    // doesn't spread it over two.
    const double y = std::round(yOf(v)) + 0.5;
    painter->setPen(QPen(gridColor_, 1));
    painter->drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    const QString label = AnalyticsFormat::count(v, strings);
    painter->setPen(labelColor_);
    painter->drawText(QRectF(0, y - metrics.height() / 2, area.left() - kLabelGap, metrics.height()),
                      Qt::AlignRight | Qt::AlignVCenter, label);
  }
  // Day labels, centred under their day's start.
  painter->setPen(labelColor_);
  for (int i : dayTicks(int(points_.size()))) {
    const double x = xOf(points_.at(i).date);
    const QString label = AnalyticsFormat::dayLabel(points_.at(i).date, strings, false);
    const double w = metrics.horizontalAdvance(label);
    // Keeps the outer labels inside the item; the inner maximum keeps the upper bound from falling
    // below 0 when a label is wider than the item.
    const double left = std::clamp(x - w / 2, 0.0, std::max(0.0, width() - w));
    painter->drawText(QRectF(left, area.bottom() + 4, w + 1, metrics.height()), Qt::AlignLeft | Qt::AlignTop, label);
  }

  // Area and line through the days.
  QPainterPath line;
  for (qsizetype i = 0; i < points_.size(); ++i) {
    const QPointF p(xOf(points_.at(i).date), yOf(points_.at(i).value));
    if (i == 0)
      line.moveTo(p);
    else
      line.lineTo(p);
  }
  // A copy is closed along the baseline, so the stroke below follows only the days and not the
  // sides of the area.
  QPainterPath fill = line;
  fill.lineTo(QPointF(xOf(points_.last().date), area.bottom()));
  fill.lineTo(QPointF(xOf(points_.first().date), area.bottom()));
  fill.closeSubpath();
  // Spans the whole plot, not just the line's height, so the shade at a given height is the same
  // whatever the values.
  QLinearGradient shade(QPointF(0, area.top()), QPointF(0, area.bottom()));
  QColor high = lineColor_;
  high.setAlphaF(0.26f);
  QColor low = lineColor_;
  low.setAlphaF(0.02f);
  shade.setColorAt(0, high);
  shade.setColorAt(1, low);
  painter->fillPath(fill, shade);
  QPen pen(lineColor_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  pen.setMiterLimit(10);
  painter->strokePath(line, pen);
}
