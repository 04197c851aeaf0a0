/*
 * Wraps the GStreamer C calls the room client needs: one-time initialisation, element creation,
 * error texts and the release of pipelines. Most of the state serves the warm-up, where two
 * threads create elements ahead of the first call and atomics tell other threads how far they are.
 */
#include "Platform/Media/LiveKit/Gst.h"

#include <QList>
#include <QPointer>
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
  // An element must be in the NULL state before its last reference goes; this also ends its
  // streaming threads.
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
std::atomic<int> warming{0}; // threads still at work
std::atomic<bool> started{false};
std::atomic<bool> urgent{false};
// Finished threads delete themselves, which clears their QPointer here.
QList<QPointer<QThread>> threads; // main thread only

// Makes one element of each factory (and drops it), on a thread of its own: the pool may be
// busy with the application's work.
void makeOnce(QList<const char*> factories) {
  QThread* thread = QThread::create([factories] {
    // A new element carries a floating reference; sinking it first makes the unref a proper
    // release. A factory that is not installed gives null and is skipped.
    for (const char* factory : factories)
      if (GstElement* e = gst_element_factory_make(factory, nullptr))
        gst_object_unref(gst_object_ref_sink(e));
    warming.fetch_sub(1);
  });
  QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  threads.append(thread);
  thread->start(urgent.load() ? QThread::NormalPriority : QThread::LowestPriority);
}
} // namespace

bool warmedUp() { return started.load() && warming.load() == 0; }

void warmUp(bool waitedFor) {
  // Only the first urgent call raises the running threads. Threads started later read the flag in
  // makeOnce() and begin at normal priority.
  if (waitedFor && !urgent.exchange(true))
    for (const QPointer<QThread>& t : std::as_const(threads))
      if (t)
        t->setPriority(QThread::NormalPriority);
  static std::once_flag once;
  std::call_once(once, [] {
    ensureInitialised();
    // One for each makeOnce() call below. It is set before `started` and before the threads run,
    // so warmedUp() cannot see zero too early; a third thread would need a 3 here.
    warming.store(2);
    started.store(true);
    // The DTLS certificate (an RSA key made when the first DTLS element is) beside the
    // plugins' code: neither waits for the other.
    makeOnce({"dtlsdec"});
    makeOnce({"webrtcbin",     "rtpbin",       "nicesrc",      "nicesink",     "dtlssrtpdec", "dtlssrtpenc",
              "srtpdec",       "srtpenc",      "rtpopuspay",   "rtpopusdepay", "opusenc",     "opusdec",
              "rtpvp8pay",     "rtpvp8depay",  "vp8enc",       "vp8dec",       "audiomixer",  "audioconvert",
              "audioresample", "audiotestsrc", "videoconvert", "videoscale",   "videorate",   "webrtcechoprobe",
              "webrtcdsp",     "pulsesrc",     "pulsesink",    "valve",        "queue",       "appsrc",
              "appsink",       "fakesink"});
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
    // The parser can return a partly built bin along with an error; it is dropped, so callers get
    // either a whole bin or null.
    if (bin)
      gst_object_unref(bin);
    return nullptr;
  }
  return bin;
}

} // namespace lkgst
