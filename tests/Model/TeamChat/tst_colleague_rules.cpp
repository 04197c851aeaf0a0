// The stateless rules of team chat: the colleague order, presence, search, previews, role
// labels, the message order, the thread's rows and the settling of the outbox.
#include "ColleagueRules.h"
#include "ColleaguesModel.h"
#include "Core/Api/JSON.h"
#include "Core/Inbox/Display.h"
#include "TeamThreadRows.h"

#include <QTest>

using ColleagueRules::Presence;

namespace {
// The expected texts are looked up here by key, so rewording a translation does not break the
// tests.
const Strings en{Language::en};

// Lets the cases write JSON with single quotes and no escaping. Every apostrophe becomes a double
// quote, so a case must not contain one inside a name or body. The argument is a copy because
// replace() works in place.
QByteArray quoted(QString text) { return text.replace(QLatin1Char('\''), QLatin1Char('"')).toUtf8(); }

Colleague colleague(const QString& json) {
  // Goes through the JSON decoder rather than setting fields, so the cases also cover absent
  // fields and values of an unexpected type. A case that does not decode ends the whole run, since
  // no comparison after it would mean anything.
  const std::optional<Colleague> c = JSON::tryDecode<Colleague>(quoted(json));
  if (!c)
    qFatal("bad colleague %s", qPrintable(json));
  return *c;
}

// "u1 active, u2 away..." as a presence table: id=presenceState or id~state.
Presence states(const QString& spec) {
  Presence out;
  for (const QString& part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    TeamPresence p;
    const QString item = part.trimmed();
    const qsizetype eq = item.indexOf(QLatin1Char('=')), tilde = item.indexOf(QLatin1Char('~'));
    // For "b~online" there is no '=', so the second branch gives user b the state "online" and
    // leaves presenceState unset. If an item held both signs, '=' would win.
    if (eq > 0) {
      p.userId = item.left(eq);
      p.presenceState = item.mid(eq + 1);
    } else if (tilde > 0) {
      p.userId = item.left(tilde);
      p.state = item.mid(tilde + 1);
    } else {
      // A bare id makes an entry with neither field set, which is different from having no entry
      // at all.
      p.userId = item;
    }
    out.insert(p.userId, p);
  }
  return out;
}

QStringList ids(const QList<Colleague>& list) {
  QStringList out;
  for (const Colleague& c : list)
    out << c.userId;
  return out;
}

// Passing nullopt as the time makes an undated message. The body is set here in each case, so a
// message with only a file has to reset it afterwards.
TeamMessage message(const QString& id, const QString& sender, std::optional<QDateTime> at,
                    const QString& body = QStringLiteral("hi")) {
  TeamMessage m;
  m.id = id;
  m.senderId = sender;
  m.body = body;
  m.createdAt = std::move(at);
  return m;
}

// An outgoing row as the outbox holds it before the server's copy arrives. With `file` it carries
// one attachment, which settling looks for in addition to the text.
ChatRow echo(const QString& id, const QString& body, bool file = false) {
  ChatRow r;
  r.id = id;
  r.side = ChatRow::Side::outgoing;
  r.body = body;
  if (file) {
    AttachmentInfo a;
    a.id = QStringLiteral("local:F");
    r.attachments.append(a);
  }
  return r;
}

// Local time in December 2026, in line with the local startOfDay() that rows() uses for its
// separator ids.
QDateTime at(int day, int h, int m = 0) { return QDateTime(QDate(2026, 12, day), QTime(h, m)); }

QStringList rowIds(const QList<ChatRow>& rows) {
  QStringList out;
  for (const ChatRow& r : rows)
    out << r.id;
  return out;
}
} // namespace

// Qt Test runs each private slot as a test and feeds it the rows of the slot with the same name
// plus "_data", so the two must be renamed together. The moc include at the end is needed because
// this Q_OBJECT class is declared in a .cpp file.
class ColleagueRulesTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Colleagues are listed in the order the server would send them. Apart from the equal-names
  // case, that order differs from the expected one, so a sort that did nothing would fail.
  void order_data() {
    QTest::addColumn<QStringList>("colleagues");
    QTest::addColumn<QString>("presence");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("unread first, whatever else")
        << QStringList{"{'user_id':'a','full_name':'Ann','unread':0}", "{'user_id':'b','full_name':'Bob'}",
                       "{'user_id':'z','full_name':'Zed','unread':1}"}
        << "a=active,b=active" << QStringList{"z", "a", "b"};
    // Bob's count arrives as the string '5' and must still be read as unread: if it were dropped,
    // Ann with her 2 would come first. The larger count does not settle this case by itself, as
    // Bob is also the active one.
    QTest::newRow("among unread, the active one first")
        << QStringList{"{'user_id':'a','full_name':'Ann','unread':2}", "{'user_id':'b','full_name':'Bob','unread':'5'}"}
        << "b~online" << QStringList{"b", "a"};
    QTest::newRow("an offline colleague with unread before an active one without")
        << QStringList{"{'user_id':'a','full_name':'Ann'}", "{'user_id':'b','full_name':'Bob','unread':1}"}
        << "a=active" << QStringList{"b", "a"};
    // 'many', -2 and 0 all count as nothing unread and nobody has presence, so only the names are
    // left to decide.
    QTest::newRow("unread that is no number, or below one")
        << QStringList{"{'user_id':'c','full_name':'Cid','unread':'many'}",
                       "{'user_id':'b','full_name':'Bob','unread':-2}", "{'user_id':'a','full_name':'Ann','unread':0}"}
        << "" << QStringList{"a", "b", "c"};
    // The same word means different things in the two fields: c's state "online" makes c active,
    // while b's presenceState "online" does not. So Cid and Dee lead, then Ann and Bob, each pair
    // by name.
    QTest::newRow("away and presenceState online are not active")
        << QStringList{"{'user_id':'a','full_name':'Ann'}", "{'user_id':'b','full_name':'Bob'}",
                       "{'user_id':'c','full_name':'Cid'}", "{'user_id':'d','full_name':'Dee'}"}
        << "a=away,b=online,c~online,d=active" << QStringList{"c", "d", "a", "b"};
    // The names compared are "mia@x" for u9, "aaa", an empty string for u8, and "Leo". An empty
    // full name is passed over but an empty e-mail is kept as the name. Comparing plain character
    // codes would put "Leo" before "aaa", so letter case must not decide.
    QTest::newRow("by name: e-mail, then user id; an empty e-mail sorts first")
        << QStringList{"{'user_id':'u9','full_name':'','email':'mia@x'}", "{'user_id':'aaa'}",
                       "{'user_id':'u8','email':''}", "{'user_id':'u7','full_name':'Leo'}"}
        << "" << QStringList{"u8", "aaa", "u7", "u9"};
    // The sort has to be stable, otherwise colleagues of the same name could swap places between
    // loads.
    QTest::newRow("equal names keep the server's order")
        << QStringList{"{'user_id':'2','full_name':'Sam'}", "{'user_id':'1','full_name':'Sam'}",
                       "{'user_id':'3','full_name':'Sam'}"}
        << "" << QStringList{"2", "1", "3"};
    // Bob's message is years newer than Ann's, yet Ann stays first by name.
    QTest::newRow("recency plays no part") << QStringList{"{'user_id':'b','full_name':'Bob','last_message':{'body':'"
                                                          "new','created_at':'2026-12-20T10:00:00Z'}}",
                                                          "{'user_id':'a','full_name':'Ann','last_message':{'body':'"
                                                          "old','created_at':'2020-01-01T00:00:00Z'}}"}
                                           << "" << QStringList{"a", "b"};
  }
  void order() {
    QFETCH(QStringList, colleagues);
    QFETCH(QString, presence);
    QFETCH(QStringList, order);
    QList<Colleague> list;
    for (const QString& c : colleagues)
      list << colleague(c);
    QCOMPARE(ids(ColleagueRules::sorted(list, states(presence), Language::en)), order);
    // An empty search must filter nothing and still sort, so both calls give the same list.
    QCOMPARE(ids(ColleagueRules::visible(list, QString(), states(presence), Language::en)), order);
  }

  void presence_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("presence");
    QTest::newRow("no entry") << ""
                              << "offline";
    QTest::newRow("presenceState as it is") << "u=away"
                                            << "away";
    QTest::newRow("presenceState online stays online") << "u=online"
                                                       << "online";
    // Only the `state` field is translated, from "online" to "active"; a presenceState is passed
    // on unchanged.
    QTest::newRow("state online") << "u~online"
                                  << "active";
    QTest::newRow("state offline") << "u~offline"
                                   << "offline";
    QTest::newRow("neither") << "u"
                             << "offline";
  }
  void presence() {
    QFETCH(QString, table);
    QFETCH(QString, presence);
    QCOMPARE(ColleagueRules::presence(states(table), QStringLiteral("u")), presence);
  }

  void search_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("found");
    // A search of nothing but white space counts as empty. The result is sorted by the shown name:
    // emre@x, Leo, Sara Karimi, u-4.
    QTest::newRow("blanks and newlines: everyone") << " \n\t " << QStringList{"b", "c", "a", "u-4"};
    QTest::newRow("full name, other case") << "SARA" << QStringList{"a"};
    // Sara's e-mail does contain this text, but her full name is what is shown, and only the shown
    // name is searched.
    QTest::newRow("only the name: not the e-mail behind a full name") << "sara@" << QStringList{};
    QTest::newRow("the e-mail when it is the name") << "emre@" << QStringList{"b"};
    QTest::newRow("the user id when it is the name") << "u-4" << QStringList{"u-4"};
    QTest::newRow("not the role") << "owner" << QStringList{};
    QTest::newRow("trimmed") << "  sara " << QStringList{"a"};
  }
  void search() {
    QFETCH(QString, search);
    QFETCH(QStringList, found);
    const QList<Colleague> list{colleague("{'user_id':'a','full_name':'Sara Karimi','email':'sara@x','role':'owner'}"),
                                colleague("{'user_id':'b','full_name':'','email':'emre@x'}"),
                                colleague("{'user_id':'c','full_name':'Leo','email':'leo@x'}"),
                                colleague("{'user_id':'u-4'}")};
    QCOMPARE(ids(ColleagueRules::visible(list, search, {}, Language::en)), found);
  }

  void preview_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("preview");
    const QString you = en.get(QStringLiteral("you")) + QStringLiteral(": ");
    // The doubled backslashes leave \t and \n as JSON escapes, which the decoder turns into a real
    // tab and newline. Each run of white space then shrinks to one space.
    QTest::newRow("one line") << "{'user_id':'u','last_message':{'body':'two  \\t\\n\\n words'}}"
                              << "two words";
    QTest::newRow("own message") << "{'user_id':'u','last_message':{'body':'two \\n words','outgoing':true}}"
                                 << you + "two words";
    // The body holds only white space, so it counts as no text and the attachment provides the
    // preview.
    QTest::newRow("a colleague's file, by its name")
        << "{'user_id':'u','full_name':'Sara','last_message':{'body':' \\n ','attachment_kind':'image'}}"
        << en.get(QStringLiteral("previewSentByImage"), {{QStringLiteral("name"), QStringLiteral("Sara")}});
    QTest::newRow("an own voice note") << "{'user_id':'u','last_message':{'attachment_kind':'audio','outgoing':true}}"
                                       << you + en.get(QStringLiteral("previewYouSentAudio"));
    QTest::newRow("a kind of its own is a file")
        << "{'user_id':'u','email':'e@x','last_message':{'attachment_kind':'sticker'}}"
        << en.get(QStringLiteral("previewSentByFile"), {{QStringLiteral("name"), QStringLiteral("e@x")}});
    // Here an empty e-mail does not serve as a name, unlike in the sort order, and the text for an
    // unnamed person takes its place.
    QTest::newRow("an empty e-mail names nobody")
        << "{'user_id':'u','email':'','last_message':{'attachment_kind':'video'}}"
        << en.get(QStringLiteral("previewSentByVideo"),
                  {{QStringLiteral("name"), en.get(QStringLiteral("previewSomeone"))}});
    QTest::newRow("the body beats the file")
        << "{'user_id':'u','last_message':{'body':'see this','attachment_kind':'image'}}"
        << "see this";
    // The list shows the role as the server sent it, not the translated label that roleLabel()
    // gives, and prefers it to the e-mail.
    QTest::newRow("no message: the raw role") << "{'user_id':'u','role':'agent','email':'e@x'}"
                                              << "agent";
    QTest::newRow("no role: the e-mail") << "{'user_id':'u','email':'e@x'}"
                                         << "e@x";
    QTest::newRow("neither") << "{'user_id':'u'}"
                             << "";
  }
  void preview() {
    QFETCH(QString, json);
    QFETCH(QString, preview);
    QCOMPARE(ColleaguesModel::preview(colleague(json), en), preview);
  }

  void roleLabels_data() {
    // An invalid QVariant stands for an absent optional in both columns, because a test column
    // cannot leave a value out.
    QTest::addColumn<QVariant>("role");
    QTest::addColumn<QVariant>("label");
    QTest::newRow("absent") << QVariant() << QVariant();
    QTest::newRow("empty") << QVariant("") << QVariant();
    QTest::newRow("owner") << QVariant("owner") << QVariant(en.get("roleOwner"));
    QTest::newRow("admin") << QVariant("admin") << QVariant(en.get("roleAdmin"));
    QTest::newRow("agent") << QVariant("agent") << QVariant(en.get("roleAgent"));
    QTest::newRow("operator") << QVariant("operator") << QVariant(en.get("roleAgent"));
    // Known roles match only in lower case; anything else that is not empty is shown unchanged.
    QTest::newRow("Owner in capitals") << QVariant("Owner") << QVariant("Owner");
    QTest::newRow("another") << QVariant("billing") << QVariant("billing");
  }
  void roleLabels() {
    QFETCH(QVariant, role);
    QFETCH(QVariant, label);
    const std::optional<QString> r = role.isValid() ? std::optional<QString>(role.toString()) : std::nullopt;
    const std::optional<QString> l = ColleaguesModel::roleLabel(r, en);
    // Compared first, so that a missing label fails here and is never dereferenced below.
    QCOMPARE(l.has_value(), label.isValid());
    if (l)
      QCOMPARE(*l, label.toString());
  }

  void messagesOldestFirstUndatedFirst() {
    // b1 and b2 share a time, and n1 and n2 have none; each pair must keep the order it came in,
    // so this sort is stable too.
    const QList<TeamMessage> sorted = ColleagueRules::sortedMessages(
        {message("c", "u", at(3, 9)), message("n1", "u", std::nullopt), message("a", "u", at(1, 9)),
         message("b1", "u", at(2, 9)), message("n2", "u", std::nullopt), message("b2", "u", at(2, 9))});
    QStringList order;
    for (const TeamMessage& m : sorted)
      order << m.id;
    QCOMPARE(order, (QStringList{"n1", "n2", "a", "b1", "b2", "c"}));
  }

  void rows() {
    const QDateTime now = at(20, 15);
    TeamMessage seen = message("m3", "me", at(20, 9, 5), QStringLiteral("mine"));
    seen.readAt = at(20, 9, 6);
    TeamMessage seenUndated = message("m4", "me", std::nullopt, QStringLiteral("undated"));
    seenUndated.readAt = at(20, 9, 7);
    TeamMessage theirsRead = message("m5", "peer", at(20, 9, 8));
    theirsRead.readAt = at(20, 9, 9);
    // m1 and m2 are two minutes apart but on either side of midnight, so they must land under
    // different days.
    const QList<TeamMessage> sorted =
        ColleagueRules::sortedMessages({message("m0", "peer", at(10, 8)), message("m1", "peer", at(19, 23, 59)),
                                        message("m2", "peer", at(20, 0, 1)), seen, seenUndated, theirsRead});
    // Echoes are not sorted in by time: they follow all the server's messages.
    const QList<ChatRow> rows = TeamThreadRows::build(sorted, QStringLiteral("me"), {echo("local:A", "x")}, en, now);
    // The id comes from the first second of the local day, so it does not depend on the messages
    // under the separator.
    const auto dayId = [](int d) {
      return QStringLiteral("day:%1").arg(QDate(2026, 12, d).startOfDay().toSecsSinceEpoch());
    };
    // The undated message comes first, on today's separator; today appears once more after 10 December.
    QCOMPARE(rowIds(rows),
             (QStringList{dayId(20), "m4", dayId(10), "m0", dayId(19), "m1", dayId(20), "m2", "m3", "m5", "local:A"}));
    // The indexes count separators as rows: 0, 2, 4 and 6 are days, 1 is m4, 3 is m0, 5 is m1, 7
    // to 9 are m2, m3 and m5, and 10 is the echo.
    QCOMPARE(rows[0].body, en.get(QStringLiteral("today")));
    QCOMPARE(rows[2].body, Display::shortDate(at(10, 8), Language::en));
    QCOMPARE(rows[4].body, en.get(QStringLiteral("yesterday")));
    const QString seenText = QStringLiteral(" \u00B7 ") + en.get(QStringLiteral("seen"));
    QCOMPARE(rows[1].time, seenText); // read, but no time of its own
    QCOMPARE(rows[1].side, ChatRow::Side::outgoing);
    QCOMPARE(rows[8].time, QStringLiteral("09:05") + seenText);
    QCOMPARE(rows[9].time, QStringLiteral("09:08")); // an incoming message never shows it
    QCOMPARE(rows[9].side, ChatRow::Side::incoming);
    // Grouping: m2 and m3 are from different sides; m3 ends its group before the echo.
    QVERIFY(rows[7].showAvatar && rows[8].showAvatar);
    // The same day gives the same separator id on every load.
    const QList<ChatRow> again = TeamThreadRows::build(sorted, QStringLiteral("me"), {}, en, now.addSecs(60));
    // A later `now` and no echoes: neither may change the id, or the row would look new to a list
    // that compares ids.
    QCOMPARE(again[2].id, rows[2].id);
    // Without `me` everything is incoming.
    for (const ChatRow& r : TeamThreadRows::build(sorted, std::nullopt, {}, en, now))
      QVERIFY(r.side != ChatRow::Side::outgoing);
    // In Persian the time and the date use Persian digits.
    const QList<ChatRow> fa = TeamThreadRows::build(sorted, QStringLiteral("me"), {}, Strings(Language::fa), now);
    // Row 3 is m0, sent at 08:00.
    QCOMPARE(fa[3].time, QStringLiteral("\u06F0\u06F8:\u06F0\u06F0"));
  }

  void anAttachmentRow() {
    TeamMessage m = message("m1", "peer", at(20, 9));
    MessageAttachment a;
    a.id = QStringLiteral("att-1");
    a.fileName = QStringLiteral("report.pdf");
    a.mimeType = QStringLiteral("application/pdf");
    a.sizeBytes = 2048;
    m.attachment = a;
    // Removes the default "hi", leaving a message that is only a file. Its row then has an empty
    // body, not a placeholder text.
    m.body.reset();
    const ChatRow r = TeamThreadRows::row(m, QStringLiteral("me"), en);
    QCOMPARE(r.body, QString());
    QCOMPARE(r.attachments.size(), 1);
    QCOMPARE(r.attachments.first().kind, QStringLiteral("file"));
    QCOMPARE(r.attachments.first().id, QStringLiteral("att-1"));
  }

  // Which echoes a read settles: accepted before it began, or a matching new message.
  void settling_data() {
    // The number of the last accepted send at the moment the read started. Echoes numbered up to
    // it are settled outright, since the server already had them; later ones need a matching
    // message in the read.
    QTest::addColumn<qint64>("readBegan");
    QTest::addColumn<QStringList>("kept");
    // Outbox: A (accepted as 1), B (accepted as 2, after 9:00), C (accepted as 3, no `after`),
    // D (not accepted), E (accepted as 4 with a file, after 9:00).
    QTest::newRow("read began after all four") << qint64(4) << QStringList{"D"};
    // A goes by its number. B and E are later but find their own messages. C stays, as the only
    // "other" in the read comes from the peer, and D stays because it was never accepted.
    QTest::newRow("read began after the first") << qint64(1) << QStringList{"C", "D"};
    // No number helps here, so A and B must each use up one of the two newer copies of "same", and
    // E takes the message with the file.
    QTest::newRow("read began before all") << qint64(0) << QStringList{"C", "D"};
  }
  void settling() {
    QFETCH(qint64, readBegan);
    QFETCH(QStringList, kept);
    TeamOutbox box;
    box.rows = {echo("A", "same"), echo("B", "same"), echo("C", "other"), echo("D", "pending"), echo("E", "", true)};
    // Each entry holds the number under which the send was accepted and the time a matching
    // message must be newer than. D gets no entry, which is what marks it as still pending.
    box.sentOn.insert("A", {1, at(20, 9)});
    box.sentOn.insert("B", {2, at(20, 9)});
    box.sentOn.insert("C", {3, std::nullopt});
    box.sentOn.insert("E", {4, at(20, 9)});
    box.sends = 4;
    TeamMessage withFile = message("s3", "me", at(20, 9, 3), QString());
    withFile.body.reset();
    // An attachment with no details is enough: the match asks whether there is a file, not which
    // one.
    withFile.attachment = MessageAttachment{};
    // Two copies of "same" newer than 9:00: each settles one row; an old copy settles none.
    const QList<TeamMessage> read{message("old", "me", at(20, 8), QStringLiteral("same")),
                                  message("s1", "me", at(20, 9, 1), QStringLiteral("same")),
                                  message("p1", "peer", at(20, 9, 1), QStringLiteral("other")),
                                  message("s2", "me", at(20, 9, 2), QStringLiteral("same")), withFile};
    box.settle(read, QStringLiteral("me"), readBegan);
    QCOMPARE(rowIds(box.rows), kept);
    // Rows and entries must go together: an entry left behind after its row would never be cleared
    // by a later match.
    for (const ChatRow& r : box.rows)
      QCOMPARE(box.sentOn.contains(r.id), r.id != QLatin1String("D"));
    // D is always among the kept rows and never has an entry, hence one less: none for D alone,
    // one for C and D.
    QCOMPARE(box.sentOn.size(), kept.size() - 1);
  }

  void settlingNeedsTheUserAndTheTextAndTheFile() {
    TeamOutbox box;
    box.rows = {echo("A", "hello"), echo("B", "hello", true)};
    box.sentOn.insert("A", {1, at(20, 9)});
    box.sentOn.insert("B", {2, at(20, 9)});
    // "hello!" is there to show that the text has to match in full, not just begin the same way.
    const QList<TeamMessage> read{message("s1", "me", at(20, 10), QStringLiteral("hello!")),
                                  message("s2", "me", at(20, 10), QStringLiteral("hello"))};
    box.settle(read, std::nullopt, 0); // `me` unknown: only a later read settles
    QCOMPARE(rowIds(box.rows), (QStringList{"A", "B"}));
    box.settle(read, QStringLiteral("me"), 0);
    QCOMPARE(rowIds(box.rows), (QStringList{"B"})); // s2 matches A; B wants a file
    // B was accepted as 2 and this read began at 2, so the limit is inclusive. No file turns up in
    // the read, yet B is settled by its number alone.
    box.settle(read, QStringLiteral("me"), 2);
    QVERIFY(box.rows.isEmpty());
    QVERIFY(box.sentOn.isEmpty());

    // Two identical texts in a row need two server messages.
    box.rows = {echo("C", "again"), echo("D", "again")};
    box.sentOn.insert("C", {3, at(20, 9)});
    box.sentOn.insert("D", {4, at(20, 9)});
    // Both numbers, 3 and 4, lie above 2, so only matching can settle them. The single message is
    // used up by C, the first row, and D goes on waiting for its own copy.
    box.settle({message("s3", "me", at(20, 11), QStringLiteral("again"))}, QStringLiteral("me"), 2);
    QCOMPARE(rowIds(box.rows), (QStringList{"D"}));
  }
};

// Starts a QCoreApplication without a GUI, so these tests need no display.
QTEST_GUILESS_MAIN(ColleagueRulesTest)
#include "tst_colleague_rules.moc"
