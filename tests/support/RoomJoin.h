#pragma once

#include "Platform/Media/MediaRoom.h"
#include "TestSupport.h"

#include <optional>

namespace testing {
// The room's refusal of a join, or none when it joined.
inline std::optional<media::MediaRoomError> joinFailure(media::MediaRoom& room, const QString& url,
                                                        const QString& token, media::ConnectOptions options = {}) {
  try {
    run(room.join(url, token, options, media::RoomOptions{}));
  } catch (const media::MediaRoomError& e) {
    return e;
  }
  return std::nullopt;
}
} // namespace testing
