/*
 * Plays from memory: the audio sink pulls samples from a buffer after play() has returned, so both
 * are kept in a global until the next call.
 */
#include "App/ChimePlayer.h"

#include "Services/Chime.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>

#include <memory>

namespace {
struct Playing {
  QBuffer pcm;
  // Declared after pcm so that it is destroyed first, while the buffer it reads still exists.
  std::unique_ptr<QAudioSink> sink;
};
std::unique_ptr<Playing> g_current; // main thread only
} // namespace

namespace ChimePlayer {

void play() {
  g_current.reset(); // stops a chime still sounding
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull())
    return;
  QAudioFormat format;
  format.setSampleRate(44100);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format))
    return;
  auto p = std::make_unique<Playing>();
  p->pcm.setData(Chime::wav().mid(44)); // the samples after the WAV header
  if (!p->pcm.open(QIODevice::ReadOnly))
    return;
  p->sink = std::make_unique<QAudioSink>(device, format);
  p->sink->start(&p->pcm);
  // Moving the pointer leaves the buffer at the address the sink was given.
  g_current = std::move(p);
}

} // namespace ChimePlayer
