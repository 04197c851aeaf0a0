#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

// The avatar's picture step, which needs Qt Gui: the centred square of the picture, at
// most 512 px a side, drawn on opaque white (transparent parts turn white) and encoded as
// JPEG at quality 88 from the pixels alone, so nothing of the file's metadata is kept.
namespace AvatarCodec {
std::optional<QByteArray> jpeg(const QImage& picture);
// The picture file at `path` (its orientation applied); none when it is no picture.
std::optional<QByteArray> jpegOfFile(const QString& path);
// Gives the application model this encoder.
void install();
} // namespace AvatarCodec
