#pragma once

#include "ChatModel.h"
#include "ConversationListModel.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Cache/LocalStore.h"
#include "InboxInputs.h"
#include "Model/App/Route.h"
#include "Model/Thread/ChatOutbox.h"
#include "Services/StopToken.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class ConversationLists;
class Poller;
class SignalToken;

// The inbox column and the conversation pane behind it: the list of one inbox filter
// (optionally one channel), polled and kicked by realtime events, the search box, the one
// open conversation and the send queues of every conversation that still has unsent
// messages. One per signed-in user, workspace and language; inert until its inputs are set,
// and nothing runs before activate().
class InboxModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("built by the page set of the signed-in session")
  // The filter's raw value ("Open", "NeedsHuman", ...); the channel key, empty for none.
  Q_PROPERTY(QString filter READ filterName NOTIFY filterChanged)
  Q_PROPERTY(QString channel READ channelText NOTIFY channelChanged)
  // Every conversation of the list; the view filters it by the search.
  Q_PROPERTY(ConversationListModel* all READ allModel CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  // The search box's text, kept across the column's rebuilds.
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(ChatModel* chat READ chat NOTIFY chatChanged)
  // A closed conversation with nothing in it, never activated: what a conversation pane built
  // ahead of the first open binds to until one opens.
  Q_PROPERTY(ChatModel* standby READ standby CONSTANT)
  Q_PROPERTY(QString title READ title NOTIFY titleChanged)
  Q_PROPERTY(int unreadConversations READ unreadConversations NOTIFY conversationsChanged)

public:
  static constexpr double kSharedWithin = 2;
  static constexpr double kGoneInterval = 15;

  explicit InboxModel(QObject* parent = nullptr);
  ~InboxModel() override;

  // Connects the model; set once, before the views show it.
  void setInputs(InboxInputs inputs);
  const InboxInputs& inputs() const { return inputs_; }
  // The plan or the workspace members changed: the open conversation's rules follow.
  void lookupsChanged();

  // The inbox column came on screen, or the route changed: starts the model, publishes
  // the open conversation as the one on screen, and switches filter and channel.
  Q_INVOKABLE void activate(const Route& route);
  // The column went: nothing of it is on screen any more.
  Q_INVOKABLE void deactivate();
  Q_INVOKABLE void select(const QString& id, bool fromKeyboard = false);
  // A row pressed: its cached thread is read while the button is down, so that the click
  // opens it with its rows in the first frame. Only the last pressed row's copy is kept.
  Q_INVOKABLE void readAhead(const QString& id);
  // The press on that row ended without opening it: its copy is not kept.
  Q_INVOKABLE void dropReadAhead(const QString& id);
  // The copy read for that row's press is in (none cached counts), waiting for its click.
  bool readAheadDone(const QString& id) const { return readAhead_ && readAhead_->id == id && readAhead_->done; }
  // Opens a conversation from the list, or at once by id with its record looked up.
  Q_INVOKABLE void open(const QString& id);
  Q_INVOKABLE void stop();
  // The list loads at once.
  Q_INVOKABLE void refresh();

  InboxFilter filter() const { return filter_; }
  const std::optional<QString>& channel() const { return channel_; }
  const QList<Conversation>& conversations() const { return conversations_; }
  bool loading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }
  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  ChatModel* chat() const { return chat_.get(); }
  std::shared_ptr<ChatModel> sharedChat() const { return chat_; }
  ChatModel* standby();
  QString title() const;
  int unreadConversations() const;
  qint64 generation() const { return generation_; }
  const QHash<QString, std::shared_ptr<ChatOutbox>>& outboxes() const { return outboxes_; }
  // The built rows of the last closed threads (at most kKeptThreads, kKeptRows rows together),
  // handed back when one opens again: the newest first.
  static constexpr int kKeptThreads = 3;
  static constexpr qsizetype kKeptRows = 6000;
  QStringList keptThreads() const;
  Poller* poller() const { return poller_.get(); }
  ConversationListModel* allModel() { return &allModel_; }

  QString filterName() const { return rawValue(filter_); }
  QString channelText() const { return channel_.value_or(QString()); }
  QString errorText() const { return error_.value_or(QString()); }

signals:
  void filterChanged();
  void channelChanged();
  void conversationsChanged();
  void loadingChanged();
  void errorChanged();
  void searchChanged();
  void chatChanged();
  void titleChanged();

private:
  void start();
  static QCoro::Task<void> pollRound(QPointer<InboxModel> self, StopToken stop);
  QCoro::Task<void> load(StopToken stop);
  void apply(QList<Conversation> list);
  void openChat(const QString& id, std::optional<Conversation> conversation, bool focusComposer);
  static QCoro::Task<void> find(QPointer<InboxModel> self, QString id);
  struct ReadAhead {
    QString id;
    std::shared_ptr<const CachedThread> cached;
    bool done = false;
  };
  static QCoro::Task<void> readCached(QPointer<InboxModel> self, std::shared_ptr<ReadAhead> ahead);
  void closeChat();
  void keepRows(ChatModel& closing);
  void setConversations(QList<Conversation> list);
  void setLoading(bool on);
  void setError(std::optional<QString> text);
  // The list cache, when it is this workspace's.
  ConversationLists* lists() const;
  void takePending();

  InboxInputs inputs_;
  bool connected_ = false;
  QMetaObject::Connection pendingWatch_;
  std::unique_ptr<Poller> poller_;
  std::shared_ptr<SignalToken> events_;
  qint64 generation_ = 0;
  InboxFilter filter_ = InboxFilter::open;
  std::optional<QString> channel_;
  QList<Conversation> conversations_;
  bool loading_ = true;
  std::optional<QString> error_;
  QString search_;
  std::shared_ptr<ChatModel> chat_;
  std::shared_ptr<ChatModel> standby_;
  std::shared_ptr<ReadAhead> readAhead_;
  QHash<QString, std::shared_ptr<ChatOutbox>> outboxes_;
  QList<std::pair<QString, ChatThread::RowCache>> kept_;
  std::optional<QString> closeIfNotListed_;
  ConversationListModel allModel_;
};
