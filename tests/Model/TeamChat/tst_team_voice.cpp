// A voice note recorded from the fake microphone of a private PulseAudio, sent by one
// operator through the simulator, arrives as an audio attachment that the other operator's
// note player fetches from the backend and plays.
#include "TeamHarness.h"

#include "Model/Thread/AttachmentStore.h"
#include "Model/Thread/NotePlayer.h"
#include "Platform/Audio/AudioBackends.h"
#include "Platform/Audio/GstVoiceCapture.h"
#include "Services/FileCache.h"

#include <QTest>

using namespace team_testing;

namespace {
// Lets real sound reach the recorder while the virtual clock moves `seconds`.
void record(ManualClock& clock, double seconds) {
  for (int i = 0; i < int(seconds / 0.05 + 0.5); ++i) {
    QTest::qWait(55);
    clock.advance(0.05);
  }
}
} // namespace

class TeamVoiceTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    AudioBackends::install();
    QVERIFY2(GstVoiceCapture().access() == VoiceCapture::Access::authorized, "no fake microphone");
  }

  void aVoiceNoteIsPlayedOnTheOtherSide() {
    TeamHarness h;
    auto owner = h.model(h.app.get());
    auto agent = h.model(h.agentApp.get());
    owner->start();
    agent->start();
    QVERIFY(h.listed(*owner) && h.listed(*agent));
    QVERIFY(h.opened(*owner, kAgent));
    QVERIFY(h.opened(*agent, kOwner));

    owner->composer()->toggleRecording();
    QTRY_VERIFY_WITH_TIMEOUT(owner->composer()->recorder()->isRecording(), 8000);
    record(h.time.clock, 2.0);
    owner->composer()->toggleRecording(); // stops and keeps it, once the file is whole
    QVERIFY(!owner->composer()->recorder()->isRecording());
    QTRY_VERIFY_WITH_TIMEOUT(owner->composer()->pendingFile(), 10000);
    QVERIFY(!owner->composer()->recorder()->isStopping());
    QVERIFY(owner->composer()->pendingFileName().startsWith(QLatin1String("voice-note-")));
    QCOMPARE(owner->composer()->pendingFileMime(), QStringLiteral("audio/mp4"));
    const QByteArray recorded = owner->composer()->pendingFileData();
    owner->send();
    QVERIFY(h.waitFor(
        [&] {
          const QList<ChatRow>& rows = agent->rows();
          return !rows.isEmpty() && rows.last().side == ChatRow::Side::incoming && !rows.last().attachments.isEmpty();
        },
        10000));

    const ChatRow got = agent->rows().last();
    QCOMPARE(got.side, ChatRow::Side::incoming);
    QCOMPARE(got.attachments.size(), 1);
    const AttachmentInfo note = got.attachments.first();
    QCOMPARE(note.kind, QStringLiteral("audio"));

    // The agent's player reads the note from the backend, not from the sender's memory or
    // the copy the sender's upload left in this process's file cache.
    FileCache::remove(note.id);
    int fetched = 0;
    AttachmentStore store([&fetched, api = &h.agentApp->api()](QString id) {
      ++fetched;
      return api->attachmentData(id);
    });
    NotePlayer player;
    player.setStore(&store);
    auto playing = player.toggle(note);
    QTRY_VERIFY_WITH_TIMEOUT(player.playing(), 8000);
    QVERIFY(!player.failed());
    QVERIFY2(player.duration() > 1.5 && player.duration() < 3.5, qPrintable(QString::number(player.duration())));
    QCOMPARE(fetched, 1);
    const std::optional<QByteArray> served = h.resultOf(h.agentApp->api().attachmentData(note.id));
    QVERIFY(served);
    QCOMPARE(*served, recorded);
    player.disappear();
  }
};

QTEST_MAIN(TeamVoiceTest)
#include "tst_team_voice.moc"
