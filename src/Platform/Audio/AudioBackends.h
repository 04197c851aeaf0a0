#pragma once

// The voice-note recorder (GStreamer) and player (QtMultimedia) behind the interfaces the
// models use. The application calls install() once at start.
namespace AudioBackends {
// Initialises GStreamer and sets the VoiceCapture and AudioPlayback factories.
void install();
} // namespace AudioBackends
