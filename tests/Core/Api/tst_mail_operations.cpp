/*
 * Runs the mailbox calls of the API client against a simulated backend and checks both ends: the
 * requests in the simulator's journal, and the values or errors handed back. Tests that need a
 * special situation first edit the simulator's data or set a fault on a route, then make the call.
 * Two tests build their own client, one to record time-outs and one to talk to a TLS server. Many
 * checks count journal entries, so an additional call inside a test changes what they see.
 */
#include "Core/Api/LinkRefused.h"
#include "Core/Config/TrustedCa.h"
#include "Core/Localization/ErrorText.h"
#include "OperationsSupport.h"
#include "Services/FileCache.h"
#include "Services/Log.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QTcpServer>
#include <QTest>

using namespace ops;

namespace {

// A real network access manager that remembers each request's time-out.
class TimeoutRecorder final : public QNetworkAccessManager {
public:
  // In milliseconds, in the order in which the requests were made.
  QList<int> timeouts;

protected:
  // QNetworkAccessManager passes its get, post and similar calls through this virtual method, so
  // one override sees them all. Handing over to the base class still sends the request, which lets
  // the calls finish normally.
  QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
    timeouts.append(request.transferTimeout());
    return QNetworkAccessManager::createRequest(op, request, data);
  }
};

// The size may be none, to test what is sent for a file of unknown length.
StagedEmailAttachment staged(const char* key, std::optional<qint64> size) {
  return StagedEmailAttachment{QString::fromLatin1(key), QStringLiteral("a.pdf"), QStringLiteral("application/pdf"),
                               size};
}

// Thread i has one message sent i minutes after midnight UTC, so a higher number is newer: gen-059
// is from 00:59. Padding the number to three digits keeps the ids in the same order as the times.
QJsonObject generatedThread(int i) {
  const QString at = QDateTime(QDate(2025, 6, 1), QTime(0, 0), Qt::UTC).addSecs(i * 60).toString(Qt::ISODate);
  return QJsonObject{
      {QStringLiteral("id"), QStringLiteral("gen-%1").arg(i, 3, 10, QLatin1Char('0'))},
      {QStringLiteral("workspace_id"), kWorkspace},
      {QStringLiteral("subject"), QStringLiteral("Generated %1").arg(i)},
      {QStringLiteral("is_read"), true},
      {QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("gm-%1").arg(i)},
                                                          {QStringLiteral("sent_at"), at}}}}};
}

QStringList ids(const EmailThreadPage& page) {
  QStringList out;
  // A page without a thread list counts as an empty one. value_or returns a temporary, which the
  // range-for keeps alive for the whole loop.
  for (const EmailThreadSummary& t : page.threads.value_or(QList<EmailThreadSummary>{}))
    out.append(t.id);
  return out;
}

} // namespace

// The mailbox operations against the simulator: what goes on the wire, and the results
// of its real state (pages, marks, staging, sending, attachments, the provider connection).
class MailOperationsTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  // Valid only between init() and cleanup(), since h is null outside them.
  LumoraAPI& api() { return *h->api; }
  sim::BackendSim& sim() { return h->sim(); }

  // Makes a route answer with a fault. Rows that are about the body alone pass 0 as the status.
  void fail(const QString& method, const QString& pattern, int status,
            sim::Fault::Body body = sim::Fault::Body::Normal) {
    sim::Fault f;
    f.status = status;
    f.body = body;
    sim().setFault(method, pattern, f);
  }

  void unlinkMailbox() {
    // toObject() gives a copy, so removing the workspace has no effect until the object is stored
    // back below.
    QJsonObject boxes = sim().data(QStringLiteral("email_mailboxes")).toObject();
    boxes.remove(kWorkspace);
    sim().data(QStringLiteral("email_mailboxes")) = boxes;
  }

private slots:
  // Qt Test calls init() and cleanup() around each data row as well as each test, so every row
  // gets its own harness and the journal counts start afresh.
  void init() { h = std::make_unique<Harness>(); }
  void cleanup() { h.reset(); }

  void wire_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QString>("body");
    // The last column is the form that bodyShape() returns: member names in alphabetical order,
    // each with its JSON type but no value. The GET rows expect "-".
    const auto row = [](const char* name, Op o, const char* method, const char* target, const char* body) {
      QTest::newRow(name) << o << QString::fromLatin1(method) << QByteArray(target) << QString::fromLatin1(body);
    };
    // Spaces and tabs at both ends are dropped before the word goes into q.
    row("threads: word with blanks around it", op([](LumoraAPI& a) {
          return a.emailThreads(kWorkspace, EmailFolder::all, QStringLiteral(" \tlamp \t"), std::nullopt);
        }),
        "GET", "/api/email-inbox/ws-demo/threads?limit=50&q=lamp", "-");
    // Trimming leaves nothing of this search, so q is left out altogether instead of being sent
    // empty.
    row("threads: unread, a search of spaces only",
        op([](LumoraAPI& a) { return a.emailThreads(kWorkspace, EmailFolder::unread, QStringLiteral("   "), {}); }),
        "GET", "/api/email-inbox/ws-demo/threads?limit=50&unread=true", "-");
    // The cursor is an optional: a held empty string is sent as "before=", while none leaves the
    // parameter out, as in the rows above.
    row("threads: starred, an empty cursor is still sent",
        op([](LumoraAPI& a) { return a.emailThreads(kWorkspace, EmailFolder::starred, {}, QString()); }), "GET",
        "/api/email-inbox/ws-demo/threads?limit=50&starred=true&before=", "-");
    // Only the line break is at the end here, and it survives as %0A, so the trimming is narrower
    // than QString::trimmed(). The tilde needs no escaping in a URL.
    row("threads: a search keeps its line break", op([](LumoraAPI& a) {
          return a.emailThreads(kWorkspace, EmailFolder::all, QStringLiteral("a b\n"), QStringLiteral("x~1"));
        }),
        "GET", "/api/email-inbox/ws-demo/threads?limit=50&q=a%20b%0A&before=x~1", "-");
    // An unescaped slash would split the id into two path segments and reach another route.
    row("thread: an id with a slash and a space stays one segment",
        op([](LumoraAPI& a) { return a.emailThread(QStringLiteral("ws demo"), QStringLiteral("a/b c")); }), "GET",
        "/api/email-inbox/ws%20demo/threads/a%2Fb%20c", "-");
    row("read mark", op([](LumoraAPI& a) { return a.setEmailRead(kWorkspace, QStringLiteral("et-1001"), true); }),
        "POST", "/api/email-inbox/ws-demo/threads/et-1001/read", "is_read:bool");
    row("star mark", op([](LumoraAPI& a) { return a.setEmailStarred(kWorkspace, QStringLiteral("et-1001"), false); }),
        "POST", "/api/email-inbox/ws-demo/threads/et-1001/star", "starred:bool");
    row("new mail: no thread id, empty copies left out, empty to still sent", op([](LumoraAPI& a) {
          return a.sendEmail(kWorkspace, std::nullopt, {}, {}, {}, QStringLiteral("S"), QStringLiteral("B"), {});
        }),
        "POST", "/api/email-inbox/ws-demo/send", "subject:string text_body:string to:array");
    // The copies are passed in the order cc, bcc. Here the optional members that the row above
    // leaves out all appear.
    row("reply with copies and a staged file", op([](LumoraAPI& a) {
          return a.sendEmail(kWorkspace, QStringLiteral("et-1001"), {QStringLiteral("a@x")}, {QStringLiteral("c@x")},
                             {QStringLiteral("b@x")}, QStringLiteral("Re: S"), QStringLiteral("B"),
                             {staged("k", std::nullopt)});
        }),
        "POST", "/api/email-inbox/ws-demo/send",
        "attachments:array bcc:array cc:array subject:string text_body:string thread_id:string to:array");
    row("connection", op([](LumoraAPI& a) { return a.mailboxConnection(kWorkspace); }), "GET",
        "/api/plugins/gmail/connection?workspace_id=ws-demo", "-");
  }

  void wire() {
    QFETCH(Op, op);
    QFETCH(QString, method);
    QFETCH(QByteArray, target);
    QFETCH(QString, body);
    // The outcome of the call is ignored. Some rows use made-up ids or no recipient, and what
    // counts is the request that went out.
    failureOf(op, api());
    const QList<sim::JournalEntry> sent = sim().journal();
    // Exactly one entry also rules out a repeated or additional request.
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, method);
    // The raw target is compared because a decoded one would hide how blanks and slashes were
    // escaped.
    QCOMPARE(sent[0].rawTarget, target);
    QCOMPARE(bodyShape(sent[0].body), body);
  }

  // The table above checks names and types of the members; this test checks the values.
  void sendBodyValues() {
    failureOf(op([](LumoraAPI& a) {
                return a.sendEmail(kWorkspace, QStringLiteral("et-1001"), {QStringLiteral("Ann <a@x>")}, {}, {},
                                   QStringLiteral("Re: S"), QStringLiteral("B"),
                                   {staged("k1", std::nullopt), staged("k2", 12)});
              }),
              api());
    const QJsonObject body = sim().journal().at(0).json().toObject();
    QCOMPARE(body.value(QStringLiteral("to")).toArray(), QJsonArray{QStringLiteral("Ann <a@x>")});
    const QJsonArray attachments = body.value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 2);
    // A file of unknown size is sent with sizeBytes 0, not without the member. Comparing the whole
    // object also catches surplus members. Note that the names inside an attachment are in camel
    // case, unlike thread_id and text_body around them.
    QCOMPARE(attachments[0].toObject(), (QJsonObject{{QStringLiteral("storageKey"), QStringLiteral("k1")},
                                                     {QStringLiteral("filename"), QStringLiteral("a.pdf")},
                                                     {QStringLiteral("contentType"), QStringLiteral("application/pdf")},
                                                     {QStringLiteral("sizeBytes"), 0}}));
    QCOMPARE(attachments[1].toObject().value(QStringLiteral("sizeBytes")).toInteger(), 12);
  }

  void stagingSendsOpaqueBytes() {
    // Each é takes two bytes in UTF-8, so this content has 15 characters but 17 bytes. A size
    // counted in characters would fail the last check.
    const QByteArray file("%PDF-1.4 r\xc3\xa9sum\xc3\xa9");
    const StagedEmailAttachment a = run(
        api().stageEmailAttachment(kWorkspace, QStringLiteral("résumé.pdf"), QStringLiteral("application/pdf"), file));
    const sim::JournalEntry sent = sim().journal().at(0);
    // The name and the real type travel in the query, percent-encoded as UTF-8. The header below
    // stays application/octet-stream whatever the file is.
    QCOMPARE(sent.rawTarget, QByteArray("/api/email-inbox/ws-demo/attachments?filename=r%C3%A9sum%C3%A9.pdf"
                                        "&content_type=application%2Fpdf"));
    QCOMPARE(sent.header("Content-Type"), QByteArray("application/octet-stream"));
    QCOMPARE(sent.body, file);
    QCOMPARE(a.filename, QStringLiteral("résumé.pdf"));
    QCOMPARE(a.contentType, QStringLiteral("application/pdf"));
    QCOMPARE(a.sizeBytes, qint64(file.size()));
  }

  void stagingAnswerThatDoesNotDecode() {
    sim::Fault f;
    f.body = sim::Fault::Body::Text;
    // Valid JSON, but without the storageKey that a staged attachment needs.
    f.text = R"({"filename":"a"})";
    sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/attachments"), f);
    const auto error = apiErrorOf(testing::failureOf(
        api().stageEmailAttachment(kWorkspace, QStringLiteral("a"), QStringLiteral("text/plain"), "x")));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::decoding);
    // The fault replaces only the body, so the status is still the 201 of a successful upload. The
    // failure kind, not the status, tells the caller that something went wrong.
    QCOMPARE(error->status, 201);
    QVERIFY(error->underlying && error->underlying->contains(QStringLiteral("storageKey")));
    // The error carries the details itself; this call must not add a decode line to the log.
    QVERIFY(!testing::readLog().contains(QStringLiteral("[api] decode")));
  }

  void timeouts() {
    // Declared before the client that is given its address, so it is destroyed after it.
    TimeoutRecorder session;
    ApiClient client(h->store.get(), std::nullopt, QStringLiteral("2.3.1"), &session);
    LumoraAPI recorded(client);
    run(recorded.emailThreads(kWorkspace, EmailFolder::all, {}, {}));
    run(recorded.emailThread(kWorkspace, QStringLiteral("et-1001")));
    run(recorded.setEmailRead(kWorkspace, QStringLiteral("et-1001"), true));
    run(recorded.setEmailStarred(kWorkspace, QStringLiteral("et-1001"), true));
    // The result is needed further down, where the same mail is sent with a file.
    const StagedEmailAttachment a =
        run(recorded.stageEmailAttachment(kWorkspace, QStringLiteral("a.txt"), QStringLiteral("text/plain"), "abc"));
    run(recorded.sendEmail(kWorkspace, {}, {QStringLiteral("a@x.com")}, {}, {}, QStringLiteral("S"),
                           QStringLiteral("B"), {}));
    run(recorded.sendEmail(kWorkspace, {}, {QStringLiteral("a@x.com")}, {}, {}, QStringLiteral("S"),
                           QStringLiteral("B"), {a}));
    run(recorded.mailboxConnection(kWorkspace));
    EmailAttachmentView file;
    // A file whose id is a UUID is kept in the cache. With this id the download goes to the
    // network, so its time-out gets recorded.
    file.id = QStringLiteral("not-a-uuid");
    file.downloadPath = QStringLiteral("/api/email-inbox/ws-demo/attachments/5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10");
    run(recorded.emailAttachmentData(file));
    // One entry per call above, in that order. Staging gets 120 seconds, a mail without files 30,
    // the same mail with a file 180, and the download 60. The five other calls get 20 seconds
    // each.
    QCOMPARE(session.timeouts, (QList<int>{20000, 20000, 20000, 20000, 120000, 30000, 180000, 20000, 60000}));
  }

  void pagesNewestFirstWithAnOlderCursor() {
    QJsonArray all = sim().array(QStringLiteral("email_threads"));
    // With the six threads already there this makes 66, one full page of 50 and a rest of 16.
    for (int i = 0; i < 60; ++i)
      all.append(generatedThread(i));
    sim().data(QStringLiteral("email_threads")) = all;
    const EmailThreadPage first = run(api().emailThreads(kWorkspace, EmailFolder::all, {}, {}));
    QCOMPARE(ids(first).size(), 50);
    // The order follows the time of the mail, not the id. The six existing threads are newer than
    // the generated ones, so the first page continues with gen-059 and ends at gen-016.
    QCOMPARE(ids(first).mid(0, 6), (QStringList{"et-1001", "et-1005", "et-1003", "et-1002", "et-1004", "et-1006"}));
    QCOMPARE(ids(first).at(6), QStringLiteral("gen-059"));
    QVERIFY(first.nextBefore);
    // The cursor is handed back exactly as received; the second page then runs from gen-015 to
    // gen-000.
    const EmailThreadPage second = run(api().emailThreads(kWorkspace, EmailFolder::all, {}, first.nextBefore));
    QCOMPARE(ids(second).size(), 16);
    QCOMPARE(ids(second).last(), QStringLiteral("gen-000"));
    // No cursor means there is nothing older, which is how a caller knows to stop.
    QVERIFY(!second.nextBefore);
  }

  void foldersAndSearch_data() {
    // The folder goes through the table as an int and is cast back to the enum in the test.
    QTest::addColumn<int>("folder");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("unread") << int(EmailFolder::unread) << QString() << QStringList{"et-1001", "et-1005", "et-1003"};
    QTest::newRow("starred") << int(EmailFolder::starred) << QString() << QStringList{"et-1001"};
    QTest::newRow("search in bodies") << int(EmailFolder::all) << QStringLiteral("WHOLESALE") << QStringList{"et-1006"};
    // Folder and search narrow the list together: of the three unread threads, et-1003 drops out.
    QTest::newRow("search within unread")
        << int(EmailFolder::unread) << QStringLiteral("invoice") << QStringList{"et-1001", "et-1005"};
  }

  void foldersAndSearch() {
    QFETCH(int, folder);
    QFETCH(QString, search);
    QFETCH(QStringList, expected);
    QCOMPARE(ids(run(api().emailThreads(kWorkspace, EmailFolder(folder), search, {}))), expected);
  }

  void threadDetailAndMarks() {
    const EmailThreadDetail detail = run(api().emailThread(kWorkspace, QStringLiteral("et-1001")));
    QVERIFY(detail.thread);
    // The thread starts unread and starred, as the folder rows show. Setting read to true and
    // starred to false therefore changes both marks, and a call without effect would be noticed.
    QCOMPARE(detail.thread->isRead, false);
    QCOMPARE(detail.messages->size(), 3);
    QCOMPARE(detail.messages->at(2).attachments->at(0).sizeBytes, qint64(43));
    QCOMPARE(EmailAddress::list(detail.messages->at(2).ccRaw).at(0).email, QStringLiteral("omid.rahimi@example.com"));
    run(api().setEmailRead(kWorkspace, QStringLiteral("et-1001"), true));
    run(api().setEmailStarred(kWorkspace, QStringLiteral("et-1001"), false));
    // Fetched anew, because the first detail is a copy that the two calls do not update.
    const EmailThreadDetail again = run(api().emailThread(kWorkspace, QStringLiteral("et-1001")));
    QCOMPARE(again.thread->isRead, true);
    QCOMPARE(again.thread->isStarred, false);
  }

  void hostileThreadsDecode() {
    const EmailThreadDetail detail = run(api().emailThread(kWorkspace, QStringLiteral("et-1005")));
    const QList<EmailAttachmentView> files = *detail.messages->at(0).attachments;
    QCOMPARE(files.size(), 3);
    // Decoding leaves the quote in the id and the "../" in the file name as they were sent. Code
    // that uses these values in a path or in markup receives them raw.
    QVERIFY(files[0].id.contains(QLatin1Char('"')));
    QCOMPARE(files[2].filename, QStringLiteral("../../.profile"));
  }

  void replyWithAStagedFileJoinsTheThread() {
    // Staging has to come first: the send request names the file by the storage key that staging
    // returns.
    const StagedEmailAttachment a = run(
        api().stageEmailAttachment(kWorkspace, QStringLiteral("list.csv"), QStringLiteral("text/csv"), "a,b\n1,2\n"));
    run(api().sendEmail(kWorkspace, QStringLiteral("et-1006"), {QStringLiteral("emre@atolye.example")}, {}, {},
                        QStringLiteral("Re: Wholesale prices"), QStringLiteral("Here it is."), {a}));
    const EmailThreadDetail detail = run(api().emailThread(kWorkspace, QStringLiteral("et-1006")));
    const EmailMessageView last = detail.messages->last();
    QCOMPARE(last.direction, QStringLiteral("outbound"));
    QCOMPARE(last.textBody, QStringLiteral("Here it is."));
    QCOMPARE(last.attachments->size(), 1);
    // Downloading the file through the new message shows that the staged bytes, and not just the
    // name, became part of the thread.
    QCOMPARE(run(api().emailAttachmentData(last.attachments->at(0))), QByteArray("a,b\n1,2\n"));
  }

  void newMailStartsAThread() {
    run(api().sendEmail(kWorkspace, std::nullopt, {QStringLiteral("new@x.com")}, {}, {}, QStringLiteral("Hello there"),
                        QStringLiteral("Body"), {}));
    // Sending without a thread id gives the test no id to look up, so the new thread is found by
    // its subject.
    const EmailThreadPage page =
        run(api().emailThreads(kWorkspace, EmailFolder::all, QStringLiteral("Hello there"), {}));
    QCOMPARE(page.threads->size(), 1);
    QCOMPARE(page.threads->at(0).subject, QStringLiteral("Hello there"));
  }

  void unlinkedMailboxAnswers409() {
    unlinkMailbox();
    const auto error = apiErrorOf(testing::failureOf(api().emailThreads(kWorkspace, EmailFolder::all, {}, {})));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::server);
    QCOMPARE(error->status, 409);
    // The same state that makes the thread list fail with 409 is an ordinary answer here: no
    // connection.
    QVERIFY(!run(api().mailboxConnection(kWorkspace)));
  }

  void connection() {
    const std::optional<MailboxConnection> c = run(api().mailboxConnection(kWorkspace));
    QVERIFY(c);
    QCOMPARE(c->connected, true);
    QCOMPARE(c->emailAddress, QStringLiteral("support@demo-shop.vantik.test"));
  }

  void connectionNeverFails_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("body");
    QTest::newRow("401") << 401 << int(sim::Fault::Body::Normal);
    QTest::newRow("404") << 404 << int(sim::Fault::Body::Normal);
    // Here the answer itself arrives, but its body cannot be read as a connection.
    QTest::newRow("undecodable") << 0 << int(sim::Fault::Body::Malformed);
    QTest::newRow("null") << 0 << int(sim::Fault::Body::Null);
  }

  void connectionNeverFails() {
    QFETCH(int, status);
    QFETCH(int, body);
    fail(QStringLiteral("GET"), QStringLiteral("/api/plugins/gmail/connection"), status, sim::Fault::Body(body));
    // An error status, a broken body and a null all end as none instead of an exception. A caller
    // therefore cannot tell a failed lookup from a mailbox that is not linked.
    QVERIFY(!run(api().mailboxConnection(kWorkspace)));
  }

  void attachmentDownloadedOnceByUuid() {
    EmailAttachmentView file;
    file.id = QStringLiteral("5F0C6A8E-2F4B-4D8E-9A51-3C1D7E2B9A10");
    file.downloadPath = QStringLiteral("/api/email-inbox/ws-demo/attachments/5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10");
    const QByteArray first = run(api().emailAttachmentData(file));
    QVERIFY(first.startsWith("Invoice 1042"));
    // The same UUID in lower case must hit the cache entry made under the upper-case one. The
    // journal count of 1 proves that the second read made no request.
    file.id = file.id.toLower();
    QCOMPARE(run(api().emailAttachmentData(file)), first);
    QCOMPARE(sim().journal().size(), 1);
    // The cache file carries the lower-case id, whichever spelling was used for the download.
    QVERIFY(QFile::exists(QDir(FileCache::folder()).filePath(file.id + QStringLiteral(".bin"))));
  }

  void attachmentWithAnotherIdIsDownloadedEachTime() {
    EmailAttachmentView file;
    file.id = QStringLiteral("att-1");
    // This link comes through url instead of downloadPath. A path under /api/ is accepted there
    // too.
    file.url = QStringLiteral("/api/email-inbox/ws-demo/attachments/5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10");
    run(api().emailAttachmentData(file));
    run(api().emailAttachmentData(file));
    // An id that is not a UUID gets no cache entry, so both reads reach the server.
    QCOMPARE(sim().journal().size(), 2);
  }

  void unusableAttachmentLinksFailWithoutARequest_data() {
    QTest::addColumn<QString>("downloadPath");
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("refused"); // refused as such; else no link at all
    QTest::newRow("download path outside /api/") << "/files/x" << QString() << true;
    QTest::newRow("plain http") << QString() << "http://files.vantik.io/x" << true;
    QTest::newRow("plain http elsewhere") << QString() << "http://cdn.example.net/x" << true;
    // The path is completed with the API origin, which is plain http in this harness, so the
    // result is refused like the rows above. The next test fetches the same kind of path over
    // https.
    QTest::newRow("root-relative on a plain http origin") << QString() << "/files/x" << true;
    QTest::newRow("nothing") << QString() << QString() << false;
    QTest::newRow("another scheme") << QString() << "file:///etc/passwd" << true;
  }

  void unusableAttachmentLinksFailWithoutARequest() {
    QFETCH(QString, downloadPath);
    QFETCH(QString, url);
    QFETCH(bool, refused);
    EmailAttachmentView file;
    file.id = QStringLiteral("a");
    // An empty column leaves the member unset, so the row stands for a link that is absent rather
    // than one that is empty.
    if (!downloadPath.isEmpty())
      file.downloadPath = downloadPath;
    if (!url.isEmpty())
      file.url = url;
    const std::exception_ptr failure = testing::failureOf(api().emailAttachmentData(file));
    if (refused) {
      bool linkRefused = false;
      try {
        // The refusal is recognised by its type, so the stored exception is thrown again. Any
        // other type leaves the flag false and fails the check.
        std::rethrow_exception(failure);
      } catch (const LinkRefused&) {
        linkRefused = true;
      } catch (...) {
      }
      QVERIFY(linkRefused);
      // The message shown to the user is the general one for refused links.
      QCOMPARE(ErrorText::of(LinkRefused(QStringLiteral("x")), Strings(Language::en)),
               Strings(Language::en).get(QStringLiteral("errorLinkRefused")));
    } else {
      const auto error = apiErrorOf(failure);
      QVERIFY(error);
      QCOMPARE(error->failure, ApiFailure::server);
      // Without a link the client makes up a 404 itself; the empty journal below shows that no
      // server sent it.
      QCOMPARE(error->status, 404);
    }
    QVERIFY(sim().journal().isEmpty());
  }

  void absoluteLinksOverHttpsOnAnyHost() {
    testing::SimFixture tls(true);
    // The simulator's certificate comes from its own authority, which has to be trusted before the
    // first https request or the handshake fails.
    TrustedCa::add({tls.sim().caCertificate()});
    // The origin is shared by the whole process, so the harness's own origin is put back at the
    // end.
    AppBrand::overrideApiOrigin(tls.origin());
    ApiClient client(h->store.get(), std::nullopt, QStringLiteral("2.3.1"));
    LumoraAPI secure(client);
    // The answer contains the requested name, so each check below can tell that its own link was
    // fetched. The name "secret" is answered with 403.
    tls.sim().route(QStringLiteral("GET"), QStringLiteral("/mail-files/:name"), [](sim::Request& r) {
      if (r.params.value(QStringLiteral("name")) == QLatin1String("secret"))
        return sim::Response::error(403, QStringLiteral("no"));
      return sim::Response::raw("bytes of " + r.params.value(QStringLiteral("name")).toUtf8(), "text/plain");
    });
    EmailAttachmentView file;
    file.id = QStringLiteral("a");
    file.url = tls.origin().toString() + QStringLiteral("/mail-files/report");
    QCOMPARE(run(secure.emailAttachmentData(file)), QByteArray("bytes of report"));
    QVERIFY(!tls.sim().journal().at(0).hasHeader("Authorization")); // no token outside the API
    // Completed with the origin set above, this becomes an https link and is allowed.
    file.url = QStringLiteral("/mail-files/relative");
    QCOMPARE(run(secure.emailAttachmentData(file)), QByteArray("bytes of relative"));
    // A host the service does not own is fetched too: the request carries no token.
    file.url = QStringLiteral("https://127.0.0.1:%1/mail-files/elsewhere").arg(tls.origin().port());
    QCOMPARE(run(secure.emailAttachmentData(file)), QByteArray("bytes of elsewhere"));
    QVERIFY(!tls.sim().journal().last().hasHeader("Authorization"));
    file.url = tls.origin().toString() + QStringLiteral("/mail-files/secret");
    auto error = apiErrorOf(testing::failureOf(secure.emailAttachmentData(file)));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::server);
    // A status from a file host is passed on as a server error, just like one from the API.
    QCOMPARE(error->status, 403);

    // Listening lets the system pick a free port. Once closed, nothing answers there, so the
    // connection fails before any HTTP status exists and the error is of the transport kind.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    file.url = QStringLiteral("https://localhost:%1/mail-files/gone").arg(port);
    error = apiErrorOf(testing::failureOf(secure.emailAttachmentData(file)));
    QVERIFY(error);
    QCOMPARE(error->failure, ApiFailure::transport);
    AppBrand::overrideApiOrigin(h->fx->origin());
  }
};

// Runs on a QCoreApplication, which gives the network classes their event loop without needing a
// display.
QTEST_GUILESS_MAIN(MailOperationsTest)
#include "tst_mail_operations.moc"
