// Voice notes with the real recorder and player, against a private PulseAudio with a null
// sink and a fake microphone: the recorded file's container, codec, rate and channels as a
// real reader sees them, the 300 s cap and the shortest note on the virtual clock, the
// permission race, a stop that finishes the file while the event loop keeps turning, and
// playback one note at a time.
#include "ChatModel.h"
#include "Model/Thread/AttachmentStore.h"
#include "Model/Thread/NotePlayer.h"
#include "Platform/Audio/AudioBackends.h"
#include "Platform/Audio/GstVoiceCapture.h"
#include "Services/Log.h"
#include "TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gst/pbutils/pbutils.h>

namespace {

// The -1 defaults survive when the stream has no codec_data or fewer than two bytes of it, so a
// comparison with an expected value fails instead of passing by chance.
struct Discovered {
  QString container;
  QString audio;
  int rate = 0;
  int channels = 0;
  int objectType = -1;    // 2: AAC LC
  int rateIndex = -1;     // 4: 44.1 kHz
  int channelLayout = -1; // 1: mono
  double seconds = 0;
};

// What GStreamer's discoverer reads from a file.
std::optional<Discovered> discover(const QString& path) {
  GError* error = nullptr;
  // The discoverer gives up on a URI after ten seconds, so a broken file cannot hang the test run.
  GstDiscoverer* d = gst_discoverer_new(10 * GST_SECOND, &error);
  if (!d)
    return std::nullopt;
  gchar* uri = gst_filename_to_uri(QFile::encodeName(path).constData(), nullptr);
  GstDiscovererInfo* info = gst_discoverer_discover_uri(d, uri, &error);
  g_free(uri);
  // Stays empty unless the discoverer hands back an info object, which lets a test tell "nothing
  // could be read" from "read, but with wrong values".
  std::optional<Discovered> out;
  if (info) {
    Discovered r;
    // The duration is in nanoseconds. It becomes a double before the division, because integer
    // division would turn 2.3 s into 2.
    r.seconds = double(gst_discoverer_info_get_duration(info)) / GST_SECOND;
    GstDiscovererStreamInfo* top = gst_discoverer_info_get_stream_info(info);
    // The top stream info describes the container, while the audio stream is looked up separately
    // below. The caps come with a reference of their own, so they are released here.
    if (GstCaps* caps = gst_discoverer_stream_info_get_caps(top)) {
      gchar* text = gst_caps_to_string(caps);
      r.container = QString::fromUtf8(text);
      g_free(text);
      gst_caps_unref(caps);
    }
    gst_discoverer_stream_info_unref(top);
    GList* streams = gst_discoverer_info_get_audio_streams(info);
    if (streams) {
      // The stream as the container describes it; the AAC decoder the discoverer runs
      // reports every AAC stream as stereo (it allows for parametric stereo).
      auto* audio = GST_DISCOVERER_AUDIO_INFO(streams->data);
      // Only the first audio stream is read; a voice note is expected to hold just one.
      if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(audio))) {
        gchar* text = gst_caps_to_string(caps);
        r.audio = QString::fromUtf8(text);
        g_free(text);
        const GstStructure* s = gst_caps_get_structure(caps, 0);
        gst_structure_get_int(s, "rate", &r.rate);
        gst_structure_get_int(s, "channels", &r.channels);
        // The AAC configuration itself: object type, rate index and channel layout.
        const GValue* config = gst_structure_get_value(s, "codec_data");
        // The buffer is borrowed from the caps, so it must be unmapped before the caps are
        // released further down.
        if (config && GST_VALUE_HOLDS_BUFFER(config)) {
          GstMapInfo map;
          GstBuffer* buffer = gst_value_get_buffer(config);
          if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
            if (map.size >= 2) {
              // The configuration is packed across byte borders: five bits of object type, four of
              // rate index, four of channel layout. With the bytes 0x12 0x08, 0x12 >> 3 gives 2,
              // the low three bits (2) shifted left plus the top bit of 0x08 (0) give 4, and 0x08
              // >> 3 gives 1: AAC LC, 44.1 kHz, mono.
              r.objectType = map.data[0] >> 3;
              r.rateIndex = ((map.data[0] & 7) << 1) | (map.data[1] >> 7);
              r.channelLayout = (map.data[1] >> 3) & 15;
            }
            gst_buffer_unmap(buffer, &map);
          }
        }
        gst_caps_unref(caps);
      }
    }
    gst_discoverer_stream_info_list_free(streams);
    gst_discoverer_info_unref(info);
    out = r;
  }
  if (error)
    g_error_free(error);
  g_object_unref(d);
  return out;
}

// Lets real sound reach the recorder while the virtual clock moves `seconds`.
void record(ManualClock& clock, double seconds, double realPerVirtual = 1.1) {
  // The added 0.5 rounds to the nearest step, so a quotient that lands just under a whole number
  // loses none: 2.3 s makes 46 steps.
  const int steps = int(seconds / 0.05 + 0.5);
  for (int i = 0; i < steps; ++i) {
    // Each virtual 50 ms gets at least 55 ms of real time by default, so the file holds slightly
    // more sound than the clock counted. For 2.3 virtual seconds that is about 2.5 real ones,
    // which is what lets the tests demand a minimum file length.
    QTest::qWait(int(50 * realPerVirtual));
    clock.advance(0.05);
  }
}

// The real microphone behind a permission prompt that the test answers.
class PromptedCapture final : public VoiceCapture {
public:
  // Kept in a static because the factory creates the capture object and the test never holds it.
  // It outlives each instance, so a test assigns an empty Prompt before every new scenario.
  struct Prompt {
    std::optional<WakeUp> waiting;
    bool answered = false;
    bool grant = false;
    Access access = Access::undetermined;
    int asked = 0;
  };
  static Prompt& prompt() {
    static Prompt p;
    return p;
  }
  Access access() const override { return prompt().access; }
  // Counts the request, leaves a copy of the wake-up where answer() can fire it, and suspends. The
  // grant is read only after resuming, so it must be set before the wake-up fires.
  QCoro::Task<bool> requestAccess() override {
    ++prompt().asked;
    WakeUp w;
    prompt().waiting = w;
    co_await w;
    co_return prompt().grant;
  }
  static void answer(bool grant) {
    // Both values are written before the wake-up fires, since the suspended request reads the
    // grant as soon as it continues. The access state changes too, as it would after a system
    // prompt.
    prompt().grant = grant;
    prompt().access = grant ? Access::authorized : Access::denied;
    // The exchange empties the slot before firing, so a second answer cannot fire the same wake-up
    // again. With no request waiting, only the stored state changes.
    if (prompt().waiting)
      std::exchange(prompt().waiting, std::nullopt)->fire();
  }
  // From here on everything goes to the GStreamer capture, so a granted prompt leads to an actual
  // recording.
  void prepare(const QString& path) override { real.prepare(path); }
  QCoro::Task<bool> record(double max) override { return real.record(max); }
  void stop() override { real.stop(); }
  QCoro::Task<void> finish() override { return real.finish(); }

private:
  GstVoiceCapture real;
};

// Polls for up to 8 s of real time (400 waits of 20 ms) while the pipeline starts. The virtual
// clock is not moved meanwhile, so a slow start adds nothing to the measured duration.
bool waitRecording(VoiceRecorder& r) {
  for (int i = 0; i < 400 && !r.isRecording(); ++i)
    QTest::qWait(20);
  return r.isRecording();
}

// Writes `data` to a file in `dir` for the discoverer.
QString written(const QTemporaryDir& dir, const QByteArray& data) {
  // The recorder deletes its own file once it has the bytes, so the discoverer needs this copy.
  // The name is fixed: use one directory per note, or the earlier copy is overwritten. The QFile
  // closes on return, so the data is on disk before the caller opens the path; a failed open gives
  // an empty path.
  const QString copy = dir.filePath(QStringLiteral("note.m4a"));
  QFile out(copy);
  if (!out.open(QIODevice::WriteOnly))
    return {};
  out.write(data);
  return copy;
}

// The id must match the key under which the test's bytes are stored. The MIME type also shows up
// in the log line that the undecodable note test counts.
AttachmentInfo note(const QString& id) {
  AttachmentInfo a;
  a.id = id;
  a.mimeType = QStringLiteral("audio/mp4");
  a.kind = QStringLiteral("audio");
  a.fileName = QStringLiteral("voice-note.m4a");
  return a;
}

} // namespace

// Each test gets a fresh virtual clock from init(), while the sound itself runs in real time.
// Tests therefore have to drive both: wait for audio to flow and advance the clock for timers,
// elapsed time and progress.
class VoiceNotesTest : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::ManualClockScope> time;
  QByteArray recorded; // one real note of about two seconds, shared by the player tests

  // Runs a complete recording and returns its bytes. An empty array means that the recorder never
  // started or that the stop yielded no note, so callers check for it.
  QByteArray recordNote(double seconds) {
    VoiceRecorder r;
    r.start();
    if (!waitRecording(r))
      return {};
    record(time->clock, seconds);
    const std::optional<VoiceRecorder::Recording> done = testing::run(r.stop());
    return done ? done->data : QByteArray();
  }

private Q_SLOTS:
  // A failure here makes Qt Test skip all the test functions, so a missing fake microphone is
  // reported once rather than as a series of timeouts.
  void initTestCase() {
    AudioBackends::install();
    QVERIFY2(GstVoiceCapture().access() == VoiceCapture::Access::authorized, "no fake microphone");
  }
  void init() { time = std::make_unique<testing::ManualClockScope>(); }
  // Outstanding work is settled while the virtual clock still exists, and only then is the clock
  // removed. The factory is put back because some tests replace it; doing so here covers tests
  // that fail halfway too.
  void cleanup() {
    testing::settle();
    time.reset();
    VoiceCapture::setFactory([] { return std::make_unique<GstVoiceCapture>(); });
  }

  void recordsAacAt44kMonoInMp4() {
    VoiceRecorder r;
    QSignalSpy elapsed(&r, &VoiceRecorder::elapsedChanged);
    auto starting = r.start();
    QVERIFY(waitRecording(r));
    // The path is kept now so that its removal can be checked after the stop.
    const QString file = r.file();
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(QFileInfo(file).fileName().startsWith(QLatin1String("voice-")));
    record(time->clock, 2.3);
    // The elapsed time moves in quarter seconds, so after 2.3 s it may still read 2.25. The
    // finished duration below is held to a much tighter bound.
    QVERIFY(r.elapsed() >= 2.0 && r.elapsed() <= 2.3);
    // 2.3 s contains nine whole quarter seconds; asking for eight leaves one to spare.
    QVERIFY(elapsed.size() >= 8); // every 0.25 s
    const std::optional<VoiceRecorder::Recording> done = testing::run(r.stop());
    QVERIFY(done);
    QVERIFY(!r.isRecording());
    QVERIFY(!QFileInfo::exists(file));
    // The tolerance is just over one 0.05 s step of the virtual clock.
    QVERIFY(qAbs(done->duration - 2.3) < 0.06);

    QTemporaryDir dir;
    const std::optional<Discovered> seen = discover(written(dir, done->data));
    QVERIFY(seen);
    QVERIFY2(seen->container.startsWith(QLatin1String("video/quicktime")), qPrintable(seen->container));
    QVERIFY2(seen->container.contains(QLatin1String("iso")), qPrintable(seen->container));
    QVERIFY2(seen->audio.startsWith(QLatin1String("audio/mpeg")) &&
                 seen->audio.contains(QLatin1String("mpegversion=(int)4")),
             qPrintable(seen->audio));
    QCOMPARE(seen->rate, 44100);
    QCOMPARE(seen->channels, 1);
    // These three come from the codec configuration, independently of the rate and channels in the
    // caps above, so the two descriptions must agree.
    QCOMPARE(seen->objectType, 2);
    QCOMPARE(seen->rateIndex, 4);
    QCOMPARE(seen->channelLayout, 1);
    // Counting starts when sound flows: the note holds the time the composer showed.
    QVERIFY2(seen->seconds >= 2.0, qPrintable(QString::number(seen->seconds)));
    // Reached only when every check above passed, because a failed check returns from the
    // function. The player tests make their own note if this is still empty.
    recorded = done->data;
  }

  // The end of the stream reaches the file on GStreamer's thread: the stop hands back at once
  // and the event loop keeps turning until the file is whole.
  void stoppingKeepsTheEventLoopTurning() {
    VoiceRecorder r;
    auto starting = r.start();
    QVERIFY(waitRecording(r));
    const QString file = r.file();
    record(time->clock, 2.0);

    // A zero-interval timer fires on each pass of the event loop, so this counts passes. The value
    // copied when the stop completes shows whether the loop ran in between.
    int turns = 0;
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&turns] { ++turns; });
    probe.start();
    QSignalSpy stopping(&r, &VoiceRecorder::isStoppingChanged);
    int turnsWhenDone = -1;
    // The coroutine reaches its captures through the lambda object, so the lambda is a named local
    // that outlives the suspended task. A temporary would be gone by the time it resumes.
    auto finishing = [&]() -> QCoro::Task<std::optional<VoiceRecorder::Recording>> {
      auto stop = r.stop();
      std::optional<VoiceRecorder::Recording> done = co_await std::move(stop);
      turnsWhenDone = turns;
      co_return done;
    };
    // The task runs at once up to its first suspension, so the checks that follow see the state
    // right after the stop was requested, before any event is processed.
    auto task = finishing();
    // Handed back before the file is whole: not recording, being finished, nothing turned yet.
    QCOMPARE(turnsWhenDone, -1);
    QVERIFY(!r.isRecording());
    QVERIFY(r.isStopping());
    // One change on entering the stopping state; the second, checked below, comes on leaving it.
    QCOMPARE(stopping.size(), 1);
    auto anotherStart = r.start(); // refused while the note is being finished
    QVERIFY(!r.isRecording());
    const std::optional<VoiceRecorder::Recording> done = testing::run(std::move(task));
    QVERIFY2(turnsWhenDone > 0, "the stop blocked the event loop");
    QVERIFY(!r.isStopping());
    QCOMPARE(stopping.size(), 2);
    QVERIFY(!QFileInfo::exists(file));
    QVERIFY(done);
    QVERIFY(qAbs(done->duration - 2.0) < 0.06);

    // The file is whole: a reader finds its index and its length.
    QTemporaryDir dir;
    const std::optional<Discovered> seen = discover(written(dir, done->data));
    QVERIFY(seen);
    QCOMPARE(seen->rate, 44100);
    QVERIFY2(seen->seconds >= 2.0, qPrintable(QString::number(seen->seconds)));
  }

  // A cancel while the note is being finished drops it: no pending file, no notice, no file
  // left behind, and the next recording starts.
  void aCancelWhileStoppingDropsTheNote() {
    auto chat = ChatModel::make(ChatInputs(), QStringLiteral("c-1"), std::nullopt, {});
    VoiceRecorder* r = chat->composer()->recorder();
    chat->composer()->toggleRecording();
    QVERIFY(waitRecording(*r));
    const QString file = r->file();
    // Long enough to be kept, so only the cancel can explain the missing pending file.
    record(time->clock, 1.5);
    chat->composer()->stopRecording(true);
    QVERIFY(r->isStopping());
    // Called with no event loop pass after the stop. The recorder leaves the stopping state
    // immediately, although the old file is still being closed and disappears later.
    r->cancel();
    QVERIFY(!r->isStopping());
    QVERIFY(!r->isRecording());
    chat->composer()->toggleRecording();
    QVERIFY(waitRecording(*r));
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(file), 10000); // the abandoned note's file, once its stream ended
    // Checked before the second recording is stopped, since that one does produce a pending file
    // and would hide a leftover from the first.
    QVERIFY(!chat->composer()->pendingFile());
    QVERIFY(!chat->notice());
    record(time->clock, 1.2);
    chat->composer()->stopRecording(true);
    QTRY_VERIFY_WITH_TIMEOUT(chat->composer()->pendingFile(), 10000);
    QVERIFY(!r->isStopping());
    QVERIFY(!chat->notice());
  }

  void aRecordingStopsAtTheCapAndBecomesThePendingFile() {
    auto chat = ChatModel::make(ChatInputs(), QStringLiteral("c-1"), std::nullopt, {});
    chat->composer()->toggleRecording();
    QVERIFY(waitRecording(*chat->composer()->recorder()));
    // The cap is reached after 1200 steps of 0.25 s; ten more allow for a late tick without
    // looping forever. Each step waits only 1 ms, so five virtual minutes pass in seconds. Nothing
    // here asks for a stop: the recorder has to end the note itself.
    for (int i = 0; i < 1210 && chat->composer()->recorder()->isRecording(); ++i) {
      time->clock.advance(0.25);
      QTest::qWait(1);
    }
    QVERIFY(!chat->composer()->recorder()->isRecording());
    QCOMPARE(chat->composer()->recorder()->elapsed(), 300.0);
    QTRY_VERIFY_WITH_TIMEOUT(chat->composer()->pendingFile(), 10000);
    QCOMPARE(chat->composer()->pendingFile()->mime, QStringLiteral("audio/mp4"));
    // The expected name can be computed afterwards because the virtual clock has not moved since
    // the loop ended. The C locale keeps the digits independent of the machine's language.
    QCOMPARE(chat->composer()->pendingFile()->name,
             QStringLiteral("voice-note-") +
                 QLocale::c().toString(time->clock.now().toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss")) +
                 QStringLiteral(".m4a"));
    QVERIFY(!chat->notice());
  }

  void aNoteUnderOneSecondIsDropped() {
    auto chat = ChatModel::make(ChatInputs(), QStringLiteral("c-1"), std::nullopt, {});
    chat->composer()->toggleRecording();
    QVERIFY(waitRecording(*chat->composer()->recorder()));
    record(time->clock, 0.9);
    chat->composer()->toggleRecording(); // stops and keeps, if long enough
    QVERIFY(!chat->composer()->recorder()->isRecording());
    // Finishing must be over before the missing file means anything; checked earlier, it would be
    // missing for long notes as well.
    QTRY_VERIFY_WITH_TIMEOUT(!chat->composer()->recorder()->isStopping(), 10000);
    QVERIFY(!chat->composer()->pendingFile());
    QVERIFY(!chat->notice());
    chat->composer()->toggleRecording();
    QVERIFY(waitRecording(*chat->composer()->recorder()));
    // Together with the 0.9 s case this pins the limit as inclusive: exactly one second is kept.
    record(time->clock, 1.0);
    chat->composer()->stopRecording(true);
    QTRY_VERIFY_WITH_TIMEOUT(chat->composer()->pendingFile(), 10000);
    QVERIFY(chat->composer()->pendingFile()->data.size() > 1023);
  }

  // Cancelled while the prompt was up, then granted: no recording and no error.
  void thePermissionRace() {
    VoiceCapture::setFactory([] { return std::make_unique<PromptedCapture>(); });
    PromptedCapture::prompt() = {};
    auto chat = ChatModel::make(ChatInputs(), QStringLiteral("c-1"), std::nullopt, {});
    chat->composer()->toggleRecording();
    QTRY_COMPARE(PromptedCapture::prompt().asked, 1);
    // The counter must move by one even though no recording exists yet and the start is still
    // waiting at the prompt.
    const int before = chat->composer()->recorder()->attempt();
    chat->composer()->recorder()->cancel();
    QCOMPARE(chat->composer()->recorder()->attempt(), before + 1);
    PromptedCapture::answer(true);
    // A fixed wait, because there is no event to poll for: the late grant gets 300 ms in which it
    // could wrongly start a recording.
    QTest::qWait(300);
    QVERIFY(!chat->composer()->recorder()->isRecording());
    QVERIFY(!chat->notice());
    // Asked again, refused at the prompt: "micBlocked".
    PromptedCapture::prompt() = {};
    chat->composer()->toggleRecording();
    QTRY_COMPARE(PromptedCapture::prompt().asked, 1);
    PromptedCapture::answer(false);
    QTRY_VERIFY(chat->notice().has_value());
    QCOMPARE(chat->notice()->message, Strings(Language::en).get(QStringLiteral("micBlocked")));
    // Refused in the settings: no prompt at all.
    PromptedCapture::prompt() = {};
    PromptedCapture::prompt().access = VoiceCapture::Access::denied;
    // Without this the notice from the previous refusal would satisfy the next wait at once.
    chat->clearNotice();
    chat->composer()->toggleRecording();
    QTRY_VERIFY(chat->notice().has_value());
    QCOMPARE(PromptedCapture::prompt().asked, 0);
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] voice record: microphone access denied")));
    // Granted: it records.
    PromptedCapture::prompt() = {};
    PromptedCapture::prompt().access = VoiceCapture::Access::authorized;
    chat->composer()->toggleRecording();
    QVERIFY(waitRecording(*chat->composer()->recorder()));
    // Passing false discards the note, so no pending file may appear.
    chat->composer()->stopRecording(false);
    QVERIFY(!chat->composer()->recorder()->isRecording());
    QVERIFY(!chat->composer()->pendingFile());
  }

  void anIdleRecorderStopsAndCancelsNothing() {
    VoiceRecorder r;
    // With nothing recorded the stop still completes and yields an empty optional.
    QVERIFY(!testing::run(r.stop()));
    const int attempt = r.attempt();
    r.cancel();
    QCOMPARE(r.attempt(), attempt + 1);
    QVERIFY(!r.isRecording());
    QCOMPARE(r.elapsed(), 0.0);
    // An empty factory leaves the recorder without a capture, and start() must report that as a
    // failure. cleanup() restores the usual factory.
    VoiceCapture::setFactory({});
    QVERIFY(testing::failureOf(r.start()));
  }

  void playsOneNoteAtATime() {
    if (recorded.isEmpty())
      recorded = recordNote(2.0);
    QVERIFY(!recorded.isEmpty());
    // The same bytes go in under two ids, so the players hold two distinct notes whose content and
    // length are equal.
    AttachmentStore::shared().setBytes(QStringLiteral("note-a"), recorded);
    AttachmentStore::shared().setBytes(QStringLiteral("note-b"), recorded);
    NotePlayer a, b;
    QCOMPARE(a.timeText(QStringLiteral("12 KB")), QStringLiteral("12 KB"));
    QCOMPARE(a.timeText(QString()), QStringLiteral("0:00"));
    a.seek(95, 190); // before the first play: nothing
    QVERIFY(!a.hasPlayer());

    auto playingA = a.toggle(note(QStringLiteral("note-a")));
    QTRY_VERIFY(a.playing());
    // The range is wide because the file follows real time: 2.0 virtual seconds take at least 2.2
    // real ones, and 2.3 take about 2.5.
    QVERIFY2(a.duration() > 1.5 && a.duration() < 3.5, qPrintable(QString::number(a.duration())));
    QCOMPARE(NotePlayer::current(), &a);
    // Playback advances in real time, but the position is refreshed by a timer on the virtual
    // clock, so both have to move before it can be read.
    QTest::qWait(600);
    time->clock.advance(0.1); // a progress tick
    QVERIFY(a.position() > 0);
    QVERIFY(a.fraction() > 0 && a.fraction() < 1);
    QVERIFY(a.timeText({}).contains(QLatin1String(" / ")));

    auto playingB = b.toggle(note(QStringLiteral("note-b")));
    QTRY_VERIFY(b.playing());
    QVERIFY(!a.playing());
    QVERIFY(!a.wanted());
    QVERIFY(a.position() > 0); // paused where it was
    QCOMPARE(NotePlayer::current(), &b);

    // Seeking moves without starting or stopping.
    b.seek(95, 190);
    QVERIFY(b.playing());
    // 95 out of a width of 190 is the middle of the note. The margin covers the sound that plays
    // on between the seek and the check.
    QVERIFY(qAbs(b.position() - b.duration() / 2) < 0.3);

    // The end rewinds.
    QTRY_VERIFY_WITH_TIMEOUT(!b.playing(), 5000);
    QCOMPARE(b.position(), 0.0);
    QCOMPARE(b.fraction(), 0.0);
    // Back at zero and not playing, the text is the duration alone, without a position in front.
    QCOMPARE(b.timeText({}), NotePlayer::format(b.duration()));

    // A tap pauses, the next resumes.
    auto again = a.toggle(note(QStringLiteral("note-a")));
    QTRY_VERIFY(a.playing());
    auto pause = a.toggle(note(QStringLiteral("note-a")));
    // Checked without waiting: the pause takes effect within the call.
    QVERIFY(!a.playing());
    a.disappear();
    QVERIFY(!a.wanted());
  }

  void anUndecodableNoteFailsAndCanBeTriedAgain() {
    AttachmentStore::shared().setBytes(QStringLiteral("note-bad"), QByteArrayLiteral("not audio at all"));
    NotePlayer p;
    // The log is shared by all tests, so only the text added after this point is searched.
    const qsizetype mark = testing::readLog().size();
    testing::run(p.toggle(note(QStringLiteral("note-bad"))));
    QVERIFY(p.failed());
    QVERIFY(!p.loading() && !p.playing());
    // A failed note is not remembered as hopeless: the second tap tries again, which is why two
    // log lines are expected.
    testing::run(p.toggle(note(QStringLiteral("note-bad"))));
    QVERIFY(p.failed());
    QCOMPARE(testing::readLog().mid(mark).count(QStringLiteral("[audio] cannot play audio/mp4: ")), 2);
  }

  void aBubbleThatLeftBeforeTheDownloadDoesNotPlay() {
    if (recorded.isEmpty())
      recorded = recordNote(2.0);
    WakeUp release;
    // The store is declared before the player that is given its address, so it is destroyed after
    // it.
    AttachmentStore slow([this, release](QString) -> QCoro::Task<QByteArray> {
      // The inner lambda captures nothing and takes its values as parameters, which are copied
      // into the coroutine frame. They stay valid while the download is suspended, whatever
      // happens to the lambda.
      return [](WakeUp release, QByteArray bytes) -> QCoro::Task<QByteArray> {
        co_await release;
        co_return bytes;
      }(release, recorded);
    });
    NotePlayer p;
    p.setStore(&slow);
    auto toggling = p.toggle(note(QStringLiteral("note-slow")));
    QTRY_VERIFY(p.loading());
    auto ignored = p.toggle(note(QStringLiteral("note-slow"))); // taps while loading are ignored
    // Order matters: the bubble leaves while the download is still held, and only then are the
    // bytes released. The player is still built from them, but it must stay silent.
    p.disappear();
    release.fire();
    QTRY_VERIFY(!p.loading());
    QVERIFY(p.hasPlayer());
    QVERIFY(!p.playing());
  }

  void waveform() {
    // Pins the first ten heights for one id, so a change to the calculation that would redraw
    // existing notes is noticed.
    QCOMPARE(NotePlayer::shape(QStringLiteral("abc")).mid(0, 10), (QList<int>{8, 6, 8, 9, 13, 13, 11, 11, 11, 11}));
    for (const QString& id :
         {QStringLiteral("abc"), QStringLiteral("att-123"), QString(), QStringLiteral("\u06F1\u06F2")}) {
      const QList<int> bars = NotePlayer::shape(id);
      // The bar count and the 4 to 26 height range must hold for an empty id and for non-ASCII
      // digits too, and the same id must give the same bars each time.
      QCOMPARE(bars.size(), 38);
      QCOMPARE(NotePlayer::shape(id), bars);
      for (int h : bars)
        QVERIFY(h >= 4 && h <= 26);
    }
  }

  void timeTexts_data() {
    QTest::addColumn<double>("duration");
    QTest::addColumn<double>("position");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("text");
    // A zero duration means not loaded, and the fallback is shown, or 0:00 if that is empty as
    // well.
    QTest::newRow("not loaded") << 0.0 << 0.0 << false << "12 KB"
                                << "12 KB";
    QTest::newRow("not loaded, no size") << 0.0 << 0.0 << false << ""
                                         << "0:00";
    QTest::newRow("loaded") << 92.0 << 0.0 << false << "x"
                            << "1:32";
    // Seconds are cut off, not rounded: 7.9 shows as 0:07. A position above zero is shown even
    // when paused, whereas at zero it appears only while playing.
    QTest::newRow("paused") << 92.0 << 7.9 << false << "x"
                            << "0:07 / 1:32";
    QTest::newRow("playing at the start") << 92.0 << 0.0 << true << "x"
                                          << "0:00 / 1:32";
    // Minutes do not roll over into hours: 3725 s is 62 minutes and 5 seconds.
    QTest::newRow("over an hour") << 3725.0 << 0.0 << false << ""
                                  << "62:05";
  }
  void timeTexts() {
    QFETCH(double, duration);
    QFETCH(double, position);
    QFETCH(bool, playing);
    QFETCH(QString, fallback);
    QFETCH(QString, text);
    // Uses the overload that takes all its values as arguments, so no player or sound is needed.
    QCOMPARE(NotePlayer::timeText(duration, position, playing, fallback), text);
  }
};

// The moc include that follows is needed because a Q_OBJECT class is declared in this source file
// rather than in a header.
QTEST_MAIN(VoiceNotesTest)
#include "tst_voice_notes.moc"
