#pragma once

#include "Core/Api/Records/Session.h"

#include <QAbstractListModel>
#include <QList>
#include <QtQml/qqmlregistration.h>

// The signed-in user's workspaces in the server's order, for the workspace switcher.
// Rows are kept by id: a new list removes, moves and inserts rows and changes only the
// rows whose values changed.
class WorkspaceListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  enum Role { IdRole = Qt::UserRole + 1, NameRole, SlugRole, LogoUrlRole, OpenRole };
  Q_ENUM(Role)

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }

  const QList<Workspace>& workspaces() const { return rows_; }
  // True when the list changed.
  bool apply(const QList<Workspace>& fresh);
  // Marks the open workspace's row.
  void setOpenId(const QString& id);

Q_SIGNALS:
  void countChanged();

private:
  QList<Workspace> rows_;
  QString openId_;
};
