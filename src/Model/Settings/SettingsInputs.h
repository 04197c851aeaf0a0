#pragma once

#include "Model/App/LiveState.h"
#include "Model/App/LocalCache.h"
#include "Model/App/PreferencesState.h"
#include "Model/App/SessionState.h"
#include "Model/App/WorkspaceState.h"
#include "Model/Watchers/EngagementService.h"

#include <QPointer>

class LumoraAPI;
class Notifier;

// What the settings panes take from the application: the parts they show and change, followed
// while the window is open. Until they are set the panes show nothing and ask nothing.
struct SettingsInputs {
  LumoraAPI* api = nullptr; // not owned, outlives the model
  QPointer<SessionState> session;
  QPointer<WorkspaceState> workspace;
  QPointer<LiveState> live; // the presence service of the open workspace
  QPointer<PreferencesState> preferences;
  QPointer<LocalCache> cache;
  QPointer<EngagementService> engagement; // the "settings" campaign
  Notifier* notifier = nullptr;           // not owned, outlives the model

  bool connected() const { return api && session && preferences; }
};
