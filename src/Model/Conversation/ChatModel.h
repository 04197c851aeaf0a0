#pragma once

#include "ChatInputs.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/Message.h"
#include "Core/Api/Records/VisitorProfile.h"
#include "Core/Api/ThreadPage.h"
#include "Core/Cache/ThreadSync.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/Notice.h"
#include "Model/Thread/ChatOutbox.h"
#include "Model/Thread/ChatRow.h"
#include "Model/Thread/ChatRowListModel.h"
#include "Model/Thread/Composer.h"
#include "Services/SendableFile.h"
#include "Services/Signal.h"
#include "Services/StopToken.h"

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

class LocalStore;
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
  // The last notice until it is closed or replaced ("retry": resend the failed messages).
  Q_PROPERTY(Notice notice READ noticeValue NOTIFY noticeChanged)
  // What the bar over the thread shows: the notice, else the failed sends, else the saved copy
  // read while offline; bannerClosable when it is the notice.
  Q_PROPERTY(Notice banner READ banner NOTIFY bannerChanged)
  Q_PROPERTY(bool bannerClosable READ bannerClosable NOTIFY bannerChanged)
  Q_PROPERTY(bool focusComposerOnOpen READ focusComposerOnOpen CONSTANT)
  // The draft, the pending file and the recorder.
  Q_PROPERTY(Composer* composer READ composer CONSTANT)
  // "none", "wait_for_customer" or "resolve"; remembered per user.
  Q_PROPERTY(QString sendAction READ sendActionName WRITE setSendActionName NOTIFY sendActionChanged)
  // "specialist" or "assistant": in whose name the AI says a text now.
  Q_PROPERTY(QString voice READ voice WRITE setVoice NOTIFY voiceChanged)
  Q_PROPERTY(QVariantList notes READ notesValue NOTIFY notesChanged)
  Q_PROPERTY(QVariant profile READ profileValue NOTIFY profileChanged)
  // The signed-in user and the account's photo, for the views' own marks.
  Q_PROPERTY(QString userId READ userId CONSTANT)
  Q_PROPERTY(QString userAvatar READ userAvatar NOTIFY rulesChanged)
  // The rules of the header and the details, from the record, the plan and the members.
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

public:
  static constexpr double kDeltaDelay = 0.4; // after the last realtime event of a burst
  static constexpr double kOfflineWait = 5;  // longest thread poll wait without realtime

  // Built through make(): deliveries and actions keep the model alive until they end.
  static std::shared_ptr<ChatModel> make(const ChatInputs& inputs, QString id, std::optional<Conversation> conversation,
                                         std::shared_ptr<ChatOutbox> outbox);
  ~ChatModel() override;

  void start();
  void close();
  // A newer record of this conversation (from the inbox list, after an action).
  void update(const Conversation& conversation);
  // Rebuilds the rows from the thread and the queued messages; publishes them when they differ.
  Q_INVOKABLE void render();

  // --- Composing and sending ---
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
  // Starts a call to the visitor over "audio" or "video".
  Q_INVOKABLE void startCall(const QString& channel);
  // The plan or the members changed: the rules are worked out again.
  void lookupsChanged() { updateRules(); }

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
  const std::optional<Notice>& notice() const { return notice_; }
  void setNotice(std::optional<Notice> notice);
  const Notice& banner() const { return banner_; }
  bool bannerClosable() const { return bannerClosable_; }
  Q_INVOKABLE void dismissNotice() { setNotice(std::nullopt); }
  bool focusComposerOnOpen() const { return focusComposerOnOpen_; }
  void setFocusComposerOnOpen(bool focus) { focusComposerOnOpen_ = focus; }
  Composer* composer() { return &composer_; }
  PostSendAction sendAction() const { return sendAction_; }
  // Writes the raw value under "sendAction.<user id>" at every assignment.
  void setSendAction(PostSendAction action);
  const QString& voice() const { return voice_; }
  void setVoice(const QString& voice);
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
  Notice noticeValue() const { return notice_.value_or(Notice()); }
  QString sendActionName() const { return rawValue(sendAction_); }
  void setSendActionName(const QString& raw);
  QVariantList notesValue() const;
  QVariant profileValue() const;
  const QString& userId() const { return inputs_.userId; }
  QString userAvatar() const { return rules_.userAvatar; }
  bool isClosed() const { return rules_.closed; }
  bool isSpam() const { return rules_.spam; }
  bool voiceCallable() const { return rules_.voiceCallable; }
  bool videoCallable() const { return rules_.videoCallable; }
  bool canTakeOver() const { return rules_.canTakeOver; }
  const QString& assigneeLine() const { return rules_.assigneeLine; }
  const QString& assigneeName() const { return rules_.assigneeName; }

signals:
  void conversationChanged();
  void rowsChanged();
  void sentCountChanged();
  void loadingChanged();
  void busyChanged();
  void offlineChanged();
  void noticeChanged();
  void bannerChanged();
  void sendActionChanged();
  void voiceChanged();
  void notesChanged();
  void profileChanged();
  void rulesChanged();

private:
  ChatModel(const ChatInputs& inputs, QString id, std::optional<Conversation> conversation,
            std::shared_ptr<ChatOutbox> outbox);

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
  // The local store, when it is this workspace's.
  std::shared_ptr<LocalStore> store() const;
  const Strings& strings() const { return inputs_.strings; }
  // The open workspace; none when the model is not connected.
  std::optional<QString> workspaceId() const;
  void setConversation(std::optional<Conversation> conversation);
  void setRows(QList<ChatRow> rows);
  void setLoading(bool on);
  void setBusy(bool on);
  void setOffline(bool on);
  void setSentCount(int count);
  void updateBanner();
  void updateRules();

  // Sending.
  // The user's own outgoing row of a message not sent yet, with the file's bytes in the
  // attachment store under a new local id.
  ChatRow outgoingRow(const QString& clientId, const QString& text, const std::optional<PendingFile>& file,
                      const QDateTime& createdAt) const;
  // Messages that a quit or a crash left unsent come back into the queue as failed, to be
  // checked again or discarded by the user; none is sent again on its own.
  static QCoro::Task<void> restoreUnsent(QPointer<ChatModel> self);
  void enqueue(const QString& clientId, const QString& workspaceId);
  static QCoro::Task<void> deliver(std::shared_ptr<ChatModel> self, QString clientId, QString workspaceId);
  void afterSend(PostSendAction action, const std::optional<PostSendResult>& result);
  static QCoro::Task<void> sayNow(std::shared_ptr<ChatModel> self, QString text);
  QString nowText() const;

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

  ChatInputs inputs_;
  std::unique_ptr<Poller> poller_;
  std::shared_ptr<SignalToken> events_;
  std::optional<QString> lastSeenMessage_;
  std::optional<QString> seenInFlight_;
  std::shared_ptr<ChatOutbox> box_;
  bool loggedPhotos_ = false;
  ThreadSync sync_;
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
  std::optional<Notice> notice_;
  Notice banner_;
  struct Rules {
    QString userAvatar;
    bool closed = false;
    bool spam = false;
    bool voiceCallable = false;
    bool videoCallable = false;
    bool canTakeOver = false;
    QString assigneeLine;
    QString assigneeName;
    friend bool operator==(const Rules&, const Rules&) = default;
  };
  Rules rules_;
  bool bannerClosable_ = false;
  bool focusComposerOnOpen_ = true;
  PostSendAction sendAction_ = PostSendAction::none;
  QString voice_;
  Composer composer_;
  QList<ConversationNote> notes_;
  std::optional<VisitorProfile> profile_;
  SerialQueue tagsSaving_;
};
