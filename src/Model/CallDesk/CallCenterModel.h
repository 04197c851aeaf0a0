#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Model/CallDesk/CallCenterActions.h"
#include "Model/CallDesk/CallCenterInputs.h"
#include "Model/CallDesk/CallCenterQueue.h"
#include "Model/CallDesk/CallCenterSelection.h"
#include "Model/CallDesk/CallDeskItem.h"
#include "Model/CallDesk/CallDeskLists.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Services/Poller.h"
#include "Services/StopToken.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class CallQueueWatcher;

// The agent's call desk: the ranked queue of the application's call-queue watcher with its
// counters, the desk's counters and the agent's call availability from the backend, the
// call history, the selected call with its timeline, notes and the caller's earlier calls,
// and the actions on the selected call. The shell builds one per signed-in session, inert
// until its inputs are set; its two panes count themselves with activate()/deactivate(), and
// the desk's loops (overview every 5 s, the selected call every 4 s, a one-second clock) run
// while one of them is on screen. The views bind the queue, the selection and the actions
// through the `queue`, `selection` and `actions` objects.
// The queue itself is polled by the watcher, which the desk only reads and kicks.
// Main thread only.
class CallCenterModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the shell for each signed-in session")
  Q_PROPERTY(int viewers READ viewers NOTIFY viewersChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
  Q_PROPERTY(QVariant overview READ overviewValue NOTIFY overviewChanged)
  Q_PROPERTY(bool hasNotice READ hasNotice NOTIFY noticeChanged)
  Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(int focusNoteRequest READ focusNoteRequest NOTIFY focusNoteRequestChanged)
  Q_PROPERTY(CallCenterQueue* queue READ queue CONSTANT)
  Q_PROPERTY(CallCenterSelection* selection READ selection CONSTANT)
  Q_PROPERTY(CallCenterActions* actions READ actions CONSTANT)

public:
  static constexpr double kOverviewInterval = 5;
  static constexpr double kDetailInterval = 4;
  static constexpr double kClockInterval = 1;
  static constexpr int kHistoryLimit = 50;
  static constexpr int kPreviousHistoryLimit = 100;
  static constexpr int kPreviousKept = 8;
  static constexpr int kNoteLimit = 2000; // grapheme clusters

  explicit CallCenterModel(QObject* parent = nullptr);
  ~CallCenterModel() override;

  // What the desk works with; a new queue watcher is read at once.
  void setInputs(CallCenterInputs inputs);
  const CallCenterInputs& inputs() const { return inputs_; }

  // --- Lifecycle and polling ---
  int viewers() const { return panes_.count(); }
  // The desk's loops run.
  bool active() const { return bool(overviewPoller_); }
  // The first overview since the desk started has not come yet.
  bool loading() const { return loading_; }
  // A pane came on screen: counts it, starts the desk, takes the pending call.
  Q_INVOKABLE void activate();
  // A pane left the screen: counts it off (never below 0) and stops the desk at 0.
  Q_INVOKABLE void deactivate();
  // Stops at once whatever the panes (the session's models end).
  Q_INVOKABLE void stop();
  // Kicks the queue watcher, the overview poller and the detail poller (those that run).
  Q_INVOKABLE void refresh();
  // Takes the application's pending call (clearing it) and shows or answers it. Done by the
  // model itself whenever the pending call is set, whether or not a pane is on screen: a call
  // answered from the call card must not wait for the desk to be shown.
  Q_INVOKABLE void takePendingCall();
  void handlePending(const QString& id, bool answer);

  bool showHistory() const { return showHistory_; }
  // Switching the history on loads it.
  void setShowHistory(bool on);
  const QString& channel() const { return channel_; }
  void setChannel(const QString& channel);
  bool newestFirst() const { return newestFirst_; }
  void setNewestFirst(bool on);
  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  const QDateTime& now() const { return now_; }

  const std::optional<CallCenterOverview>& overview() const { return overview_; }
  QVariant overviewValue() const;
  // "available", "away" or none.
  const std::optional<QString>& availability() const { return availability_; }
  QString availabilityText() const { return availability_.value_or(QString()); }

  // --- Queue (derived from the watcher's queue on every read) ---
  QList<CallDeskItem> ranked() const;
  QList<CallDeskItem> visibleQueue() const;
  std::optional<CallDeskItem> queueItem(const QString& callId) const;
  bool isQueued(const QString& callId) const;
  int waitingCount() const { return counters_.waiting; }
  double longestWait() const { return counters_.longestWait; }
  int slaBreached() const { return counters_.slaBreached; }
  double selectedWait() const { return selectedWait_; }

  // --- Selection, history, details ---
  QList<CallSession> visibleHistory() const;
  const QList<CallSession>& recent() const { return recent_; }
  bool historyLoaded() const { return historyLoaded_; }
  bool historyLoading() const { return historyLoading_; }
  // Selects a call of the list shown (the queue or the history); none or an unknown id
  // changes nothing.
  void select(const QString& id);
  // Puts a call on screen by id (queued, or the running desk call); false, with the
  // "callTakenElsewhere" notice, when it is neither.
  bool show(const QString& callId);
  const std::optional<QString>& selectedId() const { return selectedId_; }
  QString selectedIdText() const { return selectedId_.value_or(QString()); }
  const std::optional<CallSession>& selectedCall() const { return selectedCall_; }
  QVariant selectedCallValue() const;
  const std::optional<QueueEntry>& selectedEntry() const { return selectedEntry_; }
  const std::optional<QList<CallEvent>>& events() const { return events_; }
  const std::optional<QList<CallNote>>& notes() const { return notes_; }
  const std::optional<QList<CallSession>>& previous() const { return previous_; }
  bool eventsLoaded() const { return events_.has_value(); }
  bool notesLoaded() const { return notes_.has_value(); }
  bool previousLoaded() const { return previous_.has_value(); }
  bool previousLoading() const { return previousLoading_; }
  const std::optional<QString>& scrollRequest() const { return scrollRequest_; }
  QString scrollRequestText() const { return scrollRequest_.value_or(QString()); }

  // --- The shown call ---
  std::optional<CallSession> shownCall() const;
  std::optional<QString> shownNameValue() const;
  bool shownIsVideoValue() const;
  QVariant shownCallValue() const;
  QString shownName() const { return shown_.name.value_or(QString()); }
  bool shownIsVideo() const { return shown_.isVideo; }
  bool shownQueued() const { return shown_.queued; }
  bool shownOnCall() const { return shown_.onCall; }
  bool isOnCall(const CallSession& call) const;
  static CallSession session(const QueueEntry& entry);

  // --- Actions on the selected call ---
  // The plain forms (the views reach them through `actions`) start the action and return at
  // once; the run* forms are the
  // actions themselves, which never fail to their caller (the outcome shows in the flags,
  // the notice and the next polls).
  void accept();
  void reject();
  void end();
  void toggleSpam();
  void addNote();
  QCoro::Task<void> runAccept();
  QCoro::Task<void> runReject();
  QCoro::Task<void> runEnd();
  QCoro::Task<void> runToggleSpam();
  QCoro::Task<void> runAddNote();
  // "available" or "away"; shown at once, sent in the background.
  void setAvailability(const QString& status);

  const std::optional<QString>& onCallId() const { return onCallId_; }
  QString onCallIdText() const { return onCallId_.value_or(QString()); }
  bool accepting() const { return accepting_; }
  bool rejecting() const { return rejecting_; }
  bool ending() const { return ending_; }
  bool markingSpam() const { return markingSpam_; }
  bool addingNote() const { return addingNote_; }
  const QString& noteDraft() const { return noteDraft_; }
  // Held to its first 2000 grapheme clusters.
  void setNoteDraft(const QString& text);

  // --- The notice ---
  // Empty when none shows; the wrap-up notice has a title and the "addNote" action.
  const Notice& notice() const { return notice_; }
  bool hasNotice() const { return notice_.shown(); }
  // The banner's close button.
  Q_INVOKABLE void closeNotice();
  // The banner's add-note action: clears the notice and asks the notes editor for focus.
  Q_INVOKABLE void takeNoticeAction();
  int focusNoteRequest() const { return focusNoteRequest_; }

  // --- Texts for the views, in the current language ---
  Q_INVOKABLE QString stateText(const QString& state) const;
  // [strong, soft] palette colour names.
  Q_INVOKABLE QStringList stateColors(const QString& state) const;
  Q_INVOKABLE QString eventText(const QString& type) const;
  Q_INVOKABLE QString eventColor(const QString& type) const;
  Q_INVOKABLE QString waitText(double seconds) const;
  // A missing or non-numeric value reads as no duration.
  Q_INVOKABLE QString durationText(const QVariant& seconds) const;

  // What the views bind, by object.
  CallCenterQueue* queue() { return &queue_; }
  CallCenterSelection* selection() { return &selection_; }
  CallCenterActions* actions() { return &actions_; }

  CallQueueListModel* queueList() { return &queueList_; }
  CallSessionListModel* historyList() { return &historyList_; }
  CallEventListModel* eventList() { return &eventList_; }
  CallNoteListModel* noteList() { return &noteList_; }
  CallSessionListModel* previousList() { return &previousList_; }

  // Internal steps, public for the tests that drive them.
  void tick();
  void deskCallEnded(const QString& callId);

Q_SIGNALS:
  void viewersChanged();
  void activeChanged();
  void loadingChanged();
  void showHistoryChanged();
  void channelChanged();
  void newestFirstChanged();
  void searchChanged();
  void nowChanged();
  void overviewChanged();
  void availabilityChanged();
  void historyLoadedChanged();
  void historyLoadingChanged();
  void selectedIdChanged();
  void selectedCallChanged();
  void shownChanged();
  void onCallIdChanged();
  void acceptingChanged();
  void rejectingChanged();
  void endingChanged();
  void markingSpamChanged();
  void addingNoteChanged();
  void noteDraftChanged();
  void noticeChanged();
  void focusNoteRequestChanged();
  void scrollRequestChanged();
  void countersChanged();
  void selectedWaitChanged();
  void eventsChanged();
  void notesChanged();
  void previousChanged();
  void previousLoadingChanged();

private:
  struct Shown {
    std::optional<CallSession> call;
    std::optional<QString> name;
    bool isVideo = false;
    bool queued = false;
    bool onCall = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // Lifecycle (CallCenterModel.cpp)
  void start();
  void halt();
  void setLoading(bool on);
  void watchQueue();
  CallQueueWatcher* watcher() const;
  void kickWatcher();
  void kickDetail();
  void startDetailPolling(const QString& callId);
  static QCoro::Task<void> clockLoop(QPointer<CallCenterModel> self, StopToken stop);
  QCoro::Task<void> loadOverview(StopToken stop);
  QCoro::Task<void> loadAvailability();
  void startAvailabilityLoad();
  QCoro::Task<void> sendAvailability(QString workspaceId, QString status);
  // Everything derived from the queue, the filters, the clock and the selection.
  void updateDerived();
  std::optional<QString> runningSessionId() const;
  std::optional<QString> workspaceId() const;
  // Whether an answer asked under `workspaceId` still belongs to the open workspace.
  bool isCurrent(const QString& workspaceId) const;

  // Selection (CallCenterModel+Selection.cpp)
  void open(const QString& id, const std::optional<CallSession>& call, const std::optional<QueueEntry>& entry);
  QCoro::Task<void> loadDetail(QString id, StopToken stop);
  QCoro::Task<void> loadPrevious(std::optional<CallSession> call);
  QCoro::Task<void> reloadHistory();
  QCoro::Task<void> loadHistory(StopToken stop);
  // A history answer is stored only when no later-asked answer was stored before it.
  bool storeHistory(quint64 asked, QList<CallSession> calls);

  // Setters that notify only on change.
  void setNow(const QDateTime& now);
  void setOverview(std::optional<CallCenterOverview> overview);
  void setAvailabilityValue(std::optional<QString> status);
  void setRecent(QList<CallSession> calls);
  void setHistoryLoaded(bool on);
  void setHistoryLoading(bool on);
  void setSelectedId(std::optional<QString> id);
  void setSelectedCall(std::optional<CallSession> call);
  void setEvents(std::optional<QList<CallEvent>> events);
  void setNotes(std::optional<QList<CallNote>> notes);
  void setPrevious(std::optional<QList<CallSession>> calls);
  void setPreviousLoading(bool on);
  void setOnCallId(std::optional<QString> id);
  void setAccepting(bool on);
  void setRejecting(bool on);
  void setEnding(bool on);
  void setMarkingSpam(bool on);
  void setAddingNote(bool on);
  void setNotice(Notice notice);
  void setScrollRequest(std::optional<QString> id);
  void failed(const QString& area, const std::exception& error, const std::optional<QString>& actionKey);
  // How an action's request ended.
  enum class Outcome { Done, Failed, Gone };
  // Awaits an action's request: a failure is logged and shown as the notice (after the text of
  // `actionKey` when given); a cancelled request, or the model gone meanwhile, ends it quietly.
  QCoro::Task<Outcome> attempt(QString area, std::optional<QString> actionKey, QCoro::Task<void> request);

  CallCenterInputs inputs_;
  QMetaObject::Connection pendingConnection_;
  StopSource life_; // every request of the model; stopped when it goes
  std::unique_ptr<Poller> overviewPoller_;
  std::unique_ptr<Poller> detailPoller_;
  std::optional<StopSource> clock_;
  ActiveCount panes_;
  bool loading_ = false;
  std::optional<QString> lastActiveCallId_;
  QPointer<CallQueueWatcher> watched_;
  QMetaObject::Connection queueConnection_;

  bool showHistory_ = false;
  QString channel_ = QStringLiteral("all");
  bool newestFirst_ = false;
  QString search_;
  QDateTime now_;
  std::optional<CallCenterOverview> overview_;
  std::optional<QString> availability_;
  QList<CallSession> recent_;
  bool historyLoaded_ = false;
  bool historyLoading_ = false;
  int historyReloads_ = 0;
  quint64 historyAsked_ = 0;
  quint64 previousAsked_ = 0; // the newest previous-calls load: only it ends the spinner
  quint64 historyStored_ = 0;
  std::optional<QString> selectedId_;
  std::optional<CallSession> selectedCall_;
  std::optional<QueueEntry> selectedEntry_;
  std::optional<QList<CallEvent>> events_;
  std::optional<QList<CallNote>> notes_;
  std::optional<QList<CallSession>> previous_;
  bool previousLoading_ = false;
  std::optional<QString> onCallId_;
  bool accepting_ = false;
  bool rejecting_ = false;
  bool ending_ = false;
  bool markingSpam_ = false;
  bool addingNote_ = false;
  QString noteDraft_;
  Notice notice_;
  int focusNoteRequest_ = 0;
  std::optional<QString> scrollRequest_;

  CallDeskQueue::Counters counters_;
  double selectedWait_ = 0;
  Shown shown_;
  CallQueueListModel queueList_;
  CallSessionListModel historyList_;
  CallEventListModel eventList_;
  CallNoteListModel noteList_;
  CallSessionListModel previousList_;
  // After the lists: they relay the lists' and the model's changes.
  CallCenterQueue queue_{*this};
  CallCenterSelection selection_{*this};
  CallCenterActions actions_{*this};
};
