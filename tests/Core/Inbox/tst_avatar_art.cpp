/*
 * Checks how an avatar is derived from a person's name, e-mail and operating system text. The
 * system text is first sorted into a family; a known family has fixed colours, and otherwise a
 * hash of the name or e-mail picks one of twelve palette entries. Country flags and the conversion
 * from HSL to RGB are checked on their own.
 */
#include "Core/Inbox/AvatarArt.h"

#include <QTest>

using Os = AvatarArt::Os;
// Lets optional strings travel through QVariant, which the test table's columns and QFETCH rely
// on.
Q_DECLARE_METATYPE(std::optional<QString>)

class AvatarArtTest : public QObject {
  Q_OBJECT
  static std::optional<QString> s(const char* t) { return QString::fromUtf8(t); }

private Q_SLOTS:
  void osOf_data() {
    QTest::addColumn<std::optional<QString>>("text");
    QTest::addColumn<int>("os");
    QTest::newRow("Mac OS X") << s("Mac OS X") << int(Os::mac);
    QTest::newRow("iPadOS") << s("iPadOS") << int(Os::mac);
    QTest::newRow("iPhone") << s("iPhone") << int(Os::mac);
    QTest::newRow("Windows 10") << s("Windows 10") << int(Os::windows);
    QTest::newRow("Ubuntu") << s("Ubuntu") << int(Os::linux);
    QTest::newRow("Android 14") << s("Android 14") << int(Os::android);
    QTest::newRow("Chrome OS") << s("Chrome OS") << int(Os::other);
    QTest::newRow("empty") << s("") << int(Os::other);
    QTest::newRow("none") << std::optional<QString>() << int(Os::other);
    // "Darwin" ends in "win", so that syllable must count only where a word begins. "Edwin's
    // phone" is the same trap, while "Win32" does match.
    QTest::newRow("Darwin is not Windows") << s("Darwin") << int(Os::other);
    QTest::newRow("Edwin's phone") << s("Edwin's phone") << int(Os::other);
    QTest::newRow("Win32") << s("Win32") << int(Os::windows);
    QTest::newRow("Microsoft Windows NT") << s("Microsoft Windows NT 10.0") << int(Os::windows);
    // The hyphen separates words, so "windows" starts one here.
    QTest::newRow("x86_64 Windows") << s("x86_64-windows") << int(Os::windows);
    QTest::newRow("macOS") << s("macOS 14.2") << int(Os::mac);
    QTest::newRow("iOS") << s("iOS 17") << int(Os::mac);
    // "ios" has to stand as a word of its own, whereas "linux" and "ubuntu" also match inside one,
    // as the next two rows show.
    QTest::newRow("ios inside a word") << s("Radios") << int(Os::other);
    QTest::newRow("ArchLinux") << s("ArchLinux") << int(Os::linux);
    QTest::newRow("Kubuntu") << s("Kubuntu 22.04") << int(Os::linux);
    // The mac family is tested before Windows, whatever the order in the text.
    QTest::newRow("both mac and win") << s("Win Mac") << int(Os::mac);
  }
  void osOf() {
    QFETCH(std::optional<QString>, text);
    QFETCH(int, os);
    QCOMPARE(int(AvatarArt::osOf(text)), os);
  }

  void djb2() {
    // From 5381, each step multiplies by 33 and XORs the next unit: "a" gives 177604, "b" gives
    // 5860902 and "c" gives 193409669.
    QCOMPARE(AvatarArt::djb2(QStringLiteral("abc")), 193409669u);
    QCOMPARE(AvatarArt::djb2(QString()), 5381u);
    // Outside the basic plane a character is two UTF-16 units.
    const QString emoji = QString::fromUcs4(U"\U0001F600", 1);
    QCOMPARE(emoji.size(), 2);
    quint32 h = 5381;
    for (QChar u : emoji)
      h = (h * 33u) ^ u.unicode();
    QCOMPARE(AvatarArt::djb2(emoji), h);
  }

  // The seed is lower-cased before hashing, so "ABC" and "abc" share colours. 193409669 % 12 is 5,
  // the entry with hue 232; the second colour adds 28 to the hue and lowers the lightness from 56
  // to 44.
  void paletteArt() {
    const AvatarArt abc = AvatarArt::make(s("ABC"), s("x@y.z"), std::nullopt);
    QCOMPARE(abc.os, Os::other);
    QCOMPARE(abc.from, (Hsl{232, 88, 56}));
    QCOMPARE(abc.to, (Hsl{260, 88, 44}));
    QCOMPARE(abc.angle, 135.0);
    QCOMPARE(AvatarArt::make(s("abc"), std::nullopt, s("")).from, abc.from);

    // The hash of an empty string, 5381, would also land on entry 5 and give hue 232. Hue 142
    // shows that a missing name and e-mail use a different seed.
    const AvatarArt nobody = AvatarArt::make(std::nullopt, std::nullopt, std::nullopt);
    QCOMPARE(nobody.from, (Hsl{142, 64, 56}));
    QCOMPARE(nobody.to, (Hsl{170, 64, 44}));
    QCOMPARE(AvatarArt::make(s(""), s(""), std::nullopt).from, nobody.from);
    // An empty name falls to the e-mail; blanks are a seed of their own.
    QCOMPARE(AvatarArt::make(s(""), s("ABC"), std::nullopt).from, abc.from);
    const auto blanks = AvatarArt::make(s("  "), s("abc"), std::nullopt);
    QCOMPARE(blanks.from.h, AvatarArt::palette[AvatarArt::djb2(QStringLiteral("  ")) % 12].hue);
    // (hue + 28) wraps at 360: entry 7 is hue 332.
    for (quint32 i = 0; i < 500; ++i) {
      // The seed "2" is the first to hit: 177573 XOR 50 is 177559, which leaves 7 when divided by
      // 12. Its second hue is 332 + 28 = 360, and it must be reported as 0.
      const QString seed = QString::number(i);
      if (AvatarArt::djb2(seed) % 12 == 7) {
        QCOMPARE(AvatarArt::make(seed, std::nullopt, std::nullopt).to.h, 0.0);
        break;
      }
    }
  }

  // Once the family is known, name and e-mail have no say in the colours. The gradient angle
  // differs as well, 140 instead of 135.
  void fixedArtForKnownFamilies() {
    const AvatarArt mac = AvatarArt::make(s("Ali"), s("a@b.c"), s("macOS 14"));
    QCOMPARE(mac.os, Os::mac);
    QCOMPARE(mac.from, (Hsl{220, 8, 42}));
    QCOMPARE(mac.to, (Hsl{220, 12, 16}));
    QCOMPARE(mac.angle, 140.0);
    QCOMPARE(AvatarArt::make(std::nullopt, std::nullopt, s("Windows")).from, (Hsl{201, 92, 56}));
    QCOMPARE(AvatarArt::make(std::nullopt, std::nullopt, s("Linux")).to, (Hsl{22, 90, 48}));
    QCOMPARE(AvatarArt::make(std::nullopt, std::nullopt, s("Android")).to, (Hsl{142, 72, 34}));
  }

  void flag_data() {
    QTest::addColumn<std::optional<QString>>("code");
    QTest::addColumn<std::optional<QString>>("flag");
    const auto ir = std::optional<QString>(QString::fromUcs4(U"\U0001F1EE\U0001F1F7", 2));
    QTest::newRow("ir") << s("ir") << ir;
    QTest::newRow("IR") << s("IR") << ir;
    QTest::newRow("three") << s("IRN") << std::optional<QString>();
    QTest::newRow("one") << s("I") << std::optional<QString>();
    QTest::newRow("digit") << s("I1") << std::optional<QString>();
    // An accented E and an S make two characters, so the length is right and only the test for
    // plain Latin letters refuses it.
    QTest::newRow("accented") << s("\xC3\x89"
                                   "S")
                              << std::optional<QString>();
    QTest::newRow("none") << std::optional<QString>() << std::optional<QString>();
  }
  void flag() {
    QFETCH(std::optional<QString>, code);
    QFETCH(std::optional<QString>, flag);
    QCOMPARE(AvatarArt::flag(code), flag);
  }

  void rgb_data() {
    QTest::addColumn<double>("h");
    QTest::addColumn<double>("s");
    QTest::addColumn<double>("l");
    QTest::addColumn<double>("r");
    QTest::addColumn<double>("g");
    QTest::addColumn<double>("b");
    QTest::newRow("red") << 0.0 << 100.0 << 50.0 << 1.0 << 0.0 << 0.0;
    QTest::newRow("green") << 120.0 << 100.0 << 50.0 << 0.0 << 1.0 << 0.0;
    QTest::newRow("blue") << 240.0 << 100.0 << 50.0 << 0.0 << 0.0 << 1.0;
    QTest::newRow("360 is 0") << 360.0 << 100.0 << 50.0 << 1.0 << 0.0 << 0.0;
    // Chroma is 0.84 * 0.08 = 0.0672, so the channels run from 0.42 - 0.0336 = 0.3864 to 0.4536.
    // At hue 220 green lies a third of the way up, at 0.4088.
    QTest::newRow("mac grey") << 220.0 << 8.0 << 42.0 << 0.3864 << 0.4088 << 0.4536;
    QTest::newRow("white") << 10.0 << 50.0 << 100.0 << 1.0 << 1.0 << 1.0;
  }
  void rgb() {
    QFETCH(double, h);
    QFETCH(double, s);
    QFETCH(double, l);
    QFETCH(double, r);
    QFETCH(double, g);
    QFETCH(double, b);
    // Expected values carry four decimals, hence a tolerance rather than equality.
    const auto c = Hsl{h, s, l}.rgb();
    QVERIFY2(qAbs(c.r - r) < 1e-3 && qAbs(c.g - g) < 1e-3 && qAbs(c.b - b) < 1e-3,
             qPrintable(QStringLiteral("%1 %2 %3").arg(c.r).arg(c.g).arg(c.b)));
  }
};

QTEST_GUILESS_MAIN(AvatarArtTest)
#include "tst_avatar_art.moc"
