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

  const QDateTime& now() const { return now_; }
  const std::optional<CallCenterOverview>& overview() const { return overview_; }
  QVariant overviewValue() const;

  // --- The notice ---
  // Empty when none shows; the wrap-up notice has a title and the "addNote" action.
  const Notice& notice() const { return notice_; }
  bool hasNotice() const { return notice_.shown(); }
  void setNotice(Notice notice);
  // A failed action: logged under `area` and shown as an error notice (after the text of
  // `actionKey` when given).
  void failed(const QString& area, const std::exception& error, const std::optional<QString>& actionKey);
  // The banner's close button.
  Q_INVOKABLE void clearNotice();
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

  // --- What the parts share ---
  // The open workspace, when there is an API to ask.
  std::optional<QString> workspaceId() const;
  // Whether an answer asked for `workspaceId` still belongs to the open workspace.
  bool isCurrent(const QString& workspaceId) const;
  // Stopped when the desk goes: every request of the desk takes it.
  StopToken lifeToken() const { return life_.token(); }
  void kickWatcher();
  void kickDetail();
  // Recomputes the rows, the counters and the shown call; the parts call it after their changes.
  void updateDerived();
  // Whether the agent is on `call`: the desk call it accepted, or an active call assigned to it.
  bool isOnCall(const CallSession& call) const;
  // The clock compares with `callId` from now on, so an end before its next tick is noticed.
  void followRunningCall(const QString& callId) { lastActiveCallId_ = callId; }
  static CallSession session(const QueueEntry& entry);

  // Internal steps, public for the tests that drive them.
  void tick();
  void deskCallEnded(const QString& callId);

Q_SIGNALS:
  void viewersChanged();
  void activeChanged();
  void loadingChanged();
  void nowChanged();
  void overviewChanged();
  void noticeChanged();
  void focusNoteRequestChanged();

private:
  void start();
  void halt();
  void setLoading(bool on);
  void watchQueue();
  void startDetailPolling(const QString& callId);
  std::optional<QString> runningSessionId() const;
  QCoro::Task<void> loadOverview(StopToken stop);
  static QCoro::Task<void> clockLoop(QPointer<CallCenterModel> self, StopToken stop);
  void setNow(const QDateTime& now);
  void setOverview(std::optional<CallCenterOverview> overview);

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
  QDateTime now_;
  std::optional<CallCenterOverview> overview_;
  Notice notice_;
  int focusNoteRequest_ = 0;

  CallCenterQueue queue_{*this};
  CallCenterSelection selection_{*this};
  CallCenterActions actions_{*this};
};
