#include "Platform/Audio/ChimePlayer.h"

#include "Services/Chime.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QMediaDevices>

#include <memory>

namespace {
struct Playing {
  QBuffer pcm;
  std::unique_ptr<QAudioSink> sink;
  ~Playing() {
    // Stopped before it goes: a sink destroyed while it feeds runs its queued feed on the
    // closed stream, and PulseAudio aborts the process.
    if (sink)
      sink->stop();
  }
};
std::unique_ptr<Playing> g_current; // main thread only
} // namespace

namespace ChimePlayer {

void play() {
  g_current.reset(); // stops a chime still sounding
  // The sound server's client goes with the application: a chime left for the program's
  // exit would be closed on a destroyed connection.
  static const bool released = (qAddPostRoutine([] { g_current.reset(); }), true);
  Q_UNUSED(released);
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
  g_current = std::move(p);
}

qint64 fed() { return g_current ? g_current->pcm.pos() : 0; }

} // namespace ChimePlayer
