#pragma once

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// One microphone recording into a file: AAC at 44.1 kHz, mono, in an MPEG-4 container. The
// media framework behind it is installed by the application (the models link none).
class VoiceCapture {
public:
  enum class Access { authorized, undetermined, denied };

  virtual ~VoiceCapture() = default;

  // Whether the microphone may be used now. On Linux: a capture device exists and opens.
  virtual Access access() const = 0;
  // Asks the user; true when access was granted.
  virtual QCoro::Task<bool> requestAccess() = 0;
  // Sets up a recording into `path`; throws the framework's error when it cannot.
  virtual void prepare(const QString& path) = 0;
  // Starts recording and resolves once sound reaches the file, false when it will not
  // start (or was stopped before). Stops by itself after `maxSeconds` of sound.
  virtual QCoro::Task<bool> record(double maxSeconds) = 0;
  // Ends the recording at once; the file may be left unfinished (an abandoned note).
  virtual void stop() = 0;
  // Ends the recording and resolves once the file is finished (or will not be), without
  // blocking the thread: the container's index is written when the end of the stream reaches
  // the file. The capture must stay alive until it resolves.
  virtual QCoro::Task<void> finish();

  using Factory = std::function<std::unique_ptr<VoiceCapture>()>;
  static void setFactory(Factory factory);
  // A new capture, or nullptr while no framework is installed.
  static std::unique_ptr<VoiceCapture> make();
};
