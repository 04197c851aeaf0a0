// The visitors map drawn with OpenGL (under a private X server): once the map has gone, the
// window's context holds no more buffer memory than before it came, however often it came.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>

#include "App/GlBuffers.h"
#include "ViewSupport.h"
#include "VisitorsMapView.h"
#include "WorldOutlines.h"

#include <atomic>
#include <memory>

class VisitorsMapGlTest : public QObject {
  Q_OBJECT

  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
  std::atomic<qint64> bytes{-1};
  std::atomic<int> counted{0}; // frames whose buffers were read

  // Draws `frames` frames and gives the buffers read at the end of the last one.
  qint64 afterFrames(int frames) {
    for (int i = 0; i < frames; ++i) {
      const int before = counted.load();
      window->update();
      if (!QTest::qWaitFor([&] { return counted.load() > before; }, 10000))
        return -2;
    }
    return bytes.load();
  }

private slots:
  void initTestCase() {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    viewtest::prepareEngine(engine);
    window = std::make_unique<QQuickWindow>();
    window->resize(900, 600);
    // On the render thread, with the window's context current.
    connect(
        window.get(), &QQuickWindow::afterFrameEnd, this,
        [this] {
          bytes = liveGlBufferBytes();
          ++counted;
        },
        Qt::DirectConnection);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    if (window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software)
      QSKIP("Qt Quick renders in software here: no OpenGL buffers to count");
  }

  void leavingTheMapGivesItsBuffersBack() {
    VisitorsModel model;
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Vantik.Visitors\nVisitorsMap { anchors.fill: parent }", QUrl());
    const qint64 before = afterFrames(3);
    QVERIFY(before >= 0);
    // The outline meshes alone, as the map hands them over.
    const qint64 land = qint64(WorldOutlines::worldTriangles().size()) * 2 * qint64(sizeof(float));
    for (int visit = 0; visit < 3; ++visit) {
      std::unique_ptr<QObject> made(
          component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)}}));
      auto* area = qobject_cast<QQuickItem*>(made.get());
      QVERIFY2(area, qPrintable(component.errorString()));
      area->setParentItem(window->contentItem());
      auto* map = area->findChild<VisitorsMapView*>(QStringLiteral("mapView"));
      QVERIFY(map);
      // Its meshes are counted while it shows.
      const qint64 shown = afterFrames(3);
      QVERIFY2(shown - before >= land, qPrintable(QStringLiteral("%1 bytes shown, %2 before").arg(shown).arg(before)));
      if (visit == 0)
        viewtest::screenshot(*window, QStringLiteral("visitors-map-gl"));
      made.reset();
      const qint64 left = afterFrames(4);
      QVERIFY2(left >= 0 && left - before < land,
               qPrintable(QStringLiteral("visit %1: %2 bytes of buffers before the map, %3 after it (its land is %4)")
                              .arg(visit + 1)
                              .arg(before)
                              .arg(left)
                              .arg(land)));
    }
  }

  void cleanupTestCase() { window.reset(); }
};

QTEST_MAIN(VisitorsMapGlTest)
#include "tst_visitors_map_gl.moc"
