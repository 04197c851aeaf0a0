#pragma once

#include "ColleagueListModel.h"
#include "ColleaguesInputs.h"
#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Model/Thread/ChatOutbox.h"
#include "Model/Thread/ChatRow.h"
#include "Model/Thread/Composer.h"
#include "Model/Thread/SerialQueue.h"
#include "Services/Signal.h"
#include "Services/StopToken.h"
#include "TeamChatThread.h"
#include "TeamThreadRows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class Poller;
class PresenceService;
struct TeamEvent;

// Team chat: the colleagues of the open workspace with presence and unread counts (polled
// while the section is on screen, woken by team events), the one-to-one thread with the
// selected colleague (polled, read-marked while it is looked at), and its composer: the
// draft, one pending file (picked, dropped or a voice note), sending with local echoes and
// deliveries to one colleague strictly one after another. Built by the shell for each
// session, inert until its inputs are set; the colleague list starts and suspends it. Main
// thread only.
//
// ColleaguesModel.cpp: lifecycle, the colleague list and events; ColleaguesModel+Thread.cpp:
// selecting and loading a thread (its rows, loading state and bar are the `thread` part);
// ColleaguesModel+Send.cpp: sending, delivering and the files that wait for the composer.
class ColleaguesModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("built by the shell for each session")
  // The colleagues to list: filtered by the search, unread first, then active, then by name.
  Q_PROPERTY(ColleagueListModel* list READ colleagueList CONSTANT)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(int onlineCount READ onlineCount NOTIFY onlineCountChanged)
  // The open colleague: userId, name, role, roleLabel, email, avatarUrl, unread, presence;
  // empty when none.
  Q_PROPERTY(bool hasPeer READ hasPeer NOTIFY peerChanged)
  Q_PROPERTY(QVariantMap peer READ peerValue NOTIFY peerChanged)
  // Whether the open thread's composer takes the keyboard when it comes on screen: not for a
  // colleague picked with the arrow keys, so that the list can be walked.
  Q_PROPERTY(bool focusComposerOnOpen READ focusComposerOnOpen NOTIFY peerChanged)
  // The open colleague's thread: its rows, loading state, sent count and bar.
  Q_PROPERTY(TeamChatThread* thread READ thread CONSTANT)
  // The section's notice: the thread's bar.
  Q_PROPERTY(Notice notice READ noticeValue NOTIFY noticeChanged)
  // The draft, the pending file and the recorder of the open colleague.
  Q_PROPERTY(Composer* composer READ composer CONSTANT)
  // Files of failed sends waiting for the composer's file slot (the open colleague's).
  Q_PROPERTY(int waitingFiles READ waitingFileCount NOTIFY waitingFilesChanged)
  Q_PROPERTY(bool microphoneSettingsAvailable READ microphoneSettingsAvailable CONSTANT)

public:
  static constexpr double kListInterval = 15;
  static constexpr double kListIntervalRealtime = 60;
  static constexpr double kThreadInterval = 5;
  static constexpr double kThreadIntervalRealtime = 30;
  explicit ColleaguesModel(QObject* parent = nullptr);
  ~ColleaguesModel() override;

  // Connects the model, and again whenever the language or the presence service changes.
  void setInputs(ColleaguesInputs inputs);

  // --- Lifecycle and the list ---
  // Each pane that shows the section activates it when it appears and deactivates it when it
  // goes: the first activation starts the polls and subscriptions, the last deactivation
  // suspends them. While none is active the open thread is not marked read.
  Q_INVOKABLE void activate();
  Q_INVOKABLE void deactivate();
  // The page set is going: everything stops, whatever the count.
  Q_INVOKABLE void stop();
  // A pane shows the section (or start() ran without one): polls and subscriptions run.
  bool active() const { return running_; }
  // What activate() and deactivate() run.
  void start();
  void suspend();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE QString presenceOf(const QString& userId) const;
  // A presence word as the interface says it, and the palette colour of its dot.
  Q_INVOKABLE QString presenceLabel(const QString& presence) const;
  Q_INVOKABLE static QString presenceTone(const QString& presence);
  int onlineCount() const { return onlineCount_; }
  QList<Colleague> visible() const;
  // A new mail to the open colleague, the address encoded whole.
  Q_INVOKABLE void mail();
  // The colleague row's menu: whether a mail can be written to that colleague, and doing it.
  Q_INVOKABLE bool canMail(const QString& userId) const;
  Q_INVOKABLE void mailColleague(const QString& userId);
  Q_INVOKABLE void openMicrophoneSettings();
  bool microphoneSettingsAvailable() const;
  // The time of a list row ("HH:mm", "yesterday", a weekday, a date) against now.
  Q_INVOKABLE QString listStamp(const QDateTime& date) const;

  static QString preview(const Colleague& colleague, const Strings& strings);
  static std::optional<QString> roleLabel(const std::optional<QString>& role, const Strings& strings);

  // --- The thread ---
  void select(const std::optional<QString>& id, bool focusComposer = true);
  Q_INVOKABLE void select(const QString& id) { select(std::optional<QString>(id)); }
  // Up or Down in the list: opens the colleague while the keyboard stays in the list.
  Q_INVOKABLE void pick(const QString& id) { select(std::optional<QString>(id), false); }
  // Return or Tab in the list: the open thread's composer takes the keyboard.
  Q_INVOKABLE void enterThread() { emit composerFocusRequested(); }
  bool focusComposerOnOpen() const { return focusComposerOnOpen_; }

  // --- Sending ---
  Q_INVOKABLE void send();
  // A message kept from an earlier run that did not reach the server: sent again on the
  // user's word only, or given up.
  Q_INVOKABLE void retry(const QString& clientId);
  Q_INVOKABLE void discardFailed(const QString& clientId);
  static inline const QString kUnsentKind = QStringLiteral("team");

  // --- State ---
  const QList<Colleague>& colleagues() const { return colleagues_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  const std::optional<Colleague>& peer() const { return peer_; }
  TeamChatThread* thread() { return &thread_; }
  const TeamChatThread* thread() const { return &thread_; }
  const QList<ChatRow>& rows() const { return thread_.rows(); }
  int sentCount() const { return thread_.sentCount(); }
  int firstRows() const { return thread_.firstRows(); }
  bool partial() const { return thread_.partial(); }
  bool threadLoading() const { return thread_.loading(); }
  const std::optional<Notice>& notice() const { return thread_.banner(); }
  void setNotice(std::optional<Notice> notice) { thread_.setBanner(std::move(notice)); }
  Q_INVOKABLE void clearNotice() { setNotice(std::nullopt); }
  // Emptying its file slot lets a waiting file in.
  Composer* composer() { return &composer_; }
  const std::optional<QString>& me() const { return me_; }
  const std::optional<QString>& workspaceId() const { return workspaceId_; }
  const TeamOutbox& outbox() const { return outbox_; }
  const std::optional<QDateTime>& newestServerAt() const { return newestServerAt_; }
  const QHash<QString, QString>& drafts() const { return drafts_; }
  const QHash<QString, PendingFile>& files() const { return files_; }
  QList<PendingFile> waitingFiles(const QString& userId) const { return waiting_.value(userId); }
  Poller* listPoller() const { return listPoller_.get(); }
  Poller* threadPoller() const { return threadPoller_.get(); }
  bool subscribed() const { return teamEvents_ && requests_ && events_; }

  // QML forms.
  ColleagueListModel* colleagueList() { return &list_; }
  ChatRowListModel* rowModel() { return thread_.rowModel(); }
  bool hasPeer() const { return peer_.has_value(); }
  QVariantMap peerValue() const;
  Notice noticeValue() const { return thread_.bannerValue(); }
  int waitingFileCount() const;

signals:
  void loadingChanged();
  void loadedChanged();
  void searchChanged();
  void onlineCountChanged();
  void colleaguesChanged();
  void peerChanged();
  void composerFocusRequested();
  void noticeChanged();
  void waitingFilesChanged();

private:
  // Lifecycle and the list (ColleaguesModel.cpp).
  void reset();
  static QCoro::Task<void> loadList(QPointer<ColleaguesModel> self, StopToken stop);
  void openPending();
  void onTeamEvent(const TeamEvent& event);
  void watchPresence();
  void presenceChanged();
  void refreshList();
  const Strings& strings() const { return inputs_.strings; }
  std::optional<QString> openWorkspaceId() const;
  QHash<QString, TeamPresence> presenceStates() const;
  std::optional<QString> ownId() const;

  // The thread (ColleaguesThread.cpp).
  void startThread(const QString& peerId);
  static QCoro::Task<void> loadThread(QPointer<ColleaguesModel> self, QString peerId, StopToken stop);
  static QCoro::Task<void> markRead(QPointer<ColleaguesModel> self, QString workspaceId, QString peerId,
                                    StopToken stop);

  // Sending (ColleaguesSend.cpp).
  static QCoro::Task<void> deliver(QPointer<ColleaguesModel> self, LumoraAPI* api, QPointer<QObject> owner,
                                   std::shared_ptr<ChatOutbox> queue, ChatRow row, QString to, QString workspaceId,
                                   QString body, std::optional<PendingFile> file, std::optional<QDateTime> after);
  void delivered(const QString& rowId, const std::optional<QDateTime>& after);
  void deliveryFailed(const ChatRow& row, const QString& to, const QString& workspaceId, const QString& body,
                      const std::optional<PendingFile>& file, const std::exception& error);
  void giveBack(const QString& to, const QString& body, const std::optional<PendingFile>& file, QString& notice);
  void takeStranded(const QString& workspaceId);
  void kickPollers();
  // What waits for the composers of the workspace being left, kept until it is open again.
  void strandOpenWorkspace();
  void foregroundChanged();

  // The queue of one colleague in one workspace: deliveries one after another, and what is
  // kept of them in that workspace's store until the server has them.
  std::shared_ptr<ChatOutbox> box(const QString& workspaceId, const QString& peerId);
  // Messages an earlier run left unsent, read back as failed rows (once per queue).
  static QCoro::Task<void> restoreUnsent(QPointer<ColleaguesModel> self, QString workspaceId, QString peerId);
  void showKept(const QString& workspaceId, const QString& peerId);
  // A kept message's new state, in the outbox and in the shown rows.
  void replaceKept(const QString& id, const ChatRow& row);
  // A kept message another model was still delivering when this one read it back has its answer.
  void adoptedDeliveryEnded(const QString& clientId, bool delivered);
  void restoreKept(const QString& peerId);
  void enqueueDelivery(const ChatRow& row, const QString& to, const QString& workspaceId,
                       const std::optional<PendingFile>& file);

  // The next file waiting for the open colleague's composer, taken out of the queue.
  std::optional<PendingFile> takeWaitingFile();

  void setColleagues(QList<Colleague> colleagues);
  void setLoading(bool on);
  void setLoaded(bool on);
  void setPeer(std::optional<Colleague> peer);
  void setOnlineCount(int count);

  ColleaguesInputs inputs_;
  std::unique_ptr<Poller> listPoller_;
  std::unique_ptr<Poller> threadPoller_;
  std::shared_ptr<SignalToken> events_;
  std::shared_ptr<SignalToken> teamEvents_;
  std::shared_ptr<SignalToken> requests_;
  QMetaObject::Connection presenceWatch_;
  TeamOutbox outbox_;
  std::optional<QDateTime> newestServerAt_;
  // By workspace and colleague ("ws\npeer").
  QHash<QString, std::shared_ptr<ChatOutbox>> boxes_;
  // Failed messages of this run whose text went back to a composer, by box key: kept in the
  // store until the next send to that colleague carries them.
  QHash<QString, QStringList> givenBack_;
  // Kept messages shown as sending while another model's delivery of them runs, by client id.
  QSet<QString> adopted_;
  std::optional<QString> me_;
  std::optional<QString> workspaceId_;

  QList<Colleague> colleagues_;
  bool loading_ = true;
  bool loaded_ = false;
  QString search_;
  int onlineCount_ = 0;
  std::optional<Colleague> peer_;
  bool focusComposerOnOpen_ = true;
  QHash<QString, QString> drafts_;
  QHash<QString, PendingFile> files_;
  // Failed files that found the composer (or the colleague's stash) holding a file already.
  QHash<QString, QList<PendingFile>> waiting_;
  // What failed deliveries of a workspace no longer open gave back, by colleague.
  struct Stranded {
    QString draft;
    QList<PendingFile> files;
  };
  QHash<QString, QHash<QString, Stranded>> stranded_;
  Composer composer_;
  ActiveCount active_;
  bool running_ = false;
  QMetaObject::Connection foregroundWatch_;

  ColleagueListModel list_;
  TeamChatThread thread_;
};
