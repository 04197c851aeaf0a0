// Attaching: picked and pasted files within the size limit and the types that may be sent,
// refusals that keep the file already pending, nothing in AI mode, and which voice notes
// are kept (with a recorder that writes exactly the bytes a case needs).
#include "ChatModel.h"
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

// Builds a model with default inputs and no simulator. The ai_state in the metadata is what puts
// the chat into AI mode.
std::shared_ptr<ChatModel> chat(bool ai = false) {
  Conversation c;
  c.id = QStringLiteral("c-1");
  c.status = QStringLiteral("open");
  if (ai)
    c.metadata = JSONValue{{QStringLiteral("ai_state"), QStringLiteral("ai_managed")}};
  return ChatModel::make(ChatInputs(), c.id, c, {});
}

// Writes at most 1 MiB of the fill character and lets resize() set the exact length. For
// 26,214,401 bytes, 1,048,576 are written and the rest comes from resizing, which keeps the large
// cases quick; a 100-byte file is written whole.
QString file(QTemporaryDir& dir, const QString& name, qint64 size, char fill = 'a') {
  const QString path = dir.filePath(name);
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write(QByteArray(int(std::min<qint64>(size, 1 << 20)), fill));
  f.resize(size);
  return path;
}

// A recorder that "records" exactly `bytes` bytes.
class SizedCapture final : public VoiceCapture {
public:
  // Static because the model creates the recorder through the factory and the test has no hold on
  // the instance. It must be set before recording starts.
  static inline qint64 bytes = 0;
  Access access() const override { return Access::authorized; }
  QCoro::Task<bool> requestAccess() override { co_return true; }
  void prepare(const QString& path) override { path_ = path; }
  // The whole file is written when recording starts, at the path given to prepare(), so stop() has
  // nothing left to do. The duration argument is ignored; the length of a note comes from the
  // clock.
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
} // namespace

// The tests share one temporary folder. No test may create gone.txt in it, because two of them
// need that name to be missing.
class ChatAttachTest : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

private Q_SLOTS:
  void pickedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("mime");      // of the pending file; empty: refused
    QTest::addColumn<QString>("noticeKey"); // empty: none
    // The limit is inclusive: 26,214,400 bytes (25 x 1024 x 1024) are accepted and one more byte
    // is refused.
    QTest::newRow("at the limit") << "notes.txt" << qint64(26'214'400) << "text/plain"
                                  << "";
    QTest::newRow("one byte over") << "big.txt" << qint64(26'214'401) << ""
                                   << "fileTooLarge";
    QTest::newRow("a type that may not be sent") << "archive.zip" << qint64(100) << ""
                                                 << "fileTypeNotAllowed";
    // An empty file is refused with the notice about the type, even though text files may be sent.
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
    auto m = chat();
    m->composer()->attach(file(dir, name, size));
    QVERIFY(QTest::qWaitFor([&] { return !m->composer()->attaching(); }));
    // A row with an empty type expects a refusal, so the pending file must exist exactly when a
    // type is given.
    QCOMPARE(m->composer()->pendingFile().has_value(), !mime.isEmpty());
    if (!mime.isEmpty()) {
      QCOMPARE(m->composer()->pendingFile()->mime, mime);
      QCOMPARE(m->composer()->pendingFile()->name, name);
      QCOMPARE(m->composer()->pendingFile()->data.size(), size);
    }
    QCOMPARE(m->notice().has_value(), !noticeKey.isEmpty());
    if (!noticeKey.isEmpty()) {
      QCOMPARE(m->notice()->message, en.get(noticeKey));
      QCOMPARE(m->notice()->severity, Severity::Error);
      QVERIFY(m->notice()->action.isEmpty());
    }
  }

  // A picked file is read on a worker: attach() returns at once, and the last pick wins.
  void aPickedFileIsReadOffTheWindowsThread() {
    auto m = chat();
    // Below the size limit, so this file would become pending if the second pick did not replace
    // it.
    const QString big = file(dir, QStringLiteral("big.pdf"), 20'000'000);
    const QString small = file(dir, QStringLiteral("small.txt"), 10);
    QSignalSpy changed(m->composer(), &Composer::pendingFileChanged);
    m->composer()->attach(big);
    QVERIFY(m->composer()->attaching());
    // The result of the read can't arrive before the event loop runs again, so nothing is pending
    // yet.
    QVERIFY(!m->composer()->pendingFile());
    m->composer()->attach(small);
    QVERIFY(QTest::qWaitFor([&] { return !m->composer()->attaching(); }));
    QVERIFY(m->composer()->pendingFile());
    QCOMPARE(m->composer()->pendingFile()->name, QStringLiteral("small.txt"));
    // One signal for two picks: the result for big.pdf is dropped and never shown, not even
    // briefly.
    QCOMPARE(changed.size(), 1);
  }

  void aFolderAndAnUnreadableFile() {
    auto m = chat();
    // The name ends in .txt, so the extension alone would pass. The folder has to be refused for
    // what it is.
    QDir(dir.path()).mkdir(QStringLiteral("folder.txt"));
    m->composer()->attach(dir.filePath(QStringLiteral("folder.txt")));
    QVERIFY(QTest::qWaitFor([&] { return !m->composer()->attaching(); }));
    QCOMPARE(m->notice()->message, en.get(QStringLiteral("fileTypeNotAllowed")));
    // Remembers where the log ends now, so that the search below sees only what the missing file
    // adds.
    const qsizetype mark = testing::readLog().size();
    m->composer()->attach(dir.filePath(QStringLiteral("gone.txt")));
    QVERIFY(QTest::qWaitFor([&] { return !m->composer()->attaching(); }));
    QCOMPARE(m->notice()->message, en.get(QStringLiteral("attachmentFailed")));
    QVERIFY(testing::readLog().mid(mark).contains(QStringLiteral("[error] pick file: ")));
    QVERIFY(!m->composer()->pendingFile());
  }

  void pastedBytes() {
    auto m = chat();
    m->composer()->attach(QStringLiteral("clip.png"), QStringLiteral("IMAGE/PNG"), QByteArrayLiteral("png bytes"));
    QVERIFY(m->composer()->pendingFile());
    // Bytes are attached within the call, with no worker and no wait, and the type is stored in
    // lower case.
    QCOMPARE(m->composer()->pendingFile()->mime, QStringLiteral("image/png"));
    // A refused file leaves the one pending.
    m->composer()->attach(QStringLiteral("x.bin"), QStringLiteral("application/octet-stream"), QByteArrayLiteral("x"));
    QCOMPARE(m->notice()->message, en.get(QStringLiteral("fileTypeNotAllowed")));
    m->composer()->attach(QStringLiteral("empty.png"), QStringLiteral("image/png"), QByteArray());
    // One byte over the limit. Each refusal sets its own notice, so the check below sees the one
    // for this file and not the one for the empty picture before it.
    m->composer()->attach(QStringLiteral("huge.png"), QStringLiteral("image/png"), QByteArray(26'214'401, 'x'));
    QCOMPARE(m->notice()->message, en.get(QStringLiteral("fileTooLarge")));
    QCOMPARE(m->composer()->pendingFile()->name, QStringLiteral("clip.png"));
    // A second accepted file replaces the first.
    m->composer()->attach(QStringLiteral("second.pdf"), QStringLiteral("application/pdf"), QByteArrayLiteral("%PDF"));
    QCOMPARE(m->composer()->pendingFile()->name, QStringLiteral("second.pdf"));
    // The draft is empty, so the pending file alone makes sending possible, and clearing it takes
    // that away again.
    QVERIFY(m->composer()->canSend());
    m->composer()->clearPendingFile();
    QVERIFY(!m->composer()->canSend());
  }

  void nothingIsAttachedInAiMode() {
    auto m = chat(true);
    m->composer()->attach(QStringLiteral("clip.png"), QStringLiteral("image/png"), QByteArrayLiteral("png"));
    m->composer()->attach(file(dir, QStringLiteral("a.txt"), 10));
    QVERIFY(QTest::qWaitFor([&] { return !m->composer()->attaching(); }));
    // Outside AI mode this missing file gives the attachmentFailed notice. Here it must be ignored
    // silently, like the two valid files before it.
    m->composer()->attach(dir.filePath(QStringLiteral("gone.txt")));
    QVERIFY(QTest::qWaitFor([&] { return !m->composer()->attaching(); }));
    QVERIFY(!m->composer()->pendingFile());
    QVERIFY(!m->notice());
  }

  void whichVoiceNotesAreKept_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<bool>("kept");
    // Both minimums must be met. This row has plenty of bytes but is too short, the next is long
    // enough but one byte short, and the last meets both limits exactly.
    QTest::newRow("0.9 s") << 0.9 << qint64(5000) << false;
    QTest::newRow("1023 bytes") << 1.0 << qint64(1023) << false;
    QTest::newRow("1.0 s and 1024 bytes") << 1.0 << qint64(1024) << true;
  }
  void whichVoiceNotesAreKept() {
    QFETCH(double, seconds);
    QFETCH(qint64, bytes);
    QFETCH(bool, kept);
    // The note stops at 03:04:05 local time on 2 January 2025.
    const QDateTime stopAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5)).toUTC();
    // Starts the clock earlier by the length of the note, so that advancing it ends at the stop
    // time: for 1.0 s it runs from 03:04:04 to 03:04:05. The time was built as local time because
    // the file name uses local time, which keeps the expected name the same in any time zone.
    ManualClock clock(stopAt.addMSecs(-qint64(seconds * 1000)));
    Clock::setShared(&clock);
    SizedCapture::bytes = bytes;
    VoiceCapture::setFactory([] { return std::make_unique<SizedCapture>(); });
    auto m = chat();
    m->composer()->toggleRecording();
    // Access and recording are asynchronous tasks, so the recorder may need the event loop before
    // it reports that it is recording.
    QTRY_VERIFY(m->composer()->recorder()->isRecording());
    clock.advance(seconds);
    m->composer()->toggleRecording();
    QVERIFY(!m->composer()->recorder()->isRecording());
    QTRY_VERIFY(!m->composer()->recorder()->isStopping()); // the file is read on a worker
    QCOMPARE(m->composer()->pendingFile().has_value(), kept);
    // A note that is too short or too small is dropped without a notice.
    QVERIFY(!m->notice());
    if (kept) {
      QCOMPARE(m->composer()->pendingFile()->name, QStringLiteral("voice-note-20250102-030405.m4a"));
      QCOMPARE(m->composer()->pendingFile()->mime, QStringLiteral("audio/mp4"));
      QCOMPARE(m->composer()->pendingFile()->data.size(), bytes);
    }
    m->composer()->stopRecording(true); // not recording: nothing
    // The model goes first, while its clock still exists. The shared pointer must then be cleared,
    // because the clock is a local variable that ends with this function.
    m.reset();
    Clock::setShared(nullptr);
    VoiceCapture::setFactory({});
  }

  void withoutAMicrophoneFramework() {
    // With an empty factory there is nothing to record with, so starting a recording must end in
    // the micFailed notice.
    VoiceCapture::setFactory({});
    auto m = chat();
    m->composer()->toggleRecording();
    QTRY_VERIFY(m->notice().has_value());
    QCOMPARE(m->notice()->message, en.get(QStringLiteral("micFailed")));
  }
};

QTEST_GUILESS_MAIN(ChatAttachTest)
#include "tst_chat_attach.moc"
