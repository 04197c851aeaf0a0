/*
 * Drives the mailbox list through the harness and checks rows, flags, notifications and the
 * requests sent. The merge and sort rules are tested as plain functions on small hand-made lists;
 * everything else goes through a model talking to the simulator. Most timing cases follow one
 * pattern: a fault holds an answer back, the test changes folder or stops the model meanwhile, and
 * the late answer must leave no trace. The harness is not started in init(), so each test can set
 * faults or edit data before the first load.
 */
#include "EmailHarness.h"

#include <QSignalSpy>

using namespace emailtest;

// Lets the lists serve as column types in merge_data, since QTest stores its columns as metatypes.
Q_DECLARE_METATYPE(QList<EmailThreadSummary>)

namespace {
// A thread with nothing but an id and a time; minute 50 is 00:50 on 1 January 2026, and no minute
// leaves it undated.
EmailThreadSummary summary(const char* id, std::optional<int> minute) {
  EmailThreadSummary t;
  t.id = QString::fromLatin1(id);
  if (minute)
    t.lastMessageAt = QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC).addSecs(*minute * 60);
  return t;
}

QString idsOf(const QList<EmailThreadSummary>& list) {
  QStringList out;
  for (const EmailThreadSummary& t : list)
    out.append(t.id);
  // Joined by spaces so that order and content are compared in one string; an empty list gives an
  // empty string.
  return out.join(u' ');
}
} // namespace

// The mailbox list against the simulator: the 60 s poll, the merge with older pages, paging,
// the debounced search, folders, the connection check and the road without a linked mailbox.
class EmailListTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  EmailModel& model() { return *h->model; }

private slots:
  // QTest runs this before each test and each data row, so changes to the simulator never reach
  // the next one.
  void init() { h = std::make_unique<Harness>(); }
  void cleanup() { h.reset(); }

  void merge_data() {
    QTest::addColumn<QList<EmailThreadSummary>>("current");
    QTest::addColumn<QList<EmailThreadSummary>>("fresh");
    QTest::addColumn<bool>("hasMore");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("kept");
    // Newest first, with minutes 50, 40, 30 and 20; the rows below are traced against these times.
    const QList<EmailThreadSummary> held{summary("a", 50), summary("b", 40), summary("c", 30), summary("d", 20)};
    // Without a further page the fresh page is the whole mailbox, so a, c and d are gone. The page
    // is given as b, x and comes out as x, b because the result is sorted by time.
    QTest::newRow("no further page: the fresh page replaces all")
        << held << QList<EmailThreadSummary>{summary("b", 45), summary("x", 60)} << false << "x b" << false;
    QTest::newRow("empty fresh page with a cursor empties the list")
        << held << QList<EmailThreadSummary>{} << true << "" << false;
    // The oldest fresh row is at minute 30. Held a (50) is newer than that yet absent from the
    // page, so it has left the mailbox; b is replaced by its fresh version; c (30) and d (20) may
    // belong to a later page and stay. The tie at 30 puts the fresh b before the held c.
    QTest::newRow("older rows kept, newer missing ones dropped, equal time kept")
        << held << QList<EmailThreadSummary>{summary("x", 60), summary("b", 30)} << true << "x b c d" << true;
    // Undated rows sort last, so a page ending in one reaches past every dated thread: a to d are
    // missing from it and dropped, while u may still follow y.
    QTest::newRow("an undated fresh row keeps only undated held rows")
        << (held + QList<EmailThreadSummary>{summary("u", std::nullopt)})
        << QList<EmailThreadSummary>{summary("x", 60), summary("y", std::nullopt)} << true << "x y u" << true;
  }

  void merge() {
    QFETCH(QList<EmailThreadSummary>, current);
    QFETCH(QList<EmailThreadSummary>, fresh);
    QFETCH(bool, hasMore);
    QFETCH(QString, expected);
    QFETCH(bool, kept);
    // The second value tells whether held rows were kept behind the fresh page, not whether
    // further pages exist.
    const auto [threads, keptOlder] = EmailModel::merge(current, fresh, hasMore);
    QCOMPARE(idsOf(threads), expected);
    QCOMPARE(keptOlder, kept);
  }

  void sortedNewestFirstUndatedLastStable() {
    const QList<EmailThreadSummary> in{summary("u1", std::nullopt), summary("a", 10), summary("b", 20),
                                       summary("a2", 10), summary("u2", std::nullopt)};
    // Equal times keep their given order, a before a2, and so do the two undated rows; an unstable
    // sort could swap them between polls.
    QCOMPARE(idsOf(EmailModel::sorted(in)), QStringLiteral("b a a2 u1 u2"));
  }

  void nothingWithoutInputs() {
    model().activate();
    // More than one poll interval passes, so neither the start nor the timer sends a request. The
    // model goes on loading, because no answer has come yet.
    testing::advance(h->time.clock, 61, 1);
    testing::settle();
    QVERIFY(h->sim().journal().isEmpty());
    QVERIFY(model().loading());
    QVERIFY(!model().connectionChecked());
  }

  void panesCountedByActivateAndDeactivate() {
    h->connect();
    model().activate();
    model().activate(); // a second pane shows the section
    QVERIFY(model().isStarted());
    // One of two panes has gone, so the loops must run on; only the second call ends them.
    model().deactivate();
    QVERIFY(model().isStarted() && model().active());
    model().deactivate();
    QVERIFY(!model().isStarted() && !model().active());
    model().deactivate(); // unbalanced: ignored
    // If the extra call had taken the count to -1, this one would bring it only to 0 and nothing
    // would start.
    model().activate();
    QVERIFY(model().isStarted());
    model().activate();
    model().stop(); // the page set goes: the loops end whatever the count
    QVERIFY(!model().isStarted() && !model().active());
    // Two panes were counted when stop() came; this call must start the loops again and not pass
    // for a third pane.
    model().activate();
    QVERIFY(model().isStarted());
  }

  void startLoadsTheFirstPageAndTheConnection() {
    h->started();
    // Newest first, as sorted by the model. Six threads fit into one page of 50, hence no older
    // page.
    QCOMPARE(h->ids(), (QStringList{"et-1001", "et-1005", "et-1003", "et-1002", "et-1004", "et-1006"}));
    QCOMPARE(model().mailboxAddress(), kMailbox);
    QCOMPARE(model().list()->unreadCount(), 3);
    QVERIFY(!model().list()->notConnected());
    QVERIFY(!model().list()->hasOlder());
    QVERIFY(model().list()->errorText().isEmpty());
    QCOMPARE(model()
                 .list()
                 ->rowList()
                 ->data(model().list()->rowList()->index(0), EmailThreadList::ParticipantsRole)
                 .toString(),
             QStringLiteral("Nadia Rahimi, Demo Shop"));
  }

  // The row's avatar takes the counterpart's name as it stands; the name line is trimmed of
  // spaces and tabs.
  void avatarNameIsUntrimmed_data() {
    QTest::addColumn<QString>("participants");
    QTest::addColumn<QString>("avatar");
    QTest::addColumn<QString>("shown");
    const QString shop = QStringLiteral(", Demo Shop <support@demo-shop.vantik.test>");
    QTest::newRow("tab after the name") << QStringLiteral("Nadia Rahimi\t <nadia.rahimi@example.com>") + shop
                                        << QStringLiteral("Nadia Rahimi\t") << QStringLiteral("Nadia Rahimi");
    QTest::newRow("no name") << QStringLiteral("nadia.rahimi@example.com") + shop
                             << QStringLiteral("nadia.rahimi@example.com")
                             << QStringLiteral("nadia.rahimi@example.com");
  }
  void avatarNameIsUntrimmed() {
    QFETCH(QString, participants);
    QFETCH(QString, avatar);
    QFETCH(QString, shown);
    // The change is made on a copy and written back before the first load, so the model sees these
    // participants from the start.
    QJsonArray threads = h->sim().array(QStringLiteral("email_threads"));
    for (qsizetype i = 0; i < threads.size(); ++i) {
      QJsonObject t = threads.at(i).toObject();
      if (t.value(QStringLiteral("id")).toString() != QLatin1String("et-1001"))
        continue;
      // A plain string of addresses takes the place of the participants the simulator holds for
      // this thread.
      t.insert(QStringLiteral("participants"), participants);
      threads.replace(i, t);
    }
    h->sim().data(QStringLiteral("email_threads")) = threads;
    h->started();
    const QModelIndex first = model().list()->rowList()->index(0);
    QCOMPARE(h->ids().first(), QStringLiteral("et-1001"));
    QCOMPARE(model().list()->rowList()->data(first, EmailThreadList::AvatarNameRole).toString(), avatar);
    QCOMPARE(model().list()->rowList()->data(first, EmailThreadList::CounterpartNameRole).toString(), shown);
  }

  void pollsEverySixtySeconds() {
    h->started();
    QCOMPARE(h->threadPolls(), 1);
    // The spies are set after the first load, whose own rows would otherwise be counted.
    QSignalSpy resets(model().list()->rowList(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(model().list()->rowList(), &QAbstractItemModel::rowsInserted);
    h->addThreads(1, QStringLiteral("new-"));
    QJsonArray all = h->sim().array(QStringLiteral("email_threads"));
    QJsonObject fresh = all.last().toObject();
    // addThreads dates its threads in 2025, which would put this one at the end; a message from
    // February 2026 makes it the newest, so it must come in as the first row.
    fresh[QStringLiteral("messages")] = QJsonArray{
        QJsonObject{{QStringLiteral("id"), QStringLiteral("n1")}, {QStringLiteral("sent_at"), "2026-02-01T00:00:00Z"}}};
    all[all.size() - 1] = fresh;
    h->sim().data(QStringLiteral("email_threads")) = all;
    testing::advance(h->time.clock, 59, 0.5);
    QCOMPARE(h->threadPolls(), 1);
    // 59 s have passed without a poll; this brings the sum to 60.5 s and crosses the interval
    // once.
    testing::advance(h->time.clock, 1.5, 0.5);
    QVERIFY(QTest::qWaitFor([this] { return h->ids().value(0) == QLatin1String("new-000"); }, 5000));
    QCOMPARE(h->threadPolls(), 2);
    // One insertion and no reset: a poll adds the new row to the list in place and leaves the
    // other rows standing.
    QCOMPARE(inserts.size(), 1);
    QCOMPARE(resets.size(), 0);
    // An answer that changes nothing notifies nobody.
    QSignalSpy changes(model().list()->rowList(), &QAbstractItemModel::dataChanged);
    model().refresh();
    QVERIFY(QTest::qWaitFor([this] { return h->threadPolls() == 3; }, 5000));
    testing::settle();
    QCOMPARE(changes.size(), 0);
  }

  void pagingKeepsOlderPagesAcrossPolls() {
    h->addThreads(60);
    h->started();
    // The mailbox now holds 60 generated threads and the 6 of the simulator; a page has 50, so 16
    // remain for the next one.
    QCOMPARE(model().threads().size(), 50);
    QVERIFY(model().list()->hasOlder());
    h->sim().clearJournal();
    model().loadMore();
    model().loadMore(); // one request at a time
    QVERIFY(model().list()->loadingMore());
    QVERIFY(QTest::qWaitFor([this] { return !model().list()->loadingMore(); }, 5000));
    // The journal was cleared before the two calls, so this counts only the older page.
    QCOMPARE(h->threadPolls(), 1);
    QCOMPARE(model().threads().size(), 66);
    QVERIFY(!model().list()->hasOlder());
    QCOMPARE(h->ids().last(), QStringLiteral("gen-000"));
    // A poll merges its first page in front of the older rows.
    model().refresh();
    QVERIFY(QTest::qWaitFor([this] { return h->threadPolls() == 2; }, 5000));
    testing::settle();
    // The polled page again covers just the newest 50, and the 16 rows behind it are kept. The
    // list must also remember that it has reached the end, or the next loadMore() would fetch
    // those rows a second time.
    QCOMPARE(model().threads().size(), 66);
    model().loadMore(); // no cursor: nothing
    QVERIFY(!model().list()->loadingMore());
  }

  void anOlderPageAfterAResetIsDropped() {
    h->addThreads(60);
    h->started();
    // Only a delay, used once: the older page is held back long enough for the folder to change.
    h->fail(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads"), 0, 300, 1);
    model().loadMore();
    model().list()->setFolderRaw(QStringLiteral("starred"));
    QVERIFY(QTest::qWaitFor([this] { return !model().list()->loadingMore() && !model().loading(); }, 5000));
    testing::settle(20);
    // Had the late page been added, generated threads would stand behind the one starred thread.
    QCOMPARE(h->ids(), QStringList{"et-1001"});
  }

  void folders() {
    h->started();
    QSignalSpy folderChanges(model().list(), &EmailThreads::folderChanged);
    // "all" is already the folder, and "Starred" is no known value because of its capital, so
    // neither gives a signal.
    model().list()->setFolderRaw(QStringLiteral("all"));
    model().list()->setFolderRaw(QStringLiteral("Starred"));
    QCOMPARE(folderChanges.size(), 0);
    model().list()->setFolderRaw(QStringLiteral("unread"));
    // The rows of the old folder go at once and do not wait for the answer.
    QVERIFY(model().threads().isEmpty());
    QVERIFY(model().loading());
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    QCOMPARE(h->ids(), (QStringList{"et-1001", "et-1005", "et-1003"}));
    QCOMPARE(h->sim().journal().last().rawTarget, QByteArray("/api/email-inbox/ws-demo/threads?limit=50&unread=true"));
  }

  void searchIsDebounced() {
    h->started();
    h->sim().clearJournal();
    model().list()->setSearch(QStringLiteral("w"));
    testing::advance(h->time.clock, 0.1);
    model().list()->setSearch(QStringLiteral("wh"));
    testing::advance(h->time.clock, 0.1);
    model().list()->setSearch(QStringLiteral(" wholesale\t"));
    // 0.55 s have passed since the first letter but only 0.35 s since the last, so each change
    // must restart the wait. The next 0.1 s takes it to 0.45 s, and one request goes out for all
    // three texts.
    testing::advance(h->time.clock, 0.35);
    QCOMPARE(h->threadPolls(), 0);
    testing::advance(h->time.clock, 0.1);
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    QCOMPARE(h->threadPolls(), 1);
    QCOMPARE(h->sim().journal().last().rawTarget, QByteArray("/api/email-inbox/ws-demo/threads?limit=50&q=wholesale"));
    QCOMPARE(h->ids(), QStringList{"et-1006"});
    // Spaces only while nothing is applied change nothing.
    model().list()->setSearch(QStringLiteral("   "));
    // "wholesale" has been applied until now; the blanks are trimmed to an empty text, which
    // clears the applied search once the wait is over.
    testing::advance(h->time.clock, 0.5);
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    QCOMPARE(model().list()->appliedSearch(), QString());
  }

  void stopCancelsTheDebounceAndStartAppliesIt() {
    h->started();
    model().list()->setSearch(QStringLiteral("invoice"));
    testing::advance(h->time.clock, 0.2);
    model().stop();
    testing::advance(h->time.clock, 1);
    QCOMPARE(model().list()->appliedSearch(), QString());
    model().activate();
    // The start takes the typed text without waiting again, and clears the rows that belonged to
    // the unfiltered list.
    QCOMPARE(model().list()->appliedSearch(), QStringLiteral("invoice"));
    QVERIFY(model().threads().isEmpty());
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    QCOMPARE(h->ids(), (QStringList{"et-1001", "et-1005"}));
  }

  void stopDuringALoadSetsNoText() {
    h->connect();
    h->fail(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads"), 500, 500, 1);
    model().activate();
    // Waiting for the journal entry makes sure the request is under way when stop() comes, with
    // its 500 still 500 ms off.
    QVERIFY(QTest::qWaitFor([this] { return h->threadPolls() == 1; }, 5000));
    model().stop();
    testing::settle();
    QVERIFY(!model().loading());
    QVERIFY(model().list()->errorText().isEmpty());
  }

  void failureShowsTextUntilTheNextLoad() {
    h->connect();
    h->fail(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads"), 503, 0, 1);
    model().activate();
    QVERIFY(QTest::qWaitFor([this] { return !model().list()->errorText().isEmpty(); }, 5000));
    QVERIFY(!model().loading());
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] poll email: ApiError(server, status: 503")));
    // The fault was for one request, so this load succeeds and its answer takes the text away.
    model().refresh();
    QVERIFY(QTest::qWaitFor([this] { return model().list()->errorText().isEmpty(); }, 5000));
    QCOMPARE(model().threads().size(), 6);
  }

  void noLinkedMailbox() {
    h->unlinkMailbox();
    h->started();
    QVERIFY(model().threads().isEmpty());
    QVERIFY(model().list()->errorText().isEmpty());
    QVERIFY(model().list()->notConnected());
    QVERIFY(model().connection() && model().connection()->connected == false);
    // Searching an unlinked mailbox shows an empty search, not the placeholder.
    model().list()->setSearch(QStringLiteral("x"));
    // Longer than the debounce, so the search is applied when the flag is read.
    testing::advance(h->time.clock, 0.5);
    QVERIFY(!model().list()->notConnected());
  }

  void notConnectedOnlyOnceChecked() {
    h->unlinkMailbox();
    // The connection's answer is held back 400 ms, so the thread list arrives first, empty. An
    // empty list alone must not show the mailbox as unlinked.
    h->fail(QStringLiteral("GET"), QStringLiteral("/api/plugins/gmail/connection"), 0, 400, 1);
    h->connect();
    model().activate();
    QVERIFY(QTest::qWaitFor([this] { return !model().loading(); }, 5000));
    QVERIFY(!model().connectionChecked());
    QVERIFY(!model().list()->notConnected());
    QVERIFY(QTest::qWaitFor([this] { return model().connectionChecked(); }, 5000));
    QVERIFY(model().list()->notConnected());
  }

  void anOvertakenLoadLeavesTheNewerList() {
    h->connect();
    // The first load (all threads) answers 409 late, after the folder changed.
    h->fail(QStringLiteral("GET"), QStringLiteral("/api/email-inbox/:ws/threads"), 409, 300, 1);
    model().activate();
    // The folder may change only after the first request has arrived; otherwise the fault could
    // fall on the request for the starred folder.
    QVERIFY(QTest::qWaitFor([this] { return h->threadPolls() == 1; }, 5000));
    model().list()->setFolderRaw(QStringLiteral("starred"));
    QVERIFY(QTest::qWaitFor([this] { return h->threadPolls() == 2 && !model().loading(); }, 5000));
    testing::settle(20);
    QCOMPARE(h->ids(), QStringList{"et-1001"});
    QVERIFY(model().list()->errorText().isEmpty());
  }

  void aNewWorkspaceResetsTheList() {
    h->started();
    EmailInputs none = h->inputs();
    none.workspaceId.reset();
    model().setInputs(none);
    QVERIFY(model().threads().isEmpty());
    // Without a workspace the list counts as not yet loaded, and refresh() has nothing to ask for,
    // so this stays true.
    QVERIFY(model().loading());
    model().refresh();
    testing::settle(20);
    QVERIFY(model().loading());
  }
};

// No widgets are involved, so a QCoreApplication is enough. The moc include has to follow because
// the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(EmailListTest)
#include "tst_email_list.moc"
