/*
 * Drives the image store against a local simulator and checks what it returns, how many requests
 * it made and what ended up on disk. A load goes through loadInto(), a coroutine that awaits the
 * store, while load() runs the event loop until it has finished. Each test makes its own store, so
 * memory starts empty, but the disk cache and the simulator's journal are shared; tests therefore
 * use paths of their own. Timing rules are tested with a manual clock, and the last test follows a
 * picture through the QML item to the pixels on screen.
 */
#include "Core/Config/TrustedCa.h"
#include "DesignSystem/ImageStore.h"
#include "DesignSystem/RemoteImage.h"
#include "RawHttpServer.h"
#include "Services/FileCache.h"
#include "TestSupport.h"
#include "ViewSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {
// Both are pictures of 2 x 2 pixels. Files on disk are compared with them byte for byte, so they
// must equal what the simulator serves; the tests expect QColor(220, 40, 40) from this one and
// QColor(40, 40, 220) from the next.
const QByteArray redPng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGO4o6EBRAwQCgAjrgSxn17XlQAAAABJRU5ErkJggg==");
const QByteArray bluePng = QByteArray::fromBase64(
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGPQ0LgDRAwQCgAeDgSxkg3azQAAAABJRU5ErkJggg==");

// Gives up after about 10 s of real time: 1000 rounds of 10 ms. It does not depend on the manual
// clock.
bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i)
    QTest::qWait(10);
  return done();
}

// A file that cannot be opened reads as empty, so a test can poll for a file that has not been
// written yet.
QByteArray fileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

class ImageStoreTest : public QObject {
  Q_OBJECT
  testing::SimFixture fixture;

  QUrl at(const QString& path) const { return fixture.origin().resolved(QUrl(path)); }
  // Counts by path without the query, so differently signed requests for one picture add up.
  int requests(const QString& path) { return int(fixture.sim().journalFor(path).size()); }

  // Stores live as long as the process, as the application's one store does.
  static ImageStore& freshStore() { return *new ImageStore; }

  // A coroutine keeps its parameters, not a lambda's captures: pass everything in.
  static QCoro::Task<> loadInto(ImageStore* store, QUrl url, QImage* out, int* done) {
    *out = co_await store->image(url);
    // Counted after the image is stored, so whoever waits for the count finds the result in place.
    // Both pointers belong to the caller and must outlive the coroutine.
    ++*done;
  }
  // Makes the asynchronous load look synchronous. A null image means the load failed.
  static QImage load(ImageStore& store, const QUrl& url) {
    int done = 0;
    QImage out;
    loadInto(&store, url, &out, &done);
    waitFor([&] { return done == 1; });
    return out;
  }

private Q_SLOTS:
  // Signing parameters are dropped whatever their case, and what remains keeps its order, so a
  // picture signed anew keeps its cache entry.
  void cacheKey_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("key");
    QTest::newRow("s3 signed, mixed case") << "https://cdn.example.com/a/"
                                              "p.png?X-Amz-Algorithm=AWS4&x-amz-credential=k%2F1&size=64&X-AMZ-DATE="
                                              "2024&X-Amz-Expires=60&X-Amz-SignedHeaders=host&X-Amz-Signature=abc"
                                           << "https://cdn.example.com/a/p.png?size=64";
    // Another credential, date and signature than the row above, but the same key.
    QTest::newRow("re-signed")
        << "https://cdn.example.com/a/"
           "p.png?X-Amz-Algorithm=AWS4&x-amz-credential=other&size=64&X-AMZ-DATE=2025&X-Amz-Signature=zzz"
        << "https://cdn.example.com/a/p.png?size=64";
    // When no parameter is left the question mark goes as well; otherwise the key would differ
    // from that of the plain URL.
    QTest::newRow("only signing") << "https://cdn.example.com/p.png?Expires=1&Signature=s&Key-Pair-Id=k&Policy=p"
                                  << "https://cdn.example.com/p.png";
    QTest::newRow("google") << "https://storage.example.com/b/o.jpg?X-Goog-Signature=1&x-goog-date=2&w=3"
                            << "https://storage.example.com/b/o.jpg?w=3";
    QTest::newRow("no query") << "https://cdn.example.com/p.png"
                              << "https://cdn.example.com/p.png";
    QTest::newRow("no signing, order kept") << "https://cdn.example.com/p.png?b=2&A=1&a=3"
                                            << "https://cdn.example.com/p.png?b=2&A=1&a=3";
    // Names are compared whole: expiresx merely begins like a signing parameter and stays.
    QTest::newRow("EXPIRES dropped, expiresx kept") << "https://cdn.example.com/p.png?EXPIRES=9&expiresx=1"
                                                    << "https://cdn.example.com/p.png?expiresx=1";
    QTest::newRow("fragment kept") << "https://cdn.example.com/p.png?signature=1&v=2#top"
                                   << "https://cdn.example.com/p.png?v=2#top";
  }
  void cacheKey() {
    QFETCH(QString, url);
    QFETCH(QString, key);
    QCOMPARE(ImageStore::cacheKey(QUrl(url)), key);
  }

  // Both loads start before the event loop runs again, so the second finds the first still under
  // way and must join it.
  void concurrentRequestsShareOneDownload() {
    ImageStore& store = freshStore();
    const QUrl url = at(QStringLiteral("/media/slow/shared?X-Amz-Signature=1"));
    int done = 0;
    QImage a, b;
    loadInto(&store, url, &a, &done);
    loadInto(&store, url, &b, &done);
    QVERIFY(waitFor([&] { return done == 2; }));
    QVERIFY(!a.isNull());
    QCOMPARE(a, b);
    QCOMPARE(a.size(), QSize(2, 2));
    QCOMPARE(requests(QStringLiteral("/media/slow/shared")), 1);
    // The request carried the signing parameters; the key did not.
    QVERIFY(
        fixture.sim().journalFor(QStringLiteral("/media/slow/shared")).first().rawTarget.contains("X-Amz-Signature"));
    QVERIFY(!store.cached(url).isNull());
    // The URL without its signature finds the same memory entry, since both have one key.
    QVERIFY(!store.cached(at(QStringLiteral("/media/slow/shared"))).isNull());
    // Polled, because the file may be written after the image has been handed out.
    QVERIFY(waitFor([&] { return fileBytes(FileCache::path(ImageStore::cacheKey(url))) == redPng; }));
  }

  // The manual clock stands still unless advanced, so the request counts are exact: 1 up to 29.9
  // s, 2 once 30 s are reached, and 3 after the purge.
  void notFoundIsRememberedForThirtySeconds() {
    testing::ManualClockScope time;
    ImageStore& store = freshStore();
    const QUrl url = at(QStringLiteral("/media/missing/a.png"));
    QVERIFY(load(store, url).isNull());
    QCOMPARE(requests(url.path()), 1);
    QVERIFY(load(store, url).isNull());
    time.clock.advance(29.9);
    QVERIFY(load(store, url).isNull());
    QCOMPARE(requests(url.path()), 1);
    time.clock.advance(0.1);
    QVERIFY(load(store, url).isNull());
    QCOMPARE(requests(url.path()), 2);
    // purge() forgets the failure at once.
    store.purge();
    QVERIFY(load(store, url).isNull());
    QCOMPARE(requests(url.path()), 3);
  }

  // A reply that is not an image counts as a failure and is remembered like one: the second load,
  // with the clock stopped, makes no request.
  void htmlBodyIsNoPicture() {
    testing::ManualClockScope time;
    ImageStore& store = freshStore();
    const QUrl url = at(QStringLiteral("/media/html/login"));
    QVERIFY(load(store, url).isNull());
    QVERIFY(load(store, url).isNull());
    QCOMPARE(requests(url.path()), 1);
    // Gives a late write time to show up before checking that there is no file.
    QTest::qWait(50);
    QVERIFY(!QFile::exists(FileCache::path(ImageStore::cacheKey(url))));
  }

  // A cached file that does not decode must not hide the picture: the store falls back to the
  // network and overwrites the file. The file is planted under the path the store itself derives
  // from the key.
  void corruptDiskFileIsFetchedAgain() {
    ImageStore& store = freshStore();
    const QUrl url = at(QStringLiteral("/media/img/corrupt"));
    const QString path = FileCache::path(ImageStore::cacheKey(url));
    FileCache::writeTo("this is not a picture", path);
    QVERIFY(QFile::exists(path));
    QVERIFY(!load(store, url).isNull());
    QCOMPARE(requests(url.path()), 1);
    QVERIFY(waitFor([&] { return fileBytes(path) == redPng; }));
  }

  // A picture on disk is returned straight away and checked against the server in the background;
  // refreshed tells when that check is over.
  void diskHitIsRevalidatedOncePerRun() {
    ImageStore& store = freshStore();
    const QUrl url = at(QStringLiteral("/media/img/revalidate"));
    const QString key = ImageStore::cacheKey(url);
    const QString path = FileCache::path(key);
    FileCache::writeTo(redPng, path);
    // From now on the simulator serves the blue picture under this name, while the disk still
    // holds the red one.
    fixture.sim().data(QStringLiteral("images")) = QJsonObject{{QStringLiteral("revalidate"), QStringLiteral("blue")}};

    // Attached before the load, so that the signal cannot be missed.
    QSignalSpy refreshed(&store, &ImageStore::refreshed);
    const QImage first = load(store, url);
    QCOMPARE(first.pixelColor(0, 0), QColor(220, 40, 40)); // the disk copy, at once
    QVERIFY(waitFor([&] { return refreshed.size() == 1; }));
    QCOMPARE(requests(url.path()), 1);
    // The newer picture replaced the memory entry and the disk copy.
    QCOMPARE(store.cached(url).pixelColor(0, 0), QColor(40, 40, 220));
    QVERIFY(waitFor([&] { return fileBytes(path) == bluePng; }));
    QCOMPARE(load(store, url).pixelColor(0, 0), QColor(40, 40, 220));
    // The second load came from memory and caused no request.
    QCOMPARE(requests(url.path()), 1);

    // After a purge the next disk hit is revalidated again; the same bytes change nothing.
    store.purge();
    QVERIFY(store.cached(url).isNull());
    QCOMPARE(load(store, url).pixelColor(0, 0), QColor(40, 40, 220));
    // The signal comes even though the bytes are the same, so it reports a finished check and not
    // necessarily a new picture.
    QVERIFY(waitFor([&] { return refreshed.size() == 2; }));
    QCOMPARE(requests(url.path()), 2);
    QCOMPARE(fileBytes(path), bluePng);
    // The simulator is shared by the tests in this class, so its data is put back.
    fixture.sim().data(QStringLiteral("images")) = QJsonObject();
  }

  // Two https servers with different authorities, of which one is added. It shows that adding an
  // authority extends trust to its own servers without switching the certificate check off.
  void httpsPicturesTrustTheExtraCa() {
    testing::SimFixture secure(true);
    testing::SimFixture stranger(true); // signed by a CA nobody trusts
    QTemporaryDir dir;
    const QString ca = dir.filePath(QStringLiteral("ca.pem"));
    QVERIFY(secure.sim().writeCaCertificate(ca));
    // Must come before the load, which would otherwise meet an unknown authority.
    QVERIFY(TrustedCa::addFile(ca));
    ImageStore& store = freshStore();
    const QImage picture = load(store, secure.origin().resolved(QUrl(QStringLiteral("/media/img/secure"))));
    QVERIFY(!picture.isNull());
    QCOMPARE(picture.pixelColor(0, 0), QColor(220, 40, 40));
    QVERIFY(load(store, stranger.origin().resolved(QUrl(QStringLiteral("/media/img/secure")))).isNull());
    // The connection fails in the TLS handshake, before an HTTP request is sent, so the journal
    // stays empty.
    QVERIFY(stranger.sim().journal().isEmpty());
  }

  void picturesHaveACeiling_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("shown");
    // The limit is inclusive: exactly maxBytes is shown, one byte more is not.
    QTest::newRow("at the ceiling") << ImageStore::maxBytes << true;
    QTest::newRow("one byte past") << ImageStore::maxBytes + 1 << false;
  }
  void picturesHaveACeiling() {
    QFETCH(qint64, size);
    QFETCH(bool, shown);
    // A real picture with padding after its end, which a decoder would not mind.
    QByteArray padded = redPng;
    // Fills up to the requested total, so the body is exactly size bytes long. The size is also
    // part of the path, which gives each row its own route and cache key.
    padded.append(QByteArray(size - padded.size(), '\0'));
    const QString path = QStringLiteral("/media/padded/") + QString::number(size);
    // The handler runs later, from the event loop, and stays with the shared simulator after this
    // function returns, so it holds its own copy of the bytes.
    fixture.sim().route(QStringLiteral("GET"), path,
                        [padded](sim::Request&) { return sim::Response::raw(padded, "image/png"); });
    ImageStore& store = freshStore();
    const QUrl url = at(path);
    QCOMPARE(!load(store, url).isNull(), shown);
  }

  // Without a Content-Length the size is not known in advance, so the store has to count what
  // arrives and stop there.
  void endlessPictureIsCutOff() {
    testing::RawHttpServer endless; // no length, never ends
    endless.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nConnection: close\r\n\r\n";
    ImageStore& store = freshStore();
    QVERIFY(load(store, endless.origin().resolved(QUrl(QStringLiteral("/endless.png")))).isNull());
    // The server may have sent more than the store has read, so 16 MiB on top of the limit are
    // allowed for data still in transit.
    QVERIFY2(endless.sent() < ImageStore::maxBytes + 16 * (1 << 20), qPrintable(QString::number(endless.sent())));
  }

  // One byte every 20 ms would take 100000 x 20 ms, over half an hour. Data keeps arriving all the
  // while, so what ends the load is a limit on its total time.
  void tricklingPictureMeetsItsDeadline() {
    testing::RawHttpServer trickle;
    trickle.head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: 100000\r\n\r\n";
    trickle.chunk = 1;
    trickle.intervalMs = 20;
    trickle.total = 100000;
    testing::ManualClockScope time;
    QTimer ticker;
    // Each 10 ms of real time moves the manual clock on by a second, so a deadline of minutes
    // passes within the 10 s that waitFor() allows. The ticker is declared after the clock and is
    // therefore destroyed before it.
    ticker.callOnTimeout([&] { time.clock.advance(1); });
    ticker.start(10);
    ImageStore& store = freshStore();
    int done = 0;
    QImage picture;
    loadInto(&store, trickle.origin().resolved(QUrl(QStringLiteral("/slow.png"))), &picture, &done);
    QVERIFY(waitFor([&] { return done == 1; }));
    QVERIFY(picture.isNull());
    QVERIFY(trickle.sent() < 100000);
  }

  // Qt's network access can open file, data and qrc URLs by itself, so the store has to turn them
  // down by scheme. An empty URL gives a null image as well.
  void onlyWebUrlsAreFetched_data() {
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << "file:///etc/hostname";
    QTest::newRow("data") << "data:image/png;base64,iVBORw0KGgo=";
    QTest::newRow("qrc") << "qrc:/strings/strings.json";
    QTest::newRow("ftp") << "ftp://127.0.0.1/p.png";
    QTest::newRow("empty") << "";
  }
  void onlyWebUrlsAreFetched() {
    QFETCH(QString, url);
    ImageStore& store = freshStore();
    QVERIFY(load(store, QUrl(url)).isNull());
  }

  void remoteImageShowsPlaceholderThenPicture() {
    // Declared before the window's owner, so the engine is destroyed after the items that use it.
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine);
    // The source is given a URL in the DesignSystem folder, against which relative references
    // resolve; a file by that name need not exist. The alias lets the test set the picture's URL
    // on the window.
    component.setData(R"(
      import QtQuick
      import QtQuick.Window
      import Vantik.DesignSystem
      Window {
        width: 40; height: 40; visible: true; color: "white"
        property alias url: image.url
        RemoteImage {
          id: image
          objectName: "image"
          anchors.fill: parent
          Rectangle { anchors.fill: parent; color: "#00ff00" }
        }
      })",
                      QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/src/DesignSystem/Test.qml")));
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QVERIFY(window);
    auto* view = root->findChild<RemoteImageView*>(QStringLiteral("remoteImageView"));
    QVERIFY(view);
    QVERIFY(QTest::qWaitForWindowExposed(window));

    // Renders the window and reads the middle pixel of its 40 x 40, so the checks see what is
    // drawn and not just what the properties say.
    auto centre = [&] { return window->grabWindow().pixelColor(20, 20); };
    QCOMPARE(centre(), QColor(0, 255, 0)); // no URL: the placeholder only

    const QUrl slow = at(QStringLiteral("/media/slow/remote"));
    QSignalSpy loaded(view, &RemoteImageView::loaded);
    root->setProperty("url", slow);
    // No event has been processed since the URL was set, so the picture cannot have arrived yet.
    QVERIFY(!view->showing());
    QCOMPARE(centre(), QColor(0, 255, 0)); // still loading
    QVERIFY(loaded.wait(5000));
    QVERIFY(view->showing());
    QVERIFY(view->fade());
    // The colour is read after the fade; halfway through it would be a blend with the green
    // placeholder.
    QVERIFY(waitFor([&] { return view->opacity() == 1.0; }));
    QCOMPARE(centre(), QColor(220, 40, 40));

    // Back to no URL: the picture goes at once.
    root->setProperty("url", QUrl());
    QVERIFY(!view->showing());
    QCOMPARE(view->opacity(), 0.0);
    QCOMPARE(centre(), QColor(0, 255, 0));

    // A memory hit shows in the same frame, without fading.
    root->setProperty("url", slow);
    // Checked with no event loop in between, so the picture must have been set during the property
    // change itself.
    QVERIFY(view->showing());
    QVERIFY(!view->fade());
    QCOMPARE(view->opacity(), 1.0);
    QCOMPARE(centre(), QColor(220, 40, 40));

    // A URL that fails leaves the placeholder.
    root->setProperty("url", at(QStringLiteral("/media/missing/remote")));
    // loaded is emitted for a failure too, so the wait ends although there is no picture.
    QVERIFY(loaded.wait(5000));
    QVERIFY(!view->showing());
    QCOMPARE(centre(), QColor(0, 255, 0));
  }
};

// The application object comes from here; the network, the timers and the QML window depend on it.
QTEST_MAIN(ImageStoreTest)
#include "tst_image_store.moc"
