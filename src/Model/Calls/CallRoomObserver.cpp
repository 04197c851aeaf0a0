/*
 * Turns room events from the media client into steps on the LiveCall, each posted to the main
 * thread through onMain(). Track events only resync the tracks; a participant leaving or a
 * finished reconnect also runs checkLeft().
 */
#include "Model/Calls/CallRoomObserver.h"

#include "Model/Calls/LiveCall.h"
#include "Services/Clock.h"

namespace {
template <class Step> void onMain(std::weak_ptr<LiveCall> weak, Step step) {
  postToMain([weak, step] {
    // Locked only once the step runs on the main thread, so a queued event does not prolong the
    // call's life.
    if (auto call = weak.lock())
      step(*call);
  });
}
} // namespace

void CallRoomObserver::sync() {
  onMain(call_, [](LiveCall& call) { call.syncTracks(); });
}

void CallRoomObserver::participantDisconnected(const media::Participant&) {
  onMain(call_, [](LiveCall& call) {
    call.syncTracks();
    call.checkLeft();
  });
}

void CallRoomObserver::reconnected() {
  onMain(call_, [](LiveCall& call) {
    call.roomReconnecting(false);
    call.checkLeft();
  });
}

void CallRoomObserver::connectionStateChanged(media::ConnectionState state, media::ConnectionState) {
  switch (state) {
  case media::ConnectionState::disconnected:
    onMain(call_, [](LiveCall& call) { call.roomDisconnected(); });
    break;
  case media::ConnectionState::reconnecting:
    onMain(call_, [](LiveCall& call) { call.roomReconnecting(true); });
    break;
  case media::ConnectionState::connected:
    onMain(call_, [](LiveCall& call) { call.roomReconnecting(false); });
    break;
  default:
    break;
  }
}
