/*
 * Initialises GStreamer before the recorder's factory is set; each factory call makes a new object
 * that the caller owns.
 */
#include "Platform/Audio/AudioBackends.h"

#include "Platform/Audio/GstVoiceCapture.h"
#include "Platform/Audio/QtAudioPlayback.h"

#include <gst/gst.h>

namespace AudioBackends {

void install() {
  gst_init_check(nullptr, nullptr, nullptr);
  VoiceCapture::setFactory([] { return std::make_unique<GstVoiceCapture>(); });
  AudioPlayback::setFactory([] { return std::make_unique<QtAudioPlayback>(); });
}

} // namespace AudioBackends
