#pragma once

#include <QObject>
#include <QPointer>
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

public:
  explicit VideoTrackOutput(QObject* parent = nullptr);
  ~VideoTrackOutput() override;

  QObject* track() const;
  void setTrack(QObject* track);
  QVideoSink* videoSink() const { return sink_; }
  void setVideoSink(QVideoSink* sink);

Q_SIGNALS:
  void trackChanged();
  void videoSinkChanged();

private:
  void detach();
  void attach();

  QPointer<LiveKitTrack> track_;
  QPointer<QObject> trackObject_;
  QPointer<QVideoSink> sink_;
};
