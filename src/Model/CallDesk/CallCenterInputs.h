#pragma once

#include "Core/Localization/Strings.h"

#include <QString>

#include <functional>
#include <optional>

class CallControl;
class CallQueueWatcher;
class LumoraAPI;
class Navigation;

// What the call desk takes from the application. Until an API and a workspace are given the
// desk asks the backend nothing; without a queue watcher its queue is empty.
struct CallCenterInputs {
  LumoraAPI* api = nullptr;           // not owned, outlives the model
  std::optional<QString> workspaceId; // none while no workspace is open
  QString userId;                     // the signed-in agent
  Strings strings{Language::en};
  // The open workspace's call-queue watcher, which polls the queue; the desk only reads and
  // kicks it. Not owned; the shell gives the new one when the workspace's watchers change.
  CallQueueWatcher* queue = nullptr;
  // The pending call the desk takes (clearing it) whenever it is set. Not owned.
  Navigation* navigation = nullptr;
  // The one running call. Not owned.
  CallControl* calls = nullptr;
  // Whether `workspaceId` is still the open workspace: answers of another are dropped.
  std::function<bool(const QString& workspaceId)> isCurrent;
  // The backend accepted a call of a workspace left meanwhile: it is ended there.
  std::function<void(const QString& workspaceId, const QString& callId)> abandonAccepted;
};
