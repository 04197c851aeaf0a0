#pragma once

#include "Platform/VoiceCapture.h"

#include <memory>

typedef struct _GstElement GstElement;

// A voice note through GStreamer: the default PulseAudio source, converted to 44.1 kHz mono,
// AAC (voaacenc) in MP4. QtMultimedia's recorder on Qt 6.4 ignores the channel count and
// records stereo, hence a pipeline of our own. The recording counts from the first buffer
// of sound, so the second or so a cold audio stack needs is not cut from the note.
class GstVoiceCapture final : public VoiceCapture {
public:
  GstVoiceCapture();
  ~GstVoiceCapture() override;

  Access access() const override;
  QCoro::Task<bool> requestAccess() override;
  void prepare(const QString& path) override;
  QCoro::Task<bool> record(double maxSeconds) override;
  void stop() override;
  QCoro::Task<void> finish() override;

  struct State;

private:
  void teardown();
  GstElement* pipeline_ = nullptr;
  std::shared_ptr<State> state_;
};
