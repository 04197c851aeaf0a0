#pragma once

#include "Model/Calls/CallTypes.h"
#include "Model/Common/KeyedListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The notes a call's notes panel shows: the loaded notes, oldest first, then the notes
// being sent or failed. Rows are kept by id.
class CallNotesModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of LiveCall")

public:
  enum Role { IdRole = Qt::UserRole + 1, TextRole, AuthorRole, AtRole, SendingRole };
  Q_ENUM(Role)
  enum class Sending { No, Going, Failed };
  Q_ENUM(Sending)

  using KeyedListModel::KeyedListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  const QList<CallWindowNote>& notes() const { return rows_.list(); }

  void apply(const QList<CallWindowNote>& fresh);

private:
  KeyedRows<CallWindowNote> rows_;
};
