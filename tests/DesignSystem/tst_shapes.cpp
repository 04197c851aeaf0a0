#include "DesignSystem/ShapeTextures.h"
#include "ViewSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <memory>

// Gradients and bubbles are drawn once into textures the window's items share; these check
// what reaches the screen: colours, corners, direction, and rows of a list that reuses them.
class ShapesTest : public QObject {
  Q_OBJECT

  QQmlEngine engine_;

  std::unique_ptr<QQuickWindow> show(const QByteArray& body) {
    QQmlComponent component(&engine_);
    component.setData("import QtQuick\nimport Vantik.DesignSystem\nWindow {\n"
                      "  width: 400; height: 300; color: 'white'; visible: true\n" +
                          body + "\n}\n",
                      QUrl(QStringLiteral("inline.qml")));
    std::unique_ptr<QQuickWindow> w(qobject_cast<QQuickWindow*>(component.create()));
    if (!w)
      qWarning().noquote() << component.errorString();
    else if (!QTest::qWaitForWindowExposed(w.get()))
      w.reset();
    return w;
  }

  // Items of the visual tree under `root` named `name`.
  static void collect(QQuickItem* root, const QString& name, QList<QQuickItem*>& out) {
    for (QQuickItem* item : root->childItems()) {
      if (item->objectName() == name)
        out.append(item);
      collect(item, name, out);
    }
  }
  static QQuickItem* child(QQuickWindow& w, const char* name) {
    QList<QQuickItem*> found;
    collect(w.contentItem(), QLatin1String(name), found);
    return found.value(0);
  }

  static bool near(QRgb a, QColor b, int tolerance = 40) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
  }

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    viewtest::prepareEngine(engine_);
  }

  // A horizontal gradient runs from the leading edge: left to right, or right to left in a
  // mirrored layout; its rounded corners let the background through.
  void gradientFollowsTheLeadingEdge_data() {
    QTest::addColumn<bool>("mirrored");
    QTest::newRow("left to right") << false;
    QTest::newRow("right to left") << true;
  }
  void gradientFollowsTheLeadingEdge() {
    QFETCH(bool, mirrored);
    auto w = show("  LayoutMirroring.enabled: " + QByteArray(mirrored ? "true" : "false") +
                  "\n  LayoutMirroring.childrenInherit: true\n"
                  "  GradientFill { x: 20; y: 20; width: 200; height: 60; radius: 20\n"
                  "    start: Qt.point(0, 0.5); end: Qt.point(1, 0.5); stops: ['#ff0000', '#0000ff'] }");
    QVERIFY(w);
    const QImage frame = w->grabWindow();
    const QColor red(255, 0, 0), blue(0, 0, 255), white(255, 255, 255);
    const QRgb left = frame.pixel(24, 50), right = frame.pixel(215, 50);
    QVERIFY(near(left, mirrored ? blue : red));
    QVERIFY(near(right, mirrored ? red : blue));
    QVERIFY(near(frame.pixel(21, 21), white, 8));
    QVERIFY(near(frame.pixel(218, 78), white, 8));
    QVERIFY(near(frame.pixel(120, 21), QColor(128, 0, 128), 48));
  }

  // The gradient bubble runs top to bottom; the tail's small corner is filled where the
  // large corner on the other side lets the background through; the border is drawn inside.
  void bubbleKeepsItsCornersAndBorder() {
    auto w = show("  BubbleShape { objectName: 'out'; x: 20; y: 20; width: 200; height: 60; radius: 18\n"
                  "    tailRadius: 6; tailRight: true; stops: ['#ff0000', '#0000ff'] }\n"
                  "  BubbleShape { objectName: 'in'; x: 20; y: 120; width: 200; height: 60; radius: 18\n"
                  "    tailRadius: 6; color: '#00ff00'; borderColor: '#000000'; borderWidth: 2 }");
    QVERIFY(w);
    const QImage frame = w->grabWindow();
    const QColor white(255, 255, 255);
    QVERIFY(near(frame.pixel(120, 22), QColor(255, 0, 0), 60));
    QVERIFY(near(frame.pixel(120, 77), QColor(0, 0, 255), 60));
    // Bottom corners of the outgoing one: small on the right (filled), large on the left.
    QVERIFY(!near(frame.pixel(217, 77), white, 8));
    QVERIFY(near(frame.pixel(22, 77), white, 8));
    // The incoming one: tail on the left, green inside a black edge.
    QVERIFY(!near(frame.pixel(22, 177), white, 8));
    QVERIFY(near(frame.pixel(217, 177), white, 8));
    QVERIFY(near(frame.pixel(120, 150), QColor(0, 255, 0), 8));
    QVERIFY(near(frame.pixel(120, 120), QColor(0, 0, 0), 60));
  }

  // Items that look the same show one texture; another look, one more; a changed item is
  // drawn anew.
  void sameLookSharesOneTexture() {
    auto w = show("  Repeater { model: 12\n"
                  "    GradientFill { required property int index; objectName: 'fill' + index\n"
                  "      x: 10 + (index % 4) * 90; y: 10 + Math.floor(index / 4) * 90; width: 80; height: 80\n"
                  "      radius: 40; stops: ['#ff0000', '#0000ff'] } }");
    QVERIFY(w);
    w->grabWindow();
    QCOMPARE(ShapeTextures::count(w.get()), 1);
    QQuickItem* odd = child(*w, "fill5");
    QVERIFY(odd);
    odd->setProperty("stops", QVariantList{QStringLiteral("#00ff00"), QStringLiteral("#00ff00")});
    const QImage frame = w->grabWindow();
    QCOMPARE(ShapeTextures::count(w.get()), 2);
    QVERIFY(near(frame.pixel(10 + 90 + 40, 10 + 90 + 40), QColor(0, 255, 0), 8));
    QVERIFY(!near(frame.pixel(10 + 40, 10 + 90 + 40), QColor(0, 255, 0), 8));
  }

  // A list that reuses its rows shows each bubble at its own row's width and colour, down and
  // back up.
  void reusedRowsDrawTheirOwnBubbles() {
    auto w = show("  ListView { objectName: 'list'; anchors.fill: parent; model: 300; reuseItems: true\n"
                  "    delegate: Item { required property int index; width: 400; height: 30\n"
                  "      BubbleShape { objectName: 'bubble'; width: 60 + (parent.index % 9) * 30; height: 24\n"
                  "        radius: 6; tailRadius: 6; color: parent.index % 2 ? '#ff0000' : '#0000ff' } } }");
    QVERIFY(w);
    auto* list = child(*w, "list");
    QVERIFY(list);
    for (double y : {0.0, 1500.0, 4500.0, 7000.0, 3000.0, 0.0}) {
      list->setProperty("contentY", y);
      const QImage frame = w->grabWindow();
      int checked = 0;
      QList<QQuickItem*> bubbles;
      collect(list, QStringLiteral("bubble"), bubbles);
      for (QQuickItem* bubble : std::as_const(bubbles)) {
        if (!bubble->isVisible() || !bubble->parentItem()->isVisible())
          continue;
        const QPointF at = bubble->mapToScene(QPointF(0, 12));
        if (at.y() < 2 || at.y() > w->height() - 2)
          continue;
        const int x = int(at.x()), rowY = int(at.y());
        const int width = int(bubble->width());
        const QColor colour = bubble->property("color").value<QColor>();
        QVERIFY2(near(frame.pixel(x + width - 4, rowY), colour, 8), qPrintable(QString::number(y)));
        QVERIFY2(near(frame.pixel(x + width + 4, rowY), QColor(255, 255, 255), 8), qPrintable(QString::number(y)));
        ++checked;
      }
      QVERIFY(checked >= 8);
    }
  }
};

QTEST_MAIN(ShapesTest)
#include "tst_shapes.moc"
