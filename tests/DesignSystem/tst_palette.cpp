/*
 * Checks the palette's colour tables, its lookups by status, priority and presence, and its change
 * signals, along with the notice styles that refer to palette colours by name. Most tests are
 * table driven: a `_data` slot streams rows into typed columns, and the slot of the same name runs
 * once per row, fetching each column by its name. Static lookups are called on the class itself,
 * while tests about appearance or signals build a fresh `Palette`, so no state passes from one
 * test to another. Expected values are written out as literals, so a deliberate colour change has
 * to be made here too.
 */
#include "DesignSystem/NoticeStyle.h"
#include "DesignSystem/Palette.h"

#include <QSignalSpy>
#include <QTest>

namespace {
// The colour starts opaque and its alpha is then replaced by the fraction. `QCOMPARE` on colours
// is exact, so an expected alpha such as 0.12 has to be given as the same fraction the palette
// uses, not as a rounded 8-bit value.
QColor rgba(quint32 rgb, double alpha) {
  QColor c(QRgb(0xFF000000u | rgb));
  c.setAlphaF(float(alpha));
  return c;
}
} // namespace

// Enumerators travel through the tables as `int`, which needs no metatype registration, and are
// cast back inside the tests. Column names in `addColumn` and variable names in `QFETCH` must
// match exactly, since the lookup is by string at run time.
class PaletteTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void namedColours_data() {
    QTest::addColumn<int>("name");
    QTest::addColumn<quint32>("light");
    QTest::addColumn<double>("lightAlpha");
    QTest::addColumn<quint32>("dark");
    QTest::addColumn<double>("darkAlpha");
    // Typed parameters turn the literal `1` of the opaque rows into a `double`. Streamed directly
    // it would be an `int`, and QTest aborts when a value's type differs from its column's.
    const auto row = [](const char* tag, Palette::Name n, quint32 l, double la, quint32 d, double da) {
      QTest::newRow(tag) << int(n) << l << la << d << da;
    };
    row("appBackground", Palette::AppBackground, 0xF4F6F9, 1, 0x0C0E14, 1);
    row("surface", Palette::Surface, 0xFFFFFF, 1, 0x13161E, 1);
    row("surface2", Palette::Surface2, 0xF8F9FB, 1, 0x171B24, 1);
    row("elevated", Palette::Elevated, 0xEEF1F5, 1, 0x1D222D, 1);
    row("hover", Palette::Hover, 0xEEF2F8, 1, 0x1B202A, 1);
    row("selected", Palette::Selected, 0xE7EFFE, 1, 0x1B2740, 1);
    row("line", Palette::Line, 0xE3E7EE, 1, 0x242A36, 1);
    row("lineStrong", Palette::LineStrong, 0xD2D8E2, 1, 0x313848, 1);
    row("chatBackground", Palette::ChatBackground, 0xF5F7FA, 1, 0x0F1218, 1);
    row("text", Palette::Text, 0x0F1729, 1, 0xE8ECF4, 1);
    row("text2", Palette::Text2, 0x5B6577, 1, 0x98A2B3, 1);
    row("text3", Palette::Text3, 0x98A2B3, 1, 0x667085, 1);
    row("brand", Palette::Brand, 0x3B7AF2, 1, 0x5A94FF, 1);
    // A soft colour repeats the RGB of its base colour and differs only in alpha, which may itself
    // differ by appearance: here 0.12 in light and 0.16 in dark. Changing a base colour therefore
    // means changing two rows.
    row("brandSoft", Palette::BrandSoft, 0x3B7AF2, 0.12, 0x5A94FF, 0.16);
    row("danger", Palette::Danger, 0xE5484D, 1, 0xFF6369, 1);
    row("dangerSoft", Palette::DangerSoft, 0xE5484D, 0.12, 0xFF6369, 0.14);
    row("success", Palette::Success, 0x30A46C, 1, 0x3DD68C, 1);
    row("successSoft", Palette::SuccessSoft, 0x30A46C, 0.14, 0x3DD68C, 0.14);
    row("warning", Palette::Warning, 0xF76B15, 1, 0xFF8B3E, 1);
    row("warningSoft", Palette::WarningSoft, 0xF76B15, 0.14, 0xFF8B3E, 0.16);
    row("info", Palette::Info, 0x4185C8, 1, 0x5B9BD9, 1);
    row("ai", Palette::Ai, 0x7C4DDB, 1, 0xA585F0, 1);
    row("aiSoft", Palette::AiSoft, 0x7C4DDB, 0.12, 0xA585F0, 0.16);
    row("bubbleIncoming", Palette::BubbleIncoming, 0xFFFFFF, 1, 0x1B2029, 1);
    row("bubbleIncomingBorder", Palette::BubbleIncomingBorder, 0xE4E8EF, 1, 0x2A303D, 1);
    row("noteBubble", Palette::NoteBubble, 0xFFF8E6, 1, 0x2A2415, 1);
    row("noteBorder", Palette::NoteBorder, 0xF5D98A, 1, 0x5C4A1C, 1);
    row("waveIn", Palette::WaveIn, 0xC7D0DE, 1, 0x434C5E, 1);
  }
  // Each colour in all six appearances and in one that matches none of them.
  void namedColours() {
    QFETCH(int, name);
    QFETCH(quint32, light);
    QFETCH(double, lightAlpha);
    QFETCH(quint32, dark);
    QFETCH(double, darkAlpha);
    const auto n = Palette::Name(name);
    // `Unmatched` sits with the light appearances: light is the fallback when no appearance fits.
    for (auto a : {Palette::Light, Palette::VibrantLight, Palette::HighContrastLight, Palette::Unmatched})
      QCOMPARE(Palette::color(n, a), rgba(light, lightAlpha));
    for (auto a : {Palette::Dark, Palette::VibrantDark, Palette::HighContrastDark})
      QCOMPARE(Palette::color(n, a), rgba(dark, darkAlpha));
  }

  // Walks the enum itself, so a new name is checked here without an edit, whereas
  // `namedColours_data` needs a new row by hand. The loop index serves both as the position in the
  // meta enum and as the enumerator's value, so the names must stay numbered from 0 without gaps,
  // up to `NameCount`.
  void everyNameHasAProperty() {
    Palette palette;
    const QMetaEnum names = QMetaEnum::fromType<Palette::Name>();
    for (int i = 0; i < Palette::NameCount; ++i) {
      QString key = QString::fromLatin1(names.key(i));
      // Properties are the enumerator names with a small first letter: `AppBackground` is looked
      // up as `appBackground`.
      key[0] = key[0].toLower();
      const QVariant value = palette.property(key.toLatin1());
      QVERIFY2(value.isValid(), qPrintable(key));
      // No appearance has been set on this palette, so this also fixes light as the starting one.
      QCOMPARE(value.value<QColor>(), Palette::color(Palette::Name(i), Palette::Light));
      QCOMPARE(palette.named(key), value.value<QColor>());
    }
    // An unknown name gives an invalid colour, which `noticeStyle` relies on to detect a name the
    // palette lacks.
    QVERIFY(!palette.named(QStringLiteral("nope")).isValid());
  }

  void gradients() {
    const auto brand = Palette::brandPanelStops();
    QCOMPARE(brand[0].first, 0.0);
    QCOMPARE(brand[0].second, QColor(0x2F6BFF));
    QCOMPARE(brand[1].first, 0.55);
    QCOMPARE(brand[1].second, QColor(0x1C47C9));
    QCOMPARE(brand[2].first, 1.0);
    QCOMPARE(brand[2].second, QColor(0x122E8A));

    Palette palette;
    // Taken before the switch to dark, so that the comparison below spans both appearances.
    const QVariantList lightBrand = palette.brandPanel();
    palette.setAppearance(Palette::Dark);
    QCOMPARE(palette.brandPanel(), lightBrand); // the same in both appearances

    const QVariantList darkBubble = palette.bubbleOutgoing();
    QCOMPARE(darkBubble.size(), 2);
    // Each stop reaches QML as a map with a `position` and a `color`, unlike the pairs that
    // `brandPanelStops` returns in C++.
    QCOMPARE(darkBubble[0].toMap().value(QStringLiteral("color")).value<QColor>(), QColor(0x4F8BF5));
    QCOMPARE(darkBubble[1].toMap().value(QStringLiteral("color")).value<QColor>(), QColor(0x356FDF));
    palette.setAppearance(Palette::Light);
    const QVariantList lightBubble = palette.bubbleOutgoing();
    QCOMPARE(lightBubble[0].toMap().value(QStringLiteral("position")).toDouble(), 0.0);
    QCOMPARE(lightBubble[0].toMap().value(QStringLiteral("color")).value<QColor>(), QColor(0x4C88F6));
    QCOMPARE(lightBubble[1].toMap().value(QStringLiteral("position")).toDouble(), 1.0);
    QCOMPARE(lightBubble[1].toMap().value(QStringLiteral("color")).value<QColor>(), QColor(0x3169E4));
  }

  // The expected values fit a hash that multiplies by 31 and adds each UTF-16 unit in 32-bit
  // arithmetic, then takes the magnitude. For "abc" that is 97·961 + 98·31 + 99 = 96354. For the
  // overflow rows, "dzgrcd" reaches 2978765858; times 31 plus 0xD7E2 (55266) leaves exactly 2^31
  // modulo 2^32, which reads as -2^31 when signed.
  void hash_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("abc") << QStringLiteral("abc") << 96354;
    // The signed sum of these ends exactly at -2^31, whose magnitude does not fit: 0.
    QTest::newRow("most negative") << QStringLiteral("dzgrcd") + QChar(char16_t(0xD7E2)) << 0;
    // One more wraps to -(2^31 - 1): its magnitude.
    QTest::newRow("negative") << QStringLiteral("dzgrcd") + QChar(char16_t(0xD7E3)) << 2147483647;
  }
  void hash() {
    QFETCH(QString, text);
    QFETCH(int, expected);
    QCOMPARE(Palette::hash(text), expected);
  }

  void status_data() {
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");
    QTest::newRow("open") << "open" << int(Palette::Brand) << int(Palette::BrandSoft);
    QTest::newRow("pending") << "pending" << int(Palette::Warning) << int(Palette::WarningSoft);
    QTest::newRow("resolved") << "resolved" << int(Palette::Success) << int(Palette::SuccessSoft);
    QTest::newRow("closed") << "closed" << int(Palette::Success) << int(Palette::SuccessSoft);
    // Matching is case-sensitive: "Open" gets the same neutral pair as an unknown or empty status,
    // not the brand colours.
    QTest::newRow("capital O") << "Open" << int(Palette::Text2) << int(Palette::Elevated);
    QTest::newRow("other") << "snoozed" << int(Palette::Text2) << int(Palette::Elevated);
    QTest::newRow("empty") << "" << int(Palette::Text2) << int(Palette::Elevated);
  }
  void status() {
    QFETCH(QString, status);
    QFETCH(int, foreground);
    QFETCH(int, background);
    // Gives names rather than colours, so no palette instance or appearance is involved.
    const auto [f, b] = Palette::statusNames(status);
    QCOMPARE(int(f), foreground);
    QCOMPARE(int(b), background);
  }

  void priority_data() {
    QTest::addColumn<QVariant>("priority");
    QTest::addColumn<int>("foreground");
    QTest::addColumn<int>("background");
    QTest::newRow("urgent") << QVariant(QStringLiteral("urgent")) << int(Palette::Danger) << int(Palette::DangerSoft);
    QTest::newRow("high") << QVariant(QStringLiteral("high")) << int(Palette::Warning) << int(Palette::WarningSoft);
    // "low" is told apart from an unknown priority only by its foreground, `Text3` against
    // `Text2`; both share the `Elevated` background.
    QTest::newRow("low") << QVariant(QStringLiteral("low")) << int(Palette::Text3) << int(Palette::Elevated);
    QTest::newRow("High") << QVariant(QStringLiteral("High")) << int(Palette::Text2) << int(Palette::Elevated);
    // An absent priority can arrive in two forms, an invalid variant (QML's `undefined`) and one
    // holding a null pointer (QML's `null`). Both must end in the neutral pair.
    QTest::newRow("none") << QVariant() << int(Palette::Text2) << int(Palette::Elevated);
    QTest::newRow("null") << QVariant::fromValue(nullptr) << int(Palette::Text2) << int(Palette::Elevated);
  }
  void priority() {
    QFETCH(QVariant, priority);
    QFETCH(int, foreground);
    QFETCH(int, background);
    Palette palette;
    // Dark is set first because a new palette is light: a pair that ignored the appearance would
    // otherwise still pass.
    palette.setAppearance(Palette::Dark);
    ColorPair* pair = palette.priority(priority);
    QCOMPARE(pair->foreground(), Palette::color(Palette::Name(foreground), Palette::Dark));
    QCOMPARE(pair->background(), Palette::color(Palette::Name(background), Palette::Dark));
  }

  void dot_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<int>("fill");
    QTest::addColumn<bool>("ring");
    for (const char* s : {"active", "online", "open"})
      QTest::newRow(s) << s << int(Palette::Success) << false;
    for (const char* s : {"away", "idle", "pending"})
      QTest::newRow(s) << s << int(Palette::Warning) << false;
    QTest::newRow("resolved") << "resolved" << int(Palette::Info) << false;
    // The one state with a ring. Its fill is the same `Text3` as "offline", so the ring alone
    // tells the two apart.
    QTest::newRow("disconnected") << "disconnected" << int(Palette::Text3) << true;
    QTest::newRow("offline") << "offline" << int(Palette::Text3) << false;
    QTest::newRow("Online") << "Online" << int(Palette::Text3) << false;
    QTest::newRow("empty") << "" << int(Palette::Text3) << false;
  }
  void dot() {
    QFETCH(QString, state);
    QFETCH(int, fill);
    QFETCH(bool, ring);
    const Palette::Dot d = Palette::dotOf(state);
    QCOMPARE(int(d.fill), fill);
    QCOMPARE(d.ring, ring);
  }

  // Pairs belong to the palette and follow its appearance; the colours announce a change only
  // when the appearance moves between light and dark.
  void appearanceChanges() {
    Palette palette;
    // The pair is fetched once and kept through the changes below. Asking again for the same
    // status must return the same object, or a holder of the first pointer would miss later
    // changes.
    ColorPair* open = palette.status(QStringLiteral("open"));
    QCOMPARE(palette.status(QStringLiteral("open")), open);
    QSignalSpy dark(&palette, &Palette::darkChanged);
    QSignalSpy appearance(&palette, &Palette::appearanceChanged);
    QSignalSpy pair(open, &ColorPair::changed);

    // From light to another light appearance: the appearance signal fires, but no colour differs,
    // so neither the dark flag nor the pair announces anything.
    palette.setAppearance(Palette::VibrantLight);
    QCOMPARE(appearance.count(), 1);
    QCOMPARE(dark.count(), 0);
    QCOMPARE(pair.count(), 0);

    palette.setAppearance(Palette::HighContrastDark);
    QCOMPARE(dark.count(), 1);
    QCOMPARE(pair.count(), 1);
    QVERIFY(palette.dark());
    QCOMPARE(open->foreground(), QColor(0x5A94FF));
    QCOMPARE(palette.brand(), QColor(0x5A94FF));

    // Setting the current appearance again is silent: the count stays at 2, one for each real
    // change above.
    palette.setAppearance(Palette::HighContrastDark);
    QCOMPARE(appearance.count(), 2);
  }

  // The colour column holds a palette property name, not an enumerator, and need not match the
  // severity's own name: an error uses "danger".
  void noticeStyle_data() {
    QTest::addColumn<int>("severity");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("colour");
    QTest::newRow("info") << int(Severity::Info) << "info.circle.fill"
                          << "brand";
    QTest::newRow("success") << int(Severity::Success) << "checkmark.circle.fill"
                             << "success";
    QTest::newRow("warning") << int(Severity::Warning) << "exclamationmark.triangle.fill"
                             << "warning";
    QTest::newRow("error") << int(Severity::Error) << "xmark.octagon.fill"
                           << "danger";
  }
  void noticeStyle() {
    QFETCH(int, severity);
    QFETCH(QString, symbol);
    QFETCH(QString, colour);
    QCOMPARE(NoticeStyle::symbol(severity), symbol);
    QCOMPARE(NoticeStyle::colorName(severity), colour);
    Palette palette;
    // Ties the two classes together: renaming a palette colour without updating the notice style
    // fails here.
    QVERIFY(palette.named(colour).isValid());
  }
};

// Colours and signals need no window, so a core application is enough and the test runs without a
// display. The class is declared in a .cpp file, so its moc output has to be included after it.
QTEST_GUILESS_MAIN(PaletteTest)
#include "tst_palette.moc"
