/*
 * Checks the symbol table from three sides: that each entry renders as a real drawing, that the
 * names written in the views' QML exist in the table, and that a symbol on screen has its colour
 * and turns with the layout direction. The QML check works on source text: a small regex scanner
 * pulls out literal names, and it has a test of its own, since a scanner that found too little
 * would hide missing symbols. The drawing test loads a fixture window and compares screenshots of
 * its two layout directions.
 */
#include "DesignSystem/NoticeStyle.h"
#include "DesignSystem/Symbols.h"
#include "ViewSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

namespace {

// Every string literal of a QML expression.
QStringList literals(const QString& expression) {
  QStringList out;
  // Only double-quoted strings count. In a conditional value both branches are returned, so each
  // name the expression could yield gets checked.
  static const QRegularExpression quoted(QStringLiteral("\"([^\"\\\\]*)\""));
  for (auto it = quoted.globalMatch(expression); it.hasNext();)
    out.append(it.next().captured(1));
  return out;
}

// The symbol names a QML file writes as literals: `systemImage:` and `symbol:` properties
// anywhere, and `name:` inside a Symbol { }.
QStringList symbolNames(const QString& qml) {
  // Names come in two passes, first the properties of the whole text and then the Symbol blocks,
  // so the result is not in source order. Duplicates are kept.
  QStringList names;
  // Captures to the end of the line, so a value continued on the next line is not read.
  static const QRegularExpression property(QStringLiteral("\\b(?:systemImage|symbol)\\s*:\\s*([^\\n]*)"));
  for (auto it = property.globalMatch(qml); it.hasNext();)
    names += literals(it.next().captured(1));
  static const QRegularExpression symbolBlock(QStringLiteral("\\bSymbol\\s*\\{"));
  // Stops at a semicolon too, so strings of later properties on the same line are not taken for
  // names. The word boundary keeps `objectName:` from matching.
  static const QRegularExpression nameProperty(QStringLiteral("\\bname\\s*:\\s*([^\\n;]*)"));
  for (auto it = symbolBlock.globalMatch(qml); it.hasNext();) {
    const auto match = it.next();
    // The match has already consumed the opening brace, hence the start at 1. The scan ends just
    // past the brace that brings the depth back to 0, or at the end of the text if none does.
    // Nested braces, as in a handler inside the Symbol, thus do not cut the block short.
    int depth = 1;
    qsizetype end = match.capturedEnd();
    for (; end < qml.size() && depth > 0; ++end)
      depth += qml[end] == QLatin1Char('{') ? 1 : qml[end] == QLatin1Char('}') ? -1 : 0;
    const QString block = qml.mid(match.capturedEnd(), end - match.capturedEnd());
    const auto name = nameProperty.match(block);
    if (name.hasMatch())
      names += literals(name.captured(1));
  }
  names.removeAll(QString()); // "" means no symbol
  return names;
}

} // namespace

class SymbolsTest : public QObject {
  Q_OBJECT

  // A window from a fixture file in tests/DesignSystem/qml.
  std::unique_ptr<QQuickWindow> window(QQmlEngine& engine, const char* file) {
    QQmlComponent component(&engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/DesignSystem/qml/") +
                                                         QLatin1String(file)));
    // Owns the root until it proves to be a window. A root of another type is destroyed here and
    // the caller gets null, as it does when loading fails. The engine must outlive the returned
    // window, so callers declare it first.
    std::unique_ptr<QObject> root(component.create());
    if (!root)
      qWarning().noquote() << component.errorString();
    auto* w = qobject_cast<QQuickWindow*>(root.get());
    if (w)
      root.release();
    return std::unique_ptr<QQuickWindow>(w);
  }

private Q_SLOTS:
  void initTestCase() { viewtest::prepareProcess(); }

  void everyEntryIsAnIconInTheResources() {
    const QStringList names = Symbols::names();
    // A lower bound, so that an empty or badly truncated table cannot pass by giving the loop
    // nothing to check.
    QVERIFY(names.size() >= 160);
    for (const QString& name : names) {
      const auto entry = Symbols::find(name);
      QVERIFY(entry);
      QVERIFY2(QFile::exists(entry->resource), qPrintable(name));
      // Of the 576 pixels at this size, at least 9 must be more than half opaque. A file that
      // exists but renders to nothing fails here.
      const QImage image = Symbol::render(entry->resource, QSize(24, 24));
      int inked = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          inked += qAlpha(image.pixel(x, y)) > 128;
      QVERIFY2(inked > 8, qPrintable(name)); // a drawing, never a blank square
    }
  }

  void lookups() {
    QVERIFY(Symbols::find(QStringLiteral("phone.fill")));
    QVERIFY(Symbols::find(QStringLiteral("phone.fill"))->resource.startsWith(QLatin1String(":/symbols/fill/")));
    QVERIFY(Symbols::find(QStringLiteral("phone"))->resource.startsWith(QLatin1String(":/symbols/regular/")));
    // The whole name has to match: a known name with something appended is not found, rather than
    // falling back to "phone.fill".
    QVERIFY(!Symbols::find(QStringLiteral("phone.fill.circle")));
    QVERIFY(!Symbols::find(QString()));
    QCOMPARE(Symbols::find(QStringLiteral("chevron.forward"))->flip, Symbols::Flip::inRightToLeft);
    QCOMPARE(Symbols::find(QStringLiteral("sidebar.trailing"))->flip, Symbols::Flip::inLeftToRight);
    QCOMPARE(Symbols::find(QStringLiteral("arrow.up.right"))->flip, Symbols::Flip::never);
    // Steps through the severities as integers, so it covers all of them only while they stay
    // consecutive from `Info` to `Error`.
    for (int s = Severity::Info; s <= Severity::Error; ++s)
      QVERIFY(Symbols::find(NoticeStyle::symbol(s)));
  }

  // The views' own QML names only symbols of the table.
  void everySymbolTheViewsNameIsInTheTable() {
    // Misses are gathered and reported together as file:name, so one run shows them all.
    QStringList missing;
    int files = 0, seen = 0;
    // Reads the QML from the source tree rather than the built resources, so the sources must be
    // present where the test runs.
    QDirIterator it(QStringLiteral(VANTIK_SOURCE_DIR "/src"), {QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile file(it.next());
      QVERIFY(file.open(QIODevice::ReadOnly));
      ++files;
      for (const QString& name : symbolNames(QString::fromUtf8(file.readAll()))) {
        ++seen;
        if (!Symbols::find(name))
          missing.append(QFileInfo(file).fileName() + QLatin1Char(':') + name);
      }
    }
    // Both minimums guard against a silent pass, from a wrong directory or from a scanner that no
    // longer matches anything.
    QVERIFY(files > 20);
    QVERIFY(seen > 10);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
  }

  void scannerFindsNames() {
    const QString qml = QStringLiteral(R"(
      Chip { systemImage: starred ? "star.fill" : "star" }
      Symbol { size: 12; name: "magnifyingglass"; color: AppPalette.text3 }
      AvatarView { name: "Sara" }
      BorderlessButton { symbol: "xmark" }
      EmptyState { systemImage: "" })");
    // "magnifyingglass" comes last because Symbol blocks are scanned in the second pass. "Sara" is
    // left out, as a `name:` counts only inside a Symbol, and the empty `systemImage` is dropped.
    QCOMPARE(symbolNames(qml), (QStringList{"star.fill", "star", "xmark", "magnifyingglass"}));
  }

  void unknownNameWarnsAndDrawsNothing() {
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    // Set before the component is created, because the warning is raised during creation. An
    // unknown name is not a load error: the object still exists and reports `known` as false.
    viewtest::WarningTrap trap;
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Vantik.DesignSystem
      Symbol { name: "no.such.symbol" })",
                      QUrl(QStringLiteral("inline.qml")));
    std::unique_ptr<QObject> symbol(component.create());
    QVERIFY(symbol);
    QCOMPARE(symbol->property("known").toBool(), false);
    QVERIFY(trap.warnings().join(QLatin1Char('\n')).contains(QLatin1String("not in the symbol table: no.such.symbol")));
  }

  // Drawn in its colour, centred in its square; a directional symbol turns around in a
  // right-to-left layout and stays in a left-to-right one.
  void drawsTintedAndMirrors() {
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    auto w = window(engine, "MirroredSymbols.qml");
    QVERIFY(w);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // Converted to a format without alpha, so that later comparisons see colour alone.
    const QImage ltr = viewtest::screenshot(*w, QStringLiteral("symbols-ltr")).convertToFormat(QImage::Format_RGB32);
    w->setProperty("rtl", true);
    const QImage rtl = viewtest::screenshot(*w, QStringLiteral("symbols-rtl")).convertToFormat(QImage::Format_RGB32);
    const qreal dpr = ltr.devicePixelRatio();
    // The fixture's first two 40-pt squares are compared, the directional symbol and then a plain
    // one. Grabs are in device pixels: at a ratio of 2 each square is 80 pixels wide.
    const int half = int(40 * dpr);
    // Positions (x) are not mirrored, only what each item draws.
    const QImage forwardLtr = ltr.copy(0, 0, half, half), forwardRtl = rtl.copy(0, 0, half, half);
    const QImage plainLtr = ltr.copy(half, 0, half, half), plainRtl = rtl.copy(half, 0, half, half);
    // The right-to-left drawing is the left-to-right one turned around (up to edge smoothing).
    const auto differing = [](const QImage& a, const QImage& b) {
      // Counts pixels whose green differs by more than 96, so the faint differences of edge
      // smoothing are ignored.
      int count = 0;
      for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
          count += std::abs(qGreen(a.pixel(x, y)) - qGreen(b.pixel(x, y))) > 96;
      return count;
    };
    // At a ratio of 1 the square has 1600 pixels: fewer than 16 may differ from the mirrored
    // drawing, and more than 32 must differ from the unmirrored one. The second check is needed
    // because a blank or symmetric drawing would pass the first.
    QVERIFY(differing(forwardRtl, forwardLtr.mirrored(true, false)) < half * half / 100);
    QVERIFY(differing(forwardRtl, forwardLtr) > half * half / 50);
    // The plain symbol must be identical to the pixel, with no tolerance, since nothing about it
    // may depend on direction.
    QCOMPARE(plainRtl, plainLtr);
    // Counts only pure red, which smoothed edges do not reach, so the solid parts of the symbol
    // must carry the exact tint.
    int red = 0;
    for (int y = 0; y < half; ++y)
      for (int x = 0; x < half; ++x)
        red += forwardLtr.pixel(x, y) == qRgb(255, 0, 0);
    QVERIFY(red > 20);
  }
};

// Needs a GUI application, unlike the palette test, because windows are shown and grabbed.
QTEST_MAIN(SymbolsTest)
#include "tst_symbols.moc"
