/*
 * Turns the media room's states and failures into text. An error's description prefers the message
 * it was given and falls back to a fixed text for its kind; what() serves that same description as
 * UTF-8 for code that catches std::exception.
 */
#include "Platform/Media/MediaRoom.h"

namespace media {

QString connectionStateName(ConnectionState state) {
  switch (state) {
  case ConnectionState::disconnected:
    return QStringLiteral("disconnected");
  case ConnectionState::connecting:
    return QStringLiteral("connecting");
  case ConnectionState::reconnecting:
    return QStringLiteral("reconnecting");
  case ConnectionState::connected:
    return QStringLiteral("connected");
  case ConnectionState::disconnecting:
    return QStringLiteral("disconnecting");
  }
  // Reached only by a value outside the enumerators.
  return {};
}

MediaTrack::MediaTrack(QString sid, TrackKind kind, QObject* parent)
    : QObject(parent), sid_(std::move(sid)), kind_(kind) {}

MediaTrack::~MediaTrack() = default;

QString MediaRoomError::kindText() const {
  switch (kind) {
  case Kind::connect:
    return QStringLiteral("could not connect to the media room");
  case Kind::timedOut:
    return QStringLiteral("the media room did not answer in time");
  case Kind::notAllowed:
    return QStringLiteral("the media room refused the access");
  case Kind::publish:
    return QStringLiteral("the media room refused the track");
  case Kind::device:
    return QStringLiteral("the capture device failed");
  case Kind::disconnected:
    return QStringLiteral("the media room connection was lost");
  case Kind::internal:
    return QStringLiteral("the media client failed");
  }
  return {};
}

// An empty message counts as none, so nullopt and "" both give the kind's text.
QString MediaRoomError::description() const { return message && !message->isEmpty() ? *message : kindText(); }

const char* MediaRoomError::what() const noexcept {
  // Kept in the mutable member because the returned pointer must outlive this call; another what()
  // on the same object may invalidate it.
  what_ = description().toUtf8();
  return what_.constData();
}

} // namespace media
