#pragma once

#include "ChatNotice.h"
#include "ChatOutbox.h"
#include "ChatRow.h"
#include "ChatRowListModel.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Message.h"
#include "Core/Api/Records/VisitorProfile.h"
#include "Core/Api/ThreadPage.h"
#include "Core/Cache/ThreadSync.h"
#include "Core/Localization/Strings.h"
#include "Services/SendableFile.h"
#include "Services/Signal.h"
#include "Services/StopToken.h"
#include "VoiceRecorder.h"

#include <QDate>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class AppModel;
class Poller;
struct InboxEvent;

// The one conversation open in the conversation pane: its thread (from the cache at once,
// then whole and delta reads, realtime messages merged as they come, a read 400 ms after a
// burst of events), the rows the thread view draws, the seen report, the composer with its
// serial send queue, the conversation actions, and the details, notes, tags and saved
// replies. Built, started, updated and closed by the inbox model. Main thread only.
class ChatModel : public QObject, public std::enable_shared_from_this<ChatModel> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the inbox model")
  Q_PROPERTY(QString id READ id CONSTANT)
  // The conversation record (camelCase keys), null until it is known.
  Q_PROPERTY(QVariant conversation READ conversationValue NOTIFY conversationChanged)
  Q_PROPERTY(QString title READ title NOTIFY conversationChanged)
  Q_PROPERTY(bool aiMode READ aiMode NOTIFY conversationChanged)
  Q_PROPERTY(ChatRowListModel* rows READ rowModel CONSTANT)
  Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool offline READ offline NOTIFY offlineChanged)
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
  Q_PROPERTY(ChatNotice notice READ noticeValue NOTIFY noticeChanged)
  Q_PROPERTY(bool focusComposerOnOpen READ focusComposerOnOpen CONSTANT)
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
  // "none", "wait_for_customer" or "resolve"; remembered per user.
  Q_PROPERTY(QString sendAction READ sendActionName WRITE setSendActionName NOTIFY sendActionChanged)
  Q_PROPERTY(bool hasPendingFile READ hasPendingFile NOTIFY pendingFileChanged)
  Q_PROPERTY(QString pendingFileName READ pendingFileName NOTIFY pendingFileChanged)
  Q_PROPERTY(QString pendingFileMime READ pendingFileMime NOTIFY pendingFileChanged)
  Q_PROPERTY(QByteArray pendingFileData READ pendingFileData NOTIFY pendingFileChanged)
  // "specialist" or "assistant": in whose name the AI says a text now.
  Q_PROPERTY(QString voice READ voice WRITE setVoice NOTIFY voiceChanged)
  Q_PROPERTY(VoiceRecorder* recorder READ recorder CONSTANT)
  Q_PROPERTY(QVariantList notes READ notesValue NOTIFY notesChanged)
  Q_PROPERTY(QVariant profile READ profileValue NOTIFY profileChanged)

public:
  static constexpr double kDeltaDelay = 0.4;          // after the last realtime event of a burst
  static constexpr double kOfflineWait = 5;           // longest thread poll wait without realtime
  static constexpr qint64 kMaxFileBytes = 26'214'400; // 25 MiB
  static constexpr double kShortestNote = 1.0;
  static constexpr qint64 kSmallestNote = 1024;

  // Built through make(): deliveries and actions keep the model alive until they end.
  static std::shared_ptr<ChatModel> make(AppModel* app, QString id, std::optional<Conversation> conversation,
                                         std::shared_ptr<ChatOutbox> outbox);
  ~ChatModel() override;

  void start();
  void close();
  // A newer record of this conversation (from the inbox list, after an action).
  void update(const Conversation& conversation);
  // Rebuilds the rows from the thread and the queued messages; publishes them when they differ.
  Q_INVOKABLE void render();

  // --- Composing and sending ---
  bool canSend() const;
  // Sends the draft and the pending file with `then` (the remembered action when absent);
  // in AI mode asks the AI to say the text now.
  void send(std::optional<PostSendAction> then = std::nullopt);
  Q_INVOKABLE void sendNow() { send(); }
  Q_INVOKABLE void sendWith(const QString& action);
  // Queues failed messages again (the one with the client id, or all).
  void retryFailed(const std::optional<QString>& clientId);
  Q_INVOKABLE void retry(const QString& clientId = QString());
  // The discard control of a failed row.
  Q_INVOKABLE void discardFailed(const QString& clientId = QString());

  // --- Attaching ---
  // A picked or dropped file.
  void attach(const QString& path);
  Q_INVOKABLE void attachFile(const QUrl& url);
  // Pasted bytes or a voice note.
  Q_INVOKABLE void attach(const QString& name, const QString& mime, const QByteArray& data);
  Q_INVOKABLE void toggleRecording();
  Q_INVOKABLE void stopRecording(bool keep);
  Q_INVOKABLE void clearPendingFile() { setPendingFile(std::nullopt); }

  // --- Conversation actions (one at a time; the local record changes after success) ---
  Q_INVOKABLE void toggleStatus();
  Q_INVOKABLE void setStatus(const QString& status);
  Q_INVOKABLE void setPriority(const QString& priority);
  Q_INVOKABLE void transfer(const QString& userId);
  Q_INVOKABLE void unassign();
  Q_INVOKABLE void assignToMe();
  Q_INVOKABLE void toggleSpam();

  // --- Details, notes, tags and saved replies ---
  QCoro::Task<void> loadDetails();
  QCoro::Task<void> loadNotes();
  QCoro::Task<bool> addNote(QString text);
  Q_INVOKABLE void addNoteNow(const QString& text);
  Q_INVOKABLE void deleteNote(const QString& noteId);
  void setTags(const QStringList& tags);
  Q_INVOKABLE void setTagList(const QStringList& tags) { setTags(tags); }
  Q_INVOKABLE void addTag(const QString& tag);
  // Throws the request's error; an empty list without an open workspace.
  QCoro::Task<QList<CannedResponse>> cannedResponses(QString query);
  void useCanned(const CannedResponse& reply);
  Q_INVOKABLE void useCannedReply(const QVariant& reply);

  // --- State ---
  const QString& id() const { return id_; }
  const std::optional<Conversation>& conversation() const { return conversation_; }
  bool aiMode() const;
  const QList<ChatRow>& rows() const { return rows_; }
  ChatRowListModel* rowModel() { return &rowModel_; }
  int sentCount() const { return sentCount_; }
  bool loading() const { return loading_; }
  bool busy() const { return busy_; }
  bool offline() const { return offline_; }
  const std::optional<ChatNotice>& notice() const { return notice_; }
  void setNotice(std::optional<ChatNotice> notice);
  Q_INVOKABLE void dismissNotice() { setNotice(std::nullopt); }
  bool focusComposerOnOpen() const { return focusComposerOnOpen_; }
  void setFocusComposerOnOpen(bool focus) { focusComposerOnOpen_ = focus; }
  const QString& draft() const { return draft_; }
  void setDraft(const QString& draft);
  PostSendAction sendAction() const { return sendAction_; }
  // Writes the raw value under "sendAction.<user id>" at every assignment.
  void setSendAction(PostSendAction action);
  const std::optional<PendingFile>& pendingFile() const { return pendingFile_; }
  // Observers are told at every assignment.
  void setPendingFile(std::optional<PendingFile> file);
  const QString& voice() const { return voice_; }
  void setVoice(const QString& voice);
  VoiceRecorder* recorder() { return &recorder_; }
  const QList<ConversationNote>& notes() const { return notes_; }
  const std::optional<VisitorProfile>& profile() const { return profile_; }
  ChatOutbox& box() { return *box_; }
  const ThreadSync& sync() const { return sync_; }
  bool closed() const { return closed_; }
  Poller* poller() const { return poller_.get(); }

  // After a delivered message, a say-now request, an action and new tags (the inbox
  // reloads its list and the unread notifier polls).
  std::function<void()> onChanged;

  // The voice a new model starts with: the last one chosen in this process.
  static QString& sharedVoice();
  // The user-defaults key of the remembered send action.
  static QString sendActionKey(const QString& userId);
  // Rows already built for unchanged messages, so a new message costs one row, not the thread.
  struct RowCache {
    struct Entry {
      Message message;
      ChatRow row;
      QDate day;
    };
    QHash<QString, Entry> entries;
    Language language;
    QString zone;
  };
  // The rows of a thread: server rows with day separators, then the queued rows, grouped.
  static QList<ChatRow> buildRows(const QList<Message>& messages, const std::optional<Conversation>& conversation,
                                  const QList<ChatRow>& queued, const Strings& strings, const QDateTime& now,
                                  RowCache* cache = nullptr);

  // QML forms.
  QVariant conversationValue() const;
  QString title() const;
  bool hasNotice() const { return notice_.has_value(); }
  ChatNotice noticeValue() const { return notice_.value_or(ChatNotice()); }
  QString sendActionName() const { return rawValue(sendAction_); }
  void setSendActionName(const QString& raw);
  bool hasPendingFile() const { return pendingFile_.has_value(); }
  QString pendingFileName() const { return pendingFile_ ? pendingFile_->name : QString(); }
  QString pendingFileMime() const { return pendingFile_ ? pendingFile_->mime : QString(); }
  QByteArray pendingFileData() const { return pendingFile_ ? pendingFile_->data : QByteArray(); }
  QVariantList notesValue() const;
  QVariant profileValue() const;

signals:
  void conversationChanged();
  void rowsChanged();
  void sentCountChanged();
  void loadingChanged();
  void busyChanged();
  void offlineChanged();
  void noticeChanged();
  void draftChanged();
  void canSendChanged();
  void sendActionChanged();
  void pendingFileChanged();
  void voiceChanged();
  void notesChanged();
  void profileChanged();

private:
  ChatModel(AppModel* app, QString id, std::optional<Conversation> conversation, std::shared_ptr<ChatOutbox> outbox);

  // Open conversation.
  static QCoro::Task<void> startTask(QPointer<ChatModel> self);
  static QCoro::Task<void> pollRound(QPointer<ChatModel> self, StopToken stop);
  static QCoro::Task<void> deltaSoon(QPointer<ChatModel> self, StopToken stop);
  static QCoro::Task<void> reportSeen(QPointer<ChatModel> self, QString conversationId, QString messageId);
  void makePoller();
  double pollInterval() const;
  QCoro::Task<void> load(StopToken stop);
  void handle(const InboxEvent& event);
  bool appendNew(const Message& message);
  void save();
  void refreshAvatars();
  void reportSeenIfDue();
  void logPhotos(const ThreadPage& page);
  bool cacheUsable() const;
  const Strings& strings() const;
  void setConversation(std::optional<Conversation> conversation);
  void setRows(QList<ChatRow> rows);
  void setLoading(bool on);
  void setBusy(bool on);
  void setOffline(bool on);
  void setSentCount(int count);
  void recheckCanSend();

  // Sending.
  void enqueue(const QString& clientId, const QString& workspaceId);
  static QCoro::Task<void> deliver(std::shared_ptr<ChatModel> self, QString clientId, QString workspaceId);
  void afterSend(PostSendAction action, const std::optional<PostSendResult>& result);
  static QCoro::Task<void> sayNow(std::shared_ptr<ChatModel> self, QString text);
  QString nowText() const;

  // Attaching.
  void refuse(SendableFile::Outcome::Kind kind);

  // Actions.
  using Action = std::function<QCoro::Task<void>()>;
  using Change = std::function<void(Conversation&)>;
  void run(Action action, Change change);
  static QCoro::Task<void> runAction(std::shared_ptr<ChatModel> self, Action action, Change change);
  void updateRequest(const QString& key, const QJsonValue& value, Change change);

  // Details.
  static QCoro::Task<void> saveTags(QPointer<ChatModel> self, QString conversationId, QString workspaceId,
                                    QStringList tags, QStringList previous);
  void setNotes(QList<ConversationNote> notes);
  void setProfile(std::optional<VisitorProfile> profile);
  void failureNotice(const std::exception& error);

  QPointer<AppModel> app_;
  std::unique_ptr<Poller> poller_;
  std::shared_ptr<SignalToken> events_;
  std::optional<QString> lastSeenMessage_;
  std::optional<QString> seenInFlight_;
  std::shared_ptr<ChatOutbox> box_;
  bool loggedPhotos_ = false;
  ThreadSync sync_;
  std::optional<QString> workspaceId_;
  bool closed_ = false;
  SerialQueue saving_;
  std::optional<StopSource> deltaSoon_;
  QString id_;
  std::optional<Conversation> conversation_;
  QList<ChatRow> rows_;
  RowCache rowCache_;
  ChatRowListModel rowModel_;
  int sentCount_ = 0;
  bool loading_ = true;
  bool busy_ = false;
  bool offline_ = false;
  std::optional<ChatNotice> notice_;
  bool focusComposerOnOpen_ = true;
  QString draft_;
  bool canSend_ = false;
  PostSendAction sendAction_ = PostSendAction::none;
  std::optional<PendingFile> pendingFile_;
  QString voice_;
  VoiceRecorder recorder_;
  QList<ConversationNote> notes_;
  std::optional<VisitorProfile> profile_;
  SerialQueue tagsSaving_;
};
