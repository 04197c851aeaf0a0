/*
 * Carries video pictures from GStreamer's threads to the sinks on the main thread. push converts a
 * sample and stores it in the hub, then queues one deliver call, which takes the newest picture
 * and hands it to the sinks. The hub's mutex guards the stored picture, the pending mark and the
 * link to the track; the sink list and sizes belong to the track's own thread. Adding and removing
 * sinks switches conversion on and off and emits the signals the room listens to.
 */
#include "Platform/Media/LiveKit/LiveKitTrack.h"

#include <algorithm>

#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>

namespace {

// A picture of the sample as a QVideoFrame (I420 copied plane by plane); none when the
// sample is not the I420 the branches produce.
std::optional<QVideoFrame> frameOf(GstSample* sample) {
  // Caps and buffer are borrowed from the sample, so neither is released here.
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstVideoInfo info;
  if (!caps || !buffer || !gst_video_info_from_caps(&info, caps) ||
      GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_I420)
    return std::nullopt;
  GstVideoFrame in;
  if (!gst_video_frame_map(&in, &info, buffer, GST_MAP_READ))
    return std::nullopt;
  const int width = GST_VIDEO_INFO_WIDTH(&info);
  const int height = GST_VIDEO_INFO_HEIGHT(&info);
  QVideoFrame out(QVideoFrameFormat(QSize(width, height), QVideoFrameFormat::Format_YUV420P));
  if (!out.map(QVideoFrame::WriteOnly)) {
    gst_video_frame_unmap(&in);
    return std::nullopt;
  }
  for (int plane = 0; plane < 3 && plane < out.planeCount(); ++plane) {
    // Chroma planes are half size, rounded up: a 641x361 picture has 321x181 chroma samples, and
    // plain halving would lose the last row and column.
    const int rows = plane == 0 ? height : (height + 1) / 2;
    const int bytes = plane == 0 ? width : (width + 1) / 2;
    const auto* src = static_cast<const uchar*>(GST_VIDEO_FRAME_PLANE_DATA(&in, plane));
    const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&in, plane);
    uchar* dst = out.bits(plane);
    const int dstStride = out.bytesPerLine(plane);
    // Copied row by row because the two sides may pad their rows differently.
    for (int row = 0; row < rows; ++row)
      std::memcpy(dst + qsizetype(row) * dstStride, src + qsizetype(row) * srcStride,
                  std::size_t(qMin(bytes, dstStride)));
  }
  out.unmap();
  gst_video_frame_unmap(&in);
  // GStreamer counts in nanoseconds and QVideoFrame in microseconds: 40000000 becomes 40000.
  if (GST_BUFFER_PTS_IS_VALID(buffer))
    out.setStartTime(qint64(GST_BUFFER_PTS(buffer) / 1000));
  return out;
}

} // namespace

void FrameHub::push(GstSample* sample) {
  ++seen_;
  if (!watched_.load())
    return;
  // Converted before the lock is taken, so the main thread's take does not wait for the copying.
  std::optional<QVideoFrame> frame = frameOf(sample);
  if (!frame)
    return;
  // Posting under the lock: the track cannot go away in between (its destructor takes it).
  std::lock_guard lock(mutex_);
  latest_ = std::move(frame);
  if (posted_ || !track_)
    return; // the one pending delivery takes this picture
  // Three pushes before the main thread gets round to it cause one delivery, with the third
  // picture.
  posted_ = true;
  QPointer<LiveKitTrack> track = track_;
  QMetaObject::invokeMethod(
      track.data(),
      [track] {
        if (track)
          track->deliver();
      },
      Qt::QueuedConnection);
}

std::optional<QVideoFrame> FrameHub::take() {
  std::lock_guard lock(mutex_);
  // Cleared under the same lock that empties latest_, so the next push queues a delivery of its
  // own.
  posted_ = false;
  return std::exchange(latest_, std::nullopt);
}

LiveKitTrack::LiveKitTrack(QString sid, media::TrackKind kind, std::shared_ptr<FrameHub> hub, QObject* parent)
    : media::MediaTrack(std::move(sid), kind, parent) {
  // Audio gets no hub, and the sink, size and delivery methods rest on that to do nothing.
  if (kind != media::TrackKind::video)
    return;
  hub_ = hub ? std::move(hub) : std::make_shared<FrameHub>();
  std::lock_guard lock(hub_->mutex_);
  hub_->track_ = this;
}

LiveKitTrack::~LiveKitTrack() {
  if (!hub_)
    return;
  hub_->setWatched(false);
  std::lock_guard lock(hub_->mutex_);
  hub_->track_ = nullptr;
}

void LiveKitTrack::addVideoSink(QVideoSink* sink) {
  if (!sink || !hub_)
    return;
  for (const QPointer<QVideoSink>& s : std::as_const(sinks_))
    if (s == sink)
      return;
  sinks_.append(sink);
  connect(sink, &QObject::destroyed, this, &LiveKitTrack::sinkGone);
  hub_->setWatched(true);
  // A size set before its sink was attached starts to count here, ahead of watchedChanged, so
  // listeners read the current view size.
  updateViewSize();
  if (sinks_.size() == 1)
    Q_EMIT watchedChanged(true);
}

// A null sink just clears out entries whose sink has been destroyed, which is how sinkGone uses
// it.
void LiveKitTrack::removeVideoSink(QVideoSink* sink) {
  const qsizetype before = sinks_.size();
  sinks_.removeIf([sink](const QPointer<QVideoSink>& s) { return !s || s == sink; });
  if (sink)
    disconnect(sink, &QObject::destroyed, this, &LiveKitTrack::sinkGone);
  // Sizes of sinks that are gone (destroyed ones included) no longer count.
  for (auto it = sinkSizes_.begin(); it != sinkSizes_.end();) {
    const bool kept = std::any_of(sinks_.cbegin(), sinks_.cend(),
                                  [&](const QPointer<QVideoSink>& s) { return s.data() == it.key(); });
    it = kept ? std::next(it) : sinkSizes_.erase(it);
  }
  updateViewSize();
  // Only the step from some sinks to none is signalled. Having had a sink also means hub_ is set,
  // since addVideoSink refuses without one.
  if (before > 0 && sinks_.isEmpty()) {
    hub_->setWatched(false);
    Q_EMIT watchedChanged(false);
  }
}

void LiveKitTrack::setViewSize(QVideoSink* sink, QSize size) {
  if (!sink || !hub_)
    return;
  if (size.isEmpty())
    sinkSizes_.remove(sink);
  else
    sinkSizes_.insert(sink, size);
  updateViewSize();
}

void LiveKitTrack::updateViewSize() {
  // Width and height grow separately: views of 640x360 and 360x640 give 640x640. With no attached
  // size the result stays invalid.
  QSize largest;
  for (auto it = sinkSizes_.cbegin(); it != sinkSizes_.cend(); ++it) {
    const bool attached = std::any_of(sinks_.cbegin(), sinks_.cend(),
                                      [&](const QPointer<QVideoSink>& s) { return s.data() == it.key(); });
    if (attached)
      largest = largest.expandedTo(it.value());
  }
  if (largest == viewSize_)
    return;
  viewSize_ = largest;
  Q_EMIT viewSizeChanged(largest);
}

// A sink being destroyed: its QPointer is already cleared.
void LiveKitTrack::sinkGone(QObject*) { removeVideoSink(nullptr); }

void LiveKitTrack::deliver() {
  if (!hub_)
    return;
  std::optional<QVideoFrame> frame = hub_->take();
  if (!frame)
    return;
  ++shown_;
  // Announced before the sinks get the picture, so views can adapt to the new size first.
  if (frame->size() != frameSize_) {
    frameSize_ = frame->size();
    Q_EMIT frameSizeChanged();
  }
  for (const QPointer<QVideoSink>& s : std::as_const(sinks_))
    if (s)
      s->setVideoFrame(*frame);
}
