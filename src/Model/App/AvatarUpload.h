#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

// Preparing a new avatar: the chosen picture becomes a JPEG of its centred square, at most
// 512 px a side, on white, at quality 0.88, made from the pixels alone so no metadata
// (camera, location) is uploaded. Decoding needs Qt Gui, so the application installs the
// encoder; without one every picture counts as unreadable.
namespace AvatarUpload {

enum class Error { unreadable, tooLarge };

struct Failure : std::exception {
  explicit Failure(Error e) : error(e) {}
  Error error;
  const char* what() const noexcept override {
    return error == Error::unreadable ? "the picture cannot be read" : "the picture is too large";
  }
};

constexpr int kMaxSide = 512;
constexpr int kQuality = 88;
// Prepared JPEGs above this size are refused.
constexpr qint64 kMaxBytes = 10 * 1024 * 1024;
inline const QString kFileName = QStringLiteral("avatar.jpg");
inline const QString kContentType = QStringLiteral("image/jpeg");

// The picture file at `path` as the avatar JPEG; none when it is no picture. May run on any
// thread.
using Encoder = std::function<std::optional<QByteArray>(const QString& path)>;
void setEncoder(Encoder encoder);
// The installed encoder's answer, on a worker thread; none without an encoder.
std::optional<QByteArray> encode(const QString& path);

} // namespace AvatarUpload
