#pragma once

#include "Platform/Media/MediaStack.h"

#include <QString>

#include <memory>

// Loads the media plugin (Vantik.Media beside the program) the first time the media are wanted and
// hands out what it makes. Without the plugin the program runs on: calls report that no media
// service is available, voice notes neither record nor play, the chime stays silent.
class MediaStackLoader {
public:
  // `path`: the plugin's file; empty: the one installed beside this program.
  explicit MediaStackLoader(QString path = {});
  ~MediaStackLoader();

  // Loads the plugin on the first call; nullptr when it cannot (the reason in error()).
  MediaStack* stack();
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
  QString path_;
  bool tried_ = false;
  bool audioInstalled_ = false;
  MediaStack* stack_ = nullptr;
  std::unique_ptr<Host> host_;
  QString error_;
};
