/*
 * Tests how a message thread is kept in step with its sources: pages read from the server,
 * realtime copies and a stored cache. The first half hands ThreadSync::merge and mergeInto a
 * stored and an incoming list and compares the outcome with a written result, or with a second
 * merge of the same thread reversed. The second half drives a ThreadSync object through its calls:
 * beginFetch picks a delta or a whole read, realtime messages are noted while it runs, and
 * applyResponse or applyCached folds the result in. Times are seconds on a fixed or manual clock,
 * so results don't depend on the day of the run.
 */
#include "Core/Cache/ThreadSync.h"
#include "TestSupport.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace {

// Seconds after midnight UTC on a fixed day; with UTC the sums don't shift with the machine's time
// zone.
QDateTime t(int seconds) { return QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(seconds); }

// A message; created and updated are seconds (-1: none).
Message msg(const QString& id, int created, int updated = -1, const QString& body = QStringLiteral("x")) {
  Message m;
  m.id = id;
  m.body = body;
  // Zero is a real time here, so msg("z", 0) is dated and sorts after undated messages; a negative
  // value leaves the field unset.
  if (created >= 0)
    m.createdAt = t(created);
  if (updated >= 0)
    m.updatedAt = t(updated);
  return m;
}
// A name of std::nullopt means the copy says nothing about it, while QString() is a present but
// empty name; the merge rows depend on that difference. Without the last argument the avatar is
// absent.
Message named(Message m, const QString& senderId, std::optional<QString> name, std::optional<QString> avatar = {}) {
  m.senderId = senderId;
  m.senderName = std::move(name);
  m.senderAvatar = std::move(avatar);
  return m;
}
// One attachment with just an id is enough to make two messages unequal.
Message withAttachments(Message m) {
  MessageAttachment a;
  a.id = QStringLiteral("a1");
  m.attachments = QList<MessageAttachment>{a};
  return m;
}

// The answer of a fetch as applyResponse takes it. Its tests fill it by position, so the order of
// the fields matters: messages, isDelta, cursor.
struct Page {
  QList<Message> messages;
  bool isDelta = false;
  std::optional<QString> cursor;
};

// Compact view of a thread for comparisons: "id:body" in order.
QStringList view(const QList<Message>& messages) {
  // Dates, sender and attachments are left out to keep a failure readable, so tests that care
  // about those also compare the whole messages.
  QStringList out;
  for (const Message& m : messages)
    out << m.id + QLatin1Char(':') + m.body;
  return out;
}

} // namespace

// QTest runs each private slot as a test. A slot ending in _data fills the table for the slot it
// is named after, which then runs once per row and reads the columns with QFETCH by the same names
// and types.
class ThreadSyncTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // fillMissing true stands for a realtime copy, which may lack fields the stored one has; false
  // stands for a server delta, whose missing fields count as really absent. Most rows come in
  // pairs that differ in this flag or in one date.
  void merge_data() {
    QTest::addColumn<QList<Message>>("stored");
    QTest::addColumn<QList<Message>>("incoming");
    QTest::addColumn<bool>("fillMissing");
    QTest::addColumn<QList<Message>>("expected");

    // Updated at 10: the rows below bring copies updated at 9, at 10 or with no date, to fix which
    // side wins around equality.
    const Message stored = msg("m", 1, 10, "old");
    QTest::newRow("earlier updatedAt is ignored")
        << QList{stored} << QList{msg("m", 1, 9, "new")} << true << QList{stored};
    QTest::newRow("earlier updatedAt is ignored in a delta too")
        << QList{stored} << QList{msg("m", 1, 9, "new")} << false << QList{stored};
    QTest::newRow("equal updatedAt replaces")
        << QList{stored} << QList{msg("m", 1, 10, "new")} << true << QList{msg("m", 1, 10, "new")};
    QTest::newRow("undated realtime copy never replaces a dated one")
        << QList{stored} << QList{msg("m", 1, -1, "new")} << true << QList{stored};
    // The same lists as in the row above, with the flag turned: a delta is taken at its word even
    // without a date, and the stored updatedAt goes with the old copy.
    QTest::newRow("undated delta copy replaces a dated one")
        << QList{stored} << QList{msg("m", 1, -1, "new")} << false << QList{msg("m", 1, -1, "new")};
    QTest::newRow("undated stored copy is replaced by an undated one")
        << QList{msg("m", 1, -1, "old")} << QList{msg("m", 1, -1, "new")} << true << QList{msg("m", 1, -1, "new")};

    // The bare copy is newer (11 against 10), so its body wins in both modes; what the rows
    // compare is whether the fields it lacks survive from the rich one.
    const Message rich =
        withAttachments(named(msg("m", 1, 10, "old"), "s1", QStringLiteral("Ana"), QStringLiteral("a.png")));
    const Message bare = named(msg("m", 1, 11, "new"), "s1", std::nullopt);
    QTest::newRow("realtime copy keeps name, avatar and attachments")
        << QList{rich} << QList{bare} << true
        << QList{withAttachments(named(msg("m", 1, 11, "new"), "s1", QStringLiteral("Ana"), QStringLiteral("a.png")))};
    QTest::newRow("delta copy shows them absent") << QList{rich} << QList{bare} << false << QList{bare};
    // These are optionals that hold an empty string, so name and avatar aren't filled in. The
    // attachments are absent in the same copy and still are.
    const Message emptyName = named(msg("m", 1, 11, "new"), "s1", QString(), QString());
    QTest::newRow("an empty name counts as present")
        << QList{rich} << QList{emptyName} << true << QList{withAttachments(emptyName)};

    // Borrowing works between different messages with one sender id: "n" has no stored copy of its
    // own to fill from, so its name can come just from "k".
    const Message known = named(msg("k", 1), "s1", QStringLiteral("Ana"), QStringLiteral("a.png"));
    QTest::newRow("new message borrows name and avatar of its sender")
        << QList{known} << QList{named(msg("n", 2), "s1", std::nullopt)} << true
        << QList{known, named(msg("n", 2), "s1", QStringLiteral("Ana"), QStringLiteral("a.png"))};
    QTest::newRow("borrowing keeps an own avatar")
        << QList{known} << QList{named(msg("n", 2), "s1", std::nullopt, QStringLiteral("own.png"))} << true
        << QList{known, named(msg("n", 2), "s1", QStringLiteral("Ana"), QStringLiteral("own.png"))};
    // The lender has a name but no avatar. The new message gets the name, and its own.png isn't
    // wiped by the lender's missing one.
    QTest::newRow("borrowing takes an absent avatar along")
        << QList{named(msg("k", 1), "s1", QStringLiteral("Ana"))}
        << QList{named(msg("n", 2), "s1", std::nullopt, QStringLiteral("own.png"))} << true
        << QList{named(msg("k", 1), "s1", QStringLiteral("Ana")),
                 named(msg("n", 2), "s1", QStringLiteral("Ana"), QStringLiteral("own.png"))};
    QTest::newRow("no sender id, nothing borrowed")
        << QList{known} << QList{msg("n", 2)} << true << QList{known, msg("n", 2)};
    QTest::newRow("unnamed sender, nothing borrowed")
        << QList{named(msg("k", 1), "s2", std::nullopt)} << QList{named(msg("n", 2), "s2", std::nullopt)} << true
        << QList{named(msg("k", 1), "s2", std::nullopt), named(msg("n", 2), "s2", std::nullopt)};
    QTest::newRow("a delta borrows nothing") << QList{known} << QList{named(msg("n", 2), "s1", std::nullopt)} << false
                                             << QList{known, named(msg("n", 2), "s1", std::nullopt)};
    // The stored thread is empty here, so the lender must be found among messages merged a moment
    // earlier in the same call.
    QTest::newRow("borrows from an incoming message placed before it")
        << QList<Message>{} << QList{known, named(msg("n", 2), "s1", std::nullopt)} << true
        << QList{known, named(msg("n", 2), "s1", QStringLiteral("Ana"), QStringLiteral("a.png"))};

    // "a" and "b" have no time and lead, by id; then "e" at 3; "c" and "d" share 5 and fall back
    // to id. Without the id as a tie-break the order would depend on the input.
    QTest::newRow("undated first by id, equal times by id")
        << QList{msg("d", 5), msg("b", -1), msg("c", 5)} << QList{msg("a", -1), msg("e", 3)} << false
        << QList{msg("a", -1), msg("b", -1), msg("e", 3), msg("c", 5), msg("d", 5)};
    // Nothing comes in, yet the stored list is still cleaned of its double: merging must not
    // return early just because the incoming list is empty.
    QTest::newRow("repeated stored id: the later one stands")
        << QList{msg("m", 1, -1, "first"), msg("m", 1, -1, "second")} << QList<Message>{} << true
        << QList{msg("m", 1, -1, "second")};
    // "first" (5) goes in, "older" (4) is ignored, "third" (5) replaces because equal dates do.
    // The messages of one list are thus judged one after another.
    QTest::newRow("repeated incoming id: later copy wins by the same rules")
        << QList<Message>{} << QList{msg("m", 1, 5, "first"), msg("m", 1, 4, "older"), msg("m", 1, 5, "third")} << true
        << QList{msg("m", 1, 5, "third")};
    QTest::newRow("both empty") << QList<Message>{} << QList<Message>{} << true << QList<Message>{};

    // A thread already in order, and deltas around its tail.
    const QList<Message> thread{msg("a", 1, 1), msg("c", 3, 3), msg("e", 5, 5)};
    QTest::newRow("delta after the tail is appended in order")
        << thread << QList{msg("g", 7), msg("f", 6)} << false
        << QList{msg("a", 1, 1), msg("c", 3, 3), msg("e", 5, 5), msg("f", 6), msg("g", 7)};
    // "e" is replaced where it stands, then "f" goes behind it; taking the edit for an addition
    // would leave "e" in the thread twice.
    QTest::newRow("delta at the tail: an edit of the last and one after it")
        << thread << QList{msg("e", 5, 6, "edited"), msg("f", 6)} << false
        << QList{msg("a", 1, 1), msg("c", 3, 3), msg("e", 5, 6, "edited"), msg("f", 6)};
    // "d" has the tail's time, 5, but a smaller id, so it belongs before "e". Comparing times
    // alone would append it in the wrong place.
    QTest::newRow("delta at the tail's time sorts by id")
        << thread << QList{msg("d", 5), msg("f", 5)} << false
        << QList{msg("a", 1, 1), msg("c", 3, 3), msg("d", 5), msg("e", 5, 5), msg("f", 5)};
    QTest::newRow("delta before the tail is woven in")
        << thread << QList{msg("d", 4), msg("b", 2), msg("z", 0)} << false
        << QList{msg("z", 0), msg("a", 1, 1), msg("b", 2), msg("c", 3, 3), msg("d", 4), msg("e", 5, 5)};
    QTest::newRow("an edit of an older message keeps its place")
        << thread << QList{msg("a", 1, 2, "edited")} << false
        << QList{msg("a", 1, 2, "edited"), msg("c", 3, 3), msg("e", 5, 5)};
    // "a" moves from 1 to 6 and must leave the front for the gap between "e" (5) and "f" (7), so
    // replacing it in place isn't enough.
    QTest::newRow("an edit that moves its message in time")
        << thread << QList{msg("a", 6, 2, "moved"), msg("f", 7)} << false
        << QList{msg("c", 3, 3), msg("e", 5, 5), msg("a", 6, 2, "moved"), msg("f", 7)};
    QTest::newRow("an older copy of the tail is ignored")
        << thread << QList{msg("e", 5, 4, "older"), msg("f", 6)} << true
        << QList{msg("a", 1, 1), msg("c", 3, 3), msg("e", 5, 5), msg("f", 6)};
    QTest::newRow("repeated ids in a delta after the tail")
        << thread << QList{msg("f", 6, 6, "first"), msg("f", 6, 5, "older"), msg("f", 6, 6, "third")} << true
        << QList{msg("a", 1, 1), msg("c", 3, 3), msg("e", 5, 5), msg("f", 6, 6, "third")};
    // "f" first lands behind the tail at 6, then the same delta dates it 2. The second copy has to
    // find the first among the additions and move it between "a" (1) and "c" (3).
    QTest::newRow("a repeated id edits a message added by the same delta")
        << thread << QList{msg("f", 6, 6, "first"), msg("f", 2, 7, "moved")} << false
        << QList{msg("a", 1, 1), msg("f", 2, 7, "moved"), msg("c", 3, 3), msg("e", 5, 5)};
    QTest::newRow("an empty delta leaves the thread") << thread << QList<Message>{} << false << thread;
    QTest::newRow("a stored list out of order is sorted")
        << QList{msg("e", 5, 5), msg("a", 1, 1), msg("c", 3, 3)} << QList{msg("f", 6)} << false
        << QList{msg("a", 1, 1), msg("c", 3, 3), msg("e", 5, 5), msg("f", 6)};
    // The times 1, 2, 3 look sorted, so a check of the times alone would miss that "m" is there
    // twice. The later copy stands at 3, which puts "n" first.
    QTest::newRow("a stored list with one id twice, in order by time")
        << QList{msg("m", 1, 1, "first"), msg("n", 2, 2), msg("m", 3, 3, "second")} << QList{msg("p", 4)} << false
        << QList{msg("n", 2, 2), msg("m", 3, 3, "second"), msg("p", 4)};
    QTest::newRow("a realtime addition borrows from the thread and keeps the tail")
        << QList{known, msg("l", 2, 2)} << QList{named(msg("n", 3), "s1", std::nullopt)} << true
        << QList{known, msg("l", 2, 2), named(msg("n", 3), "s1", QStringLiteral("Ana"), QStringLiteral("a.png"))};
    // "o" sorts before "n" but comes after it in the list: lending follows the order of arrival,
    // not the order in time. The lender has no avatar, so "o" gets none either.
    QTest::newRow("a realtime addition borrows from an addition before it")
        << QList{msg("l", 1, 1)}
        << QList{named(msg("n", 3), "s1", QStringLiteral("Ana")), named(msg("o", 2), "s1", std::nullopt)} << true
        << QList{msg("l", 1, 1), named(msg("o", 2), "s1", QStringLiteral("Ana")),
                 named(msg("n", 3), "s1", QStringLiteral("Ana"))};
  }
  void merge() {
    QFETCH(QList<Message>, stored);
    QFETCH(QList<Message>, incoming);
    QFETCH(bool, fillMissing);
    QFETCH(QList<Message>, expected);
    const QList<Message> merged = ThreadSync::merge(stored, incoming, fillMissing);
    // The short view goes first because its failure shows ids and bodies; the full comparison
    // after it covers dates, names, avatars and attachments.
    QCOMPARE(view(merged), view(expected));
    QVERIFY(merged == expected);
  }

  // Deltas of every shape against a thread in order give what the same thread gives when it
  // comes in reverse (which takes the merge that sorts everything), merged into a new list or
  // into the thread itself.
  void mergeIntoAThreadAgreesWithSortingEverything_data() {
    QTest::addColumn<bool>("fillMissing");
    QTest::newRow("delta") << false;
    QTest::newRow("realtime") << true;
  }
  void mergeIntoAThreadAgreesWithSortingEverything() {
    QFETCH(bool, fillMissing);
    // The fixed seed makes each run draw the same threads and deltas, so a round number in a
    // failure can be run again.
    QRandomGenerator random(7);
    for (int round = 0; round < 300; ++round) {
      // 2 to 39 messages; with fewer than two the reversed copy would still be in order and both
      // merges would take the same way.
      const int n = int(random.bounded(2, 40));
      QList<Message> thread;
      for (int i = 0; i < n; ++i) { // a few share a time
        // Ids are padded to three digits so they sort as text the way they do as numbers. For i =
        // 0 the time can be -1, which leaves that message undated; updatedAt is i and so is set on
        // each of them.
        Message m = msg(QStringLiteral("m%1").arg(i, 3, 10, QLatin1Char('0')), i * 2 - int(random.bounded(2)), i);
        if (i % 3 == 0)
          m = named(m, "s1", QStringLiteral("Ana"), QStringLiteral("a.png"));
        thread << m;
      }
      // Both merges below rest on this order: the thread as it is must count as sorted, and its
      // reverse must not.
      std::sort(thread.begin(), thread.end(), ThreadSync::inThreadOrder);
      QList<Message> delta;
      const int count = int(random.bounded(1, 8));
      for (int k = 0; k < count; ++k) {
        // One kind in four is an edit, one an addition anywhere in the thread, and two are
        // additions around the tail.
        const int kind = int(random.bounded(4));
        if (kind == 0) { // an edit, newer or older, now and then moved
          Message m = thread[random.bounded(n)];
          // Five seconds newer should replace the stored message, five older should be ignored.
          // Reading through the optional is fine because each thread message was given an
          // updatedAt.
          m.updatedAt = m.updatedAt->addSecs(random.bounded(2) ? 5 : -5);
          // The undated message has no time to shift, hence the check first.
          if (m.createdAt && random.bounded(6) == 0)
            m.createdAt = m.createdAt->addSecs(qint64(random.bounded(-20, 20)));
          m.body = QStringLiteral("edit %1").arg(k);
          delta << m;
        } else { // new: before, at or after the tail
          // With n = 10 the last message is at 17 or 18. Kind 1 draws 0 to 19, the others 18 to
          // 21, so they fall at the tail's time or after it.
          const int at = kind == 1 ? int(random.bounded(2 * n)) : 2 * n - 2 + int(random.bounded(4));
          // Six ids for up to seven messages, so one delta now and then brings the same new id
          // twice, with different times.
          Message m = msg(QStringLiteral("n%1").arg(random.bounded(6)), at, at);
          if (random.bounded(2))
            m = named(m, "s1", std::nullopt);
          delta << m;
        }
      }
      QList<Message> reversed(thread.crbegin(), thread.crend());
      const QList<Message> merged = ThreadSync::merge(thread, delta, fillMissing);
      const QList<Message> sorted = ThreadSync::merge(reversed, delta, fillMissing);
      QCOMPARE(view(merged), view(sorted));
      QVERIFY2(merged == sorted, qPrintable(QStringLiteral("round %1").arg(round)));
      // Merged into the thread itself: the same messages, and a change exactly when they differ.
      QList<Message> inPlace = thread;
      // The copy shares its data with thread until one of them is written; detaching here makes
      // mergeInto start on a list that has its own storage.
      inPlace.detach();
      const bool changed = ThreadSync::mergeInto(inPlace, delta, fillMissing);
      QVERIFY(inPlace == merged);
      // A delta made up of older edits changes nothing and must report false, so an owner can
      // trust the answer when deciding whether to refresh.
      QCOMPARE(changed, merged != thread);
    }
  }

  // Ids found by their ends and length alone would be taken for one another: each edit still
  // lands on its own message and each addition stays apart, as the merge that sorts everything has it.
  void idsAlikeAtTheirEnds_data() {
    QTest::addColumn<QString>("pattern"); // %1: what tells the ids apart
    QTest::newRow("middle") << QStringLiteral("msg-%1-tail");
    QTest::newRow("short") << QStringLiteral("%1");
    QTest::newRow("prefix only") << QStringLiteral("abcd%1");
    // The outer characters lie beyond 16 bits and take two QChars each, so the ends of these ids
    // are halves of surrogate pairs.
    QTest::newRow("wide") << QStringLiteral("\U0001F600%1\U0001F600");
  }
  void idsAlikeAtTheirEnds() {
    QFETCH(QString, pattern);
    // One letter in the pattern, then one "z" for each full 26: with "msg-%1-tail", 1 gives
    // "msg-b-tail" and 27 gives "msg-b-tailz". Each run of 26 ids shares its length and differs in
    // one character.
    const auto id = [&](int i) { return pattern.arg(QChar(u'a' + i % 26)) + QString(i / 26, u'z'); };
    QList<Message> thread;
    for (int i = 0; i < 200; ++i)
      thread << msg(id(i), i, i);
    std::sort(thread.begin(), thread.end(), ThreadSync::inThreadOrder);
    QList<Message> delta;
    // Each is dated one second after its stored copy, so the edit has to win.
    for (int i = 0; i < 200; i += 7)
      delta << msg(id(i), i, i + 1, QStringLiteral("edit"));
    // Sixty new ids at times 50 to 109, in the middle of a thread that spans 0 to 199, so they
    // must be woven in and each shares its time with a stored message.
    for (int i = 200; i < 260; ++i)
      delta << msg(id(i), i - 150, i);
    QList<Message> reversed(thread.crbegin(), thread.crend());
    const QList<Message> merged = ThreadSync::merge(thread, delta, false);
    // 200 stored plus 60 new; one id taken for another would make this smaller.
    QCOMPARE(merged.size(), 260);
    QCOMPARE(view(merged), view(ThreadSync::merge(reversed, delta, false)));
    QList<Message> inPlace = thread;
    QVERIFY(ThreadSync::mergeInto(inPlace, delta, false));
    QCOMPARE(view(inPlace), view(merged));
  }

  // A delta needs a cursor, a full read less than 3600 seconds old and no whole read due; each
  // later row breaks one of these. The limit itself already counts as too old, and a negative age
  // as fresh.
  void beginFetch_data() {
    QTest::addColumn<int>("age"); // seconds since the full read, or INT_MIN for none
    QTest::addColumn<bool>("wholeReadDue");
    QTest::addColumn<bool>("hasCursor");
    QTest::addColumn<bool>("delta");
    QTest::newRow("3599 s: delta") << 3599 << false << true << true;
    QTest::newRow("3600 s: whole") << 3600 << false << true << false;
    QTest::newRow("clock set back: delta") << -30 << false << true << true;
    QTest::newRow("whole read due") << 10 << true << true << false;
    QTest::newRow("no full read") << INT_MIN << false << true << false;
    QTest::newRow("no cursor") << 10 << false << false << false;
  }
  void beginFetch() {
    QFETCH(int, age);
    QFETCH(bool, wholeReadDue);
    QFETCH(bool, hasCursor);
    QFETCH(bool, delta);
    ThreadSync s;
    s.wholeReadDue = wholeReadDue;
    if (hasCursor)
      s.cursor = QStringLiteral("c9");
    if (age != INT_MIN)
      s.fullAt = t(10000);
    // Left over from before the fetch; if beginFetch kept it, a whole page would bring back a
    // message that didn't arrive during this fetch.
    s.arrivedDuringFetch.insert(QStringLiteral("x"), msg("x", 1));
    const ThreadSync::Request r = s.beginFetch(t(10000 + (age == INT_MIN ? 0 : age)));
    // A request without a cursor asks for the whole thread.
    QCOMPARE(r.cursor, delta ? std::optional<QString>(QStringLiteral("c9")) : std::nullopt);
    QVERIFY(s.fetching);
    QVERIFY(s.arrivedDuringFetch.isEmpty());
  }

  // The hour rule on the shared clock, as the owner uses it.
  void wholeReadEveryHour() {
    testing::ManualClockScope clock;
    ThreadSync s;
    QCOMPARE(s.beginFetch().cursor, std::nullopt);
    QVERIFY(s.applyResponse(Page{{msg("a", 1)}, false, QStringLiteral("c1")}));
    QCOMPARE(s.fullAt, std::optional<QDateTime>(Clock::shared().now()));
    // One second short of the hour still gives a delta. That delta doesn't move fullAt, so one
    // more second makes 3600 since the full read and the next fetch is whole.
    clock.clock.advance(3599);
    QCOMPARE(s.beginFetch().cursor, std::optional<QString>(QStringLiteral("c1")));
    QVERIFY(!s.applyResponse(Page{{}, true, std::nullopt}));
    QCOMPARE(s.cursor, std::optional<QString>(QStringLiteral("c1"))); // a delta without a cursor keeps it
    clock.clock.advance(1);
    QCOMPARE(s.beginFetch().cursor, std::nullopt);
  }

  void wholePageReplacesTheThread() {
    ThreadSync s;
    s.applyResponse(Page{{msg("a", 1), msg("b", 2), msg("c", 3)}, false, QStringLiteral("c1")}, t(100));
    s.beginFetch(t(200));
    // Realtime during the fetch: "d" is new, "c" a later copy of a message the page has.
    for (const Message& m : {msg("d", 4, -1, "rt"), msg("c", 3, 50, "rt")}) {
      // A realtime message is noted in both places: in messages to be shown at once, and in
      // arrivedDuringFetch because the whole page about to come replaces messages.
      s.arrivedDuringFetch.insert(m.id, m);
      s.messages = ThreadSync::merge(s.messages, {m}, true);
    }
    QCOMPARE(view(s.messages), (QStringList{"a:x", "b:x", "c:rt", "d:rt"}));
    // The page's "c" is dated 10 and the realtime one 50, so by the merge rules it would lose; in
    // a whole page, the server's copy is taken regardless of dates.
    const bool changed = s.applyResponse(Page{{msg("c", 3, 10, "page"), msg("a", 1)}, false, std::nullopt}, t(300));
    QVERIFY(changed);
    // "b" is gone, "d" came back from realtime, the page's "c" stands over the later realtime copy.
    QCOMPARE(view(s.messages), (QStringList{"a:x", "c:page", "d:rt"}));
    QCOMPARE(s.cursor, std::nullopt); // a whole page without a cursor clears it
    QCOMPARE(s.fullAt, std::optional<QDateTime>(t(300)));
    QVERIFY(!s.fetching && s.arrivedDuringFetch.isEmpty() && s.hasServerData && !s.fromCache && !s.wholeReadDue);
    QCOMPARE(s.beginFetch(t(301)).cursor, std::nullopt); // no cursor: whole reads until one comes
  }

  void deltaPageMerges() {
    ThreadSync s;
    s.applyResponse(Page{{msg("a", 1, 1), msg("b", 2, 2)}, false, QStringLiteral("c1")}, t(100));
    // Set after the first response because a whole page clears it. The fetch below then asks for a
    // whole read, but the page says it is a delta, and that is what decides how it is applied.
    s.wholeReadDue = true; // untouched by a delta
    s.beginFetch(t(150));
    QVERIFY(s.applyResponse(Page{{msg("b", 2, 3, "edited"), msg("c", 3)}, true, QStringLiteral("c2")}, t(200)));
    QCOMPARE(view(s.messages), (QStringList{"a:x", "b:edited", "c:x"}));
    QCOMPARE(s.cursor, std::optional<QString>(QStringLiteral("c2")));
    // Still the time of the whole page: if deltas moved it, the hourly whole read would keep being
    // put off.
    QCOMPARE(s.fullAt, std::optional<QDateTime>(t(100)));
    QVERIFY(s.wholeReadDue);
    QVERIFY(!s.fetching);
  }

  void samePageReportsNoChange() {
    ThreadSync s;
    const Page page{{msg("a", 1), msg("b", 2)}, false, QStringLiteral("c1")};
    QVERIFY(s.applyResponse(page, t(10)));
    QVERIFY(!s.applyResponse(page, t(20)));
    // The cursor is new but the message is the one already held; the result speaks of the messages
    // alone.
    QVERIFY(!s.applyResponse(Page{{msg("b", 2)}, true, QStringLiteral("c2")}, t(30)));
  }

  // Starting with a delta takes both a complete cached thread and a cursor. An empty one qualifies
  // too, since a thread without messages can be complete.
  void applyCached_data() {
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("hasCursor");
    QTest::addColumn<bool>("hasMessages");
    QTest::addColumn<bool>("deltaFirst");
    QTest::newRow("complete with cursor") << true << true << true << true;
    QTest::newRow("complete, empty, with cursor") << true << true << false << true;
    QTest::newRow("incomplete") << false << true << true << false;
    QTest::newRow("no cursor") << true << false << true << false;
  }
  void applyCached() {
    QFETCH(bool, complete);
    QFETCH(bool, hasCursor);
    QFETCH(bool, hasMessages);
    QFETCH(bool, deltaFirst);
    ThreadSync s;
    // Set beforehand so that the row without cached messages shows applyCached clearing it, not
    // just leaving it false.
    s.fromCache = true;
    // A realtime copy already in memory wins over its cached copy.
    s.messages = {msg("b", 2, 5, "memory")};
    CachedThread cached;
    if (hasMessages)
      cached.messages = {msg("a", 1), msg("b", 2, 4, "cache")};
    cached.complete = complete;
    if (hasCursor)
      cached.cursor = QStringLiteral("k");
    // One minute before the fetch below, so the hour rule can't be what forces a whole read;
    // completeness and cursor decide.
    cached.fullAt = t(0);
    QCOMPARE(s.applyCached(cached), hasMessages);
    QCOMPARE(s.fromCache, hasMessages);
    // The cached "b" is dated 4 and the one in memory 5, so the cache adds "a" and leaves "b"
    // alone.
    const QStringList expected = hasMessages ? QStringList{"a:x", "b:memory"} : QStringList{"b:memory"};
    QCOMPARE(view(s.messages), expected);
    QCOMPARE(s.wholeReadDue, !deltaFirst);
    QCOMPARE(s.beginFetch(t(60)).cursor, deltaFirst ? std::optional<QString>(QStringLiteral("k")) : std::nullopt);
  }

  void cacheNeverOverridesTheServer() {
    ThreadSync s;
    s.applyResponse(Page{{msg("a", 1)}, false, QStringLiteral("c1")}, t(10));
    // A copy to compare with, since applyCached must leave both the messages and the cursor of a
    // thread that has server data as they were.
    const ThreadSync before = s;
    CachedThread cached;
    cached.messages = {msg("z", 0)};
    cached.cursor = QStringLiteral("old");
    QVERIFY(!s.applyCached(cached));
    QVERIFY(s.messages == before.messages);
    QCOMPARE(s.cursor, before.cursor);
  }
};

// No test here needs a window, so a core application without a GUI is enough. The moc file is
// included because the class with Q_OBJECT is declared in this source.
QTEST_GUILESS_MAIN(ThreadSyncTest)
#include "tst_thread_sync.moc"
