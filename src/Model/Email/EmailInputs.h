#pragma once

#include "Core/Localization/Strings.h"

#include <QString>

#include <functional>
#include <memory>

#include <optional>

class LumoraAPI;
class LocalStore;

// What the e-mail model takes from the application model: the API of the session, the open
// workspace, the current string tables and the signed-in user's address. Until an API and
// a workspace are given the model asks the backend nothing.
struct EmailInputs {
  LumoraAPI* api = nullptr;           // AppModel.api; not owned, outlives the model
  std::optional<QString> workspaceId; // AppModel.workspace's id; none while no workspace is open
  Strings strings;                    // AppModel.strings
  std::optional<QString> userEmail;   // AppModel.user's email: the mailbox's address when it reports none
  bool canAttachFiles = false;        // an owner or admin on a plan with the mailbox
  // The local store of the user and workspace, where a reply waits until the server has it.
  std::function<std::shared_ptr<LocalStore>()> store;
};
