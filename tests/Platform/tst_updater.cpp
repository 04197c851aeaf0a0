// The updater: the feed read and its versions and channels, the Ed25519 check of every
// download before anything else happens (tampered and unsigned ones refused and deleted),
// package-managed installations only told, and the staged update replacing a
// self-contained installation at the next start.
#include "Core/Config/TrustedCa.h"
#include "Platform/Update/Appcast.h"
#include "Platform/Update/LinuxUpdateInstaller.h"
#include "Platform/Update/UpdateSignature.h"
#include "Platform/Update/Updater.h"
#include "TestSupport.h"
#include "UpdateKeys.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {
const QString kFeed = QStringLiteral("/updates/appcast.xml");

// An installer that can neither stage nor hold an update. Its kind() is what makes the updater
// stop at telling the user.
struct PackageManaged final : UpdateInstaller {
  QString folder;
  Kind kind() const override { return Kind::packageManaged; }
  QString downloadFolder() const override { return folder; }
  bool stage(const QString&, const QString&, const QByteArray&, const QByteArray&) override { return false; }
  std::optional<QString> stagedVersion() const override { return std::nullopt; }
};
} // namespace

class UpdaterTest : public QObject {
  Q_OBJECT
  TestSigningKey key;

  // A feed and one download served by the simulator over TLS (one for the whole run: the
  // test authorities of several would share a name).
  struct Served {
    testing::SimFixture fixture{true};
    QByteArray feed;
    QByteArray payload;
    QString url(const QString& path) const { return fixture.origin().toString() + path; }
    Served() {
      // The simulator signs with an authority of its own. Without adding it here, the TLS
      // connections to the feed and the download would be refused.
      TrustedCa::add({fixture.sim().caCertificate()});
      // The handlers keep a pointer to this object and read feed and payload when a request comes.
      // A test can therefore fill them after the routes are set, and the object must stay at one
      // address, which is why it is held by a unique_ptr.
      fixture.sim().route(QStringLiteral("GET"), kFeed,
                          [this](sim::Request&) { return sim::Response::raw(feed, "application/rss+xml"); });
      fixture.sim().route(QStringLiteral("GET"), QStringLiteral("/updates/vantik.bin"),
                          [this](sim::Request&) { return sim::Response::raw(payload, "application/octet-stream"); });
    }
    // Counts the requests for the download since the journal was last cleared.
    int downloads() { return int(fixture.sim().journalFor(QStringLiteral("/updates/vantik.bin")).size()); }
  };

  std::unique_ptr<Served> shared;
  // Gives each test the shared server with an empty journal, so that downloads() and other counts
  // start at zero. Faults are not reset here; a test that sets one clears it itself.
  Served& serve() {
    shared->fixture.sim().clearJournal();
    shared->feed.clear();
    shared->payload.clear();
    return *shared;
  }

  // Runs the event loop until the state is reached, or gives up after 10 seconds and returns
  // false.
  static bool settleOn(Updater& u, Updater::State state) {
    return QTest::qWaitFor([&] { return u.state() == state; }, 10000);
  }

private Q_SLOTS:
  void initTestCase() {
    // Checked once here, because all signing below relies on the key.
    QVERIFY(key.valid());
    shared = std::make_unique<Served>();
  }
  void cleanupTestCase() { shared.reset(); }

  void appcastParsing() {
    // The parser only carries signatures and does not check them, so signatures over any text will
    // do here.
    const QByteArray sig = key.sign("x");
    const QByteArray xml =
        appcast({{QStringLiteral("1.2.0"), QStringLiteral("https://u.example/a.bin"), sig, 10, {}, {}, key.sign("v")},
                 {QStringLiteral("1.3.0"),
                  QStringLiteral("https://u.example/b.bin"),
                  {},
                  -1,
                  QStringLiteral("beta"),
                  QStringLiteral("linux"),
                  {}},
                 {QStringLiteral("1.4.0"),
                  QStringLiteral("https://u.example/mac.zip"),
                  sig,
                  5,
                  {},
                  QStringLiteral("macos"),
                  {}},
                 {QStringLiteral("1.5.0"), QStringLiteral("http://u.example/plain.bin"), sig, 5, {}, {}, {}}});
    const std::optional<QList<AppcastItem>> items = Appcast::parse(xml);
    QVERIFY(items);
    // Another system's release and one that is not served over https are left out.
    QCOMPARE(items->size(), 2);
    QCOMPARE(items->at(0).version, QStringLiteral("1.2.0"));
    QCOMPARE(items->at(0).signature, sig);
    // Ed25519 always gives the same signature for the same key and message, so signing "v" again
    // yields a value to compare with.
    QCOMPARE(items->at(0).versionSignature, key.sign("v"));
    QCOMPARE(items->at(0).length, std::optional<qint64>(10));
    QCOMPARE(items->at(0).notes, QStringLiteral("What is new in 1.2.0"));
    QCOMPARE(items->at(1).channel, std::optional<QString>(QStringLiteral("beta")));
    QVERIFY(items->at(1).signature.isEmpty());
    QVERIFY(items->at(1).versionSignature.isEmpty());
    // Broken XML gives no list at all, while a well-formed feed without releases gives an empty
    // one. A caller can thus tell an unreadable feed from one with nothing to offer.
    QVERIFY(!Appcast::parse("<rss><channel><item>"));
    QCOMPARE(Appcast::parse("<rss/>")->size(), 0);
  }

  void newestRelease_data() {
    QTest::addColumn<QString>("running");
    QTest::addColumn<bool>("beta");
    QTest::addColumn<QString>("offered");
    QTest::newRow("stable") << "1.0.0" << false << "1.2.0";
    // 1.3.0-beta.1 belongs to the channel "beta" and is seen only by those who asked for that
    // channel; the others get 1.2.0.
    QTest::newRow("beta") << "1.0.0" << true << "1.3.0-beta.1";
    QTest::newRow("already the newest") << "1.2.0" << false << "";
    QTest::newRow("newer than the feed") << "2.0" << true << "";
    // "dev" cannot be compared with anything, so nothing is offered instead of everything.
    QTest::newRow("a running version that is none") << "dev" << false << "";
    // The suffix is left out of the comparison: 1.2.0-rc1 counts as 1.2.0, and the feed has
    // nothing above that in the stable channel.
    QTest::newRow("a prerelease of the newest counts as it") << "1.2.0-rc1" << false << "";
  }
  void newestRelease() {
    QFETCH(QString, running);
    QFETCH(bool, beta);
    QFETCH(QString, offered);
    // The oldest release stands first, so taking the first entry would fail. "9.x" is no version
    // and must be passed over, although its 9 is the highest number in the list.
    const QList<AppcastItem> items{
        {QStringLiteral("1.1.5"), {}, {}, {}, QUrl(QStringLiteral("https://a/1")), {}, {}, {}},
        {QStringLiteral("1.2.0"), {}, {}, {}, QUrl(QStringLiteral("https://a/2")), {}, {}, {}},
        {QStringLiteral("1.3.0-beta.1"),
         {},
         QStringLiteral("beta"),
         {},
         QUrl(QStringLiteral("https://a/3")),
         {},
         {},
         {}},
        {QStringLiteral("9.x"), {}, {}, {}, QUrl(QStringLiteral("https://a/4")), {}, {}, {}},
    };
    QSet<QString> channels;
    if (beta)
      channels.insert(QStringLiteral("beta"));
    const std::optional<AppcastItem> n = Appcast::newest(items, running, channels);
    // An empty string in the data stands for no offer.
    QCOMPARE(n ? n->version : QString(), offered);
  }

  void signatures() {
    const QByteArray message = "the new program";
    const QByteArray signature = key.sign(message);
    QVERIFY(UpdateSignature::verify(key.publicKey(), message, signature));
    QVERIFY(!UpdateSignature::verify(key.publicKey(), QByteArray("the new program!"), signature));
    TestSigningKey other;
    QVERIFY(!UpdateSignature::verify(other.publicKey(), message, signature));
    // One byte short of the 64 of a signature, and below one short of the 32 of a key. Wrong
    // lengths have to be a plain no.
    QVERIFY(!UpdateSignature::verify(key.publicKey(), message, signature.left(63)));
    QVERIFY(!UpdateSignature::verify(key.publicKey().left(31), message, signature));
    // Blanks and tabs around the key are dropped, so a key pasted with them still works.
    QCOMPARE(UpdateSignature::decodeKey(QStringLiteral(" \t") + key.publicKeyBase64() + QStringLiteral("\t")),
             std::optional<QByteArray>(key.publicKey()));
    // These 12 base64 characters can hold 9 bytes at most, and a key needs 32.
    QVERIFY(!UpdateSignature::decodeKey(QStringLiteral("bm90IGEga2V5")));
    QVERIFY(!UpdateSignature::decodeKey(QString()));
  }

  void downloads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("installed");
    QTest::newRow("signed") << "signed" << true;
    // Each of the refused rows spoils exactly one thing and leaves the rest right, so a failure
    // points to one check.
    QTest::newRow("tampered") << "tampered" << false;
    QTest::newRow("unsigned") << "unsigned" << false;
    QTest::newRow("signed by another key") << "other key" << false;
    QTest::newRow("longer than announced") << "long" << false;
    QTest::newRow("its version unsigned") << "version unsigned" << false;
    // An older signed release the feed offers as a newer one.
    QTest::newRow("signed as another version") << "other version" << false;
  }
  void downloads() {
    QFETCH(QString, kind);
    QFETCH(bool, installed);
    Served& served = serve();
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("vantik"));
    QFile old(program);
    // The file only has to hold known text, so the test can later see whether it was replaced.
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old program") > 0);
    old.close();
    LinuxUpdateInstaller installer(program, home.filePath(QStringLiteral("updates")), key.publicKey(),
                                   QStringLiteral("0.8.1"));

    const QByteArray good = "#!/bin/sh\necho new program\n";
    // There are two signatures: one over the file's bytes, the other over the version together
    // with the file's hash. The first alone would let an old release be offered under a new
    // number.
    QByteArray signature = key.sign(good);
    QByteArray versionSignature = key.signVersion(QStringLiteral("0.9.0"), good);
    served.payload = good;
    qint64 length = good.size();
    // Byte 12 is the h of "echo". The length stays 27, so only the signature can reveal the
    // change. Writing to the payload detaches it from `good`, which keeps the right bytes. In the
    // case "long" the feed announces 26 bytes and 27 arrive.
    if (kind == QLatin1String("tampered"))
      served.payload[12] = 'X';
    else if (kind == QLatin1String("unsigned"))
      signature.clear();
    else if (kind == QLatin1String("other key"))
      signature = TestSigningKey().sign(good);
    else if (kind == QLatin1String("long"))
      length -= 1;
    else if (kind == QLatin1String("version unsigned"))
      versionSignature.clear();
    else if (kind == QLatin1String("other version"))
      versionSignature = key.signVersion(QStringLiteral("0.5.0"), good);
    served.feed = appcast({{QStringLiteral("0.9.0"),
                            served.url(QStringLiteral("/updates/vantik.bin")),
                            signature,
                            length,
                            {},
                            {},
                            versionSignature}});

    Updater updater(key.publicKey(), &installer, QStringLiteral("0.8.1"), [&] {
      return Updater::Feed{served.url(kFeed), {}};
    });
    updater.checkForUpdates();
    // Bad releases are offered as well, because the bytes can be checked only once they are
    // downloaded. The refusal belongs to install().
    QVERIFY(settleOn(updater, Updater::State::available));
    QCOMPARE(updater.found()->version, QStringLiteral("0.9.0"));
    updater.install();
    QVERIFY(settleOn(updater, installed ? Updater::State::ready : Updater::State::failed));
    // One request in every row, so a refused download is not fetched a second time.
    QCOMPARE(served.downloads(), 1);
    // Nothing of a refused download is left; a good one waits for the next start.
    const QStringList left = QDir(installer.downloadFolder()).entryList(QDir::Files);
    // The staged version is how the next start learns that something waits; after a refusal there
    // must be none.
    QCOMPARE(installer.stagedVersion(), installed ? std::optional<QString>(QStringLiteral("0.9.0")) : std::nullopt);
    if (!installed) {
      QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
      QVERIFY(testing::readLog().contains(QStringLiteral("refused")));
    }
    // The program itself changes only at the next start.
    QFile current(program);
    QVERIFY(current.open(QIODevice::ReadOnly));
    QCOMPARE(current.readAll(), QByteArray("old program"));
    current.close();
    // Plays the next start. With nothing staged it returns false and leaves the program alone.
    QCOMPARE(installer.applyStaged(), installed);
    QVERIFY(current.open(QIODevice::ReadOnly));
    QCOMPARE(current.readAll(), installed ? good : QByteArray("old program"));
    if (installed) {
      // A downloaded file does not carry the right to be executed, so the installer has to set it
      // or the program would not start again.
      QVERIFY(QFileInfo(program).isExecutable());
      // The staged update is used up, so the start after that does not install it again.
      QVERIFY(!installer.stagedVersion());
    }
  }

  void aStagedUpdateChangedOnDiskIsNeverInstalled() {
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("vantik"));
    QFile old(program);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") > 0);
    old.close();
    LinuxUpdateInstaller installer(program, home.filePath(QStringLiteral("updates")), key.publicKey(),
                                   QStringLiteral("0.8.1"));
    const QByteArray good = "new";
    // The file is written without making the folder first, so downloadFolder() has to return one
    // that exists.
    const QString download = installer.downloadFolder() + QStringLiteral("/d.part");
    QFile d(download);
    QVERIFY(d.open(QIODevice::WriteOnly) && d.write(good) == 3);
    d.close();
    QVERIFY(installer.stage(download, QStringLiteral("1.0.0"), key.sign(good),
                            key.signVersion(QStringLiteral("1.0.0"), good)));
    // The change comes after stage() has accepted the file. That earlier check is worth nothing
    // now, and applyStaged() has to verify the bytes on disk again.
    QFile staged(installer.downloadFolder() + QStringLiteral("/staged.update"));
    QVERIFY(staged.open(QIODevice::WriteOnly | QIODevice::Truncate) && staged.write("evil") == 4);
    staged.close();
    QVERIFY(!installer.applyStaged());
    QFile current(program);
    QVERIFY(current.open(QIODevice::ReadOnly));
    QCOMPARE(current.readAll(), QByteArray("old"));
    // A refused update is dropped, not kept for another try at each start.
    QVERIFY(!installer.stagedVersion());
  }

  // A staged update is installed only over an older program, and only as the version its
  // signatures name.
  void aStagedUpdateIsNeverADowngrade_data() {
    QTest::addColumn<QString>("running");
    QTest::addColumn<QString>("staged");
    QTest::addColumn<QString>("signedAs");
    QTest::addColumn<bool>("installed");
    QTest::newRow("newer") << "0.8.1"
                           << "1.0.0"
                           << "1.0.0" << true;
    // Equal is not newer, so installing the same version again is refused too.
    QTest::newRow("the same version") << "1.0.0"
                                      << "1.0.0"
                                      << "1.0.0" << false;
    QTest::newRow("older") << "1.2.0"
                           << "1.0.0"
                           << "1.0.0" << false;
    // The staged entry says 99.0.0, which is newer than 0.8.1, but the signature binds the bytes
    // to 1.0.0. The version kept on disk therefore counts only when the signature confirms it.
    QTest::newRow("kept under another version") << "0.8.1"
                                                << "99.0.0"
                                                << "1.0.0" << false;
    // A running version that cannot be compared gives no proof that the staged one is newer, so
    // the answer is no.
    QTest::newRow("running a version that is none") << "dev"
                                                    << "1.0.0"
                                                    << "1.0.0" << false;
  }
  void aStagedUpdateIsNeverADowngrade() {
    QFETCH(QString, running);
    QFETCH(QString, staged);
    QFETCH(QString, signedAs);
    QFETCH(bool, installed);
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("vantik"));
    QFile old(program);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") > 0);
    old.close();
    LinuxUpdateInstaller installer(program, home.filePath(QStringLiteral("updates")), key.publicKey(), running);
    const QByteArray release = "release";
    const QString download = installer.downloadFolder() + QStringLiteral("/d.part");
    QFile d(download);
    QVERIFY(d.open(QIODevice::WriteOnly) && d.write(release) == release.size());
    d.close();
    // Staging succeeds in every row, even where version and signature disagree. It is
    // applyStaged() that must refuse.
    QVERIFY(installer.stage(download, staged, key.sign(release), key.signVersion(signedAs, release)));
    QCOMPARE(installer.applyStaged(), installed);
    QFile current(program);
    QVERIFY(current.open(QIODevice::ReadOnly));
    QCOMPARE(current.readAll(), installed ? release : QByteArray("old"));
    // Gone in every row, whether it was installed or refused.
    QVERIFY(!installer.stagedVersion());
  }

  void aDownloadThatBreaksOffSaysSo() {
    Served& served = serve();
    QTemporaryDir home;
    // The program file is not created, since this test never gets as far as applying an update.
    LinuxUpdateInstaller installer(home.filePath(QStringLiteral("vantik")), home.filePath(QStringLiteral("updates")),
                                   key.publicKey(), QStringLiteral("0.8.1"));
    const QByteArray good(100000, 'u');
    served.payload = good;
    served.feed = appcast({{QStringLiteral("0.9.0"),
                            served.url(QStringLiteral("/updates/vantik.bin")),
                            key.sign(good),
                            good.size(),
                            {},
                            {},
                            key.signVersion(QStringLiteral("0.9.0"), good)}});
    sim::Fault cut;
    cut.body = sim::Fault::Body::Partial;
    // The server announces the full body and stops after 4000 of its 100000 bytes. Both numbers
    // come back in the failure text below.
    cut.sentBytes = 4000;
    served.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/updates/vantik.bin"), cut);
    Updater updater(key.publicKey(), &installer, QStringLiteral("0.8.1"), [&] {
      return Updater::Feed{served.url(kFeed), {}};
    });
    updater.checkForUpdates();
    QVERIFY(settleOn(updater, Updater::State::available));
    updater.install();
    QVERIFY(settleOn(updater, Updater::State::failed));
    // The simulator is shared and serve() leaves faults in place, so the next test's download
    // would break off as well.
    served.fixture.sim().clearFaults();
    // Only the beginning is compared, so more detail may follow it in the text.
    QVERIFY2(updater.failure().startsWith(QStringLiteral("download: broke off after 4000 of 100000 bytes")),
             qPrintable(updater.failure()));
    QVERIFY(!installer.stagedVersion());
    // The 4000 bytes that did arrive must not stay behind as a partial file.
    QCOMPARE(QDir(installer.downloadFolder()).entryList(QDir::Files), QStringList());
  }

  // A large download goes to its file as it arrives and is checked there.
  void aLargeDownloadIsKept() {
    Served& served = serve();
    QTemporaryDir home;
    const QString program = home.filePath(QStringLiteral("vantik"));
    QFile old(program);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") > 0);
    old.close();
    LinuxUpdateInstaller installer(program, home.filePath(QStringLiteral("updates")), key.publicKey(),
                                   QStringLiteral("0.8.1"));
    // 48 MiB, or 50331648 bytes, large enough to arrive in many pieces.
    QByteArray big(48 << 20, '\0');
    // Every block of 4096 bytes starts with its number modulo 256, so neighbouring blocks differ
    // and a lost or swapped one would show in the comparison.
    for (qsizetype i = 0; i < big.size(); i += 4096)
      big[i] = char(i / 4096);
    served.payload = big;
    served.feed = appcast({{QStringLiteral("0.9.0"),
                            served.url(QStringLiteral("/updates/vantik.bin")),
                            key.sign(big),
                            big.size(),
                            {},
                            {},
                            key.signVersion(QStringLiteral("0.9.0"), big)}});
    Updater updater(key.publicKey(), &installer, QStringLiteral("0.8.1"), [&] {
      return Updater::Feed{served.url(kFeed), {}};
    });
    updater.checkForUpdates();
    QVERIFY(settleOn(updater, Updater::State::available));
    updater.install();
    // settleOn() gives up after 10 seconds, which may be too short for this size, so up to 60 are
    // allowed here. The condition needs install() to enter the downloading state before it
    // returns; otherwise the wait would end at once.
    QVERIFY(QTest::qWaitFor([&] { return updater.state() != Updater::State::downloading; }, 60000));
    QCOMPARE(updater.state(), Updater::State::ready);
    QVERIFY(installer.applyStaged());
    QFile current(program);
    QVERIFY(current.open(QIODevice::ReadOnly));
    // The size is compared first, as two numbers say more in a failed test than the bare
    // comparison of the contents below.
    QCOMPARE(current.size(), big.size());
    QVERIFY(current.readAll() == big);
  }

  void aPackageManagedInstallationIsOnlyTold() {
    Served& served = serve();
    QTemporaryDir home;
    PackageManaged installer;
    installer.folder = home.path();
    served.payload = "new";
    served.feed = appcast(
        {{QStringLiteral("0.9.0"), served.url(QStringLiteral("/updates/vantik.bin")), key.sign("new"), 3, {}, {}, {}}});
    Updater updater(key.publicKey(), &installer, QStringLiteral("0.8.1"), [&] {
      return Updater::Feed{served.url(kFeed), {}};
    });
    // Automatic downloads are on and install() is called as well, so both ways to a download are
    // tried. Neither may fetch the file for this kind of installation.
    updater.setAutomaticDownloads(true);
    updater.checkInBackground();
    QVERIFY(settleOn(updater, Updater::State::packageManaged));
    updater.install();
    // Gives a request that should not be made the time to reach the journal.
    QTest::qWait(50);
    QCOMPARE(served.downloads(), 0);
  }

  void backgroundChecks() {
    // Set up before the updater exists, so its timer runs on the manual clock and the test decides
    // when an interval is over.
    testing::ManualClockScope time;
    Served& served = serve();
    QTemporaryDir home;
    LinuxUpdateInstaller installer(home.filePath(QStringLiteral("vantik")), home.filePath(QStringLiteral("updates")),
                                   key.publicKey(), QStringLiteral("0.8.1"));
    served.feed = appcast({});
    Updater updater(key.publicKey(), &installer, QStringLiteral("0.8.1"), [&] {
      return Updater::Feed{served.url(kFeed), {}};
    });
    // Counts how often the feed was asked for since serve() cleared the journal.
    const auto feedReads = [&] { return int(served.fixture.sim().journalFor(kFeed).size()); };
    updater.setCheckInterval(900);
    updater.setAutomaticChecks(true);
    testing::advance(time.clock, 1000, 50);
    QCOMPARE(feedReads(), 0); // not started yet
    updater.start();
    // The interval of 900 counts from start(); the 1000 that passed before do not matter. At 899
    // nothing has been read, and 2 more pass the mark.
    testing::advance(time.clock, 899, 50);
    QCOMPARE(feedReads(), 0);
    testing::advance(time.clock, 2, 1);
    // The manual clock only triggers the check. The request itself takes real time and needs the
    // event loop, hence the wait.
    QVERIFY(QTest::qWaitFor([&] { return feedReads() == 1; }, 5000));
    // Nothing new: a background check shows nothing.
    QVERIFY(QTest::qWaitFor([&] { return updater.state() == Updater::State::idle; }, 5000));
    updater.setAutomaticChecks(false);
    // More than two intervals pass, so a timer still running would have read the feed again and
    // the count would not stay at 1.
    testing::advance(time.clock, 2000, 50);
    QTest::qWait(20);
    QCOMPARE(feedReads(), 1);
    // The user's check says "up to date".
    updater.checkForUpdates();
    // The feed is as empty as in the background check, which ended in idle. A check the user asked
    // for has to end in a visible answer.
    QVERIFY(settleOn(updater, Updater::State::upToDate));
  }

  void aFeedThatIsNotHttpsIsNeverRead() {
    QTemporaryDir home;
    PackageManaged installer;
    installer.folder = home.path();
    Updater updater(key.publicKey(), &installer, QStringLiteral("0.8.1"), [] {
      return Updater::Feed{QStringLiteral("http://127.0.0.1:1/appcast.xml"), {}};
    });
    updater.checkForUpdates();
    // The check ends in a failure the user can see, not in a state that looks like "no update".
    QVERIFY(settleOn(updater, Updater::State::failed));
  }
};

QTEST_GUILESS_MAIN(UpdaterTest)
#include "tst_updater.moc"
