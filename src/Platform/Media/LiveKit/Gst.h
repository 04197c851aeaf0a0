#pragma once

#include <QByteArray>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <gst/gst.h>

#include <memory>

// Small helpers around GStreamer's C API for the room client.
namespace lkgst {

// Initialises GStreamer once per process.
void ensureInitialised();

// Unreferences a GstObject (element, pad, bus) when it goes out of scope.
struct ObjectUnref {
  void operator()(gpointer p) const {
    if (p)
      gst_object_unref(p);
  }
};
template <class T> using Ref = std::unique_ptr<T, ObjectUnref>;

// A pipeline that is stopped (NULL state) before its last reference goes.
struct PipelineStop {
  void operator()(GstElement* p) const;
};
using Pipeline = std::unique_ptr<GstElement, PipelineStop>;

GstElement* make(const char* factory, const char* name = nullptr);
// A bin from a gst-launch description (the device settings of the platform), with ghost pads.
GstElement* binFrom(const QString& description, QString* error);
bool has(const char* factory);
// Loads the plugins a call uses and makes one element of each, once per process, on a
// low-priority thread: the first call's pipelines are then built without waiting for the
// plugins' code (and the DTLS certificate). `waitedFor`: a join is waiting for it, so it
// runs at normal priority from now on (a busy machine must not starve it).
void warmUp(bool waitedFor = false);
// Whether that has finished.
bool warmedUp();

// The text of a GError (and frees it).
QString takeError(GError* error);

// Runs `fn` on `context`'s thread unless the context is gone by then.
template <class F> void post(const QPointer<QObject>& context, F fn) {
  QObject* c = context.data();
  if (!c)
    return;
  QMetaObject::invokeMethod(
      c,
      [context, fn = std::move(fn)]() mutable {
        if (context)
          fn();
      },
      Qt::QueuedConnection);
}

} // namespace lkgst
