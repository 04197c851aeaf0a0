/*
 * Creates captures through one process-wide factory, and gives finish() a default that stops and
 * completes without waiting.
 */
#include "Platform/VoiceCapture.h"

namespace {
VoiceCapture::Factory& factory() {
  static VoiceCapture::Factory f;
  return f;
}
} // namespace

void VoiceCapture::setFactory(Factory f) { factory() = std::move(f); }

std::unique_ptr<VoiceCapture> VoiceCapture::make() { return factory() ? factory()() : nullptr; }

QCoro::Task<void> VoiceCapture::finish() {
  stop();
  co_return;
}
