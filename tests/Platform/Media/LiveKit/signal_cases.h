#pragma once

#include "Platform/Media/LiveKit/SignalMessages.h"

#include <QByteArray>
#include <QList>

#include <optional>

// The signalling cases the codec test runs: each value with its protobuf JSON, which
// @livekit/protocol turns into the bytes to compare with.
namespace signalcases {

struct RequestCase {
  const char* name;
  livekit::SignalRequest value;
  QByteArray json;
};

struct ResponseCase {
  const char* name;
  QByteArray json;
  std::optional<livekit::SignalResponse> expected; // none: unreadable
};

QList<RequestCase> requests();
QList<ResponseCase> responses();

} // namespace signalcases
