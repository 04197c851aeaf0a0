/*
 * Turns the events report into list rows for the view. apply() takes the report, has rowsOf()
 * format each event into texts plus a bar fraction, and hands the result to applyRows() under the
 * event name. It then updates the two flags that share one change signal. data() and rowCount()
 * read only the stored rows, so formatting happens when a report is applied.
 */
#include "EventListModel.h"

#include "Core/Localization/AnalyticsFormat.h"

#include <algorithm>

EventListModel::EventListModel(QObject* parent) : KeyedListModel(parent) {}

double EventListModel::highestRate(const QList<WebAnalyticsEvent>& events) {
  double top = 0;
  // Events without a rate are skipped here, while rowsOf() shows them as rate 0 with an empty bar.
  for (const WebAnalyticsEvent& e : events)
    if (e.conversionRate)
      top = std::max(top, *e.conversionRate);
  return std::max(top, 0.0001);
}

QList<EventListModel::Row> EventListModel::rowsOf(const QList<WebAnalyticsEvent>& events, const Strings& strings) {
  // Found once before the loop, since every fraction needs the same divisor: rates 0.02 and 0.05
  // give a top of 0.05 and fractions 0.4 and 1.
  const double top = highestRate(events);
  QList<Row> rows;
  for (const WebAnalyticsEvent& e : events) {
    const double rate = e.conversionRate.value_or(0);
    rows.append(Row{e.eventName, AnalyticsFormat::count(e.count.value_or(0), strings),
                    AnalyticsFormat::count(e.uniqueSessions.value_or(0), strings),
                    AnalyticsFormat::percent(rate, strings), rate / top});
  }
  return rows;
}

void EventListModel::apply(const std::optional<WebAnalyticsRows<WebAnalyticsEvent>>& report, const Strings& strings) {
  // A missing report and a report without rows both end in an empty table; only present_ tells
  // them apart.
  const QList<WebAnalyticsEvent> events = report && report->rows ? *report->rows : QList<WebAnalyticsEvent>();
  applyRows(rows_, rowsOf(events, strings), [](const Row& row) { return row.name; });
  const bool truncated = report && report->truncated.value_or(false);
  // Rows are already in place and both flags are set before the signal goes out, so a listener
  // reads one consistent state.
  if (report.has_value() != present_ || truncated != truncated_) {
    present_ = report.has_value();
    truncated_ = truncated;
    emit presentChanged();
  }
}

int EventListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QHash<int, QByteArray> EventListModel::roleNames() const {
  return {{NameRole, "name"},
          {CountTextRole, "countText"},
          {SessionsTextRole, "sessionsText"},
          {RateTextRole, "rateText"},
          {FractionRole, "fraction"}};
}

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
  case Qt::DisplayRole:
  case NameRole:
    return row.name;
  case CountTextRole:
    return row.countText;
  case SessionsTextRole:
    return row.sessionsText;
  case RateTextRole:
    return row.rateText;
  case FractionRole:
    return row.fraction;
  }
  return {};
}
