#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVideoSink>
#include <QtQml/qqmlregistration.h>

class LiveKitTrack;

// Shows a room's video track in a VideoOutput: VideoTrackOutput { track: call.remoteVideoTrack;
// videoSink: output.videoSink }. A track that is not one of our room's video tracks (or none)
// leaves the output empty.
class VideoTrackOutput : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QObject* track READ track WRITE setTrack NOTIFY trackChanged)
  Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
  // The size the view shows the picture at, in device pixels: a simulcast publisher's layer
  // that fits it is asked for (viewSize: Qt.size(output.width * Screen.devicePixelRatio, ...)).
  Q_PROPERTY(QSize viewSize READ viewSize WRITE setViewSize NOTIFY viewSizeChanged)

public:
  explicit VideoTrackOutput(QObject* parent = nullptr);
  ~VideoTrackOutput() override;

  QObject* track() const;
  void setTrack(QObject* track);
  QVideoSink* videoSink() const { return sink_; }
  void setVideoSink(QVideoSink* sink);
  QSize viewSize() const { return viewSize_; }
  void setViewSize(QSize size);

Q_SIGNALS:
  void trackChanged();
  void videoSinkChanged();
  void viewSizeChanged();

private:
  void detach();
  void attach();

  QPointer<LiveKitTrack> track_;
  QPointer<QObject> trackObject_;
  QPointer<QVideoSink> sink_;
  QSize viewSize_;
};
