// Messages that did not reach the server outlive the application: a failed or still pending
// message is in the local store (with a private copy of its file) before its delivery starts,
// comes back as failed after a restart, is sent again only when the user checks again, and a
// discarded one is gone for good.
#include "ConversationHarness.h"
#include "Model/Thread/AttachmentStore.h"

#include <QTemporaryDir>

using namespace conversation_testing;

namespace {
const QString kSend = QStringLiteral("/api/conversations/send-message");
const QString kUploads = QStringLiteral("/api/conversation-attachments/init");
const QString kKind = QStringLiteral("conversation");

// The application's store file, read by a store of its own: what another process would find.
QList<UnsentMessage> keptOnDisk(const QString& conversation = kConversation) {
  LocalStore fresh(LocalStore::Scope{kOwner, kWs});
  return testing::run(fresh.unsent(kKind, conversation));
}
QStringList copiesOnDisk() {
  LocalStore fresh(LocalStore::Scope{kOwner, kWs});
  return QDir(fresh.unsentFolder()).entryList(QDir::Files | QDir::Hidden | QDir::System);
}
} // namespace

class ChatUnsentTest : public QObject {
  Q_OBJECT

  // Quits the application (its models first) and starts it again on the same files.
  static bool restart(ConversationHarness& h, std::shared_ptr<ChatModel>& m) {
    if (m)
      m->close();
    m.reset();
    h.testers.clear();
    h.app.reset();
    testing::settle(20);
    h.make();
    return h.start();
  }
  static void bringBack(ConversationHarness& h, quint16 port) {
    sim::BackendSim::Options o;
    o.port = port;
    QVERIFY(h.fixture.sim().start(o));
    h.pass(16); // the session is restored on its next attempt
    QVERIFY(h.waitFor([&] { return h.app->session()->user().has_value(); }));
    h.fixture.sim().clearJournal();
  }
  static std::optional<ChatRow> onlyFailed(const ChatModel& m) {
    std::optional<ChatRow> found;
    for (const ChatRow& r : m.thread()->rows())
      if (r.failed) {
        if (found)
          return std::nullopt;
        found = r;
      }
    return found;
  }

  // Sends `text` (with the file at `path`, when given) with the backend down; returns the
  // failed row's client id.
  static QString failASend(ConversationHarness& h, ChatModel& m, const QString& text, const QString& path = {}) {
    h.fixture.sim().stop();
    if (!path.isEmpty()) {
      m.composer()->attach(path);
      if (!h.waitFor([&] { return m.composer()->pendingFile().has_value(); }))
        return {};
    }
    m.composer()->setDraft(text);
    m.send();
    if (!h.waitFor([&] { return m.box().failedIds().size() == 1; }))
      return {};
    return m.box().failedIds().first();
  }

private Q_SLOTS:
  void aFailedMessageComesBackAfterARestartAndIsSentOnceWhenCheckedAgain() {
    ConversationHarness h(false);
    const quint16 port = h.fixture.sim().port();
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    QTemporaryDir outside;
    const QString original = outside.filePath(QStringLiteral("notes.txt"));
    const QByteArray bytes(3000, 'n');
    {
      QFile f(original);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    const QString clientId = failASend(h, *m, QStringLiteral("the reply I wrote"), original);
    QVERIFY(!clientId.isEmpty());
    const QDateTime sentAt = *m->box().row(clientId)->createdAt;
    QVERIFY(QFile::remove(original)); // the user tidies up while it waits
    QCOMPARE(keptOnDisk().size(), 1);
    QCOMPARE(copiesOnDisk().size(), 1);

    // Started again with the backend still down: the message is there, as failed.
    QVERIFY(restart(h, m));
    QCOMPARE(h.app->session()->phase(), SessionState::Phase::SignedIn);
    m = h.openChat();
    QVERIFY(h.waitFor([&] { return onlyFailed(*m).has_value(); }));
    const ChatRow back = *onlyFailed(*m);
    QCOMPARE(back.clientId, clientId);
    QCOMPARE(back.body, QStringLiteral("the reply I wrote"));
    QCOMPARE(back.createdAt->toMSecsSinceEpoch(), sentAt.toMSecsSinceEpoch());
    QCOMPARE(back.time, h.app->preferences()->strings().get(QStringLiteral("sendFailed")) + QStringLiteral(" \u00B7 ") +
                            Display::clock(sentAt));
    QVERIFY(!back.pending);
    QCOMPARE(back.attachments.size(), 1);
    QCOMPARE(back.attachments.first().fileName, QStringLiteral("notes.txt"));
    QCOMPARE(AttachmentStore::shared().getBytes(back.attachments.first().id), bytes);
    QCOMPARE(m->box().file(clientId)->data, bytes);
    QCOMPARE(m->box().failedIds(), QStringList{clientId});

    // The backend comes back: nothing is sent on its own.
    bringBack(h, port);
    h.pass(12);
    QCOMPARE(h.posts(kSend).size(), 0);
    QVERIFY(onlyFailed(*m));

    // Checking again delivers it once, with its file, and the kept copy goes.
    m->retryFailed(clientId);
    QVERIFY(h.waitFor([&] { return m->box().rows.isEmpty(); }));
    h.pass(12);
    QCOMPARE(h.posts(kSend).size(), 1);
    const QJsonObject body = h.posts(kSend).first().json().toObject();
    QCOMPARE(body.value("client_message_id").toString(), clientId);
    QCOMPARE(body.value("body").toString(), QStringLiteral("the reply I wrote"));
    QVERIFY(!body.value("attachment_id").toString().isEmpty());
    QCOMPARE(h.posts(kUploads).size(), 1);
    QVERIFY(h.waitFor([&] { return keptOnDisk().isEmpty(); }));
    QVERIFY(copiesOnDisk().isEmpty());

    // And it does not come back after the next restart.
    QVERIFY(restart(h, m));
    m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    h.pass(6);
    QVERIFY(!onlyFailed(*m));
    QCOMPARE(h.posts(kSend).size(), 1);
  }

  void aDiscardedMessageIsGoneForGood() {
    ConversationHarness h(false);
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    m->composer()->attach(QStringLiteral("a.txt"), QStringLiteral("text/plain"), QByteArrayLiteral("bytes"));
    const QString clientId = failASend(h, *m, QStringLiteral("never mind"));
    QVERIFY(!clientId.isEmpty());
    QVERIFY(restart(h, m));
    m = h.openChat();
    QVERIFY(h.waitFor([&] { return onlyFailed(*m).has_value(); }));
    const QString local = onlyFailed(*m)->attachments.first().id;
    m->discardFailed(clientId);
    QVERIFY(!onlyFailed(*m));
    QVERIFY(!AttachmentStore::shared().getBytes(local));
    QVERIFY(h.waitFor([&] { return keptOnDisk().isEmpty(); }));
    QVERIFY(copiesOnDisk().isEmpty());
    QVERIFY(restart(h, m));
    m = h.openChat();
    h.pass(6);
    QVERIFY(m->box().rows.isEmpty());
    QVERIFY(!onlyFailed(*m));
  }

  // The message is on disk before its request leaves: a kill at any later moment loses
  // nothing. One the server took before the kill is recognised by the next read and is
  // neither shown as failed nor sent twice.
  void theMessageIsKeptBeforeItsRequestIsMade() {
    ConversationHarness h(false);
    auto m = h.openChat();
    QVERIFY(h.waitFor([&] { return !m->loading(); }));
    sim::Fault hold;
    hold.hold = true;
    h.fixture.sim().setFault(QStringLiteral("POST"), kSend, hold);
    m->composer()->setDraft(QStringLiteral("in flight"));
    m->send();
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    const QString clientId = *m->thread()->rows().last().clientId;
    QVERIFY(m->thread()->rows().last().pending);
    const QList<UnsentMessage> kept = keptOnDisk();
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().clientId, clientId);
    QCOMPARE(kept.first().body, QStringLiteral("in flight"));

    // Quit while the answer is held back.
    QVERIFY(restart(h, m));
    h.fixture.sim().clearFaults();
    h.fixture.sim().clearJournal();
    m = h.openChat();
    // It comes back as failed until the first read shows the server's copy, which then replaces it.
    const auto copies = [&] {
      return std::count_if(m->thread()->rows().begin(), m->thread()->rows().end(),
                           [](const ChatRow& r) { return r.body == QLatin1String("in flight") && !r.clientId; });
    };
    QVERIFY(h.waitFor([&] { return copies() == 1 && m->box().rows.isEmpty(); }));
    QCOMPARE(std::count_if(m->thread()->rows().begin(), m->thread()->rows().end(),
                           [](const ChatRow& r) { return r.body == QLatin1String("in flight"); }),
             1);
    QVERIFY(!onlyFailed(*m));
    QVERIFY(h.waitFor([&] { return keptOnDisk().isEmpty(); }));
    h.pass(6);
    QCOMPARE(h.posts(kSend).size(), 0);
  }

  // A queue still alive in this process is not filled twice when the conversation opens again.
  void anOpenQueueIsNotRestoredTwice() {
    ConversationHarness h(false);
    auto inbox = connectedInbox(*h.app);
    inbox->open(kConversation);
    std::shared_ptr<ChatModel> first = inbox->sharedChat();
    QVERIFY(h.waitFor([&] { return !first->loading(); }));
    const QString clientId = failASend(h, *first, QStringLiteral("once"));
    QVERIFY(!clientId.isEmpty());
    inbox->open(QStringLiteral("c-1002"));
    inbox->open(kConversation);
    ChatModel* again = inbox->chat();
    h.pass(6);
    QCOMPARE(again->box().rows.size(), 1);
    QCOMPARE(std::count_if(again->thread()->rows().begin(), again->thread()->rows().end(),
                           [](const ChatRow& r) { return r.failed; }),
             1);
    inbox->stop();
  }
};

QTEST_GUILESS_MAIN(ChatUnsentTest)
#include "tst_chat_unsent.moc"
