#pragma once

#include "ChatModel.h"
#include "Core/Api/Records/Team.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

// The workspace members a details panel or conversation menu offers, loaded once each time
// it comes on screen (from the application model's 600 s cache), once the conversation's
// record is known, and again for each conversation it is given after; a failure leaves the
// list empty without a message. The choice lists of the assignee picker are built from it.
class MemberList : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int count READ count NOTIFY membersChanged)
  // Members that are not suspended, in the server's order: {id, userId, name, avatarUrl}.
  Q_PROPERTY(QVariantList candidates READ candidates NOTIFY membersChanged)
  // The open conversation whose workspace's members these are.
  Q_PROPERTY(ChatModel* chat READ chat WRITE setChat NOTIFY chatChanged)

public:
  explicit MemberList(QObject* parent = nullptr);

  Q_INVOKABLE void load();
  ChatModel* chat() const { return chat_; }
  void setChat(ChatModel* chat);
  void setMembers(QList<WorkspaceMember> members);
  const QList<WorkspaceMember>& members() const { return members_; }
  int count() const { return int(members_.size()); }
  QVariantList candidates() const;

  // "__nobody__" first, then the signed-in user's membership titled "<name> (<you>)", then
  // every other member that is not suspended. Choices as ChoiceList reads them.
  Q_INVOKABLE QVariantList assigneeChoices(const QString& userId, const QString& accountAvatar,
                                           const QString& unassignedText, const QString& youText) const;
  // The leading choice of the assignee field: none without an assignee; else the first
  // member (suspended ones too) with that user id, by name and photo.
  Q_INVOKABLE QVariant assigneeChoice(const QVariant& assignedTo, const QString& userId,
                                      const QString& accountAvatar) const;

signals:
  void membersChanged();
  void chatChanged();

private:
  static QCoro::Task<void> fetch(QPointer<MemberList> self);

  QList<WorkspaceMember> members_;
  QPointer<ChatModel> chat_;
  QMetaObject::Connection waitForRecord_;
  bool wanted_ = false; // load() was asked for
};
