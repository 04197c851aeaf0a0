/*
 * Checks what SendableFile::prepare makes of a file before it is sent: passed on as it is,
 * converted to JPEG, refused as not allowed or refused as too large. The table in prepare_data
 * covers the choice by name, given type and content, and the later cases cover the size limit and
 * the conversion. A small TIFF with a GPS directory is built byte by byte, which gives the
 * metadata case a known input. The image codecs are installed once before the cases run.
 */
#include "DesignSystem/ImageCodec.h"
#include "Services/SendableFile.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QTest>
#include <QtEndian>

using Kind = SendableFile::Outcome::Kind;
// Lets QTest carry an optional string as a data column, which addColumn and QFETCH need for the
// type.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Low byte first, to match the "II" mark at the head of the TIFF.
void put16(QByteArray& b, quint16 v) {
  char c[2];
  qToLittleEndian(v, c);
  b.append(c, 2);
}
void put32(QByteArray& b, quint32 v) {
  char c[4];
  qToLittleEndian(v, c);
  b.append(c, 4);
}
// Appends one 12-byte directory entry: tag, type, count and a four-byte value field. A single
// 16-bit value (type 3) sits in the first two bytes of that field and is padded with zeros;
// otherwise the field holds a 32-bit value or the offset of data stored elsewhere.
void entry(QByteArray& b, quint16 tag, quint16 type, quint32 count, quint32 value) {
  put16(b, tag);
  put16(b, type);
  put32(b, count);
  if (type == 3 && count == 1) {
    put16(b, quint16(value));
    put16(b, 0);
  } else {
    put32(b, value);
  }
}

// A 2x2 uncompressed RGB TIFF that carries a GPS directory (latitude 35 N), the kind of
// photo metadata that must not leave the machine.
QByteArray tiffWithGps() {
  // The blocks follow each other without gaps, so each offset is the previous one plus that
  // block's size: directory at 8 (126 bytes), bit depths at 134, pixels at 140, GPS directory at
  // 152, its fractions at 182. The appends below must keep this order and these sizes, and a new
  // entry must be counted in entries.
  const quint32 ifd = 8, entries = 10, ifdSize = 2 + entries * 12 + 4;
  const quint32 bits = ifd + ifdSize, pixels = bits + 6, gps = pixels + 12;
  const quint32 gpsSize = 2 + 2 * 12 + 4, rational = gps + gpsSize;
  // The length is given because the text contains a zero byte. These four bytes and the offset
  // after them fill the 8-byte header.
  QByteArray b("II*\0", 4);
  put32(b, ifd);
  put16(b, entries);
  // Entries stand in ascending order of their tags, as TIFF requires.
  entry(b, 256, 3, 1, 2);      // width
  entry(b, 257, 3, 1, 2);      // height
  entry(b, 258, 3, 3, bits);   // bits per sample
  entry(b, 259, 3, 1, 1);      // no compression
  entry(b, 262, 3, 1, 2);      // RGB
  entry(b, 273, 4, 1, pixels); // strip offset
  entry(b, 277, 3, 1, 3);      // samples per pixel
  entry(b, 278, 3, 1, 2);      // rows per strip
  entry(b, 279, 4, 1, 12);     // strip bytes
  entry(b, 34853, 4, 1, gps);  // GPS directory
  // A next-directory offset of zero marks this directory as the last one.
  put32(b, 0);
  for (int i = 0; i < 3; ++i)
    put16(b, 8);
  // Four pixels of three bytes each, the 12 bytes announced as the strip length.
  b.append(QByteArray::fromHex("ff000000ff000000ffffffff"));
  put16(b, 2);
  put16(b, 1); // GPSLatitudeRef "N"
  put16(b, 2);
  put32(b, 2);
  // The letter and its closing zero fit into the value field, so they are stored in place and not
  // by offset.
  b.append("N\0\0\0", 4);
  // Three fractions take 3 * 8 = 24 bytes, too many for the value field, so it holds their offset.
  entry(b, 2, 5, 3, rational); // GPSLatitude 35/1 0/1 0/1
  put32(b, 0);
  for (quint32 v : {35u, 1u, 0u, 1u, 0u, 1u})
    put32(b, v);
  return b;
}

QByteArray png() {
  QImage image(4, 4, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return out;
}

} // namespace

class SendableFileTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { ImageCodec::install(); }

  void mimeTypes() {
    QCOMPARE(SendableFile::mimeTypes().size(), 11);
    QVERIFY(SendableFile::mimeTypes().contains(QStringLiteral("audio/wav")));
  }

  // Refused rows expect an empty name and an empty type, so a caller finds nothing to send in the
  // outcome.
  void prepare_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("sentName");
    QTest::addColumn<QString>("mime");
    const QByteArray text("hello");
    const std::optional<QString> none;
    // The extension is an allowed one; having no content is enough for a refusal.
    QTest::newRow("empty") << "a.png" << none << QByteArray() << int(Kind::notAllowed) << ""
                           << "";
    QTest::newRow("upper-case extension") << "Shot.PNG" << none << png() << int(Kind::ready) << "Shot.PNG"
                                          << "image/png";
    // Without an extension the given type decides, and the name is sent without one being added.
    QTest::newRow("no extension, PNG type") << "screenshot" << std::optional<QString>(QStringLiteral("image/png"))
                                            << png() << int(Kind::ready) << "screenshot"
                                            << "image/png";
    QTest::newRow("source code") << "main.cpp" << none << text << int(Kind::ready) << "main.cpp"
                                 << "text/plain";
    // Markdown is sent as text/plain, whatever more exact type was given.
    QTest::newRow("markdown typed") << "notes" << std::optional<QString>(QStringLiteral("text/markdown")) << text
                                    << int(Kind::ready) << "notes"
                                    << "text/plain";
    QTest::newRow("zip") << "archive.zip" << none << QByteArray("PK\x03\x04", 4) << int(Kind::notAllowed) << ""
                         << "";
    QTest::newRow("video") << "clip.mp4" << none << QByteArray(64, 'v') << int(Kind::notAllowed) << ""
                           << "";
    QTest::newRow("unknown extension") << "blob.xyz" << none << QByteArray(8, 'x') << int(Kind::notAllowed) << ""
                                       << "";
    // It begins like a TIFF but cannot be decoded. It must be refused, not passed on unconverted.
    QTest::newRow("broken image") << "photo.tiff" << none << QByteArray("II*\0garbage", 11) << int(Kind::notAllowed)
                                  << ""
                                  << "";
    QTest::newRow("broken heic") << "photo.heic" << none << QByteArray("not an image") << int(Kind::notAllowed) << ""
                                 << "";
    QTest::newRow("pdf") << "doc.pdf" << none << QByteArray("%PDF-1.4") << int(Kind::ready) << "doc.pdf"
                         << "application/pdf";
  }
  void prepare() {
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, type);
    QFETCH(QByteArray, data);
    QFETCH(int, kind);
    QFETCH(QString, sentName);
    QFETCH(QString, mime);
    // The limit of 1 MiB is far above the data in these rows, so size never decides the outcome
    // here.
    const auto out = SendableFile::prepare(name, type, data, 1 << 20);
    QCOMPARE(int(out.kind), kind);
    QCOMPARE(out.name, sentName);
    QCOMPARE(out.mime, mime);
    // Files of these kinds go out byte for byte; only converted images change.
    if (out.kind == Kind::ready)
      QCOMPARE(out.data, data);
  }

  // The limit is inclusive: 1000 bytes pass a limit of 1000 and fail one of 999.
  void sizeLimit() {
    const QByteArray data(1000, 'a');
    QCOMPARE(SendableFile::prepare(QStringLiteral("a.txt"), std::nullopt, data, 1000),
             SendableFile::Outcome::ready(QStringLiteral("a.txt"), QStringLiteral("text/plain"), data));
    QCOMPARE(SendableFile::prepare(QStringLiteral("a.txt"), std::nullopt, data, 999).kind, Kind::tooLarge);
  }

  void tiffBecomesJpegWithoutGps() {
    const QByteArray tiff = tiffWithGps();
    // First shows that the sample decodes and does carry the latitude mark. Otherwise finding no
    // metadata in the result would prove nothing.
    QVERIFY(!QImage::fromData(tiff).isNull());
    QVERIFY(tiff.contains(QByteArray("N\0\0\0", 4)));
    const auto out = SendableFile::prepare(QStringLiteral("IMG_1.tiff"), QStringLiteral("image/tiff"), tiff, 1 << 20);
    QCOMPARE(out.kind, Kind::ready);
    QCOMPARE(out.name, QStringLiteral("IMG_1.jpg"));
    QCOMPARE(out.mime, QStringLiteral("image/jpeg"));
    // The two bytes that open each JPEG, so the content was really converted and not just renamed.
    QVERIFY(out.data.startsWith("\xFF\xD8"));
    QVERIFY(!out.data.contains("Exif"));
    // QBuffer wants a non-const pointer; the reader only reads through it.
    QBuffer buffer(const_cast<QByteArray*>(&out.data));
    QImageReader reader(&buffer, "jpeg");
    QCOMPARE(reader.size(), QSize(2, 2));
    QVERIFY(reader.textKeys().isEmpty());
  }

  // Cutting the extension off ".tiff" leaves nothing, so the stem "image" takes its place.
  void convertedNameWithoutStem() {
    const auto out =
        SendableFile::prepare(QStringLiteral(".tiff"), QStringLiteral("image/tiff"), tiffWithGps(), 1 << 20);
    QCOMPARE(out.kind, Kind::ready);
    QCOMPARE(out.name, QStringLiteral("image.jpg"));
  }

  void convertedSizeCounts() {
    // A large BMP whose JPEG is far smaller than the limit is accepted.
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(image.save(&buffer, "BMP"));
    // A quarter of the input, so the BMP itself is over the limit and only its JPEG can pass.
    const qint64 limit = bmp.size() / 4;
    const auto ready = SendableFile::prepare(QStringLiteral("big.bmp"), std::nullopt, bmp, limit);
    QCOMPARE(ready.kind, Kind::ready);
    QVERIFY(ready.data.size() <= limit);
    // No JPEG fits into 10 bytes, so the limit does apply to the converted data.
    QCOMPARE(SendableFile::prepare(QStringLiteral("big.bmp"), std::nullopt, bmp, 10).kind, Kind::tooLarge);
  }

  void pickerTypes() {
    const QStringList types = SendableFile::pickerTypes();
    QCOMPARE(types.size(), 7);
    // The order is part of the check, for the first three types.
    QCOMPARE(types.mid(0, 3),
             (QStringList{QStringLiteral("image/*"), QStringLiteral("application/pdf"), QStringLiteral("text/plain")}));
  }
};

QTEST_GUILESS_MAIN(SendableFileTest)
#include "tst_sendable_file.moc"
