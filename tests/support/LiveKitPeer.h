#pragma once

// The other side of a media-room test: LiveKit's Node client (@livekit/rtc-node) run by
// tests/Platform/Media/LiveKit/visitor.mjs as a participant of a simulator room, and the
// private PulseAudio of the test (support/run-test --pulse): a tone played into the fake
// microphone, and what reaches the null sink recorded from its monitor. Header only; the
// tests that include it link GStreamer through vantik_media.

#include "Platform/Media/MediaRoom.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/prctl.h>
#include <vector>

namespace livekit_testing {

inline QString nodeModules() { return QStringLiteral(VANTIK_SOURCE_DIR "/.assets/node_modules"); }
inline bool canRunBrowser() {
  return QFile::exists(nodeModules() + QStringLiteral("/livekit-client/package.json")) &&
         !QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty() &&
         !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty();
}
inline bool canRunVisitor() {
  return QFile::exists(nodeModules() + QStringLiteral("/@livekit/rtc-node/package.json")) &&
         !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty();
}
// The addresses of the test's private network namespace (support/netns-run), or none.
inline QStringList namespaceAddresses() {
  return QString::fromLocal8Bit(qgetenv("VANTIK_NETNS_ADDRESSES")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// A tone's frequency from the median spacing of zero crossings over the last second of
// 48 kHz mono samples; 0 when quiet.
inline int toneOf(const std::vector<qint16>& all) {
  const std::size_t n = std::min<std::size_t>(all.size(), 48000);
  if (n < 24000)
    return 0;
  const qint16* s = all.data() + (all.size() - n);
  int peak = 0;
  for (std::size_t i = 0; i < n; ++i)
    peak = std::max(peak, std::abs(int(s[i])));
  if (peak < 800)
    return 0;
  std::vector<double> at;
  for (std::size_t i = 1; i < n; ++i)
    if ((s[i - 1] < 0) != (s[i] < 0))
      at.push_back(double(i - 1) + double(s[i - 1]) / double(s[i - 1] - s[i]));
  if (at.size() < 11)
    return 0;
  std::vector<double> gaps;
  for (std::size_t i = 1; i < at.size(); ++i)
    gaps.push_back(at[i] - at[i - 1]);
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return int(std::lround(48000.0 / (2 * gaps[gaps.size() / 2])));
}

// Every room event as a line, on the thread that reports it (the room's: the main thread).
class RoomRecorder : public media::MediaRoomObserver {
public:
  QStringList lines;
  static QString who(const media::Participant& p) { return p.identity.value_or(QStringLiteral("?")); }
  static QString kind(const media::TrackPublication& t) {
    return t.kind == media::TrackKind::video ? QStringLiteral("video") : QStringLiteral("audio");
  }
  void participantConnected(const media::Participant& p) override { lines << QStringLiteral("connected ") + who(p); }
  void participantDisconnected(const media::Participant& p) override {
    lines << QStringLiteral("disconnected ") + who(p);
  }
  void trackSubscribed(const media::Participant& p, const media::TrackPublication& t) override {
    lines << QStringLiteral("subscribed %1 %2").arg(who(p), kind(t));
  }
  void trackUnsubscribed(const media::Participant& p, const media::TrackPublication& t) override {
    lines << QStringLiteral("unsubscribed %1 %2").arg(who(p), kind(t));
  }
  void localTrackPublished(const media::TrackPublication& t) override {
    lines << QStringLiteral("published ") + kind(t);
  }
  void localTrackUnpublished(const media::TrackPublication& t) override {
    lines << QStringLiteral("unpublished ") + kind(t);
  }
  void trackMutedChanged(const media::Participant& p, const media::TrackPublication& t, bool muted) override {
    lines
        << QStringLiteral("%1 %2 %3").arg(muted ? QStringLiteral("muted") : QStringLiteral("unmuted"), who(p), kind(t));
  }
  void reconnected() override { lines << QStringLiteral("reconnected"); }
  void connectionStateChanged(media::ConnectionState state, media::ConnectionState) override {
    lines << QStringLiteral("state ") + media::connectionStateName(state);
  }
  bool has(const QString& line) const { return lines.contains(line); }
};

// A helper process that ends with the test even when the test does not end well.
inline void endWithParent(QProcess& p) {
  p.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

// One run of visitor.mjs. Its events are JSON lines, kept in order.
class Visitor {
public:
  Visitor() = default;
  ~Visitor() { stop(); }
  Visitor(const Visitor&) = delete;
  Visitor& operator=(const Visitor&) = delete;

  // `script` is visitor.mjs (LiveKit's Node client) unless given (browser-visitor.mjs).
  bool start(const QUrl& origin, const QString& room, const QString& identity, const QStringList& options = {},
             const QString& script = QStringLiteral("visitor.mjs")) {
    QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    endWithParent(process_);
    const QStringList command = QStringList{QStringLiteral("node"),
                                            QStringLiteral(VANTIK_SOURCE_DIR "/tests/Platform/Media/LiveKit/") + script,
                                            origin.toString(QUrl::StripTrailingSlash),
                                            nodeModules(),
                                            room,
                                            identity} +
                                options;
    const QStringList all = wrapper_ + command;
    process_.start(all.first(), all.mid(1));
    return process_.waitForStarted(10000);
  }
  // A command the visitor runs under (support/netns-child: a network of its own).
  void setWrapper(const QStringList& wrapper) { wrapper_ = wrapper; }
  void send(const QByteArray& command) { process_.write(command + '\n'); }
  // Leaves the room and waits for the process to end.
  void leave() {
    if (process_.state() == QProcess::NotRunning)
      return;
    send("leave");
    (void)QTest::qWaitFor([this] { return process_.state() == QProcess::NotRunning; }, 15000);
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning)
      return;
    // Asked first, so that what it started (a browser) ends with it.
    send("quit");
    if (process_.waitForFinished(3000))
      return;
    process_.kill();
    process_.waitForFinished(5000);
  }

  // The first event (from the first unread one on) that `match` accepts, waiting up to `ms`.
  std::optional<QJsonObject> waitFor(const std::function<bool(const QJsonObject&)>& match, int ms = 20000) {
    std::optional<QJsonObject> found;
    (void)QTest::qWaitFor(
        [&] {
          for (const QJsonObject& e : std::as_const(events_))
            if (match(e)) {
              found = e;
              return true;
            }
          return process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0;
        },
        ms);
    return found;
  }
  std::optional<QJsonObject> waitForEvent(const QString& name, int ms = 20000) {
    return waitFor([name](const QJsonObject& e) { return e.value(QStringLiteral("event")).toString() == name; }, ms);
  }
  // The newest stats line whose track of `kind` from `identity` passes `check`, waiting up to `ms`.
  std::optional<QJsonObject> waitForTrack(const QString& identity, const QString& kind,
                                          const std::function<bool(const QJsonObject&)>& check, int ms = 20000) {
    std::optional<QJsonObject> found;
    (void)QTest::qWaitFor(
        [&] {
          if (!lastStats_)
            return false;
          for (const QJsonValue& t : lastStats_->value(QStringLiteral("tracks")).toArray()) {
            const QJsonObject o = t.toObject();
            if (o.value(QStringLiteral("identity")).toString() == identity &&
                o.value(QStringLiteral("kind")).toString() == kind && check(o)) {
              found = o;
              return true;
            }
          }
          return process_.state() == QProcess::NotRunning;
        },
        ms);
    return found;
  }
  QList<QJsonObject> events() const { return events_; }
  // Forgets what was read so far (the next waits see only what comes after).
  void clear() {
    events_.clear();
    lastStats_.reset();
  }
  qint64 processId() const { return process_.processId(); }
  std::optional<QJsonObject> lastStats() const { return lastStats_; }
  QList<QJsonObject> all(const QString& name) const {
    QList<QJsonObject> out;
    for (const QJsonObject& e : events_)
      if (e.value(QStringLiteral("event")).toString() == name)
        out.append(e);
    return out;
  }

private:
  void read() {
    buffer_ += process_.readAllStandardOutput();
    qsizetype nl;
    while ((nl = buffer_.indexOf('\n')) >= 0) {
      const QByteArray line = buffer_.left(nl);
      buffer_.remove(0, nl + 1);
      const QJsonObject o = QJsonDocument::fromJson(line).object();
      if (o.isEmpty())
        continue;
      if (o.value(QStringLiteral("event")).toString() == QLatin1String("stats"))
        lastStats_ = o;
      else
        events_.append(o);
      if (o.value(QStringLiteral("event")).toString() == QLatin1String("error"))
        qWarning().noquote() << "visitor:" << line;
    }
  }

  QProcess process_;
  QStringList wrapper_;
  QByteArray buffer_;
  QList<QJsonObject> events_;
  std::optional<QJsonObject> lastStats_;
};

// The test's PulseAudio: a second null sink whose monitor is the default microphone, so a tone
// played into it is what the client captures, while the client's playback goes to the null
// sink "nullsink" (recorded from its monitor).
class PulseRig {
public:
  PulseRig() {
    if (!gst_is_initialized())
      gst_init(nullptr, nullptr);
  }
  static bool pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    return p.waitForFinished(5000) && p.exitCode() == 0;
  }
  // The microphone source the rig sets as default.
  static QString microphone() { return QStringLiteral("tonemic"); }

  bool setUp() {
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !pactl({QStringLiteral("info")}))
      return false;
    pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=micsink")});
    pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"), QStringLiteral("source_name=tonemic"),
           QStringLiteral("master=micsink.monitor")});
    return pactl({QStringLiteral("set-default-source"), QStringLiteral("tonemic")}) &&
           pactl({QStringLiteral("set-default-sink"), QStringLiteral("nullsink")});
  }
  ~PulseRig() {
    stopTone();
    stopListening();
    stopRecording();
  }

  // Bursts start this far apart: longer than any delay measured with them, so that an onset
  // is never matched with the wrong burst.
  static constexpr int kBurstPeriodMs = 4000;

  // A continuous tone, or 120 ms bursts every kBurstPeriodMs whose start times (ms since the
  // epoch) are kept when `bursts`, into the fake microphone unless `burstSink` says where.
  bool playTone(int hz, bool bursts = false,
                const QString& burstSink =
                    QStringLiteral("pulsesink device=micsink sync=false buffer-time=20000 latency-time=10000")) {
    stopTone();
    const QString description =
        bursts ? QStringLiteral("appsrc name=src is-live=true format=time do-timestamp=true "
                                "caps=audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved ! ") +
                     burstSink
               : QStringLiteral("audiotestsrc is-live=true freq=%1 volume=0.3 ! "
                                "audio/x-raw,format=S16LE,rate=48000,channels=1 ! pulsesink device=micsink")
                     .arg(hz);
    tone_ = gst_parse_launch(description.toUtf8().constData(), nullptr);
    if (!tone_ || gst_element_set_state(tone_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
      return false;
    if (bursts) {
      burstHz_ = hz;
      burstTimer_.start();
      feed_ = std::make_unique<QTimer>();
      QObject::connect(feed_.get(), &QTimer::timeout, [this] { feedBursts(); });
      feed_->start(5);
    }
    return true;
  }
  void stopTone() {
    feed_.reset();
    if (tone_) {
      gst_element_set_state(tone_, GST_STATE_NULL);
      gst_object_unref(tone_);
      tone_ = nullptr;
    }
  }
  QList<double> burstStarts() const { return starts_; }

  // Records what the null sink plays.
  bool record() {
    stopRecording();
    recorder_ = gst_parse_launch("pulsesrc device=nullsink.monitor ! audioconvert ! audioresample ! "
                                 "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                 "appsink name=out sync=false emit-signals=false",
                                 nullptr);
    if (!recorder_)
      return false;
    GstElement* out = gst_bin_get_by_name(GST_BIN(recorder_), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
      auto* self = static_cast<PulseRig*>(data);
      GstSample* sample = gst_app_sink_pull_sample(sink);
      if (!sample)
        return GST_FLOW_EOS;
      GstMapInfo map;
      GstBuffer* b = gst_sample_get_buffer(sample);
      if (gst_buffer_map(b, &map, GST_MAP_READ)) {
        std::lock_guard lock(self->mutex_);
        const auto* v = reinterpret_cast<const qint16*>(map.data);
        self->recorded_.insert(self->recorded_.end(), v, v + map.size / 2);
        if (self->recorded_.size() > 96000)
          self->recorded_.erase(self->recorded_.begin(), self->recorded_.end() - 96000);
        gst_buffer_unmap(b, &map);
      }
      gst_sample_unref(sample);
      return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
    gst_object_unref(out);
    return gst_element_set_state(recorder_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }
  // The rig's own delay: when each burst begins in the fake microphone itself, as a capture
  // of it hears it (ms since the epoch); a client's mouth-to-ear figure is its delay past these.
  bool listenToMicrophone() { return listen("tonemic"); }
  // When each burst begins in what the null sink (our speaker) plays.
  bool listenToSpeaker() { return listen("nullsink.monitor"); }
  bool listen(const QByteArray& device) {
    stopListening();
    listener_ = gst_parse_launch("pulsesrc device=" + device +
                                     " buffer-time=20000 latency-time=5000 ! audioconvert ! "
                                     "audio/x-raw,format=S16LE,rate=48000,channels=1 ! "
                                     "appsink name=out sync=false emit-signals=false",
                                 nullptr);
    if (!listener_)
      return false;
    GstElement* out = gst_bin_get_by_name(GST_BIN(listener_), "out");
    GstAppSinkCallbacks callbacks{};
    callbacks.new_sample = [](GstAppSink* sink, gpointer data) -> GstFlowReturn {
      auto* self = static_cast<PulseRig*>(data);
      GstSample* sample = gst_app_sink_pull_sample(sink);
      if (!sample)
        return GST_FLOW_EOS;
      const double now = double(QDateTime::currentMSecsSinceEpoch());
      GstMapInfo map;
      GstBuffer* b = gst_sample_get_buffer(sample);
      if (gst_buffer_map(b, &map, GST_MAP_READ)) {
        const auto* v = reinterpret_cast<const qint16*>(map.data);
        const qsizetype n = qsizetype(map.size / 2);
        std::lock_guard lock(self->mutex_);
        for (qsizetype i = 0; i < n; ++i) {
          const double at = now - double(n - i) / 48.0;
          // The first loud sample after 200 ms of quiet, as the ears in the tests count it.
          if (std::abs(v[i]) > 1500) {
            if (!self->micLoud_)
              self->micOnsets_.append(at);
            self->micLoud_ = true;
            self->micQuietSince_ = 0;
          } else if (self->micLoud_) {
            if (!self->micQuietSince_)
              self->micQuietSince_ = at;
            if (at - self->micQuietSince_ > 200)
              self->micLoud_ = false;
          }
        }
        gst_buffer_unmap(b, &map);
      }
      gst_sample_unref(sample);
      return GST_FLOW_OK;
    };
    gst_app_sink_set_callbacks(GST_APP_SINK(out), &callbacks, this, nullptr);
    gst_object_unref(out);
    return gst_element_set_state(listener_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  }
  void stopListening() {
    if (listener_) {
      gst_element_set_state(listener_, GST_STATE_NULL);
      gst_object_unref(listener_);
      listener_ = nullptr;
    }
  }
  // The onsets the listening capture heard.
  QList<double> microphoneOnsets() {
    std::lock_guard lock(mutex_);
    return micOnsets_;
  }

  void stopRecording() {
    if (recorder_) {
      gst_element_set_state(recorder_, GST_STATE_NULL);
      gst_object_unref(recorder_);
      recorder_ = nullptr;
    }
  }
  int recordedTone() {
    std::lock_guard lock(mutex_);
    return toneOf(recorded_);
  }
  // The amplitude of the `hz` component over the last `ms` recorded (Goertzel), 0 when quiet;
  // tells tones apart in a mix.
  double recordedLevel(double hz, int ms = 300) {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min<std::size_t>(recorded_.size(), std::size_t(48 * ms));
    if (n < 480)
      return 0;
    const double w = 2 * M_PI * hz / 48000.0;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = recorded_.size() - n; i < recorded_.size(); ++i) {
      const double s0 = recorded_[i] + c * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - c * s1 * s2)) / double(n);
  }

private:
  void feedBursts() {
    // 10 ms buffers on the wall clock: a 120 ms burst starts every kBurstPeriodMs.
    GstElement* src = gst_bin_get_by_name(GST_BIN(tone_), "src");
    const qint64 due = burstTimer_.elapsed() * 48;
    // A burst begins when its first sample is handed over, behind what this batch hands over
    // before it: a timer that runs late (a busy main thread) hands the samples over late, and
    // that is not the sound server's delay.
    const double handedAt = double(QDateTime::currentMSecsSinceEpoch());
    const qint64 batch = fed_;
    while (fed_ + 480 <= due) {
      GstBuffer* b = gst_buffer_new_allocate(nullptr, 960, nullptr);
      GstMapInfo map;
      gst_buffer_map(b, &map, GST_MAP_WRITE);
      auto* d = reinterpret_cast<qint16*>(map.data);
      for (int i = 0; i < 480; ++i, ++fed_) {
        const qint64 inCycle = fed_ % (48 * kBurstPeriodMs);
        if (inCycle == 0)
          starts_.append(handedAt + double(fed_ - batch) / 48.0);
        d[i] = inCycle < 5760 ? qint16(9000 * std::sin(2 * M_PI * burstHz_ * double(fed_) / 48000.0)) : 0;
      }
      gst_buffer_unmap(b, &map);
      gst_app_src_push_buffer(GST_APP_SRC(src), b);
    }
    gst_object_unref(src);
  }

  GstElement* tone_ = nullptr;
  GstElement* recorder_ = nullptr;
  GstElement* listener_ = nullptr;
  QList<double> micOnsets_;
  bool micLoud_ = false;
  double micQuietSince_ = 0;
  std::mutex mutex_;
  std::vector<qint16> recorded_;
  std::unique_ptr<QTimer> feed_;
  QElapsedTimer burstTimer_;
  qint64 fed_ = 0;
  int burstHz_ = 1000;
  QList<double> starts_;
};

} // namespace livekit_testing
