#pragma once

#include "Core/Api/Records/Session.h"
#include "Model/Common/KeyedListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The signed-in user's workspaces in the server's order, for the workspace switcher.
// Rows are kept by id (KeyedListModel): a new list removes, moves and inserts rows and
// changes only the rows whose values changed.
class WorkspaceListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")

public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, SlugRole, LogoUrlRole, OpenRole };
  Q_ENUM(Role)

  using KeyedListModel::KeyedListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<Workspace>& workspaces() const { return rows_.list(); }
  // True when the list changed; a repeated id keeps its first row.
  bool apply(const QList<Workspace>& fresh);
  // Marks the open workspace's row.
  void setOpenId(const QString& id);

private:
  KeyedRows<Workspace> rows_;
  QString openId_;
};
