/*
 * Checks the font choice made by Typeface: with the Persian flag off, size and weight pass to the
 * system font; with it on, a Vazirmatn face is drawn half a pixel larger. Data tables feed the
 * expected faces to the tests, and a last test watches a live QML text change font as the flag
 * flips. The flag is shared by the whole process, so tests set it through a scope object that
 * clears it on exit. Fonts must be registered before any Persian face is compared.
 */
#include "DesignSystem/Typeface.h"
#include "Services/Log.h"
#include "ViewSupport.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {
// What a QFont's point size comes to in logical pixels (design points).
double pixels(const QFont& font) {
  // A point is 1/72 inch, so at 96 logical dots per inch 9.75 points give 9.75 * 96 / 72 = 13
  // pixels.
  return font.pointSizeF() * QGuiApplication::primaryScreen()->logicalDotsPerInchY() / 72.0;
}

// Flushes first so that lines still buffered reach the file. A file that can't be opened reads as
// no lines, which is what a test sees after removing the log when nothing was written since.
QStringList logLines() {
  Log::flush();
  QFile f(Log::filePath());
  if (!f.open(QIODevice::ReadOnly))
    return {};
  return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Clears the flag even when a failed QCOMPARE or QVERIFY returns early from the test. The
// destructor sets false, not the earlier value, so an inner scope would also end an outer one.
struct PersianScope {
  explicit PersianScope(bool on) { Typeface::setPersianFlag(on); }
  ~PersianScope() { Typeface::setPersianFlag(false); }
};
} // namespace

class TypefaceTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { Typeface::registerFonts(); }

  void systemFaces_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    // The cast matches the int column: QTest requires streamed values to have exactly the column's
    // type.
    QTest::newRow("13 regular") << 13.0 << int(QFont::Normal);
    QTest::newRow("12 semibold") << 12.0 << int(QFont::DemiBold);
    QTest::newRow("10.5 bold") << 10.5 << int(QFont::Bold);
  }
  // Not Persian: size and weight pass through to the system font.
  void systemFaces() {
    QFETCH(double, size);
    QFETCH(int, weight);
    const Typeface::Face face = Typeface::face(size, weight);
    // An empty family stands for the system font, as the family check on the built QFont confirms.
    QVERIFY(face.family.isEmpty());
    QCOMPARE(face.size, size);
    QCOMPARE(face.weight, weight);
    const QFont font = Typeface::fontFor(size, weight);
    QCOMPARE(font.family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QVERIFY(std::abs(pixels(font) - size) < 1e-9);
    QCOMPARE(int(font.weight()), weight);
  }

  void persianFaces_data() {
    QTest::addColumn<double>("size");
    QTest::addColumn<int>("weight");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("drawn");
    QTest::addColumn<double>("drawnSize");
    QTest::newRow("13 regular") << 13.0 << int(QFont::Normal) << "IRANSans-Regular" << int(QFont::Normal) << 13.5;
    // Semibold (600) is drawn with the Medium face (500), and 12 becomes 12.5.
    QTest::newRow("12 semibold") << 12.0 << int(QFont::DemiBold) << "IRANSans-Medium" << int(QFont::Medium) << 12.5;
    QTest::newRow("15 medium") << 15.0 << int(QFont::Medium) << "IRANSans-Medium" << int(QFont::Medium) << 15.5;
    QTest::newRow("11 bold") << 11.0 << int(QFont::Bold) << "IRANSans-Bold" << int(QFont::Bold) << 11.5;
    // Weights above Bold are held at Bold, and those below Normal are raised to Normal.
    QTest::newRow("11 heavy") << 11.0 << int(QFont::ExtraBold) << "IRANSans-Bold" << int(QFont::Bold) << 11.5;
    QTest::newRow("11 black") << 11.0 << int(QFont::Black) << "IRANSans-Bold" << int(QFont::Bold) << 11.5;
    QTest::newRow("light") << 13.0 << int(QFont::Light) << "IRANSans-Regular" << int(QFont::Normal) << 13.5;
    QTest::newRow("thin") << 13.0 << int(QFont::Thin) << "IRANSans-Regular" << int(QFont::Normal) << 13.5;
    QTest::newRow("ultra-light") << 13.0 << int(QFont::ExtraLight) << "IRANSans-Regular" << int(QFont::Normal) << 13.5;
  }
  void persianFaces() {
    QFETCH(double, size);
    QFETCH(int, weight);
    QFETCH(QString, name);
    QFETCH(int, drawn);
    QFETCH(double, drawnSize);
    PersianScope persian(true);
    const Typeface::Face face = Typeface::face(size, weight);
    QCOMPARE(face.name, name);
    QCOMPARE(face.family, QStringLiteral("Vazirmatn"));
    QCOMPARE(face.weight, drawn);
    QCOMPARE(face.size, drawnSize);
    // The registered face is the one drawn.
    const QFontInfo info(Typeface::fontFor(size, weight));
    // QFontInfo reports the font actually matched, so a silent fallback to another family fails
    // here although the QFont asked for the right one.
    QCOMPARE(info.family(), QStringLiteral("Vazirmatn"));
    QCOMPARE(int(info.weight()), drawn);
  }

  void facesAreRegistered() {
    const QStringList styles = QFontDatabase::styles(QStringLiteral("Vazirmatn"));
    for (const char* style : {"Regular", "Medium", "Bold"})
      QVERIFY2(styles.contains(QLatin1String(style)), qPrintable(styles.join(QLatin1Char(','))));
  }

  // A face that will not register writes one line; a missing one writes nothing.
  void registrationFailures() {
    // Starts from no log, so lines from earlier registrations can't be counted.
    QFile::remove(Log::filePath());
    Typeface::registerFonts({QStringLiteral(":/fonts/absent.ttf")});
    QVERIFY(logLines().isEmpty());
    // The resource is not a font, and passing it twice must still give a single line.
    Typeface::registerFonts({QStringLiteral(":/symbols/symbols.json"), QStringLiteral(":/symbols/symbols.json")});
    const QStringList lines = logLines();
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].contains(QLatin1String(" [font] IRANSans: ")), qPrintable(lines[0]));
  }

  // Texts follow the flag without being rebuilt; their other font settings stay.
  void appFontFollowsTheFlag() {
    QQmlEngine engine;
    viewtest::prepareEngine(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
      import QtQuick
      import Vantik.DesignSystem
      Item {
        property alias label: label
        AppText { id: label; text: "x"; size: 12; weight: Font.DemiBold; font.letterSpacing: 0.4 }
      })",
                      QUrl(QStringLiteral("inline.qml")));
    // Declared after the engine, so the item tree is destroyed before the engine it runs in.
    std::unique_ptr<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto* label = root->property("label").value<QQuickItem*>();
    QVERIFY(label);
    // Reads the property anew on each call, so later checks see the label's current font.
    const auto font = [&] { return label->property("font").value<QFont>(); };
    QCOMPARE(font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QVERIFY(std::abs(pixels(font()) - 12) < 1e-9);
    QCOMPARE(font().weight(), QFont::DemiBold);

    Typeface typeface;
    // The spy must exist before the scope below: entering it gives the first signal, leaving it
    // the second.
    QSignalSpy changed(&typeface, &Typeface::persianChanged);
    {
      PersianScope persian(true);
      QCOMPARE(changed.count(), 1);
      QCOMPARE(font().family(), QStringLiteral("Vazirmatn"));
      QVERIFY(std::abs(pixels(font()) - 12.5) < 1e-9);
      QCOMPARE(font().weight(), QFont::Medium);
      QVERIFY(std::abs(font().letterSpacing() - 0.4) < 1.0 / 64); // kept, in Qt's 1/64 steps
    }
    QCOMPARE(changed.count(), 2);
    QCOMPARE(font().family(), QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    QCOMPARE(font().weight(), QFont::DemiBold);
  }
};

QTEST_MAIN(TypefaceTest)
#include "tst_typeface.moc"
