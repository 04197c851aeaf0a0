#pragma once

#include "Platform/Media/LiveKit/MediaBranches.h"
#include "Platform/Media/MediaRoom.h"

#include <QStringList>

// The media platform of the Linux build: rooms of our LiveKit client, and the capture
// permission as Linux has it: a device counts as allowed when it exists and opens (there is
// no system prompt to ask).
class LiveKitPlatform final : public media::MediaPlatform {
public:
  struct Settings {
    MediaDevices devices;
    QStringList localAddresses; // the ICE addresses; empty: RoomUrl::iceAddresses of the room
  };

  LiveKitPlatform();
  explicit LiveKitPlatform(Settings settings);

  std::shared_ptr<media::MediaRoom> createRoom() override;
  QCoro::Task<bool> captureAllowed(media::TrackKind kind) override;
  void prepare() override;

  // Blocking: opens the device briefly (a worker thread runs it for captureAllowed).
  static bool deviceOpens(const QString& description, QString* why = nullptr);

private:
  Settings settings_;
};
