#pragma once

#include "Core/Localization/Strings.h"

#include <QString>

#include <functional>
#include <optional>

class Clock;
class LumoraAPI;

// What the analytics model takes from the application. Until an API, a workspace and the
// plan's permission are given the model asks the backend nothing.
struct AnalyticsInputs {
  LumoraAPI* api = nullptr;           // not owned, outlives the model
  std::optional<QString> workspaceId; // none while no workspace is open
  bool analyticsAllowed = false;      // the plan's web-analytics gate
  Strings strings;                    // the interface language's tables, for failure texts
  Clock* clock = nullptr;             // nullptr: the shared clock
  std::function<void()> reloadPlan;   // the application model reloads the workspace plan
};
