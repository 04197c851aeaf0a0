#pragma once

#include "Platform/AudioPlayback.h"
#include "Platform/Media/MediaRoom.h"
#include "Platform/VoiceCapture.h"

#include <QSslConfiguration>
#include <QString>
#include <QtPlugin>

#include <memory>

class Clock;

// The call media (GStreamer, Qt Multimedia and what they bring) live in a plugin of their own, so
// that a launch maps none of their libraries. The program loads it when the media are first wanted
// and reaches it through MediaStack; the plugin reaches the program's services through MediaHost.
// Both are virtual calls only: the plugin links no code of the program.

// What the plugin takes from the program that loaded it.
class MediaHost {
public:
  virtual ~MediaHost() = default;
  // From any thread.
  virtual void log(const QString& line) = 0;
  virtual Clock& clock() = 0;
  // The TLS configuration of the API (its extra certificate authorities), for the rooms' signalling.
  virtual QSslConfiguration tlsConfiguration() = 0;
};

// What the plugin gives. start() comes first; start(nullptr) when the host goes (the plugin stays
// loaded). Every object it makes lives on the main thread.
class MediaStack {
public:
  virtual ~MediaStack() = default;
  virtual void start(MediaHost* host) = 0;
  virtual std::unique_ptr<media::MediaPlatform> createPlatform() = 0;
  virtual std::unique_ptr<VoiceCapture> createVoiceCapture() = 0;
  virtual std::unique_ptr<AudioPlayback> createAudioPlayback() = 0;
  virtual void playChime() = 0;
};

#define VantikMediaStack_iid "app.vantik.MediaStack/1"
Q_DECLARE_INTERFACE(MediaStack, VantikMediaStack_iid)
