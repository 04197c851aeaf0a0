#include "Model/App/WorkspaceListModel.h"

#include <algorithm>

int WorkspaceListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant WorkspaceListModel::data(const QModelIndex& index, int role) const {
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
    return {};
  const Workspace& w = rows_.at(index.row());
  switch (role) {
  case IdRole:
    return w.id;
  case Qt::DisplayRole:
  case NameRole:
    return w.name;
  case SlugRole:
    return w.slug.value_or(QString());
  case LogoUrlRole:
    return w.logoUrl.value_or(QString());
  case OpenRole:
    return !openId_.isEmpty() && w.id == openId_;
  default:
    return {};
  }
}

QHash<int, QByteArray> WorkspaceListModel::roleNames() const {
  return {
      {IdRole, "workspaceId"}, {NameRole, "name"}, {SlugRole, "slug"}, {LogoUrlRole, "logoUrl"}, {OpenRole, "open"}};
}

bool WorkspaceListModel::apply(const QList<Workspace>& fresh) {
  if (fresh == rows_)
    return false;
  const int before = count();
  // Remove rows whose id is gone (duplicates of an id past its first row too).
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    const QString& id = rows_.at(i).id;
    const bool wanted = std::any_of(fresh.begin(), fresh.end(), [&](const Workspace& w) { return w.id == id; });
    bool firstOfId = true;
    for (int j = 0; j < i; ++j)
      if (rows_.at(j).id == id)
        firstOfId = false;
    if (!wanted || !firstOfId) {
      beginRemoveRows({}, i, i);
      rows_.removeAt(i);
      endRemoveRows();
    }
  }
  // Walk the new order: move a known row into place, or insert a new one.
  for (int target = 0; target < fresh.size(); ++target) {
    const Workspace& w = fresh.at(target);
    int at = -1;
    for (int j = target; j < rows_.size(); ++j)
      if (rows_.at(j).id == w.id) {
        at = j;
        break;
      }
    if (at < 0) {
      beginInsertRows({}, target, target);
      rows_.insert(target, w);
      endInsertRows();
      continue;
    }
    if (at != target) {
      beginMoveRows({}, at, at, {}, target);
      rows_.move(at, target);
      endMoveRows();
    }
    if (!(rows_.at(target) == w)) {
      rows_[target] = w;
      emit dataChanged(index(target), index(target));
    }
  }
  // A repeated id in the fresh list leaves extra rows at the end.
  if (rows_.size() > fresh.size()) {
    beginRemoveRows({}, int(fresh.size()), int(rows_.size()) - 1);
    rows_.resize(fresh.size());
    endRemoveRows();
  }
  if (count() != before)
    emit countChanged();
  return true;
}

void WorkspaceListModel::setOpenId(const QString& id) {
  if (id == openId_)
    return;
  const QString old = openId_;
  openId_ = id;
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_.at(i).id == old || rows_.at(i).id == id)
      emit dataChanged(index(i), index(i), {OpenRole});
}
