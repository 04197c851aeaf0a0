#pragma once

#include <QByteArray>

// The application's own two-tone alert, synthesised as a complete WAV file.
// Playing it is the audio layer's job (ChimePlayer, in the media plugin).
namespace Chime {
const QByteArray& wav();
} // namespace Chime
