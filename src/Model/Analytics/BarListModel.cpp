/*
 * Feeds one report's bar list to the views. apply() is the way in: it computes figures over all
 * items, cuts the rows to the limit and merges them into the current rows by id. It then updates
 * the summary and the presence flags, each with its own signal that is sent only on a change.
 * data() reads the finished rows and formats nothing, so a change of language needs another
 * apply().
 */
#include "BarListModel.h"

#include "Core/Localization/AnalyticsFormat.h"

// A negative limit becomes 0, which shows no rows but still fills the summary.
BarListModel::BarListModel(int limit, QObject* parent) : KeyedListModel(parent), limit_(std::max(limit, 0)) {}

// The list is flat: a valid parent is a row, and rows have no children.
int BarListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_.size(); }

QHash<int, QByteArray> BarListModel::roleNames() const {
  return {{ItemIdRole, "itemId"},
          {LabelRole, "label"},
          {ValueRole, "value"},
          {CountTextRole, "countText"},
          {ShareRole, "share"},
          {ShareTextRole, "shareText"},
          {FractionRole, "fraction"},
          {SecondaryRole, "secondary"},
          {LeadingRole, "leading"},
          {SymbolRole, "symbol"},
          {LtrRole, "ltr"}};
}

QVariant BarListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Row& row = rows_.at(index.row());
  switch (role) {
  case ItemIdRole:
    return row.item.id;
  case Qt::DisplayRole:
  case LabelRole:
    return row.item.label;
  case ValueRole:
    return row.item.value;
  case CountTextRole:
    return row.countText;
  case ShareRole:
    return row.share;
  case ShareTextRole:
    return row.shareText;
  case FractionRole:
    return row.fraction;
  case SecondaryRole:
    // Missing optional texts reach the views as empty strings, not as undefined values.
    return row.item.secondary.value_or(QString());
  case LeadingRole:
    return row.item.leading.value_or(QString());
  case SymbolRole:
    return row.item.symbol.value_or(QString());
  case LtrRole:
    return row.item.ltr;
  }
  return {};
}

QList<BarListModel::Row> BarListModel::rowsOf(const QList<BarItem>& items, int limit, const Strings& strings) {
  // Both figures are taken before the limit cuts the list. Values 6, 3, 1 with a limit of 2 give
  // two rows with shares 0.6 and 0.3 and bar fractions 1 and 0.5.
  const qint64 total = BarMaths::total(items);
  const qint64 maximum = BarMaths::maximum(items);
  QList<Row> rows;
  for (qsizetype i = 0; i < items.size() && i < limit; ++i) {
    const BarItem& item = items.at(i);
    Row row;
    row.item = item;
    row.countText = AnalyticsFormat::count(item.value, strings);
    row.share = double(item.value) / double(total);
    row.shareText = AnalyticsFormat::percent(row.share, strings);
    row.fraction = double(item.value) / double(maximum);
    rows.append(row);
  }
  return rows;
}

void BarListModel::apply(const std::optional<QList<BarItem>>& items, bool truncated, const Strings& strings) {
  // A report that has not arrived is handled as an empty list here; only the presence flag below
  // tells the two apart.
  const QList<BarItem> fresh = items.value_or(QList<BarItem>());
  // Rows are matched by item id, so ids must be unique within the list.
  applyRows(rows_, rowsOf(fresh, limit_, strings), [](const Row& row) { return row.item.id; });

  const std::optional<qsizetype> top = BarMaths::leader(fresh);
  std::optional<BarItem> leader = top ? std::optional<BarItem>(fresh.at(*top)) : std::nullopt;
  const QString totalText = AnalyticsFormat::count(BarMaths::sum(fresh), strings);
  const QString countText = AnalyticsFormat::count(fresh.size(), strings);
  const QString leaderShare =
      leader ? AnalyticsFormat::percent(double(leader->value) / double(BarMaths::total(fresh)), strings) : QString();
  // The texts are compared as well as the items, because the same items can be written differently
  // for another language.
  if (fresh != items_ || totalText != totalText_ || countText != itemCountText_ || leader != leader_ ||
      leaderShare != leaderShareText_) {
    items_ = fresh;
    totalText_ = totalText;
    itemCountText_ = countText;
    leader_ = std::move(leader);
    leaderShareText_ = leaderShare;
    emit summaryChanged();
  }
  // Sent after the rows and summary are in place, so a view reacting to it reads the new content.
  if (items.has_value() != present_ || truncated != truncated_) {
    present_ = items.has_value();
    truncated_ = truncated;
    emit presentChanged();
  }
}
