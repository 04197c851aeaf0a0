// The attachment store against the simulator: memory, disk and download levels, one
// download per attachment at a time, aliases after an upload, one refetch of a damaged
// picture, and opening a file safely.
#include "Core/Api/LumoraAPI.h"
#include "Core/Config/AppBrand.h"
#include "DesignSystem/ImageCodec.h"
#include "Model/Thread/AttachmentStore.h"
#include "Platform/SystemOpener.h"
#include "Services/FileCache.h"
#include "Services/Paths.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <QUuid>

#include <sys/stat.h>

namespace {
const QString kWs = QStringLiteral("ws-demo");
const QString kFile = QStringLiteral("/api/conversation-attachments/");

// Encodes a small red square in memory. Repeated calls give the same bytes, which
// aFailedDownloadIsTriedAgain relies on when it compares a download with a fresh call.
QByteArray png() {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Gives the modification time in nanoseconds, or -1 when the file cannot be examined. The seconds
// are widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
qint64 mtimeNs(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0)
    return -1;
  return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

// Mirrors the file name the cache uses, with the id in lower case: AB-1 becomes ab-1.bin. If the
// cache's naming changes, this has to change too, or waitForFile() runs out.
QString diskPath(const QString& id) { return FileCache::folder() + u'/' + id.toLower() + QStringLiteral(".bin"); }

// Every file under `dir`.
QStringList filesUnder(const QString& dir) {
  QStringList out;
  // Hidden is needed to descend into folders such as .config, where a launcher would end up.
  // System adds entries such as broken links.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << it.next();
  return out;
}

// What the desktop would have been asked to open.
struct RecordingOpener final : SystemOpener {
  QStringList opened;
  bool openFile(const QString& path) override {
    opened << path;
    // Reports success, so the store goes on as if the desktop had taken the file.
    return true;
  }
};
} // namespace

// Each test gets a fresh simulator, session, client, API and store from init(). upload() puts a
// file on the simulated server and returns its id, the test reads it through the store, and
// downloads() tells from the journal whether the server was asked. Tests clear the journal before
// the step they measure. Files handed to the desktop end up in the recording opener, which
// outlives the single tests and is emptied for each.
class AttachmentStoreTest : public QObject {
  Q_OBJECT
  std::unique_ptr<testing::SimFixture> fx;
  std::unique_ptr<MemorySessionStore> session;
  std::unique_ptr<ApiClient> client;
  std::unique_ptr<LumoraAPI> api;
  std::unique_ptr<QObject> owner;
  std::unique_ptr<AttachmentStore> store;
  RecordingOpener desktop;
  // A reference into the recorder, so clearing it in init() clears the recorder itself. It must
  // stay declared after desktop, because members are initialized in declaration order.
  QStringList& opened = desktop.opened;
  // Length of the log when the test began. Tests search only what follows it, so lines of earlier
  // tests do not count.
  qsizetype logMark = 0;

  sim::BackendSim& sim() { return fx->sim(); }
  // Counts only requests for exactly this attachment's file. Failed ones count too, which the
  // retry test depends on.
  int downloads(const QString& id) {
    int n = 0;
    for (const sim::JournalEntry& e : sim().journalFor(kFile))
      if (e.path == kFile + id + QStringLiteral("/file"))
        ++n;
    return n;
  }
  QString upload(const QByteArray& bytes, const QString& name = QStringLiteral("photo.png"),
                 const QString& mime = QStringLiteral("image/png")) {
    return testing::run(api->uploadAttachment(kWs, QStringLiteral("c-1001"), name, mime, bytes));
  }
  // Waits (in real time) until the background disk write has landed.
  static bool waitForFile(const QString& path) {
    // Tries up to 400 times with 5 ms in between, about two seconds, so a write that never happens
    // fails the test instead of hanging it.
    for (int i = 0; i < 400 && !QFileInfo::exists(path); ++i)
      QTest::qWait(5);
    return QFileInfo::exists(path);
  }

private Q_SLOTS:
  void initTestCase() {
    // The decoder is static and shared by all stores, so it is set once for the whole run.
    AttachmentStore::setImageDecoder([](const QByteArray& bytes) {
      const QImage image = ImageCodec::decode(bytes);
      // A null image becomes an empty QVariant. Wrapped as it is, it would still make isValid()
      // true, and an undecodable picture would pass for a good one.
      return image.isNull() ? QVariant() : QVariant(image);
    });
  }
  void init() {
    fx = std::make_unique<testing::SimFixture>();
    // Points the origin at this test's own simulator before the client is built.
    AppBrand::overrideApiOrigin(fx->origin());
    session = std::make_unique<MemorySessionStore>(sim().issueToken(QStringLiteral("u-owner")));
    client = std::make_unique<ApiClient>(session.get(), std::nullopt, QStringLiteral("1.0"));
    api = std::make_unique<LumoraAPI>(*client);
    owner = std::make_unique<QObject>();
    // The fetch function is left empty, so downloads can only come through the API connected on
    // the next line. Without that call the store behaves as in noClientMeansATransportFailure.
    store = std::make_unique<AttachmentStore>(AttachmentStore::Fetch{});
    store->setApi(api.get(), owner.get());
    opened.clear();
    SystemOpener::setShared(&desktop);
    logMark = testing::readLog().size();
  }
  void cleanup() {
    // Lets work still under way finish while the objects it uses exist. The store then goes before
    // the API and the API before the client, since each was given a pointer or reference to the
    // next.
    testing::settle();
    store.reset();
    api.reset();
    client.reset();
    AppBrand::overrideApiOrigin(QUrl());
    fx.reset();
    // The recorder is a member of this test object, so the shared pointer to it must not remain
    // set after the tests.
    SystemOpener::setShared(nullptr);
  }

  void threeAskersShareOneDownload() {
    const QByteArray bytes = png();
    const QString id = upload(bytes);
    QVERIFY(FileCache::valid(id));
    sim().clearJournal();
    sim::Fault slow;
    // The delay keeps the first download under way while the other two askers arrive. An instant
    // answer could serve them from memory and hide a missing share.
    slow.delayMs = 150;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversation-attachments/:id/file"), slow);
    QList<QByteArray> got;
    auto ask = [&]() -> QCoro::Task<void> {
      auto reading = store->data(id);
      got << co_await std::move(reading);
    };
    // A QCoro task runs at once up to its first suspension, so all three requests are made before
    // the event loop can deliver an answer.
    auto a = ask();
    auto b = ask();
    auto c = ask();
    QTRY_COMPARE(got.size(), 3);
    QCOMPARE(got, (QList<QByteArray>{bytes, bytes, bytes}));
    QCOMPARE(downloads(id), 1);
    QVERIFY(store->inMemory(id));
    // From memory now.
    QCOMPARE(testing::run(store->data(id)), bytes);
    QCOMPARE(downloads(id), 1);
  }

  void aFailedDownloadIsTriedAgain() {
    const QString id = upload(png());
    sim().clearJournal();
    sim::Fault fail;
    fail.status = 500;
    // Only the first request fails. The second read must go to the server again, which makes two
    // downloads and shows that the failure was not kept as the result.
    fail.times = 1;
    sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversation-attachments/:id/file"), fail);
    const std::optional<ApiError> error = testing::apiErrorOf(testing::failureOf(store->data(id)));
    QVERIFY(error);
    QCOMPARE(error->status, 500);
    QVERIFY(!store->inMemory(id));
    QCOMPARE(testing::run(store->data(id)), png());
    QCOMPARE(downloads(id), 2);
  }

  void aDiskCopyIsReadWithoutADownload() {
    const QByteArray bytes = png();
    const QString id = upload(bytes);
    QCOMPARE(testing::run(store->data(id)), bytes);
    // The disk copy is written in the background. Purging memory before it exists would force a
    // download and spoil the count below.
    QVERIFY(waitForFile(diskPath(id)));
    {
      QFile old(diskPath(id));
      QVERIFY(old.open(QIODevice::ReadWrite));
      // Dates the file three days back, so the check further down can see that reading it renews
      // its modification time. Without this the two times could lie too close together to tell.
      QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime));
    }
    const qint64 before = mtimeNs(diskPath(id));
    // Memory pressure drops only the copy in memory; the next read finds the file on disk and
    // needs no download.
    store->purge(PurgeReason::memoryPressure);
    QVERIFY(!store->inMemory(id));
    sim().clearJournal();
    QCOMPARE(testing::run(store->data(id)), bytes);
    QCOMPARE(downloads(id), 0);
    QVERIFY(mtimeNs(diskPath(id)) > before);
    // Past the disk on request.
    store->purge(PurgeReason::signedOut);
    // The second argument skips the disk copy, so the bytes come from the server and one download
    // is counted.
    QCOMPARE(testing::run(store->data(id, true)), bytes);
    QCOMPARE(downloads(id), 1);
  }

  void anIdThatIsNoUuidLivesInMemoryOnly() {
    // The seeded attachments carry ids of the old form.
    const QString id = QStringLiteral("att-photo-1");
    QVERIFY(!FileCache::valid(id));
    sim().clearJournal();
    const QByteArray first = testing::run(store->data(id));
    QVERIFY(!first.isEmpty());
    store->purge(PurgeReason::memoryPressure);
    QCOMPARE(testing::run(store->data(id)), first);
    // One download before the purge and one after it, because no disk copy could take the place of
    // the lost memory.
    QCOMPARE(downloads(id), 2);
    QVERIFY(!QFileInfo::exists(diskPath(id)));
  }

  void noClientMeansATransportFailure() {
    AttachmentStore bare{AttachmentStore::Fetch{}};
    // A newly created UUID cannot be in memory or on disk, so the read has to reach the missing
    // client.
    const std::optional<ApiError> error =
        testing::apiErrorOf(testing::failureOf(bare.data(QUuid::createUuid().toString(QUuid::WithoutBraces))));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    // No server answered, so there is no status to report.
    QVERIFY(!error->status);
  }

  void anAliasShowsTheSentFileWithoutADownload() {
    const QByteArray bytes = png();
    const QString local = QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store->setBytes(local, bytes);
    QVERIFY(store->holdsLocal(local));
    QVERIFY(testing::run(store->image(local)).isValid()); // the unsent file's picture
    const QString server = upload(bytes);
    // After this the store no longer counts the file as local, but both ids lead to the same bytes
    // and picture, so a view still using the local id keeps working.
    store->alias(local, server);
    QVERIFY(!store->holdsLocal(local));
    QCOMPARE(store->aliasOf(local), server);
    QCOMPARE(store->getBytes(local), bytes);
    QCOMPARE(store->getBytes(server), bytes);
    QVERIFY(store->getImage(local).isValid());
    QVERIFY(store->getImage(server).isValid());
    // The alias also puts the bytes on disk under the server's id, without any download.
    QVERIFY(waitForFile(diskPath(server)));
    sim().clearJournal();
    QCOMPARE(testing::run(store->data(server)), bytes);
    QCOMPARE(downloads(server), 0);
    // Discarding the local id also removes its alias; the bytes under the server's id stay.
    store->discardLocal(local);
    QVERIFY(!store->aliasOf(local));
    store->discardLocal(server); // a server id is never discarded
    QCOMPARE(store->getBytes(server), bytes);
  }

  void aDamagedPictureIsFetchedOnceMore() {
    const QByteArray good = png();
    const QString id = upload(good);
    // A damaged disk copy: not a picture.
    FileCache::write(id, QByteArrayLiteral("not a picture"));
    sim().clearJournal();
    const QVariant picture = testing::run(store->image(id));
    QVERIFY(picture.isValid());
    // The damaged disk copy was tried first and cost no request; the single download is the
    // refetch that replaced it.
    QCOMPARE(downloads(id), 1);
    QCOMPARE(testing::readLog().mid(logMark).count(QStringLiteral("[files] unreadable image, fetching again")), 1);

    // The server's bytes are no picture either: nothing, and no second refetch.
    const QString bad = upload(QByteArrayLiteral("still not a picture"));
    sim().clearJournal();
    // Moves the mark forward, so the refetch logged for the first picture is not counted again.
    logMark = testing::readLog().size();
    QVERIFY(!testing::run(store->image(bad)).isValid());
    // Nothing was on disk for this id, so the first read is a download and the refetch is the
    // second. There it ends, or a broken file would be fetched endlessly.
    QCOMPARE(downloads(bad), 2);
    QCOMPARE(testing::readLog().mid(logMark).count(QStringLiteral("[files] unreadable image, fetching again")), 1);

    // Undecodable local bytes: nothing, no log line, no fetch.
    const QString local = QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store->setBytes(local, QByteArrayLiteral("junk"));
    logMark = testing::readLog().size();
    QVERIFY(!testing::run(store->image(local)).isValid());
    QVERIFY(!testing::readLog().mid(logMark).contains(QStringLiteral("unreadable image")));
  }

  void openWritesIntoThePrivateFolder_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("file");
    // The colon in the id and the slash and colon in the name each become an underscore, so
    // neither can add a folder level.
    QTest::newRow("separators") << "x:y"
                                << "a/b:c.pdf"
                                << "application/pdf"
                                << "x_y"
                                << "a_b_c.pdf";
    // The name has no extension, so .png is added from the MIME type.
    QTest::newRow("extension from the type") << "x:z"
                                             << "scan"
                                             << "image/png"
                                             << "x_z"
                                             << "scan.png";
    // The first dot and both backslashes become underscores while the other dots stay: two dots,
    // backslash, two dots, backslash turns into _._.._ before notes.txt.
    QTest::newRow("backslash and dots") << "x:w"
                                        << "..\\..\\notes.txt"
                                        << "text/plain"
                                        << "x_w"
                                        << "_._.._notes.txt";
    // Only the leading dot is replaced, so the written file is not a hidden one.
    QTest::newRow("leading dot") << "x:v"
                                 << ".profile.txt"
                                 << "text/plain"
                                 << "x_v"
                                 << "_profile.txt";
  }
  void openWritesIntoThePrivateFolder() {
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QString, folder);
    QFETCH(QString, file);
    store->setBytes(id, QByteArrayLiteral("%PDF-1.4 plain bytes"));
    AttachmentInfo info;
    info.id = id;
    info.fileName = name;
    info.mimeType = mime;
    testing::run(store->open(info));
    // The temp folder may be reached through a symbolic link. The opener receives the resolved
    // path, so the expected one is resolved too.
    const QString expected = QFileInfo(Paths::tempFolder()).canonicalFilePath() + u'/' + folder + u'/' + file;
    QCOMPARE(opened, QStringList{expected});
    QFile written(expected);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArrayLiteral("%PDF-1.4 plain bytes"));
    // Other users may neither read nor write the file, and its owner may not execute it. The mask
    // picks out just these bits, so all of them must be off.
    QCOMPARE(int(written.permissions() & (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOwner)),
             0);
  }

  // A file that could run is neither written outside the private folder nor opened.
  void programsAndScriptsAreNeverOpened_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("launcher climbing out") << "../../.config/autostart/x.desktop"
                                           << "application/octet-stream" << QByteArray("[Desktop Entry]\nExec=sh\n");
    QTest::newRow("script") << "run.sh"
                            << "text/plain" << QByteArray("echo hi\n");
    // Name and type both claim plain text; only the first line of the content gives the launcher
    // away, so the bytes must be examined as well.
    QTest::newRow("launcher by content") << "notes.txt"
                                         << "text/plain" << QByteArray("[Desktop Entry]\nType=Application\n");
    QTest::newRow("shebang") << "notes.txt"
                             << "text/plain" << QByteArray("#!/bin/sh\nrm -rf ~\n");
    // The literal is split after the first byte because a hex escape takes in all hex digits that
    // follow, and the E of ELF is one.
    QTest::newRow("program") << "tool"
                             << "application/octet-stream"
                             << QByteArray("\x7f"
                                           "ELF\x02\x01");
  }
  void programsAndScriptsAreNeverOpened() {
    QFETCH(QString, name);
    QFETCH(QString, mime);
    QFETCH(QByteArray, bytes);
    const QString home = QDir::homePath();
    // The files under the home and temp folders are listed before the attempt and compared
    // afterwards, so a file left behind by a refused open is noticed wherever it lies there.
    const QStringList homeBefore = filesUnder(home);
    const QStringList tempBefore = filesUnder(Paths::tempFolder());
    const QString id = QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store->setBytes(id, bytes);
    AttachmentInfo info;
    info.id = id;
    info.fileName = name;
    info.mimeType = mime;
    const std::exception_ptr failure = testing::failureOf(store->open(info));
    QVERIFY(failure);
    QVERIFY(opened.isEmpty());
    QCOMPARE(filesUnder(home), homeBefore);
    QCOMPARE(filesUnder(Paths::tempFolder()), tempBefore);
    QVERIFY(!QFileInfo::exists(home + QStringLiteral("/.config/autostart/x.desktop")));
  }

  // An invisible mark after ".desktop" cannot make the desktop run it: it is written under
  // a name the desktop does not take for a launcher.
  void aHiddenExtensionIsDefused() {
    const QString id = QStringLiteral("local:") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    store->setBytes(id, QByteArrayLiteral("plain words"));
    AttachmentInfo info;
    info.id = id;
    // U+200F is the right-to-left mark, which shows no glyph. Unlike a plain .desktop name this
    // one is not refused: the file is opened once, under a changed name.
    info.fileName = QStringLiteral("photo.desktop\u200f");
    info.mimeType = QStringLiteral("text/plain");
    testing::run(store->open(info));
    QCOMPARE(opened.size(), 1);
    QVERIFY(!opened.first().endsWith(QLatin1String(".desktop")));
  }

  void aFailedOpenIsLogged() {
    QVariantMap info{{QStringLiteral("id"), QStringLiteral("local:NOPE")},
                     {QStringLiteral("fileName"), QStringLiteral("run.sh")},
                     {QStringLiteral("mimeType"), QStringLiteral("text/plain")}};
    // The bytes are present, so the failure comes from the refused name run.sh and not from a
    // missing file.
    store->setBytes(QStringLiteral("local:NOPE"), QByteArrayLiteral("x"));
    store->openAttachment(info);
    // openAttachment() hands back nothing to wait for, so the log is polled until the error line
    // appears.
    QTRY_VERIFY(testing::readLog().mid(logMark).contains(QStringLiteral("[error] open attachment: ")));
    QVERIFY(opened.isEmpty());
  }
};

QTEST_MAIN(AttachmentStoreTest)
#include "tst_attachment_store.moc"
