#include "Platform/Media/LiveKit/VideoTrackOutput.h"

#include "Platform/Media/LiveKit/LiveKitTrack.h"

#include <QVideoFrame>

VideoTrackOutput::VideoTrackOutput(QObject* parent) : QObject(parent) {}

VideoTrackOutput::~VideoTrackOutput() { detach(); }

QObject* VideoTrackOutput::track() const { return trackObject_; }

void VideoTrackOutput::setTrack(QObject* track) {
  if (track == trackObject_)
    return;
  detach();
  trackObject_ = track;
  track_ = qobject_cast<LiveKitTrack*>(track);
  attach();
  Q_EMIT trackChanged();
}

void VideoTrackOutput::setVideoSink(QVideoSink* sink) {
  if (sink == sink_)
    return;
  detach();
  sink_ = sink;
  attach();
  Q_EMIT videoSinkChanged();
}

void VideoTrackOutput::setViewSize(QSize size) {
  if (size == viewSize_)
    return;
  viewSize_ = size;
  if (track_ && sink_)
    track_->setViewSize(sink_, size);
  Q_EMIT viewSizeChanged();
}

void VideoTrackOutput::detach() {
  if (track_ && sink_)
    track_->removeVideoSink(sink_);
  if (sink_)
    sink_->setVideoFrame(QVideoFrame()); // no picture of the track left behind
}

void VideoTrackOutput::attach() {
  if (track_ && sink_ && track_->isVideo()) {
    track_->setViewSize(sink_, viewSize_);
    track_->addVideoSink(sink_);
  }
}
