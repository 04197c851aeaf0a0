#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Image decoding and re-encoding, which needs Qt Gui and so lives in the UI library.
namespace ImageCodec {
// A decoded picture, or a null image when the bytes are not one (orientation applied).
QImage decode(const QByteArray& bytes);
// The first image re-encoded as JPEG at quality 85. The writer carries no metadata over,
// so location data never leaves the machine.
std::optional<QByteArray> jpeg(const QByteArray& bytes);
// Gives SendableFile its JPEG encoder; the application calls it once at start.
void install();
} // namespace ImageCodec
