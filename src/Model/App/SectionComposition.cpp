/*
 * Builds the input bundle of each section model from the parts of the application model. Some
 * values are read once, when the bundle is made, and others through callbacks that look them up at
 * each use. The callbacks hold QPointers, so once their target is gone they do nothing or return
 * an empty, false or null answer. Plain pointers in the bundles carry no such check, so the
 * application model has to outlive their use.
 */
#include "SectionComposition.h"

#include "Model/App/AppModel.h"
#include "Services/Detach.h"

#include <QPointer>

namespace {

std::optional<QString> nonEmpty(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// An id is handed out only while the workspace is open; otherwise the sections get none.
std::optional<QString> openWorkspace(AppModel& app) {
  return app.workspace()->isOpen() ? std::optional<QString>(app.workspace()->id()) : std::nullopt;
}

// Opens a conversation in the inbox, leaving an inbox or channel route as it is.
std::function<void(const QString&)> inboxOpener(AppModel& app) {
  QPointer<Navigation> nav = app.navigation();
  return [nav](const QString& conversationId) {
    if (!nav)
      return;
    // Set before the route changes, so whoever reacts to the route change already finds the
    // conversation waiting.
    nav->setPendingConversation(conversationId);
    if (!nav->route().isInboxOrChannel())
      nav->setRoute(Route::inbox(InboxFilter::open));
  };
}

// Lets a section ask whether a workspace id it noted earlier is still the current one; false once
// the application model is gone.
std::function<bool(const QString&)> currentGate(AppModel& app) {
  QPointer<AppModel> guard(&app);
  return [guard](const QString& workspaceId) { return guard && guard->isCurrent(workspaceId); };
}

} // namespace

ContactsInputs contactsInputs(AppModel& app) {
  ContactsInputs in;
  in.api = &app.api();
  // Read once here. If workspace w1 is open now and w2 is opened later, this bundle was still made
  // for w1.
  in.workspaceId = openWorkspace(app);
  in.strings = app.preferences()->strings();
  in.openConversation = inboxOpener(app);
  QPointer<AppModel> a(&app);
  // Unlike the id and the texts above, the plan is asked at each call, so a plan loaded later
  // counts.
  in.callRecordings = [a] { return a && a->workspace()->gatePlan().callRecordings(); };
  return in;
}

VisitorsInputs visitorsInputs(AppModel& app) {
  VisitorsInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.strings = app.preferences()->strings();
  // Points into the live state, which owns the event source.
  in.visitorEvents = &app.live()->visitorEvents;
  QPointer<LiveState> live = app.live();
  in.wantVisitors = [live](bool on) {
    if (live)
      live->setWantsVisitors(on);
  };
  QPointer<CountersState> counters = app.counters();
  // Passes the section's online count on to the counters, which outlive or predate the section
  // independently; without them the number is dropped.
  in.reportOnline = [counters](int online) {
    if (counters)
      counters->setVisitorsOnline(online);
  };
  in.isCurrent = currentGate(app);
  in.openConversation = inboxOpener(app);
  return in;
}

CallCenterInputs callCenterInputs(AppModel& app) {
  CallCenterInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.userId = app.session()->userId();
  in.strings = app.preferences()->strings();
  in.queue = app.live()->callQueue();
  in.navigation = app.navigation();
  // Read at composition, so the call control should be installed on the application model before
  // the desk's inputs are made.
  in.calls = app.callControl();
  in.isCurrent = currentGate(app);
  QPointer<AppModel> guard(&app);
  // Takes the workspace id along with the call id, so the call is given up in the workspace it was
  // accepted in, whichever one is open by then.
  in.abandonAccepted = [guard](const QString& workspaceId, const QString& callId) {
    if (guard)
      guard->abandonAcceptedCall(workspaceId, callId);
  };
  return in;
}

ColleaguesInputs colleaguesInputs(AppModel& app) {
  QPointer<AppModel> a(&app);
  ColleaguesInputs in;
  in.api = &app.api();
  in.apiOwner = &app;
  // Looked up at each use, in contrast to the contacts inputs: after a switch from w1 to w2 the
  // next call returns w2.
  in.workspaceId = [a]() -> std::optional<QString> { return a ? openWorkspace(*a) : std::nullopt; };
  in.userId = [a] { return a ? a->session()->userId() : QString(); };
  in.strings = app.preferences()->strings();
  in.teamEvents = &app.live()->teamEvents;
  in.inboxEvents = &app.live()->inboxEvents;
  in.navigation = app.navigation();
  // May return null, both when the application model is gone and when there is no presence
  // service, so callers have to check.
  in.presence = [a] { return a ? a->live()->presence() : nullptr; };
  in.teamRealtime = [a] { return a && a->live()->teamRealtime(); };
  in.kickTeam = [a] {
    if (a)
      a->live()->kickTeam();
  };
  in.store = [a] { return a ? a->cache()->sharedStore() : nullptr; };
  return in;
}

EmailInputs emailInputs(AppModel& app) {
  QPointer<AppModel> a(&app);
  // The values are passed by position and must stay in the order EmailInputs takes them. An empty
  // workspace id or email address becomes none.
  return EmailInputs{&app.api(),
                     nonEmpty(app.workspace()->id()),
                     app.preferences()->strings(),
                     nonEmpty(app.session()->userEmail()),
                     app.workspace()->gatePlan().emailAttachments(),
                     [a] { return a ? a->cache()->sharedStore() : nullptr; }};
}

AnalyticsInputs analyticsInputs(AppModel& app) {
  AnalyticsInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.analyticsAllowed = app.workspace()->gatePlan().webAnalytics();
  in.strings = app.preferences()->strings();
  QPointer<AppModel> a(&app);
  in.reloadPlan = [a] {
    if (!a)
      return;
    // Starts the reload and returns without waiting for it, so the caller gets no result from this
    // callback.
    detach(a.data(), QStringLiteral("plan"), [](QPointer<AppModel> self) -> QCoro::Task<> {
      auto load = self->workspace()->loadPlan();
      co_await std::move(load);
    });
  };
  return in;
}

CallInputs callInputs(AppModel& app) {
  CallInputs in;
  in.api = &app.api();
  in.owner = &app;
  // Each part is read at each use, and nothing once the application model is gone.
  QPointer<WorkspaceState> workspace = app.workspace();
  in.workspaceId = [workspace]() -> std::optional<QString> {
    return workspace && workspace->isOpen() ? std::optional<QString>(workspace->id()) : std::nullopt;
  };
  QPointer<PreferencesState> preferences = app.preferences();
  in.strings = [preferences] { return preferences ? preferences->strings() : Strings(); };
  in.language = preferences.data();
  QPointer<SessionState> session = app.session();
  in.user = [session] { return session ? session->user() : std::nullopt; };
  in.myName = [session] { return session ? session->myName() : QString(); };
  QPointer<Lookups> lookups = app.lookups();
  in.memberName = [lookups](const QString& id) { return lookups ? lookups->memberName(id) : QString(); };
  // Without a workspace the answer is false, so no kind of call is allowed.
  in.callAllowed = [workspace](QStringView kind) { return workspace && workspace->gatePlan().call(kind); };
  in.navigation = app.navigation();
  in.lookups = lookups;
  return in;
}

// Hands over the parts themselves instead of values or callbacks, so whatever is read through them
// is current.
SettingsInputs settingsInputs(AppModel& app) {
  SettingsInputs in;
  in.api = &app.api();
  in.session = app.session();
  in.workspace = app.workspace();
  in.live = app.live();
  in.preferences = app.preferences();
  in.cache = app.cache();
  in.engagement = app.engagement();
  in.notifier = &app.notifier();
  return in;
}
