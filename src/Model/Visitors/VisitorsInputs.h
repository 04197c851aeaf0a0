#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Localization/Strings.h"
#include "Services/Signal.h"

#include <QString>

#include <functional>
#include <optional>

class LumoraAPI;

// What the visitors model takes from the application. Until an API and a workspace are given
// the model asks the backend nothing.
struct VisitorsInputs {
  LumoraAPI* api = nullptr;           // not owned, outlives the model
  std::optional<QString> workspaceId; // none while no workspace is open
  Strings strings;
  // The realtime visitor events; each one asks for the list sooner. Not owned.
  Signal<JSONValue>* visitorEvents = nullptr;
  // Whether the realtime client should carry visitor events (while the model runs).
  std::function<void(bool)> wantVisitors;
  // The sidebar's count of visitors online.
  std::function<void(int)> reportOnline;
  // Whether `workspaceId` is still the open workspace: answers of another are dropped.
  std::function<bool(const QString& workspaceId)> isCurrent;
  // Opens a conversation in the inbox (the route changes when it is not the inbox already).
  std::function<void(const QString& conversationId)> openConversation;
  // Puts a text on the system clipboard; without one nothing is copied.
  std::function<void(const QString&)> clipboard;
};
