// The chime through a real sound server (a private PulseAudio with a null sink): a chime
// replaced while the output still takes its samples, as a ringing call's repeats and a
// message's chime can meet, leaves the process running and the new chime sounding.
#include "Platform/Audio/ChimePlayer.h"

#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMediaDevices>
#include <QTest>

class ChimePlayerTest : public QObject {
  Q_OBJECT

  // Runs the event loop until the output has taken part of the current chime (the sink then
  // has its next feed queued); false if it never does.
  static bool feeding() {
    QDeadlineTimer bound(30000); // a safety net only: the first feed comes at once
    while (ChimePlayer::fed() == 0 && !bound.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents); // the tick is 20 ms
    return ChimePlayer::fed() > 0;
  }

private Q_SLOTS:
  void initTestCase() {
    if (QMediaDevices::defaultAudioOutput().isNull())
      QFAIL("no audio output: the test runs under run-test --pulse");
  }

  void replacedWhileSounding() {
    for (int round = 0; round < 20; ++round) {
      ChimePlayer::play();
      QVERIFY2(feeding(), "the output took nothing of the chime");
    }
    ChimePlayer::play();
    QVERIFY(feeding());
  }
};

QTEST_MAIN(ChimePlayerTest)
#include "tst_chime_player.moc"
