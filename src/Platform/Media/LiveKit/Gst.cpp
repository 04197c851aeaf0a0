#include "Platform/Media/LiveKit/Gst.h"

#include <QThread>

#include <atomic>

#include <mutex>

namespace lkgst {

void ensureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (!gst_is_initialized())
      gst_init(nullptr, nullptr);
  });
}

void PipelineStop::operator()(GstElement* p) const {
  if (!p)
    return;
  gst_element_set_state(p, GST_STATE_NULL);
  gst_object_unref(p);
}

GstElement* make(const char* factory, const char* name) { return gst_element_factory_make(factory, name); }

bool has(const char* factory) {
  GstElementFactory* f = gst_element_factory_find(factory);
  if (!f)
    return false;
  gst_object_unref(f);
  return true;
}

namespace {
std::atomic<bool> warm{false};
}

bool warmedUp() { return warm.load(); }

void warmUp() {
  static std::once_flag once;
  std::call_once(once, [] {
    ensureInitialised();
    // Its own thread: the pool may be busy with the application's work, and a launch must not
    // wait for this.
    QThread* thread = QThread::create([] {
      for (const char* factory :
           {"webrtcbin",     "rtpbin",       "nicesrc",      "nicesink",     "dtlssrtpdec", "dtlssrtpenc",
            "srtpdec",       "srtpenc",      "rtpopuspay",   "rtpopusdepay", "opusenc",     "opusdec",
            "rtpvp8pay",     "rtpvp8depay",  "vp8enc",       "vp8dec",       "audiomixer",  "audioconvert",
            "audioresample", "audiotestsrc", "videoconvert", "videoscale",   "videorate",   "webrtcechoprobe",
            "webrtcdsp",     "pulsesrc",     "pulsesink",    "valve",        "queue",       "appsrc",
            "appsink",       "fakesink"}) {
        if (GstElement* e = gst_element_factory_make(factory, nullptr))
          gst_object_unref(gst_object_ref_sink(e));
      }
      warm.store(true);
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start(QThread::LowestPriority);
  });
}

QString takeError(GError* error) {
  if (!error)
    return {};
  QString text = QString::fromUtf8(error->message);
  g_error_free(error);
  return text;
}

GstElement* binFrom(const QString& description, QString* error) {
  GError* err = nullptr;
  GstElement* bin = gst_parse_bin_from_description(description.toUtf8().constData(), TRUE, &err);
  if (err) {
    const QString why = takeError(err);
    if (error)
      *error = why;
    if (bin)
      gst_object_unref(bin);
    return nullptr;
  }
  return bin;
}

} // namespace lkgst
