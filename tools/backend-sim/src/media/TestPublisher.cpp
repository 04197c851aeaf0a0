/*
 * Runs a GStreamer pipeline with an audio and a video test branch, each ending in an appsink whose
 * RTP packets go to a Forwarder. The constructor builds and starts it, and onSample hands packets
 * on from then on. Key frame requests go the other way, from the video forwarder up to the
 * encoder. If the pipeline cannot be built, pipeline_ stays null and the object does nothing.
 */
#include "media/TestPublisher.h"

#include "media/Forwarder.h"

#include <QDebug>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

namespace sim::media {

// Shares ownership of the forwarders, because the appsink callbacks hold only raw pointers to
// them.
struct TestPublisher::Sinks {
  std::shared_ptr<Forwarder> audio;
  std::shared_ptr<Forwarder> video;
  GstElement* videoSink = nullptr;
};

namespace {
// Runs on a GStreamer streaming thread. The pulled sample is owned here while the buffer is only
// borrowed from it, so the sample is released after forward() returns.
GstFlowReturn onSample(GstAppSink* sink, gpointer data) {
  GstSample* sample = gst_app_sink_pull_sample(sink);
  if (!sample)
    return GST_FLOW_OK;
  if (GstBuffer* b = gst_sample_get_buffer(sample))
    static_cast<Forwarder*>(data)->forward(b);
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}
} // namespace

TestPublisher::TestPublisher(std::shared_ptr<Forwarder> audio, std::shared_ptr<Forwarder> video, double toneHz,
                             int width, int height, QObject* parent)
    : QObject(parent), sinks_(std::make_unique<Sinks>()) {
  sinks_->audio = std::move(audio);
  sinks_->video = std::move(video);
  const QString desc =
      QStringLiteral("audiotestsrc is-live=true wave=sine volume=0.5 freq=%1 ! audio/x-raw,rate=48000,channels=2 ! "
                     "audioconvert ! opusenc bitrate=64000 frame-size=20 ! rtpopuspay pt=%2 mtu=1200 ! "
                     "appsink name=audio sync=false emit-signals=false "
                     "videotestsrc is-live=true pattern=smpte horizontal-speed=4 ! "
                     "video/x-raw,width=%3,height=%4,framerate=30/1 ! "
                     "videoconvert ! vp8enc deadline=1 cpu-used=8 target-bitrate=1500000 keyframe-max-dist=60 "
                     "error-resilient=partitions ! rtpvp8pay pt=%5 mtu=1200 picture-id-mode=15-bit ! "
                     "appsink name=video sync=false emit-signals=false")
          .arg(toneHz)
          .arg(kAudioPayload)
          .arg(width)
          .arg(height)
          .arg(kVideoPayload);
  GError* err = nullptr;
  pipeline_ = gst_parse_launch(desc.toUtf8().constData(), &err);
  // gst_parse_launch can return a partly built pipeline together with an error, so either sign
  // counts as failure and the partial pipeline is released.
  if (!pipeline_ || err) {
    qWarning().noquote() << "media: test participant:" << (err ? err->message : "no pipeline");
    g_clear_error(&err);
    if (pipeline_)
      gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    return;
  }
  GstAppSinkCallbacks cb{};
  cb.new_sample = onSample;
  GstElement* a = gst_bin_get_by_name(GST_BIN(pipeline_), "audio");
  GstElement* v = gst_bin_get_by_name(GST_BIN(pipeline_), "video");
  gst_app_sink_set_callbacks(GST_APP_SINK(a), &cb, sinks_->audio.get(), nullptr);
  gst_app_sink_set_callbacks(GST_APP_SINK(v), &cb, sinks_->video.get(), nullptr);
  // The reference from gst_bin_get_by_name is kept for the video sink and dropped in the
  // destructor; the audio one is released at once.
  sinks_->videoSink = v;
  gst_object_unref(a);
  // The request may come on another thread while the participant goes: it keeps its own reference.
  std::shared_ptr<GstElement> videoSink(GST_ELEMENT(gst_object_ref(v)), [](GstElement* e) { gst_object_unref(e); });
  sinks_->video->setKeyFrameRequester([videoSink] {
    // An upstream event pushed on a sink pad goes to its peer, and so back through the payloader
    // to vp8enc. The push takes over the event and its structure, which leaves only the pad to
    // release.
    GstPad* pad = gst_element_get_static_pad(videoSink.get(), "sink");
    GstStructure* s = gst_structure_new("GstForceKeyUnit", "all-headers", G_TYPE_BOOLEAN, TRUE, nullptr);
    gst_pad_push_event(pad, gst_event_new_custom(GST_EVENT_CUSTOM_UPSTREAM, s));
    gst_object_unref(pad);
  });
  gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

TestPublisher::~TestPublisher() {
  if (!pipeline_)
    return;
  // The order matters: the requester goes first so the forwarder stops asking, then the NULL state
  // ends the streaming threads that call onSample, and only then are the elements released. The
  // forwarders in sinks_ outlive all of this.
  sinks_->video->setKeyFrameRequester({});
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(sinks_->videoSink);
  gst_object_unref(pipeline_);
}

} // namespace sim::media
