#pragma once

#include "Core/Localization/Strings.h"

#include <QString>

#include <functional>
#include <optional>

class LumoraAPI;

// What the contacts model takes from the application: the API of the session, the open
// workspace, the current string tables and the way to the inbox. Until an API and a workspace
// are given the model asks the backend nothing.
struct ContactsInputs {
  LumoraAPI* api = nullptr;           // not owned, outlives the model
  std::optional<QString> workspaceId; // none while no workspace is open
  Strings strings;
  // Opens a conversation in the inbox (the route changes when it is not the inbox already).
  std::function<void(const QString& conversationId)> openConversation;
  // Whether the workspace's plan offers call recordings (asked afresh at every call).
  std::function<bool()> callRecordings;
  // Puts a text on the system clipboard, replacing what was there.
  std::function<void(const QString& text)> clipboard;
};
