/*
 * Gives the loading program its media objects: start() installs the host's services and
 * initialises GStreamer, and each create method returns a new object the caller owns.
 */
#include "MediaPlugin.h"

#include "Platform/Audio/ChimePlayer.h"
#include "Platform/Audio/GstVoiceCapture.h"
#include "Platform/Audio/QtAudioPlayback.h"
#include "Platform/Media/LiveKit/LiveKitPlatform.h"
#include "Plugin/MediaHostServices.h"
#include "Services/Clock.h"

#include <gst/gst.h>

// The type registration of Vantik.Media, generated from the items' headers.
extern void qml_register_types_Vantik_Media();

MediaPlugin::MediaPlugin(QObject* parent) : QQmlEngineExtensionPlugin(parent) {
  // Keeps the registration linked in.
  volatile auto registration = &qml_register_types_Vantik_Media;
  // The volatile store cannot be optimised away, so the reference to the registration function
  // stays.
  Q_UNUSED(registration);
}

void MediaPlugin::start(MediaHost* host) {
  MediaHostServices::setHost(host);
  Clock::setShared(host ? &host->clock() : nullptr);
  // A null host only clears the pointers set above. Unlike gst_init(), gst_init_check() returns on
  // failure instead of ending the program.
  if (host)
    gst_init_check(nullptr, nullptr, nullptr);
}

std::unique_ptr<media::MediaPlatform> MediaPlugin::createPlatform() { return std::make_unique<LiveKitPlatform>(); }

std::unique_ptr<VoiceCapture> MediaPlugin::createVoiceCapture() { return std::make_unique<GstVoiceCapture>(); }

std::unique_ptr<AudioPlayback> MediaPlugin::createAudioPlayback() { return std::make_unique<QtAudioPlayback>(); }

void MediaPlugin::playChime() { ChimePlayer::play(); }
