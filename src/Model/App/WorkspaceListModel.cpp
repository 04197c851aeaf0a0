/*
 * Serves the workspace rows by role; the open mark is not stored in a row but computed in data()
 * from openId_, so it survives a new list from apply().
 */
#include "Model/App/WorkspaceListModel.h"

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
    // With no workspace open openId_ is empty, and no row may then match it.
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
  return applyRows(rows_, fresh, [](const Workspace& w) { return w.id; });
}

void WorkspaceListModel::setOpenId(const QString& id) {
  if (id == openId_)
    return;
  const QString old = openId_;
  openId_ = id;
  // Going from "a" to "b" redraws both rows, for OpenRole alone; an id not in the list matches
  // nothing.
  for (int i = 0; i < rows_.size(); ++i)
    if (rows_.at(i).id == old || rows_.at(i).id == id)
      emit dataChanged(index(i), index(i), {OpenRole});
}
