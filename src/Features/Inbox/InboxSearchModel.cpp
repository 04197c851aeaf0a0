#include "InboxSearchModel.h"

#include "ConversationListModel.h"
#include "Model/Common/TextMatch.h"
#include "Services/Text.h"

InboxSearchModel::InboxSearchModel(QObject* parent) : QSortFilterProxyModel(parent) {
  setDynamicSortFilter(true);
  connect(this, &QAbstractProxyModel::sourceModelChanged, this, [this] {
    folded_.clear();
    if (QAbstractItemModel* source = sourceModel()) {
      connect(source, &QAbstractItemModel::dataChanged, this,
              [this](const QModelIndex& a, const QModelIndex& b) { forget(a, b); });
      connect(source, &QAbstractItemModel::modelReset, this, [this] { folded_.clear(); });
      // Texts of rows that left the list are dropped once they outnumber the list.
      connect(source, &QAbstractItemModel::rowsRemoved, this, [this, source] {
        if (folded_.size() > 2 * source->rowCount() + 64)
          folded_.clear();
      });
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
  if (needle.folded() == needle_.folded())
    return;
  needle_ = std::move(needle);
  // The filter removes and inserts rows in many runs; the ids and the count are told once.
  filtering_ = true;
  invalidateRowsFilter();
  filtering_ = false;
  shapeChanged();
}

bool InboxSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  return needle_.isEmpty() || needle_.inFolded(folded(sourceRow));
}

const QString& InboxSearchModel::folded(int sourceRow) const {
  const QModelIndex index = sourceModel()->index(sourceRow, 0);
  const QString id = index.data(ConversationListModel::IdRole).toString();
  auto it = folded_.find(id);
  if (it == folded_.end()) {
    const QString text = index.data(ConversationListModel::NameRole).toString() + u'\n' +
                         index.data(ConversationListModel::PreviewRole).toString() + u'\n' +
                         index.data(ConversationListModel::ContactEmailRole).toString();
    it = folded_.insert(id, TextMatch::fold(text));
  }
  return *it;
}

void InboxSearchModel::forget(const QModelIndex& first, const QModelIndex& last) {
  for (int row = first.row(); row <= last.row(); ++row)
    folded_.remove(sourceModel()->index(row, 0).data(ConversationListModel::IdRole).toString());
}

void InboxSearchModel::shapeChanged() {
  if (filtering_)
    return;
  if (rowCount() != lastCount_) {
    lastCount_ = rowCount();
    emit countChanged();
  }
  emit idsChanged();
}

QStringList InboxSearchModel::ids() const {
  QStringList out;
  out.reserve(rowCount());
  for (int row = 0; row < rowCount(); ++row)
    out << index(row, 0).data(ConversationListModel::IdRole).toString();
  return out;
}

int InboxSearchModel::indexOf(const QString& id) const {
  if (!sourceModel())
    return -1;
  auto* list = qobject_cast<ConversationListModel*>(sourceModel());
  const int sourceRow = list ? list->indexOf(id) : -1;
  return sourceRow < 0 ? -1 : mapFromSource(sourceModel()->index(sourceRow, 0)).row();
}

QString InboxSearchModel::idAt(int row) const { return index(row, 0).data(ConversationListModel::IdRole).toString(); }
