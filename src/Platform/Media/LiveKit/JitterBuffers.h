#pragma once

#include <QList>

#include <gst/gst.h>

#include <memory>

// The subscriber's jitter buffers, one per incoming stream, and how long each holds packets.
// Video asks for a lost packet again (NACK), so it waits long enough for the resend; its
// pictures are shown as they come, so that wait is not imposed on the sound. Audio starts
// short and gets more time whenever packets arrive too late to be played: a link's jitter,
// not a guess, sets what the voice waits.
class JitterBuffers {
public:
  static constexpr guint kAudioStartMs = 20;
  static constexpr guint kAudioMaxMs = 300;
  static constexpr guint kVideoMs = 200;

  // Follows the jitter buffers `webrtcbin`'s session makes from now on.
  explicit JitterBuffers(GstElement* webrtcbin);
  ~JitterBuffers();
  JitterBuffers(const JitterBuffers&) = delete;
  JitterBuffers& operator=(const JitterBuffers&) = delete;

  // Streaming thread: the stream that leaves webrtcbin by `pad` is video (or audio).
  void setKind(GstPad* pad, bool video);
  // Any thread, every so often: an audio buffer where packets came late since the last look
  // holds them longer from now on.
  void adapt();

  struct Stream {
    bool video = false;
    guint latencyMs = 0;
    quint64 late = 0; // packets that came after their time and were dropped
    quint64 lost = 0;
  };
  QList<Stream> streams() const;

  // The wait an audio buffer holding `latencyMs` moves to after `late` more packets came too
  // late: each stood for about one 20 ms voice packet past the wait.
  static guint nextAudioLatency(guint latencyMs, quint64 late);

  struct State;

private:
  std::shared_ptr<State> state_;
};
