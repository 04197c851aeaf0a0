#pragma once

#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Team.h"
#include "Core/Api/Records/VisitorProfile.h"
#include "Model/Thread/SerialQueue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ChatModel;

// The details beside the thread: the visitor's network profile, internal notes, tags with
// optimistic saves that reach the server in order, the saved replies and the members to assign
// to. Part of a ChatModel (QML: `chat.details`). Main thread only.
class ChatDetails : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("part of the open conversation")
  Q_PROPERTY(QVariantList notes READ notesValue NOTIFY notesChanged)
  Q_PROPERTY(QVariant profile READ profileValue NOTIFY profileChanged)

public:
  explicit ChatDetails(ChatModel& model);

  QCoro::Task<void> load();
  QCoro::Task<void> loadNotes();
  QCoro::Task<bool> addNote(QString text);
  Q_INVOKABLE void deleteNote(const QString& noteId);
  void setTags(const QStringList& tags);
  Q_INVOKABLE void setTagList(const QStringList& tags) { setTags(tags); }
  Q_INVOKABLE void addTag(const QString& tag);
  // Throws the request's error; an empty list without an open workspace.
  QCoro::Task<QList<CannedResponse>> cannedResponses(QString query);
  void useCanned(const CannedResponse& reply);
  Q_INVOKABLE void useCannedReply(const QVariant& reply);
  // The workspace members (for the assignee choices); empty when the model is not connected.
  QCoro::Task<QList<WorkspaceMember>> members() const;

  const QList<ConversationNote>& notes() const { return notes_; }
  const std::optional<VisitorProfile>& profile() const { return profile_; }
  QVariantList notesValue() const;
  QVariant profileValue() const;

signals:
  void notesChanged();
  void profileChanged();

private:
  static QCoro::Task<void> saveTags(std::weak_ptr<ChatModel> model, QString conversationId, QString workspaceId,
                                    QStringList tags, QStringList previous);
  void setNotes(QList<ConversationNote> notes);
  void setProfile(std::optional<VisitorProfile> profile);

  ChatModel& model_;
  QList<ConversationNote> notes_;
  std::optional<VisitorProfile> profile_;
  SerialQueue tagsSaving_;
};
