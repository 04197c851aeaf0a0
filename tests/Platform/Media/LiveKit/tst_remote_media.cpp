// The playback of the call's remote audio (RemoteMedia) in a real GStreamer pipeline: a remote
// Opus stream linked into the mix is heard at the speaker, also when the machine is so busy
// that the mix's own silence comes later than the mix's first deadline.
#include "Platform/Media/LiveKit/MediaBranches.h"

#include <QCoreApplication>
#include <QTest>

#include <gst/gst.h>

#include <atomic>
#include <cstdlib>

namespace {

// The speaker: a clocked sink whose loud buffers are counted.
GstPadProbeReturn countLoud(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstBuffer* b = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (b && gst_buffer_map(b, &map, GST_MAP_READ)) {
    const auto* s = reinterpret_cast<const qint16*>(map.data);
    int peak = 0;
    for (gsize i = 0; i < map.size / 2; ++i)
      peak = std::max(peak, std::abs(int(s[i])));
    gst_buffer_unmap(b, &map);
    if (peak > 1000)
      ++*static_cast<std::atomic<int>*>(data);
  }
  return GST_PAD_PROBE_OK;
}

struct Hold {
  GstClockTime until = 0; // running time
  std::atomic<bool> released{false};
};

// Holds the first buffer until the pipeline's running time is the hold's: a machine too busy
// to run the source in time.
GstPadProbeReturn holdFirst(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  auto* hold = static_cast<Hold*>(data);
  GstElement* element = gst_pad_get_parent_element(pad);
  GstClock* clock = element ? gst_element_get_clock(element) : nullptr;
  if (clock) {
    GstClockID until = gst_clock_new_single_shot_id(clock, gst_element_get_base_time(element) + hold->until);
    gst_clock_id_wait(until, nullptr);
    gst_clock_id_unref(until);
    gst_object_unref(clock);
  }
  if (element)
    gst_object_unref(element);
  hold->released = true;
  return GST_PAD_PROBE_REMOVE;
}

// A remote voice in `pipeline`, as RTP the way webrtcbin hands it over (not linked yet).
GstElement* addRemoteVoice(GstElement* pipeline) {
  GError* err = nullptr;
  GstElement* remote = gst_parse_bin_from_description(
      "audiotestsrc is-live=true freq=660 volume=0.5 ! audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
      "opusenc frame-size=20 ! rtpopuspay pt=111",
      TRUE, &err);
  if (err) {
    qWarning("%s", err->message);
    g_error_free(err);
    if (remote)
      gst_object_unref(remote);
    return nullptr;
  }
  if (remote)
    gst_bin_add(GST_BIN(pipeline), remote);
  return remote;
}

// A remote voice in `pipeline` linked into `media`'s mix and started.
bool linkRemoteVoice(GstElement* pipeline, RemoteMedia& media) {
  GstElement* remote = addRemoteVoice(pipeline);
  if (!remote)
    return false;
  GstPad* rtp = gst_element_get_static_pad(remote, "src");
  media.link(rtp, false);
  gst_object_unref(rtp);
  return gst_element_sync_state_with_parent(remote);
}

// Holds the stream once, for `ms`, after `after` buffers: a machine that keeps the decoding
// thread from running for a while in the middle of a call.
struct Stall {
  int after = 0;
  int ms = 0;
  std::atomic<int> seen{0};
  std::atomic<bool> done{false};
};

GstPadProbeReturn stallOnce(GstPad*, GstPadProbeInfo*, gpointer data) {
  auto* stall = static_cast<Stall*>(data);
  if (++stall->seen == stall->after) {
    GstClock* clock = gst_system_clock_obtain();
    GstClockID until = gst_clock_new_single_shot_id(clock, gst_clock_get_time(clock) + stall->ms * GST_MSECOND);
    gst_clock_id_wait(until, nullptr);
    gst_clock_id_unref(until);
    gst_object_unref(clock);
    stall->done = true;
  }
  return GST_PAD_PROBE_OK;
}

// Calls `probe` with every buffer through `element`'s pad; takes the element's reference.
bool probeBuffers(GstElement* element, const char* pad, GstPadProbeCallback probe, gpointer data) {
  if (!element)
    return false;
  GstPad* p = gst_element_get_static_pad(element, pad);
  if (p) {
    gst_pad_add_probe(p, GST_PAD_PROBE_TYPE_BUFFER, probe, data, nullptr);
    gst_object_unref(p);
  }
  gst_object_unref(element);
  return p != nullptr;
}

GstElement* firstOfFactory(GstBin* bin, const char* factory) {
  GstIterator* it = gst_bin_iterate_recurse(bin);
  GValue item = G_VALUE_INIT;
  GstElement* found = nullptr;
  while (!found && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
    auto* e = GST_ELEMENT(g_value_get_object(&item));
    GstElementFactory* f = gst_element_get_factory(e);
    if (f && g_str_equal(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(f)), factory))
      found = GST_ELEMENT(gst_object_ref(e));
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(it);
  return found;
}

// The latest LATENCY event that went upstream through a pad, in ms (-1: none yet).
GstPadProbeReturn noteLatency(GstPad*, GstPadProbeInfo* info, gpointer data) {
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_LATENCY) {
    GstClockTime latency = 0;
    gst_event_parse_latency(event, &latency);
    *static_cast<std::atomic<double>*>(data) = double(latency) / 1e6;
  }
  return GST_PAD_PROBE_OK;
}

// What the room does with the bus's messages: latency messages (a new input, a jitter buffer
// that grew) recalculate the latency, and audio the mix dropped for coming late makes it wait
// longer.
void routeBus(GstElement* pipeline, RemoteMedia* media) {
  struct Route {
    GstBin* bin;
    RemoteMedia* media;
  };
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
  gst_bus_set_sync_handler(
      bus,
      [](GstBus*, GstMessage* msg, gpointer data) {
        auto* r = static_cast<Route*>(data);
        if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_LATENCY)
          QMetaObject::invokeMethod(QCoreApplication::instance(), [bin = r->bin] { gst_bin_recalculate_latency(bin); });
        else if (r->media->noteLate(msg))
          QMetaObject::invokeMethod(QCoreApplication::instance(), [m = r->media] { m->adapt(); });
        gst_message_unref(msg);
        return GST_BUS_DROP;
      },
      new Route{GST_BIN(pipeline), media}, [](gpointer p) { delete static_cast<Route*>(p); });
  gst_object_unref(bus);
}

// A speaker that plays in real time whatever it is handed, like a sound server's device: each
// buffer takes (a little less than) its duration, and once, after `stallAfter` buffers, the
// device stalls for `stallMs`. Notes how late, in running time, each buffer is played.
struct Device {
  int stallAfter = 0;
  int stallMs = 0;
  std::atomic<int> played{0};
  std::atomic<bool> stalled{false};
  std::atomic<double> lateMs{0};
};

void playOnDevice(GstElement* sink, GstBuffer* buffer, GstPad*, gpointer data) {
  auto* device = static_cast<Device*>(data);
  GstClock* clock = gst_element_get_clock(sink);
  if (clock && GST_BUFFER_PTS_IS_VALID(buffer))
    device->lateMs = double(gst_clock_get_time(clock) - gst_element_get_base_time(sink) - GST_BUFFER_PTS(buffer)) / 1e6;
  if (clock)
    gst_object_unref(clock);
  if (++device->played == device->stallAfter) {
    g_usleep(gulong(device->stallMs) * 1000);
    device->stalled = true;
  }
  if (GST_BUFFER_DURATION_IS_VALID(buffer))
    g_usleep(gulong(GST_BUFFER_DURATION(buffer) / GST_USECOND * 19 / 20));
}

} // namespace

class TestRemoteMedia : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() { gst_init(nullptr, nullptr); }

  void remoteAudioIsHeard_data() {
    QTest::addColumn<int>("silenceLateMs");
    QTest::newRow("in time") << 0;
    // Past the mix's first deadline (its slack): the mix must not end before the call.
    QTest::newRow("late") << 300;
  }

  void remoteAudioIsHeard() {
    QFETCH(int, silenceLateMs);
    GstElement* pipeline = gst_pipeline_new("remote-media");
    MediaDevices devices;
    devices.speaker = QStringLiteral("fakesink name=ear sync=true");
    RemoteMedia media(pipeline, devices, QStringLiteral("test-echo-probe"));
    QVERIFY(media.speakerPlaying());

    std::atomic<int> loud{0};
    QVERIFY(probeBuffers(gst_bin_get_by_name(GST_BIN(pipeline), "ear"), "sink", countLoud, &loud));

    Hold hold;
    hold.until = GstClockTime(silenceLateMs) * GST_MSECOND;
    hold.released = hold.until == 0;
    if (hold.until)
      QVERIFY(probeBuffers(firstOfFactory(GST_BIN(pipeline), "audiotestsrc"), "src", holdFirst, &hold));
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    // A remote voice arrives once the mix runs, as RTP the way webrtcbin hands it over.
    QVERIFY(QTest::qWaitFor([&] { return hold.released.load(); }, 20000));
    QVERIFY(linkRemoteVoice(pipeline, media));

    const bool heard = QTest::qWaitFor([&] { return loud.load() >= 20; }, 20000);
    const qint64 mixed = media.audioBuffers();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY2(heard, qPrintable(QStringLiteral("%1 loud buffers, %2 mixed").arg(loud.load()).arg(mixed)));
    QVERIFY(mixed > 0);
  }

  // The speaker plays what the mix hands it without waiting for its time, so the pipeline
  // reports no latency of its own; the branches upstream of the speaker are still told when
  // the voice is heard (the echo probe lines the canceller up with it, the mix learns the
  // deadline of every input).
  void aSpeakerThatDoesNotSyncStillTellsTheLatency() {
    GstElement* pipeline = gst_pipeline_new("remote-media-latency");
    MediaDevices devices;
    devices.speaker = QStringLiteral("fakesink name=ear sync=false");
    const QString probeName = QStringLiteral("test-echo-probe-latency");
    RemoteMedia media(pipeline, devices, probeName);
    routeBus(pipeline, &media);
    std::atomic<double> told{-1};
    {
      GstElement* probe = gst_bin_get_by_name(GST_BIN(pipeline), probeName.toUtf8().constData());
      QVERIFY(probe);
      GstPad* out = gst_element_get_static_pad(probe, "src");
      gst_pad_add_probe(out, GST_PAD_PROBE_TYPE_EVENT_UPSTREAM, noteLatency, &told, nullptr);
      gst_object_unref(out);
      gst_object_unref(probe);
    }
    std::atomic<int> loud{0};
    QVERIFY(probeBuffers(gst_bin_get_by_name(GST_BIN(pipeline), "ear"), "sink", countLoud, &loud));
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    QVERIFY(linkRemoteVoice(pipeline, media));
    const bool heard = QTest::qWaitFor([&] { return loud.load() >= 10; }, 20000);
    gst_bin_recalculate_latency(GST_BIN(pipeline));
    const double latency = told.load();
    const double wait = media.playbackWaitMs();
    const qint64 mixed = media.audioBuffers();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY2(heard, qPrintable(QStringLiteral("%1 loud, %2 mixed").arg(loud.load()).arg(mixed)));
    // At least the mix's own wait and the voice's encoding, as the speaker's input finds them.
    QVERIFY2(latency >= RemoteMedia::kMixStartMs + 20 && wait >= latency,
             qPrintable(QStringLiteral("told %1 ms, waits %2 ms").arg(latency).arg(wait)));
  }

  // A speaker that does not sync never catches up by itself: after the device stalled, the
  // mix would stay that much behind (and every voice that much later) for the rest of the
  // call. What comes later than it would have been played is dropped, and the voice is soon
  // heard on time again.
  void aStalledSpeakerCatchesUp() {
    GstElement* pipeline = gst_pipeline_new("remote-media-stalled-speaker");
    MediaDevices devices;
    devices.speaker = QStringLiteral("fakesink name=ear sync=false signal-handoffs=true");
    RemoteMedia media(pipeline, devices, QStringLiteral("test-echo-probe-stalled"));
    routeBus(pipeline, &media);
    Device device;
    device.stallAfter = 100; // a second into the call
    device.stallMs = 600;
    {
      GstElement* ear = gst_bin_get_by_name(GST_BIN(pipeline), "ear");
      QVERIFY(ear);
      g_signal_connect(ear, "handoff", G_CALLBACK(playOnDevice), &device);
      gst_object_unref(ear);
    }
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);
    QVERIFY(linkRemoteVoice(pipeline, media));

    const bool stalled = QTest::qWaitFor([&] { return device.stalled.load(); }, 20000);
    const int playedAtStall = device.played.load();
    // Played on time again: no later than the playback's own wait and a buffer or two.
    const bool caughtUp =
        QTest::qWaitFor([&] { return device.played.load() > playedAtStall + 20 && device.lateMs.load() < 250; }, 5000);
    const double late = device.lateMs.load();
    const qint64 drops = media.speakerDrops();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY(stalled);
    QVERIFY2(caughtUp, qPrintable(QStringLiteral("played %1 ms late, %2 dropped").arg(late).arg(drops)));
    QVERIFY(drops > 0);
  }

  // A voice held back on the way is partly dropped by the mix; the mix then waits longer for
  // it, and the voice goes on being heard.
  void aLateVoiceMakesTheMixWaitLonger() {
    GstElement* pipeline = gst_pipeline_new("remote-media-late");
    MediaDevices devices;
    devices.speaker = QStringLiteral("fakesink name=ear sync=true");
    RemoteMedia media(pipeline, devices, QStringLiteral("test-echo-probe-late"));
    QCOMPARE(media.mixWaitMs(), RemoteMedia::kMixStartMs);
    // The room routes the bus's QoS messages this way.
    struct Route {
      RemoteMedia* media;
      std::atomic<int> late{0};
    } route{&media};
    GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline));
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* msg, gpointer data) {
          auto* r = static_cast<Route*>(data);
          if (r->media->noteLate(msg)) {
            ++r->late;
            QMetaObject::invokeMethod(QCoreApplication::instance(), [m = r->media] { m->adapt(); });
          }
          gst_message_unref(msg);
          return GST_BUS_DROP;
        },
        &route, nullptr);
    gst_object_unref(bus);
    std::atomic<int> loud{0};
    QVERIFY(probeBuffers(gst_bin_get_by_name(GST_BIN(pipeline), "ear"), "sink", countLoud, &loud));
    QVERIFY(gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE);

    GstElement* remote = addRemoteVoice(pipeline);
    QVERIFY(remote);
    Stall stall;
    stall.after = 50; // a second into the call
    stall.ms = 200;
    GstPad* rtp = gst_element_get_static_pad(remote, "src");
    gst_pad_add_probe(rtp, GST_PAD_PROBE_TYPE_BUFFER, stallOnce, &stall, nullptr);
    media.link(rtp, false);
    gst_object_unref(rtp);
    gst_element_sync_state_with_parent(remote);

    // (A busy machine may make the mix wait longer before the stall already.)
    const bool stalled = QTest::qWaitFor([&] { return stall.done.load(); }, 20000);
    const bool longer = QTest::qWaitFor([&] { return media.mixWaitMs() > RemoteMedia::kMixStartMs; }, 20000);
    const int heardBefore = loud.load();
    const bool heardAfter = QTest::qWaitFor([&] { return loud.load() >= heardBefore + 20; }, 20000);
    const guint wait = media.mixWaitMs();
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    QVERIFY(stalled);
    QVERIFY2(longer, qPrintable(QStringLiteral("drops told %1").arg(route.late.load())));
    QVERIFY(wait <= RemoteMedia::kMixMaxMs);
    QVERIFY(heardAfter);
  }
};

QTEST_GUILESS_MAIN(TestRemoteMedia)
#include "tst_remote_media.moc"
