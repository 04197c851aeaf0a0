#pragma once

#include "Core/Localization/Strings.h"

#include <QString>

#include <optional>

class LumoraAPI;

// What the e-mail model takes from the application model: the API of the session, the open
// workspace, the current string tables and the signed-in user's address. Until an API and
// a workspace are given the model asks the backend nothing.
struct EmailInputs {
  LumoraAPI* api = nullptr;           // AppModel.api; not owned, outlives the model
  std::optional<QString> workspaceId; // AppModel.workspace's id; none while no workspace is open
  Strings strings;                    // AppModel.strings
  std::optional<QString> userEmail;   // AppModel.user's email: the mailbox's address when it reports none
  bool canAttachFiles = false;        // an owner or admin on a plan with the mailbox
};
