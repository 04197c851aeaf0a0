#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/Watchers/BackgroundNotifier.h"
#include "Model/Watchers/CallQueueWatcher.h"
#include "Model/Watchers/PresenceService.h"
#include "Model/Watchers/TeamWatcher.h"
#include "Services/Poller.h"
#include "Services/Signal.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>

class AppModel;
class InboxRealtime;

// What keeps the open workspace live: its realtime client and the three event signals it
// feeds, presence with the call-queue watcher, and the shell pollers (sidebar counts every
// 15 s, the plan check every 20 s, the unread notifier and the team watcher). Each of them
// exists only while a workspace is open.
class LiveState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(bool realtimeConnected READ realtimeConnected NOTIFY realtimeConnectedChanged)
  Q_PROPERTY(bool teamRealtime READ teamRealtime NOTIFY teamRealtimeChanged)
  Q_PROPERTY(PresenceService* presence READ presence NOTIFY presenceChanged)
  Q_PROPERTY(CallQueueWatcher* callQueue READ callQueue NOTIFY callQueueChanged)
  Q_PROPERTY(double listInterval READ listInterval NOTIFY listIntervalChanged)

public:
  static constexpr double kCountsInterval = 15;
  static constexpr double kPlanInterval = 20;

  explicit LiveState(AppModel& app);
  ~LiveState() override;

  // Inbox events, realtime and the synthetic "app.reconcile" and "app.reachable"; visitor
  // publications as they came; events of the user's team channel. Subscribers keep the
  // returned token.
  Signal<InboxEvent> inboxEvents;
  Signal<JSONValue> visitorEvents;
  Signal<TeamEvent> teamEvents;

  bool realtimeConnected() const { return realtimeConnected_; }
  bool teamRealtime() const { return teamRealtime_; }
  PresenceService* presence() const { return presence_; }
  CallQueueWatcher* callQueue() const { return callQueue_; }
  BackgroundNotifier* background() const { return background_; }
  TeamWatcher* teamWatcher() const { return teamWatcher_; }
  InboxRealtime* realtime() const { return realtime_.get(); }

  // The interval of the polled lists: the platform's poll interval, or its
  // poll-with-realtime interval while the realtime connection is up.
  double listInterval() const;

  // Replaces the realtime client with one for the open workspace.
  void startRealtime();
  // Stops and drops the realtime client (sign-out).
  void stopRealtime();
  // The visitors page asks for the visitors channel while it is on screen.
  Q_INVOKABLE void setWantsVisitors(bool wants);
  // Logs "[sync] reconcile <reason>", marks every cached list stale and sends the
  // "app.reconcile" inbox event, on which every listener reloads everything.
  void reconcile(const QString& reason);
  // The server answered again after a request could not reach it: logs "[sync] reachable"
  // and sends the "app.reachable" inbox event, on which the lists and threads read again
  // at once (as after any event) instead of at their next poll.
  void reachable();

  // Reads the account, then starts presence and the call-queue watcher for the workspace
  // open at that moment, unless the opening `generation` was overtaken meanwhile.
  QCoro::Task<void> startPresence(std::optional<quint64> generation = std::nullopt);
  void stopPresence();
  void startShell();
  void stopShell();
  // The "sidebar counts" poller's work.
  QCoro::Task<void> loadSidebar(QString workspaceId, StopToken stop);

  // Make the unread notifier / the team watcher poll at once (after local changes).
  Q_INVOKABLE void kickBackground();
  Q_INVOKABLE void kickTeam();

Q_SIGNALS:
  void realtimeConnectedChanged();
  void teamRealtimeChanged();
  void presenceChanged();
  void callQueueChanged();
  void listIntervalChanged();

private:
  void setRealtimeConnected(bool up);
  void setTeamRealtime(bool joined);
  // Whether a client's callbacks still speak for the open workspace.
  bool speaksFor(const InboxRealtime* client) const;

  AppModel& app_;
  std::shared_ptr<InboxRealtime> realtime_;
  QString realtimeWorkspace_;
  bool realtimeConnected_ = false;
  bool teamRealtime_ = false;
  bool realtimeWasUp_ = false;
  QPointer<PresenceService> presence_;
  QPointer<CallQueueWatcher> callQueue_;
  std::unique_ptr<Poller> countsPoller_;
  std::unique_ptr<Poller> planPoller_;
  QPointer<BackgroundNotifier> background_;
  QPointer<TeamWatcher> teamWatcher_;
};
