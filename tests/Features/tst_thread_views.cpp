// A long cached thread opened in the conversation column: what its first frame builds.
#include "ViewHarness.h"

using namespace view_testing;

namespace {

constexpr int kThread = 1000;

// The demo thread grown to a thousand messages, the kinds of rows last.
void seedLongThread(sim::BackendSim& sim) {
  seedKinds(sim);
  growThread(sim, kThread);
}

// The row delegates the list has built (shown or waiting in its pool for reuse).
QList<QQuickItem*> rowItems(QQuickItem* list) {
  QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
  QList<QQuickItem*> out;
  if (content)
    for (QQuickItem* child : content->childItems())
      if (child->property("side").isValid())
        out << child;
  return out;
}

QQuickItem* shownRow(QQuickItem* list, const QString& id) {
  for (QQuickItem* row : rowItems(list))
    if (row->isVisible() && row->property("rowId").toString() == id)
      return row;
  return nullptr;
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
    int modelRows = -1, built = -1;
    const QMetaObject::Connection watch = connect(
        h.window.get(), &QQuickWindow::beforeSynchronizing, this,
        [&] {
          QQuickItem* list = h.rows();
          if (modelRows < 0 && list && list->property("count").toInt() > 0 && h.inbox->chat() &&
              h.inbox->chat()->id() == kConversation) {
            modelRows = list->property("count").toInt();
            built = int(rowItems(list).size());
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
};

QTEST_MAIN(ThreadViewsTest)
#include "tst_thread_views.moc"
