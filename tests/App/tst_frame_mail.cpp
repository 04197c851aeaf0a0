// The web engine is paid for only when mail is shown: the frame's main window, signed in on the
// inbox and then on the mailbox list, has none of libQt6WebEngine mapped (nor, with the software
// scene graph, an OpenGL context's driver); the first thread opened loads the engine and its
// page paints. Like the app, this test links no part of the engine: the reader's module comes
// from disk with the first page.
//
// Chromium's sandbox cannot start as root, which these machines run as: the reader's own
// start-up handles it.
#include "../Features/Email/MailInk.h"
#include "../Features/Email/ReaderProcess.h"
#include "DesignSystem/AppEnvironment.h"
#include "FrameFixture.h"

#include <QApplication>
#include <QFile>
#include <QQuickItem>
#include <QSet>
#include <QTest>

using namespace model_testing;

namespace {

// The files this process has mapped whose names hold one of `names`.
QStringList mapped(const QStringList& names) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly))
    return {QStringLiteral("(no /proc/self/maps)")};
  QSet<QString> files;
  for (const QByteArray& line : maps.readAll().split('\n')) {
    const QString file = QString::fromUtf8(line.mid(line.indexOf('/')));
    for (const QString& name : names)
      if (line.contains('/') && file.contains(name))
        files.insert(file);
  }
  QStringList out(files.begin(), files.end());
  out.sort();
  return out;
}

const QStringList kEngine{QStringLiteral("libQt6WebEngine")};
// Mesa's software OpenGL, which an OpenGL context loads.
const QStringList kSoftwareGl{QStringLiteral("swrast"), QStringLiteral("libLLVM")};

QImage picture(QQuickWindow& window, QQuickItem* target) {
  const QRect area = target->mapRectToScene(QRectF(0, 0, target->width(), target->height())).toAlignedRect();
  const QImage frame = window.grabWindow();
  const qreal dpr = frame.devicePixelRatio();
  return frame.copy(QRect(area.topLeft() * dpr, area.size() * dpr));
}

} // namespace

class FrameMailTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() { AppEnvironment::setCurrentLanguage(QStringLiteral("en")); }

  void theEngineComesWithTheFirstMail() {
    QCOMPARE(mapped(kEngine), QStringList{});
    FrameFixture f;
    QVERIFY(f.load());
    QVERIFY(f.signIn());
    QQuickWindow* main = FrameFixture::window(QStringLiteral("main"));
    QVERIFY(f.h.drive([&] { return f.commands->email(); }, 30, 0.25));
    viewtest::settle(*main);
    QCOMPARE(mapped(kEngine), QStringList{});
    QCOMPARE(mapped(kSoftwareGl), QStringList{});

    // The mailbox list alone does not bring it in.
    f.commands->showSection(QStringLiteral("email"));
    QQuickItem* row = nullptr;
    QVERIFY(f.h.drive(
        [&] { return (row = viewtest::findShown(main->contentItem(), QStringLiteral("row-et-1001"))) != nullptr; }, 30,
        0.25));
    viewtest::settle(*main);
    QCOMPARE(mapped(kEngine), QStringList{});

    // A press on a list still settling after a busy start only stops it, as for a user: the
    // row is clicked again until the thread opens. The thread is read from the simulator on
    // the app's virtual clock; the page then loads in real time.
    QQuickItem* reader = nullptr;
    int steps = 0;
    QVERIFY2(f.h.drive(
                 [&] {
                   if ((reader = viewtest::findShown(main->contentItem(), QStringLiteral("mailWebView"))))
                     return true;
                   if (steps++ % 8 == 0)
                     viewtest::clickCentre(row);
                   return false;
                 },
                 30, 0.25),
             "no reader shown after the click");
    QVERIFY2(f.h.waitFor([&] { return reader->property("loaded").toBool(); }, 120000),
             "the reader never finished loading");
    QVERIFY2(!reader->property("fallback").toBool(), "the thread fell back to its plain text");
    QVERIFY(!mapped({QStringLiteral("libQt6WebEngineCore")}).isEmpty());
    auto* view = reader->property("view").value<QQuickItem*>();
    QVERIFY(view && view->isVisible());
    QVERIFY(f.h.waitFor([&] { return emailtest::inked(picture(*main, view)); }, 60000));
  }
};

int main(int argc, char** argv) {
  emailtest::prepareReaderProcess();
  QApplication app(argc, argv);
  FrameMailTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_frame_mail.moc"
