// The rules the conversation views decide by, checked without drawing: a bubble's direction,
// the composer's keys and saved-reply trigger, the photo box and the details panel's place,
// the inbox search, and the texts of counts, badges and times.
#include "ChatGeometry.h"
#include "ChatText.h"
#include "ComposerKeys.h"
#include "ConversationListModel.h"
#include "Core/Api/JSON.h"
#include "InboxSearchModel.h"
#include "InboxText.h"
#include "MemberList.h"
#include "TextDirection.h"

#include <QAbstractItemModelTester>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

namespace {
// Goes through JSON::tryDecode instead of filling the struct, so the search tests run on records
// in the shape the decoder yields. The result is dereferenced at once, so the fields given here
// have to be enough for a Conversation to decode. Without an email the contact still carries the
// key, with an empty text.
Conversation conversation(const QString& id, const QString& name, const QString& body, const QString& email = {}) {
  QJsonObject c{
      {QStringLiteral("id"), id},
      {QStringLiteral("workspace_id"), QStringLiteral("ws")},
      {QStringLiteral("status"), QStringLiteral("open")},
      {QStringLiteral("contacts"), QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("email"), email}}},
      {QStringLiteral("last_message"), QJsonObject{{QStringLiteral("body"), body}}}};
  return *JSON::tryDecode<Conversation>(QJsonDocument(c).toJson());
}

// The membership id is the user id with "m-" in front, so a mix-up of the two shows in the
// compared ids. An empty name leaves the profile unset, not set with an empty name;
// assigneeChoices() needs such a member to check what stands in for a missing name.
WorkspaceMember member(const QString& userId, const QString& name, bool suspended = false) {
  WorkspaceMember m;
  m.id = QStringLiteral("m-") + userId;
  m.userId = userId;
  if (!name.isEmpty()) {
    m.profile = MemberProfile{};
    m.profile->fullName = name;
  }
  if (suspended)
    m.suspendedAt = QDateTime::currentDateTimeUtc();
  return m;
}

// Keeps the order of the choices, so comparing the result checks order and content together. A
// choice without an id gives an empty text in its place and fails the comparison.
QStringList ids(const QVariantList& choices) {
  QStringList out;
  for (const QVariant& c : choices)
    out << c.toMap().value(QStringLiteral("id")).toString();
  return out;
}
} // namespace

// Qt Test calls each slot once per row of the slot with the same name and _data, or once when
// there is none. QFETCH finds a column by name and type, so a renamed or retyped column has to
// change in both slots. Each test builds its own models and lists, so no state passes from one to
// the next.
class ConversationViewRulesTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // An empty "first" means that no character of the text decides a direction, and the text then
  // counts as left to right. In "123 سلام" the digits and the blank are passed over and the first
  // Persian letter decides.
  void bubbleDirection_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("rightToLeft");
    QTest::newRow("latin") << "Hello"
                           << "H" << false;
    QTest::newRow("persian") << "سلام"
                             << "س" << true;
    QTest::newRow("digits then persian") << "123 سلام"
                                         << "س" << true;
    QTest::newRow("punctuation and emoji then hebrew") << "!! \U0001F600 שלום"
                                                       << "ש" << true;
    QTest::newRow("digits then latin") << "42 apples"
                                       << "a" << false;
    QTest::newRow("digits alone") << "2024"
                                  << "" << false;
    QTest::newRow("empty") << ""
                           << "" << false;
    // This character and the Hebrew one below lie in the presentation form blocks, apart from the
    // main Arabic and Hebrew ones, so a check of the main ranges alone would take them for left to
    // right.
    QTest::newRow("arabic presentation form") << "\uFEF7"
                                              << "\uFEF7" << true;
    QTest::newRow("hebrew presentation form") << "\uFB1D"
                                              << "\uFB1D" << true;
    QTest::newRow("syriac") << "\u0710"
                            << "\u0710" << true;
    QTest::newRow("thaana") << "\u0780"
                            << "\u0780" << true;
    // Roman numerals are Alphabetic but not letters; a mark-led grapheme counts by its base.
    QTest::newRow("roman numeral") << "\u2160 سلام"
                                   << "\u2160" << false;
    // The two blanks are skipped and the answer is the whole grapheme: the letter U+0628 with its
    // vowel mark U+064E, two UTF-16 units and not one.
    QTest::newRow("combining mark on a persian letter") << "  \u0628\u064E"
                                                        << "\u0628\u064E" << true;
  }
  void bubbleDirection() {
    QFETCH(QString, text);
    QFETCH(QString, first);
    QFETCH(bool, rightToLeft);
    QCOMPARE(TextDirection::firstStrong(text), first);
    QCOMPARE(TextDirection::rightToLeft(text), rightToLeft);
  }

  // Shift or Alt makes a line break, even with Ctrl held too; Ctrl, Meta or no modifier sends. A
  // repeated key and an open composition give Ignore in the rows without modifiers.
  void returnKey_data() {
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("repeat");
    QTest::addColumn<bool>("composing");
    QTest::addColumn<ComposerKeys::ReturnAction>("action");
    using A = ComposerKeys::ReturnAction;
    QTest::newRow("plain") << 0 << false << false << A::Send;
    QTest::newRow("ctrl") << int(Qt::ControlModifier) << false << false << A::Send;
    QTest::newRow("meta") << int(Qt::MetaModifier) << false << false << A::Send;
    QTest::newRow("shift") << int(Qt::ShiftModifier) << false << false << A::LineBreak;
    QTest::newRow("alt") << int(Qt::AltModifier) << false << false << A::LineBreak;
    QTest::newRow("ctrl shift") << int(Qt::ControlModifier | Qt::ShiftModifier) << false << false << A::LineBreak;
    // Qt sets KeypadModifier for the Enter key of the number pad, so a rule that sends only when
    // no modifier at all is set would fail here.
    QTest::newRow("keypad enter") << int(Qt::KeypadModifier) << false << false << A::Send;
    // A key held down arrives again and again; only its first press may act, or one long press
    // would send more than once.
    QTest::newRow("held") << 0 << true << false << A::Ignore;
    // While an input method composes, Return belongs to it and confirms the text being composed,
    // so the composer must not send a half-written word.
    QTest::newRow("input method composing") << 0 << false << true << A::Ignore;
  }
  void returnKey() {
    QFETCH(int, modifiers);
    QFETCH(bool, repeat);
    QFETCH(bool, composing);
    QFETCH(ComposerKeys::ReturnAction, action);
    QCOMPARE(ComposerKeys::returnAction(modifiers, repeat, composing), action);
  }

  // What Return leaves in the draft: a held Shift or Alt appends the line break at the end,
  // wherever the caret or a selection stands; anything else sends and leaves the draft alone.
  void returnKeyEdits_data() {
    // A "cursor" of -1 marks the rows where the draft is not edited at all; the others give the
    // caret's place after the edit, in UTF-16 units.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("cursor");
    // The draft has 11 units, the break makes 12, and the caret goes to 12, the new end. The
    // function gets only the draft, so no caret or selection can change the result.
    QTest::newRow("shift, caret in the middle") << int(Qt::ShiftModifier) << "hello world"
                                                << "hello world\n"
                                                << 12;
    QTest::newRow("alt, a selection stays") << int(Qt::AltModifier) << "hello world"
                                            << "hello world\n"
                                            << 12;
    QTest::newRow("shift on an empty draft") << int(Qt::ShiftModifier) << ""
                                             << "\n"
                                             << 1;
    QTest::newRow("shift after a line break") << int(Qt::ShiftModifier | Qt::ControlModifier) << "a\n"
                                              << "a\n\n"
                                              << 3;
    // Four letters and the break give 5. The caret counts along the stored text, so the
    // right-to-left drawing of the letters makes no difference.
    QTest::newRow("persian draft") << int(Qt::ShiftModifier) << "\u0633\u0644\u0627\u0645"
                                   << "\u0633\u0644\u0627\u0645\n"
                                   << 5;
    QTest::newRow("plain sends") << 0 << "hello"
                                 << "hello" << -1;
    QTest::newRow("ctrl sends") << int(Qt::ControlModifier) << "hello"
                                << "hello" << -1;
  }
  void returnKeyEdits() {
    QFETCH(int, modifiers);
    QFETCH(QString, draft);
    QFETCH(QString, after);
    QFETCH(int, cursor);
    QString got = draft;
    // Keeps -1 unless appendLineBreak() runs, which is how the sending rows prove that the draft
    // was left alone.
    int caret = -1;
    // Joins the two steps: returnAction() only decides, and appendLineBreak() returns the new text
    // and caret as a map without touching the draft passed in.
    if (ComposerKeys::returnAction(modifiers, false, false) == ComposerKeys::ReturnAction::LineBreak) {
      const QVariantMap edit = ComposerKeys::appendLineBreak(draft);
      got = edit.value(QStringLiteral("text")).toString();
      caret = edit.value(QStringLiteral("cursor")).toInt();
    }
    QCOMPARE(got, after);
    QCOMPARE(caret, cursor);
  }

  // An invalid QVariant means no trigger, while a valid empty text means that the trigger is there
  // and nothing has been typed after it yet. The query is the draft without its slash.
  void savedReplyTrigger_data() {
    QTest::addColumn<QString>("draft");
    QTest::addColumn<QVariant>("query");
    QTest::newRow("slash alone") << "/" << QVariant(QString());
    QTest::newRow("slash and letters") << "/hi" << QVariant(QStringLiteral("hi"));
    QTest::newRow("a blank after") << "/hi t" << QVariant();
    QTest::newRow("a blank before") << " /hi" << QVariant();
    QTest::newRow("a tab is not a blank") << "/a\tb" << QVariant(QStringLiteral("a\tb"));
    // The slash counts towards the limit of 24: 1 + 23 letters still trigger, and 1 + 24 in the
    // next row do not.
    QTest::newRow("24 graphemes") << "/" + QString(23, u'x') << QVariant(QString(23, u'x'));
    QTest::newRow("25 graphemes") << "/" + QString(24, u'x') << QVariant();
    // The emoji replaces one x but takes two UTF-16 units, so the draft is 25 units long and 24
    // graphemes. A limit checked with QString::size() would refuse it.
    QTest::newRow("emoji count once") << "/" + QString(23, u'x').replace(0, 1, QStringLiteral("\U0001F44D"))
                                      << QVariant(QString(23, u'x').replace(0, 1, QStringLiteral("\U0001F44D")));
    QTest::newRow("no slash") << "hi" << QVariant();
  }
  void savedReplyTrigger() {
    QFETCH(QString, draft);
    QFETCH(QVariant, query);
    const QVariant got = ComposerKeys::savedReplyQuery(draft);
    // Validity is compared first because an invalid QVariant also turns into an empty text, so
    // comparing texts alone could not tell "/" from "hi".
    QCOMPARE(got.isValid(), query.isValid());
    if (query.isValid())
      QCOMPARE(got.toString(), query.toString());
  }

  // The image is scaled down to fit 320 by 320, never up, and each side is then raised to at least
  // 120 wide and 90 high. For 4000x3000 the scale is 0.08, which gives 320x240.
  void photoBox_data() {
    QTest::addColumn<QSizeF>("image");
    QTest::addColumn<QSizeF>("box");
    QTest::newRow("4000x3000") << QSizeF(4000, 3000) << QSizeF(320, 240);
    QTest::newRow("640x480") << QSizeF(640, 480) << QSizeF(320, 240);
    QTest::newRow("1000x1000") << QSizeF(1000, 1000) << QSizeF(320, 320);
    QTest::newRow("100x50") << QSizeF(100, 50) << QSizeF(120, 90);
    QTest::newRow("2000x100") << QSizeF(2000, 100) << QSizeF(320, 90);
    // The scale is 320 / 1000, so the width becomes 16 and is raised to 120. The box then no
    // longer has the image's proportions.
    QTest::newRow("50x1000") << QSizeF(50, 1000) << QSizeF(120, 320);
    QTest::newRow("241x1") << QSizeF(241, 1) << QSizeF(241, 90);
    // A width of 0 gives no proportion to scale by, so a fixed box of 240x180 is used instead of
    // the smallest one.
    QTest::newRow("width 0") << QSizeF(0, 100) << QSizeF(240, 180);
    QTest::newRow("half rounds away from zero") << QSizeF(641, 320) << QSizeF(320, 160); // 159.75 -> 160
    // Rounding a tie to the even number would give 160, so this row fixes the direction in which
    // an exact half goes.
    QTest::newRow("exact half") << QSizeF(640, 321) << QSizeF(320, 161);                 // 160.5 -> 161
  }
  void photoBox() {
    QFETCH(QSizeF, image);
    QFETCH(QSizeF, box);
    QCOMPARE(ChatGeometry::fit(image.width(), image.height()), box);
  }

  // Outgoing rows at the trailing edge, incoming at the leading edge of the interface.
  void bubbleSide_data() {
    QTest::addColumn<bool>("outgoing");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<bool>("right");
    QTest::newRow("outgoing, left to right") << true << false << true;
    QTest::newRow("incoming, left to right") << false << false << false;
    QTest::newRow("outgoing, right to left") << true << true << false;
    QTest::newRow("incoming, right to left") << false << true << true;
  }
  // The bubble is at the right exactly when one of the two flags is set and the other is not; both
  // set or both clear put it at the left.
  void bubbleSide() {
    QFETCH(bool, outgoing);
    QFETCH(bool, rightToLeft);
    QFETCH(bool, right);
    QCOMPARE(ChatGeometry::bubbleAtRight(outgoing, rightToLeft), right);
  }

  // "side" is the panel beside the thread, "over" the one floating on it. Beside needs a width of
  // 700 and takes its room from the thread: 700 - 280 = 420. A floating panel leaves the thread
  // its full width, and its own width in these rows fits the column less 40, at most 300: 300
  // gives 260 and 340 gives 300.
  void detailsPlace_data() {
    QTest::addColumn<double>("width");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("floating");
    QTest::addColumn<bool>("side");
    QTest::addColumn<bool>("over");
    QTest::addColumn<double>("panel");
    QTest::addColumn<double>("header");
    QTest::newRow("699 open") << 699.0 << true << false << false << false << 280.0 << 699.0;
    QTest::newRow("700 open") << 700.0 << true << false << true << false << 280.0 << 420.0;
    QTest::newRow("960 open") << 960.0 << true << false << true << false << 300.0 << 660.0;
    // Asked to float at 800, with the side panel closed, the column shows neither panel and the
    // thread keeps all 800.
    QTest::newRow("wide never floats") << 800.0 << false << true << false << false << 280.0 << 800.0;
    QTest::newRow("narrow never beside") << 600.0 << true << true << false << true << 300.0 << 600.0;
    QTest::newRow("300 floating") << 300.0 << false << true << false << true << 260.0 << 300.0;
    QTest::newRow("340 floating") << 340.0 << false << true << false << true << 300.0 << 340.0;
  }
  void detailsPlace() {
    QFETCH(double, width);
    QFETCH(bool, open);
    QFETCH(bool, floating);
    QFETCH(bool, side);
    QFETCH(bool, over);
    QFETCH(double, panel);
    QFETCH(double, header);
    const ChatGeometry::Column c = ChatGeometry::column(width, open, floating);
    QCOMPARE(c.sidePanel, side);
    QCOMPARE(c.floatingPanel, over);
    // Checks the width that belongs to the place taken. When neither panel shows, the side panel's
    // width is still compared, as in the row at 699 that expects 280.
    QCOMPARE(over ? c.floatingWidth : c.sidePanelWidth, panel);
    QCOMPARE(c.threadWidth, header);
  }

  void inboxSearch() {
    ConversationListModel all;
    InboxSearchModel results;
    // Attached before the source is set, so the tester checks the signals and indexes of the
    // results through every later change, and its findings count as failures of this test.
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
    results.setSourceModel(&all);
    all.apply({conversation("a", "Maryam Rahimi", "Where is my order?", "maryam@example.com"),
               conversation("b", "Emre", "Teşekkürler"), conversation("c", "Sara", "Invoice  \n attached")});
    QCOMPARE(results.count(), 3);
    QSignalSpy counted(&results, &InboxSearchModel::countChanged);
    // The blanks around the key are dropped and case is ignored, and the email is searched along
    // with the name and the preview.
    results.setSearch(QStringLiteral(" \tMARYAM@EXAMPLE"));
    QCOMPARE(results.ids(), QStringList{"a"});
    results.setSearch(QStringLiteral("order"));
    QCOMPARE(results.ids(), QStringList{"a"});
    results.setSearch(QStringLiteral("invoice attached")); // the preview's blanks are collapsed
    QCOMPARE(results.ids(), QStringList{"c"});
    results.setSearch(QStringLiteral("nothing"));
    QCOMPARE(results.count(), 0);
    // A key of blanks alone counts as no search, so all three conversations come back.
    results.setSearch(QStringLiteral("  "));
    QCOMPARE(results.count(), 3);
    // The count goes from 3 to 1, then to 0, then back to 3, which makes three changes at least.
    // Going from "a" to "c" keeps it at 1, so the test sets only a lower bound.
    QVERIFY(counted.size() >= 3);
    // A changed row is searched by its new text.
    results.setSearch(QStringLiteral("refund"));
    QCOMPARE(results.count(), 0);
    // The search text stays "refund" here; only the list changes, and row "a" has to come into the
    // results without another key.
    all.apply({conversation("a", "Maryam Rahimi", "Where is my refund?"), conversation("b", "Emre", "Teşekkürler"),
               conversation("c", "Sara", "Invoice")});
    QCOMPARE(results.ids(), QStringList{"a"});
    QCOMPARE(results.indexOf(QStringLiteral("a")), 0);
    // The index is a place in the results, so a conversation that is in the list but filtered out
    // gives -1.
    QCOMPARE(results.indexOf(QStringLiteral("b")), -1);
  }

  // A key that drops rows in several runs tells the ids and the count once.
  void inboxSearchTellsOncePerKey() {
    ConversationListModel all;
    InboxSearchModel results;
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
    results.setSourceModel(&all);
    // Matching and other rows alternate, so "b" and "d" cannot be removed as one range.
    all.apply({conversation("a", "Ali", "tea"), conversation("b", "Bahar", "coffee"), conversation("c", "Can", "tea"),
               conversation("d", "Deniz", "coffee"), conversation("e", "Ece", "tea")});
    QSignalSpy counted(&results, &InboxSearchModel::countChanged);
    QSignalSpy listed(&results, &InboxSearchModel::idsChanged);
    QSignalSpy removed(&results, &QAbstractItemModel::rowsRemoved);
    results.setSearch(QStringLiteral("tea"));
    QCOMPARE(results.ids(), (QStringList{"a", "c", "e"}));
    // Two runs are removed, "b" and "d", with a signal for each as Qt models require, while the
    // count and the ids are told once, after both. A listener to them would otherwise react to a
    // half-filtered list.
    QCOMPARE(removed.size(), 2);
    QCOMPARE(counted.size(), 1);
    QCOMPARE(listed.size(), 1);
    results.setSearch(QString());
    QCOMPARE(results.count(), 5);
    // The spies add up over the test: one signal for the filtering and one for clearing it, though
    // the two rows come back in separate places.
    QCOMPARE(counted.size(), 2);
    QCOMPARE(listed.size(), 2);
  }

  // A key that leaves the same rows showing tells neither the ids nor the count.
  void inboxSearchKeepingTheRowsIsQuiet() {
    ConversationListModel all;
    InboxSearchModel results;
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
    results.setSourceModel(&all);
    all.apply({conversation("a", "Ali", "number 12"), conversation("b", "Bahar", "number 3"),
               conversation("c", "Can", "number 120")});
    QSignalSpy counted(&results, &InboxSearchModel::countChanged);
    QSignalSpy listed(&results, &InboxSearchModel::idsChanged);
    // All three texts contain each of these keys, and the blank at the end of the last one is
    // dropped, so no row leaves and neither signal may come.
    for (const char* key : {"n", "nu", "num", "number", "number "})
      results.setSearch(QString::fromLatin1(key));
    QCOMPARE(results.count(), 3);
    QCOMPARE(listed.size(), 0);
    QCOMPARE(counted.size(), 0);
    // Both 12 and 120 contain "number 1", so only "b" goes, which is the one change told. The
    // longer "number 12" below still matches both and stays quiet.
    results.setSearch(QStringLiteral("number 1"));
    QCOMPARE(results.ids(), (QStringList{"a", "c"}));
    QCOMPARE(listed.size(), 1);
    results.setSearch(QStringLiteral("number 12"));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(counted.size(), 1);
  }

  // The rows shown stay right and in the list's order when the list changes between keys:
  // rows that come, go, move or change their text.
  void inboxSearchFollowsTheList_data() {
    QTest::addColumn<QList<Conversation>>("next");
    QTest::addColumn<QStringList>("shown");
    // The test starts from "a", "b" and "c" as written here; "d" is new to the list. Only "b"
    // lacks the searched text, until a row gives it another one.
    const Conversation a = conversation("a", "Ali", "tea"), b = conversation("b", "Bahar", "coffee"),
                       c = conversation("c", "Can", "tea"), d = conversation("d", "Deniz", "green tea");
    QTest::newRow("a row comes first") << QList<Conversation>{d, a, b, c} << QStringList{"d", "a", "c"};
    QTest::newRow("a row goes") << QList<Conversation>{b, c} << QStringList{"c"};
    QTest::newRow("rows move") << QList<Conversation>{c, b, a} << QStringList{"c", "a"};
    QTest::newRow("a text changes") << QList<Conversation>{a, conversation("b", "Bahar", "iced tea"),
                                                           conversation("c", "Can", "milk")}
                                    << QStringList{"a", "b"};
    // Everything at once: "a" goes, "c" moves to the front with a new text, "d" comes in, and "b"
    // stays but does not match.
    QTest::newRow("all of it") << QList<Conversation>{conversation("c", "Can", "mint tea"), d, b}
                               << QStringList{"c", "d"};
  }
  void inboxSearchFollowsTheList() {
    QFETCH(QList<Conversation>, next);
    QFETCH(QStringList, shown);
    ConversationListModel all;
    InboxSearchModel results;
    QAbstractItemModelTester tester(&results, QAbstractItemModelTester::FailureReportingMode::QtTest);
    results.setSourceModel(&all);
    all.apply({conversation("a", "Ali", "tea"), conversation("b", "Bahar", "coffee"), conversation("c", "Can", "tea")});
    // A search is already on before the list changes, so the next key starts from earlier results.
    // Anything kept from them, such as row numbers or texts, would be out of date if the change
    // did not renew it.
    results.setSearch(QStringLiteral("t"));
    QCOMPARE(results.ids(), (QStringList{"a", "c"}));
    all.apply(next);
    // The key after the change, and the same rows whether the key narrows or widens the search.
    for (const QString& key : {QStringLiteral("te"), QStringLiteral("tea"), QStringLiteral("te")}) {
      results.setSearch(key);
      QCOMPARE(results.ids(), shown);
      // Reads the rows one by one through idAt() as well, so ids(), the rows and indexOf() must
      // all agree on the same order.
      QStringList rows;
      for (int row = 0; row < results.rowCount(); ++row)
        rows << results.idAt(row);
      QCOMPARE(rows, shown);
      for (int row = 0; row < shown.size(); ++row)
        QCOMPARE(results.indexOf(shown.at(row)), row);
    }
    // Clearing the search must show the whole new list, with the rows that were hidden while it
    // changed.
    results.setSearch(QString());
    QCOMPARE(results.count(), int(next.size()));
  }

  // A badge shows the number up to 99 and "99+" from 100 on. InboxText::count() has no such limit,
  // so 150 stays 150.
  void counts_data() {
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("badge");
    QTest::newRow("1") << qint64(1) << "1";
    QTest::newRow("99") << qint64(99) << "99";
    QTest::newRow("100") << qint64(100) << "99+";
    QTest::newRow("250") << qint64(250) << "99+";
  }
  void counts() {
    QFETCH(qint64, n);
    QFETCH(QString, badge);
    QCOMPARE(InboxText::badge(n), badge);
    QCOMPARE(InboxText::count(150), QStringLiteral("150"));
  }

  // Parts of a second are cut off, not rounded: 65.7 becomes 65, shown as 1:05. Seconds have two
  // digits, minutes no leading zero.
  void recordingTime_data() {
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0.0 << "0:00";
    QTest::newRow("1") << 1.0 << "0:01";
    QTest::newRow("65.7") << 65.7 << "1:05";
    QTest::newRow("300") << 300.0 << "5:00";
  }
  void recordingTime() {
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(ChatText::recordingTime(seconds), text);
  }

  void texts() {
    // Empty texts and invalid values are left out together with their separator, so two parts of
    // four leave a single dot between them.
    QCOMPARE(ChatText::joinDot({QStringLiteral("a@b.c"), QString(), QVariant(), QStringLiteral("Sara")}),
             QStringLiteral("a@b.c \u00B7 Sara"));
    QCOMPARE(ChatText::place(QStringLiteral("Tehran"), QStringLiteral("Iran")), QStringLiteral("Tehran, Iran"));
    QCOMPARE(ChatText::place(QVariant(), QStringLiteral("Iran")), QStringLiteral("Iran"));
    QCOMPARE(ChatText::place(QString(), QVariant()), QString());
    QCOMPARE(ChatText::firstSeen(QVariant()), QStringLiteral("\u2014"));
    // Each letter becomes a regional indicator symbol, counted from U+1F1E6 for A: T is 19
    // further, U+1F1F9, and R is 17 further, U+1F1F7. A code of three letters gives an empty text.
    QCOMPARE(ChatText::flag(QStringLiteral("TR")), QStringLiteral("\U0001F1F9\U0001F1F7"));
    QCOMPARE(ChatText::flag(QStringLiteral("TUR")), QString());
  }

  // The members are asked for once the conversation's record is in, and again for each
  // conversation the list is given after.
  void membersWaitForTheRecord() {
    // Declared before the chats because the loader holds a reference to it and has to find it
    // alive whenever it is called.
    int asked = 0;
    ChatInputs inputs;
    // The outer lambda is a plain function that counts the call and returns the task of an inner
    // coroutine. The inner lambda captures nothing, so it does not matter that its temporary
    // object is gone before the task ends.
    inputs.members = [&asked]() -> QCoro::Task<QList<WorkspaceMember>> {
      ++asked;
      return []() -> QCoro::Task<QList<WorkspaceMember>> {
        co_return QList<WorkspaceMember>{member(QStringLiteral("u-1"), QStringLiteral("Ann"))};
      }();
    };
    // Made without a record, so the load() below has to wait. Handling the events before the check
    // gives a request that was wrongly queued the chance to show.
    auto chat = ChatModel::make(inputs, QStringLiteral("c-1"), std::nullopt, {});
    MemberList list;
    list.setChat(chat.get());
    list.load();
    QCoreApplication::processEvents();
    QCOMPARE(asked, 0);
    chat->update(conversation(QStringLiteral("c-1"), QStringLiteral("Ann"), QStringLiteral("hi")));
    // The answer may come through the event loop, so the test waits for the list to fill and only
    // then checks that one request was enough.
    QVERIFY(QTest::qWaitFor([&] { return list.count() == 1; }));
    QCOMPARE(asked, 1);
    chat->update(conversation(QStringLiteral("c-1"), QStringLiteral("Ann B."), QStringLiteral("hi")));
    QCoreApplication::processEvents();
    QCOMPARE(asked, 1); // a newer record asks nothing again
    auto other = ChatModel::make(inputs, QStringLiteral("c-2"),
                                 conversation(QStringLiteral("c-2"), QStringLiteral("Bo"), QStringLiteral("yo")), {});
    // This chat has its record from the start, so setting it is enough to ask again; the test
    // makes no second call to load().
    list.setChat(other.get());
    QVERIFY(QTest::qWaitFor([&] { return asked == 2; }));
  }

  // The entry for nobody comes first, then the user's own, then the others in the order of the
  // list, without the suspended member. With no own id given, "u-me" stays in its place between
  // the other two.
  void assigneeChoices() {
    MemberList list;
    list.setMembers({member(QStringLiteral("u-1"), QStringLiteral("Ali")), member(QStringLiteral("u-me"), QString()),
                     member(QStringLiteral("u-2"), QStringLiteral("Old"), true),
                     member(QStringLiteral("u-3"), QStringLiteral("Bita"))});
    const QVariantList choices =
        list.assigneeChoices(QStringLiteral("u-me"), QString(), QStringLiteral("Unassigned"), QStringLiteral("you"));
    QCOMPARE(ids(choices), (QStringList{"__nobody__", "u-me", "u-1", "u-3"}));
    // This member has no profile, so the user id stands in for the name, with the given word for
    // the user in brackets.
    QCOMPARE(choices.at(1).toMap().value(QStringLiteral("title")).toString(), QStringLiteral("u-me (you)"));
    QCOMPARE(ids(list.assigneeChoices(QString(), QString(), {}, {})),
             (QStringList{"__nobody__", "u-1", "u-me", "u-3"}));
    QCOMPARE(list.candidates().size(), 3);
    // A suspended assignee still shows by name in the field.
    const QVariantMap leading = list.assigneeChoice(QStringLiteral("u-2"), QStringLiteral("u-me"), {}).toMap();
    QCOMPARE(leading.value(QStringLiteral("person")).toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("Old"));
    // No assignee gives an invalid value, unlike an id that no member has: for "u-9" the name is
    // left empty and the id is not shown in its place.
    QVERIFY(!list.assigneeChoice(QVariant(), QStringLiteral("u-me"), {}).isValid());
    const QVariantMap unknown = list.assigneeChoice(QStringLiteral("u-9"), QStringLiteral("u-me"), {}).toMap();
    QCOMPARE(unknown.value(QStringLiteral("person")).toMap().value(QStringLiteral("name")).toString(), QString());
  }
};

// Supplies main() with the application object, which processEvents() and qWaitFor() in the member
// test depend on.
QTEST_MAIN(ConversationViewRulesTest)
#include "tst_conversation_view_rules.moc"
