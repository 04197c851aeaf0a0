// The avatar's picture step: the centred square, at most 512 px, transparent parts on
// white, a JPEG made from the pixels alone (the file's texts and comments left behind).
#include "App/AvatarCodec.h"
#include "Model/App/AvatarUpload.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Left half red, right half blue, a transparent band at the top.
QImage picture(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.fillRect(QRect(0, size.height() / 4, size.width() / 2, size.height()), Qt::red);
  p.fillRect(QRect(size.width() / 2, size.height() / 4, size.width(), size.height()), Qt::blue);
  return image;
}
} // namespace

class AvatarCodecTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void theSquare_data() {
    QTest::addColumn<QSize>("in");
    QTest::addColumn<int>("side");
    QTest::newRow("wide and large") << QSize(1600, 900) << 512;
    QTest::newRow("tall") << QSize(700, 1400) << 512;
    QTest::newRow("small: not enlarged") << QSize(120, 90) << 90;
  }
  void theSquare() {
    QFETCH(QSize, in);
    QFETCH(int, side);
    const std::optional<QByteArray> jpeg = AvatarCodec::jpeg(picture(in));
    QVERIFY(jpeg);
    QVERIFY(jpeg->startsWith("\xFF\xD8\xFF"));
    QImage out;
    QVERIFY(out.loadFromData(*jpeg, "JPEG"));
    QCOMPARE(out.size(), QSize(side, side));
    if (in.width() >= in.height()) {
      // The transparent top turned white; the centre line divides red from blue.
      const QColor top = out.pixelColor(side / 2, 1);
      QVERIFY2(top.red() > 240 && top.green() > 240 && top.blue() > 240, qPrintable(top.name()));
      const QColor left = out.pixelColor(side / 4, side * 3 / 4);
      const QColor right = out.pixelColor(side * 3 / 4, side * 3 / 4);
      QVERIFY(left.red() > 200 && left.blue() < 60);
      QVERIFY(right.blue() > 200 && right.red() < 60);
    }
  }

  // A photo whose pixels pass the reader's allocation limit (a 48 MP camera photo passes Qt's
  // 128 MB; here the limit is lowered to match a smaller file) is read as its centred square
  // at the avatar's size.
  void aPhotoPastTheReadersLimit() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("camera.jpg"));
    QImageWriter writer(path, "jpeg");
    QVERIFY(writer.write(picture(QSize(2400, 1600)).convertToFormat(QImage::Format_RGB32)));
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(4);
    const auto restore = qScopeGuard([limit] { QImageReader::setAllocationLimit(limit); });
    QVERIFY(QImageReader(path).read().isNull()); // whole, it is refused
    const std::optional<QByteArray> jpeg = AvatarCodec::jpegOfFile(path);
    QVERIFY(jpeg);
    QImage out;
    QVERIFY(out.loadFromData(*jpeg, "JPEG"));
    QCOMPARE(out.size(), QSize(512, 512));
    // The centre line of the photo is the centre line of the square.
    const QColor left = out.pixelColor(128, 400);
    const QColor right = out.pixelColor(384, 400);
    QVERIFY2(left.red() > 200 && left.blue() < 60, qPrintable(left.name()));
    QVERIFY2(right.blue() > 200 && right.red() < 60, qPrintable(right.name()));
  }

  void theFilesMetadataStaysBehind() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("me.jpg"));
    QImage image = picture(QSize(800, 600)).convertToFormat(QImage::Format_RGB32);
    image.setText(QStringLiteral("Description"), QStringLiteral("secret-location-52.37N"));
    QImageWriter writer(path, "jpeg");
    QVERIFY(writer.write(image));
    QFile raw(path);
    QVERIFY(raw.open(QIODevice::ReadOnly));
    QVERIFY(raw.readAll().contains("secret-location")); // the source carries it
    const std::optional<QByteArray> jpeg = AvatarCodec::jpegOfFile(path);
    QVERIFY(jpeg);
    QVERIFY(!jpeg->contains("secret-location"));
    QVERIFY(!jpeg->contains("Exif"));
    QByteArray copy = *jpeg;
    QBuffer buffer(&copy);
    QImageReader reader(&buffer, "jpeg");
    QVERIFY(reader.textKeys().isEmpty());
  }

  void notAPicture() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes.jpg"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    f.close();
    QVERIFY(!AvatarCodec::jpegOfFile(path));
    QVERIFY(!AvatarCodec::jpegOfFile(dir.filePath(QStringLiteral("missing.png"))));
    QVERIFY(!AvatarCodec::jpeg(QImage()));
  }

  void theModelUsesTheInstalledEncoder() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("me.png"));
    QVERIFY(picture(QSize(600, 600)).save(path, "PNG"));
    AvatarUpload::setEncoder({});
    QVERIFY(!AvatarUpload::encode(path));
    AvatarCodec::install();
    const std::optional<QByteArray> jpeg = AvatarUpload::encode(path);
    QVERIFY(jpeg);
    QVERIFY(jpeg->startsWith("\xFF\xD8\xFF"));
    AvatarUpload::setEncoder({});
  }
};

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  AvatarCodecTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_avatar_codec.moc"
