/*
 * Keeps the installed factory in a function-local static, which exists from its first use whatever
 * the initialisation order.
 */
#include "Platform/AudioPlayback.h"

namespace {
AudioPlayback::Factory& factory() {
  static AudioPlayback::Factory f;
  return f;
}
} // namespace

void AudioPlayback::setFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<AudioPlayback> AudioPlayback::make() { return factory() ? factory()() : nullptr; }
