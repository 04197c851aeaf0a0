/*
 * Checks plain functions that turn sizes, names, codes and key presses into numbers, texts and
 * decisions, with no window or event loop involved. Many checks come in pairs: Qt Test runs the
 * function ending in _data first to fill a table, then runs its partner once per row, where QFETCH
 * reads the columns by name. Column names, column types and the order in which a row streams its
 * values must therefore agree between the two. The class has no fields, so no check depends on
 * another having run before it.
 */
#include "DesignSystem/ArrowKeyPicking.h"
#include "DesignSystem/AvatarShapes.h"
#include "DesignSystem/AvatarStyle.h"
#include "DesignSystem/ControlText.h"
#include "DesignSystem/FlowLayout.h"

#include <QTest>

#include <cmath>

using Key = ArrowKeyPicking::Key;
// Qt Test stores column values through the metatype system, and the arrow-key rows carry this type
// in both the selected and the select column.
Q_DECLARE_METATYPE(std::optional<QString>)

// The arithmetic and text rules behind the controls: avatar badges and art, the count badge,
// captions, choice filtering, links, flow layout sizes and arrow-key decisions.
class DesignRulesTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The rows pin steps as well as a formula. From 49 up the results fit 0.24 of the size, rounded:
  // 49 gives 11.76, so 12, and 60 gives 14.4, so 14. The same factor would give 12 for 48, but 13
  // is expected there, which is why the dot shrinks between 48 and 49. The pairs 28 and 28.5, 48
  // and 49 sit on either side of a step.
  void dotDiameter_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("diameter");
    QTest::newRow("18") << 18.0 << 9;
    QTest::newRow("28") << 28.0 << 9;
    QTest::newRow("28.5") << 28.5 << 11;
    QTest::newRow("40") << 40.0 << 11;
    QTest::newRow("48") << 48.0 << 13;
    QTest::newRow("49 is smaller than 48") << 49.0 << 12;
    QTest::newRow("50") << 50.0 << 12;
    QTest::newRow("54") << 54.0 << 13;
    QTest::newRow("60") << 60.0 << 14;
    // 68.75 times 0.24 is 16.5, so this row tells rounding half away from zero (17) from rounding
    // half to even (16).
    QTest::newRow("68.75: a half goes away from zero") << 68.75 << 17;
  }
  void dotDiameter() {
    QFETCH(double, size);
    QFETCH(int, diameter);
    QCOMPARE(AvatarStyle::dotDiameter(size), diameter);
  }

  // A flag needs a size of at least 32 and a code of exactly two letters in either case; failing
  // either gives an empty string, not an error. The code column is a QVariant so that a row can
  // also pass no code at all.
  void flag_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<QVariant>("code");
    QTest::addColumn<QString>("flag");
    const QString ir = QString::fromUcs4(U"\U0001F1EE\U0001F1F7");
    QTest::newRow("32") << 32.0 << QVariant(QStringLiteral("IR")) << ir;
    QTest::newRow("lower case") << 40.0 << QVariant(QStringLiteral("ir")) << ir;
    QTest::newRow("just under 32") << 31.99 << QVariant(QStringLiteral("IR")) << QString();
    QTest::newRow("three letters") << 40.0 << QVariant(QStringLiteral("IRN")) << QString();
    QTest::newRow("digits") << 40.0 << QVariant(QStringLiteral("1R")) << QString();
    QTest::newRow("none") << 40.0 << QVariant() << QString();
  }
  void flag() {
    QFETCH(double, size);
    QFETCH(QVariant, code);
    QFETCH(QString, flag);
    QCOMPARE(AvatarStyle::flag(size, code), flag);
  }

  // The font is 0.3 of the size with a floor of 9: 32 gives 9.6 and 60 gives 18, while 20 would
  // give 6 and is raised to 9.
  void flagFont() {
    QCOMPARE(AvatarStyle::flagFontSize(32), 9.6);
    QCOMPARE(AvatarStyle::flagFontSize(20), 9.0);
    QCOMPARE(AvatarStyle::flagFontSize(60), 18.0);
  }

  // The seed ignores case, prefers the name over the email, and falls back to the email when the
  // name is empty. With neither, whether absent or empty, there is no tint.
  void placeholderTint() {
    const auto tint = [](std::optional<QString> name, std::optional<QString> email) {
      return AvatarStyle::skeletonTint(AvatarStyle::seed(name, email));
    };
    // These three comparisons would also hold if both sides had no tint; the check against a
    // palette entry further down proves that a name really yields a colour.
    QCOMPARE(tint(QStringLiteral("Sara Karimi"), std::nullopt), tint(QStringLiteral("SARA KARIMI"), std::nullopt));
    QCOMPARE(tint(QString(), QStringLiteral("a@b.c")), tint(QStringLiteral("a@b.c"), std::nullopt));
    QCOMPARE(tint(QStringLiteral("x"), QStringLiteral("a@b.c")), tint(QStringLiteral("x"), std::nullopt));
    QVERIFY(!tint(std::nullopt, std::nullopt));
    QVERIFY(!tint(QString(), QString()));
    // djb2("sara") % 12 picks the entry; lightness 54.
    const AvatarArt::Hue entry = AvatarArt::palette[AvatarArt::djb2(QStringLiteral("sara")) % 12];
    // The name goes in with a capital while the expected entry is hashed from lower case, so this
    // also fixes that case is folded before hashing.
    QCOMPARE(*tint(QStringLiteral("Sara"), std::nullopt), AvatarStyle::rgb({entry.hue, entry.sat, 54}));
    // The QVariant form reports a missing tint as an invalid colour instead of an empty optional.
    QVERIFY(!AvatarStyle::placeholderTint(QVariant(), QVariant()).isValid());
  }

  // CSS angles: 140 degrees runs from near the top-left to near the bottom-right, through the
  // centre, long enough for its perpendiculars to meet two opposite corners.
  void gradientPoints() {
    // Not const, because the angle is overwritten below to try two simpler directions on the same
    // art.
    AvatarArt art = AvatarArt::make(std::nullopt, std::nullopt, QStringLiteral("Windows 11"));
    QCOMPARE(art.angle, 140.0);
    const AvatarStyle::Gradient g = AvatarStyle::gradient(art);
    // The points lie in a unit square whose y grows downwards. For 140 degrees s is about 0.643, c
    // about -0.766 and k about 1.409, so the start is near (0.047, -0.040): slightly above the
    // square, which is right for a line that long.
    const double s = std::sin(140 * M_PI / 180), c = std::cos(140 * M_PI / 180), k = std::abs(s) + std::abs(c);
    QVERIFY(std::abs(g.start.x() - (0.5 - s * k / 2)) < 1e-12);
    QVERIFY(std::abs(g.start.y() - (0.5 + c * k / 2)) < 1e-12);
    QVERIFY(g.start.x() < 0.5 && g.start.y() < 0.5 && g.end.x() > 0.5 && g.end.y() > 0.5);
    // Start and end mirror each other through the centre at 0.5, so their x values add up to 1.
    QVERIFY(std::abs(g.start.x() + g.end.x() - 1) < 1e-12);
    QCOMPARE(g.from, AvatarStyle::rgb({201, 92, 56}));
    QCOMPARE(g.to, AvatarStyle::rgb({217, 90, 44}));
    art.angle = 90; // left to right
    const AvatarStyle::Gradient across = AvatarStyle::gradient(art);
    // An absolute tolerance is used because the sine and cosine leave tiny remainders, and the
    // relative comparison in QCOMPARE is of no use around zero.
    QVERIFY(std::abs(across.start.x()) < 1e-12 && std::abs(across.start.y() - 0.5) < 1e-12);
    QVERIFY(std::abs(across.end.x() - 1) < 1e-12);
    art.angle = 0; // bottom to top
    const AvatarStyle::Gradient up = AvatarStyle::gradient(art);
    QVERIFY(std::abs(up.start.y() - 1) < 1e-12 && std::abs(up.end.y()) < 1e-12);
  }

  // The panes come in reading order: top left, top right, bottom left, bottom right. A side of 50
  // less the cross of 6 leaves two panes of 22; the second column starts at 10 + 22 + 6 = 38 and
  // ends at 60, the right edge. The uneven origin (10, 20) shows that x and y offsets are not
  // swapped.
  void windowsPanes() {
    const QList<QRectF> panes = WindowsLogo::panes(QRectF(10, 20, 50, 50));
    QCOMPARE(panes.size(), 4);
    QCOMPARE(panes[0], QRectF(10, 20, 22, 22));
    QCOMPARE(panes[1], QRectF(38, 20, 22, 22));
    QCOMPARE(panes[2], QRectF(10, 48, 22, 22));
    QCOMPARE(panes[3], QRectF(38, 48, 22, 22)); // touches the outer edges, a 6-wide cross between
  }

  // A name that fits none of the known families, and a missing name, both end up as Other.
  void families() {
    QCOMPARE(AvatarStyle::family(QStringLiteral("iPhone")), int(AvatarStyle::Mac));
    QCOMPARE(AvatarStyle::family(QStringLiteral("Windows")), int(AvatarStyle::Windows));
    QCOMPARE(AvatarStyle::family(QStringLiteral("Ubuntu")), int(AvatarStyle::Linux));
    QCOMPARE(AvatarStyle::family(QStringLiteral("Android")), int(AvatarStyle::Android));
    QCOMPARE(AvatarStyle::family(QStringLiteral("PlayStation")), int(AvatarStyle::Other));
    QCOMPARE(AvatarStyle::family(QVariant()), int(AvatarStyle::Other));
  }

  // Zero and negative counts give an empty text, 999 is the last count written out, and anything
  // larger becomes 999+. The language changes the digits but not the plus sign. Literals streamed
  // into a row are stored as QString, which matches the column types.
  void badge_data() {
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << "en"
                       << "";
    QTest::newRow("negative") << qint64(-4) << "en"
                              << "";
    QTest::newRow("1") << qint64(1) << "en"
                       << "1";
    QTest::newRow("999") << qint64(999) << "en"
                         << "999";
    QTest::newRow("1000") << qint64(1000) << "en"
                          << "999+";
    QTest::newRow("25000") << qint64(25000) << "tr"
                           << "999+";
    // U+06F0 is the Persian zero, so 1 and 2 become U+06F1 and U+06F2, and the capped text uses
    // three times U+06F9.
    QTest::newRow("Persian 12") << qint64(12) << "fa" << QString::fromUtf8("\u06F1\u06F2");
    QTest::newRow("Persian 1000") << qint64(1000) << "fa" << QString::fromUtf8("\u06F9\u06F9\u06F9+");
  }
  void badge() {
    QFETCH(qint64, count);
    QFETCH(QString, language);
    QFETCH(QString, text);
    QCOMPARE(ControlText::badge(count, language), text);
  }

  void caption_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");
    QTest::newRow("mixed") << "Conversation details"
                           << "CONVERSATION DETAILS";
    QTest::newRow("dotless rule not applied") << "istanbul"
                                              << "ISTANBUL";
    // The sharp s becomes SS, so ten characters turn into eleven: a caption may be longer than its
    // text.
    QTest::newRow("beyond ASCII") << QString::fromUtf8("\u00e9t\u00e9 stra\u00dfe")
                                  << QString::fromUtf8("\u00c9T\u00c9 STRASSE");
    QTest::newRow("Persian unchanged") << QString::fromUtf8("\u062c\u0632\u0626\u06cc\u0627\u062a")
                                       << QString::fromUtf8("\u062c\u0632\u0626\u06cc\u0627\u062a");
  }
  void caption() {
    QFETCH(QString, text);
    QFETCH(QString, caption);
    QCOMPARE(ControlText::caption(text), caption);
  }

  // Matching looks for the query anywhere in the title and ignores case, but neither trims spaces
  // nor folds accents. An empty query keeps the title visible.
  void matches_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("visible");
    QTest::newRow("empty query") << "Open"
                                 << "" << true;
    QTest::newRow("upper query") << "sara karimi"
                                 << "SARA K" << true;
    QTest::newRow("accent the title lacks") << "Cafe" << QString::fromUtf8("Caf\u00e9") << false;
    QTest::newRow("trailing space counts") << "Sara"
                                           << "Sara " << false;
    QTest::newRow("middle") << "Pending review"
                            << "ing rev" << true;
    QTest::newRow("no match") << "Resolved"
                              << "zzz" << false;
  }
  void matches() {
    QFETCH(QString, title);
    QFETCH(QString, query);
    QFETCH(bool, visible);
    QCOMPARE(ControlText::matches(title, query), visible);
  }

  void httpsLink_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");
    QTest::newRow("https") << "https://vantik.io/reports?x=1" << true;
    QTest::newRow("http") << "http://vantik.io/reports" << false;
    // QUrl lower-cases a scheme when parsing, so refusing this row takes a look at the text as it
    // was given.
    QTest::newRow("https in capitals") << "HTTPS://vantik.io/reports" << false;
    QTest::newRow("mailto") << "mailto:sales@vantik.io" << false;
    QTest::newRow("custom") << "vantik://open" << false;
    QTest::newRow("relative") << "/reports" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("does not parse") << "https://exa mple.com/%zz" << false;
  }
  void httpsLink() {
    QFETCH(QString, link);
    QFETCH(bool, opens);
    QCOMPARE(ControlText::httpsLink(link).has_value(), opens);
  }

  // The gap is 6 both between children and between lines. Three children of 50 in 120 give 50 + 6
  // + 50 = 106 on the first line; a third would need 162, so it wraps and the height is 20 + 6 +
  // 20 = 46. The width returned is that of the widest line, not the width offered.
  void flowMeasure_data() {
    QTest::addColumn<QList<QSizeF>>("sizes");
    QTest::addColumn<std::optional<double>>("width");
    QTest::addColumn<QSizeF>("needed");
    const QList<QSizeF> three(3, QSizeF(50, 20));
    QTest::newRow("no children") << QList<QSizeF>{} << std::optional<double>(120) << QSizeF(0, 0);
    QTest::newRow("three in 120") << three << std::optional<double>(120) << QSizeF(106, 46);
    QTest::newRow("exactly on the limit") << three << std::optional<double>(106) << QSizeF(106, 46);
    // A tenth less than 106 leaves one child per line, so the height is 3 x 20 + 2 x 6 = 72.
    QTest::newRow("just past the limit") << three << std::optional<double>(105.9) << QSizeF(50, 72);
    // The child of 400 keeps a line to itself, but the width reported is held to the 120 on offer.
    QTest::newRow("too wide alone") << QList<QSizeF>{{400, 20}, {30, 10}} << std::optional<double>(120)
                                    << QSizeF(120, 36);
    // No width at all is not the same as an infinite one: five children take 5 x 50 + 4 x 6 = 274,
    // a sixth would reach 330 and pass 300, so seven need two lines.
    QTest::newRow("open width breaks at 300")
        << QList<QSizeF>(7, QSizeF(50, 20)) << std::optional<double>() << QSizeF(274, 46);
    QTest::newRow("unbounded") << three << std::optional<double>(std::numeric_limits<double>::infinity())
                               << QSizeF(162, 20);
    // Two children take 86 of the 90, the third wraps, and the height is 30 + 6 + 12 = 48.
    QTest::newRow("line as tall as its tallest")
        << QList<QSizeF>{{40, 10}, {40, 30}, {40, 12}} << std::optional<double>(90) << QSizeF(86, 48);
  }
  void flowMeasure() {
    QFETCH(QList<QSizeF>, sizes);
    QFETCH(std::optional<double>, width);
    QFETCH(QSizeF, needed);
    QCOMPARE(FlowLayout::measure(sizes, width, 6), needed);
  }

  // Placing must break lines where measuring does. The second rectangle moves the same layout by
  // (10, 5), so the points are in the coordinates of the bounds, not relative to them.
  void flowPlace() {
    const QList<QSizeF> three(3, QSizeF(50, 20));
    QCOMPARE(FlowLayout::place(three, QRectF(0, 0, 120, 46), 6), (QList<QPointF>{{0, 0}, {56, 0}, {0, 26}}));
    QCOMPARE(FlowLayout::place(three, QRectF(10, 5, 120, 46), 6), (QList<QPointF>{{10, 5}, {66, 5}, {10, 31}}));
    // A child wider than the bounds stays first on its line and sticks out.
    QCOMPARE(FlowLayout::place({{400, 20}, {30, 10}}, QRectF(0, 0, 120, 36), 6), (QList<QPointF>{{0, 0}, {0, 26}}));
    // Children of one line share their top edge.
    QCOMPARE(FlowLayout::place({{40, 10}, {40, 30}, {40, 12}}, QRectF(0, 0, 90, 48), 6),
             (QList<QPointF>{{0, 0}, {46, 0}, {0, 36}}));
  }

  // Up and down stop at the ends and select the end item again, still handled. With no selection,
  // or one no longer in the list, down starts at the first id and up at the last. An empty list
  // leaves both keys unhandled. The key travels as an int and is cast back before the call.
  void arrowKeys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<std::optional<QString>>("selected");
    QTest::addColumn<bool>("clearable");
    QTest::addColumn<bool>("handled");
    QTest::addColumn<std::optional<QString>>("select");
    QTest::addColumn<bool>("clear");
    const QStringList abc{"a", "b", "c"};
    const std::optional<QString> none;
    const auto id = [](const char* s) { return std::optional<QString>(QString::fromLatin1(s)); };
    const int up = int(Key::up), down = int(Key::down), escape = int(Key::escape);
    QTest::newRow("down, empty") << down << QStringList{} << none << true << false << none << false;
    QTest::newRow("up, empty") << up << QStringList{} << none << true << false << none << false;
    QTest::newRow("down, no selection") << down << abc << none << false << true << id("a") << false;
    QTest::newRow("up, no selection") << up << abc << none << false << true << id("c") << false;
    QTest::newRow("down, gone") << down << abc << id("x") << false << true << id("a") << false;
    QTest::newRow("up, gone") << up << abc << id("x") << false << true << id("c") << false;
    QTest::newRow("down") << down << abc << id("a") << false << true << id("b") << false;
    QTest::newRow("up") << up << abc << id("b") << false << true << id("a") << false;
    QTest::newRow("down at the end") << down << abc << id("c") << false << true << id("c") << false;
    QTest::newRow("up at the start") << up << abc << id("a") << false << true << id("a") << false;
    // The selected id occurs at 0 and 2. Going on from the first gives b; going on from the second
    // would give c.
    QTest::newRow("first of two equal ids")
        << down << QStringList{"a", "b", "a", "c"} << id("a") << false << true << id("b") << false;
    QTest::newRow("escape clears") << escape << abc << id("b") << true << true << none << true;
    // Escape depends on there being a selection and on clearing being allowed, not on the list, so
    // it works on an empty one too.
    QTest::newRow("escape, empty list") << escape << QStringList{} << id("b") << true << true << none << true;
    QTest::newRow("escape, no selection") << escape << abc << none << true << false << none << false;
    QTest::newRow("escape, no clear") << escape << abc << id("b") << false << false << none << false;
  }
  void arrowKeys() {
    QFETCH(int, key);
    QFETCH(QStringList, ids);
    QFETCH(std::optional<QString>, selected);
    QFETCH(bool, clearable);
    QFETCH(bool, handled);
    QFETCH(std::optional<QString>, select);
    QFETCH(bool, clear);
    const ArrowKeyPicking::Decision d = ArrowKeyPicking::decide(Key(key), ids, selected, clearable);
    QCOMPARE(d.handled, handled);
    QCOMPARE(d.select, select);
    QCOMPARE(d.clear, clear);
  }
};

// No application object is created, so a check added here cannot rely on an event loop or on
// fonts. The moc file is included below because the Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(DesignRulesTest)
#include "tst_design_rules.moc"
