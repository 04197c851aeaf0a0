// Composing and sending against the simulator: the wire form of the send-message exchange,
// optimistic rows that give way to the server's copy, serial delivery with failures and
// retries, the post-send report, the remembered send action and the AI's say-now.
#include "ConversationHarness.h"
#include "Core/Localization/Digits.h"
#include "LosingFront.h"
#include "Model/Thread/AttachmentStore.h"
#include "Services/Preferences.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace conversation_testing;

namespace {
// Used both to set faults in the simulator and to count the requests that reached it, so the two
// cannot drift apart.
const QString kSend = QStringLiteral("/api/conversations/send-message");
const QString kSayNow = QStringLiteral("/api/ai-agent/conversations/c-1019/ai-say-now");

// The keys are compared as a set, so a test fails on an extra field as well as on a missing one,
// in whatever order they were written.
QSet<QString> keys(const QJsonObject& o) {
  const QStringList k = o.keys();
  return QSet<QString>(k.begin(), k.end());
}
// The pattern is anchored at both ends and takes lower case only. QUuid's default text form, which
// has braces around it, would not pass.
bool isLowerUuid(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
  return re.match(s).hasMatch();
}
// The simulator gives this text as its answer once. Requests after that get its usual answer
// again.
sim::Fault answer(const QByteArray& text) {
  sim::Fault f;
  f.body = sim::Fault::Body::Text;
  f.text = text;
  f.times = 1;
  return f;
}
} // namespace

class ChatSendingTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Has to stay the first slot. The voice is shared by all chat models in the process and Qt Test
  // runs slots in the order they are declared; the say-now test at the end changes it to another
  // value.
  void theFirstModelStartsWithTheSpecialistVoice() { QCOMPARE(ChatModel::sharedVoice(), QStringLiteral("specialist")); }

  void aTextMessageOnTheWire() {
    ConversationHarness h;
    auto m = h.openChat();
    // The thread is loaded first, so that the last row checked below is the one just sent and not
    // one that a read brings in later.
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QSignalSpy sent(m->thread(), &ChatThread::sentCountChanged);
    m->composer()->setDraft(QStringLiteral("  \n hello there \t\n"));
    m->send();
    QCOMPARE(m->composer()->draft(), QString());
    // The count rises inside send(), before any request is made. It follows the user's attempts,
    // not the deliveries that succeed.
    QCOMPARE(m->thread()->sentCount(), 1);
    const ChatRow pending = m->thread()->rows().last();
    QVERIFY(pending.pending && !pending.failed);
    QCOMPARE(pending.body, QStringLiteral("hello there"));
    QCOMPARE(pending.senderId, kOwner);
    QVERIFY(pending.clientId && isLowerUuid(*pending.clientId));
    // Until the server names the message, the client id is also the row's id. That lets the list
    // find the row again and rename it later.
    QCOMPARE(pending.id, *pending.clientId);
    // The row has no server time yet, so it takes the app's clock, which the harness controls.
    QCOMPARE(pending.time, Display::clock(h.time.clock.now()));
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 1; }));
    const QJsonObject body = h.posts(kSend).first().json().toObject();
    // A message without a file leaves attachment_id out altogether instead of sending it as null,
    // and the send action is named even when it is none.
    QCOMPARE(keys(body),
             (QSet<QString>{"conversation_id", "workspace_id", "body", "client_message_id", "post_send_action"}));
    QCOMPARE(body.value("conversation_id").toString(), kConversation);
    QCOMPARE(body.value("workspace_id").toString(), kWs);
    QCOMPARE(body.value("body").toString(), QStringLiteral("hello there"));
    QCOMPARE(body.value("client_message_id").toString(), *pending.clientId);
    QCOMPARE(body.value("post_send_action").toString(), QStringLiteral("none"));
    // The delivery kicks a read that brings the server's copy; the pending row gives way.
    QVERIFY(h.waitFor([&] { return !ConversationHarness::hasRow(*m, *pending.clientId); }));
    QVERIFY(m->box().rows.isEmpty());
    // The server's copy has an id of its own. What links the two is the client id that the server
    // puts in the message's metadata, so the copy is looked up through the synced messages first
    // and then by its row.
    const ChatRow* copy = nullptr;
    for (const Message& msg : m->thread()->sync().messages)
      if (msg.metadata && msg.metadata->lookup(u"client_message_id") == JSONValue(*pending.clientId))
        copy = ConversationHarness::row(*m, msg.id);
    QVERIFY(copy);
    QCOMPARE(copy->body, QStringLiteral("hello there"));
    QCOMPARE(copy->side, ChatRow::Side::outgoing);
    // The row was built from the server's message, so it has no client id of its own and can no
    // longer be retried or discarded.
    QVERIFY(!copy->pending && !copy->clientId);
  }

  // The pending row goes in at the end; the server's copy pushed over realtime takes its
  // place in the list without a row leaving or arriving.
  void thePushedCopyReplacesThePendingRowInPlace() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    // The POST gets no answer for as long as it is held. The delivery cannot finish and start a
    // read, so the pushed message is the only thing that can replace the row.
    sim::Fault held;
    held.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), kSend, held);
    ChatRowListModel* rows = m->thread()->rowModel();
    QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
    m->composer()->setDraft(QStringLiteral("on its way"));
    m->send();
    QCOMPARE(inserted.size(), 1);
    // The second argument of rowsInserted is the first new row. Together with the single signal,
    // this says that the row went in at the end.
    QCOMPARE(inserted.at(0).at(1).toInt(), rows->rowCount() - 1);
    const ChatRow pending = m->thread()->rows().last();
    QVERIFY(pending.pending && pending.clientId);
    const int at = rows->rowCount() - 1;
    // The request has to be under way before the copy is pushed, as the server could not know the
    // client id earlier.
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 1; }));

    // removed is not cleared, so its check below covers the send itself as well as the arrival of
    // the copy.
    inserted.clear();
    changed.clear();
    // One minute after the newest message, so the copy sorts to the end, where the pending row is.
    // An earlier time would move it, and the index kept above would then point at another row.
    const QDateTime later = m->thread()->sync().messages.last().createdAt->addSecs(60);
    // The helper builds a message from the customer. The next lines turn it into the operator's
    // own and add the client id, without which it would show up as a second row beside the pending
    // one.
    QJsonObject copy = ConversationHarness::customerMessage(QStringLiteral("m-copy"), kConversation, later,
                                                            QStringLiteral("on its way"));
    copy[QStringLiteral("sender_type")] = QStringLiteral("agent");
    copy[QStringLiteral("sender_id")] = kOwner;
    copy[QStringLiteral("metadata")] = QJsonObject{{QStringLiteral("client_message_id"), *pending.clientId}};
    h.publish(copy);
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*m, QStringLiteral("m-copy")); }));
    QCOMPARE(inserted.size(), 0);
    QCOMPARE(removed.size(), 0);
    QVERIFY(!changed.isEmpty());
    QCOMPARE(rows->data(rows->index(at), ChatRowListModel::IdRole).toString(), QStringLiteral("m-copy"));
    QVERIFY(!rows->data(rows->index(at), ChatRowListModel::PendingRole).toBool());
    QVERIFY(m->box().rows.isEmpty());
    // Lets the held request end before the harness is taken down.
    h.fixture.sim().release(QStringLiteral("POST"), kSend);
  }

  void onlyBlanksSendNothing() {
    ConversationHarness h;
    auto m = h.openChat();
    m->composer()->setDraft(QStringLiteral(" \n\t "));
    QVERIFY(!m->composer()->canSend());
    m->send();
    // The count stays at zero: a draft of blanks is turned away before it counts as an attempt.
    QCOMPARE(m->thread()->sentCount(), 0);
    // Gives a request that should not exist the time to arrive. Without the wait, the check would
    // pass even if one were on its way.
    h.pass(0.5);
    QCOMPARE(h.posts(kSend).size(), 0);
  }

  void aFileIsUploadedFirstAndShownWithoutADownload() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    const QByteArray bytes(3000, 'x');
    // The mime type is given in capitals and has to be stored in lower case, because the kind of
    // an attachment is worked out by an exact comparison.
    m->composer()->attach(QStringLiteral("notes.txt"), QStringLiteral("TEXT/PLAIN"), bytes);
    QVERIFY(m->composer()->pendingFile());
    QCOMPARE(m->composer()->pendingFile()->mime, QStringLiteral("text/plain"));
    QVERIFY(m->composer()->canSend());
    m->send();
    // send() moves the file out of the composer, so a second press cannot send it again.
    QVERIFY(!m->composer()->pendingFile());
    const ChatRow pending = m->thread()->rows().last();
    QCOMPARE(pending.attachments.size(), 1);
    const QString local = pending.attachments.first().id;
    QVERIFY(local.startsWith(QLatin1String("local:")));
    // The first six characters are "local:", and the rest has to be in upper case. The prefix is
    // what tells an id made on this device from one given by the server.
    QCOMPARE(local.mid(6), local.mid(6).toUpper());
    QCOMPARE(pending.attachments.first().fileName, QStringLiteral("notes.txt"));
    // The bytes are stored under the local id at once, so the pending row can show the file before
    // the upload begins.
    QCOMPARE(AttachmentStore::shared().getBytes(local), bytes);
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 1; }));
    const QJsonObject body = h.posts(kSend).first().json().toObject();
    // A missing key would read as an empty string as well, so this only says that no text went
    // along with the file.
    QCOMPARE(body.value("body").toString(), QString());
    const QString attachmentId = body.value("attachment_id").toString();
    QVERIFY(!attachmentId.isEmpty());
    QCOMPARE(h.posts(QStringLiteral("/api/conversation-attachments/init")).size(), 1);
    // After the upload the local id points to the server's id, and the same bytes are found under
    // both. The row that replaces the pending one can therefore show the file without fetching it.
    QCOMPARE(AttachmentStore::shared().aliasOf(local), attachmentId);
    QCOMPARE(AttachmentStore::shared().getBytes(attachmentId), bytes);
    QVERIFY(h.waitFor([&] { return m->box().rows.isEmpty(); }));
    // The copy is found by its attachment id, which the upload returned and the message then
    // named. The row's own id is not known here.
    const auto copy = std::find_if(m->thread()->rows().begin(), m->thread()->rows().end(), [&](const ChatRow& r) {
      return !r.attachments.isEmpty() && r.attachments.first().id == attachmentId;
    });
    QVERIFY(copy != m->thread()->rows().end());
    QCOMPARE(copy->attachments.first().fileName, QStringLiteral("notes.txt"));
  }

  void theChosenSendAction() {
    ConversationHarness h;
    auto m = h.openChat(QStringLiteral("c-1002"));
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    m->setSendAction(PostSendAction::resolve);
    m->composer()->setDraft(QStringLiteral("one"));
    m->send();
    // The first send goes without an action of its own, so it uses the one remembered by the
    // model.
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 1; }));
    QCOMPARE(h.posts(kSend).at(0).json()["post_send_action"].toString(), QStringLiteral("resolve"));
    // The server resolved it; the local record follows.
    QVERIFY(h.waitFor([&] { return m->conversation()->status == QLatin1String("resolved"); }));
    m->composer()->setDraft(QStringLiteral("two"));
    // An action passed to send() applies to this message only. The remembered one still has to be
    // resolve afterwards, or one choice from a menu would change each later send.
    m->send(PostSendAction::waitForCustomer);
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 2; }));
    QCOMPARE(h.posts(kSend).at(1).json()["post_send_action"].toString(), QStringLiteral("wait_for_customer"));
    QCOMPARE(m->sendAction(), PostSendAction::resolve);

    // Remembered per user.
    m->setSendAction(PostSendAction::waitForCustomer);
    QCOMPARE(settingsStore()->value(QStringLiteral("sendAction.u-owner")).toString(),
             QStringLiteral("wait_for_customer"));
    auto later = h.openChat(QStringLiteral("c-1003"));
    // A model for another conversation starts with the same action, since it reads the stored
    // setting for its user when it is made.
    QCOMPARE(later->sendAction(), PostSendAction::waitForCustomer);
    // Stores a value under the key without a user id, spelled with a capital unlike the words used
    // on the wire. A model made from empty inputs must still come out with no action.
    settingsStore()->setValue(QStringLiteral("sendAction."), QStringLiteral("Resolve"));
    auto nobody = ChatModel::make(ChatInputs(), QStringLiteral("c-1003"), std::nullopt, {});
    QCOMPARE(nobody->sendAction(), PostSendAction::none);
  }

  // Each row is one answer of the server to the same send. A status in the answer wins over the
  // one that the action implies; "no_change" is a refusal that needs no warning, while other
  // reasons are shown to the user.
  void thePostSendReport_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("warning");
    // The answer says that something changed but not to what, so the status is taken from the
    // action asked for: resolve gives "resolved", and waiting for the customer gives "pending".
    QTest::newRow("changed, no status, resolve")
        << int(PostSendAction::resolve) << QByteArray(R"({"post_send":{"changed":true}})") << "resolved" << false;
    QTest::newRow("changed, no status, wait") << int(PostSendAction::waitForCustomer)
                                              << QByteArray(R"({"post_send":{"changed":true}})") << "pending" << false;
    // The action alone would give "resolved". The server's own word, "closed", is kept instead.
    QTest::newRow("changed with status") << int(PostSendAction::resolve)
                                         << QByteArray(R"({"post_send":{"changed":true,"status":"closed"}})")
                                         << "closed" << false;
    QTest::newRow("nothing to change") << int(PostSendAction::resolve)
                                       << QByteArray(R"({"post_send":{"changed":false,"blocked":"no_change"}})")
                                       << "open" << false;
    QTest::newRow("refused") << int(PostSendAction::resolve)
                             << QByteArray(R"({"post_send":{"changed":false,"blocked":"assignee_only"}})") << "open"
                             << true;
    QTest::newRow("no report") << int(PostSendAction::resolve) << QByteArray(R"({"post_send":null})") << "open"
                               << false;
    // No change was asked for, so a report of one is not applied and the status stays "open".
    QTest::newRow("action none ignores it")
        << int(PostSendAction::none) << QByteArray(R"({"post_send":{"changed":true}})") << "open" << false;
  }
  void thePostSendReport() {
    QFETCH(int, action);
    QFETCH(QByteArray, answer);
    QFETCH(QString, status);
    QFETCH(bool, warning);
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    // The leading colons pick the helper function, because the fetched column of the same name
    // hides it here.
    h.fixture.sim().setFault(QStringLiteral("POST"), kSend, ::answer(answer));
    m->composer()->setDraft(QStringLiteral("report"));
    m->send(PostSendAction(action));
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 1; }));
    // A delivered row first stops being pending and later gives way to the server's copy. Either
    // may be what the test sees first, so both count as the end of the delivery.
    QVERIFY(h.waitFor([&] { return m->box().rows.isEmpty() || !m->box().rows.first().pending; }));
    QCOMPARE(m->conversation()->status, status);
    QCOMPARE(m->notice().has_value(), warning);
    if (warning) {
      QCOMPARE(m->notice()->severity, Severity::Warning);
      QCOMPARE(m->notice()->message, h.app->preferences()->strings().get(QStringLiteral("sendActionBlocked")));
      // The message itself was delivered and only the status change was refused, so there is
      // nothing to retry.
      QVERIFY(m->notice()->action.isEmpty());
    }
  }

  // Two quick sends, the first held back and then refused: both are posted in order, the
  // second only after the first has ended; the first shows as failed, also after the
  // conversation was closed and opened again.
  void twoQuickSendsTheFirstFailing() {
    ConversationHarness h;
    InboxModel inbox;
    inbox.setInputs(inboxInputs(*h.app));
    // Watches the inbox list for faulty signals through the whole test, as sends and a change of
    // conversation may update it too.
    QAbstractItemModelTester tester(inbox.allModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    inbox.activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox.loading(); }));
    inbox.open(kConversation);
    ChatModel* m = inbox.chat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    sim::Fault slow;
    slow.hold = true;
    // Only the first request is held. The second would be answered at once if it were posted, so
    // its absence below can only come from the queue.
    slow.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), kSend, slow);
    // The simulator turns down one send. As the second is not posted until the first has ended,
    // the refusal falls on the first.
    h.fixture.sim().data(QStringLiteral("refused_sends")) = 1;
    // Kept from before the sends, because the failed row has to show when the message was sent and
    // not when the failure came in.
    const QDateTime sentAt = h.time.clock.now();
    m->composer()->setDraft(QStringLiteral("first"));
    m->send();
    m->composer()->setDraft(QStringLiteral("second"));
    m->send();
    QCOMPARE(m->thread()->sentCount(), 2);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    // A real wait, so that a second request sent too early would have arrived by now.
    QTest::qWait(100);
    QCOMPARE(h.posts(kSend).size(), 1);
    h.fixture.sim().release(QStringLiteral("POST"), kSend);
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 2; }));
    QCOMPARE(h.posts(kSend).at(0).json()["body"].toString(), QStringLiteral("first"));
    QCOMPARE(h.posts(kSend).at(1).json()["body"].toString(), QStringLiteral("second"));
    QVERIFY(h.waitFor([&] { return m->box().rows.size() == 1; })); // the second gave way to its copy
    const ChatRow failed = m->box().rows.first();
    QCOMPARE(failed.body, QStringLiteral("first"));
    QVERIFY(failed.failed && !failed.pending);
    // The failure label goes into the row's time text. The caption of a failed row leaves out the
    // name, so it reads as the label, a dot and the time.
    QCOMPARE(failed.time, h.app->preferences()->strings().get(QStringLiteral("sendFailed")) +
                              QStringLiteral(" \u00B7 ") + Display::clock(sentAt));
    QVERIFY(m->notice() && m->notice()->action == QLatin1String("retry"));
    QCOMPARE(m->notice()->severity, Severity::Error);
    QVERIFY(h.log().contains(QStringLiteral("[error] send: ")));
    // A failed row shows its caption even where it would be grouped, or the label would be hidden.
    QVERIFY(ConversationHarness::row(*m, *failed.clientId)->showMeta);

    inbox.open(QStringLiteral("c-1002"));
    QVERIFY(h.waitFor([&] { return !inbox.chat()->loading(); }));
    inbox.open(kConversation);
    // The new model for this conversation finds the failed row in the queue. The queue belongs to
    // the conversation and not to the model that was closed.
    QCOMPARE(inbox.chat()->box().rows.size(), 1);
    QVERIFY(ConversationHarness::hasRow(*inbox.chat(), *failed.clientId));
    inbox.stop();
  }

  // A delivery that ends while its conversation is closed still updates the queue; its
  // notice goes to the model that shows the conversation, or to the closed one.
  void aDeliveryOutlivesTheOpenConversation() {
    ConversationHarness h;
    InboxModel inbox;
    inbox.setInputs(inboxInputs(*h.app));
    inbox.open(kConversation);
    // Holds a share of the model. The inbox lets go of it when another conversation opens, and a
    // plain pointer from chat() could then dangle.
    std::shared_ptr<ChatModel> first = inbox.sharedChat();
    QVERIFY(h.waitFor([&] { return !first->loading(); }));
    sim::Fault slow;
    slow.hold = true;
    slow.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), kSend, slow);
    h.fixture.sim().data(QStringLiteral("refused_sends")) = 1;
    first->composer()->setDraft(QStringLiteral("while away"));
    first->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    inbox.open(QStringLiteral("c-1002"));
    // The model is closed while its request is still held, so the failure that follows reaches a
    // model that is no longer on screen. It takes the notice, because no open model shows this
    // conversation.
    QVERIFY(first->closed());
    h.fixture.sim().release(QStringLiteral("POST"), kSend);
    QVERIFY(h.waitFor([&] { return first->notice().has_value(); }));
    QVERIFY(first->notice()->action == QLatin1String("retry"));
    QCOMPARE(first->box().failedIds().size(), 1);
    // Open again: the same queue, and a retry from the new model delivers it.
    inbox.open(kConversation);
    ChatModel* again = inbox.chat();
    QVERIFY(again != first.get());
    // Compares addresses: both models work on the same queue, not on equal copies of it.
    QCOMPARE(&again->box(), &first->box());
    QVERIFY(ConversationHarness::hasRow(*again, first->box().failedIds().first()));
    // The notice stayed with the closed model. The failed row is the only sign left in the new
    // one, and retrying has to work from the row alone.
    QVERIFY(!again->notice());
    // Without a client id, all failed rows go again, here the single one.
    again->retryFailed(std::nullopt);
    QVERIFY(h.waitFor([&] { return again->box().rows.isEmpty(); }));
    inbox.stop();
  }

  void anUnreadableAnswerFailsTheDelivery() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    // No refusals, so the answer set below is the only thing that can make this delivery fail.
    h.fixture.sim().data(QStringLiteral("refused_sends")) = 0;
    // "changed" is a word where true or false is expected. The request succeeded as HTTP, but an
    // answer that cannot be read counts as a failed delivery and offers a retry.
    h.fixture.sim().setFault(QStringLiteral("POST"), kSend, ::answer(R"({"post_send":{"changed":"yes"}})"));
    m->composer()->setDraft(QStringLiteral("odd answer"));
    m->send();
    QVERIFY(h.waitFor([&] { return m->notice().has_value(); }));
    QCOMPARE(m->notice()->message, Strings(Language::en).get(QStringLiteral("errorUnreadableAnswer")));
    QVERIFY(m->notice()->action == QLatin1String("retry"));
  }

  // The server stored the send, but its answer was lost on the way: the message went once,
  // the row says "Not sent" with Retry, and the retry goes once more under the same client id
  // and settles the row.
  void aLostAnswerSendsOnce() {
    // Declared before the harness so that it outlives it: locals are destroyed in reverse order,
    // and the app talks to this front until it is gone. It is filled in the callback, where the
    // simulator's address is known, and the app is then pointed at the front instead.
    std::unique_ptr<testing::LosingFront> front;
    ConversationHarness h(true, [&](sim::BackendSim& sim) {
      front = std::make_unique<testing::LosingFront>(sim.origin());
      AppBrand::overrideApiOrigin(front->origin());
    });
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    // Set after loading, so the requests that open the conversation get through. The blank at the
    // end closes the path in the request line, so a longer path that starts the same way does not
    // match.
    front->loseRequestsContaining = "POST " + kSend.toUtf8() + ' ';
    // Counts the messages the server has stored under this client id. This is a different question
    // from how many requests arrived, and both are checked.
    const auto copies = [&](const QString& clientId) {
      int n = 0;
      for (const QJsonValue& v : h.fixture.sim().data(QStringLiteral("messages"))[kConversation].toArray())
        n += v[QStringLiteral("metadata")][QStringLiteral("client_message_id")].toString() == clientId ? 1 : 0;
      return n;
    };
    m->composer()->setDraft(QStringLiteral("just once"));
    m->send();
    QVERIFY(h.waitFor([&] { return m->box().failedIds().size() == 1; }));
    QCOMPARE(front->lost, 1);
    const QString clientId = m->box().failedIds().first();
    // Takes a copy of the row, since the one in the queue changes with a retry and goes away once
    // it is settled.
    const ChatRow failed = *m->box().row(clientId);
    QVERIFY(failed.failed && !failed.pending);
    QVERIFY(failed.time.startsWith(h.app->preferences()->strings().get(QStringLiteral("sendFailed"))));
    QVERIFY(m->notice() && m->notice()->action == QLatin1String("retry"));
    // Whatever Qt would send again has had its chance by the time a later request is answered.
    QVERIFY(h.finish(h.app->api().markSeen(kConversation)));
    // One request and one stored message, although the app saw a failure. The network layer must
    // not repeat a POST by itself, because only the user decides whether to send again.
    QCOMPARE(h.posts(kSend).size(), 1);
    QCOMPARE(copies(clientId), 1);

    m->retry(clientId);
    QVERIFY(h.waitFor([&] { return m->box().rows.isEmpty(); }));
    QVERIFY(!m->notice());
    QCOMPARE(h.posts(kSend).size(), 2);
    // The retry keeps the client id of the first attempt. With a new one, the copy that the server
    // already holds could not be matched to this row.
    QCOMPARE(h.posts(kSend).at(1).json()["client_message_id"].toString(), clientId);
    QCOMPARE(h.posts(kSend).at(1).json()["body"].toString(), QStringLiteral("just once"));
  }

  void retryingFailedMessages() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    // Each of the three sends is refused once, and the retries after them get through.
    h.fixture.sim().data(QStringLiteral("refused_sends")) = 3;
    for (const QString& text : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) {
      m->composer()->setDraft(text);
      m->send();
    }
    QVERIFY(h.waitFor([&] { return m->box().failedIds().size() == 3; }));
    // Copied now, because the queue's own list of failed rows shrinks with the first retry.
    const QStringList failed = m->box().failedIds();
    // Two minutes pass, so the time of a retried row can be told from that of its first attempt.
    h.time.clock.advance(120);
    // One of several: only that one goes again, with the time of now.
    m->retryFailed(failed.at(1));
    QVERIFY(!m->notice());
    QCOMPARE(m->box().row(failed.at(1))->time, Display::clock(h.time.clock.now()));
    // The row turns pending inside the call, before the request goes out, and the failure label
    // leaves its time text.
    QVERIFY(m->box().row(failed.at(1))->pending);
    // Three refused requests and one retry make four, so the retry is at index 3.
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 4; }));
    QCOMPARE(h.posts(kSend).at(3).json()["body"].toString(), QStringLiteral("b"));
    QCOMPARE(h.posts(kSend).at(3).json()["client_message_id"].toString(), failed.at(1));
    // Only b has been settled. The rows of a and c are still there, failed, and keep their order.
    QVERIFY(h.waitFor([&] { return m->box().rows.size() == 2; }));
    // All the others, in row order.
    m->retryFailed(std::nullopt);
    // Two more requests make six, with a at index 4 and c at index 5.
    QVERIFY(h.waitFor([&] { return h.posts(kSend).size() == 6; }));
    QCOMPARE(h.posts(kSend).at(4).json()["body"].toString(), QStringLiteral("a"));
    QCOMPARE(h.posts(kSend).at(5).json()["body"].toString(), QStringLiteral("c"));
    QVERIFY(h.waitFor([&] { return m->box().rows.isEmpty(); }));
  }

  void discardingAFailedMessage() {
    ConversationHarness h;
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.fixture.sim().data(QStringLiteral("refused_sends")) = 1;
    m->composer()->attach(QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArrayLiteral("bytes"));
    m->send();
    QVERIFY(h.waitFor([&] { return m->box().failedIds().size() == 1; }));
    // The ids have to be read now: after the discard, there is no row left to take them from.
    const QString local = m->box().rows.first().attachments.first().id;
    const QString clientId = m->box().failedIds().first();
    m->discardFailed(clientId);
    QVERIFY(!m->notice());
    QVERIFY(!ConversationHarness::hasRow(*m, clientId));
    // The file was not delivered and its row is gone, so no one would ask for these bytes again.
    // Keeping them would hold the memory for as long as the app runs.
    QVERIFY(!AttachmentStore::shared().getBytes(local));
  }

  void sayNowInAiMode() {
    ConversationHarness h;
    auto m = h.openChat(QStringLiteral("c-1019"));
    // The mode is known before the thread has loaded, so a message typed early is not sent in the
    // customer's direction by mistake.
    QVERIFY(m->aiMode());
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    sim::Fault slow;
    slow.hold = true;
    slow.times = 1;
    // Faults are set for the route with a placeholder for the id, while requests are counted by
    // their real path.
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"),
                             slow);
    m->setVoice(QStringLiteral("assistant"));
    m->composer()->setDraft(QStringLiteral("Say this"));
    m->send();
    // Busy begins inside send(), so a second press straight after it is already held off.
    QVERIFY(m->actions()->busy());
    QCOMPARE(m->composer()->draft(), QStringLiteral("Say this")); // kept until the AI took it
    m->send();                                                    // while it runs: only the count
    QCOMPARE(m->thread()->sentCount(), 2);
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"));
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    // Two presses were counted but one request was made: a press while the AI is busy is dropped
    // and not queued.
    QCOMPARE(h.posts(kSayNow).size(), 1);
    const QJsonObject body = h.posts(kSayNow).first().json().toObject();
    QCOMPARE(body.value("body").toString(), QStringLiteral("Say this"));
    QCOMPARE(body.value("attribution").toString(), QStringLiteral("assistant"));
    // No language is named in the request at all, rather than being sent empty.
    QVERIFY(!body.contains("locale"));
    QCOMPARE(m->composer()->draft(), QString());
    QCOMPARE(m->notice()->severity, Severity::Success);
    // In AI mode the text goes to the AI alone. Nothing may reach the ordinary send route, or the
    // customer would get the message twice.
    QCOMPARE(h.posts(kSend).size(), 0);

    // A draft changed meanwhile stays; a failure says why.
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"),
                             slow);
    // The text sent is "Again", and the draft differs from it by the time the answer comes. Only a
    // draft that is still the text taken by the AI may be cleared; otherwise the user would lose
    // what was typed in between.
    m->composer()->setDraft(QStringLiteral("Again"));
    m->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    m->composer()->setDraft(QStringLiteral("Again, edited"));
    h.fixture.sim().release(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"));
    QVERIFY(h.waitFor([&] { return !m->actions()->busy(); }));
    QCOMPARE(m->composer()->draft(), QStringLiteral("Again, edited"));
    sim::Fault refused;
    refused.status = 422;
    refused.times = 1;
    h.fixture.sim().setFault(QStringLiteral("POST"), QStringLiteral("/api/ai-agent/conversations/:id/ai-say-now"),
                             refused);
    // Sends the edited draft that was kept, so no new text is needed for the failing case.
    m->send();
    // A success notice from the earlier request may still be up, so it is not enough to wait for
    // any notice; the severity has to turn to error.
    QVERIFY(h.waitFor([&] { return !m->actions()->busy() && m->notice()->severity == Severity::Error; }));
    // The message opens with the general text and a dash, and the reason follows. The reason's
    // wording is left open here.
    QVERIFY(m->notice()->message.startsWith(h.app->preferences()->strings().get(QStringLiteral("sayNowFailed")) +
                                            QStringLiteral(" \u2014 ")));
    QVERIFY(h.log().contains(QStringLiteral("[error] say now: ")));

    // The voice chosen here is where the next conversation starts.
    auto next = h.openChat(QStringLiteral("c-1020"));
    // A new model takes the voice last chosen in the process, which is why the check of the
    // starting value has to run before this test.
    QCOMPARE(next->voice(), QStringLiteral("assistant"));
  }
};

QTEST_GUILESS_MAIN(ChatSendingTest)
#include "tst_chat_sending.moc"
