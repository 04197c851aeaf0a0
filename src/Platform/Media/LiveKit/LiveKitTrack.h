#pragma once

#include "Platform/Media/MediaRoom.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSize>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

typedef struct _GstSample GstSample;
class LiveKitTrack;

// Where a video track's pictures go: GStreamer's streaming threads push decoded (or captured)
// I420 pictures; the newest one is handed to the track on the main thread, which gives it to
// every QVideoSink it feeds (a VideoOutput's). Pictures are converted only while a sink
// watches; older pictures that were not shown yet are dropped.
class FrameHub : public std::enable_shared_from_this<FrameHub> {
public:
  // Any thread. Takes nothing: the caller keeps its sample.
  void push(GstSample* sample);
  qint64 framesSeen() const { return seen_.load(); }
  void setWatched(bool watched) { watched_.store(watched); }

  // Main thread: the newest picture not yet taken.
  std::optional<QVideoFrame> take();

private:
  friend class LiveKitTrack;
  std::atomic<qint64> seen_{0};
  std::atomic<bool> watched_{false};
  std::mutex mutex_;
  std::optional<QVideoFrame> latest_;
  bool posted_ = false;
  QPointer<LiveKitTrack> track_; // set before any push
};

// A track of the room as the views see it: a MediaTrack handle whose video pictures reach
// the QVideoSinks attached to it (VideoTrackOutput does that from QML).
class LiveKitTrack : public media::MediaTrack {
  Q_OBJECT
  Q_PROPERTY(QSize frameSize READ frameSize NOTIFY frameSizeChanged)

public:
  // A video track makes its own hub unless it is given the one its pictures already reach.
  LiveKitTrack(QString sid, media::TrackKind kind, std::shared_ptr<FrameHub> hub = nullptr, QObject* parent = nullptr);
  ~LiveKitTrack() override;

  // Video tracks only; none for audio.
  const std::shared_ptr<FrameHub>& hub() const { return hub_; }

  Q_INVOKABLE void addVideoSink(QVideoSink* sink);
  Q_INVOKABLE void removeVideoSink(QVideoSink* sink);
  int viewers() const { return int(sinks_.size()); }
  // The size, in pixels, a view shows the track at through `sink` (an empty size: unknown).
  // The track's view size is the largest of its sinks'.
  Q_INVOKABLE void setViewSize(QVideoSink* sink, QSize size);
  QSize viewSize() const { return viewSize_; }
  QSize frameSize() const { return frameSize_; }
  qint64 framesShown() const { return shown_; }

Q_SIGNALS:
  void frameSizeChanged();
  // The number of sinks went from zero to some or back (the room tells the server).
  void watchedChanged(bool watched);
  void viewSizeChanged(QSize size);

private:
  friend class FrameHub;
  void deliver();
  void sinkGone(QObject* sink);
  void updateViewSize();

  std::shared_ptr<FrameHub> hub_;
  QList<QPointer<QVideoSink>> sinks_;
  QHash<const QVideoSink*, QSize> sinkSizes_;
  QSize viewSize_;
  QSize frameSize_;
  qint64 shown_ = 0;
};
