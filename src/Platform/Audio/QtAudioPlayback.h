/*
 * Declares the in-memory player; as a QObject it can be the context of the player's signals and of
 * its own timers.
 */
#pragma once

#include "Platform/AudioPlayback.h"

#include <QObject>

#include <memory>

class QAudioOutput;
class QBuffer;
class QMediaPlayer;

// A clip played from memory through QtMultimedia (QMediaPlayer over a QBuffer).
class QtAudioPlayback final : public QObject, public AudioPlayback {
  Q_OBJECT
public:
  QtAudioPlayback();
  ~QtAudioPlayback() override;

  QCoro::Task<double> load(QByteArray bytes, QString mimeType) override;
  void play() override;
  void pause() override;
  bool isPlaying() const override;
  double currentTime() const override;
  void setCurrentTime(double seconds) override;

private:
  // Members are destroyed from the last to the first: the player goes before the output and the
  // buffer it points to.
  std::unique_ptr<QBuffer> buffer_;
  std::unique_ptr<QAudioOutput> output_;
  std::unique_ptr<QMediaPlayer> player_;
};
