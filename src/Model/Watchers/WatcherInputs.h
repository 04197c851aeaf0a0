#pragma once

#include "Core/Localization/Strings.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Services/Signal.h"

#include <QString>

#include <functional>
#include <optional>

class ConversationLists;
class LumoraAPI;
class Notifier;

// What a watcher of one workspace takes from the application. The functions are read at each poll,
// so a change of language, setting, workspace or screen applies from the next one.
struct WatcherInputs {
  LumoraAPI* api = nullptr;     // not owned, outlives the watcher
  Notifier* notifier = nullptr; // not owned, outlives the watcher
  QString workspaceId;          // the workspace watched
  Signal<InboxEvent>* inboxEvents = nullptr;
  Signal<TeamEvent>* teamEvents = nullptr;
  std::function<bool()> workspaceOpen;        // `workspaceId` is still the open workspace
  std::function<double()> interval;           // seconds to the next poll
  std::function<bool()> notificationsAllowed; // by the platform and by the user's setting
  std::function<bool()> soundAllowed;         // the user's notification-sound setting
  std::function<Strings()> strings;
  std::function<std::optional<QString>()> userId;
  std::function<ConversationLists*()> lists; // the open workspace's lists, if any
  std::function<bool()> teamChat;            // the plan has team chat
  std::function<bool()> callCenter;          // the plan has the call center
  std::function<bool()> inFront;             // the application is in front
  // What is on screen while the application is in front, else none.
  std::function<std::optional<QString>()> conversationOnScreen;
  std::function<std::optional<QString>()> colleagueOnScreen;
};
