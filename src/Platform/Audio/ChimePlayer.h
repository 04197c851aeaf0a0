#pragma once

#include <QtGlobal>

// Plays the generated chime through the default audio output. A new chime replaces one
// that is still sounding; without an audio device nothing happens.
namespace ChimePlayer {
void play();
// How many bytes of the chime now sounding the output has taken so far.
qint64 fed();
} // namespace ChimePlayer
