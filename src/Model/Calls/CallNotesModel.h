#pragma once

#include "Model/Calls/CallTypes.h"
#include "Model/DiffingListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The notes a call's notes panel shows: the loaded notes, oldest first, then the notes
// being sent or failed. Rows are kept by id and diffed on every change.
class CallNotesModel : public DiffingListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of LiveCall")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
  enum Role { IdRole = Qt::UserRole + 1, TextRole, AuthorRole, AtRole, SendingRole };
  Q_ENUM(Role)
  enum class Sending { No, Going, Failed };
  Q_ENUM(Sending)

  using DiffingListModel::DiffingListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(rows_.size()); }
  const QList<CallWindowNote>& notes() const { return rows_; }

  void apply(const QList<CallWindowNote>& fresh);

Q_SIGNALS:
  void countChanged();

private:
  QList<CallWindowNote> rows_;
};
