// A long cached thread opened in the conversation column: what its first frame builds.
#include "ListRows.h"
#include "ViewHarness.h"

// After the harness: its headers name a Display that X11's (through QTest) would clash with.
#include "ReusedRow.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

using namespace view_testing;
using viewtest::rowItems;
using viewtest::shownRow;

// In ClipboardSupport.cpp, apart from the harness's headers.
QString clipboardText();
void clearClipboard();

namespace {

constexpr int kThread = 1000;

// A laid-out row that reaches into the list's viewport.
bool onScreen(QQuickItem* list, QQuickItem* row) {
  if (!row->isVisible() || row->height() <= 0)
    return false;
  const double top = row->y() - list->property("contentY").toDouble();
  return top + row->height() > 0 && top < list->height();
}

// The demo thread grown to a thousand messages, the kinds of rows last.
void seedLongThread(sim::BackendSim& sim) {
  seedKinds(sim);
  growThread(sim, kThread);
}

// The long thread opened by a click, all of its rows in: its list (null when it did not open).
QQuickItem* openedLongThread(ViewHarness& h) {
  if (!h.window || !h.openByClick() || !h.waitFor([&] { return !h.inbox->chat()->thread()->partial(); }))
    return nullptr;
  h.settle();
  return h.rows();
}

// How far two same-sized pictures are apart: the sum of their pixels' channel differences.
qint64 distance(const QImage& a, const QImage& b) {
  qint64 sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum;
}

} // namespace

class ThreadViewsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void initTestCase() {
    viewtest::prepareProcess();
    Typeface::registerFonts();
  }

  // A thousand-message thread, read from the server and then from the cache: the frame that
  // first shows it holds only the newest rows that fill the list, landed at the newest; the
  // older rows come after it, above, without moving the list off the newest, and scrolling
  // up reaches the first message.
  void aLongThreadIsDrawnFromItsNewestRows_data() {
    QTest::addColumn<bool>("cached");
    QTest::addRow("read") << false;
    QTest::addRow("cached") << true;
  }
  void aLongThreadIsDrawnFromItsNewestRows() {
    QFETCH(bool, cached);
    ViewHarness h(QStringLiteral("en"), false, {1400, 860}, 340, &seedLongThread);
    QVERIFY(h.window);
    if (cached) {
      QVERIFY(h.openByClick());
      QVERIFY(h.openByClick(QStringLiteral("c-1002")));
    }
    int modelRows = -1, built = -1, shown = -1;
    bool newestShown = false;
    const QMetaObject::Connection watch = connect(
        h.window.get(), &QQuickWindow::beforeSynchronizing, this,
        [&] {
          QQuickItem* list = h.rows();
          if (modelRows < 0 && list && list->property("count").toInt() > 0 && h.inbox->chat() &&
              h.inbox->chat()->id() == kConversation) {
            modelRows = list->property("count").toInt();
            const QList<QQuickItem*> made = rowItems(list);
            built = int(made.size());
            shown = int(std::count_if(made.begin(), made.end(), [&](QQuickItem* row) { return onScreen(list, row); }));
            QQuickItem* newest = shownRow(list, QStringLiteral("m-kinds-3"));
            newestShown = newest && onScreen(list, newest);
          }
        },
        Qt::DirectConnection);
    QVERIFY(h.openByClick());
    disconnect(watch);
    ChatThread* thread = h.inbox->chat()->thread();
    const int firstRows = thread->firstRows();
    QVERIFY(firstRows > 0 && firstRows < 100);
    QVERIFY2(modelRows > 0 && modelRows <= firstRows, qPrintable(QString::number(modelRows)));
    QVERIFY2(built <= firstRows, qPrintable(QString::number(built)));
    // The list asked for no more rows than its height shows at the smallest row height, and
    // that frame, landed on the newest, built only the rows it shows.
    QVERIFY(newestShown);
    QVERIFY2(firstRows <= std::ceil(h.rows()->height() / 30) + 2,
             qPrintable(QStringLiteral("%1 rows first for %2 pt").arg(firstRows).arg(h.rows()->height())));
    QVERIFY2(shown > 0 && built <= shown + 2, qPrintable(QStringLiteral("%1 built, %2 shown").arg(built).arg(shown)));

    QQuickItem* list = h.rows();
    QVERIFY(!thread->partial());
    QCOMPARE(list->property("count").toInt(), int(thread->rows().size()));
    QVERIFY(thread->rows().size() > kThread);
    QVERIFY(h.controller()->property("atBottom").toBool());
    QVERIFY(h.item(QStringLiteral("pinned-list-bottom"))->isVisible());
    QVERIFY(shownRow(list, QStringLiteral("m-kinds-3")));
    QVERIFY(rowItems(list).size() < 100);

    list->setProperty("contentY", list->property("originY").toDouble() - list->property("topMargin").toDouble());
    h.settle();
    QVERIFY(h.waitFor([&] { return shownRow(list, QStringLiteral("m-b00000")) != nullptr; }));
    QVERIFY(!h.controller()->property("atBottom").toBool());
    QVERIFY(rowItems(list).size() < 100);
  }

  // A cached thread's row pressed and released as a hand clicks: its copy is read while the
  // button is down, and the first frame that shows the conversation already holds its newest
  // rows (no frame of the empty pane). A press that ends off the row (a key on the way, the
  // pointer dragged away) opens nothing and keeps no copy; the next click opens as usual.
  void aClickedRowShowsItsCachedRowsInItsFirstFrame_data() {
    QTest::addColumn<QString>("language");
    QTest::addRow("en") << QStringLiteral("en");
    QTest::addRow("fa") << QStringLiteral("fa");
  }
  void aClickedRowShowsItsCachedRowsInItsFirstFrame() {
    QFETCH(QString, language);
    ViewHarness h(language, false, {1400, 860}, 340, &seedLongThread);
    QVERIFY(h.window);
    QVERIFY(h.openByClick());
    const QString other = QStringLiteral("c-1002");
    QVERIFY(h.openByClick(other));
    QQuickItem* row = h.item(QStringLiteral("row-") + kConversation);
    QVERIFY(row);
    const QPoint centre = row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint();
    const QPoint away = centre + QPoint(0, int(row->height()) * 4);

    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, centre);
    QVERIFY(h.waitFor([&] { return h.inbox->readAheadDone(kConversation); }));
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    for (int i = 1; i <= 8; ++i)
      QTest::mouseMove(h.window.get(), centre + (away - centre) * i / 8);
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, away);
    h.settle();
    QCOMPARE(h.inbox->chat()->id(), other);
    QVERIFY(!h.inbox->readAheadDone(kConversation));

    int firstFrameRows = -1;
    const QMetaObject::Connection watch = connect(
        h.window.get(), &QQuickWindow::beforeSynchronizing, this,
        [&] {
          QQuickItem* list = h.rows();
          if (firstFrameRows < 0 && list && h.inbox->chat() && h.inbox->chat()->id() == kConversation &&
              h.part("messages")->property("threadId").toString() == kConversation)
            firstFrameRows = list->property("count").toInt();
        },
        Qt::DirectConnection);
    QTest::mousePress(h.window.get(), Qt::LeftButton, {}, centre);
    QVERIFY(h.waitFor([&] { return h.inbox->readAheadDone(kConversation); }));
    QTest::mouseRelease(h.window.get(), Qt::LeftButton, {}, centre);
    QVERIFY(h.waitFor([&] { return firstFrameRows >= 0; }));
    disconnect(watch);
    QVERIFY2(firstFrameRows > 0 && firstFrameRows <= h.inbox->chat()->thread()->firstRows(),
             qPrintable(QString::number(firstFrameRows)));
    QVERIFY(!h.inbox->readAheadDone(kConversation));
    QVERIFY(h.waitFor([&] { return !h.inbox->chat()->thread()->partial(); }));
    QCOMPARE(h.rows()->property("count").toInt(), int(h.inbox->chat()->thread()->rows().size()));
    QVERIFY(shownRow(h.rows(), QStringLiteral("m-kinds-3")));
  }

  // The conversation pane is built, hidden, once the inbox's first frame is on screen, over the
  // standby conversation that never starts: it takes no keyboard and no shortcut, and the
  // first open fills that same pane with the opened thread (its composer taking the keyboard),
  // as does the next one, in either direction of the interface.
  void aPaneBuiltAheadShowsTheOpenedThread_data() {
    QTest::addColumn<QString>("language");
    QTest::addRow("en") << QStringLiteral("en");
    QTest::addRow("fa") << QStringLiteral("fa");
  }
  void aPaneBuiltAheadShowsTheOpenedThread() {
    QFETCH(QString, language);
    viewtest::WarningTrap trap;
    ViewHarness h(language, false, {1400, 860}, 340, &seedLongThread);
    QVERIFY(h.window);
    QVERIFY(h.waitFor([&] { return h.thread() != nullptr; }));
    QQuickItem* built = h.thread();
    ChatModel* standby = h.inbox->standby();
    QVERIFY(!built->isVisible());
    QCOMPARE(built->property("chat").value<QObject*>(), standby);
    QVERIFY(!standby->active());
    QVERIFY(!h.editor()->hasActiveFocus());
    const bool detailsOpen = h.app->preferences()->detailsOpen();
    QTest::keyClick(h.window.get(), Qt::Key_I, Qt::ControlModifier | Qt::AltModifier);
    h.settle();
    QCOMPARE(h.app->preferences()->detailsOpen(), detailsOpen);
    QQuickItem* empty = h.item(QStringLiteral("noConversation"));
    QVERIFY(empty && empty->isVisible());

    for (const QString& id : {kConversation, QStringLiteral("c-1002")}) {
      QVERIFY2(h.openByClick(id), qPrintable(id));
      QCOMPARE(h.thread(), built);
      QVERIFY(built->isVisible());
      QCOMPARE(built->property("chat").value<QObject*>(), h.inbox->chat());
      QCOMPARE(h.part("messages")->property("threadId").toString(), id);
      QVERIFY(h.waitFor([&] { return !h.inbox->chat()->thread()->partial(); }));
      QCOMPARE(h.rows()->property("count").toInt(), int(h.inbox->chat()->thread()->rows().size()));
      QVERIFY(h.waitFor([&] { return h.editor()->hasActiveFocus(); }));
      QVERIFY(!empty->isVisible());
    }
    QVERIFY(!standby->active());
    QVERIFY2(trap.warnings().isEmpty(), qPrintable(trap.warnings().join(QLatin1Char('\n'))));
  }

  // A bubble's text is drawn plain until the pointer comes over it; then it selects by a drag,
  // copies with the keyboard and offers Copy on a right click. Scrolled far off, the same row
  // item comes back for another message: it shows that message only, drawn plain, with no
  // selection, editor or menu left over, and reads as that message.
  void aSelectedRowComesBackCleanForAnotherMessage() {
    ViewHarness h(QStringLiteral("en"), false, {1400, 860}, 340, &seedLongThread);
    QQuickItem* list = openedLongThread(h);
    QVERIFY(list);
    QPointer<QQuickItem> row = viewtest::rowWithTextInSight(list);
    QVERIFY(row);
    QQuickItem* plain = viewtest::findShown(row, QStringLiteral("bubbleText"));
    const QString body = row->property("body").toString();
    const QString id = row->property("rowId").toString();
    QVERIFY2(!plain->inherits("QQuickTextEdit"), plain->metaObject()->className());

    const QPointF start = plain->mapToScene(QPointF(1, plain->height() / 2));
    const QPointF end = plain->mapToScene(QPointF(plain->width() - 1, plain->height() / 2));
    QTest::mouseMove(h.window.get(), start.toPoint());
    h.settle();
    QQuickItem* editor = viewtest::findShown(row, QStringLiteral("selectableText"));
    QVERIFY(editor && editor->inherits("QQuickTextEdit"));
    viewtest::dragAcross(h.window.get(), start, end);
    h.settle();
    QCOMPARE(editor->property("selectedText").toString(), body);
    clearClipboard();
    QTest::keyClick(h.window.get(), Qt::Key_C, Qt::ControlModifier);
    h.settle();
    QCOMPARE(clipboardText(), body);
    // Off the row, the selection keeps the editor.
    QTest::mouseMove(h.window.get(), list->mapToScene(QPointF(4, list->height() / 2)).toPoint());
    h.settle();
    QCOMPARE(viewtest::findShown(row, QStringLiteral("selectableText")), editor);

    QQuickItem* bubble = viewtest::findShown(row, QStringLiteral("textBubble"));
    QVERIFY(bubble);
    QTest::mouseClick(h.window.get(), Qt::RightButton, {}, start.toPoint());
    h.settle();
    auto* menu = bubble->property("copyMenu").value<QObject*>();
    QVERIFY(menu && menu->property("opened").toBool());
    QTest::mouseMove(h.window.get(), list->mapToScene(QPointF(4, list->height() / 2)).toPoint());

    list->setProperty("contentY", list->property("originY").toDouble() - list->property("topMargin").toDouble());
    h.settle();
    QVERIFY(h.waitFor([&] { return shownRow(list, QStringLiteral("m-b00000")) != nullptr; }));
    h.settle();
    QVERIFY(!viewtest::findShown(row, QStringLiteral("selectableText")));
    const QString left = viewtest::leftOver(row, id, body, menu);
    QVERIFY2(left.isEmpty(), qPrintable(left));
  }

  // Scrolled step by step far up a long thread and then jumped into its middle, rows come back
  // for other messages: every avatar in sight shows its own message's sender, the customer's
  // picture on the customer's messages and the operator's on the operator's, whatever the row
  // showed before.
  void aReusedRowShowsItsOwnSendersAvatar() {
    ViewHarness h(QStringLiteral("en"), false, {1400, 860}, 340, &seedLongThread);
    QQuickItem* list = openedLongThread(h);
    QVERIFY(list);
    for (int step = 0; step < 60; ++step) {
      list->setProperty("contentY", list->property("contentY").toDouble() - 90);
      h.settle(10);
    }
    const double top = list->property("originY").toDouble();
    list->setProperty("contentY", top + list->property("contentHeight").toDouble() / 2);
    h.settle();

    const QImage shot = h.window->grabWindow().convertToFormat(QImage::Format_RGB32);
    // Clear of the header floating over the list's top and of the composer below it.
    const QRectF sight = list->mapRectToScene(QRectF(0, 90, list->width(), list->height() - 220));
    QImage first[2];
    QList<QPair<bool, QImage>> avatars;
    for (QQuickItem* row : rowItems(list)) {
      auto* avatar = onScreen(list, row) ? row->findChild<QQuickItem*>(QStringLiteral("rowAvatar")) : nullptr;
      if (!avatar || !avatar->property("item").value<QQuickItem*>())
        continue;
      const QRectF at = avatar->mapRectToScene(QRectF(0, 0, avatar->width(), avatar->height()));
      if (!sight.contains(at))
        continue;
      const bool outgoing = row->property("outgoing").toBool();
      const QImage picture = shot.copy(at.toAlignedRect().adjusted(0, 0, -1, -1));
      if (first[outgoing].isNull())
        first[outgoing] = picture;
      avatars << qMakePair(outgoing, picture);
    }
    QVERIFY2(!first[0].isNull() && !first[1].isNull(), "no avatars of both senders in sight");
    QVERIFY(distance(first[0], first[1]) > 30 * 30 * 30);
    for (const auto& [outgoing, picture] : avatars)
      QVERIFY2(distance(picture, first[outgoing]) < distance(picture, first[!outgoing]),
               outgoing ? "an operator's answer shows the customer's avatar"
                        : "a customer's message shows the operator's avatar");
  }
};

QTEST_MAIN(ThreadViewsTest)
#include "tst_thread_views.moc"
