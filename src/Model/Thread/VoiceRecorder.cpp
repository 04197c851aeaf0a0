#include "VoiceRecorder.h"

#include "Platform/VoiceCapture.h"
#include "Services/Clock.h"
#include "Services/Paths.h"

#include <QFile>
#include <QPointer>
#include <QUuid>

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

QCoro::Task<void> VoiceRecorder::start() {
  if (isRecording_ || starting_)
    co_return;
  const int generation = ++attempt_;
  QPointer<VoiceRecorder> self(this);
  std::unique_ptr<VoiceCapture> capture = VoiceCapture::make();
  if (!capture)
    throw Error(Failure::failed);
  starting_ = true;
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
    auto asking = capture->requestAccess();
    const bool granted = co_await std::move(asking);
    if (!granted)
      throw Error(Failure::denied);
    // A cancel or a newer start came while the prompt was up: no recording.
    if (!self || attempt_ != generation || isRecording_)
      co_return;
    break;
  }
  }

  const QString path = Paths::tempFolder() + QStringLiteral("/voice-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".m4a");
  capture->prepare(path); // throws the framework's error unchanged
  VoiceCapture* running = capture.get();
  capture_ = std::move(capture);
  url_ = path;
  // The file gets sound only once the device delivers it (a cold audio stack takes about a
  // second): the recording counts from then, not from the click.
  auto recording = running->record(kLimit);
  const bool started = co_await std::move(recording);
  if (!self || attempt_ != generation)
    co_return; // cancelled meanwhile: cancel() already dropped the capture and the file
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
    const double seconds = std::min(self->started_.msecsTo(Clock::shared().now()) / 1000.0, kLimit);
    self->setElapsed(seconds);
    if (seconds >= kLimit && self->onLimit)
      self->onLimit();
  }
}

std::optional<VoiceRecorder::Recording> VoiceRecorder::stop() {
  if (!isRecording_ || !capture_ || url_.isEmpty())
    return std::nullopt;
  const double duration = started_.msecsTo(Clock::shared().now()) / 1000.0;
  capture_->stop();
  const QString path = url_;
  finish();
  QFile file(path);
  std::optional<QByteArray> bytes;
  if (file.open(QIODevice::ReadOnly))
    bytes = file.readAll();
  file.close();
  QFile::remove(path);
  if (!bytes)
    return std::nullopt;
  return Recording{*bytes, std::min(duration, kLimit)};
}

void VoiceRecorder::cancel() {
  ++attempt_;
  if (capture_)
    capture_->stop();
  if (!url_.isEmpty())
    QFile::remove(url_);
  finish();
}

void VoiceRecorder::finish() {
  if (timer_) {
    timer_->requestStop();
    timer_.reset();
  }
  capture_.reset();
  url_.clear();
  setRecording(false);
}
