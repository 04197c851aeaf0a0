/*
 * Compares the generated chime, header and samples, with values worked out here, and checks the
 * lookups between file names and MIME types. The chime tests read the WAV bytes through small
 * little-endian readers, while the MIME tests run from data tables.
 */
#include "Services/Chime.h"
#include "Services/Mime.h"

#include <QTest>
#include <QtEndian>

#include <cmath>

class ChimeMimeTest : public QObject {
  Q_OBJECT

  static quint32 u32(const QByteArray& b, int at) { return qFromLittleEndian<quint32>(b.constData() + at); }
  static quint16 u16(const QByteArray& b, int at) { return qFromLittleEndian<quint16>(b.constData() + at); }
  // Samples start after the 44 header bytes and take two bytes each, so sample 100 is at byte 244.
  static qint16 sample(const QByteArray& b, int n) { return qFromLittleEndian<qint16>(b.constData() + 44 + 2 * n); }

private Q_SLOTS:
  void chimeHeader() {
    const QByteArray& w = Chime::wav();
    // 44 header bytes plus 24255 samples of two bytes give 48554; the RIFF size below leaves out
    // the first 8 bytes, hence 48546.
    QCOMPARE(w.size(), 48554);
    QCOMPARE(w.left(4), QByteArray("RIFF"));
    QCOMPARE(u32(w, 4), 48546u);
    QCOMPARE(w.mid(8, 8), QByteArray("WAVEfmt "));
    QCOMPARE(u32(w, 16), 16u);
    QCOMPARE(u16(w, 20), 1);
    QCOMPARE(u16(w, 22), 1);
    QCOMPARE(u32(w, 24), 44100u);
    QCOMPARE(u32(w, 28), 88200u);
    QCOMPARE(u16(w, 32), 2);
    QCOMPARE(u16(w, 34), 16);
    QCOMPARE(w.mid(36, 4), QByteArray("data"));
    QCOMPARE(u32(w, 40), 48510u);
  }

  void chimeSamples() {
    const QByteArray& w = Chime::wav();
    QCOMPARE(sample(w, 0), qint16(0)); // the attack starts at zero
    // Independent evaluation of the two tones at a few points, including the overlap.
    auto expected = [](int n) {
      double v = 0;
      // Each pair is an angular frequency and a start sample; 7938 is 0.18 s, and 14112 samples
      // make a tone last 0.32 s, so the two overlap from 7938 to 14111.
      const double tones[2][2] = {{2 * M_PI * 880, 0}, {2 * M_PI * 1175, 7938}};
      for (const auto& t : tones) {
        const int k = n - int(t[1]);
        if (k < 0 || k >= 14112)
          continue;
        const double s = k / 44100.0;
        v += std::min(s / 0.02, 1.0) * std::sin(t[0] * s) * 0.15 * std::exp(-9 * s);
      }
      // The clamp comes before the cast to keep it in range, and truncation toward zero matters
      // because the comparison is exact.
      return qint16(std::trunc(std::clamp(v * 32767.0, -32768.0, 32767.0)));
    };
    // The points sit on the edges: 882 ends the 0.02 s attack, 14111 is the first tone's last
    // sample and 22049 the second's.
    for (int n : {1, 100, 882, 5000, 7938, 9000, 14111, 14112, 20000, 22049})
      QCOMPARE(sample(w, n), expected(n));
    for (int n = 22050; n < 24255; ++n)
      QCOMPARE(sample(w, n), qint16(0));
  }

  void mimeType_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    QTest::newRow("upper-case pdf") << "Report.PDF" << "application/pdf";
    QTest::newRow("tar.gz looks up gz") << "backup.tar.gz" << "application/octet-stream";
    QTest::newRow("no extension") << "README" << "application/octet-stream";
    QTest::newRow("jpeg") << "photo.jpeg" << "image/jpeg";
    QTest::newRow("docx") << "a.docx"
                          << "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
    QTest::newRow("voice note") << "note.m4a" << "audio/mp4";
    QTest::newRow("trailing dot") << "name." << "application/octet-stream";
  }
  void mimeType() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(Mime::type(name), type);
  }

  void mimeExt_data() {
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QStringList>("accepted");
    QTest::newRow("upper-case png") << "IMAGE/PNG" << QStringList{".png"};
    QTest::newRow("jpeg has two") << "image/jpeg" << QStringList{".jpg", ".jpeg"};
    QTest::newRow("unknown") << "application/x-thing" << QStringList{""};
  }
  void mimeExt() {
    QFETCH(QString, mime);
    QFETCH(QStringList, accepted);
    // Either extension passes where a type has two, and the message shows the one returned.
    QVERIFY2(accepted.contains(Mime::ext(mime)), qPrintable(Mime::ext(mime)));
  }
};

QTEST_GUILESS_MAIN(ChimeMimeTest)
#include "tst_chime_mime.moc"
