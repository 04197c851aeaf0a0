/*
 * Runs the background work of the open workspace and hands the results to the rest of the
 * application model. Realtime events go out through three signals, while pollers and watchers fill
 * the counters, the plan and the presence state. The start methods stop their former objects
 * before they build new ones, so a repeated call replaces and does not double. Callbacks and
 * coroutines can outlast the workspace they began in, which is why they are tied to a QPointer, a
 * stop token, an opening generation or speaksFor().
 */
#include "Model/App/LiveState.h"

#include "Core/Api/ApiError.h"
#include "Core/Realtime/ApiRealtimeCredentials.h"
#include "Core/Realtime/InboxRealtime.h"
#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"
#include "Services/Log.h"

namespace {
// The arguments are taken by value because they must live in the coroutine frame across the await.
QCoro::Task<void> sidebarWork(QPointer<LiveState> live, QString workspaceId, StopToken stop) {
  if (!live)
    co_return;
  auto task = live->loadSidebar(workspaceId, stop);
  co_await std::move(task);
}

QCoro::Task<void> planWork(QPointer<AppModel> app) {
  if (!app)
    co_return;
  auto task = app->workspace()->loadPlanIfDue();
  co_await std::move(task);
}

// The watchers read the application through these; they live inside it, so a plain pointer
// does, except in the poll interval the poller may still ask for.
WatcherInputs watcherInputs(AppModel& model, const QString& workspaceId) {
  AppModel* app = &model;
  WatcherInputs in;
  in.api = &app->api();
  in.notifier = &app->notifier();
  in.workspaceId = workspaceId;
  in.inboxEvents = &app->live()->inboxEvents;
  in.teamEvents = &app->live()->teamEvents;
  // The id is compared as well as the open state: a watcher built for workspace A has to get false
  // once B is open.
  in.workspaceOpen = [app, workspaceId] { return app->workspace()->isOpen() && app->workspace()->id() == workspaceId; };
  in.notificationsAllowed = [app] {
    return app->platform()->config().system.notifications && app->preferences()->settings().notifications;
  };
  in.soundAllowed = [app] { return app->preferences()->settings().notificationSound; };
  in.strings = [app] { return app->preferences()->strings(); };
  in.userId = [app]() -> std::optional<QString> {
    const std::optional<User>& user = app->session()->user();
    return user ? std::optional<QString>(user->id) : std::nullopt;
  };
  in.lists = [app] { return app->cache()->lists(); };
  in.teamChat = [app] { return app->workspace()->gatePlan().teamChat(); };
  in.callCenter = [app] { return app->workspace()->gatePlan().callCenter(); };
  in.inFront = [app] { return app->navigation()->isForeground(); };
  // A conversation left open while the application is in the background counts as not on screen.
  in.conversationOnScreen = [app]() -> std::optional<QString> {
    const Navigation* nav = app->navigation();
    return nav->isForeground() ? nav->visibleConversationId() : std::nullopt;
  };
  in.colleagueOnScreen = [app]() -> std::optional<QString> {
    const Navigation* nav = app->navigation();
    if (nav->isForeground() && nav->route().kind() == Route::Kind::Colleagues)
      return nav->visibleColleagueId();
    return std::nullopt;
  };
  return in;
}
} // namespace

// listInterval() is derived from the platform configuration as well as from the connection, so a
// new configuration has to announce it too.
LiveState::LiveState(AppModel& app) : QObject(&app), app_(app) {
  connect(app_.platform(), &PlatformState::configChanged, this, &LiveState::listIntervalChanged);
}

LiveState::~LiveState() {
  stopShell();
  stopPresence();
  stopRealtime();
}

double LiveState::listInterval() const {
  const PlatformConfig& config = app_.platform()->config();
  return double(realtimeConnected_ ? config.pollWithRealtimeSeconds : config.pollIntervalSeconds);
}

// listInterval() depends on this flag, so a change sends both signals; a repeated report of the
// same state sends none.
void LiveState::setRealtimeConnected(bool up) {
  if (!assignChanged(realtimeConnected_, up))
    return;
  emit realtimeConnectedChanged();
  emit listIntervalChanged();
}

void LiveState::setTeamRealtime(bool joined) {
  if (assignChanged(teamRealtime_, joined))
    emit teamRealtimeChanged();
}

// Compares the address without reading through it, so a late callback may pass the pointer of a
// client that has already been dropped.
bool LiveState::speaksFor(const InboxRealtime* client) const {
  // A client of a workspace being left runs on until the next opening replaces it; what
  // it still reports belongs to that workspace and must not reach the new one's models.
  return client && client == realtime_.get() && realtimeWorkspace_ == app_.workspace()->id();
}

void LiveState::startRealtime() {
  stopRealtime();
  const std::optional<Workspace>& workspace = app_.workspace()->workspace();
  if (!workspace)
    return;
  QPointer<AppModel> app(&app_);
  auto credentials = std::make_shared<ApiRealtimeCredentials>(app_.api());
  // The switch is asked through a lambda, so the client sees the configuration of the moment and
  // not that of its creation.
  realtime_ = InboxRealtime::create(credentials, workspace->id,
                                    [app] { return app && app->platform()->config().realtimeEnabled; });
  realtimeWorkspace_ = workspace->id;
  realtimeWasUp_ = false;
  // The callbacks capture this plain pointer. A shared_ptr stored in the client's own callbacks
  // would keep the client alive for good.
  InboxRealtime* client = realtime_.get();
  QPointer<LiveState> self(this);
  client->onEvent = [self, client](const InboxEvent& event) {
    if (!self || !self->speaksFor(client))
      return;
    // Marked stale before the event is sent, so a listener that reads a list while handling it
    // does not take the old one as fresh.
    if (ConversationLists* lists = self->app_.cache()->lists())
      lists->invalidate(Clock::shared().now());
    self->inboxEvents.send(event);
  };
  client->onVisitorEvent = [self, client](const JSONValue& value) {
    if (self && self->speaksFor(client))
      self->visitorEvents.send(value);
  };
  client->onTeamEvent = [self, client](const TeamEvent& event) {
    if (self && self->speaksFor(client))
      self->teamEvents.send(event);
  };
  client->onTeamChannelChanged = [self, client](bool joined) {
    if (self && self->speaksFor(client))
      self->setTeamRealtime(joined);
  };
  client->onConnectionChanged = [self, client](bool up) {
    if (!self || !self->speaksFor(client))
      return;
    self->setRealtimeConnected(up);
    if (!up)
      return;
    // Events may have been missed between two connections, so a reconnect reloads, while the first
    // connection of a client does not. The sequence up, down, up reconciles once, at the second
    // up.
    if (self->realtimeWasUp_)
      self->reconcile(QStringLiteral("reconnect"));
    self->realtimeWasUp_ = true;
  };
  client->onPresenceJoined = [self, client] {
    // presence_ may still be null here, since startPresence() waits for the account before it
    // builds the service.
    if (self && self->speaksFor(client) && self->presence_ && self->presence_->team())
      self->presence_->team()->kick();
  };
  // Started after the callbacks are set, so an early report finds its handler.
  client->start();
}

void LiveState::stopRealtime() {
  if (realtime_) {
    // Moved to a local first: what stop() may still report then finds realtime_ empty and fails
    // speaksFor(). The local also keeps the client alive until its callbacks are cleared.
    std::shared_ptr<InboxRealtime> old = std::move(realtime_);
    realtime_.reset();
    old->stop();
    old->onEvent = nullptr;
    old->onVisitorEvent = nullptr;
    old->onTeamEvent = nullptr;
    old->onTeamChannelChanged = nullptr;
    old->onConnectionChanged = nullptr;
    old->onPresenceJoined = nullptr;
  }
  realtimeWorkspace_.clear();
  // The callbacks are cut off by now and cannot report the drop, so both flags are lowered here.
  setRealtimeConnected(false);
  setTeamRealtime(false);
}

// The wish goes to the current client and is not kept here; with no client the call has no effect.
void LiveState::setWantsVisitors(bool wants) {
  if (realtime_)
    realtime_->setWantsVisitors(wants);
}

void LiveState::reconcile(const QString& reason) {
  Log::write(QStringLiteral("[sync] reconcile ") + reason);
  if (ConversationLists* lists = app_.cache()->lists())
    lists->invalidate(Clock::shared().now());
  InboxEvent event;
  event.type = QStringLiteral("app.reconcile");
  inboxEvents.send(event);
}

// Unlike reconcile(), this leaves the cached lists as they are and only sends an event.
void LiveState::reachable() {
  Log::write(QStringLiteral("[sync] reachable"));
  InboxEvent event;
  event.type = QStringLiteral("app.reachable");
  inboxEvents.send(event);
}

// A generation ties the start to one opening: a call for generation 4 that resumes when the
// workspace is at 5 returns without building anything. Without a generation that test is skipped.
QCoro::Task<void> LiveState::startPresence(std::optional<quint64> generation) {
  stopPresence();
  QPointer<LiveState> self(this);
  auto account = guarded(self, app_.session()->reloadAccount());
  co_await std::move(account);
  // An overtaken opening builds nothing: the watchers of a later one may run already.
  if ((generation && *generation != app_.workspace()->openGeneration()))
    co_return;
  // Read after the await, since the workspace may have been closed or changed while the account
  // was loading.
  const std::optional<Workspace>& workspace = app_.workspace()->workspace();
  if (!workspace)
    co_return;
  presence_ = new PresenceService(watcherInputs(app_, workspace->id), this);
  connect(presence_, &PresenceService::stateChanged, app_.session(), &SessionState::myStateChanged);
  connect(presence_, &PresenceService::availabilityChanged, app_.session(), &SessionState::myStateChanged);
  // Announced before start(), so bindings already hold the new service when it begins to report.
  emit presenceChanged();
  emit app_.session()->myStateChanged();
  presence_->start();

  callQueue_ = new CallQueueWatcher(watcherInputs(app_, workspace->id), this);
  CallOffers* calls = app_.calls();
  QPointer<CallOffers> offers(calls);
  connect(callQueue_, &CallQueueWatcher::ringing, this, [offers](const QueueEntry& entry) {
    if (offers)
      offers->ring(entry);
  });
  connect(callQueue_, &CallQueueWatcher::activeCallsRead, this, [offers](const QList<CallSession>& active) {
    if (offers)
      offers->noticeHandedCalls(active);
  });
  connect(callQueue_, &CallQueueWatcher::queueRead, this, [offers] {
    if (offers)
      offers->syncRinging();
  });
  emit callQueueChanged();
  callQueue_->start();
}

void LiveState::stopPresence() {
  if (presence_) {
    presence_->stop();
    // deleteLater() leaves the object alive until the event loop runs, so it is cut off from the
    // session at once and a late change stays unheard.
    presence_->disconnect(app_.session());
    presence_->deleteLater();
    presence_ = nullptr;
    emit presenceChanged();
    emit app_.session()->myStateChanged();
  }
  if (callQueue_) {
    callQueue_->stop();
    callQueue_->deleteLater();
    callQueue_ = nullptr;
    emit callQueueChanged();
  }
  // Runs even when no watcher existed, so a call that is still ringing ends with the presence.
  app_.calls()->stopRinging();
  app_.calls()->clearHanded(true);
}

void LiveState::startShell() {
  stopShell();
  const std::optional<Workspace>& workspace = app_.workspace()->workspace();
  if (!workspace)
    return;
  const QString w = workspace->id;
  QPointer<LiveState> self(this);
  QPointer<AppModel> app(&app_);
  // The work keeps the workspace id of this start, so a run asks for the counts of the workspace
  // the shell was started for.
  countsPoller_ = std::make_unique<Poller>(
      QStringLiteral("sidebar counts"), [] { return kCountsInterval; },
      [self, w](StopToken stop) { return sidebarWork(self, w, stop); }, isTransport);
  countsPoller_->start();
  planPoller_ = std::make_unique<Poller>(
      QStringLiteral("plan"), [] { return kPlanInterval; }, [app](StopToken) { return planWork(app); }, isTransport);
  planPoller_->start();

  WatcherInputs inbox = watcherInputs(app_, w);
  // Asked again through the lambda, so the pace follows the realtime connection without a new
  // notifier. The 15.0 answers a poller that still asks after the model is gone.
  inbox.interval = [app] {
    if (!app)
      return 15.0;
    const PlatformConfig& config = app->platform()->config();
    return double(app->live()->realtimeConnected() ? config.pollWithRealtimeSeconds : config.pollIntervalSeconds);
  };
  background_ = new BackgroundNotifier(std::move(inbox), this);
  connect(background_, &BackgroundNotifier::unreadCounted, this, [app](int n) {
    if (!app)
      return;
    // The badge adds unread and teamUnread together, so a change of either count has to be
    // followed by updateBadge().
    app->counters()->setUnread(n);
    app->counters()->updateBadge();
  });
  background_->start();

  WatcherInputs team = watcherInputs(app_, w);
  // Follows the team channel and not the connection as a whole: until that channel is joined, the
  // watcher keeps its own interval.
  team.interval = [app] {
    if (!app || !app->live()->teamRealtime())
      return TeamWatcher::kInterval;
    return double(app->platform()->config().pollWithRealtimeSeconds);
  };
  teamWatcher_ = new TeamWatcher(std::move(team), this);
  connect(teamWatcher_, &TeamWatcher::unreadCounted, this, [app](int n) {
    // An unchanged count is dropped here and does not touch the badge.
    if (!app || n == app->counters()->teamUnread())
      return;
    app->counters()->setTeamUnread(n);
    app->counters()->updateBadge();
  });
  teamWatcher_->start();

  // Detached, so the shell does not wait for the answer about the permission.
  detach(app_.preferences(), QStringLiteral("notification permission"),
         [](QPointer<PreferencesState> prefs) { return prefs->refreshNotificationPermission(); });
}

// Can be called with nothing running, as startShell() does at first: each pointer is tested and
// then cleared. The two watchers go through deleteLater(), so one of them may be stopped from
// within its own signal.
void LiveState::stopShell() {
  if (countsPoller_) {
    countsPoller_->stop();
    countsPoller_.reset();
  }
  if (planPoller_) {
    planPoller_->stop();
    planPoller_.reset();
  }
  if (background_) {
    background_->stop();
    background_->deleteLater();
    background_ = nullptr;
  }
  if (teamWatcher_) {
    teamWatcher_->stop();
    teamWatcher_->deleteLater();
    teamWatcher_ = nullptr;
  }
  app_.counters()->setTeamUnread(0);
}

// Works in three steps: the counts at each run, the user while the session has none, and the
// channel list until it has been answered. An error in the counts request leaves through the
// poller, whereas the later steps catch their own, so counts already set stay.
QCoro::Task<void> LiveState::loadSidebar(QString workspaceId, StopToken stop) {
  QPointer<LiveState> self(this);
  auto request = guarded(self, app_.api().sidebarCounts(workspaceId, QStringLiteral("mine"), stop));
  const SidebarCounts counts = co_await std::move(request);
  // The stop may have come while the answer was under way; without this test the counts of a
  // workspace being left would land in the shared counters.
  if (stop.stopRequested())
    co_return;
  app_.counters()->setCounts(counts);

  if (!app_.session()->user()) {
    try {
      auto who = guarded(self, app_.api().currentUser(stop));
      User user = co_await std::move(who);
      if (stop.stopRequested())
        co_return;
      app_.session()->setUser(user);
      LocalCache* cache = app_.cache();
      // The store may have been opened for a remembered owner before the user was known. If it was
      // opened for A and the answer names B, A's store is closed and one for B is opened.
      // setUser() has to come before open(), which takes the owner from the session.
      if (cache->store() && cache->store()->scope().userId != user.id) {
        Log::write(QStringLiteral("[store] owner changed, reopening"));
        cache->close();
        app_.rememberStoreOwner();
        cache->open();
        reconcile(QStringLiteral("owner"));
      } else {
        app_.rememberStoreOwner();
      }
    } catch (const std::exception&) {
      // A failed request leaves the session without a user, so the next run asks again. The live
      // state itself may be gone by now, hence the test of self.
      if (!self || stop.stopRequested())
        co_return;
    }
  }

  CountersState* counters = app_.counters();
  if (counters->channelsLoaded())
    co_return;
  const std::optional<QString> role = app_.workspace()->plan().role;
  // No role compares unequal to both names, so a run before the plan has arrived returns with the
  // flag still down and a later run can try again.
  if (role != QStringLiteral("owner") && role != QStringLiteral("admin"))
    co_return;
  // Raised before the request, so another run during the await does not ask a second time.
  counters->setChannelsLoaded(true);
  try {
    auto inboxes = guarded(self, app_.api().pluginInboxes(workspaceId, stop));
    const QStringList channels = co_await std::move(inboxes);
    if (stop.stopRequested())
      co_return;
    counters->setChannels(channels);
  } catch (const ApiError& e) {
    if (!self || stop.stopRequested())
      co_return;
    // A refusal stands for this opening; anything else is asked again at the next run.
    const bool refused = e.status && (*e.status == 401 || *e.status == 403 || *e.status == 404);
    // A 403 leaves the flag up; a 500, or an error without a status, takes it down again.
    if (!refused)
      counters->setChannelsLoaded(false);
  } catch (const std::exception&) {
    if (self && !stop.stopRequested())
      counters->setChannelsLoaded(false);
  }
}

// Does nothing while the shell is stopped.
void LiveState::kickBackground() {
  if (background_ && background_->poller())
    background_->poller()->kick();
}

void LiveState::kickTeam() {
  if (teamWatcher_ && teamWatcher_->poller())
    teamWatcher_->poller()->kick();
}
