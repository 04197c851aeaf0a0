// The call desk's pure rules: call and event labels and colours, waits and durations,
// shortened page addresses, the ranked and visible queue, its counters, and the row diff
// every list of the desk and the visitors page is built on.
#include "Core/Inbox/Display.h"
#include "Core/Localization/Digits.h"
#include "Model/CallDesk/CallDeskItem.h"
#include "Model/CallDesk/CallDeskText.h"
#include "Model/Common/KeyedListModel.h"

#include <QAbstractItemModelTester>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {
// Checks the call desk's pure functions by feeding them tables of small inputs and comparing the
// text, colour, order or count that comes back. Queue cases are written as short specs which
// entry() and queueOf() turn into QueueEntry values; CallDeskQueue then ranks, filters or counts
// them, and ids() reduces the items to ids for comparison. Ages are measured from the fixed UTC
// instant kNow, which is also passed to the code under test as the current time, so results do not
// depend on the clock. The row diff is driven separately through Rows, a tiny model over
// KeyedListModel, and judged by its signals, persistent indexes and final contents.
const QDateTime kNow(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);

// Null gives an empty optional, while "" would give an optional holding an empty string. The test
// tables need this exact type: a bare literal streamed into a row becomes a QString and would not
// match an optional column.
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }

// "id:priority:minutes-ago[:channel[:callType]]"; "-" leaves a part out.
QueueEntry entry(const QString& spec) {
  // Example: "v2:1:4:-:video" gives id q-v2, call v2, priority 1, created four minutes before
  // kNow, no channel, and a call whose type is video.
  const QStringList p = spec.split(u':');
  QueueEntry e;
  e.id = QStringLiteral("q-") + p.at(0);
  e.callSessionId = p.at(0);
  // "-" leaves the priority unset, which differs from writing 0; the ranking cases rely on having
  // both forms.
  if (p.value(1) != QLatin1String("-"))
    e.priority = p.value(1).toLongLong();
  // Minutes may be fractional and are cut to whole seconds after the multiplication. A negative
  // number puts the entry after kNow: "-2" is two minutes in the future.
  if (p.value(2) != QLatin1String("-"))
    e.createdAt = kNow.addSecs(-qint64(p.value(2).toDouble() * 60));
  if (p.size() > 3 && p.at(3) != QLatin1String("-"))
    e.channel = p.at(3);
  // A fifth part attaches a call even when it is "-", in which case the call has no type. With
  // four parts or fewer the entry has no call at all.
  if (p.size() > 4) {
    CallSession s;
    s.id = e.callSessionId;
    if (p.at(4) != QLatin1String("-"))
      s.callType = p.at(4);
    e.callSession = s;
  }
  return e;
}

QList<QueueEntry> queueOf(const QString& specs) {
  QList<QueueEntry> out;
  // Skipping empty parts makes "" an empty queue. Otherwise the split would yield one blank spec
  // and the empty case would count one waiting entry.
  for (const QString& s : specs.split(u' ', Qt::SkipEmptyParts))
    out.append(entry(s));
  return out;
}

// Returns the items' ids in list order. These are the call ids from the spec, such as "a", not the
// "q-a" entry ids.
QStringList ids(const QList<CallDeskItem>& items) {
  QStringList out;
  for (const CallDeskItem& i : items)
    out.append(i.id());
  return out;
}

// The smallest keyed list: a key and a value per row.
struct Row {
  QString key;
  int value = 0;
  // Compares key and value, so two rows with the same key but different values are unequal. The
  // list comparison in rowDiff depends on this.
  friend bool operator==(const Row&, const Row&) = default;
};
class Rows final : public KeyedListModel {
public:
  // A flat list has no children, so a valid parent must report 0 rows; the model tester checks
  // this.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows.size(); }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid())
      return {};
    if (role == Qt::DisplayRole)
      return rows.at(index.row()).key;
    return role == Qt::UserRole ? QVariant(rows.at(index.row()).value) : QVariant();
  }
  // Hands the stored rows, the fresh list and the key function to the shared diff. The result
  // tells whether anything changed: unchangedListsSignalNothing expects false for an identical
  // list.
  bool apply(const QList<Row>& fresh) {
    return applyRows(rows, fresh, [](const Row& r) { return r.key; });
  }
  KeyedRows<Row> rows;
};
} // namespace

// Qt Test pairs slots by name: X_data fills the table and X runs once for each row of it. Renaming
// one of a pair without the other breaks the link, and QFETCH then finds no data.
class CallDeskRulesTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void stateLabelsAndColours_data() {
    QTest::addColumn<std::optional<QString>>("state");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("strong");
    QTest::addColumn<QString>("soft");
    QTest::newRow("pending") << opt("pending") << "ccStatePending"
                             << "warning"
                             << "warningSoft";
    QTest::newRow("queued") << opt("queued") << "ccStateQueued"
                            << "warning"
                            << "warningSoft";
    // Different states may share one label and colour pair: offered reads as queued here, and
    // in_progress as active below.
    QTest::newRow("offered") << opt("offered") << "ccStateQueued"
                             << "warning"
                             << "warningSoft";
    QTest::newRow("ringing") << opt("ringing") << "ccStateRinging"
                             << "warning"
                             << "warningSoft";
    QTest::newRow("connecting") << opt("connecting") << "ccStateConnecting"
                                << "success"
                                << "successSoft";
    QTest::newRow("active") << opt("active") << "ccStateActive"
                            << "success"
                            << "successSoft";
    QTest::newRow("in_progress") << opt("in_progress") << "ccStateActive"
                                 << "success"
                                 << "successSoft";
    QTest::newRow("cancelled") << opt("cancelled") << "ccStateCancelled"
                               << "text2"
                               << "elevated";
    QTest::newRow("missed") << opt("missed") << "ccStateMissed"
                            << "danger"
                            << "dangerSoft";
    QTest::newRow("failed") << opt("failed") << "ccStateFailed"
                            << "danger"
                            << "dangerSoft";
    QTest::newRow("ended") << opt("ended") << "ccStateEnded"
                           << "brand"
                           << "brandSoft";
    // Matching is case-sensitive, so "Active" is an unknown state. Unknown and absent states both
    // fall back to the ended label and brand colours.
    QTest::newRow("capital letter") << opt("Active") << "ccStateEnded"
                                    << "brand"
                                    << "brandSoft";
    QTest::newRow("missing") << opt(nullptr) << "ccStateEnded"
                             << "brand"
                             << "brandSoft";
  }
  void stateLabelsAndColours() {
    QFETCH(std::optional<QString>, state);
    QFETCH(QString, key);
    QFETCH(QString, strong);
    QFETCH(QString, soft);
    // Labels are checked in every language, while the colours take no language and are compared
    // once after the loop.
    for (Language l : Language::all()) {
      const Strings strings(l);
      // This comparison alone would also pass if both sides returned the bare key for an
      // untranslated label, which is why the next check is needed.
      QCOMPARE(CallDeskText::state(state, strings), strings.get(key));
      QVERIFY(CallDeskText::state(state, strings) != key); // every label has a text
    }
    QCOMPARE(CallDeskText::stateColors(state), (CallDeskText::Colors{strong, soft}));
  }

  void eventLabelsAndColours_data() {
    QTest::addColumn<std::optional<QString>>("type");
    QTest::addColumn<QString>("key"); // "=" and the expected text when it is not looked up
    QTest::addColumn<QString>("colour");
    QTest::newRow("requested") << opt("call_requested") << "ccEvCallRequested"
                               << "brand";
    QTest::newRow("queued") << opt("call_queued") << "ccEvCallQueued"
                            << "brand";
    QTest::newRow("accepted") << opt("call_accepted") << "ccEvCallAccepted"
                              << "success";
    QTest::newRow("rejected") << opt("call_rejected") << "ccEvCallRejected"
                              << "danger";
    QTest::newRow("connected") << opt("call_connected") << "ccEvCallConnected"
                               << "success";
    QTest::newRow("ended") << opt("call_ended") << "ccEvCallEnded"
                           << "text3";
    QTest::newRow("missed") << opt("call_missed") << "ccEvCallMissed"
                            << "danger";
    // The cancelled event is shown in danger, unlike the cancelled state, which uses the neutral
    // text2 and elevated pair.
    QTest::newRow("cancelled") << opt("call_cancelled") << "ccEvCallCancelled"
                               << "danger";
    QTest::newRow("operator joined") << opt("operator_joined") << "ccEvOperatorJoined"
                                     << "success";
    QTest::newRow("visitor joined") << opt("visitor_joined") << "ccEvVisitorJoined"
                                    << "success";
    QTest::newRow("visitor left") << opt("visitor_left") << "ccEvVisitorLeft"
                                  << "danger";
    // An unknown type is shown as its own text with underscores turned into blanks, in the brand
    // colour; an absent type gives an empty text in the same colour.
    QTest::newRow("unknown") << opt("call_put_on_hold") << "=call put on hold"
                             << "brand";
    QTest::newRow("missing") << opt(nullptr) << "="
                             << "brand";
  }
  void eventLabelsAndColours() {
    QFETCH(std::optional<QString>, type);
    QFETCH(QString, key);
    QFETCH(QString, colour);
    for (Language l : Language::all()) {
      const Strings strings(l);
      // For "=call put on hold" the expected text is what follows the sign, the same in every
      // language. A lone "=" therefore expects an empty string.
      const QString expected = key.startsWith(u'=') ? key.mid(1) : strings.get(key);
      QCOMPARE(CallDeskText::event(type, strings), expected);
    }
    QCOMPARE(CallDeskText::eventColor(type), colour);
  }

  void waitsAndDurations_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("duration");
    // A wait and a duration differ below one second: a wait shows 0:00, while a duration of zero
    // or less shows a dash. 0.4 is cut to 0 before it reaches duration().
    QTest::newRow("under a second") << 0.4 << "0:00"
                                    << "\u2014";
    QTest::newRow("nine") << 9.0 << "0:09"
                          << "0:09";
    // Fractions are cut, not rounded: 59.9 stays 0:59 and does not become 1:00.
    QTest::newRow("just under a minute") << 59.9 << "0:59"
                                         << "0:59";
    QTest::newRow("61") << 61.0 << "1:01"
                        << "1:01";
    QTest::newRow("75") << 75.0 << "1:15"
                        << "1:15";
    // Minutes run past 59 with no hour part: 3725 s is 62 × 60 + 5, so 62:05.
    QTest::newRow("past an hour") << 3725.0 << "62:05"
                                  << "62:05";
    QTest::newRow("negative") << -12.0 << "0:00"
                              << "\u2014";
    QTest::newRow("not a number") << qQNaN() << "0:00"
                                  << "\u2014";
  }
  void waitsAndDurations() {
    QFETCH(double, seconds);
    QFETCH(QString, wait);
    QFETCH(QString, duration);
    QCOMPARE(CallDeskText::wait(seconds, Language::en), wait);
    QCOMPARE(CallDeskText::wait(seconds, Language::tr), wait);
    QCOMPARE(CallDeskText::wait(seconds, Language::fa), Digits::localize(wait, Language::fa));
    // Converting NaN to an integer is undefined in C++, so it is passed as an absent duration
    // instead.
    const std::optional<qint64> whole = std::isnan(seconds) ? std::nullopt : std::optional<qint64>(qint64(seconds));
    QCOMPARE(CallDeskText::duration(whole, Language::en), duration);
    QCOMPARE(CallDeskText::duration(std::nullopt, Language::fa), QStringLiteral("\u2014"));
  }
  void persianWaitReadsMinutesColonSeconds() {
    // The expected text is spelled out digit by digit. The table test builds its Persian text with
    // Digits::localize, so a fault in that helper could affect both sides there and go unnoticed.
    QCOMPARE(CallDeskText::wait(75, Language::fa), QStringLiteral("\u06F1:\u06F1\u06F5"));
  }

  void shortAddresses_data() {
    QTest::addColumn<std::optional<QString>>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << opt(nullptr) << "";
    QTest::newRow("blanks and tabs") << opt(" \t ") << "";
    QTest::newRow("no path") << opt("https://demo-shop.example") << "demo-shop.example";
    // A lone "/" is dropped, but with a query behind it the slash stays, as the empty query row
    // shows.
    QTest::newRow("root path") << opt("https://demo-shop.example/") << "demo-shop.example";
    QTest::newRow("encoded blank and a query") << opt("https://shop.example/a%20b?x=1") << "shop.example/a b?x=1";
    QTest::newRow("empty query") << opt("https://shop.example/?") << "shop.example/?";
    // Host and path survive in their original letter case; the scheme, user, password, port and
    // fragment do not.
    QTest::newRow("port, user and fragment dropped")
        << opt("http://me:pw@Shop.Example:8443/cart#top") << "Shop.Example/cart";
    QTest::newRow("host as written") << opt("https://WWW.Shop.example/") << "WWW.Shop.example";
    // Without a scheme there is no host to pick out, so the text is kept and its escapes are
    // decoded.
    QTest::newRow("no scheme") << opt("shop.example/gifts%20box") << "shop.example/gifts box";
    QTest::newRow("not an address") << opt("see my cart") << "see my cart";
    // A malformed escape leaves the whole input untouched, scheme included. In the next row %FF is
    // a well-formed escape but not valid UTF-8, so the address is still shortened and just that
    // escape stays encoded.
    QTest::newRow("bad escape kept") << opt("https://shop.example/%zz") << "https://shop.example/%zz";
    QTest::newRow("escape that is not UTF-8") << opt("https://shop.example/%FF") << "shop.example/%FF";
  }
  void shortAddresses() {
    QFETCH(std::optional<QString>, url);
    QFETCH(QString, expected);
    QCOMPARE(CallDeskText::shortUrl(url), expected);
  }

  // A megabyte address is read from its start, as far as a few lines can show.
  void aMegabyteAddress() {
    const QString path(1 << 20, u'a');
    QCOMPARE(CallDeskText::shortUrl(QStringLiteral("https://shop.example/") + path),
             QStringLiteral("shop.example/") + path.left(2000 - 21));
    // Here the prefix takes 18 characters of input, counting %20 as three. Decoding shrinks it to
    // one blank afterwards, so the result is 1998 characters long.
    QCOMPARE(CallDeskText::shortUrl(QStringLiteral("shop.example/a%20b") + path),
             QStringLiteral("shop.example/a b") + path.left(2000 - 18));
  }

  void ranking_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("priority highest first, none as 0") << "a:2:5 b:-:9 c:5:1" << QStringList{"c", "a", "b"};
    // Shows that an unset priority is not simply placed last: b counts as 0 and beats a's -1,
    // although a has waited longer.
    QTest::newRow("negative below none") << "a:-1:9 b:-:1" << QStringList{"b", "a"};
    QTest::newRow("earliest first within a priority") << "a:1:2 b:1:8 c:1:5" << QStringList{"b", "c", "a"};
    // b was created nine minutes ago and a three, so b leads. u1 and u2 have no date to compare
    // and must keep their input order, which requires a stable sort.
    QTest::newRow("undated last, in the watcher's order")
        << "u1:0:- a:0:3 u2:0:- b:0:9" << QStringList{"b", "a", "u1", "u2"};
  }
  void ranking() {
    QFETCH(QString, queue);
    QFETCH(QStringList, order);
    const QList<CallDeskItem> ranked = CallDeskQueue::ranked(queueOf(queue), Strings(Language::en));
    QCOMPARE(ids(ranked), order);
    // Ranks start at 1 and follow the sorted position.
    for (int i = 0; i < ranked.size(); ++i)
      QCOMPARE(ranked.at(i).rank, i + 1);
  }

  void namesOfTheRankedQueue() {
    QueueEntry e = entry(QStringLiteral("call-9:0:1"));
    e.contactId = QStringLiteral("ct-007");
    e.visitorSessionId = QStringLiteral("sess-1");
    const Strings strings(Language::en);
    // With no call attached, the name is the anonymous text built from the contact id's code, even
    // though a visitor session id is also set.
    const QString anonymous = strings.get(QStringLiteral("visitorAnonymous"),
                                          {{QStringLiteral("code"), Display::isolated(Display::legacyCode("ct-007"))}});
    QCOMPARE(CallDeskQueue::ranked({e}, strings).first().name, anonymous);
    CallSession s;
    s.id = e.callSessionId;
    s.visitorEmail = QStringLiteral("guest@example.com");
    e.callSession = s;
    // Once a call carries an e-mail, that replaces the anonymous name.
    QCOMPARE(CallDeskQueue::ranked({e}, strings).first().name, QStringLiteral("guest@example.com"));
  }

  void visibleQueue_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("channel");
    QTest::addColumn<bool>("newestFirst");
    QTest::addColumn<QStringList>("expected");
    // v1 is a video entry, v2 only says so through its call, a1 is voice, n has no dates.
    QTest::newRow("all, ranked order") << ""
                                       << "all" << false << QStringList{"v1", "v2", "a1", "n"};
    // v1 is hidden by its channel and v2 by its call type. n states neither and stays, so an entry
    // not marked as video counts as voice.
    QTest::newRow("voice hides video by either field") << ""
                                                       << "voice" << false << QStringList{"a1", "n"};
    QTest::newRow("video shows both kinds") << ""
                                            << "video" << false << QStringList{"v1", "v2"};
    QTest::newRow("spaces search nothing") << "   "
                                           << "all" << false << QStringList{"v1", "v2", "a1", "n"};
    QTest::newRow("capitals find a lower-case e-mail") << "KETTLE@"
                                                       << "all" << false << QStringList{"a1"};
    QTest::newRow("the page title") << "Gift"
                                    << "all" << false << QStringList{"v2"};
    QTest::newRow("the page address") << "/cart"
                                      << "all" << false << QStringList{"v1"};
    // "sess-" occurs in a1's visitor session id and in n's contact id, so a search that looked at
    // either field would return a row.
    QTest::newRow("never the session or contact id") << "sess-"
                                                     << "all" << false << QStringList{};
    // Newest first ignores priority. n has no date and is taken as created at kNow, ahead of a1 at
    // 2, v2 at 4 and v1 at 9 minutes.
    QTest::newRow("newest first, the undated one now") << ""
                                                       << "all" << true << QStringList{"n", "a1", "v2", "v1"};
  }
  void visibleQueue() {
    QFETCH(QString, search);
    QFETCH(QString, channel);
    QFETCH(bool, newestFirst);
    QFETCH(QStringList, expected);
    QList<QueueEntry> queue = queueOf(QStringLiteral("v1:3:9:video a1:1:2:voice v2:1:4:-:video n:0:-"));
    // Creates the call if the entry has none and otherwise keeps it, so v2 retains its video type.
    // The explicit reference return matters: a plain auto would return a copy and the assignments
    // below would be lost.
    auto session = [](QueueEntry& e) -> CallSession& {
      if (!e.callSession) {
        CallSession s;
        s.id = e.callSessionId;
        e.callSession = s;
      }
      return *e.callSession;
    };
    // Indexes follow the spec string, not the ranked order: 0 is v1, 1 is a1, 2 is v2 and 3 is n.
    session(queue[0]).pageUrl = QStringLiteral("https://shop.example/cart");
    session(queue[1]).visitorEmail = QStringLiteral("kettle@example.com");
    queue[1].visitorSessionId = QStringLiteral("sess-1");
    session(queue[2]).pageTitle = QStringLiteral("Gifts");
    queue[3].contactId = QStringLiteral("sess-contact");
    const QList<CallDeskItem> ranked = CallDeskQueue::ranked(queue, Strings(Language::en));
    QCOMPARE(ids(CallDeskQueue::visible(ranked, search, channel, newestFirst, kNow, Language::en)), expected);
  }

  void turkishSearchFoldsTheDottedI() {
    QueueEntry e = entry(QStringLiteral("a:0:1"));
    CallSession s;
    s.id = e.callSessionId;
    s.subject = QStringLiteral("İade talebi");
    e.callSession = s;
    const QList<CallDeskItem> ranked = CallDeskQueue::ranked({e}, Strings(Language::tr));
    // Turkish lower-casing turns İ into a plain i, so "iade" matches. The language-neutral mapping
    // yields i plus a combining dot, which would not contain "iade".
    QCOMPARE(
        ids(CallDeskQueue::visible(ranked, QStringLiteral("iade"), QStringLiteral("all"), false, kNow, Language::tr)),
        QStringList{"a"});
  }

  void counters_data() {
    QTest::addColumn<QString>("queue");
    QTest::addColumn<int>("waiting");
    QTest::addColumn<double>("longest");
    QTest::addColumn<int>("breached");
    QTest::newRow("empty") << "" << 0 << 0.0 << 0;
    // The limit is exclusive: 180 s is still within it, and the 181 s of the next row counts as
    // one breach.
    QTest::newRow("exactly three minutes is not a breach") << "a:0:3" << 1 << 180.0 << 0;
    QTest::newRow("181 s is") << "a:0:3.0166666666666666 b:0:1" << 2 << 181.0 << 1;
    // An undated entry is counted as waiting but adds no time, so the longest wait comes from b:
    // 120 s.
    QTest::newRow("undated waits nothing") << "a:0:- b:0:2" << 2 << 120.0 << 0;
    QTest::newRow("all in the future: never negative") << "a:0:-1 b:0:-2" << 2 << 0.0 << 0;
  }
  void counters() {
    QFETCH(QString, queue);
    QFETCH(int, waiting);
    QFETCH(double, longest);
    QFETCH(int, breached);
    const CallDeskQueue::Counters c = CallDeskQueue::counters(queueOf(queue), kNow);
    QCOMPARE(c.waiting, waiting);
    // A fixed tolerance is used because QCOMPARE's check on doubles is relative and does not suit
    // an expected value of 0. The message prints the actual wait on failure.
    QVERIFY2(qAbs(c.longestWait - longest) < 0.01, qPrintable(QString::number(c.longestWait)));
    QCOMPARE(c.slaBreached, breached);
  }

  void detailLine() {
    QueueEntry e = entry(QStringLiteral("a:0:1"));
    CallDeskItem item{e, 1, QStringLiteral("x")};
    // The steps below add sources from the weakest to the strongest: page address, then page
    // title, then subject. Each result shows that the newer source wins over those already set;
    // with no call the line is empty.
    QCOMPARE(item.detail(), QString());
    CallSession s;
    s.id = e.callSessionId;
    s.pageUrl = QStringLiteral("https://shop.example/a%20b");
    // The item holds its own copy of the entry, so the call is set on item.entry; changing e here
    // would have no effect on it.
    item.entry.callSession = s;
    QCOMPARE(item.detail(), QStringLiteral("shop.example/a b"));
    item.entry.callSession->pageTitle = QStringLiteral("Cart");
    QCOMPARE(item.detail(), QStringLiteral("Cart"));
    item.entry.callSession->subject = QString();
    QCOMPARE(item.detail(), QStringLiteral("Cart")); // an empty subject is skipped
    item.entry.callSession->subject = QStringLiteral("Refund");
    QCOMPARE(item.detail(), QStringLiteral("Refund"));
  }

  // Random fresh lists: the rows always end as the fresh list (first row of a repeated key),
  // rows are never reset, and a row's persistent index follows its key.
  void rowDiff_data() {
    QTest::addColumn<quint32>("seed");
    // Fixed seeds make each sequence repeatable, and the seed is the row's name, so a failing run
    // can be started again by that name.
    for (quint32 seed : {1u, 7u, 42u, 99u, 2026u})
      QTest::newRow(qPrintable(QString::number(seed))) << seed;
  }
  void rowDiff() {
    QFETCH(quint32, seed);
    QRandomGenerator rng(seed);
    // The model is declared before the tester and the spies, so it is destroyed after them. The
    // tester watches every change and reports a broken model rule as a test failure.
    Rows model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy counts(&model, &KeyedListModel::countChanged);
    for (int round = 0; round < 60; ++round) {
      QList<Row> fresh;
      // Gives 0 to 11 rows over just ten keys, a to j. Empty lists therefore occur, repeated keys
      // are common, and with 11 rows at least one repeat is certain.
      const int n = int(rng.bounded(12));
      for (int i = 0; i < n; ++i)
        fresh.append(Row{QString(QChar(u'a' + int(rng.bounded(10)))), int(rng.bounded(3))});
      // Taken before the diff, one index per current row. Stored keys are already unique, so no
      // entry overwrites another.
      QHash<QString, QPersistentModelIndex> held;
      for (int i = 0; i < model.rowCount(); ++i)
        held.insert(model.rows.at(i).key, QPersistentModelIndex(model.index(i)));
      const int before = model.rowCount();
      model.apply(fresh);
      QList<Row> expected;
      QSet<QString> seen;
      // Works out the wanted result independently of the model. For a1, b2, a0 it gives a1, b2:
      // the later a is dropped, value included.
      for (const Row& r : fresh)
        if (!seen.contains(r.key)) {
          seen.insert(r.key);
          expected.append(r);
        }
      QCOMPARE(model.rows.list(), expected);
      for (auto it = held.begin(); it != held.end(); ++it) {
        if (!seen.contains(it.key())) {
          // A key that has gone must have been removed as a row, which invalidates its index.
          // Overwriting the row with another key's data would leave the index valid and fail here.
          QVERIFY(!it.value().isValid());
          continue;
        }
        QVERIFY(it.value().isValid());
        // The row may have moved, but the index must now point to wherever its key ended up.
        QCOMPARE(model.rows.at(it.value().row()).key, it.key());
      }
      // Checked in one direction: a different row count needs at least one signal, while an equal
      // count makes no demand.
      if (model.rowCount() != before)
        QVERIFY(!counts.isEmpty());
      // Cleared each round so that an earlier signal cannot satisfy a later check.
      counts.clear();
    }
    // Covers all 60 rounds. A reset would make views drop their selection and scroll position.
    QCOMPARE(resets.size(), 0);
  }

  void unchangedListsSignalNothing() {
    Rows model;
    model.apply({{"a", 1}, {"b", 2}});
    // The spies start after the first fill, and they are not cleared between the two calls below.
    // A single dataChanged at the end thus also proves that the identical list emitted none.
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QVERIFY(!model.apply({{"a", 1}, {"b", 2}}));
    model.apply({{"a", 1}, {"b", 3}});
    QCOMPARE(changed.size(), 1);
    // The one signal must start at row 1, where b went from 2 to 3; a at row 0 is unchanged.
    QCOMPARE(changed.first().at(0).toModelIndex().row(), 1);
    QCOMPARE(moved.size(), 0);
  }
};

// Runs with a core application and no GUI, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(CallDeskRulesTest)
#include "tst_call_desk_rules.moc"
