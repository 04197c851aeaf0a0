#pragma once

#include "Services/StopToken.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class VoiceCapture;

// Records one voice note at a time from the microphone into a temporary AAC file and hands
// the finished recording back as bytes with its duration. Asks for the microphone the first
// time, stops at 300 s and tells how long it has been recording (every 0.25 s, on the
// shared clock). Each conversation and the team chat own one. Main thread only.
class VoiceRecorder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("owned by a composer's model")
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
  // A stopped recording is being finished; no new one starts meanwhile.
  Q_PROPERTY(bool isStopping READ isStopping NOTIFY isStoppingChanged)

public:
  static constexpr double kLimit = 300;
  static constexpr double kTick = 0.25;

  enum class Failure { denied, failed };
  struct Error : std::exception {
    explicit Error(Failure f) : failure(f) {}
    Failure failure;
    const char* what() const noexcept override {
      return failure == Failure::denied ? "microphone access denied" : "the recorder would not start";
    }
  };

  struct Recording {
    QByteArray data;
    double duration = 0; // seconds, at most 300
  };

  explicit VoiceRecorder(QObject* parent = nullptr);
  ~VoiceRecorder() override;

  bool isRecording() const { return isRecording_; }
  double elapsed() const { return elapsed_; }
  bool isStopping() const { return stopping_; }

  // Asks for the microphone when needed, then records. Returns at once while a recording
  // runs, starts or is being finished. Throws Error (denied, failed) or the framework's own error. A cancel()
  // while it waits for permission or for sound makes it return without recording.
  QCoro::Task<void> start();
  // Ends the recording at once (isRecording turns false) and resolves once the file is
  // finished: its bytes and duration, or nothing (not recording, cancelled meanwhile,
  // unreadable file). The temporary file is gone afterwards. Never blocks the thread.
  QCoro::Task<std::optional<Recording>> stop();
  // Abandons the recording, one being finished, or a start still waiting.
  Q_INVOKABLE void cancel();

  int attempt() const { return attempt_; }
  // The file of the running recording (tests).
  QString file() const { return url_; }

signals:
  void isRecordingChanged();
  void elapsedChanged();
  void isStoppingChanged();
  // On every tick once 300 s are reached, until the owner stops or cancels.
  void limitReached();

private:
  static QCoro::Task<void> ticks(QPointer<VoiceRecorder> self, StopToken stop);
  void finish();
  void setRecording(bool on);
  void setElapsed(double seconds);
  void setStopping(bool on);

  bool isRecording_ = false;
  double elapsed_ = 0;
  bool starting_ = false;
  bool stopping_ = false;
  std::unique_ptr<VoiceCapture> capture_;
  QString url_;
  QDateTime started_;
  std::optional<StopSource> timer_;
  int attempt_ = 0;
};
