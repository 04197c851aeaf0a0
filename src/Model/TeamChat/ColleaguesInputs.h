#pragma once

#include "Core/Localization/Strings.h"
#include "Services/Signal.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class LocalStore;
class LumoraAPI;
class Navigation;
class PresenceService;
struct InboxEvent;
struct TeamEvent;

// What the team-chat model takes from the application around it. One model serves a whole
// session, so the workspace, the user and the presence service are read at each use; the
// composer of these inputs sets them again when the language or the presence service changes.
// Until an API is given the model does nothing.
struct ColleaguesInputs {
  LumoraAPI* api = nullptr;                            // not owned
  QPointer<QObject> apiOwner;                          // what the API lives in: deliveries stop once it is gone
  std::function<std::optional<QString>()> workspaceId; // the open workspace; none while none is
  std::function<QString()> userId;                     // the signed-in user; empty when none
  Strings strings;
  Signal<TeamEvent>* teamEvents = nullptr;
  Signal<InboxEvent>* inboxEvents = nullptr; // only "app.reconcile" is read
  Navigation* navigation = nullptr;          // route, foreground, the colleague asked for and shown
  std::function<PresenceService*()> presence;
  std::function<bool()> teamRealtime; // team events arrive live: the polls slow down
  std::function<void()> kickTeam;     // after a thread was read (the team unread count polls)
  // The open workspace's local store, where messages not yet on the server outlive a quit;
  // without one they live as long as the model.
  std::function<std::shared_ptr<LocalStore>()> store;
};
