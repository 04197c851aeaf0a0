#pragma once

#include "ChatActions.h"
#include "ChatDetails.h"
#include "ChatInputs.h"
#include "ChatThread.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Model/Thread/ChatOutbox.h"
#include "Model/Thread/ChatRow.h"
#include "Model/Thread/Composer.h"
#include "Services/SendableFile.h"
#include "Services/Signal.h"
#include "Services/StopToken.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class LocalStore;
class Poller;

// The one conversation open in the conversation pane, made of four parts the views bind to:
// its `thread` (messages, rows, the bar over them), its `composer` with the serial send
// queue, its `actions` (the rules of the header and the conversation actions) and its
// `details` (profile, notes, tags, saved replies). Built and closed by the inbox model; runs
// while it is active (the inbox holds one activation, each pane that shows it another).
// Owned through shared pointers: deliveries and actions hold it until they end, every other
// task stops once the last holder let go. Main thread only.
class ChatModel : public QObject, public std::enable_shared_from_this<ChatModel> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("opened by the inbox model")
  Q_PROPERTY(QString id READ id CONSTANT)
  // The conversation record (camelCase keys), null until it is known.
  Q_PROPERTY(QVariant conversation READ conversationValue NOTIFY conversationChanged)
  Q_PROPERTY(QString title READ title NOTIFY conversationChanged)
  Q_PROPERTY(bool aiMode READ aiMode NOTIFY conversationChanged)
  // True until the first copy of the thread (cached or read) is in.
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  // The last notice until it is closed or replaced ("retry": resend the failed messages).
  Q_PROPERTY(Notice notice READ noticeValue NOTIFY noticeChanged)
  Q_PROPERTY(bool focusComposerOnOpen READ focusComposerOnOpen CONSTANT)
  Q_PROPERTY(QString userId READ userId CONSTANT)
  Q_PROPERTY(ChatThread* thread READ thread CONSTANT)
  // The draft, the pending file and the recorder.
  Q_PROPERTY(Composer* composer READ composer CONSTANT)
  Q_PROPERTY(ChatActions* actions READ actions CONSTANT)
  Q_PROPERTY(ChatDetails* details READ details CONSTANT)
  // "none", "wait_for_customer" or "resolve"; remembered per user.
  Q_PROPERTY(QString sendAction READ sendActionName WRITE setSendActionName NOTIFY sendActionChanged)
  // "specialist" or "assistant": in whose name the AI says a text now.
  Q_PROPERTY(QString voice READ voice WRITE setVoice NOTIFY voiceChanged)

public:
  static constexpr double kOfflineWait = 5; // longest thread poll wait without realtime

  static std::shared_ptr<ChatModel> make(const ChatInputs& inputs, QString id, std::optional<Conversation> conversation,
                                         std::shared_ptr<ChatOutbox> outbox);
  ~ChatModel() override;

  // A pane shows the conversation, or no longer does. The first activation starts the work
  // (the cached thread, the queued messages, the details, then the poll and the realtime
  // events); the last deactivation stops the poll and the events until the next one.
  Q_INVOKABLE void activate();
  Q_INVOKABLE void deactivate();
  // Ends the model for good: nothing runs any more, whatever the count.
  void close();
  // A newer record of this conversation (from the inbox list, after an action).
  void update(const Conversation& conversation);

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

  // The plan or the members changed: the rules are worked out again.
  void lookupsChanged() { actions_.updateRules(); }

  // --- State ---
  const QString& id() const { return id_; }
  const std::optional<Conversation>& conversation() const { return conversation_; }
  bool aiMode() const;
  // The thread's: true until its first copy is in.
  bool loading() const { return thread_.loading(); }
  bool active() const { return active_.active(); }
  const std::optional<Notice>& notice() const { return notice_; }
  void setNotice(std::optional<Notice> notice);
  // The notice of a failed request, in the user's words.
  void failureNotice(const std::exception& error);
  Q_INVOKABLE void clearNotice() { setNotice(std::nullopt); }
  bool focusComposerOnOpen() const { return focusComposerOnOpen_; }
  void setFocusComposerOnOpen(bool focus) { focusComposerOnOpen_ = focus; }
  ChatThread* thread() { return &thread_; }
  const ChatThread* thread() const { return &thread_; }
  Composer* composer() { return &composer_; }
  ChatActions* actions() { return &actions_; }
  const ChatActions* actions() const { return &actions_; }
  ChatDetails* details() { return &details_; }
  const ChatDetails* details() const { return &details_; }
  PostSendAction sendAction() const { return sendAction_; }
  // Writes the raw value under "sendAction.<user id>" at every assignment.
  void setSendAction(PostSendAction action);
  const QString& voice() const { return voice_; }
  void setVoice(const QString& voice);
  ChatOutbox& box() { return *box_; }
  const ChatOutbox& box() const { return *box_; }
  bool closed() const { return closed_; }
  // Set before activate(): the cached copy was read ahead by the opener, which applies it
  // (when there was one) once the views took the conversation in; the start reads no copy.
  void setCachedReadAhead() { cachedReadAhead_ = true; }
  Poller* poller() const { return poller_.get(); }
  // The next thread read now, when the poll runs.
  void kickPoll();

  // What the parts read of the application around the model.
  const ChatInputs& inputs() const { return inputs_; }
  const Strings& strings() const { return inputs_.strings; }
  // The local store, when it is this workspace's.
  std::shared_ptr<LocalStore> store() const;

  // The voice a new model starts with: the last one chosen in this process.
  static QString& sharedVoice();
  // The user-defaults key of the remembered send action.
  static QString sendActionKey(const QString& userId);

  // QML forms.
  QVariant conversationValue() const;
  QString title() const;
  Notice noticeValue() const { return notice_.value_or(Notice()); }
  QString sendActionName() const { return rawValue(sendAction_); }
  void setSendActionName(const QString& raw);
  const QString& userId() const { return inputs_.userId; }

signals:
  void conversationChanged();
  void loadingChanged();
  void noticeChanged();
  void sendActionChanged();
  void voiceChanged();
  // After a delivered message, a say-now request, an action and new tags (the inbox
  // reloads its list and the unread notifier polls).
  void changed();

private:
  ChatModel(const ChatInputs& inputs, QString id, std::optional<Conversation> conversation,
            std::shared_ptr<ChatOutbox> outbox);

  void start();
  void resume();
  void pause();
  static QCoro::Task<void> startTask(std::weak_ptr<ChatModel> model);
  static QCoro::Task<void> pollRound(std::weak_ptr<ChatModel> model, StopToken stop);
  void makePoller();
  double pollInterval() const;
  void setConversation(std::optional<Conversation> conversation);

  // Sending.
  // The user's own outgoing row of a message not sent yet, with the file's bytes in the
  // attachment store under a new local id.
  ChatRow outgoingRow(const QString& clientId, const QString& text, const std::optional<PendingFile>& file,
                      const QDateTime& createdAt) const;
  // Messages that a quit or a crash left unsent come back into the queue as failed, to be
  // checked again or discarded by the user; none is sent again on its own.
  static QCoro::Task<void> restoreUnsent(std::weak_ptr<ChatModel> model);
  void enqueue(const QString& clientId, const QString& workspaceId);
  static QCoro::Task<void> deliver(std::shared_ptr<ChatModel> self, QString clientId, QString workspaceId);
  void afterSend(PostSendAction action, const std::optional<PostSendResult>& result);
  static QCoro::Task<void> sayNow(std::shared_ptr<ChatModel> self, QString text);
  QString nowText() const;

  ChatInputs inputs_;
  std::shared_ptr<ChatOutbox> box_;
  QString id_;
  std::optional<Conversation> conversation_;
  ActiveCount active_;
  bool started_ = false;
  bool closed_ = false;
  bool cachedReadAhead_ = false;
  std::unique_ptr<Poller> poller_;
  std::shared_ptr<SignalToken> events_;
  std::optional<Notice> notice_;
  bool focusComposerOnOpen_ = true;
  PostSendAction sendAction_ = PostSendAction::none;
  QString voice_;
  Composer composer_;
  ChatThread thread_;
  ChatActions actions_;
  ChatDetails details_;
};
