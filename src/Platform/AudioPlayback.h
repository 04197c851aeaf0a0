#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// One audio clip played from memory. The media framework behind it is installed by the
// application (the models link none). Main thread only.
class AudioPlayback {
public:
  virtual ~AudioPlayback() = default;

  // Reads the bytes; resolves with the clip's length in seconds. Throws when the bytes are
  // no audio the framework can play.
  virtual QCoro::Task<double> load(QByteArray bytes, QString mimeType) = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual bool isPlaying() const = 0;
  virtual double currentTime() const = 0;
  virtual void setCurrentTime(double seconds) = 0;

  // The end was reached (called on the main thread, from the event loop).
  std::function<void()> onFinished;

  using Factory = std::function<std::unique_ptr<AudioPlayback>()>;
  static void setFactory(Factory factory);
  // A new player, or nullptr while no framework is installed.
  static std::unique_ptr<AudioPlayback> make();
};
