// The team composer's one file: picked and dropped files within the size limit and the
// types that may be sent, bytes of a finished voice note, refusals that keep the file already
// pending, and the voice notes that are kept (with a capture that writes exactly the bytes a
// case needs), the length limit and a refused microphone.
#include "ColleaguesModel.h"
#include "Platform/VoiceCapture.h"
#include "Services/Clock.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const Strings en{Language::en};

// Writes at most 1 MiB of fill and lets resize stretch the file to the asked length, so a 26 MB
// case needs no 26 MB buffer here. For 100 bytes the write already gives the full length and
// resize changes nothing. Closing is left to the destructor of f.
QString file(QTemporaryDir& dir, const QString& name, qint64 size, char fill = 'a') {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray(int(std::min<qint64>(size, 1 << 20)), fill));
  f.resize(size);
  return path;
}

// A capture that "records" exactly `bytes` bytes, or is refused the microphone.
class SizedCapture final : public VoiceCapture {
public:
  // Static because the factory creates the capture out of the test's reach. Both values outlive a
  // test, which is why CaptureScope sets the two of them each time.
  static inline qint64 bytes = 0;
  static inline bool denied = false;
  Access access() const override { return denied ? Access::denied : Access::authorized; }
  QCoro::Task<bool> requestAccess() override { co_return !denied; }
  void prepare(const QString& path) override { path_ = path; }
  // Ignores the length it is given and finishes without suspending: the whole file is on disk when
  // it returns, so stop() has nothing left to do. Needs prepare() first, which supplies the path.
  QCoro::Task<bool> record(double) override {
    QFile f(path_);
    f.open(QIODevice::WriteOnly);
    f.write(QByteArray(int(bytes), 'v'));
    co_return true;
  }
  void stop() override {}

private:
  QString path_;
};

// Installs the manual clock and the capture factory for as long as it lives. Declare it before the
// model: locals are destroyed in reverse order, so the model is gone before the clock is taken
// away.
struct CaptureScope {
  ManualClock clock;
  explicit CaptureScope(qint64 bytes, bool denied = false, QDateTime at = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)))
      : clock(at.toUTC()) {
    Clock::setShared(&clock);
    SizedCapture::bytes = bytes;
    SizedCapture::denied = denied;
    VoiceCapture::setFactory([] { return std::make_unique<SizedCapture>(); });
  }
  // The shared pointer refers to the member clock, so it is cleared here, before the members
  // themselves are destroyed.
  ~CaptureScope() {
    Clock::setShared(nullptr);
    VoiceCapture::setFactory({});
  }
};

// Put in the composer before a refusal is provoked. Comparing the whole value afterwards catches a
// change to its name, type or bytes.
const PendingFile kHeld{QStringLiteral("held.txt"), QStringLiteral("text/plain"), QByteArray("kept")};
} // namespace

class TeamComposeTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

private Q_SLOTS:
  void pickedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("mime");      // of the pending file; empty: refused
    QTest::addColumn<QString>("noticeKey"); // empty: none
    // The limit is 25 * 1024 * 1024 = 26,214,400 bytes and is itself allowed; the next row goes
    // over it by a single byte.
    QTest::newRow("at the limit") << "notes.txt" << qint64(26'214'400) << "text/plain"
                                  << "";
    QTest::newRow("one byte over") << "big.txt" << qint64(26'214'401) << ""
                                   << "fileTooLarge";
    QTest::newRow("a type that may not be sent") << "archive.zip" << qint64(100) << ""
                                                 << "fileTypeNotAllowed";
    // Text files are accepted in the first row, so it is the zero length that gets this one
    // refused, with the same notice as a forbidden type.
    QTest::newRow("an empty file") << "empty.txt" << qint64(0) << ""
                                   << "fileTypeNotAllowed";
    QTest::newRow("a picture") << "photo.png" << qint64(100) << "image/png"
                               << "";
  }
  void pickedFiles() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, mime);
    QFETCH(QString, noticeKey);
    const QString path = file(dir, name, size);
    ColleaguesModel m;
    if (!mime.isEmpty()) {
      m.composer()->attachFile(QUrl::fromLocalFile(path));
      // A picked file is read asynchronously. The wait runs the event loop until attaching()
      // drops; checking sooner could see the state from before the read.
      QVERIFY(QTest::qWaitFor([&] { return !m.composer()->attaching(); }));
      QVERIFY(m.composer()->pendingFile());
      QCOMPARE(m.composer()->pendingFile()->name, name);
      QCOMPARE(m.composer()->pendingFile()->mime, mime);
      // At the limit this shows that the entire file was read, not just the 1 MiB that file()
      // filled.
      QCOMPARE(m.composer()->pendingFile()->data.size(), size);
      QVERIFY(m.composer()->canSend());
    } else {
      m.composer()->setPendingFile(kHeld);
      m.composer()->attachFile(QUrl::fromLocalFile(path));
      QVERIFY(QTest::qWaitFor([&] { return !m.composer()->attaching(); }));
      QCOMPARE(m.composer()->pendingFile(), std::optional<PendingFile>(kHeld)); // a refusal keeps what was there
    }
    // Checks both directions: a refusal must raise a notice and an accepted file must not.
    QCOMPARE(m.notice().has_value(), !noticeKey.isEmpty());
    if (m.notice()) {
      QCOMPARE(m.notice()->message, en.get(noticeKey));
      // File refusals offer no action, unlike the microphone notices further down.
      QVERIFY(m.notice()->action.isEmpty());
    }
    // The folder is shared by all rows, so the big files are dropped as soon as their row passes.
    // After a failed check the file stays until the temporary folder itself is removed.
    QFile::remove(path);
  }

  void aFolderOrAnUnreadableFileIsRefused() {
    ColleaguesModel m;
    m.composer()->setPendingFile(kHeld);
    m.composer()->attach(dir.path());
    QVERIFY(QTest::qWaitFor([&] { return !m.composer()->attaching(); }));
    QCOMPARE(m.notice()->message, en.get(QStringLiteral("fileTypeNotAllowed")));
    // Leaves no notice standing, so the next one can come only from the missing file.
    m.clearNotice();
    // Remembers how long the log is, so that the search below covers only what the missing file
    // adds and not an error from an earlier test.
    const qsizetype logged = testing::readLog().size();
    m.composer()->attach(dir.filePath(QStringLiteral("gone.txt")));
    QVERIFY(QTest::qWaitFor([&] { return !m.composer()->attaching(); }));
    QCOMPARE(m.notice()->message, en.get(QStringLiteral("attachmentFailed")));
    QVERIFY(testing::readLog().mid(logged).contains(QStringLiteral("[error] team pick file: ")));
    QCOMPARE(m.composer()->pendingFile(), std::optional<PendingFile>(kHeld));
  }

  void bytes_data() {
    QTest::addColumn<QString>("mime");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("stored");    // the pending file's type; empty: refused
    QTest::addColumn<QString>("noticeKey"); // empty: none
    QTest::newRow("a voice note") << "audio/mp4" << qint64(2048) << "audio/mp4"
                                  << "";
    // The type is matched without regard to case and stored in lower case.
    QTest::newRow("a type in capitals") << "AUDIO/MP4" << qint64(2048) << "audio/mp4"
                                        << "";
    QTest::newRow("a type that may not be sent") << "video/mp4" << qint64(2048) << ""
                                                 << "fileTypeNotAllowed";
    QTest::newRow("no bytes") << "audio/mp4" << qint64(0) << ""
                              << "fileTypeNotAllowed";
    QTest::newRow("at the limit") << "audio/mp4" << qint64(26'214'400) << "audio/mp4"
                                  << "";
    QTest::newRow("one byte over") << "audio/mp4" << qint64(26'214'401) << ""
                                   << "fileTooLarge";
  }
  void bytes() {
    QFETCH(QString, mime);
    QFETCH(qint64, size);
    QFETCH(QString, stored);
    QFETCH(QString, noticeKey);
    ColleaguesModel m;
    m.composer()->setPendingFile(kHeld);
    // Created after the held file is set, so that assignment is not counted: a refusal must leave
    // the count at 0, an accepted note must bring it to exactly 1.
    QSignalSpy changes(m.composer(), &Composer::pendingFileChanged);
    // Bytes already in memory are judged before the call returns, so unlike attachFile there is
    // nothing to wait for.
    m.composer()->attach(QStringLiteral("note.m4a"), mime, QByteArray(int(size), 'n'));
    if (stored.isEmpty()) {
      QCOMPARE(m.composer()->pendingFile(), std::optional<PendingFile>(kHeld));
      QCOMPARE(changes.size(), 0);
      QCOMPARE(m.notice()->message, en.get(noticeKey));
    } else {
      // A second file replaces the first without asking.
      QCOMPARE(m.composer()->pendingFile()->name, QStringLiteral("note.m4a"));
      QCOMPARE(m.composer()->pendingFile()->mime, stored);
      QCOMPARE(m.composer()->pendingFile()->data.size(), size);
      QCOMPARE(changes.size(), 1);
      QVERIFY(!m.notice());
    }
  }

  // Two equal assignments give two signals for the pending file but one for the draft and one for
  // the search text. Code listening to pendingFileChanged must therefore cope with a signal that
  // brings the same file again.
  void onlyThePendingFileTellsEveryAssignment() {
    ColleaguesModel m;
    QSignalSpy changes(m.composer(), &Composer::pendingFileChanged);
    QSignalSpy drafts(m.composer(), &Composer::draftChanged);
    m.composer()->setPendingFile(kHeld);
    m.composer()->setPendingFile(kHeld);
    QCOMPARE(changes.size(), 2);
    m.composer()->setDraft(QStringLiteral("x"));
    m.composer()->setDraft(QStringLiteral("x"));
    QCOMPARE(drafts.size(), 1);
    // Blank text does not count as a message. The file has to go too, because a pending file alone
    // makes canSend() true, as pickedFiles shows.
    m.composer()->setDraft(QStringLiteral(" \n\t"));
    m.composer()->clearPendingFile();
    QVERIFY(!m.composer()->canSend());
    QSignalSpy searches(&m, &ColleaguesModel::searchChanged);
    m.setSearch(QStringLiteral("sa"));
    m.setSearch(QStringLiteral("sa"));
    QCOMPARE(searches.size(), 1);
  }

  void whichVoiceNotesAreKept_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("kept");
    // Each refused row misses just one of the two conditions: 0.9 s has plenty of bytes, and 1023
    // bytes comes with a full second. The last row sits exactly on both limits and is kept.
    QTest::newRow("0.9 s") << 0.9 << qint64(5000) << false;
    QTest::newRow("1023 bytes") << 1.0 << qint64(1023) << false;
    QTest::newRow("1.0 s and 1024 bytes") << 1.0 << qint64(1024) << true;
  }
  void whichVoiceNotesAreKept() {
    QFETCH(double, seconds);
    QFETCH(qint64, bytes);
    QFETCH(bool, kept);
    // The note stops at 03:04:05 local time on 2 January 2025.
    const QDateTime stopAt(QDate(2025, 1, 2), QTime(3, 4, 5));
    // The clock starts early by the length of the note. For 1.0 s it begins at 03:04:04 and
    // advance() brings it to 03:04:05, so the expected file name proves that the stamp is the stop
    // time in local time, not the start.
    CaptureScope capture(bytes, false, stopAt.addMSecs(-qint64(seconds * 1000)));
    ColleaguesModel m;
    m.composer()->toggleRecording();
    QTRY_VERIFY(m.composer()->recorder()->isRecording());
    capture.clock.advance(seconds);
    m.composer()->toggleRecording();
    // Recording ends within the call, but the note does not appear until isStopping() drops as
    // well; checking pendingFile() in between would be too early.
    QVERIFY(!m.composer()->recorder()->isRecording());
    QTRY_VERIFY(!m.composer()->recorder()->isStopping()); // the file is read on a worker
    QCOMPARE(m.composer()->pendingFile().has_value(), kept);
    // A note that is too short or too small is dropped silently, without a notice.
    QVERIFY(!m.notice());
    if (kept) {
      QCOMPARE(m.composer()->pendingFile()->name, QStringLiteral("voice-note-20250102-030405.m4a"));
      QCOMPARE(m.composer()->pendingFile()->mime, QStringLiteral("audio/mp4"));
      QCOMPARE(m.composer()->pendingFile()->data.size(), bytes);
    }
    m.composer()->stopRecording(true); // not recording: nothing
  }

  void theLengthLimitKeepsTheNote() {
    CaptureScope capture(4096);
    ColleaguesModel m;
    m.composer()->toggleRecording();
    QTRY_VERIFY(m.composer()->recorder()->isRecording());
    // Nothing here asks the recorder to stop, so it has to end by itself as the clock moves on.
    // The cap of 1210 ticks keeps a recorder that never ends from hanging the test; the check
    // after the loop then fails instead.
    for (int i = 0; i < 1210 && m.composer()->recorder()->isRecording(); ++i) {
      capture.clock.advance(VoiceRecorder::kTick);
      // Lets the recorder's pending work run after each step of the clock.
      QCoreApplication::processEvents();
    }
    QVERIFY(!m.composer()->recorder()->isRecording());
    QTRY_VERIFY(m.composer()->pendingFile());
    QCOMPARE(m.composer()->pendingFile()->data.size(), 4096);
  }

  void discardingOrSuspendingDropsTheNote() {
    CaptureScope capture(4096);
    ColleaguesModel m;
    m.composer()->toggleRecording();
    QTRY_VERIFY(m.composer()->recorder()->isRecording());
    // Two seconds and 4096 bytes would pass both limits for keeping a note, so this one is lost
    // because of the false passed to stopRecording and not for being too short.
    capture.clock.advance(2);
    m.composer()->stopRecording(false);
    QVERIFY(!m.composer()->recorder()->isRecording());
    m.composer()->toggleRecording();
    QTRY_VERIFY(m.composer()->recorder()->isRecording());
    m.suspend();
    QVERIFY(!m.composer()->recorder()->isRecording());
    QVERIFY(!m.composer()->pendingFile());
    QVERIFY(!m.notice());
  }

  void aRefusedMicrophone_data() {
    QTest::addColumn<bool>("framework");
    QTest::addColumn<QString>("noticeKey");
    QTest::newRow("denied") << true << "micBlocked";
    QTest::newRow("no framework") << false << "micFailed";
  }
  void aRefusedMicrophone() {
    QFETCH(bool, framework);
    QFETCH(QString, noticeKey);
    CaptureScope capture(4096, true);
    // Has to follow CaptureScope, whose constructor installs a factory. With none left no
    // SizedCapture exists to report the denied access, hence micFailed instead of micBlocked.
    if (!framework)
      VoiceCapture::setFactory({});
    const qsizetype logged = testing::readLog().size();
    ColleaguesModel m;
    m.composer()->setPendingFile(kHeld);
    m.composer()->toggleRecording();
    QTRY_VERIFY(m.notice().has_value());
    QCOMPARE(m.notice()->message, en.get(noticeKey));
    QVERIFY(m.notice()->action == QLatin1String("micSettings")); // the notice offers the microphone settings
    // Both kinds of refusal are logged under the same prefix, and neither touches the file that
    // was already pending.
    QVERIFY(testing::readLog().mid(logged).contains(QStringLiteral("[error] team voice record: ")));
    QCOMPARE(m.composer()->pendingFile(), std::optional<PendingFile>(kHeld));
  }
};

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TeamComposeTest)
#include "tst_team_compose.moc"
