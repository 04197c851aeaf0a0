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
  // The same for the rows from `from` on, the rows before it untouched and unread: what a new
  // last message or a confirmed send changes costs the tail, not the thread. A row of the old
  // tail whose id is `renamedFrom` is the same row as the fresh one with `renamedTo` (a sent
  // message that came back with the server's id), so it changes in place.
  bool applyTail(int from, const QList<ChatRow>& tail, const QString& renamedFrom = {}, const QString& renamedTo = {});
  // The id of the newest bubble (not a day or system row); empty when none.
  QString lastId() const { return lastId_; }
  bool hasFailed() const { return hasFailed_; }

signals:
  void lastIdChanged();
  void hasFailedChanged();

private:
  void rowsApplied(int failed);

  KeyedRows<ChatRow> rows_;
  int failed_ = 0; // rows with `failed`
  QString lastId_;
  bool hasFailed_ = false;
};
