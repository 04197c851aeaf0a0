/*
 * Fills the input structs of four section models from one AppModel and returns them by value. For
 * contacts, visitors and the call desk, the workspace id and strings are taken once, at the call,
 * so a workspace opened later needs a fresh struct. callInputs hands over callbacks for these
 * instead, so each use sees the state of that moment. Callbacks that hold a QPointer answer with
 * an empty value or do nothing once their object is gone, while the plain pointers need the
 * AppModel to outlive the struct.
 */
#pragma once

// The section inputs the shell composes from the application model, for tests that drive a
// section model against a signed-in application.

#include "Model/App/AppModel.h"
#include "Model/CallDesk/CallCenterInputs.h"
#include "Model/Calls/CallInputs.h"
#include "Model/Contacts/ContactsInputs.h"
#include "Model/Visitors/VisitorsInputs.h"

#include <QPointer>

namespace model_testing {

// No id while no workspace is open, whatever id() would return then.
inline std::optional<QString> openWorkspace(AppModel& app) {
  return app.workspace()->isOpen() ? std::optional<QString>(app.workspace()->id()) : std::nullopt;
}

// The callback keeps a plain Navigation pointer, so it may run only while the application model
// lives.
inline std::function<void(const QString&)> inboxOpener(AppModel& app) {
  Navigation* nav = app.navigation();
  return [nav](const QString& id) {
    // Set before the route, so that whatever reacts to the route change already finds the
    // conversation waiting. A route that is already the inbox or a channel stays as it is.
    nav->setPendingConversation(id);
    if (!nav->route().isInboxOrChannel())
      nav->setRoute(Route::inbox(InboxFilter::open));
  };
}

inline ContactsInputs contactsInputs(AppModel& app) {
  ContactsInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.strings = app.preferences()->strings();
  in.openConversation = inboxOpener(app);
  QPointer<AppModel> a(&app);
  in.callRecordings = [a] { return a && a->workspace()->gatePlan().callRecordings(); };
  return in;
}

inline VisitorsInputs visitorsInputs(AppModel& app) {
  VisitorsInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.strings = app.preferences()->strings();
  in.visitorEvents = &app.live()->visitorEvents;
  LiveState* live = app.live();
  in.wantVisitors = [live](bool on) { live->setWantsVisitors(on); };
  CountersState* counters = app.counters();
  in.reportOnline = [counters](int n) { counters->setVisitorsOnline(n); };
  QPointer<AppModel> guard(&app);
  // Once the model is gone no workspace is current, so the answer is false.
  in.isCurrent = [guard](const QString& ws) { return guard && guard->isCurrent(ws); };
  in.openConversation = inboxOpener(app);
  return in;
}

inline CallCenterInputs deskInputs(AppModel& app, CallControl* calls) {
  CallCenterInputs in;
  in.api = &app.api();
  in.workspaceId = openWorkspace(app);
  in.userId = app.session()->userId();
  in.strings = app.preferences()->strings();
  in.queue = app.live()->callQueue();
  in.navigation = app.navigation();
  in.calls = calls;
  QPointer<AppModel> guard(&app);
  in.isCurrent = [guard](const QString& ws) { return guard && guard->isCurrent(ws); };
  in.abandonAccepted = [guard](const QString& ws, const QString& callId) {
    if (guard)
      guard->abandonAcceptedCall(ws, callId);
  };
  return in;
}

inline CallInputs callInputs(AppModel& app) {
  CallInputs in;
  in.api = &app.api();
  in.owner = &app;
  // Each part is read at each use, and nothing once the application model is gone.
  QPointer<WorkspaceState> workspace = app.workspace();
  // A closed workspace and a destroyed one look the same to the caller: no id.
  in.workspaceId = [workspace]() -> std::optional<QString> {
    return workspace && workspace->isOpen() ? std::optional<QString>(workspace->id()) : std::nullopt;
  };
  QPointer<PreferencesState> preferences = app.preferences();
  // Falls back to default-built Strings, since a value must be returned even without preferences.
  in.strings = [preferences] { return preferences ? preferences->strings() : Strings(); };
  in.language = preferences.data();
  QPointer<SessionState> session = app.session();
  in.user = [session] { return session ? session->user() : std::nullopt; };
  in.myName = [session] { return session ? session->myName() : QString(); };
  QPointer<Lookups> lookups = app.lookups();
  in.memberName = [lookups](const QString& id) { return lookups ? lookups->memberName(id) : QString(); };
  in.callAllowed = [workspace](QStringView kind) { return workspace && workspace->gatePlan().call(kind); };
  in.navigation = app.navigation();
  in.lookups = lookups;
  return in;
}

} // namespace model_testing
