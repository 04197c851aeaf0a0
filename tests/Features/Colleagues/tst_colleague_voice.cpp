// A voice note through the team-chat views of two operators over one simulator: recorded from
// the fake microphone of a private PulseAudio with the composer's record button, sent with
// Return, and played to its end from the row in the colleague's own thread view.
#include "TeamViewHarness.h"

#include "Model/Thread/NotePlayer.h"
#include "Platform/Audio/AudioBackends.h"
#include "Platform/Audio/GstVoiceCapture.h"
#include "Services/FileCache.h"

#include <QSignalSpy>

using namespace team_view_testing;
using Views = TeamViews;

namespace {
// The other operator's panes, as the shell places them, over their own team-chat model.
std::unique_ptr<QQuickWindow> panesOf(Views& v, ColleaguesModel* model) {
  QQmlComponent component(&v.engine,
                          QUrl::fromLocalFile(s(VANTIK_SOURCE_DIR "/tests/Features/Colleagues/ColleaguesHost.qml")));
  QObject* root = component.isReady() ? component.createWithInitialProperties(
                                            {{"model", QVariant::fromValue<QObject*>(model)},
                                             {"preferences", QVariant::fromValue<QObject*>(v.agentApp->preferences())},
                                             {"width", 1280},
                                             {"height", 820}})
                                      : nullptr;
  if (!root)
    qWarning().noquote() << component.errorString();
  return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(root));
}

// The play button of the note with this attachment id in a window, and the note's player.
std::pair<QQuickItem*, NotePlayer*> noteIn(QQuickWindow& window, const QString& attachmentId) {
  QList<QQuickItem*> buttons;
  findAll(window.contentItem(), s("playButton"), buttons);
  for (QQuickItem* button : buttons)
    for (QQuickItem* up = button->parentItem(); up; up = up->parentItem())
      if (const QVariant a = up->property("attachment"); a.isValid()) {
        if (AttachmentInfo::fromVariant(a).id == attachmentId)
          return {button, up->findChild<NotePlayer*>()};
        break;
      }
  return {nullptr, nullptr};
}
} // namespace

class ColleagueVoiceTest : public QObject {
  Q_OBJECT

private slots:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
    AudioBackends::install();
    QVERIFY2(GstVoiceCapture().access() == VoiceCapture::Access::authorized, "no fake microphone");
  }

  void aRecordedNotePlaysOnTheOtherSide() {
    Views v;
    QVERIFY(v.window);
    auto agent = v.agentSide();
    std::unique_ptr<QQuickWindow> theirs = panesOf(v, agent.get());
    QVERIFY(theirs);
    QVERIFY(QTest::qWaitForWindowExposed(theirs.get()));
    // The keyboard goes to the sender's window.
    v.window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(v.window.get()));
    QVERIFY(v.openByClick(kAgent));

    QQuickItem* record = v.item(s("recordTool"));
    QVERIFY(record);
    v.click(record);
    QVERIFY(v.waitFor([&] { return v.team->composer()->recorder()->isRecording(); }, 10000));
    QVERIFY(v.item(s("recordBar")));
    // Real sound reaches the file while the models' clock moves two seconds.
    for (int i = 0; i < 40; ++i) {
      QTest::qWait(55);
      v.time.clock.advance(0.05);
    }
    v.click(v.item(s("recordTool"))); // stops and keeps it once the file is whole
    QVERIFY(!v.team->composer()->recorder()->isRecording());
    QVERIFY(v.waitFor([&] { return v.team->composer()->hasPendingFile(); }, 10000));
    QVERIFY(v.team->composer()->pendingFileName().startsWith(s("voice-note-")));
    QVERIFY(v.item(s("pendingFile")));
    const QByteArray recorded = v.team->composer()->pendingFileData();
    v.editor()->forceActiveFocus();
    QTest::keyClick(v.window.get(), Qt::Key_Return);
    QCOMPARE(v.team->composer()->hasPendingFile(), false);

    QVERIFY(v.waitFor(
        [&] {
          const QList<ChatRow>& rows = agent->rows();
          return !rows.isEmpty() && rows.last().side == ChatRow::Side::incoming && !rows.last().attachments.isEmpty() &&
                 rows.last().attachments.first().kind == s("audio");
        },
        10000));
    const QString id = agent->rows().last().attachments.first().id;
    // The note is played from the backend, not from the copy this process's upload left.
    FileCache::remove(id);
    AttachmentStore::shared().purge(PurgeReason::memoryPressure);
    std::pair<QQuickItem*, NotePlayer*> note;
    QVERIFY(v.waitFor([&] { return (note = noteIn(*theirs, id)).first != nullptr; }, 10000));
    QVERIFY(note.second);
    QSignalSpy playing(note.second, &NotePlayer::playingChanged);
    viewtest::clickCentre(note.first);
    QVERIFY(v.waitFor([&] { return note.second->playing(); }, 10000));
    QVERIFY(!note.second->failed());
    QVERIFY2(note.second->duration() > 1.5 && note.second->duration() < 8.0,
             qPrintable(QString::number(note.second->duration())));
    // Played to its end: it stops by itself and goes back to the start.
    QVERIFY(v.waitFor([&] { return !note.second->playing(); }, 15000));
    QCOMPARE(playing.size(), 2);
    QCOMPARE(note.second->position(), 0.0);
    QVERIFY(!note.second->failed());
    const std::optional<QByteArray> served = v.resultOf(v.agentApp->api().attachmentData(id));
    QVERIFY(served);
    QCOMPARE(*served, recorded);
    theirs.reset();
  }
};

QTEST_MAIN(ColleagueVoiceTest)
#include "tst_colleague_voice.moc"
