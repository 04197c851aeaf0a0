// The bottom-pinned list's decisions on virtual time: landing, following, counting, the scroll
// sequences after a send and after a change of height.
#include "PinnedListController.h"
#include "TestSupport.h"

#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

namespace {
// One scroll request: when it came, and the flag the signal carried.
struct Scroll {
  double at; // ms after the recorder started
  bool animated;
};

// Lists the scroll requests the controller sends, each timed against the manual clock. The
// connected lambda captures this, so a recorder has to stay where it was built and must not be
// copied.
struct Recorder {
  Recorder(ManualClock& clock, PinnedListController& list) : clock(clock), start(clock.elapsed()) {
    c = QObject::connect(&list, &PinnedListController::scrollToBottom, [this](bool animated) {
      // The clock counts in seconds; rounding to whole milliseconds removes the error that summed
      // 0.01 steps leave, so the tests can compare with exact lists such as 0, 60, 260, 710.
      scrolls << Scroll{std::round((this->clock.elapsed() - start) * 1000), animated};
    });
  }
  // The connection has no receiver object to end it, so it is cut here; otherwise a later signal
  // from the list would write into a destroyed recorder.
  ~Recorder() { QObject::disconnect(c); }
  ManualClock& clock;
  double start;
  QList<Scroll> scrolls;
  QMetaObject::Connection c;
  QList<double> times() const {
    QList<double> out;
    for (const Scroll& s : scrolls)
      out << s.at;
    return out;
  }
  // Sets the zero point to now, so that the next times count from the change under test and not
  // from the recorder's creation.
  void restart() {
    start = clock.elapsed();
    scrolls.clear();
  }
};

// A list shown with rows and landed.
void landed(testing::ManualClockScope& time, PinnedListController& list) {
  list.setThreadId(QStringLiteral("t1"));
  list.setIsEmpty(false);
  list.setLastId(QStringLiteral("m1"));
  list.start();
  // One second is past the landing's last scroll at 710 ms, so a recorder made after this call
  // sees none of the landing.
  testing::advance(time.clock, 1.0, 0.01);
}
} // namespace

// Each test declares the clock scope before the list and the recorder, so the clock is destroyed
// after both of them.
class PinnedListTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void landsWhenShownWithRows() {
    testing::ManualClockScope time;
    PinnedListController list;
    Recorder rec{time.clock, list};
    list.setThreadId(QStringLiteral("t1"));
    list.setIsEmpty(false);
    list.setLastId(QStringLiteral("m1"));
    QVERIFY(rec.scrolls.isEmpty()); // nothing before the list is on screen
    list.start();
    QVERIFY(list.landing());
    QVERIFY(!list.jumpVisible());
    list.setSentinelVisible(false); // scrolling up during a landing keeps the button hidden
    QVERIFY(!list.jumpVisible());
    testing::advance(time.clock, 1.0, 0.01);
    // The landing repeats its scroll 60, 200 and 450 ms after the one before: 0, 60, 260, 710.
    QCOMPARE(rec.times(), (QList<double>{0, 60, 260, 710}));
    QVERIFY(!rec.scrolls.first().animated);
    QVERIFY(!list.landing());
    QVERIFY(list.atBottom());
    // The first id replaced an empty one, which does not count as a new message.
    QCOMPARE(list.unseen(), 0);
  }

  void anEmptyThreadLandsWhenItsFirstRowsCome() {
    testing::ManualClockScope time;
    PinnedListController list;
    Recorder rec{time.clock, list};
    list.setThreadId(QStringLiteral("t1"));
    list.start();
    testing::advance(time.clock, 1.0, 0.01);
    QVERIFY(rec.scrolls.isEmpty());
    // A second without rows does not use up the landing: it stays due until there is something to
    // scroll to.
    QVERIFY(list.landing());
    QVERIFY(!list.jumpVisible());
    rec.restart();
    list.setIsEmpty(false);
    list.setLastId(QStringLiteral("m1"));
    testing::advance(time.clock, 1.0, 0.01);
    // Emptiness and the id change at the same instant, yet there is a single scroll at 0, and the
    // sequence runs from the rows' arrival.
    QCOMPARE(rec.times(), (QList<double>{0, 60, 260, 710}));
    QVERIFY(!list.landing());
  }

  void rowsArrivingDuringALandingRestartIt() {
    testing::ManualClockScope time;
    PinnedListController list;
    Recorder rec{time.clock, list};
    list.setIsEmpty(false);
    list.setLastId(QStringLiteral("m1"));
    list.start();
    testing::advance(time.clock, 0.3, 0.01);
    // By 300 ms the scrolls at 0, 60 and 260 are done and the one at 710 is still to come. They
    // are cleared so that the list holds the new sequence alone.
    rec.restart();
    list.setLastId(QStringLiteral("m2"));
    testing::advance(time.clock, 0.7, 0.01);
    QVERIFY(list.landing()); // 700 ms after the last change
    testing::advance(time.clock, 0.02, 0.01);
    QVERIFY(!list.landing());
    // The first landing's last scroll would have shown here at 410 (710 - 300); its absence proves
    // that the restart dropped it.
    QCOMPARE(rec.times(), (QList<double>{0, 60, 260, 710}));
  }

  void followsAtTheBottomAndCountsScrolledUp() {
    testing::ManualClockScope time;
    PinnedListController list;
    landed(time, list);
    Recorder rec{time.clock, list};
    list.setLastId(QStringLiteral("m2"));
    // The clock has not moved since the id changed, so following scrolls at once, and once.
    QCOMPARE(rec.scrolls.size(), 1);
    QVERIFY(rec.scrolls.first().animated);
    QCOMPARE(list.unseen(), 0);

    list.setSentinelVisible(false);
    QVERIFY(list.jumpVisible());
    for (const char* id : {"m3", "m4", "m5"})
      list.setLastId(QString::fromLatin1(id));
    QCOMPARE(list.unseen(), 3);
    list.setLastId(QString()); // no rows: neither scrolls nor counts
    QCOMPARE(list.unseen(), 3);
    list.setLastId(QStringLiteral("m6")); // from none to an id does not count
    QCOMPARE(list.unseen(), 3);
    // Still the one scroll from before: new ids leave the position alone while the sentinel is out
    // of sight.
    QCOMPARE(rec.scrolls.size(), 1);
    // 3 counted so far and 117 more make 120, so the count is not capped at two digits.
    for (int i = 0; i < 117; ++i)
      list.setLastId(QStringLiteral("n%1").arg(i));
    QCOMPARE(list.unseen(), 120);

    // The count stays until the sentinel shows again.
    list.setSentinelVisible(true);
    QCOMPARE(list.unseen(), 0);
    QVERIFY(!list.jumpVisible());
  }

  void aSendScrollsTwiceAndClearsTheCount() {
    testing::ManualClockScope time;
    PinnedListController list;
    landed(time, list);
    list.setSentinelVisible(false);
    list.setLastId(QStringLiteral("m2"));
    QCOMPARE(list.unseen(), 1);
    // Made after the list was scrolled up and a row had come, so only the send's scrolls are
    // recorded.
    Recorder rec{time.clock, list};
    list.setSentCount(1);
    QCOMPARE(list.unseen(), 0);
    testing::advance(time.clock, 0.5, 0.01);
    // A send goes to the bottom even from a scrolled-up position, and again 250 ms later.
    QCOMPARE(rec.times(), (QList<double>{0, 250}));
    QVERIFY(rec.scrolls.at(1).animated);
  }

  void keepingTheBottom_data() {
    QTest::addColumn<bool>("atBottom");
    QTest::addColumn<double>("sinceLeaving"); // < 0: never left
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("at the bottom") << true << -1.0 << true;
    QTest::newRow("just left") << false << 0.5 << true;
    // With the row above, this brackets the time limit: 0.5 s after leaving still counts as being
    // at the bottom, 0.81 s no longer does.
    QTest::newRow("left long ago") << false << 0.81 << false;
  }
  void keepingTheBottom() {
    QFETCH(bool, atBottom);
    QFETCH(double, sinceLeaving);
    QFETCH(bool, scrolls);
    testing::ManualClockScope time;
    PinnedListController list;
    landed(time, list);
    if (!atBottom) {
      list.setSentinelVisible(false);
      testing::advance(time.clock, sinceLeaving, 0.01);
    }
    Recorder rec{time.clock, list};
    // Flipped, not set to a fixed value, because it is the change that asks for the bottom to be
    // kept.
    list.setRefit(!list.refit());
    testing::advance(time.clock, 0.6, 0.01);
    // The sequence waits 120 and then 400 ms, so its last scroll at 520 falls inside the 0.6 s
    // advanced.
    if (scrolls)
      QCOMPARE(rec.times(), (QList<double>{0, 120, 520}));
    else
      QVERIFY(rec.scrolls.isEmpty());
  }

  void keepingTheBottomWaitsForTheLandingAndRows() {
    testing::ManualClockScope time;
    PinnedListController list;
    Recorder rec{time.clock, list};
    list.start(); // empty: the landing stays due
    list.setRefit(true);
    QVERIFY(rec.scrolls.isEmpty());
    list.setIsEmpty(false);
    list.setLastId(QStringLiteral("m1"));
    list.setRefit(false); // during the landing: only the landing's first scroll
    // Stops short of the landing's second scroll at 60 ms. A scroll from the refit itself would
    // show as a second 0.
    testing::advance(time.clock, 0.05, 0.01);
    QCOMPARE(rec.times(), (QList<double>{0}));
  }

  void anotherThreadLandsAnew() {
    testing::ManualClockScope time;
    PinnedListController list;
    landed(time, list);
    list.setSentinelVisible(false);
    list.setLastId(QStringLiteral("m2"));
    QVERIFY(list.jumpVisible());
    list.setThreadId(QStringLiteral("t2"));
    QCOMPARE(list.unseen(), 0);
    QVERIFY(list.landing());
    // The sentinel is still hidden from the old thread; the new landing alone keeps the button
    // away.
    QVERIFY(!list.jumpVisible());
    testing::advance(time.clock, 1.0, 0.01);
    QVERIFY(!list.landing());
  }

  void leavingDuringALandingChangesNothing() {
    testing::ManualClockScope time;
    PinnedListController list;
    Recorder rec{time.clock, list};
    list.setIsEmpty(false);
    list.setLastId(QStringLiteral("m1"));
    list.start();
    testing::advance(time.clock, 0.1, 0.01);
    list.leave();
    testing::advance(time.clock, 1.0, 0.01);
    // Leaving at 100 ms cancels the scrolls due at 260 and 710.
    QCOMPARE(rec.times(), (QList<double>{0, 60}));
    // The landing's end was cancelled with them, so it still counts as under way.
    QVERIFY(list.landing());
  }

  // The id of the last row (a system line too) and emptiness come from the rows themselves.
  void followsTheRowsModel() {
    testing::ManualClockScope time;
    PinnedListController list;
    QStandardItemModel rows;
    rows.setItemRoleNames({{Qt::UserRole + 1, "rowId"}});
    list.setIdRole(QStringLiteral("rowId"));
    list.setRows(&rows);
    QVERIFY(list.isEmpty());
    QCOMPARE(list.lastId(), QString());
    auto add = [&](const QString& id) {
      auto* item = new QStandardItem;
      // The id is set before the row is appended, so the list can read it as soon as the model
      // reports the insertion.
      item->setData(id, Qt::UserRole + 1);
      rows.appendRow(item);
    };
    add(QStringLiteral("a"));
    add(QStringLiteral("system:1"));
    QVERIFY(!list.isEmpty());
    QCOMPARE(list.lastId(), QStringLiteral("system:1"));
    rows.removeRows(0, 2);
    // Taking out the last rows has to reach the list as well, not just adding them.
    QVERIFY(list.isEmpty());
  }
};

QTEST_MAIN(PinnedListTest)
#include "tst_pinned_list.moc"
