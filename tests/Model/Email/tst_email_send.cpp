/*
 * Follows outgoing mail from the reply box or the compose sheet to the request body the simulator
 * received, and received attachments to the path given to the opener. Each test starts with a
 * loaded model; open() then selects a thread and waits for its detail, since a reply belongs to
 * the thread on show. Text, files and sends under way stay with their thread when another is
 * selected, and several tests switch threads during a delayed answer to check this. Failures are
 * checked three ways: the notice, the log line and what remains to be sent again.
 */
#include "EmailHarness.h"
#include "Services/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace emailtest;

// Replies and new mail against the simulator, files staged for them, and received files
// opened through the safe temporary folder.
class EmailSendTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  // One folder for all tests of the class, removed with the test object; a file name used twice is
  // overwritten.
  QTemporaryDir files;
  EmailModel& model() { return *h->model; }

  void open(const QString& id) {
    model().select(id);
    QVERIFY(QTest::qWaitFor(
        [this, id] {
          // The id is compared because the detail of the thread shown before may still be there
          // just after the selection.
          return model().reader()->hasDetail() && model().reader()->detail()->thread->id == id &&
                 !model().reader()->loading();
        },
        5000));
    testing::settle();
  }

  QString file(const QString& name, const QByteArray& data) {
    const QString path = files.filePath(name);
    // The local QFile is closed when the function returns, so the content is on disk before the
    // caller stages the path.
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
    return path;
  }

  QJsonObject lastSend() {
    const QList<sim::JournalEntry> sent = h->sim().journalFor(QStringLiteral("/api/email-inbox/ws-demo/send"));
    // An empty object stands for no send at all; nothingIsSentWithoutWhatAReplyNeeds relies on
    // that.
    return sent.isEmpty() ? QJsonObject() : sent.last().json().toObject();
  }

  // Also true at once when no send has started, so a test that depends on one checks sending()
  // beforehand or the journal afterwards.
  bool waitSent() {
    return QTest::qWaitFor([this] { return !model().reply()->sending(); }, 5000);
  }

  EmailAttachmentView attachment(const QString& thread, const QString& filename) {
    // Asks the API directly and not the reader, so the view is the one the simulator serves, with
    // its filename unchanged. If no attachment has the name, an empty view comes back.
    const EmailThreadDetail d = testing::run(h->api->emailThread(kWorkspace, thread));
    for (const EmailMessageView& m : *d.messages)
      for (const EmailAttachmentView& a : m.attachments.value_or(QList<EmailAttachmentView>{}))
        if (a.filename == filename)
          return a;
    return {};
  }

private slots:
  void init() {
    h = std::make_unique<Harness>();
    // Faults set in a test therefore never touch the first page or the connection check.
    h->started();
  }
  void cleanup() { h.reset(); }

  void aReplyIsSentAndTheThreadReloads() {
    open(QStringLiteral("et-1006"));
    model().reply()->setText(QStringLiteral("  Here is the list.\n"));
    // Opening the thread has already sent requests; from here the journal holds only what the
    // reply causes, which the read and poll counts below depend on.
    h->sim().clearJournal();
    emailtest::sendReply(*model().reply(), QStringLiteral("Emre Usta <emre@atolye.example>"), QString(), QString());
    QVERIFY(model().reply()->sending());
    QVERIFY(waitSent());
    const QJsonObject body = lastSend();
    QCOMPARE(body.value("thread_id").toString(), QStringLiteral("et-1006"));
    // Only the bare address is sent, without the name typed before it. The text loses its outer
    // blanks and line break, and an empty cc is left out of the body altogether.
    QCOMPARE(body.value("to").toArray(), QJsonArray{QStringLiteral("emre@atolye.example")});
    QCOMPARE(body.value("subject").toString(), QStringLiteral("Re: Wholesale prices"));
    QCOMPARE(body.value("text_body").toString(), QStringLiteral("Here is the list."));
    QVERIFY(!body.contains("cc"));
    // The box is cleared only after a success; aFailedReplyStaysInTheBox covers the other case.
    QCOMPARE(model().reply()->text(), QString());
    QCOMPARE(model().notice().severity, Severity::Success);
    QCOMPARE(model().notice().message, Strings(Language::en).get(QStringLiteral("emailSent")));
    QCOMPARE(model().reader()->detail()->messages->size(), 4);
    // Reloaded without a read mark, and the list polled at once.
    QCOMPARE(h->requests(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/ws-demo/threads/et-1006/read")), 0);
    QVERIFY(QTest::qWaitFor([this] { return h->threadPolls() >= 1; }, 5000));
  }

  void aForwardStartsAThreadAndCarriesTheBlock() {
    open(QStringLiteral("et-1001"));
    model().reply()->setMode(ReplyMode::forward);
    model().reply()->setText(QStringLiteral("FYI"));
    // Read before the send, so the expected body is built from the thread and mode that the reply
    // is sent with.
    const QString block = model().forwardedText();
    emailtest::sendReply(*model().reply(), QStringLiteral("colleague@x.com"), QString(), QString());
    QVERIFY(waitSent());
    const QJsonObject body = lastSend();
    QVERIFY(!body.contains("thread_id"));
    QCOMPARE(body.value("subject").toString(), QStringLiteral("Fwd: Order #5531 — where is my parcel?"));
    // The block follows the typed text directly, so any break between the two has to be part of
    // the block.
    QCOMPARE(body.value("text_body").toString(), QStringLiteral("FYI") + block);
    QCOMPARE(model().reply()->mode(), ReplyMode::forward); // not reset after a success
  }

  void nothingIsSentWithoutWhatAReplyNeeds_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("to");
    QTest::newRow("only blanks and line breaks") << " \n\t "
                                                 << "a@x.com";
    // et-1002 has a recipient proposed or not, but sendReply overwrites it with the empty text, so
    // nobody is left.
    QTest::newRow("nobody to send to") << "Hello"
                                       << "";
  }

  void nothingIsSentWithoutWhatAReplyNeeds() {
    QFETCH(QString, text);
    QFETCH(QString, to);
    open(QStringLiteral("et-1002"));
    model().reply()->setText(text);
    emailtest::sendReply(*model().reply(), to, QString(), QString());
    QVERIFY(!model().reply()->sending());
    testing::settle();
    // The send is dropped silently: no request, and no notice either.
    QVERIFY(lastSend().isEmpty());
    QVERIFY(!model().notice().shown());
  }

  void oneReplyAtATime() {
    // The answer is held back 300 ms without an error. The delay has to outlast the switch to the
    // other thread, because sending() is checked after it.
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 0, 300, 1);
    open(QStringLiteral("et-1002"));
    model().reply()->setText(QStringLiteral("one"));
    emailtest::sendReply(*model().reply(), QStringLiteral("a@x.com"), {}, {});
    emailtest::sendReply(*model().reply(), QStringLiteral("a@x.com"), {}, {});
    // Switching threads does not end the send under way.
    open(QStringLiteral("et-1004"));
    model().reply()->setText(QStringLiteral("two"));
    QVERIFY(model().reply()->sending());
    // The limit covers the whole model and not one thread: et-1004 has a text and a recipient of
    // its own, yet waits for the send of et-1002.
    emailtest::sendReply(*model().reply(), QStringLiteral("b@x.com"), {}, {});
    QVERIFY(waitSent());
    // Three calls, one request: the second and third came while the first was under way and are
    // not queued.
    QCOMPARE(h->requests(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/ws-demo/send")), 1);
    QCOMPARE(model().reply()->text(), QStringLiteral("two")); // the other thread's reply is untouched
  }

  void aReplyThatFailsAfterLeavingItsThreadComesBack() {
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 502, 300, 1);
    open(QStringLiteral("et-1002"));
    model().reply()->setText(QStringLiteral("  Thanks!  "));
    emailtest::sendReply(*model().reply(), QStringLiteral("news@brand-partner.example"), {}, {});
    // The reply's thread is left while its 502 is still 300 ms away, so the failure cannot simply
    // leave the text in the box on screen.
    open(QStringLiteral("et-1004"));
    QVERIFY(waitSent());
    QCOMPARE(model().notice().severity, Severity::Error);
    QVERIFY(model().notice().message.startsWith(QStringLiteral("The e-mail couldn't be sent — ")));
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email reply: ApiError(server, status: 502")));
    open(QStringLiteral("et-1002"));
    // The text returns in the form in which it was sent, without the blanks typed around it.
    QCOMPARE(model().reply()->text(), QStringLiteral("Thanks!"));
    QVERIFY(!model().notice().shown()); // cleared by the selection
    open(QStringLiteral("et-1004"));
    open(QStringLiteral("et-1002"));
    QCOMPARE(model().reply()->text(), QStringLiteral("Thanks!")); // kept with its thread from now on
  }

  void aFailedReplyStaysInTheBox() {
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 500, 0, 1);
    open(QStringLiteral("et-1002"));
    model().reply()->setText(QStringLiteral("Again"));
    emailtest::sendReply(*model().reply(), QStringLiteral("a@x.com"), {}, {});
    QVERIFY(waitSent());
    QCOMPARE(model().reply()->text(), QStringLiteral("Again"));
    QCOMPARE(model().notice().severity, Severity::Error);
  }

  void filesAreStagedThenSent() {
    open(QStringLiteral("et-1006"));
    model().reply()->stage(file(QStringLiteral("PRICES.PDF"), "%PDF-1.4 prices"));
    QCOMPARE(model().reply()->attachments().size(), 1);
    // The type is found although the extension is in capitals.
    QCOMPARE(model().reply()->attachments()[0].mime, QStringLiteral("application/pdf"));
    // The upload starts within stage() and cannot finish before the event loop runs, so this state
    // is certain to be seen here.
    QVERIFY(model().reply()->attachments()[0].uploading());
    model().reply()->setText(QStringLiteral("Attached."));
    emailtest::sendReply(*model().reply(), QStringLiteral("emre@atolye.example"), {}, {}); // still uploading: nothing
    QVERIFY(!model().reply()->sending());
    // A value in staged marks the end of the upload; from then on the file can go with a reply.
    QVERIFY(QTest::qWaitFor([this] { return model().reply()->attachments()[0].staged.has_value(); }, 5000));
    emailtest::sendReply(*model().reply(), QStringLiteral("emre@atolye.example"), {}, {});
    QVERIFY(waitSent());
    const QJsonArray sent = lastSend().value("attachments").toArray();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].toObject().value("filename").toString(), QStringLiteral("PRICES.PDF"));
    // The content "%PDF-1.4 prices" has 8 + 1 + 6 = 15 bytes.
    QCOMPARE(sent[0].toObject().value("sizeBytes").toInteger(), 15);
    QVERIFY(model().reply()->attachments().isEmpty());
    const EmailMessageView last = model().reader()->detail()->messages->last();
    // Fetches the file back from the reloaded thread, which proves that the bytes arrived and not
    // just the name and size.
    QCOMPARE(testing::run(h->api->emailAttachmentData(last.attachments->at(0))), QByteArray("%PDF-1.4 prices"));
  }

  void aFailedUploadBlocksSending() {
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/attachments"), 500);
    open(QStringLiteral("et-1006"));
    model().reply()->stage(file(QStringLiteral("a.txt"), "abc"));
    // value(0) gives a default entry for an empty list, where an index would assert.
    QVERIFY(QTest::qWaitFor([this] { return model().reply()->attachments().value(0).failed; }, 5000));
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email attachment: ApiError(server, status: 500")));
    model().reply()->setText(QStringLiteral("x"));
    emailtest::sendReply(*model().reply(), QStringLiteral("a@x.com"), {}, {});
    QVERIFY(!model().reply()->sending());
    // The failed file stays in the reply and blocks it until it is removed; after that the same
    // text goes out without it.
    model().reply()->removeAttachment(model().reply()->attachments()[0].id.toString());
    emailtest::sendReply(*model().reply(), QStringLiteral("a@x.com"), {}, {});
    QVERIFY(model().reply()->sending());
    QVERIFY(waitSent());
  }

  // The send button's rule notifies as each part of the reply changes: a recipient added or
  // removed, an address that cannot go, a file still uploading, blank text.
  void canSendFollowsTheReply() {
    open(QStringLiteral("et-1006"));
    EmailReply& reply = *model().reply();
    QVERIFY(!reply.to().isEmpty()); // proposed for the thread
    // Clears the proposed recipient so that the rule starts from false, before the spy begins to
    // count.
    reply.setTo(QString());
    reply.setText(QStringLiteral("Here is the list."));
    QVERIFY(!reply.canSend());
    QSignalSpy changed(&reply, &EmailReply::canSendChanged);
    // Checks value and count together, so a missing signal fails, and so does one sent without a
    // change.
    const auto step = [&](bool can, qsizetype count) { return reply.canSend() == can && changed.size() == count; };
    reply.setTo(QStringLiteral("emre@atolye.example"));
    QVERIFY(step(true, 1));
    reply.setCc(QStringLiteral("someone@"));
    QVERIFY(step(false, 2));
    reply.setCc(QString());
    QVERIFY(step(true, 3));
    reply.setTo(QString());
    QVERIFY(step(false, 4));
    reply.setTo(QStringLiteral("Emre Usta <emre@atolye.example>"));
    QVERIFY(step(true, 5));
    reply.stage(file(QStringLiteral("a.txt"), "abc"));
    QVERIFY(step(false, 6));
    // Ends when the upload is done, which is the seventh change.
    QVERIFY(QTest::qWaitFor([&] { return reply.canSend(); }, 5000));
    QCOMPARE(changed.size(), 7);
    reply.setText(QStringLiteral(" \n "));
    QVERIFY(step(false, 8));
    reply.setText(QStringLiteral("Attached."));
    reply.send();
    // The new text made the reply sendable again as change 9, and starting the send ended that as
    // change 10.
    QVERIFY(step(false, 10)); // sending
    QVERIFY(waitSent());
    QVERIFY(!reply.canSend()); // sent: the text and the file are gone
  }

  void theSizeLimit_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    // 25 x 1024 x 1024 = 26214400 bytes, and the limit itself is still allowed.
    QTest::newRow("exactly 25 MiB") << qint64(26'214'400) << true;
    QTest::newRow("one byte more") << qint64(26'214'401) << false;
  }

  void theSizeLimit() {
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    const QString path = files.filePath(QStringLiteral("big.bin"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Sets the length without writing any content, which is enough because the size decides.
    QVERIFY(f.resize(size));
    f.close();
    open(QStringLiteral("et-1002"));
    model().reply()->stage(path);
    // Read right after stage(): a file over the limit is turned away at once and never shows up as
    // an entry that failed.
    QCOMPARE(model().reply()->attachments().size(), accepted ? 1 : 0);
    if (!accepted)
      QCOMPARE(model().notice().message, Strings(Language::en).get(QStringLiteral("fileTooLarge")));
    else
      QVERIFY(!model().notice().shown()); // the upload under way ends with the model
  }

  void attachmentsStayWithTheirThreadAndFinishThere() {
    // Holds the upload back 300 ms, so that it ends while another thread is open.
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/attachments"), 0, 300, 1);
    open(QStringLiteral("et-1006"));
    model().reply()->stage(file(QStringLiteral("list.csv"), "a,b"));
    open(QStringLiteral("et-1002"));
    QVERIFY(model().reply()->attachments().isEmpty());
    // Real time, twice the fault's delay. Nothing in the open thread shows the end of this upload,
    // so there is no state to wait for.
    QTest::qWait(600);
    open(QStringLiteral("et-1006"));
    QCOMPARE(model().reply()->attachments().size(), 1);
    // The file was finished in the background and not started again on return, so staged is set
    // without a further wait.
    QVERIFY(model().reply()->attachments()[0].staged.has_value());
  }

  void newMail() {
    model().compose()->setComposing(true);
    // The arguments are to, cc, bcc, subject, text and files. The result is the text of an error,
    // so an empty optional means the mail was sent.
    const std::optional<QString> ok = testing::run(model().compose()->send(
        {EmailAddress{QStringLiteral("new@x.com"), QStringLiteral("New")}}, {},
        {EmailAddress{QStringLiteral("b@x.com"), {}}}, QStringLiteral("Hello"), QStringLiteral("Body"), {}));
    QVERIFY(!ok);
    const QJsonObject body = lastSend();
    QVERIFY(!body.contains("thread_id"));
    QCOMPARE(body.value("bcc").toArray(), QJsonArray{QStringLiteral("b@x.com")});
    // The six threads of the simulator and the one this mail has started.
    QVERIFY(QTest::qWaitFor([this] { return h->ids().size() == 7; }, 5000)); // the list polled at once

    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 500);
    const std::optional<QString> failed = testing::run(model().compose()->send(
        {EmailAddress{QStringLiteral("a@x.com"), {}}}, {}, {}, QStringLiteral("S"), QStringLiteral("B"), {}));
    QVERIFY(failed && failed->startsWith(QStringLiteral("The e-mail couldn't be sent — ")));
    // The sheet still counts as open, because setComposing(true) holds; with it closed the same
    // failure becomes a notice, as the next test checks.
    QVERIFY(!model().notice().shown()); // the sheet shows it
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email send: ")));
  }

  void aNewMailThatFailsAfterItsSheetClosedIsReported() {
    h->fail(QStringLiteral("POST"), QStringLiteral("/api/email-inbox/:ws/send"), 500, 200);
    model().compose()->setComposing(true);
    std::optional<QString> result;
    bool done = false;
    // The lambda takes parameters and captures nothing: the closure is gone after this statement
    // while the coroutine still waits, so captures would dangle. Pointers and references given as
    // parameters live on in the coroutine's frame. The result and the flag are declared before the
    // task and so outlive it.
    auto waiting = [](EmailModel* m, std::optional<QString>& out, bool& finished) -> QCoro::Task<void> {
      auto sending = m->compose()->send({EmailAddress{QStringLiteral("a@x.com"), {}}}, {}, {}, QStringLiteral("S"),
                                        QStringLiteral("B"), {});
      out = co_await std::move(sending);
      finished = true;
    }(&model(), result, done);
    // Has to come within the 200 ms for which the answer is held back, as the open or closed sheet
    // decides where the failure is shown.
    model().compose()->setComposing(false); // the sheet is closed while the mail is on its way
    QVERIFY(QTest::qWaitFor([&done] { return done; }, 5000));
    QCOMPARE(model().notice().severity, Severity::Error);
    QCOMPARE(model().notice().message, *result);
  }

  void newMailWithoutAWorkspace() {
    // A model of its own, so the started one in the harness keeps its workspace.
    auto fresh = std::make_unique<EmailModel>();
    EmailInputs none = h->inputs();
    none.workspaceId.reset();
    fresh->setInputs(none);
    const std::optional<QString> text = testing::run(fresh->compose()->send({}, {}, {}, {}, {}, {}));
    // The call gives its error text back without a request, even though every other argument is
    // empty too.
    QCOMPARE(text, Strings(Language::en).get(QStringLiteral("offlineBody")));
  }

  void openingAReceivedFile() {
    open(QStringLiteral("et-1001"));
    model().reader()->openAttachment(QStringLiteral("5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10"));
    QVERIFY(QTest::qWaitFor([this] { return !h->opener.opened.isEmpty(); }, 5000));
    // The canonical form is compared, because the temporary folder may be reached through a
    // symbolic link. Below it the file lies in a folder named after the attachment's id.
    const QString expected = QFileInfo(Paths::tempFolder()).canonicalFilePath() +
                             QStringLiteral("/mail-5f0c6a8e-2f4b-4d8e-9a51-3c1d7e2b9a10/invoice-1042.pdf");
    QCOMPARE(h->opener.opened, QStringList{expected});
    QFile f(expected);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().startsWith("Invoice 1042"));
    // An id the open thread does not have is ignored; the count stays at the one file opened
    // before.
    model().reader()->openAttachment(QStringLiteral("not-in-this-thread"));
    testing::settle(10);
    QCOMPARE(h->opener.opened.size(), 1);
  }

  void hostileFilesAreNeverOpened_data() {
    QTest::addColumn<QString>("filename");
    QTest::addColumn<QString>("notice");
    QTest::newRow("a desktop entry") << "invoice.desktop"
                                     << "emailAttachmentBlocked";
    // The name carries path parts as a sender could write them, and attachment() looks it up in
    // exactly this form.
    QTest::newRow("a script named like a profile") << "../../.profile"
                                                   << "emailAttachmentBlocked";
    // This name is not refused as blocked; the attempt ends with errorNotFound instead, and again
    // nothing reaches the opener.
    QTest::newRow("a hostile id without a link") << "<script>alert(5)</script>.pdf"
                                                 << "errorNotFound";
  }

  void hostileFilesAreNeverOpened() {
    QFETCH(QString, filename);
    QFETCH(QString, notice);
    open(QStringLiteral("et-1005"));
    // Goes to the model directly with the attachment's view, where the test before went through
    // the reader with an id.
    model().openAttachment(attachment(QStringLiteral("et-1005"), filename));
    QVERIFY(QTest::qWaitFor([this] { return model().notice().shown(); }, 5000));
    QCOMPARE(model().notice().severity, Severity::Error);
    QCOMPARE(model().notice().message, Strings(Language::en).get(notice));
    // Checked after the notice has appeared, so the attempt is over and a late opening cannot be
    // missed.
    QVERIFY(h->opener.opened.isEmpty());
    QVERIFY(testing::readLog().contains(QStringLiteral("[error] email attachment open: ")));
  }
};

QTEST_GUILESS_MAIN(EmailSendTest)
#include "tst_email_send.moc"
