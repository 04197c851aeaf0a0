/*
 * Filters the conversation list by a folded search text. A new search first tests the kept texts
 * in one pass into accepted_, then lets the proxy run its filter, which reads those results
 * through filterAcceptsRow(). While that runs, shapeChanged() only records that rows came or went;
 * setSearch() tells the views afterwards. Changes in the source make the caches by row stale, and
 * the proxy's own row signals lead to a new list of ids.
 */
#include "InboxSearchModel.h"

#include "ConversationListModel.h"
#include "Model/Common/TextMatch.h"
#include "Services/Text.h"

InboxSearchModel::InboxSearchModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setDynamicSortFilter(true);
  connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] {
    folded_.clear();
    sourceChanged();
    list_ = qobject_cast<ConversationListModel*>(sourceModel());
    if (QAbstractItemModel* source = sourceModel()) {
      connect(source, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& a, const QModelIndex& b) {
        // The old text must be gone before the row is folded again, or the row would be judged by
        // what it used to say.
        forget(a, b);
        sourceChanged();
      });
      connect(source, &QAbstractItemModel::modelReset, this, [this] {
        folded_.clear();
        sourceChanged();
      });
      // Texts of rows that left the list are dropped once they outnumber the list.
      connect(source, &QAbstractItemModel::rowsRemoved, this, [this, source] {
        // With 100 rows left, the cache is emptied from 265 texts on; the 64 spares a short list
        // from folding again after every few removals.
        if (folded_.size() > 2 * source->rowCount() + 64)
          folded_.clear();
      });
      // These changes leave folded_ valid, since it is keyed by id; only what is kept by row or in
      // order is stale.
      for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(source, signal, this, &InboxSearchModel::sourceChanged);
      connect(source, &QAbstractItemModel::rowsMoved, this, &InboxSearchModel::sourceChanged);
      connect(source, &QAbstractItemModel::layoutChanged, this, &InboxSearchModel::sourceChanged);
    }
    shapeChanged();
  });
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(this, signal, this, &InboxSearchModel::shapeChanged);
  connect(this, &QAbstractItemModel::rowsMoved, this, &InboxSearchModel::shapeChanged);
  connect(this, &QAbstractItemModel::modelReset, this, &InboxSearchModel::shapeChanged);
  connect(this, &QAbstractItemModel::layoutChanged, this, &InboxSearchModel::shapeChanged);
}

void InboxSearchModel::setSearch(const QString& text) {
  if (text == search_)
    return;
  search_ = text;
  emit searchChanged();
  TextMatch needle(Text::trimSpacesAndTabs(text));
  // A blank added at the end changes the search property but folds to the same needle, so no
  // filter run follows.
  if (needle.folded() == needle_.folded())
    return;
  needle_ = std::move(needle);
  QAbstractItemModel* source = sourceModel();
  const int rows = source ? source->rowCount() : 0;
  if (!rowsKept_) {
    byRow_.resize(rows);
    for (int row = 0; row < rows; ++row)
      byRow_[row] = folded(row);
    rowsKept_ = true;
  }
  accepted_.resize(rows);
  const QString& n = needle_.folded();
  const QString* texts = byRow_.constData();
  bool* accepted = accepted_.data();
  for (int row = 0; row < rows; ++row)
    accepted[row] = n.isEmpty() || texts[row].contains(n);
  // The filter removes and inserts rows in many runs; the ids and the count are told once,
  // and not at all when the same rows stay.
  reshaped_ = false;
  filtering_ = true;
  invalidateRowsFilter();
  filtering_ = false;
  // When no row came or went, ids_ is still as good as it was before the key and is left alone.
  if (reshaped_) {
    idsKept_ = sortColumn() < 0;
    if (idsKept_) { // unsorted, the rows shown keep the source's order
      ids_.clear();
      ids_.reserve(rowCount());
      for (int row = 0; row < rows; ++row)
        if (accepted[row])
          ids_ << idOf(row);
    }
  }
  accepted_.clear();
  // Told last, so that a slot reading ids() or the count finds the new state complete.
  if (reshaped_)
    tellShape();
}

bool InboxSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (needle_.isEmpty())
    return true;
  if (filtering_ && sourceRow < accepted_.size())
    return accepted_.at(sourceRow);
  // Outside a key's pass, as when the source inserts a row, the row is judged alone from its
  // cached text.
  return needle_.inFolded(folded(sourceRow));
}

QString InboxSearchModel::idOf(int sourceRow) const {
  // The list's own row, not its record list: that is out of row order while it updates.
  return list_ ? list_->idAt(sourceRow)
               : sourceModel()->index(sourceRow, 0).data(ConversationListModel::IdRole).toString();
}

// The reference points into folded_ and holds only until that hash changes, so callers use or copy
// it at once.
const QString& InboxSearchModel::folded(int sourceRow) const {
  const QString id = idOf(sourceRow);
  auto it = folded_.find(id);
  if (it == folded_.end()) {
    const QModelIndex index = sourceModel()->index(sourceRow, 0);
    // The line breaks keep the end of one field from joining the start of the next: the name "Ann"
    // and the preview "Other" do not match "nno".
    const QString text = index.data(ConversationListModel::NameRole).toString() + u'\n' +
                         index.data(ConversationListModel::PreviewRole).toString() + u'\n' +
                         index.data(ConversationListModel::ContactEmailRole).toString();
    it = folded_.insert(id, TextMatch::fold(text));
  }
  return *it;
}

void InboxSearchModel::forget(const QModelIndex& first, const QModelIndex& last) {
  for (int row = first.row(); row <= last.row(); ++row)
    folded_.remove(idOf(row));
}

void InboxSearchModel::sourceChanged() {
  rowsKept_ = false;
  idsKept_ = false;
}

void InboxSearchModel::shapeChanged() {
  if (filtering_) {
    reshaped_ = true;
    return;
  }
  idsKept_ = false;
  tellShape();
}

void InboxSearchModel::tellShape() {
  // If one row replaces another, the count stays the same and only idsChanged is emitted.
  if (rowCount() != lastCount_) {
    lastCount_ = rowCount();
    emit countChanged();
  }
  emit idsChanged();
}

QStringList InboxSearchModel::ids() const {
  if (idsKept_)
    return ids_;
  ids_.clear();
  ids_.reserve(rowCount());
  for (int row = 0; row < rowCount(); ++row)
    ids_ << idOf(mapToSource(index(row, 0)).row());
  idsKept_ = true;
  return ids_;
}

int InboxSearchModel::indexOf(const QString& id) const {
  if (!sourceModel())
    return -1;
  const int sourceRow = list_ ? list_->indexOf(id) : -1;
  // A row that the filter hides maps to an invalid index, whose row is -1, the same answer as for
  // an unknown id.
  return sourceRow < 0 ? -1 : mapFromSource(sourceModel()->index(sourceRow, 0)).row();
}

QString InboxSearchModel::idAt(int row) const {
  return row >= 0 && row < rowCount() ? idOf(mapToSource(index(row, 0)).row()) : QString();
}
