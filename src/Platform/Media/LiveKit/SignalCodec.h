#pragma once

#include "Platform/Media/LiveKit/SignalMessages.h"
#include "livekit_signal.pb.h"

#include <cstring>

// Shared by the encoder and decoder of SignalMessages (nanopb's generated structures).
namespace livekit::codec {

// Copies a text into a fixed field; false when it does not fit.
bool put(char* out, std::size_t size, const QString& text);
bool put(char* out, std::size_t size, const QByteArray& bytes);

// A fixed field's text (bounded by its size even without a terminator).
template <std::size_t N> QString text(const char (&in)[N]) { return QString::fromUtf8(in, qsizetype(strnlen(in, N))); }

} // namespace livekit::codec
