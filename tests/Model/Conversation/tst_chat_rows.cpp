// Thread rows: what a message becomes, attachment records, captions and grouping.
#include "Core/Inbox/Display.h"
#include "Core/Localization/Strings.h"
#include "Core/Localization/SystemText.h"
#include "Model/Thread/ChatRow.h"
#include "Model/Thread/ChatRowListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
// Expected texts are looked up through these, so the tests check which string is chosen and not
// how it is worded.
const Strings en{Language::en};
const Strings fa{Language::fa};

// The time is local, as QDateTime takes it when no zone is given, so a caption shows the same hour
// and minute on a machine in any time zone.
QDateTime at(int h, int m, int s = 0) { return QDateTime(QDate(2026, 3, 4), QTime(h, m, s)); }

Message message(const QString& id, const QString& senderType, std::optional<QString> senderName = std::nullopt) {
  Message m;
  m.id = id;
  m.senderType = senderType;
  m.body = QStringLiteral("body of ") + id;
  m.senderName = std::move(senderName);
  return m;
}

// Builds a row directly instead of through ChatRow::from(), so a grouping or list test sets just
// the fields it is about. showAvatar and showMeta keep their defaults until group() decides them.
ChatRow bubble(const QString& id, ChatRow::Side side, std::optional<QDateTime> created,
               std::optional<QString> sender = std::nullopt, bool ai = false) {
  ChatRow r;
  r.id = id;
  r.side = side;
  r.createdAt = created;
  r.senderId = std::move(sender);
  r.isAi = ai;
  return r;
}

QList<bool> flags(const QList<ChatRow>& rows, bool avatar) {
  QList<bool> out;
  for (const ChatRow& r : rows)
    out << (avatar ? r.showAvatar : r.showMeta);
  return out;
}

MessageAttachment attachment(std::optional<QString> name, std::optional<QString> mime, std::optional<QString> kind,
                             std::optional<qint64> size = std::nullopt) {
  MessageAttachment a;
  a.id = QStringLiteral("a1");
  a.fileName = std::move(name);
  a.mimeType = std::move(mime);
  a.kind = std::move(kind);
  a.sizeBytes = size;
  return a;
}

using Side = ChatRow::Side;
} // namespace

class ChatRowsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // The sender name is a QVariant so that a missing name and an empty one can both be given. For
  // an AI sender the two must end the same way, with the general AI label. The avatar name is
  // filled for a human agent only; the other senders leave it empty.
  void sideAndSender_data() {
    QTest::addColumn<QString>("senderType");
    QTest::addColumn<QVariant>("senderName");
    QTest::addColumn<int>("side");
    QTest::addColumn<bool>("isAi");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QString>("avatarName");
    QTest::newRow("contact") << "contact" << QVariant("Sara") << int(Side::incoming) << false << "Sara"
                             << "";
    QTest::newRow("visitor") << "visitor" << QVariant() << int(Side::incoming) << false << ""
                             << "";
    QTest::newRow("agent") << "agent" << QVariant("Leyla") << int(Side::outgoing) << false << "Leyla"
                           << "Leyla";
    QTest::newRow("ai unnamed") << "ai" << QVariant() << int(Side::outgoing) << true << en.get("aiReply") << "";
    QTest::newRow("ai empty name") << "ai" << QVariant("") << int(Side::outgoing) << true << en.get("aiReply") << "";
    QTest::newRow("bot named") << "bot" << QVariant("Helper") << int(Side::outgoing) << true << "Helper"
                               << "";
    QTest::newRow("system") << "system" << QVariant() << int(Side::system) << false << ""
                            << "";
    // Sender types are compared with their case. "Agent" is not "agent", so it falls through to
    // the incoming side, like a type that is not known.
    QTest::newRow("Agent is not the operator side") << "Agent" << QVariant("X") << int(Side::incoming) << false << "X"
                                                    << "";
  }
  void sideAndSender() {
    QFETCH(QString, senderType);
    QFETCH(QVariant, senderName);
    QFETCH(int, side);
    QFETCH(bool, isAi);
    QFETCH(QString, shownName);
    QFETCH(QString, avatarName);
    // An invalid QVariant becomes no name at all. Calling toString() on it straight away would
    // give an empty name, and the "unnamed" cases would test the wrong thing.
    Message m = message(QStringLiteral("m1"), senderType,
                        senderName.isValid() ? std::optional<QString>(senderName.toString()) : std::nullopt);
    // Every case carries a picture address, so a row without one shows that the sender's kind
    // decided it and not a lack of data.
    m.senderAvatar = QStringLiteral("https://cdn.example/a.png");
    const ChatRow row = ChatRow::from(m, en);
    QCOMPARE(int(row.side), side);
    QCOMPARE(row.isAi, isAi);
    QCOMPARE(row.senderName, shownName);
    QCOMPARE(row.avatarName, avatarName);
    // Only a human agent's row takes its picture from the message.
    QCOMPARE(row.avatarURL.has_value(), side == int(Side::outgoing) && !isAi);
    QVERIFY(row.showAvatar && row.showMeta && !row.pending && !row.failed && !row.clientId);
  }

  void systemText() {
    Message known = message(QStringLiteral("s1"), QStringLiteral("system"));
    known.metadata = JSONValue{{QStringLiteral("kind"), QStringLiteral("conversation_closed")}};
    // The expected text comes from the same lookup that the row is meant to use. If the lookup has
    // no text for this kind, nothing is compared here, and the unknown kind below covers the
    // fallback to the message's own body.
    const std::optional<QString> expected = SystemText::of(known.metadata, en);
    if (expected)
      QCOMPARE(ChatRow::from(known, en).body, *expected);

    Message unknown = message(QStringLiteral("s2"), QStringLiteral("system"));
    unknown.metadata = JSONValue{{QStringLiteral("kind"), QStringLiteral("no_such_kind")}};
    QCOMPARE(ChatRow::from(unknown, en).body, unknown.body);

    // The support requester's line keeps its own body even though its kind has a text.
    Message requester = message(QStringLiteral("s3"), QStringLiteral("system"));
    requester.metadata = JSONValue{{QStringLiteral("kind"), QStringLiteral("platform_support_requester")}};
    QCOMPARE(ChatRow::from(requester, en).body, requester.body);
  }

  // meta() works from the row's current fields each time it is called. That is why setting failed
  // on a finished row changes its caption at once, without building the row again.
  void timeAndCaption() {
    Message m = message(QStringLiteral("m1"), QStringLiteral("agent"), QStringLiteral("Leyla"));
    ChatRow row = ChatRow::from(m, en);
    QCOMPARE(row.time, QString());
    // Without a date the time is empty, but the name and its separator are still written, so the
    // caption ends in the separator and a blank.
    QCOMPARE(row.meta(), QStringLiteral("Leyla \u00B7 "));
    m.createdAt = QDateTime(QDate(2026, 3, 4), QTime(14, 5));
    row = ChatRow::from(m, en);
    QCOMPARE(row.time, QStringLiteral("14:05"));
    QCOMPARE(row.meta(), QStringLiteral("Leyla \u00B7 14:05"));
    // The same 14:05 in Persian digits: the time is formatted for the language when the row is
    // built, so a change of language needs new rows.
    QCOMPARE(ChatRow::from(m, fa).time, QStringLiteral("\u06F1\u06F4:\u06F0\u06F5"));
    row.failed = true;
    // A failed row drops the sender's name from its caption and keeps what is in time. An incoming
    // row leaves the name out as well, as the last check here shows.
    QCOMPARE(row.meta(), QStringLiteral("14:05"));
    Message in = message(QStringLiteral("m2"), QStringLiteral("contact"), QStringLiteral("Sara"));
    in.createdAt = m.createdAt;
    QCOMPARE(ChatRow::from(in, en).meta(), QStringLiteral("14:05"));
  }

  // A known kind wins over the mime type; an unknown or missing kind falls back to the mime type,
  // and then to "file". A file name is kept if, once trimmed, it has a dot and at least five
  // characters; otherwise a general name for the kind is shown. "a.jp" has four characters and
  // becomes the photo label, and "report" is long enough but has no dot.
  void attachmentRecord_data() {
    QTest::addColumn<QVariant>("name");
    QTest::addColumn<QVariant>("mime");
    QTest::addColumn<QVariant>("kind");
    QTest::addColumn<QString>("expectedKind");
    QTest::addColumn<QString>("expectedName");
    const QVariant none;
    QTest::newRow("kind given") << QVariant("x.pdf") << QVariant("image/png") << QVariant("file") << "file"
                                << "x.pdf";
    QTest::newRow("unknown kind, image mime")
        << QVariant("pic.png") << QVariant("image/png") << QVariant("sticker") << "image"
        << "pic.png";
    // The mime type is matched with its case, so "IMAGE/PNG" does not count as an image and the
    // kind stays "file". The mime type itself is passed on as it came.
    QTest::newRow("capital mime") << QVariant("pic.png") << QVariant("IMAGE/PNG") << none << "file"
                                  << "pic.png";
    QTest::newRow("audio") << none << QVariant("audio/mp4") << none << "audio" << en.get("voiceNote");
    QTest::newRow("video without name") << none << none << QVariant("video") << "video" << en.get("videoFile");
    // Blanks are cut before the length is counted: the eight characters given leave "a.pdf", which
    // has five and just passes.
    QTest::newRow("blanks trimmed") << QVariant(" \ta.pdf\t ") << none << none << "file"
                                    << "a.pdf";
    QTest::newRow("four characters") << QVariant("a.jp") << QVariant("image/jpeg") << none << "image"
                                     << en.get("photo");
    QTest::newRow("no dot") << QVariant("report") << none << none << "file" << en.get("file");
    // Characters as the reader sees them: an emoji is one, however many code units it takes.
    QTest::newRow("four characters, one an emoji")
        << QVariant(QStringLiteral("\U0001F600.pd")) << none << none << "file" << en.get("file");
    // The emoji takes two UTF-16 units, so this name has a QString size of 6 but five characters.
    // The case before it has a size of 5 and four characters, so a check on size() would wrongly
    // keep it.
    QTest::newRow("five characters, one an emoji")
        << QVariant(QStringLiteral("\U0001F600.pdf")) << none << none << "file" << QStringLiteral("\U0001F600.pdf");
    // The letter and its combining accent are two code points that read as one character. With
    // ".pd" that makes four, so counting code points would give five and keep the name.
    QTest::newRow("four characters, one with a combining mark")
        << QVariant(QStringLiteral("e\u0301.pd")) << none << none << "file" << en.get("file");
  }
  void attachmentRecord() {
    QFETCH(QVariant, name);
    QFETCH(QVariant, mime);
    QFETCH(QVariant, kind);
    QFETCH(QString, expectedKind);
    QFETCH(QString, expectedName);
    auto opt = [](const QVariant& v) { return v.isValid() ? std::optional<QString>(v.toString()) : std::nullopt; };
    const AttachmentInfo info(attachment(opt(name), opt(mime), opt(kind)), en);
    QCOMPARE(info.kind, expectedKind);
    QCOMPARE(info.fileName, expectedName);
    // An invalid QVariant turns into an empty string, so this also says that a missing mime type
    // is stored as an empty one.
    QCOMPARE(info.mimeType, mime.toString());
    // No size was given, and the text stays empty instead of reading as zero bytes.
    QCOMPARE(info.sizeText, QString());
  }

  // The expected text comes from the shared formatter, so this checks that the size and the
  // language reach it, not how a size is written.
  void attachmentSize() {
    QCOMPARE(AttachmentInfo(attachment(QStringLiteral("a.pdf"), {}, {}, 2048), en).sizeText,
             Display::fileSize(2048, en));
    QCOMPARE(AttachmentInfo(attachment(QStringLiteral("a.pdf"), {}, {}, 2048), fa).sizeText,
             Display::fileSize(2048, fa));
  }

  // Rows of one sender that follow closely form a group, and only the last row of a group shows
  // the avatar and the caption. In the expected lists, false means that the next row continues the
  // group.
  void grouping_data() {
    QTest::addColumn<QList<ChatRow>>("rows");
    QTest::addColumn<QList<bool>>("avatar");
    QTest::addColumn<QList<bool>>("meta");
    const QDateTime t0 = at(10, 0);
    QTest::newRow("empty") << QList<ChatRow>{} << QList<bool>{} << QList<bool>{};
    QTest::newRow("single") << QList<ChatRow>{bubble("a", Side::incoming, t0)} << QList<bool>{true}
                            << QList<bool>{true};
    // The gap is measured between neighbours and not from the start of the group. The gaps are 120
    // and 300 seconds, so all three rows belong together although the last is 420 seconds after
    // the first. It also shows that exactly 300 seconds still continues.
    QTest::newRow("0, 120, 420 s") << QList<ChatRow>{bubble("a", Side::outgoing, t0, QString("u1")),
                                                     bubble("b", Side::outgoing, t0.addSecs(120), QString("u1")),
                                                     bubble("c", Side::outgoing, t0.addSecs(420), QString("u1"))}
                                   << QList<bool>{false, false, true} << QList<bool>{false, false, true};
    // One millisecond over the limit is enough to split, so the gap must not be cut down to whole
    // seconds before it is compared.
    QTest::newRow("300.001 s ends the group")
        << QList<ChatRow>{bubble("a", Side::incoming, t0), bubble("b", Side::incoming, t0.addMSecs(300'001))}
        << QList<bool>{true, true} << QList<bool>{true, true};
    // The gap is minus 3600 seconds here. It is compared with its sign, so a row that is older
    // than the one before it counts as close.
    QTest::newRow("an older next row continues")
        << QList<ChatRow>{bubble("a", Side::incoming, t0), bubble("b", Side::incoming, t0.addSecs(-3600))}
        << QList<bool>{false, true} << QList<bool>{false, true};
    // If either date is missing there is no gap to measure, and the sender alone decides.
    QTest::newRow("missing date continues")
        << QList<ChatRow>{bubble("a", Side::incoming, std::nullopt), bubble("b", Side::incoming, t0.addDays(3))}
        << QList<bool>{false, true} << QList<bool>{false, true};
    // The sender id and the time are the same in all three rows, so the AI flag alone has to keep
    // them apart.
    QTest::newRow("AI never joins a human agent")
        << QList<ChatRow>{bubble("a", Side::outgoing, t0, QString("u1"), true),
                          bubble("b", Side::outgoing, t0, QString("u1")),
                          bubble("c", Side::outgoing, t0, QString("u1"), true)}
        << QList<bool>{true, true, true} << QList<bool>{true, true, true};
    // Two missing sender ids count as equal. With one id on each side, as in the next case, they
    // have to match.
    QTest::newRow("two agents without id are one")
        << QList<ChatRow>{bubble("a", Side::outgoing, t0), bubble("b", Side::outgoing, t0)} << QList<bool>{false, true}
        << QList<bool>{false, true};
    QTest::newRow("different agents") << QList<ChatRow>{bubble("a", Side::outgoing, t0, QString("u1")),
                                                        bubble("b", Side::outgoing, t0, QString("u2"))}
                                      << QList<bool>{true, true} << QList<bool>{true, true};
    QTest::newRow("sides differ") << QList<ChatRow>{bubble("a", Side::incoming, t0), bubble("b", Side::outgoing, t0)}
                                  << QList<bool>{true, true} << QList<bool>{true, true};
    // The failed row sits in the middle of a group. It loses its avatar like its neighbours, but
    // its caption stays, since that is where the failure is written. It does not split the group:
    // row a still gives up both of its marks.
    ChatRow failed = bubble("b", Side::outgoing, t0, QString("u1"));
    failed.failed = true;
    QTest::newRow("failed row keeps its caption")
        << QList<ChatRow>{bubble("a", Side::outgoing, t0, QString("u1")), failed,
                          bubble("c", Side::outgoing, t0, QString("u1"))}
        << QList<bool>{false, false, true} << QList<bool>{false, true, true};
    // The separator has its avatar off and the system line its caption off, each the opposite of
    // the default. If group() wrote to these rows, one of the two values would come back as true.
    ChatRow day = ChatRow::daySeparator(0, QStringLiteral("Today"));
    day.showAvatar = false; // separators and system lines keep what they were built with
    ChatRow system = bubble("s", Side::system, t0);
    system.showMeta = false;
    QTest::newRow("a separator ends the group")
        << QList<ChatRow>{bubble("a", Side::incoming, t0), day, bubble("b", Side::incoming, t0), system}
        << QList<bool>{true, false, true, true} << QList<bool>{true, true, true, false};
  }
  void grouping() {
    QFETCH(QList<ChatRow>, rows);
    QFETCH(QList<bool>, avatar);
    QFETCH(QList<bool>, meta);
    // Grouping changes the flags of the rows in place and leaves their order and number as they
    // are.
    ChatRow::group(rows);
    QCOMPARE(flags(rows, true), avatar);
    QCOMPARE(flags(rows, false), meta);
  }

  void daySeparator() {
    const ChatRow day = ChatRow::daySeparator(1772582400, QStringLiteral("Today"));
    // The number given goes into the id as it is, which keeps the separator's id apart from those
    // of messages. The same day gives the same id on each build, so the list model can recognise
    // the row.
    QCOMPARE(day.id, QStringLiteral("day:1772582400"));
    QCOMPARE(day.side, Side::day);
    QCOMPARE(day.body, QStringLiteral("Today"));
    QVERIFY(day.time.isEmpty() && !day.createdAt && day.showAvatar && day.showMeta && !day.clientId);
  }

  // The list model follows a new list by inserting, removing, moving and changing rows;
  // it never resets, and the tester checks every signal it sends.
  void listModelDiffs() {
    ChatRowListModel model;
    // In this mode the tester turns a broken model signal into a failure of the running test, at
    // the moment the signal is sent.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    auto ids = [&] {
      QStringList out;
      for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), ChatRowListModel::IdRole).toString();
      return out;
    };
    // Rows made from the same id are equal in every field, so applying such lists can only insert,
    // remove or move rows. A change of data needs an edit on top.
    auto rows = [](const QStringList& list) {
      QList<ChatRow> out;
      for (const QString& id : list)
        out << bubble(id, Side::incoming, std::nullopt);
      return out;
    };

    model.apply(rows({"a", "b", "c"}));
    QCOMPARE(ids(), (QStringList{"a", "b", "c"}));
    // Three neighbouring rows arrive in one signal: rows are inserted run by run, not one by one.
    QCOMPARE(inserted.size(), 1);
    QCOMPARE(model.lastId(), QStringLiteral("c"));

    model.apply(rows({"a", "x", "b", "c", "d"}));
    QCOMPARE(ids(), (QStringList{"a", "x", "b", "c", "d"}));
    // One signal from the first list and two more here, because x and d are not next to each
    // other.
    QCOMPARE(inserted.size(), 3);

    model.apply(rows({"a", "c", "d"}));
    QCOMPARE(ids(), (QStringList{"a", "c", "d"}));
    QCOMPARE(removed.size(), 1); // x and b were next to each other

    model.apply(rows({"d", "a", "c"}));
    QCOMPARE(ids(), (QStringList{"d", "a", "c"}));
    // Moving d to the front takes one move, and shifting a and c behind it takes two. Both are
    // correct, so the number is left open.
    QVERIFY(moved.size() >= 1);

    QList<ChatRow> edited = rows({"d", "a", "c"});
    edited[1].body = QStringLiteral("edited");
    changed.clear();
    const int movesBefore = int(moved.size());
    model.apply(edited);
    QCOMPARE(changed.size(), 1);
    // The first argument of dataChanged is the top left index, so this says that the signal begins
    // at the edited row.
    QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 1);
    QCOMPARE(model.data(model.index(1), ChatRowListModel::BodyRole).toString(), QStringLiteral("edited"));
    QCOMPARE(int(moved.size()), movesBefore);

    changed.clear();
    model.apply(edited); // the same list: silence
    QCOMPARE(changed.size(), 0);

    // The signal reports a flip of the flag and not each list applied. It fires when the first
    // failed row appears, is silent for the same list again, and fires once more when the row
    // recovers: two in all.
    QSignalSpy failedFlag(&model, &ChatRowListModel::hasFailedChanged);
    QVERIFY(!model.hasFailed());
    edited[2].failed = true;
    model.apply(edited);
    QVERIFY(model.hasFailed());
    model.apply(edited);
    QCOMPARE(failedFlag.size(), 1);
    edited[2].failed = false;
    model.apply(edited);
    QVERIFY(!model.hasFailed());
    QCOMPARE(failedFlag.size(), 2);

    // Emptying the list and filling it again are the cases where a reset would be tempting. A view
    // would lose its scroll position and its delegates with it, so both have to go through
    // removals and insertions.
    model.apply({});
    QCOMPARE(model.rowCount(), 0);
    model.apply(rows({"q"}));
    QCOMPARE(ids(), (QStringList{"q"}));
    QCOMPARE(reset.size(), 0);
  }

  // A change at the end of the list, given as the rows from some row on: only those rows are
  // diffed, and the list ends as a whole-list diff would leave it. "x*" is row x edited; a
  // rename turns an unsent row into the server's row in place.
  void listModelTail_data() {
    // The tail replaces all rows of "before" from index "from" on; the rows ahead of it are not
    // passed in again. The counts are numbers of signals and not of rows, so a run of neighbours
    // counts once.
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("from");
    QTest::addColumn<QStringList>("tail");
    QTest::addColumn<QString>("renamedFrom");
    QTest::addColumn<QString>("renamedTo");
    QTest::addColumn<QList<int>>("counts"); // inserted, removed, moved, changed
    const QStringList thread{"a", "b", "c", "d", "e"};
    // Index 4 is e, which is in the tail unchanged, so it gives no signal, and only f is new.
    QTest::newRow("one more at the end") << thread << 4 << QStringList{"e", "f"} << QString() << QString()
                                         << QList<int>{1, 0, 0, 0};
    QTest::newRow("the last row regrouped")
        << thread << 4 << QStringList{"e*", "f"} << QString() << QString() << QList<int>{1, 0, 0, 1};
    QTest::newRow("onto an empty list") << QStringList{} << 0 << QStringList{"a"} << QString() << QString()
                                        << QList<int>{1, 0, 0, 0};
    // Without the rename this would be one removal and one insertion, and the message would blink
    // in the view. With it, u1 becomes m1 at the same index and a single data change is sent.
    QTest::newRow("a sent row confirmed") << QStringList{"a", "b", "u1"} << 1 << QStringList{"b", "m1"} << "u1"
                                          << "m1" << QList<int>{0, 0, 0, 1};
    QTest::newRow("confirmed ahead of another")
        << QStringList{"a", "b", "u1", "u2"} << 1 << QStringList{"b", "m1", "u2"} << "u1"
        << "m1" << QList<int>{0, 0, 0, 1};
    // The later message is confirmed first and the thread puts it ahead of the unsent one. The row
    // is renamed at index 3 and then moved before u1, so one change and one move are expected.
    QTest::newRow("confirmed after the other")
        << QStringList{"a", "b", "u1", "u2"} << 1 << QStringList{"b", "m2", "u1"} << "u2"
        << "m2" << QList<int>{0, 0, 1, 1};
    QTest::newRow("a day and a row") << thread << 4 << QStringList{"e", "day:1", "f"} << QString() << QString()
                                     << QList<int>{1, 0, 0, 0};
    // Rows c, d and e become e and c: d is removed, and then one move is enough to turn the other
    // two round.
    QTest::newRow("the tail shrinks and turns")
        << thread << 2 << QStringList{"e", "c"} << QString() << QString() << QList<int>{0, 1, 1, 0};
    QTest::newRow("the last rows gone") << thread << 3 << QStringList{} << QString() << QString()
                                        << QList<int>{0, 1, 0, 0};
    QTest::newRow("unchanged") << thread << 3 << QStringList{"d", "e"} << QString() << QString()
                               << QList<int>{0, 0, 0, 0};
    // The start may be equal to the number of rows. With an empty tail that means there is nothing
    // to do.
    QTest::newRow("everything after the start")
        << thread << 5 << QStringList{} << QString() << QString() << QList<int>{0, 0, 0, 0};
  }

  void listModelTail() {
    QFETCH(QStringList, before);
    QFETCH(int, from);
    QFETCH(QStringList, tail);
    QFETCH(QString, renamedFrom);
    QFETCH(QString, renamedTo);
    QFETCH(QList<int>, counts);
    auto rows = [](const QStringList& list) {
      QList<ChatRow> out;
      for (QString id : list) {
        // remove() shortens the loop's own copy of the id, so the next line has to put the star
        // back to ask whether the list held the edited form. "e*" gives id e with the body
        // "edited", and plain "e" gives the same id with "text".
        ChatRow r = bubble(id.remove(u'*'), Side::incoming, std::nullopt);
        r.body = list.contains(id + u'*') ? QStringLiteral("edited") : QStringLiteral("text");
        out << r;
      }
      return out;
    };
    ChatRowListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.apply(rows(before));
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy counted(&model, &KeyedListModel::countChanged);

    // Put together without the model: the untouched front of the old list, then the tail. It does
    // not use the rename, which may affect the signals but not the final list.
    const QList<ChatRow> expected = rows(before).mid(0, from) + rows(tail);
    const bool changes = counts != QList<int>{0, 0, 0, 0};
    // The return value says whether anything changed at all, and it must agree with the signals
    // counted below.
    QCOMPARE(model.applyTail(from, rows(tail), renamedFrom, renamedTo), changes);
    QCOMPARE((QList<int>{int(inserted.size()), int(removed.size()), int(moved.size()), int(changed.size())}), counts);
    QCOMPARE(reset.size(), 0);
    // One count signal at most, even where rows are both removed and moved, and none if the size
    // ends as it was. A renamed row does not count as one gone and one arrived.
    QCOMPARE(counted.size(), expected.size() != before.size() ? 1 : 0);
    for (const QList<QVariant>& change : std::as_const(changed))
      QVERIFY(change.at(0).toModelIndex().row() >= from);
    // Compares whole rows and not just ids, so an edited body or a flag that was not taken over
    // would show here.
    QCOMPARE(model.rows(), expected);
    for (int i = 0; i < expected.size(); ++i)
      QCOMPARE(model.data(model.index(i), ChatRowListModel::IdRole).toString(), expected.at(i).id);
    QCOMPARE(model.lastId(), expected.isEmpty() ? QString() : expected.last().id);
    // The rows are where a whole-list diff expects them: the same list again changes nothing.
    QVERIFY(!model.apply(expected));
  }

  // The failed flag follows rows that change at the end only.
  void listModelTailFailed() {
    ChatRowListModel model;
    QList<ChatRow> rows{bubble("a", Side::incoming, std::nullopt), bubble("u", Side::outgoing, std::nullopt)};
    rows[1].failed = true;
    model.apply(rows);
    QVERIFY(model.hasFailed());
    QSignalSpy failedFlag(&model, &ChatRowListModel::hasFailedChanged);
    // The start is equal to the row count, so this only appends. The failed row is at index 1,
    // outside the tail, and has to be counted still; judging by the tail alone would clear the
    // flag.
    model.applyTail(2, {bubble("b", Side::incoming, std::nullopt)});
    QVERIFY(model.hasFailed());
    QCOMPARE(failedFlag.size(), 0);
    ChatRow retried = rows[1];
    retried.failed = false;
    // Now the tail covers the failed row as well. Its replacement is not failed and no other row
    // is, so the flag drops and is reported once.
    model.applyTail(1, {retried, bubble("b", Side::incoming, std::nullopt)});
    QVERIFY(!model.hasFailed());
    QCOMPARE(failedFlag.size(), 1);
  }

  void listModelRoles() {
    ChatRowListModel model;
    Message m = message(QStringLiteral("m1"), QStringLiteral("agent"), QStringLiteral("Leyla"));
    m.createdAt = at(9, 30);
    m.attachments =
        QList<MessageAttachment>{attachment(QStringLiteral("bill.pdf"), QStringLiteral("application/pdf"), {})};
    model.apply({ChatRow::from(m, en)});
    const QModelIndex i = model.index(0);
    // The side is handed out as a word and not as the enum's number, so reordering the enum does
    // not break a view that compares it.
    QCOMPARE(model.data(i, ChatRowListModel::SideRole).toString(), QStringLiteral("outgoing"));
    QCOMPARE(model.data(i, ChatRowListModel::MetaRole).toString(), QStringLiteral("Leyla \u00B7 09:30"));
    const QVariantList atts = model.data(i, ChatRowListModel::AttachmentsRole).toList();
    QCOMPARE(atts.size(), 1);
    QCOMPARE(atts.at(0).toMap().value("fileName").toString(), QStringLiteral("bill.pdf"));
    // A view gets attachments as variant maps and hands them back the same way. The trip through
    // fromVariant() has to keep every field that equality compares.
    QCOMPARE(AttachmentInfo::fromVariant(atts.at(0)), ChatRow::from(m, en).attachments.at(0));
    // A row from the server has no client id. The role then gives an invalid value and not an
    // empty string, so a view can tell the two apart.
    QVERIFY(!model.data(i, ChatRowListModel::ClientIdRole).isValid());
  }
};

QTEST_GUILESS_MAIN(ChatRowsTest)
#include "tst_chat_rows.moc"
