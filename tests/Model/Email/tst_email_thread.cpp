/*
 * Drives an EmailModel against a simulated mail server and checks what the list, the open thread
 * and the reply show while marks and loads succeed or fail. Most tests follow one path: a call on
 * the model changes the row at once, the request goes out later, and qWaitFor runs the event loop
 * until the row, the simulator's data, the journal or the log shows the outcome. Checks placed
 * directly after a call, without a wait, therefore prove that the change was immediate. Faults set
 * with fail have to be in place before the call whose request they should hit.
 */
#include "EmailHarness.h"

#include <QSignalSpy>

#include <ctime>

using namespace emailtest;

namespace {
// Joins the bare addresses and drops display names, so expected values are written as "a@x,b@x"
// and an empty string stands for no recipients.
QString emails(const QList<EmailAddress>& addresses) {
  QStringList out;
  for (const EmailAddress& a : addresses)
    out.append(a.email);
  return out.join(u',');
}
} // namespace

// Opening threads and marking them read, the reply rules on the simulator's threads, the
// reply kept per thread, and the star and read marks with their roll-back.
class EmailThreadTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  EmailModel& model() { return *h->model; }

  // Selecting only schedules the load, so this waits until the detail has arrived and loading has
  // ended. The id is compared as well, because a test may open a second thread while the detail of
  // the first is still held.
  void open(const QString& id) {
    model().select(id);
    QVERIFY(QTest::qWaitFor(
        [this, id] {
          return model().reader()->hasDetail() && model().reader()->detail()->thread &&
                 model().reader()->detail()->thread->id == id && !model().reader()->loading();
        },
        5000));
    testing::settle();
  }

private slots:
  // Runs once before the tests. The forwarded block prints a local date and time, so the zone is
  // fixed to keep the expected text the same on every machine; tzset makes the C library take up
  // the changed variable.
  void initTestCase() {
    qputenv("TZ", "UTC");
    tzset();
  }
  // Runs before every test function and every data row. The tests count on this starting state,
  // such as three unread threads and a starred et-1001.
  void init() {
    h = std::make_unique<Harness>();
    h->started();
  }
  // Destroys the old Harness before the next init. Otherwise two would exist for a moment, since
  // assigning to the pointer frees the old object only after make_unique has built the new one.
  void cleanup() { h.reset(); }

  // Follows one opening step by step: the id is set at once, the load begins and ends, then the
  // read mark reaches the row, the open thread and the unread count, which drops from 3 to 2.
  void openingMarksRead() {
    QCOMPARE(model().list()->unreadCount(), 3);
    model().select(QStringLiteral("et-1001"));
    QCOMPARE(model().reader()->selectedIdText(), QStringLiteral("et-1001"));
    QVERIFY(!model().reader()->hasDetail());
    QVERIFY(!model().reader()->loading()); // the load starts on the next turn
    QVERIFY(QTest::qWaitFor([this] { return model().reader()->loading(); }, 2000));
    QVERIFY(QTest::qWaitFor([this] { return !model().reader()->loading(); }, 5000));
    QCOMPARE(model().reader()->detail()->messages->size(), 3);
    QVERIFY(QTest::qWaitFor([this] { return h->row(QStringLiteral("et-1001"))->isRead == true; }, 5000));
    QCOMPARE(model().reader()->detail()->thread->isRead, true);
    QCOMPARE(model().list()->unreadCount(), 2);
    // The row is marked before the server has confirmed it, so the simulator's own copy needs a
    // separate wait.
    QVERIFY(
        QTest::qWaitFor([this] { return h->simThread(QStringLiteral("et-1001")).value("is_read").toBool(); }, 5000));
    QVERIFY(!model().reader()->page().isEmpty());
  }

  // Selecting the open thread again must not reload it, and an empty id must not close it. Either
  // one would add a journal entry or lose the draft or the detail.
  void selectingTheSameOrNothingChangesNothing() {
    open(QStringLiteral("et-1002"));
    model().reply()->setText(QStringLiteral("draft"));
    // Drops the requests made by open, so that whatever the journal holds later comes from the two
    // repeated selections.
    h->sim().clearJournal();
    model().select(QStringLiteral("et-1002"));
    model().select(QString());
    testing::settle(10);
    QVERIFY(h->sim().journal().isEmpty());
    QCOMPARE(model().reply()->text(), QStringLiteral("draft"));
    QVERIFY(model().reader()->hasDetail());
  }

  // Relies on et-1002 being read already in the simulator's data; opening it loads the detail but
  // posts no mark.
  void aReadThreadIsNotMarkedAgain() {
    open(QStringLiteral("et-1002"));
    QCOMPARE(h->requests(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/ws-demo/threads/et-1002/read")), 0);
  }

  // The fault comes before open because opening itself sends the mark.
  void aRefusedReadMarkOnOpeningIsPutBack() {
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/read"), 500);
    open(QStringLiteral("et-1003"));
    // The row is unread to begin with, so without this wait the next check could pass before a
    // mark had even been tried.
    QVERIFY(QTest::qWaitFor(
        [this] {
          return h->requests(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/ws-demo/threads/")) == 1;
        },
        5000));
    QVERIFY(QTest::qWaitFor([this] { return h->row(QStringLiteral("et-1003"))->isRead == false; }, 5000));
    QCOMPARE(model().reader()->detail()->thread->isRead, false);
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email read: ApiError(server, status: 500")));
  }

  void aFailedLoadShowsItsText() {
    h->fail(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads/:id"), 404);
    model().select(QStringLiteral("et-1001"));
    // Only the error text is waited for. The checks after it don't wait, so loading must already
    // be over when the text appears.
    QVERIFY(QTest::qWaitFor([this] { return !model().reader()->errorText().isEmpty(); }, 5000));
    QVERIFY(!model().reader()->loading());
    QVERIFY(!model().reader()->hasDetail());
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email thread: ApiError(server, status: 404")));
  }

  // Each row names a simulator thread, a mode and the expected result; an empty "to" or "cc" means
  // nobody is proposed.
  void replyRulesOnRealThreads_data() {
    QTest::addColumn<QString>("thread");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("subject");
    QTest::newRow("reply to a customer") << "et-1001" << int(ReplyMode::reply) << "nadia.rahimi@example.com"
                                         << ""
                                         << "Re: Order #5531 — where is my parcel?";
    QTest::newRow("reply to all: the mailbox itself is left out")
        << "et-1001" << int(ReplyMode::replyAll) << "nadia.rahimi@example.com"
        << "omid.rahimi@example.com"
        << "Re: Order #5531 — where is my parcel?";
    QTest::newRow("reply after our own messages: the last customer")
        << "et-1006" << int(ReplyMode::reply) << "emre@atolye.example"
        << ""
        << "Re: Wholesale prices";
    QTest::newRow("reply to all after our own message: its recipients")
        << "et-1006" << int(ReplyMode::replyAll) << "emre@atolye.example"
        << "muhasebe@atolye.example"
        << "Re: Wholesale prices";
    // The thread's subject already starts with "Re:". The two reply rows above keep it as it is,
    // while forwarding puts its own prefix in front of it.
    QTest::newRow("forward") << "et-1006" << int(ReplyMode::forward) << ""
                             << ""
                             << "Fwd: Re: Wholesale prices";
  }

  // Goes through the model, so the own address and the thread detail come from its state and not
  // from arguments. The thread must be open before the rules are asked.
  void replyRulesOnRealThreads() {
    QFETCH(QString, thread);
    QFETCH(int, mode);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, subject);
    open(thread);
    const ReplyRules::Recipients r = model().replyRecipients(ReplyMode(mode));
    QCOMPARE(emails(r.to), to);
    QCOMPARE(emails(r.cc), cc);
    QCOMPARE(model().subject(ReplyMode(mode)), subject);
  }

  // Only one of the thread's three messages is quoted. From keeps name and address, while To shows
  // the bare address. Month and day have no leading zero, and the time is in the zone set by
  // initTestCase.
  void forwardedBlockOfARealThread() {
    open(QStringLiteral("et-1001"));
    QCOMPARE(
        model().forwardedText(),
        QStringLiteral("\n\n---------- Forwarded message ----------\nFrom: Nadia Rahimi <nadia.rahimi@example.com>\n"
                       "Date: 1/9/26 16:05\nSubject: Order #5531 — where is my parcel?\nTo: "
                       "support@demo-shop.vantik.test\n\nIt's Friday and still nothing. Can you check again? "
                       "The invoice is attached."));
  }

  // A linked mailbox gives the own address. With none linked, the user's email is taken, and the
  // capitals in the input show that it comes back in lower case.
  void theOwnAddressFallsBackToTheUser() {
    QCOMPARE(model().myAddress(), kMailbox);
    h->unlinkMailbox();
    EmailInputs other = h->inputs();
    other.userEmail = QStringLiteral("Owner@Demo.Vantik.Test");
    auto fresh = std::make_unique<EmailModel>();
    fresh->setInputs(other);
    QCOMPARE(fresh->myAddress(), QStringLiteral("owner@demo.vantik.test"));
  }

  // Text and mode are kept together per thread. A thread without a reply in progress starts empty
  // in reply mode, and leaving a half-written reply raises no notice.
  void theReplyInProgressStaysWithItsThread() {
    open(QStringLiteral("et-1001"));
    model().reply()->setText(QStringLiteral("Half-written answer"));
    model().reply()->setMode(ReplyMode::forward);
    open(QStringLiteral("et-1002"));
    QCOMPARE(model().reply()->text(), QString());
    QCOMPARE(model().reply()->mode(), ReplyMode::reply);
    QVERIFY(!model().notice().shown());
    open(QStringLiteral("et-1001"));
    QCOMPARE(model().reply()->text(), QStringLiteral("Half-written answer"));
    QCOMPARE(model().reply()->mode(), ReplyMode::forward);
  }

  void starIsToggledAtOnceAndPutBackWhenRefused() {
    QCOMPARE(h->row(QStringLiteral("et-1001"))->isStarred, true);
    model().toggleStar(QStringLiteral("et-1001"));
    QCOMPARE(h->row(QStringLiteral("et-1001"))->isStarred, false);
    // The default of true matters: a missing is_starred would otherwise read as false and end the
    // wait without the server having stored the change.
    QVERIFY(QTest::qWaitFor(
        [this] { return !h->simThread(QStringLiteral("et-1001")).value("is_starred").toBool(true); }, 5000));
    // Set only after the first toggle has reached the simulator, or that request could be refused
    // too.
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/star"), 500);
    model().toggleStar(QStringLiteral("et-1002"));
    QCOMPARE(h->row(QStringLiteral("et-1002"))->isStarred, true);
    QVERIFY(QTest::qWaitFor([this] { return h->row(QStringLiteral("et-1002"))->isStarred == false; }, 5000));
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email star: ApiError(server, status: 500")));
  }

  // isStarred is optional, and a missing value is toggled like false. After the refusal the row
  // holds an explicit false, not the empty value it had before.
  void aMissingStarRolledBackBecomesFalse() {
    // This is a copy, so the changed array has to be assigned back to the simulator. The first
    // element must be et-1001, the row checked below.
    QJsonArray all = h->sim().array(QStringLiteral("email_threads"));
    QJsonObject t = all[0].toObject();
    t.remove(QStringLiteral("is_starred"));
    all[0] = t;
    h->sim().data(QStringLiteral("email_threads")) = all;
    model().refresh();
    QVERIFY(QTest::qWaitFor([this] { return !h->row(QStringLiteral("et-1001"))->isStarred.has_value(); }, 5000));
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/star"), 500);
    model().toggleStar(QStringLiteral("et-1001"));
    QCOMPARE(h->row(QStringLiteral("et-1001"))->isStarred, true);
    QVERIFY(QTest::qWaitFor(
        [this] {
          // The has_value test on the left has to come first, because reading an empty optional is
          // undefined.
          return h->row(QStringLiteral("et-1001"))->isStarred.has_value() &&
                 *h->row(QStringLiteral("et-1001"))->isStarred == false;
        },
        5000));
  }

  // In this folder a row belongs only while it is starred. It must still be listed directly after
  // the toggle and may go only later; et-1001 is the sole row, so the list ends empty.
  void unstarringInTheStarredFolderRemovesTheRowOnceConfirmed() {
    model().list()->setFolderRaw(QStringLiteral("starred"));
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    QCOMPARE(h->ids(), QStringList{"et-1001"});
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/star"), 0, 200, 1);
    model().toggleStar(QStringLiteral("et-1001"));
    QCOMPARE(h->ids(), QStringList{"et-1001"});
    QVERIFY(QTest::qWaitFor([this] { return h->ids().isEmpty(); }, 5000));
  }

  // The second toggle has to start from the row as the first one left it, not from the server's
  // state. et-1002 begins unstarred, so the requests carry true, then false; working from the
  // server's value could send true twice.
  void twoQuickTogglesSendOppositeValues() {
    model().toggleStar(QStringLiteral("et-1002"));
    model().toggleStar(QStringLiteral("et-1002"));
    QCOMPARE(h->row(QStringLiteral("et-1002"))->isStarred, false);
    QVERIFY(QTest::qWaitFor(
        [this] {
          return h->requests(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/ws-demo/threads/et-1002/star")) ==
                 2;
        },
        5000));
    // Both entries must have arrived before they are indexed, which the wait above ensures.
    const QList<sim::JournalEntry> sent =
        h->sim().journalFor(QStringLiteral("/api/email-inbox/ws-demo/threads/et-1002/star"));
    QCOMPARE(sent[0].json().toObject().value("starred").toBool(), true);
    QCOMPARE(sent[1].json().toObject().value("starred").toBool(), false);
  }

  // Closing happens at once and is not undone: when the server refuses, the row goes back to read
  // but the thread stays closed. Its draft survives and returns on the next opening.
  void markingTheOpenThreadUnreadClosesIt() {
    open(QStringLiteral("et-1002"));
    model().reply()->setText(QStringLiteral("keep me"));
    // Marking unread posts to the same read address as marking read, so this fault applies to it.
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/threads/:id/read"), 500);
    model().setRead(QStringLiteral("et-1002"), false);
    QVERIFY(!model().reader()->selectedId());
    QVERIFY(!model().reader()->hasDetail());
    QCOMPARE(h->row(QStringLiteral("et-1002"))->isRead, false);
    QVERIFY(QTest::qWaitFor([this] { return h->row(QStringLiteral("et-1002"))->isRead == true; }, 5000));
    QVERIFY(!model().reader()->selectedId()); // not reopened
    open(QStringLiteral("et-1002"));
    QCOMPARE(model().reply()->text(), QStringLiteral("keep me"));
  }

  void markingAnotherThreadUnreadLeavesTheOpenOne() {
    open(QStringLiteral("et-1002"));
    model().setRead(QStringLiteral("et-1004"), false);
    QCOMPARE(model().reader()->selectedIdText(), QStringLiteral("et-1002"));
    QVERIFY(model().reader()->hasDetail());
    QCOMPARE(h->row(QStringLiteral("et-1004"))->isRead, false);
  }

  // Unlike unstarring in the starred folder, marking read leaves the row in the list. The check
  // comes after the server has the mark, so that a removal on confirmation would be noticed.
  void markingReadInTheUnreadFolderKeepsTheRow() {
    model().list()->setFolderRaw(QStringLiteral("unread"));
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    model().setRead(QStringLiteral("et-1005"), true);
    QVERIFY(
        QTest::qWaitFor([this] { return h->simThread(QStringLiteral("et-1005")).value("is_read").toBool(); }, 5000));
    testing::settle();
    QVERIFY(h->ids().contains(QStringLiteral("et-1005")));
  }

  void theOpenThreadAndItsRowShowTheSameMark() {
    open(QStringLiteral("et-1006"));
    // Created after open, so the signals of the load are not counted and one toggle must give
    // exactly one.
    QSignalSpy detailChanges(model().reader(), &EmailReader::detailChanged);
    model().toggleStar(QStringLiteral("et-1006"));
    QCOMPARE(h->row(QStringLiteral("et-1006"))->isStarred, true);
    QCOMPARE(model().reader()->detail()->thread->isStarred, true);
    QCOMPARE(detailChanges.size(), 1);
    QCOMPARE(model().reader()->selected()->isStarred, true);
  }

  // The reader's page notifies: when the thread's detail comes, when the appearance changes
  // (and only then), and when a mark changes the open thread.
  void theOpenPageNotifies() {
    EmailReader& reader = *model().reader();
    // Created before open to catch the signal that comes with the detail. That part asks only for
    // at least one signal; exact counts start after the clear below.
    QSignalSpy pages(&reader, &EmailReader::pageChanged);
    open(QStringLiteral("et-1006"));
    QVERIFY(!pages.isEmpty());
    const QString light = reader.page();
    QVERIFY(!light.isEmpty());
    pages.clear();
    reader.setDark(true);
    QCOMPARE(pages.size(), 1);
    QVERIFY(reader.page() != light);
    // Setting the same appearance again must leave the count at 1, so the star below brings it to
    // 2.
    reader.setDark(true);
    QCOMPARE(pages.size(), 1);
    model().toggleStar(QStringLiteral("et-1006"));
    QCOMPARE(pages.size(), 2);
  }

  // Uses a second model without a workspace. The harness's own model opens and marks nothing here,
  // so a POST in the journal could only come from the calls below.
  void withoutAWorkspaceMarksDoNothing() {
    EmailInputs none = h->inputs();
    none.workspaceId.reset();
    auto fresh = std::make_unique<EmailModel>();
    fresh->setInputs(none);
    fresh->toggleStar(QStringLiteral("et-1001"));
    fresh->setRead(QStringLiteral("et-1001"), false);
    testing::settle();
    QCOMPARE(h->requests(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/")), 0);
  }
};

// Runs the tests under QCoreApplication, which gives qWaitFor its event loop without needing a
// display. The moc include has to follow because a class with Q_OBJECT is defined in this source
// file.
QTEST_GUILESS_MAIN(EmailThreadTest)
#include "tst_email_thread.moc"
