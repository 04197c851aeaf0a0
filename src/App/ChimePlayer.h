#pragma once

// Plays the generated chime through the default audio output. A new chime replaces one
// that is still sounding; without an audio device nothing happens.
namespace ChimePlayer {
void play();
} // namespace ChimePlayer
