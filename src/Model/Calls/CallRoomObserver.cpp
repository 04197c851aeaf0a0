#include "Model/Calls/CallRoomObserver.h"

#include "Model/Calls/LiveCall.h"
#include "Services/Clock.h"

namespace {
template <class Step> void onMain(std::weak_ptr<LiveCall> weak, Step step) {
  postToMain([weak, step] {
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
  onMain(call_, [](LiveCall& call) { call.checkLeft(); });
}

void CallRoomObserver::connectionStateChanged(media::ConnectionState state, media::ConnectionState) {
  if (state != media::ConnectionState::disconnected)
    return;
  onMain(call_, [](LiveCall& call) { call.roomDisconnected(); });
}
