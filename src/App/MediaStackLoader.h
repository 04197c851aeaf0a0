#pragma once

#include "Platform/Media/MediaStack.h"

#include <QString>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

class QObject;
class QPluginLoader;

// Loads the media plugin (Vantik.Media beside the program) the first time the media are wanted and
// hands out what it makes. Without the plugin the program runs on: calls report that no media
// service is available, voice notes neither record nor play, the chime stays silent.
class MediaStackLoader {
public:
  // `path`: the plugin's file; empty: the one installed beside this program.
  explicit MediaStackLoader(QString path = {});
  ~MediaStackLoader();

  // Loads the plugin on the first call; nullptr when it cannot (the reason in error()). While
  // preload() is under way it waits for that load instead of making another.
  MediaStack* stack();
  // Maps the plugin's library and what it links (GStreamer, Qt Multimedia) on a worker thread, so
  // that the first stack() on this thread only takes the plugin's instance; `ready` runs on this
  // thread once it has (at once on a later call, when the stack is there already).
  void preload(std::function<void()> ready = {});
  bool loaded() const { return stack_ != nullptr; }
  QString error() const { return error_; }

  // The calls' platform: rooms once the plugin is loaded, none (unavailable) without it.
  std::unique_ptr<media::MediaPlatform> platform();
  // Sets the VoiceCapture and AudioPlayback factories to the plugin's.
  void installAudio();
  void playChime();

  static QString besideProgram();

private:
  class Host;
  class Platform;
  void preloaded();

  QString path_;
  bool tried_ = false;
  bool audioInstalled_ = false;
  MediaStack* stack_ = nullptr;
  std::unique_ptr<Host> host_;
  std::unique_ptr<QPluginLoader> plugin_;
  // Where the worker's end is handed to this thread; gone with the loader, and with it what it was to run.
  std::unique_ptr<QObject> here_;
  std::thread worker_;
  std::vector<std::function<void()>> whenReady_;
  QString error_;
};
