#include "Core/Api/Records/CallSession.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(CallSession)
VANTIK_DEFINE_RECORD(QueueEntry)
VANTIK_DEFINE_RECORD(CallInvitation)

bool CallSession::isSpam() const {
  if (!metadata || !metadata->isObject())
    return false;
  // The presence of a marker counts, not its truth: false, 0 and "" mark the call too.
  const std::optional<JSONValue> spam = metadata->lookup(u"spam");
  return spam && !spam->isNull();
}

bool QueueEntry::isVideo() const {
  if (channel == QLatin1StringView("video"))
    return true;
  return callSession && callSession->callType == QLatin1StringView("video");
}
