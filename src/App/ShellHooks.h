#pragma once

class AppCommands;
class AppFrame;
class AppModel;

// Hands the shell's views the frame's window, call and update operations; cleared again when
// the returned guard goes, before the model and the frame do.
class ShellHooks {
public:
  ShellHooks(AppModel& app, AppFrame& frame, AppCommands& commands);
  ~ShellHooks();
  ShellHooks(const ShellHooks&) = delete;
  ShellHooks& operator=(const ShellHooks&) = delete;
};
