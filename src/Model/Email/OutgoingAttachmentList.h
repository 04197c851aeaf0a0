/*
 * Exposes the attachments as a flat, read-only list model whose rows are replaced as a whole list
 * through apply, while the keyed base works out the row changes.
 */
#pragma once

#include "Model/Common/KeyedListModel.h"
#include "Model/Email/OutgoingAttachment.h"

#include <QtQml/qqmlregistration.h>

// The files attached to the reply in progress, as the attachment strip shows them.
class OutgoingAttachmentList : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Owned by EmailModel")

public:
  // Numbered from past Qt::UserRole so that they cannot collide with Qt's built-in roles.
  enum Role { IdRole = Qt::UserRole + 1, NameRole, MimeRole, SizeRole, StateRole };
  Q_ENUM(Role)

  using KeyedListModel::KeyedListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<OutgoingAttachment>& rows() const { return rows_.list(); }
  bool apply(const QList<OutgoingAttachment>& fresh);

private:
  KeyedRows<OutgoingAttachment> rows_;
};
