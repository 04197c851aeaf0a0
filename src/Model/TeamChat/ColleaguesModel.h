#pragma once

#include "ColleagueListModel.h"
#include "ColleaguesNotice.h"
#include "Core/Api/Records/Team.h"
#include "Core/Localization/Strings.h"
#include "Model/Conversation/ChatOutbox.h"
#include "Model/Conversation/ChatRow.h"
#include "Model/Conversation/ChatRowListModel.h"
#include "Model/Conversation/SerialQueue.h"
#include "Model/Conversation/VoiceRecorder.h"
#include "Services/Signal.h"
#include "Services/StopToken.h"
#include "TeamThreadRows.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppModel;
class Poller;
class PresenceService;
struct TeamEvent;

// Team chat: the colleagues of the open workspace with presence and unread counts (polled
// while the section is on screen, woken by team events), the one-to-one thread with the
// selected colleague (polled, read-marked while it is looked at), and its composer: the
// draft, one pending file (picked, dropped or a voice note), sending with local echoes and
// deliveries to one colleague strictly one after another. Built by the shell for each
// session; the colleague list starts and suspends it. Main thread only.
//
// ColleaguesModel.cpp: lifecycle, the colleague list and events; ColleaguesThread.cpp:
// selecting and loading a thread; ColleaguesSend.cpp: sending and delivering;
// ColleaguesAttach.cpp: files and voice notes.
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
  Q_PROPERTY(ChatRowListModel* rows READ rowModel CONSTANT)
  Q_PROPERTY(int sentCount READ sentCount NOTIFY sentCountChanged)
  Q_PROPERTY(bool threadLoading READ threadLoading NOTIFY threadLoadingChanged)
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
  Q_PROPERTY(ColleaguesNotice notice READ noticeValue NOTIFY noticeChanged)
  Q_PROPERTY(QString draft READ draft WRITE setDraft NOTIFY draftChanged)
  Q_PROPERTY(bool canSend READ canSend NOTIFY canSendChanged)
  Q_PROPERTY(bool hasPendingFile READ hasPendingFile NOTIFY pendingFileChanged)
  Q_PROPERTY(QString pendingFileName READ pendingFileName NOTIFY pendingFileChanged)
  Q_PROPERTY(QString pendingFileMime READ pendingFileMime NOTIFY pendingFileChanged)
  Q_PROPERTY(QByteArray pendingFileData READ pendingFileData NOTIFY pendingFileChanged)
  // Files of failed sends waiting for the composer's file slot (the open colleague's).
  Q_PROPERTY(int waitingFiles READ waitingFileCount NOTIFY waitingFilesChanged)
  Q_PROPERTY(VoiceRecorder* recorder READ recorder CONSTANT)
  Q_PROPERTY(bool microphoneSettingsAvailable READ microphoneSettingsAvailable CONSTANT)

public:
  static constexpr double kListInterval = 15;
  static constexpr double kListIntervalRealtime = 60;
  static constexpr double kThreadInterval = 5;
  static constexpr double kThreadIntervalRealtime = 30;
  static constexpr qint64 kMaxFileBytes = 26'214'400; // 25 MiB
  static constexpr double kShortestNote = 1.0;
  static constexpr qint64 kSmallestNote = 1024;

  using Notice = ColleaguesNotice;

  explicit ColleaguesModel(AppModel* app, QObject* parent = nullptr);
  ~ColleaguesModel() override;

  // --- Lifecycle and the list ---
  Q_INVOKABLE void start();
  Q_INVOKABLE void suspend();
  Q_INVOKABLE void refresh();
  Q_INVOKABLE QString presenceOf(const QString& userId) const;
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
  void select(const std::optional<QString>& id);
  Q_INVOKABLE void select(const QString& id) { select(std::optional<QString>(id)); }

  // --- Sending ---
  bool canSend() const;
  Q_INVOKABLE void send();

  // --- Files and voice notes ---
  void attach(const QString& path);
  Q_INVOKABLE void attachFile(const QUrl& url);
  Q_INVOKABLE void attach(const QString& name, const QString& mime, const QByteArray& data);
  Q_INVOKABLE void toggleRecording();
  Q_INVOKABLE void stopRecording(bool keep);
  Q_INVOKABLE void clearPendingFile() { setPendingFile(std::nullopt); }

  // --- State ---
  const QList<Colleague>& colleagues() const { return colleagues_; }
  bool loading() const { return loading_; }
  bool loaded() const { return loaded_; }
  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  const std::optional<Colleague>& peer() const { return peer_; }
  const QList<ChatRow>& rows() const { return rows_; }
  int sentCount() const { return sentCount_; }
  bool threadLoading() const { return threadLoading_; }
  const std::optional<Notice>& notice() const { return notice_; }
  void setNotice(std::optional<Notice> notice);
  Q_INVOKABLE void dismissNotice() { setNotice(std::nullopt); }
  const QString& draft() const { return draft_; }
  void setDraft(const QString& draft);
  const std::optional<PendingFile>& pendingFile() const { return pendingFile_; }
  // Observers are told at every assignment. Emptying the slot lets a waiting file in.
  void setPendingFile(std::optional<PendingFile> file);
  VoiceRecorder* recorder() { return &recorder_; }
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
  ChatRowListModel* rowModel() { return &rowModel_; }
  bool hasPeer() const { return peer_.has_value(); }
  QVariantMap peerValue() const;
  bool hasNotice() const { return notice_.has_value(); }
  Notice noticeValue() const { return notice_.value_or(Notice()); }
  bool hasPendingFile() const { return pendingFile_.has_value(); }
  QString pendingFileName() const { return pendingFile_ ? pendingFile_->name : QString(); }
  QString pendingFileMime() const { return pendingFile_ ? pendingFile_->mime : QString(); }
  QByteArray pendingFileData() const { return pendingFile_ ? pendingFile_->data : QByteArray(); }
  int waitingFileCount() const;

signals:
  void loadingChanged();
  void loadedChanged();
  void searchChanged();
  void onlineCountChanged();
  void colleaguesChanged();
  void peerChanged();
  void rowsChanged();
  void sentCountChanged();
  void threadLoadingChanged();
  void noticeChanged();
  void draftChanged();
  void canSendChanged();
  void pendingFileChanged();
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
  const Strings& strings() const;
  QHash<QString, TeamPresence> presenceStates() const;
  std::optional<QString> ownId() const;

  // The thread (ColleaguesThread.cpp).
  void startThread(const QString& peerId);
  static QCoro::Task<void> loadThread(QPointer<ColleaguesModel> self, QString peerId, StopToken stop);
  static QCoro::Task<void> markRead(QPointer<ColleaguesModel> self, QString workspaceId, QString peerId,
                                    StopToken stop);

  // Sending (ColleaguesSend.cpp).
  static QCoro::Task<void> deliver(QPointer<ColleaguesModel> self, QPointer<AppModel> app, ChatRow row, QString to,
                                   QString workspaceId, QString body, std::optional<PendingFile> file,
                                   std::optional<QDateTime> after);
  void delivered(const QString& rowId, const std::optional<QDateTime>& after);
  void deliveryFailed(const ChatRow& row, const QString& to, const QString& workspaceId, const QString& body,
                      const std::optional<PendingFile>& file, const std::exception& error);
  void giveBack(const QString& to, const QString& body, const std::optional<PendingFile>& file, QString& notice);
  void takeStranded(const QString& workspaceId);
  void kickPollers();

  // Files (ColleaguesAttach.cpp).
  void refuse(bool tooLarge);
  void takeWaitingFile();

  void setColleagues(QList<Colleague> colleagues);
  void setLoading(bool on);
  void setLoaded(bool on);
  void setPeer(std::optional<Colleague> peer);
  void setRows(QList<ChatRow> rows);
  void setSentCount(int count);
  void setThreadLoading(bool on);
  void setOnlineCount(int count);
  void recheckCanSend();

  QPointer<AppModel> app_;
  std::unique_ptr<Poller> listPoller_;
  std::unique_ptr<Poller> threadPoller_;
  std::shared_ptr<SignalToken> events_;
  std::shared_ptr<SignalToken> teamEvents_;
  std::shared_ptr<SignalToken> requests_;
  QMetaObject::Connection presenceWatch_;
  TeamOutbox outbox_;
  std::optional<QDateTime> newestServerAt_;
  QHash<QString, SerialQueue> sending_;
  std::optional<QString> me_;
  std::optional<QString> workspaceId_;

  QList<Colleague> colleagues_;
  bool loading_ = true;
  bool loaded_ = false;
  QString search_;
  int onlineCount_ = 0;
  std::optional<Colleague> peer_;
  QList<ChatRow> rows_;
  int sentCount_ = 0;
  bool threadLoading_ = false;
  std::optional<Notice> notice_;
  QString draft_;
  bool canSend_ = false;
  QHash<QString, QString> drafts_;
  std::optional<PendingFile> pendingFile_;
  QHash<QString, PendingFile> files_;
  // Failed files that found the composer (or the colleague's stash) holding a file already.
  QHash<QString, QList<PendingFile>> waiting_;
  // What failed deliveries of a workspace no longer open gave back, by colleague.
  struct Stranded {
    QString draft;
    QList<PendingFile> files;
  };
  QHash<QString, QHash<QString, Stranded>> stranded_;
  VoiceRecorder recorder_;

  ColleagueListModel list_;
  ChatRowListModel rowModel_;
};
