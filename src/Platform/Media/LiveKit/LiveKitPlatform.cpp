/*
 * Makes rooms from the platform's device settings and answers whether a microphone or camera can
 * be used. There is no permission to query, so the answer comes from a short trial pipeline, run
 * on a worker thread while the caller's coroutine waits.
 */
#include "Platform/Media/LiveKit/LiveKitPlatform.h"

#include "Platform/Media/LiveKit/LiveKitRoom.h"

#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

namespace {
// A device that has not delivered anything by then counts as not opening.
constexpr GstClockTime kOpenWait = 3 * GST_SECOND;
} // namespace

LiveKitPlatform::LiveKitPlatform() : LiveKitPlatform(Settings{}) {}

LiveKitPlatform::LiveKitPlatform(Settings settings) : settings_(std::move(settings)) { lkgst::ensureInitialised(); }

void LiveKitPlatform::prepare() { lkgst::warmUp(); }

std::shared_ptr<media::MediaRoom> LiveKitPlatform::createRoom() {
  return std::make_shared<LiveKitRoom>(LiveKitRoom::Settings{settings_.devices, settings_.localAddresses});
}

QCoro::Task<bool> LiveKitPlatform::captureAllowed(media::TrackKind kind) {
  // Copied out of the settings, so the worker does not touch this object.
  const QString device = kind == media::TrackKind::video ? settings_.devices.camera : settings_.devices.microphone;
  QFuture<bool> checking = QtConcurrent::run([device] { return deviceOpens(device); });
  const bool allowed = co_await checking;
  co_return allowed;
}

bool LiveKitPlatform::deviceOpens(const QString& description, QString* why) {
  lkgst::ensureInitialised();
  // The device runs until its first buffer: it exists, opens and delivers.
  const QString launch = description + QStringLiteral(" ! fakesink name=out sync=false num-buffers=1");
  GError* err = nullptr;
  // Parsing can return both an error and a partial pipeline; the owner releases it on every return
  // path.
  lkgst::Pipeline pipeline(gst_parse_launch(launch.toUtf8().constData(), &err));
  if (err) {
    const QString text = lkgst::takeError(err);
    if (why)
      *why = text;
    return false;
  }
  if (!pipeline)
    return false;
  if (gst_element_set_state(pipeline.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (why)
      *why = QStringLiteral("the device could not be opened");
    return false;
  }
  // The sink ends the stream after one buffer, so EOS proves that the device delivered and an
  // error that it did not. With neither inside the wait, the pop returns null and the device
  // counts as silent.
  lkgst::Ref<GstBus> bus(gst_element_get_bus(pipeline.get()));
  GstMessage* msg =
      gst_bus_timed_pop_filtered(bus.get(), kOpenWait, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
  bool ok = false;
  if (msg) {
    if (GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS) {
      ok = true;
    } else {
      GError* e = nullptr;
      gst_message_parse_error(msg, &e, nullptr);
      const QString text = lkgst::takeError(e);
      if (why)
        *why = text;
    }
    gst_message_unref(msg);
  } else if (why) {
    *why = QStringLiteral("the device delivered nothing");
  }
  return ok;
}
