/*
 * Connects the shell's actions to the application's model, frame and commands by installing one
 * set of callbacks. They hold references, so all three objects must outlive this one, whose
 * destructor installs an empty set in their place.
 */
#include "App/ShellHooks.h"

#include "App/AppCommands.h"
#include "App/AppFrame.h"
#include "Features/Shell/ShellActions.h"
#include "Model/App/AppModel.h"
#include "Platform/SystemSettings.h"

ShellHooks::ShellHooks(AppModel& app, AppFrame& frame, AppCommands& commands) {
  ShellActions::Hooks hooks;
  hooks.showSettings = [&commands] { commands.showSettings(); };
  hooks.openCall = [&app](const QString& callSessionId, bool answer) {
    app.navigation()->openCall(callSessionId, answer);
  };
  hooks.rejectRinging = [&app] { return app.calls()->rejectRinging(); };
  hooks.joinHandedCall = [&app] { return app.calls()->joinHandedCall(); };
  // Left unset when updates cannot be checked for, so the hook's presence tells whether the action
  // exists.
  if (commands.canCheckForUpdates())
    hooks.checkForUpdates = [&commands] { commands.checkForUpdates(); };
  // The desktop's notification settings where we know its settings program; else not offered.
  SystemSettings* settings = SystemSettings::shared();
  if (settings && settings->canOpen(SystemSettings::Pane::notifications))
    hooks.openNotificationSettings = [] {
      // Fetched again at each call, since the shared object may have changed or gone since
      // installation.
      SystemSettings* now = SystemSettings::shared();
      return now && now->open(SystemSettings::Pane::notifications);
    };
  hooks.quit = [&frame] { frame.quit(); };
  hooks.contentShown = [&frame] { frame.contentShown(); };
  ShellActions::install(std::move(hooks));
}

ShellHooks::~ShellHooks() { ShellActions::install({}); }
