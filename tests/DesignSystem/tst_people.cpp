#include "DesignSystem/Palette.h"
#include "TestSupport.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

namespace {

QQuickItem* item(QObject* root, const QString& name) { return root->findChild<QQuickItem*>(name); }

// An item by object name in the visual tree (delegates have no QObject parent).
QQuickItem* visual(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name)
      return child;
    if (QQuickItem* found = visual(child, name))
      return found;
  }
  return nullptr;
}

bool waitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 1500 && !done(); ++i) // up to 15 s on a busy machine
    QTest::qWait(10);
  return done();
}

// The colour the window shows at a point of `on`.
QColor pixelAt(QQuickWindow& window, QQuickItem* on, QPointF at) {
  const QImage frame = window.grabWindow();
  const QPointF p = on->mapToScene(at) * frame.devicePixelRatio();
  return frame.pixelColor(int(std::floor(p.x())), int(std::floor(p.y())));
}

} // namespace

// Avatars (with the visible "disconnected" ring), workspace marks, campaign cards, the flow
// layout, arrow-key picking and the reading side, in a live scene.
class PeopleTest : public QObject {
  Q_OBJECT

  testing::SimFixture fixture;
  QQmlEngine* engine = nullptr;

  std::unique_ptr<QQuickWindow> open() {
    QQmlComponent component(
        engine, QUrl::fromLocalFile(QStringLiteral(VANTIK_SOURCE_DIR "/tests/DesignSystem/qml/People.qml")));
    auto* window = qobject_cast<QQuickWindow*>(
        component.createWithInitialProperties({{"mediaOrigin", fixture.origin().toString()}}));
    if (!window) {
      qWarning().noquote() << component.errorString();
      return {};
    }
    std::unique_ptr<QQuickWindow> owned(window);
    if (!QTest::qWaitForWindowExposed(window))
      return {};
    viewtest::settle(*window);
    return owned;
  }

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    engine = new QQmlEngine(this);
    viewtest::prepareEngine(*engine);
  }

  // A "disconnected" dot shows a success-coloured band between its border and its colour; any
  // other state keeps the plain 2-pt surface border there.
  void presenceRingIsVisible() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* ringed =
        item(window.get(), QStringLiteral("disconnected"))->findChild<QQuickItem*>(QStringLiteral("avatarDot"));
    QQuickItem* plain =
        item(window.get(), QStringLiteral("offline"))->findChild<QQuickItem*>(QStringLiteral("avatarDot"));
    QCOMPARE(ringed->width(), 13.0);               // a 48-pt avatar
    const QPointF band(1.5, ringed->height() / 2); // the pixel from 1 to 2 pt
    const QColor ring = pixelAt(*window, ringed, band);
    const QColor border = pixelAt(*window, plain, band);
    const QColor success = Palette::color(Palette::Success, Palette::Light);
    QVERIFY2(ring.green() > ring.red() + 40 && ring.green() > ring.blue() + 20, qPrintable(ring.name()));
    QVERIFY2(std::abs(ring.green() - (255 * 0.4 + success.green() * 0.6)) < 24, qPrintable(ring.name()));
    QCOMPARE(border, Palette::color(Palette::Surface, Palette::Light));
    // Both dots show their fill colour in the middle.
    const QColor text3 = Palette::color(Palette::Text3, Palette::Light);
    QVERIFY(std::abs(pixelAt(*window, ringed, {6.5, 6.5}).red() - text3.red()) < 8);
    QVERIFY(std::abs(pixelAt(*window, plain, {6.5, 6.5}).red() - text3.red()) < 8);
  }

  // The flag stays at the bottom-left and the dot at the bottom-right in both directions.
  void avatarStaysLeftToRight() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* avatar = item(window.get(), QStringLiteral("flagged"));
    for (bool rtl : {false, true}) {
      window->setProperty("rtl", rtl);
      viewtest::settle(*window);
      QQuickItem* flag = avatar->findChild<QQuickItem*>(QStringLiteral("avatarFlag"));
      QQuickItem* dot = avatar->findChild<QQuickItem*>(QStringLiteral("avatarDot"));
      QVERIFY(flag->isVisible() && dot->isVisible());
      QCOMPARE(flag->mapToItem(avatar, {0, 0}).x(), -3.0);
      QCOMPARE(flag->mapToItem(avatar, {0, flag->height()}).y(), 51.0);
      QCOMPARE(dot->mapToItem(avatar, {dot->width(), dot->height()}), QPointF(49, 49));
    }
  }

  void discByKind() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* ai = item(window.get(), QStringLiteral("ai"));
    QVERIFY(ai->findChild<QQuickItem*>(QStringLiteral("aiDisc"))->isVisible());
    QVERIFY(!ai->findChild<QQuickItem*>(QStringLiteral("osDisc"))->isVisible()); // its operating system is ignored
    QVERIFY(!ai->findChild<QQuickItem*>(QStringLiteral("placeholderDisc"))->isVisible());
    QQuickItem* mac = item(window.get(), QStringLiteral("flagged"));
    QVERIFY(mac->findChild<QQuickItem*>(QStringLiteral("osDisc"))->isVisible());
    QQuickItem* blank = item(window.get(), QStringLiteral("offline"));
    QVERIFY(blank->findChild<QQuickItem*>(QStringLiteral("placeholderDisc"))->isVisible());
    QVERIFY(!blank->findChild<QQuickItem*>(QStringLiteral("avatarFlag"))->isVisible());
  }

  // The photo covers the disc once it has loaded, inside the circle.
  void photoCoversTheDisc() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* avatar = item(window.get(), QStringLiteral("photo"));
    QQuickItem* photo = avatar->findChild<QQuickItem*>(QStringLiteral("avatarPhoto"));
    QVERIFY(waitFor([&] { return photo->property("pictureOpacity").toDouble() == 1.0; }));
    QCOMPARE(pixelAt(*window, avatar, {24, 24}), QColor(220, 40, 40)); // the simulator's red picture
    QCOMPARE(pixelAt(*window, avatar, {1, 1}), QColor(Qt::white));     // outside the circle
  }

  void workspaceMark() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* mark = item(window.get(), QStringLiteral("mark"));
    QVERIFY(!mark->property("showingLogo").toBool());
    // The glyph tile: the brand glyph in the middle of the tile.
    QCOMPARE(pixelAt(*window, mark, {24, 16}).name(), Palette::color(Palette::Brand, Palette::Light).name());

    window->setProperty("logo", fixture.origin().toString() + QStringLiteral("/media/img/first"));
    QVERIFY(waitFor([&] { return mark->property("showingLogo").toBool(); }));
    QVERIFY(waitFor([&] { return pixelAt(*window, mark, {24, 24}) == QColor(220, 40, 40); }));

    // A new address hides the old logo at once, until its own arrives.
    window->setProperty("logo", fixture.origin().toString() + QStringLiteral("/media/slow/second"));
    QVERIFY(!mark->property("showingLogo").toBool());
    QVERIFY(waitFor([&] { return mark->property("showingLogo").toBool(); }));

    // A logo that fails leaves the glyph tile.
    window->setProperty("logo", fixture.origin().toString() + QStringLiteral("/media/missing/third"));
    QTest::qWait(300);
    QVERIFY(!mark->property("showingLogo").toBool());
    QVERIFY(item(mark, QStringLiteral("glyphTile"))->isVisible());
  }

  // While the desktop asks for less motion a picture that had to be loaded shows whole at
  // once instead of fading in.
  void aLoadedPictureShowsAtOnceUnderReducedMotion() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* mark = item(window.get(), QStringLiteral("mark"));
    mark->setProperty("reduceMotion", true);
    window->setProperty("logo", fixture.origin().toString() + QStringLiteral("/media/slow/calm"));
    QVERIFY(waitFor([&] { return mark->property("showingLogo").toBool(); }));
    QCOMPARE(item(mark, QStringLiteral("workspaceLogo"))->property("pictureOpacity").toDouble(), 1.0);
  }

  void campaignCard() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* card = item(window.get(), QStringLiteral("card"));
    QVERIFY(!card->isVisible());
    QCOMPARE(card->implicitHeight(), 0.0); // no padding, no surface

    QVariantMap campaign{{"id", "c1"},     {"title", "Reports"}, {"body", "See more."}, {"ctaUrl", "http://vantik.io"},
                         {"ctaLabel", ""}, {"dismissible", true}};
    window->setProperty("campaigns", QVariantMap{{"inbox_list", campaign}});
    viewtest::settle(*window);
    QVERIFY(card->isVisible());
    QVERIFY(card->implicitHeight() > 40);
    QCOMPARE(item(card, QStringLiteral("campaignTitle"))->property("text").toString(), QStringLiteral("Reports"));
    QQuickItem* link = item(card, QStringLiteral("campaignLink"));
    QVERIFY(link->isVisible());
    QCOMPARE(link->property("text").toString(), QStringLiteral("Learn more"));
    QQuickItem* close = item(card, QStringLiteral("campaignClose"));
    QVERIFY(close->isVisible());
    QTest::mouseClick(window.get(), Qt::LeftButton, {},
                      close->mapToScene({close->width() / 2, close->height() / 2}).toPoint());
    QCOMPARE(window->property("dismissed").toStringList(), QStringList{QStringLiteral("c1")});

    // A new answer from the service replaces the card's content.
    campaign[QStringLiteral("title")] = QString();
    campaign[QStringLiteral("body")] = QString();
    campaign[QStringLiteral("ctaUrl")] = QString();
    campaign[QStringLiteral("dismissible")] = false;
    window->setProperty("campaigns", QVariantMap{{"inbox_list", campaign}});
    viewtest::settle(*window);
    QVERIFY(card->isVisible());
    QVERIFY(!item(card, QStringLiteral("campaignTitle"))->isVisible());
    QVERIFY(!item(card, QStringLiteral("campaignBody"))->isVisible());
    QVERIFY(!link->isVisible());
    QVERIFY(!close->isVisible());

    window->setProperty("campaigns", QVariantMap());
    viewtest::settle(*window);
    QVERIFY(!card->isVisible());
  }

  void flowLayout() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* flow = item(window.get(), QStringLiteral("flow"));
    const auto positions = [&] {
      QList<QPointF> out;
      for (int i = 0; i < 3; ++i)
        out.append(visual(flow, QStringLiteral("tag%1").arg(i))->position());
      return out;
    };
    QCOMPARE(flow->implicitWidth(), 106.0);
    QCOMPARE(flow->implicitHeight(), 46.0);
    QCOMPARE(positions(), (QList<QPointF>{{0, 0}, {56, 0}, {0, 26}}));
    window->setProperty("rtl", true);
    viewtest::settle(*window);
    QCOMPARE(positions(), (QList<QPointF>{{70, 0}, {14, 0}, {70, 26}}));
    // A hidden child takes no place.
    visual(flow, QStringLiteral("tag1"))->setVisible(false);
    viewtest::settle(*window);
    QCOMPARE(flow->implicitHeight(), 20.0);
  }

  void arrowKeys() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* rows = item(window.get(), QStringLiteral("rows"));
    rows->forceActiveFocus();
    QVERIFY(rows->hasActiveFocus());
    QTest::keyClick(window.get(), Qt::Key_Up); // no selection: the last row
    QCOMPARE(window->property("selected").toString(), QStringLiteral("row49"));
    QCOMPARE(rows->property("contentY").toDouble(), 50 * 30 - 100.0); // scrolled just enough to show it
    QTest::keyClick(window.get(), Qt::Key_Down);                      // at the end: selected again
    QCOMPARE(window->property("selected").toString(), QStringLiteral("row49"));
    QCOMPARE(window->property("selects").toInt(), 2);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->property("selected").isValid());
    QTest::keyClick(window.get(), Qt::Key_Escape); // nothing selected: passed on
    QCOMPARE(window->property("clears").toInt(), 1);
    QTest::keyClick(window.get(), Qt::Key_Down);
    QCOMPARE(window->property("selected").toString(), QStringLiteral("row0"));
    QCOMPARE(rows->property("contentY").toDouble(), 0.0);
  }

  // The editor keeps a left-to-right layout; its lines align right in a right-to-left interface.
  void readingSide() {
    auto window = open();
    QVERIFY(window);
    QQuickItem* editor = item(window.get(), QStringLiteral("editor"));
    const auto alignment = [&] { return editor->property("horizontalAlignment").toInt(); };
    const auto mirrored = [&] {
      return QQmlProperty(editor, QStringLiteral("LayoutMirroring.enabled"), qmlContext(editor)).read().toBool();
    };
    QCOMPARE(alignment(), int(Qt::AlignLeft));
    window->setProperty("rtl", true);
    viewtest::settle(*window);
    QCOMPARE(alignment(), int(Qt::AlignRight));
    QVERIFY(!mirrored());
  }
};

QTEST_MAIN(PeopleTest)
#include "tst_people.moc"
