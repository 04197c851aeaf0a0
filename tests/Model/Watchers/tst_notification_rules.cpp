/*
 * Checks which conversations and colleague messages are worth a notification, and when quiet hours
 * hold one back. The helpers build records at minute offsets from one fixed UTC instant, so no
 * result depends on the real clock. The rules objects remember between calls to fresh() what they
 * have been shown, so the order of those calls inside a test is the scenario itself. The
 * quiet-hours and minutes() checks are static and keep no state; they run from tables or plain
 * comparisons.
 */
#include "Model/Watchers/NotificationRules.h"

#include <QTest>
#include <QTimeZone>

namespace {
const QDateTime kT0(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);

// A preview is attached as soon as either the time or the sender is given, so the rows that lack
// one of them still carry a last message with just that field absent.
Conversation conversation(const QString& id, std::optional<QDateTime> at, std::optional<QString> sender,
                          std::optional<qint64> unread) {
  Conversation c;
  c.id = id;
  if (at || sender) {
    MessagePreview m;
    m.createdAt = at;
    m.senderType = sender;
    c.lastMessage = m;
  }
  c.unreadCount = unread;
  return c;
}
// The defaults, a contact as sender and one unread, are what an announced conversation needs, so a
// test using them varies only the time.
Conversation fromContact(const QString& id, int minutes, std::optional<qint64> unread = 1) {
  return conversation(id, kT0.addSecs(60 * minutes), QStringLiteral("contact"), unread);
}
Colleague colleague(const QString& id, int minutes, std::optional<bool> outgoing, std::optional<qint64> unread) {
  Colleague c;
  c.userId = id;
  ColleagueLastMessage m;
  m.createdAt = kT0.addSecs(60 * minutes);
  m.outgoing = outgoing;
  c.lastMessage = m;
  c.unread = unread;
  return c;
}
QStringList ids(const QList<Conversation>& list) {
  QStringList out;
  for (const Conversation& c : list)
    out << c.id;
  return out;
}
// A null end leaves the field absent, which is different from an empty string. With the default
// zone, UTC, the values made by at() are already the wall clock of the window.
NotificationPrefs quiet(const char* start, const char* end, std::optional<QString> zone = QStringLiteral("UTC")) {
  NotificationPrefs p;
  p.quietHoursEnabled = true;
  p.quietHoursStart = QString::fromLatin1(start);
  p.quietHoursEnd = end ? std::optional<QString>(QString::fromLatin1(end)) : std::nullopt;
  p.quietHoursTimezone = zone;
  return p;
}
QDateTime at(int h, int m) { return QDateTime(QDate(2026, 2, 1), QTime(h, m), Qt::UTC); }
} // namespace

class NotificationRulesTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The first call only records. After it, "a" moves from minute 1 to 5 and "c" was not known, so
  // both come back; "b" stays at minute 2 and does not.
  void theBacklogPrimesAndIsNeverAnnounced() {
    NotificationRules rules;
    QVERIFY(!rules.primed());
    const QList<Conversation> backlog{fromContact(QStringLiteral("a"), 1), fromContact(QStringLiteral("b"), 2)};
    QVERIFY(rules.fresh(backlog).isEmpty());
    QVERIFY(rules.primed());
    QVERIFY(rules.fresh(backlog).isEmpty());
    // Something new from a customer, and a conversation that was not listed before.
    QCOMPARE(ids(rules.fresh({fromContact(QStringLiteral("a"), 5), fromContact(QStringLiteral("b"), 2),
                              fromContact(QStringLiteral("c"), 3, 2)})),
             (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // An empty list does not make the rules forget: "a" at minute 5 is still known afterwards.
    QVERIFY(rules.fresh({}).isEmpty());
    QVERIFY(rules.fresh({fromContact(QStringLiteral("a"), 5)}).isEmpty());
  }

  // Priming hangs on the first call, not on what it holds, so a conversation in the second list is
  // already new.
  void anEmptyFirstListPrimesToo() {
    NotificationRules rules;
    QVERIFY(rules.fresh({}).isEmpty());
    QVERIFY(rules.primed());
    QCOMPARE(ids(rules.fresh({fromContact(QStringLiteral("a"), 1)})), QStringList{QStringLiteral("a")});
  }

  void whatIsNotAnnouncedIsStillRecorded_data() {
    QTest::addColumn<Conversation>("newer");
    QTest::addColumn<bool>("announced");
    QTest::newRow("operator") << conversation(QStringLiteral("a"), kT0.addSecs(600), QStringLiteral("operator"), 1)
                              << false;
    // The sender type is compared with case.
    QTest::newRow("Contact with a capital")
        << conversation(QStringLiteral("a"), kT0.addSecs(600), QStringLiteral("Contact"), 1) << false;
    QTest::newRow("no sender type") << conversation(QStringLiteral("a"), kT0.addSecs(600), std::nullopt, 1) << false;
    QTest::newRow("no creation time") << conversation(QStringLiteral("a"), std::nullopt, QStringLiteral("contact"), 1)
                                      << false;
    // A count of 0 silences a newer message, whereas an absent count does not.
    QTest::newRow("unread 0") << fromContact(QStringLiteral("a"), 10, 0) << false;
    QTest::newRow("unread absent") << fromContact(QStringLiteral("a"), 10, std::nullopt) << true;
  }
  void whatIsNotAnnouncedIsStillRecorded() {
    QFETCH(Conversation, newer);
    QFETCH(bool, announced);
    NotificationRules rules;
    // Primes "a" at minute 1; the rows with a creation time put it at minute 10, so time alone
    // would make them new.
    rules.fresh({fromContact(QStringLiteral("a"), 1)});
    QCOMPARE(rules.fresh({newer}).size(), announced ? 1 : 0);
    // Recorded: the same message never counts as new later, even once its count rises.
    Conversation again = newer;
    // A count of 5 removes the unread count as a reason for silence; only the recorded stamp can
    // still cause it.
    again.unreadCount = 5;
    QCOMPARE(rules.fresh({again}).size(), 0);
  }

  // Minute 2 is older than 10 and stays silent, but replaces it as the record. Minute 5 is then
  // newer than 2 and is announced, although it lies before 10.
  void aStampThatGoesBackIsTaken() {
    NotificationRules rules;
    rules.fresh({fromContact(QStringLiteral("a"), 10)});
    QVERIFY(rules.fresh({fromContact(QStringLiteral("a"), 2)}).isEmpty());
    QCOMPARE(rules.fresh({fromContact(QStringLiteral("a"), 5)}).size(), 1);
  }

  // The stamps rise from call to call, so time would allow each one after the first. An absent
  // outgoing flag counts as incoming, and an absent count silences, the reverse of the rule for
  // conversations.
  void colleagues() {
    TeamNotificationRules rules;
    QVERIFY(rules.fresh({colleague(QStringLiteral("u1"), 1, false, 1)}).isEmpty());
    QCOMPARE(rules.fresh({colleague(QStringLiteral("u1"), 2, true, 1)}).size(), 0);             // outgoing
    QCOMPARE(rules.fresh({colleague(QStringLiteral("u1"), 3, std::nullopt, 1)}).size(), 1);     // outgoing absent
    QCOMPARE(rules.fresh({colleague(QStringLiteral("u1"), 4, false, std::nullopt)}).size(), 0); // absent count
  }

  // The start belongs to the window and the end does not. A start later than the end wraps past
  // midnight, and equal ends make an empty window.
  void quietHours_data() {
    QTest::addColumn<NotificationPrefs>("prefs");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<bool>("quiet");
    QTest::newRow("23:30 in 22-07") << quiet("22:00", "07:00") << at(23, 30) << true;
    QTest::newRow("06:59 in 22-07") << quiet("22:00", "07:00") << at(6, 59) << true;
    QTest::newRow("07:00 in 22-07") << quiet("22:00", "07:00") << at(7, 0) << false;
    QTest::newRow("21:59 in 22-07") << quiet("22:00", "07:00") << at(21, 59) << false;
    QTest::newRow("09:00 in 09-17") << quiet("09:00", "17:00") << at(9, 0) << true;
    QTest::newRow("17:00 in 09-17") << quiet("09:00", "17:00") << at(17, 0) << false;
    QTest::newRow("10-10") << quiet("10:00", "10:00") << at(10, 0) << false;
    // Read leniently as 00:30 this would be quiet at that minute, so the false shows that an hour
    // without digits is refused. The next row does the same for a missing colon.
    QTest::newRow(":30") << quiet(":30", "07:00") << at(0, 30) << false;
    QTest::newRow("0930") << quiet("0930", "07:00") << at(9, 30) << false;
    QTest::newRow("no end") << quiet("22:00", nullptr) << at(23, 0) << false;
    QTest::newRow("seconds ignored") << quiet("08:30:00", "09:00") << at(8, 30) << true;
    // Tehran is 3:30 ahead of UTC, so 19:00 UTC is 22:30 there, inside the window.
    QTest::newRow("Tehran wall clock") << quiet("22:00", "23:00", QStringLiteral("Asia/Tehran")) << at(19, 0) << true;
    // The window lacks only the last minute of the day, so the row holds whichever zone is used in
    // place of the unknown one.
    QTest::newRow("unknown zone") << quiet("00:00", "23:59", QStringLiteral("Mars/Olympus")) << at(12, 0) << true;
    // The hour itself fits in 64 bits, but 60 times it does not; such a start must give no quiet
    // hours.
    QTest::newRow("huge hour") << quiet("999999999999999999:00", "07:00") << at(1, 0) << false;
    // Noon lies inside this window, so only the cleared flag can make the result false.
    NotificationPrefs off = quiet("00:00", "23:59");
    off.quietHoursEnabled = false;
    QTest::newRow("disabled") << off << at(12, 0) << false;
  }
  void quietHours() {
    QFETCH(NotificationPrefs, prefs);
    QFETCH(QDateTime, now);
    QFETCH(bool, quiet);
    QCOMPARE(NotificationRules::inQuietHours(prefs, now), quiet);
  }

  // Hours times 60 plus minutes, with seconds dropped: 8 * 60 + 30 = 510. The parts are not held
  // to clock ranges, so 25:90 gives 1500 + 90 = 1590. Single digits pass; a leading space does
  // not.
  void minutes() {
    QCOMPARE(NotificationRules::minutes(QStringLiteral("08:30:00")), std::optional<qint64>(510));
    QCOMPARE(NotificationRules::minutes(QStringLiteral("25:90")), std::optional<qint64>(1590));
    QCOMPARE(NotificationRules::minutes(QStringLiteral("7:5")), std::optional<qint64>(425));
    QCOMPARE(NotificationRules::minutes(QStringLiteral(" 7:5")), std::nullopt);
    QCOMPARE(NotificationRules::minutes(std::nullopt), std::nullopt);
  }
};

QTEST_GUILESS_MAIN(NotificationRulesTest)
#include "tst_notification_rules.moc"
