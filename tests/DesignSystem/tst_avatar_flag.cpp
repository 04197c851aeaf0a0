#include "DesignSystem/AvatarFlag.h"
#include "ViewSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTextOption>

namespace {

QQuickItem* flagOf(QObject* root, const QString& avatar) {
  return root->findChild<QQuickItem*>(avatar)->findChild<QQuickItem*>(QStringLiteral("avatarFlag"));
}

// The frame's pixels under `item`, `size` logical points from its top-left corner.
QImage pixelsUnder(const QImage& frame, QQuickItem* item, QSizeF size) {
  const double dpr = frame.devicePixelRatio();
  const QPointF at = item->mapToScene({0, 0}) * dpr;
  return frame.copy(QRect(at.toPoint(), (size * dpr).toSize()));
}

// How far apart two colours are, the largest of the channel differences.
int distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

} // namespace

// The avatar's country flag, shown as an image painted once per country, size and device pixel
// ratio, against the same flag drawn as text. The process has two screens, at device pixel
// ratios 1 and 2, so a window can move from one to the other.
class AvatarFlagTest : public QObject {
  Q_OBJECT

  QQmlEngine* engine = nullptr;

  std::unique_ptr<QQuickWindow> open(QScreen* screen, const QVariantMap& properties = {}) {
    QQmlComponent component(engine,
                            QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/DesignSystem/qml/Flags.qml")));
    std::unique_ptr<QQuickWindow> window(
        qobject_cast<QQuickWindow*>(component.createWithInitialProperties(properties)));
    if (!window) {
      qWarning().noquote() << component.errorString();
      return {};
    }
    moveTo(*window, screen);
    if (!QTest::qWaitForWindowExposed(window.get()))
      return {};
    viewtest::settle(*window);
    return window;
  }

  // The window keeps its size in points on the other screen.
  static void moveTo(QQuickWindow& window, QScreen* screen) {
    const QSize size = window.size();
    window.setScreen(screen);
    window.resize(size);
  }

  QScreen* screenAt(double dpr) {
    for (QScreen* screen : QGuiApplication::screens())
      if (screen->devicePixelRatio() == dpr)
        return screen;
    return nullptr;
  }

  // The flag's pixels match the emoji painted directly in its font at the window's ratio and
  // the same flag drawn by a Text, wherever the glyph has colour; the badge keeps the size the
  // text gave it.
  void looksLikeTheEmoji(QQuickWindow& window) {
    QQuickItem* badge = flagOf(&window, QStringLiteral("first"));
    QVERIFY(badge->isVisible());
    QQuickItem* flag = badge->childItems().value(0);
    QQuickItem* text = window.findChild<QQuickItem*>(QStringLiteral("reference"));
    QVERIFY(flag && text);
    const QSizeF size(text->implicitWidth(), text->implicitHeight());
    QCOMPARE(QSizeF(flag->implicitWidth(), flag->implicitHeight()), size);
    QCOMPARE(badge->width(), size.width() + 3);

    const double dpr = window.effectiveDevicePixelRatio();
    QImage frame = window.grabWindow();
    QCOMPARE(frame.width(), qRound(window.width() * dpr));
    frame.setDevicePixelRatio(dpr);
    const QImage shown = pixelsUnder(frame, flag, size);

    QImage painted(shown.size(), QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(dpr);
    painted.fill(window.color());
    {
      const QFont font = flag->property("font").value<QFont>();
      QPainter painter(&painted);
      painter.setFont(font);
      QTextOption option(Qt::AlignLeft | Qt::AlignTop);
      option.setUseDesignMetrics(true); // as Text places its glyphs
      painter.drawText(QRectF(QPointF(0, 0), size), text->property("text").toString(), option);
    }
    alike(shown, painted, window.color());
    if (!QTest::currentTestFailed())
      alike(shown, pixelsUnder(frame, text, size), window.color());
  }

  // `shown` has the colours of `wanted` wherever `wanted` differs from the background: a flag
  // of colour, and the same one, apart from a little antialiasing.
  static void alike(const QImage& shown, const QImage& wanted, QColor background) {
    QCOMPARE(shown.size(), wanted.size());
    int glyph = 0, unlike = 0;
    for (int y = 0; y < wanted.height(); ++y)
      for (int x = 0; x < wanted.width(); ++x) {
        const QColor want = wanted.pixelColor(x, y);
        if (distance(want, background) < 16)
          continue; // outside the glyph, where the badge's round edge or the disc may show
        ++glyph;
        if (distance(shown.pixelColor(x, y), want) > 24)
          ++unlike;
      }
    QVERIFY2(glyph > wanted.width() * wanted.height() / 3, qPrintable(QString::number(glyph)));
    QVERIFY2(unlike * 50 <= glyph, qPrintable(QStringLiteral("%1 of %2 pixels differ").arg(unlike).arg(glyph)));
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(screenAt(1) && screenAt(2));
    engine = new QQmlEngine(this);
    viewtest::prepareEngine(*engine);
  }

  void showsTheCountrysFlag_data() {
    QTest::addColumn<QString>("country");
    QTest::addColumn<double>("size");
    QTest::addColumn<double>("dpr");
    QTest::addColumn<bool>("rtl");
    QTest::newRow("a list row") << "TR" << 40.0 << 1.0 << false;
    QTest::newRow("the visitor panel") << "DE" << 72.0 << 1.0 << false;
    QTest::newRow("right to left") << "IR" << 48.0 << 1.0 << true;
    QTest::newRow("a sharper screen") << "TR" << 40.0 << 2.0 << false;
    QTest::newRow("a sharper screen, right to left") << "IR" << 72.0 << 2.0 << true;
  }
  void showsTheCountrysFlag() {
    QFETCH(QString, country);
    QFETCH(double, size);
    QFETCH(double, dpr);
    QFETCH(bool, rtl);
    auto window = open(screenAt(dpr), {{"country", country}, {"size", size}, {"rtl", rtl}});
    QVERIFY(window);
    QCOMPARE(window->effectiveDevicePixelRatio(), dpr);
    looksLikeTheEmoji(*window);
    if (QTest::currentTestFailed())
      return;
  }

  // Moved to a screen of another device pixel ratio, the flag is painted again for it.
  void followsTheDevicePixelRatio() {
    auto window = open(screenAt(1), {{"country", "FR"}});
    QVERIFY(window);
    looksLikeTheEmoji(*window);
    if (QTest::currentTestFailed())
      return;
    for (double dpr : {2.0, 1.0}) {
      moveTo(*window, screenAt(dpr));
      QTRY_COMPARE(window->effectiveDevicePixelRatio(), dpr);
      viewtest::settle(*window);
      looksLikeTheEmoji(*window);
      if (QTest::currentTestFailed())
        return;
    }
  }

  // One painting per country, size and ratio for the process: a second avatar, a later window
  // and a return to a country seen before paint nothing new.
  void paintedOncePerCountryAndSize() {
    const int before = AvatarFlag::painted();
    auto window = open(screenAt(1), {{"country", "NO"}, {"size", 56}});
    QVERIFY(window);
    QVERIFY(flagOf(window.get(), QStringLiteral("first"))->isVisible());
    QVERIFY(flagOf(window.get(), QStringLiteral("second"))->isVisible());
    QCOMPARE(AvatarFlag::painted(), before + 1);
    window->setProperty("country", "JP");
    viewtest::settle(*window);
    QCOMPARE(AvatarFlag::painted(), before + 2);
    window->setProperty("country", "NO");
    viewtest::settle(*window);
    auto later = open(screenAt(1), {{"country", "JP"}, {"size", 56}});
    QVERIFY(later);
    QCOMPARE(AvatarFlag::painted(), before + 2);
    later->setProperty("size", 64);
    viewtest::settle(*later);
    QCOMPARE(AvatarFlag::painted(), before + 3);
  }

  // No flag without a two-letter code, nor on an avatar under 32 pt.
  void noFlag_data() {
    QTest::addColumn<QVariant>("country");
    QTest::addColumn<double>("size");
    QTest::newRow("missing") << QVariant() << 48.0;
    QTest::newRow("empty") << QVariant(QString()) << 48.0;
    QTest::newRow("three letters") << QVariant(QStringLiteral("TUR")) << 48.0;
    QTest::newRow("a digit") << QVariant(QStringLiteral("T1")) << 48.0;
    QTest::newRow("a small avatar") << QVariant(QStringLiteral("TR")) << 28.0;
  }
  void noFlag() {
    QFETCH(QVariant, country);
    QFETCH(double, size);
    auto window = open(screenAt(1), {{"size", size}});
    QVERIFY(window);
    window->setProperty("country", country);
    viewtest::settle(*window);
    QQuickItem* badge = flagOf(window.get(), QStringLiteral("first"));
    QVERIFY(!badge->isVisible());
    QCOMPARE(badge->childItems().value(0)->implicitWidth(), 0.0);
  }
};

// Two offscreen screens side by side, at device pixel ratios 1 and 2.
int main(int argc, char** argv) {
  QTemporaryDir dir;
  const QString config = dir.filePath(QStringLiteral("screens.json"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    return 1;
  file.write(R"({"screens": [
    {"name": "plain", "x": 0, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96},
    {"name": "sharp", "x": 1280, "y": 0, "width": 1280, "height": 800, "logicalDpi": 96}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config));
  qputenv("QT_SCREEN_SCALE_FACTORS", "plain=1;sharp=2");
  viewtest::prepareProcess();
  QGuiApplication app(argc, argv);
  AvatarFlagTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_avatar_flag.moc"
