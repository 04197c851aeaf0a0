#include "Core/Cache/LocalStore.h"
#include "EmailHarness.h"

using namespace emailtest;

namespace {
const QString kSend = QStringLiteral("/api/email-inbox/ws-demo/send");
const QString kKind = QStringLiteral("email");
const QString kThread = QStringLiteral("et-1001");

// The store file as another process would find it.
QList<UnsentMessage> keptOnDisk() {
  LocalStore fresh(LocalStore::Scope{QStringLiteral("u-owner"), kWorkspace});
  return testing::run(fresh.unsent(kKind, kThread));
}
} // namespace

// A reply the user sent is kept in the local store until the server has it: a failure, a
// quit or a crash leaves it there, and it comes back as not sent, to be sent again (once)
// or discarded by the user, never sent again on its own.
class EmailUnsentTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  std::shared_ptr<LocalStore> store;

  // A model of a new run of the application on the same store file.
  void startModel() {
    h->threadsTester.reset();
    h->attachmentsTester.reset();
    h->model = std::make_unique<EmailModel>();
    store = std::make_shared<LocalStore>(LocalStore::Scope{QStringLiteral("u-owner"), kWorkspace});
    EmailInputs in = h->inputs();
    std::shared_ptr<LocalStore> s = store;
    in.store = [s] { return s; };
    h->model->setInputs(in);
    h->model->activate();
    QVERIFY(QTest::qWaitFor([this] { return !h->model->loading() && h->model->connectionChecked(); }, 5000));
  }
  void quit() {
    h->model.reset();
    store.reset();
    testing::settle(10);
  }
  void open() {
    h->model->select(kThread);
    QVERIFY(
        QTest::qWaitFor([this] { return h->model->reader()->hasDetail() && !h->model->reader()->loading(); }, 5000));
  }
  void failReply() {
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 503);
    h->model->reply()->setText(QStringLiteral("It left our warehouse today."));
    emailtest::sendReply(*h->model->reply(), QStringLiteral("nadia.rahimi@example.com"), QString(), QString());
    QVERIFY(QTest::qWaitFor([this] { return !h->model->reply()->sending() && h->model->notice().shown(); }, 5000));
    QCOMPARE(h->model->notice().severity, Severity::Error);
    QCOMPARE(h->requests(QStringLiteral("POST"), kSend), 1);
  }

private slots:
  void init() {
    h = std::make_unique<Harness>();
    LocalStore fresh(LocalStore::Scope{QStringLiteral("u-owner"), kWorkspace});
    testing::run(fresh.dropUnsent(kKind, kThread));
  }
  void cleanup() {
    quit();
    h.reset();
  }

  void failedReplyComesBackAfterRestart() {
    startModel();
    open();
    failReply();
    QCOMPARE(keptOnDisk().size(), 1);
    quit();

    // A new run: the thread opens with the reply shown as not sent, and nothing is sent.
    h->sim().clearFaults();
    h->sim().clearJournal();
    startModel();
    open();
    QVERIFY(QTest::qWaitFor([this] { return h->model->hasUnsent(); }, 5000));
    QCOMPARE(h->model->unsentText(), QStringLiteral("It left our warehouse today."));
    testing::settle(10);
    QCOMPARE(h->requests(QStringLiteral("POST"), kSend), 0);

    // Checking again delivers it once, to its thread, and forgets it.
    h->model->retryUnsent();
    h->model->retryUnsent();
    QVERIFY(QTest::qWaitFor([this] { return !h->model->hasUnsent() && !h->model->reply()->sending(); }, 5000));
    QCOMPARE(h->requests(QStringLiteral("POST"), kSend), 1);
    QJsonObject sent;
    for (const sim::JournalEntry& e : h->sim().journal())
      if (e.method == QLatin1String("POST") && e.path == kSend)
        sent = e.json().toObject();
    QCOMPARE(sent.value(QStringLiteral("thread_id")).toString(), kThread);
    QCOMPARE(sent.value(QStringLiteral("to")).toArray().first().toString(), QStringLiteral("nadia.rahimi@example.com"));
    QVERIFY(keptOnDisk().isEmpty());
  }

  void discardForgetsForGood() {
    startModel();
    open();
    failReply();
    quit();
    h->sim().clearFaults();
    startModel();
    open();
    QVERIFY(QTest::qWaitFor([this] { return h->model->hasUnsent(); }, 5000));
    h->model->discardUnsent();
    QVERIFY(!h->model->hasUnsent());
    QVERIFY(QTest::qWaitFor([] { return keptOnDisk().isEmpty(); }, 5000));
    quit();
    startModel();
    open();
    testing::settle(10);
    QVERIFY(!h->model->hasUnsent());
  }

  // Killed while the send is on its way: the reply is already on disk.
  void crashDuringSendLosesNothing() {
    startModel();
    open();
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 503, 60000);
    h->model->reply()->setText(QStringLiteral("Sent just before the crash."));
    emailtest::sendReply(*h->model->reply(), QStringLiteral("nadia.rahimi@example.com"), QString(), QString());
    QVERIFY(QTest::qWaitFor([this] { return h->requests(QStringLiteral("POST"), kSend) == 1; }, 5000));
    QCOMPARE(keptOnDisk().size(), 1);
    quit();
    h->sim().clearFaults();
    startModel();
    open();
    QVERIFY(QTest::qWaitFor([this] { return h->model->hasUnsent(); }, 5000));
    QCOMPARE(h->model->unsentText(), QStringLiteral("Sent just before the crash."));
  }
};

QTEST_GUILESS_MAIN(EmailUnsentTest)
#include "tst_email_unsent.moc"
