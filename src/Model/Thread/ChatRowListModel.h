#pragma once

#include "ChatRow.h"
#include "Model/Common/KeyedListModel.h"

#include <QList>
#include <QtQml/qqmlregistration.h>

// The rows of a thread as the message list shows them, kept by row id, so a refresh never
// resets the list. Shared by conversations and team chat.
class ChatRowListModel : public KeyedListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by a thread model")
  Q_PROPERTY(QString lastId READ lastId NOTIFY lastIdChanged)
  // Some unsent row failed (the thread offers to resend them all).
  Q_PROPERTY(bool hasFailed READ hasFailed NOTIFY hasFailedChanged)

public:
  enum Role {
    IdRole = Qt::UserRole + 1,
    SideRole, // "incoming", "outgoing", "system", "day"
    BodyRole,
    TimeRole,
    CreatedAtRole,
    IsAiRole,
    SenderIdRole,
    SenderNameRole,
    AvatarNameRole,
    AvatarUrlRole,
    AttachmentsRole, // list of maps with the AttachmentInfo fields
    ShowAvatarRole,
    ShowMetaRole,
    PendingRole,
    FailedRole,
    ClientIdRole,
    MetaRole,
  };
  Q_ENUM(Role)

  explicit ChatRowListModel(QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  const QList<ChatRow>& rows() const { return rows_.list(); }
  // Moves the list to `fresh` by insertions, removals, moves and changes; true when it changed.
  bool apply(const QList<ChatRow>& fresh);
  // The id of the newest bubble (not a day or system row); empty when none.
  QString lastId() const { return lastId_; }
  bool hasFailed() const { return hasFailed_; }

signals:
  void lastIdChanged();
  void hasFailedChanged();

private:
  KeyedRows<ChatRow> rows_;
  QString lastId_;
  bool hasFailed_ = false;
};
