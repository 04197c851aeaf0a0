#pragma once

#include "Core/Api/Records/Conversation.h"

#include <QJsonValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class ChatModel;

// What the header and the menus of the open conversation offer, and the actions themselves:
// one at a time, the local record changed only after the server accepted the request. The rules
// are worked out from the record, the plan and the members, so the views bind to plain values.
// Part of a ChatModel (QML: `chat.actions`). Main thread only.
class ChatActions : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the open conversation")
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  // The signed-in user and the account's photo, for the views' own marks.
  Q_PROPERTY(QString userAvatar READ userAvatar NOTIFY rulesChanged)
  Q_PROPERTY(bool closed READ isClosed NOTIFY rulesChanged)
  Q_PROPERTY(bool spam READ isSpam NOTIFY rulesChanged)
  // A call can be started (the conversation is neither closed nor AI-managed) and the plan
  // allows it.
  Q_PROPERTY(bool voiceCallable READ voiceCallable NOTIFY rulesChanged)
  Q_PROPERTY(bool videoCallable READ videoCallable NOTIFY rulesChanged)
  // Take over (AI-managed) or assign to me (someone else's or nobody's).
  Q_PROPERTY(bool canTakeOver READ canTakeOver NOTIFY rulesChanged)
  // "Assigned to you", a member's name or "Unassigned"; the details say "You".
  Q_PROPERTY(QString assigneeLine READ assigneeLine NOTIFY rulesChanged)
  Q_PROPERTY(QString assigneeName READ assigneeName NOTIFY rulesChanged)
  // The record's status and priority, for the menus' marks.
  Q_PROPERTY(QString status READ status NOTIFY rulesChanged)
  Q_PROPERTY(QString priority READ priority NOTIFY rulesChanged)
  Q_PROPERTY(QString assignedTo READ assignedTo NOTIFY rulesChanged)

public:
  explicit ChatActions(ChatModel& model);

  Q_INVOKABLE void toggleStatus();
  Q_INVOKABLE void setStatus(const QString& status);
  Q_INVOKABLE void setPriority(const QString& priority);
  Q_INVOKABLE void transfer(const QString& userId);
  Q_INVOKABLE void unassign();
  Q_INVOKABLE void assignToMe();
  Q_INVOKABLE void toggleSpam();
  // Starts a call to the visitor over "audio" or "video".
  Q_INVOKABLE void startCall(const QString& channel);

  bool busy() const { return busy_; }
  QString userAvatar() const { return rules_.userAvatar; }
  bool isClosed() const { return rules_.closed; }
  bool isSpam() const { return rules_.spam; }
  bool voiceCallable() const { return rules_.voiceCallable; }
  bool videoCallable() const { return rules_.videoCallable; }
  bool canTakeOver() const { return rules_.canTakeOver; }
  const QString& assigneeLine() const { return rules_.assigneeLine; }
  const QString& assigneeName() const { return rules_.assigneeName; }
  const QString& status() const { return rules_.status; }
  const QString& priority() const { return rules_.priority; }
  const QString& assignedTo() const { return rules_.assignedTo; }

  // The record, the plan or the members changed: the rules are worked out again.
  void updateRules();
  // Set by the runner, and by the composer while the AI is asked to say a text.
  void setBusy(bool on);

signals:
  void busyChanged();
  void rulesChanged();

private:
  using Action = std::function<QCoro::Task<void>()>;
  using Change = std::function<void(Conversation&)>;
  void run(Action action, Change change);
  static QCoro::Task<void> runAction(std::shared_ptr<ChatModel> model, Action action, Change change);
  // PATCH of one field of the conversation, through the transport.
  void updateRequest(const QString& key, const QJsonValue& value, Change change);

  ChatModel& model_;
  bool busy_ = false;
  struct Rules {
    QString userAvatar;
    bool closed = false;
    bool spam = false;
    bool voiceCallable = false;
    bool videoCallable = false;
    bool canTakeOver = false;
    QString assigneeLine;
    QString assigneeName;
    QString status;
    QString priority;
    QString assignedTo;
    friend bool operator==(const Rules&, const Rules&) = default;
  };
  Rules rules_;
};
