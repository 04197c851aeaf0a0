/*
 * Runs a recording through start(), ticks and stop() as coroutines around a VoiceCapture that
 * writes to a temporary file. attempt_ ties them together: start() and cancel() raise it, and a
 * coroutine that finds it changed after an await gives up without touching the newer state. While
 * recording, capture_, url_ and timer_ belong to the recorder; stop() takes the capture and the
 * path into its own frame, and finish() clears the members for both stop() and cancel().
 */
#include "VoiceRecorder.h"

#include "Platform/VoiceCapture.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Paths.h"

#include <QFile>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <algorithm>

VoiceRecorder::VoiceRecorder(QObject* parent) : QObject(parent), started_(Clock::shared().now()) {}

VoiceRecorder::~VoiceRecorder() { cancel(); }

void VoiceRecorder::setRecording(bool on) {
  if (isRecording_ == on)
    return;
  isRecording_ = on;
  emit isRecordingChanged();
}

void VoiceRecorder::setElapsed(double seconds) {
  if (elapsed_ == seconds)
    return;
  elapsed_ = seconds;
  emit elapsedChanged();
}

void VoiceRecorder::setStopping(bool on) {
  if (stopping_ == on)
    return;
  stopping_ = on;
  emit isStoppingChanged();
}

QCoro::Task<void> VoiceRecorder::start() {
  if (isRecording_ || starting_ || stopping_)
    co_return;
  const int generation = ++attempt_;
  QPointer<VoiceRecorder> self(this);
  std::unique_ptr<VoiceCapture> capture = VoiceCapture::make();
  if (!capture)
    throw Error(Failure::failed);
  starting_ = true;
  // Clears starting_ on every way out, exceptions included; otherwise one refused permission would
  // block all later starts. The QPointer covers a recorder destroyed before this frame ends.
  struct Done {
    QPointer<VoiceRecorder> self;
    ~Done() {
      if (self)
        self->starting_ = false;
    }
  } done{self};

  switch (capture->access()) {
  case VoiceCapture::Access::authorized:
    break;
  case VoiceCapture::Access::denied:
    throw Error(Failure::denied);
  case VoiceCapture::Access::undetermined: {
    auto asking = guarded(self, capture->requestAccess());
    const bool granted = co_await std::move(asking);
    if (!granted)
      throw Error(Failure::denied);
    // A cancel or a newer start came while the prompt was up: no recording.
    if (attempt_ != generation || isRecording_)
      co_return;
    break;
  }
  }

  const QString path = Paths::tempFolder() + QStringLiteral("/voice-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");
  // A throw here leaves capture_ and url_ untouched, because both are set only afterwards.
  capture->prepare(path); // throws the framework's error unchanged
  // Ownership moves to the member so that cancel() can reach the capture during the wait; the raw
  // pointer serves only to make the call.
  VoiceCapture* running = capture.get();
  capture_ = std::move(capture);
  url_ = path;
  // The file gets sound only once the device delivers it (a cold audio stack takes about a
  // second): the recording counts from then, not from the click.
  auto recording = guarded(self, running->record(kLimit));
  const bool started = co_await std::move(recording);
  if (attempt_ != generation)
    co_return; // cancelled meanwhile: cancel() already dropped the capture and the file
  // No sound arrived, so the capture is dropped before its file is removed, and the recorder is
  // ready for another try.
  if (!started) {
    capture_.reset();
    QFile::remove(url_);
    url_.clear();
    throw Error(Failure::failed);
  }
  started_ = Clock::shared().now();
  setElapsed(0);
  setRecording(true);
  timer_.emplace();
  ticks(self, timer_->token());
}

QCoro::Task<void> VoiceRecorder::ticks(QPointer<VoiceRecorder> self, StopToken stop) {
  for (;;) {
    auto waiting = Clock::shared().sleep(kTick, stop);
    const bool due = co_await std::move(waiting);
    if (!due || !self || stop.stopRequested() || !self->isRecording_)
      co_return;
    // Capped because a tick can come late: 300.2 s is told as 300, which also triggers the limit
    // below.
    const double seconds = std::min(self->started_.msecsTo(Clock::shared().now()) / 1000.0, kLimit);
    self->setElapsed(seconds);
    if (seconds >= kLimit)
      emit self->limitReached();
  }
}

namespace {
// Removes the note's temporary file however the stop ends.
struct RemovedAtEnd {
  QString path;
  ~RemovedAtEnd() { QFile::remove(path); }
};

std::optional<QByteArray> readAll(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return std::nullopt;
  QByteArray bytes = file.readAll();
  // readAll() returns whatever it got before an error, so without this check a truncated note
  // would pass as whole. An empty file yields empty bytes, not nullopt.
  if (file.error() != QFileDevice::NoError)
    return std::nullopt;
  return bytes;
}

QCoro::Task<std::optional<QByteArray>> readOnWorker(QString path) {
  // The worker's lambda holds its own copy of the path and touches no recorder state.
  QFuture<std::optional<QByteArray>> reading = QtConcurrent::run([path] { return readAll(path); });
  co_return co_await reading;
}
} // namespace

QCoro::Task<std::optional<VoiceRecorder::Recording>> VoiceRecorder::stop() {
  if (!isRecording_ || !capture_ || url_.isEmpty())
    co_return std::nullopt;
  // Measured before the awaits, so the time spent finishing the file is not counted as sound.
  const double duration = std::min(started_.msecsTo(Clock::shared().now()) / 1000.0, kLimit);
  const int generation = attempt_;
  // The capture lives in this frame until its file is finished, whatever happens to us.
  std::unique_ptr<VoiceCapture> capture = std::move(capture_);
  // Takes its copy of the path before finish() clears url_. The capture was moved out above for
  // the same reason: finish() would destroy it with the file unfinished.
  const RemovedAtEnd file{url_};
  finish();
  setStopping(true);
  QPointer<VoiceRecorder> self(this);

  auto finishing = guarded(self, capture->finish());
  co_await std::move(finishing);
  // The capture is released before its file is read.
  capture.reset();
  if (attempt_ != generation)
    co_return std::nullopt; // cancelled meanwhile: cancel() left the stopping state already
  auto reading = guarded(self, readOnWorker(file.path));
  const std::optional<QByteArray> bytes = co_await std::move(reading);
  if (attempt_ != generation)
    co_return std::nullopt;
  setStopping(false);
  if (!bytes)
    co_return std::nullopt;
  co_return Recording{*bytes, duration};
}

// Raising attempt_ comes first, so that every waiting start() or stop() sees it. While a stop is
// under way capture_ and url_ are already empty, and the file is removed by the frame of stop()
// instead.
void VoiceRecorder::cancel() {
  ++attempt_;
  if (capture_)
    capture_->stop();
  if (!url_.isEmpty())
    QFile::remove(url_);
  finish();
  setStopping(false);
}

// Leaves elapsed_ as it was; the next successful start() resets it. Clearing url_ keeps a later
// cancel() from removing a file that stop() still has to read.
void VoiceRecorder::finish() {
  if (timer_) {
    timer_->requestStop();
    timer_.reset();
  }
  capture_.reset();
  url_.clear();
  setRecording(false);
}
