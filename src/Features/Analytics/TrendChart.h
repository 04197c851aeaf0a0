#pragma once

#include "Model/Analytics/AnalyticsModel.h"
#include "Model/Analytics/TrendSeries.h"

#include <QColor>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>


// The daily trend of the overview (sessions, or page views with `showViews`) as a line over a
// shaded area, always left to right, with its value axis on the left and day labels below.
// The chart itself is painted only when its series, size or colours change; the hover rule,
// marker and callout are items above it, placed from `markerX`/`markerY`, so moving the
// pointer repaints nothing here.
//
//   TrendChart { model: page.model; showViews: picker.views; lineColor: AppPalette.brand
//                HoverHandler { onPointChanged: chart.pointAt(point.position.x) } }
class TrendChart : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(AnalyticsModel* model READ model WRITE setModel NOTIFY modelChanged)
  Q_PROPERTY(bool showViews READ showViews WRITE setShowViews NOTIFY showViewsChanged)
  Q_PROPERTY(QColor lineColor MEMBER lineColor_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor gridColor MEMBER gridColor_ NOTIFY colorsChanged)
  Q_PROPERTY(QColor labelColor MEMBER labelColor_ NOTIFY colorsChanged)
  // The series: how many days and whether any is not 0.
  Q_PROPERTY(int pointCount READ pointCount NOTIFY seriesChanged)
  Q_PROPERTY(bool hasData READ hasData NOTIFY seriesChanged)
  // The plot's rectangle in item coordinates.
  Q_PROPERTY(QRectF plot READ plot NOTIFY layoutChanged)
  // The day nearest to the pointer; -1 while none.
  Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectionChanged)
  Q_PROPERTY(double markerX READ markerX NOTIFY selectionChanged)
  Q_PROPERTY(double markerY READ markerY NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedDay READ selectedDay NOTIFY selectionChanged)
  Q_PROPERTY(QString selectedValue READ selectedValue NOTIFY selectionChanged)

public:
  explicit TrendChart(QQuickItem* parent = nullptr);

  AnalyticsModel* model() const { return model_; }
  void setModel(AnalyticsModel* model);
  bool showViews() const { return showViews_; }
  void setShowViews(bool views);

  int pointCount() const { return int(points_.size()); }
  bool hasData() const { return TrendSeries::hasData(points_); }
  QRectF plot() const;
  int selectedIndex() const;
  double markerX() const;
  double markerY() const;
  QString selectedDay() const;
  QString selectedValue() const;
  const QList<TrendSeries::Point>& points() const { return points_; }

  // The pointer at x (item coordinates): selects the day nearest to the date under it.
  Q_INVOKABLE void pointAt(double x);
  Q_INVOKABLE void clearPointer();

  // The value axis: ticks from 0 to the top, about `desired` of them, on whole numbers.
  static QList<qint64> valueTicks(qint64 maximum, int desired = 4);
  // Which points carry a day label: about `desired`, evenly spaced from the first.
  static QList<int> dayTicks(int count, int desired = 6);

  void paint(QPainter* painter) override;

signals:
  void modelChanged();
  void showViewsChanged();
  void colorsChanged();
  void seriesChanged();
  void layoutChanged();
  void selectionChanged();

protected:
  void geometryChange(const QRectF& next, const QRectF& old) override;

private:
  void rebuild();
  double xOf(const QDateTime& date) const;
  double yOf(qint64 value) const;
  qint64 top() const;
  double leftMargin() const;

  QPointer<AnalyticsModel> model_;
  bool showViews_ = false;
  QColor lineColor_ = Qt::blue;
  QColor gridColor_ = Qt::lightGray;
  QColor labelColor_ = Qt::gray;
  QList<TrendSeries::Point> points_;
  std::optional<QDateTime> selected_;
};
