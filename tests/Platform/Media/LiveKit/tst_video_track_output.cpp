// A call's video reaches a view's VideoOutput through VideoTrackOutput, loaded from the app's
// QML modules: pictures while the output shows the track, none left behind when it stops,
// and the track counts its viewers (adaptive stream asks the server by that count).
#include "Platform/Media/LiveKit/Gst.h"
#include "Platform/Media/LiveKit/LiveKitTrack.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QVideoSink>

#include <gst/gst.h>

namespace {

// One I420 picture of one shade, as the decoding branches hand them over.
GstSample* picture(int width, int height, quint8 luma) {
  const gsize ySize = gsize(width) * gsize(height);
  const gsize cSize = gsize((width + 1) / 2) * gsize((height + 1) / 2);
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, ySize + 2 * cSize, nullptr);
  gst_buffer_memset(buffer, 0, luma, ySize);
  gst_buffer_memset(buffer, ySize, 128, 2 * cSize);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "I420", "width", G_TYPE_INT, width,
                                      "height", G_TYPE_INT, height, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
  GstSample* sample = gst_sample_new(buffer, caps, nullptr, nullptr);
  gst_buffer_unref(buffer);
  gst_caps_unref(caps);
  return sample;
}

void push(LiveKitTrack& track, int width, int height) {
  GstSample* sample = picture(width, height, 200);
  track.hub()->push(sample);
  gst_sample_unref(sample);
}

} // namespace

class TestVideoTrackOutput : public QObject {
  Q_OBJECT

  QQmlEngine* engine = nullptr;

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    lkgst::ensureInitialised();
    engine = new QQmlEngine(this);
    viewtest::prepareEngine(*engine);
  }

  void picturesReachTheVideoOutput() {
    viewtest::WarningTrap trap;
    QQmlComponent component(engine);
    component.setData(R"(
      import QtQuick
      import QtMultimedia
      import Vantik.Media
      Item {
        property alias track: output.track
        property alias sink: view.videoSink
        VideoOutput { id: view; width: 320; height: 180 }
        VideoTrackOutput { id: output; videoSink: view.videoSink }
      }
    )",
                      QUrl(QStringLiteral("qrc:/test/Video.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* sink = root->property("sink").value<QVideoSink*>();
    QVERIFY(sink);

    LiveKitTrack track(QStringLiteral("TR_video"), media::TrackKind::video);
    QSignalSpy watched(&track, &LiveKitTrack::watchedChanged);
    // Unwatched pictures are not converted.
    push(track, 64, 48);
    QTest::qWait(50);
    QVERIFY(!sink->videoFrame().isValid());

    root->setProperty("track", QVariant::fromValue<QObject*>(&track));
    QCOMPARE(track.viewers(), 1);
    QCOMPARE(watched.size(), 1);
    QCOMPARE(watched.first().first().toBool(), true);
    push(track, 64, 48);
    QVERIFY(QTest::qWaitFor([&] { return sink->videoFrame().isValid(); }, 5000));
    QCOMPARE(sink->videoSize(), QSize(64, 48));
    QCOMPARE(track.frameSize(), QSize(64, 48));
    // A new size on the same track follows.
    push(track, 128, 72);
    QVERIFY(QTest::qWaitFor([&] { return sink->videoSize() == QSize(128, 72); }, 5000));

    // No track: the output is emptied and the track has no viewer left.
    root->setProperty("track", QVariant::fromValue<QObject*>(nullptr));
    QVERIFY(!sink->videoFrame().isValid());
    QCOMPARE(track.viewers(), 0);
    QCOMPARE(watched.size(), 2);
    QCOMPARE(watched.last().first().toBool(), false);
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // The track's view size is the largest its views show it at (the room asks the server for
  // the simulcast layer that fits it); a view that goes away no longer counts.
  void theLargestViewSizeCounts() {
    QQmlComponent component(engine);
    component.setData(R"(
      import QtQuick
      import QtMultimedia
      import Vantik.Media
      Item {
        property alias track: small.track
        property alias bigTrack: big.track
        property alias bigSize: big.viewSize
        VideoOutput { id: smallView; width: 320; height: 180 }
        VideoOutput { id: bigView; width: 960; height: 540 }
        VideoTrackOutput { id: small; videoSink: smallView.videoSink; viewSize: Qt.size(smallView.width, smallView.height) }
        VideoTrackOutput { id: big; videoSink: bigView.videoSink; viewSize: Qt.size(bigView.width, bigView.height) }
      }
    )",
                      QUrl(QStringLiteral("qrc:/test/Sizes.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    LiveKitTrack track(QStringLiteral("TR_video"), media::TrackKind::video);
    QSignalSpy sizes(&track, &LiveKitTrack::viewSizeChanged);
    root->setProperty("track", QVariant::fromValue<QObject*>(&track));
    QCOMPARE(track.viewSize(), QSize(320, 180));
    root->setProperty("bigTrack", QVariant::fromValue<QObject*>(&track));
    QCOMPARE(track.viewSize(), QSize(960, 540));
    root->setProperty("bigSize", QSize(640, 360));
    QCOMPARE(track.viewSize(), QSize(640, 360));
    root->setProperty("bigTrack", QVariant::fromValue<QObject*>(nullptr));
    QCOMPARE(track.viewSize(), QSize(320, 180));
    root->setProperty("track", QVariant::fromValue<QObject*>(nullptr));
    QCOMPARE(track.viewSize(), QSize());
    QCOMPARE(sizes.size(), 5);
  }

  void anAudioTrackShowsNothing() {
    QQmlComponent component(engine);
    component.setData(R"(
      import QtQuick
      import QtMultimedia
      import Vantik.Media
      Item {
        property alias track: output.track
        VideoOutput { id: view }
        VideoTrackOutput { id: output; videoSink: view.videoSink }
      }
    )",
                      QUrl(QStringLiteral("qrc:/test/Audio.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    LiveKitTrack audio(QStringLiteral("TR_audio"), media::TrackKind::audio);
    root->setProperty("track", QVariant::fromValue<QObject*>(&audio));
    QCOMPARE(audio.viewers(), 0);
    QCOMPARE(root->property("track").value<QObject*>(), &audio);
  }
};

QTEST_MAIN(TestVideoTrackOutput)
#include "tst_video_track_output.moc"
