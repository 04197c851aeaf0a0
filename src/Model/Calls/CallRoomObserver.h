#pragma once

#include "Platform/Media/MediaRoom.h"

#include <memory>

class LiveCall;

// Receives a call's room events, on whatever thread the media client reports them, and
// hands each to the call as a main-thread step. It holds the call weakly: a call that is
// gone is not kept alive and its events are dropped.
class CallRoomObserver final : public media::MediaRoomObserver {
public:
  explicit CallRoomObserver(std::weak_ptr<LiveCall> call) : call_(std::move(call)) {}

  void participantConnected(const media::Participant&) override { sync(); }
  void participantDisconnected(const media::Participant&) override;
  void trackSubscribed(const media::Participant&, const media::TrackPublication&) override { sync(); }
  void trackUnsubscribed(const media::Participant&, const media::TrackPublication&) override { sync(); }
  void localTrackPublished(const media::TrackPublication&) override { sync(); }
  void localTrackUnpublished(const media::TrackPublication&) override { sync(); }
  void trackMutedChanged(const media::Participant&, const media::TrackPublication&, bool) override { sync(); }
  void reconnected() override;
  void connectionStateChanged(media::ConnectionState state, media::ConnectionState old) override;

private:
  void sync();

  // Never reassigned, so copying it from another thread is safe.
  const std::weak_ptr<LiveCall> call_;
};
