// The inbox list model against the simulator: filters and channels with the generation
// guard, the cached list first, search, sorting, opening by id with the lists asked in
// order, the open chat across filter changes, send queues kept per conversation, failures.
#include "ConversationHarness.h"
#include "Core/Cache/ConversationLists.h"
#include "Core/Localization/ErrorText.h"

#include <QPointer>
#include <QSignalSpy>

using namespace conversation_testing;

namespace {
const QString kList = QStringLiteral("/api/conversations");

QList<sim::JournalEntry> listReads(ConversationHarness& h) {
  QList<sim::JournalEntry> out;
  for (const sim::JournalEntry& e : h.fixture.sim().journalFor(kList))
    if (e.method == QLatin1String("GET") && e.path == kList)
      out << e;
  return out;
}
QStringList ids(const QList<Conversation>& list) {
  QStringList out;
  for (const Conversation& c : list)
    out << c.id;
  return out;
}
// What a list request asked for: "queue/status".
QString asked(const sim::JournalEntry& e) {
  const QUrlQuery q(QString::fromUtf8(e.rawTarget.mid(e.rawTarget.indexOf('?') + 1)));
  return q.queryItemValue(QStringLiteral("queue")) + u'/' +
         QUrl::fromPercentEncoding(q.queryItemValue(QStringLiteral("status")).toUtf8());
}
struct Inbox {
  std::unique_ptr<InboxModel> model;
  std::unique_ptr<QAbstractItemModelTester> tester;
  // Built unconnected under the model tester, then connected.
  explicit Inbox(ConversationHarness& h) : model(std::make_unique<InboxModel>()) {
    tester = std::make_unique<QAbstractItemModelTester>(model->allModel(),
                                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
    model->setInputs(inboxInputs(*h.app));
  }
  ~Inbox() {
    model->stop();
    tester.reset();
    model.reset();
  }
  InboxModel* operator->() { return model.get(); }
};
} // namespace

class InboxModelTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // Built without inputs the model is inert: shown by a pane, it asks the backend nothing and
  // its lists stay empty.
  void nothingWithoutInputs() {
    model_testing::Harness h(false);
    testing::settle();
    const qsizetype asked = h.fixture.sim().journal().size();
    InboxModel m;
    const auto testers = model_testing::testersOf({m.allModel()});
    m.activate(Route::inbox(InboxFilter::open));
    h.pass(61);
    QCOMPARE(h.fixture.sim().journal().size(), asked);
    for (const auto& tester : testers)
      QCOMPARE(tester->model()->rowCount(), 0);
    QVERIFY(m.loading());
    QVERIFY(!m.chat());
  }

  void theOpenFilterLoadsWithoutAReset() {
    ConversationHarness h;
    Inbox inbox(h);
    QVERIFY(inbox->loading());
    QCOMPARE(inbox->title(), QStringLiteral("Open"));
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(inbox->poller());
    QCOMPARE(inbox->generation(), 0);
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QVERIFY(!inbox->conversations().isEmpty());
    for (const Conversation& c : inbox->conversations())
      QVERIFY(c.status == QLatin1String("open") && c.aiStateValue() != QLatin1String("ai_managed"));
    QCOMPARE(inbox->allModel()->count(), int(inbox->conversations().size()));
    QCOMPARE(inbox->unreadConversations(),
             int(std::count_if(inbox->conversations().begin(), inbox->conversations().end(),
                               [](const Conversation& c) { return c.unreadCount.value_or(0) >= 1; })));
    // The newest activity first.
    for (qsizetype i = 1; i < inbox->conversations().size(); ++i)
      QVERIFY(inbox->conversations()[i - 1].lastActivity() >= inbox->conversations()[i].lastActivity());

    QSignalSpy reset(inbox->allModel(), &QAbstractItemModel::modelReset);
    inbox->activate(Route::inbox(InboxFilter::pending));
    QCOMPARE(inbox->generation(), 1);
    QVERIFY(inbox->loading());
    QVERIFY(inbox->conversations().isEmpty());
    QCOMPARE(inbox->title(), QStringLiteral("Pending"));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    for (const Conversation& c : inbox->conversations())
      QCOMPARE(c.status, QStringLiteral("pending"));
    QCOMPARE(reset.size(), 0);
  }

  void aChannelInbox() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::channelInbox(QStringLiteral("whatsapp")));
    QCOMPARE(inbox->filter(), InboxFilter::open);
    QCOMPARE(inbox->channel(), QStringLiteral("whatsapp"));
    QCOMPARE(inbox->title(), QStringLiteral("WhatsApp"));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QCOMPARE(ids(inbox->conversations()), QStringList{"c-1003"});
    // Another page's route means the open inbox without a channel.
    inbox->activate(Route::section(Route::Kind::Contacts));
    QVERIFY(!inbox->channel());
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QVERIFY(inbox->conversations().size() > 1);
  }

  // A load overtaken by a filter change applies nothing, shows no failure and leaves
  // loading on until the new filter's list has come.
  void aDelayedAnswerForAnOldFilterIsNeverApplied() {
    ConversationHarness h;
    Inbox inbox(h);
    sim::Fault slow;
    slow.hold = true;
    slow.times = 1;
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, slow);
    inbox->activate(Route::inbox(InboxFilter::pending));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QSignalSpy loading(inbox.model.get(), &InboxModel::loadingChanged);
    QSignalSpy conversations(inbox.model.get(), &InboxModel::conversationsChanged);
    inbox->activate(Route::inbox(InboxFilter::resolved));
    h.fixture.sim().release(QStringLiteral("GET"), kList);
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QCOMPARE(loading.size(), 1); // only the end of the resolved list's load
    QCOMPARE(conversations.size(), 1);
    QVERIFY(!inbox->conversations().isEmpty());
    for (const Conversation& c : inbox->conversations())
      QVERIFY(c.status == QLatin1String("resolved") || c.status == QLatin1String("closed"));
    QVERIFY(!inbox->error());
  }

  void anOldFiltersFailureIsNotShown() {
    ConversationHarness h;
    Inbox inbox(h);
    sim::Fault failing;
    failing.hold = true;
    failing.status = 500;
    failing.times = 1;
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, failing);
    inbox->activate(Route::inbox(InboxFilter::spam));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    inbox->activate(Route::inbox(InboxFilter::pending));
    QSignalSpy errors(inbox.model.get(), &InboxModel::errorChanged);
    QSignalSpy loading(inbox.model.get(), &InboxModel::loadingChanged);
    h.fixture.sim().release(QStringLiteral("GET"), kList);
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QCOMPARE(errors.size(), 0);
    QCOMPARE(loading.size(), 1);
    QVERIFY(!inbox->conversations().isEmpty());
  }

  void failuresShowWhatIsOnScreen() {
    ConversationHarness h;
    Inbox inbox(h);
    sim::Fault drop;
    drop.drop = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, drop);
    inbox->activate(Route::inbox(InboxFilter::pending));
    QVERIFY(h.waitFor([&] { return inbox->error().has_value(); }));
    QVERIFY(!inbox->loading());
    QCOMPARE(*inbox->error(), Strings(Language::en).get(QStringLiteral("offlineBody")));
    h.fixture.sim().clearFaults();
    inbox->refresh();
    QVERIFY(h.waitFor([&] { return !inbox->error() && !inbox->conversations().isEmpty(); }));
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, drop);
    h.pass(2.5); // past the two seconds a fresh list is shared
    h.app->cache()->lists()->invalidate(h.time.clock.now());
    inbox->refresh();
    QVERIFY(h.waitFor([&] { return inbox->error().has_value(); }));
    QCOMPARE(*inbox->error(), Strings(Language::en).get(QStringLiteral("offlineSavedCopy")));
    QVERIFY(!inbox->conversations().isEmpty()); // a failed load never empties the list
  }

  void theCachedListShowsFirst() {
    ConversationHarness h;
    {
      Inbox first(h);
      first->activate(Route::inbox(InboxFilter::resolved));
      QVERIFY(h.waitFor([&] { return !first->loading(); }));
    }
    sim::Fault slow;
    slow.hold = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, slow);
    h.pass(2.5);
    h.app->cache()->lists()->invalidate(h.time.clock.now());
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::resolved));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QVERIFY(!inbox->conversations().isEmpty());
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() >= 1; })); // the server has not answered
    // What it shows is the loader's own copy, not one of its own.
    const std::optional<QList<Conversation>> loaded =
        QCoro::waitFor(h.app->cache()->lists()->cached(InboxFilter::resolved));
    QVERIFY(loaded && loaded->isSharedWith(inbox->conversations()));
    QVERIFY(inbox->allModel()->conversations().isSharedWith(inbox->conversations()));
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), kList);
  }

  // The search text is kept by the model; the list stays whole (the column filters it).
  void search() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    const int all = int(inbox->conversations().size());
    QSignalSpy searched(inbox.model.get(), &InboxModel::searchChanged);
    inbox->setSearch(QStringLiteral("MARYAM.RAHIMI@example"));
    inbox->setSearch(QStringLiteral("MARYAM.RAHIMI@example"));
    QCOMPARE(searched.size(), 1);
    QCOMPARE(inbox->search(), QStringLiteral("MARYAM.RAHIMI@example"));
    QCOMPARE(inbox->allModel()->count(), all); // the whole list, whatever the search
    QCOMPARE(inbox->allModel()->conversations(), inbox->conversations());
    QCOMPARE(inbox->unreadConversations(),
             int(std::count_if(inbox->conversations().begin(), inbox->conversations().end(),
                               [](const Conversation& c) { return c.unreadCount.value_or(0) >= 1; })));
    inbox->setSearch(QString());
    QCOMPARE(inbox->allModel()->count(), all);
  }

  void ordering() {
    ConversationHarness h(true, [](sim::BackendSim& sim) {
      QJsonArray all = sim.array(QStringLiteral("conversations"));
      for (qsizetype i = 0; i < all.size(); ++i) {
        QJsonObject o = all[i].toObject();
        const QString id = o.value(QStringLiteral("id")).toString();
        if (id == QLatin1String("c-1005")) { // no time at all
          o.remove(QStringLiteral("last_message"));
          o.remove(QStringLiteral("updated_at"));
          o.remove(QStringLiteral("created_at"));
        } else if (id == QLatin1String("c-1002") || id == QLatin1String("c-1003")) { // the same time
          QJsonObject last = o.value(QStringLiteral("last_message")).toObject();
          last[QStringLiteral("created_at")] = QStringLiteral("2026-12-30T10:00:00Z");
          o[QStringLiteral("last_message")] = last;
        }
        all[i] = o;
      }
      sim.data(QStringLiteral("conversations")) = all;
    });
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    const QStringList order = ids(inbox->conversations());
    QCOMPARE(order.last(), QStringLiteral("c-1005"));
    QCOMPARE(order.mid(0, 2), (QStringList{"c-1002", "c-1003"})); // the server's order
  }

  // Opening a conversation of the list, by a click or by id, finds its record in the list as
  // it is: the list is never copied record by record, whoever else holds it.
  void openingReadsTheListWithoutCopyingIt() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    const QList<Conversation> held = inbox->conversations();
    QVERIFY(held.size() > 2);
    inbox->select(held.at(1).id, false);
    QCOMPARE(inbox->chat()->id(), held.at(1).id);
    inbox->open(held.at(2).id);
    QCOMPARE(inbox->chat()->id(), held.at(2).id);
    QVERIFY(inbox->chat()->conversation());
    QCOMPARE(inbox->conversations().constData(), held.constData());
  }

  // The records are held once: the inbox's list and its row model's are one copy, at the
  // first fill and after a conversation changed on the server, whose new text both show.
  void theRecordsAreHeldOnce() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QVERIFY(inbox->allModel()->conversations().isSharedWith(inbox->conversations()));

    const QString id = inbox->conversations().at(1).id;
    QJsonArray all = h.fixture.sim().array(QStringLiteral("conversations"));
    for (qsizetype i = 0; i < all.size(); ++i) {
      QJsonObject o = all[i].toObject();
      if (o.value(QStringLiteral("id")).toString() != id)
        continue;
      QJsonObject last = o.value(QStringLiteral("last_message")).toObject();
      last[QStringLiteral("body")] = QStringLiteral("a changed preview");
      o[QStringLiteral("last_message")] = last;
      all[i] = o;
    }
    h.fixture.sim().data(QStringLiteral("conversations")) = all;
    QSignalSpy changed(inbox->allModel(), &QAbstractItemModel::dataChanged);
    h.pass(2.5);
    inbox->refresh();
    const auto preview = [&] {
      const int row = inbox->allModel()->indexOf(id);
      return row < 0 ? QString() : inbox->allModel()->index(row).data(ConversationListModel::PreviewRole).toString();
    };
    QVERIFY(h.waitFor([&] { return preview() == QLatin1String("a changed preview"); }));
    QVERIFY(!changed.isEmpty());
    const auto record = std::find_if(inbox->conversations().cbegin(), inbox->conversations().cend(),
                                     [&](const Conversation& c) { return c.id == id; });
    QVERIFY(record != inbox->conversations().cend());
    QCOMPARE(record->lastMessage->body, std::optional<QString>(QStringLiteral("a changed preview")));
    QVERIFY(inbox->allModel()->conversations().isSharedWith(inbox->conversations()));
    // The loader holds the rows with their visitor profiles merged: the same copy.
    const std::optional<QList<Conversation>> loaded =
        QCoro::waitFor(h.app->cache()->lists()->cached(InboxFilter::open));
    QVERIFY(loaded && loaded->isSharedWith(inbox->conversations()));
    QVERIFY(std::any_of(loaded->cbegin(), loaded->cend(), [](const Conversation& c) { return c.visitorOs; }));
  }

  // Opened by id: at once, then the lists are asked in order (AI, open, pending, resolved,
  // spam) until one holds it.
  void openingByIdAsksTheListsInOrder() {
    ConversationHarness h;
    Inbox inbox(h);
    // Nothing else asks for lists meanwhile, and no list of the start-up is fresh enough to share.
    h.app->live()->background()->stop();
    h.pass(2.5);
    h.fixture.sim().clearJournal();
    inbox->open(QStringLiteral("c-1029")); // a spam conversation, in no other list
    QVERIFY(inbox->chat());
    QCOMPARE(inbox->chat()->id(), QStringLiteral("c-1029"));
    QVERIFY(!inbox->chat()->conversation());
    QVERIFY(inbox->chat()->focusComposerOnOpen());
    QCOMPARE(h.app->navigation()->visibleConversationId(), QStringLiteral("c-1029"));
    QVERIFY(h.waitFor([&] { return inbox->chat()->conversation().has_value(); }));
    QStringList order;
    for (const sim::JournalEntry& e : listReads(h))
      order << asked(e);
    // A start-up request of the unread notifier may still arrive first.
    order = order.mid(order.indexOf(QStringLiteral("automated/")));
    QCOMPARE(order, (QStringList{"automated/", "main/open", "main/pending", "main/resolved,closed", "spam/"}));
    QCOMPARE(inbox->chat()->conversation()->id, QStringLiteral("c-1029"));

    // Nowhere to be found, and a failed search: only a log line, the chat stays open.
    sim::Fault broken;
    broken.status = 500;
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, broken);
    h.pass(2.5);
    inbox->open(QStringLiteral("c-nowhere"));
    QVERIFY(h.waitFor([&] { return h.log().contains(QStringLiteral("[error] find conversation: ")); }));
    QCOMPARE(inbox->chat()->id(), QStringLiteral("c-nowhere"));
  }

  void aPendingConversationIsOpenedByTheNextList() {
    ConversationHarness h;
    Inbox inbox(h);
    h.app->navigation()->setPendingConversation(QStringLiteral("c-1002"));
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return inbox->chat() != nullptr; }));
    QCOMPARE(inbox->chat()->id(), QStringLiteral("c-1002"));
    QVERIFY(inbox->chat()->conversation());
    QVERIFY(!h.app->navigation()->pendingConversation());
  }

  void theOpenChatAcrossAFilterChange() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    inbox->select(kConversation, true);
    QVERIFY(!inbox->chat()->focusComposerOnOpen());
    // The inbox deletes a chat it closed later on: hold it weakly.
    QPointer<ChatModel> open = inbox->chat();
    inbox->select(kConversation);
    QCOMPARE(inbox->chat(), open.data()); // selecting the open one does nothing
    // A list holding it: it stays.
    inbox->activate(Route::channelInbox(QStringLiteral("widget")));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    QCOMPARE(inbox->chat(), open.data());
    // A list without it: closed once that list has arrived.
    sim::Fault slow;
    slow.hold = true;
    slow.times = 1;
    h.fixture.sim().setFault(QStringLiteral("GET"), kList, slow);
    inbox->activate(Route::inbox(InboxFilter::pending));
    QVERIFY(h.waitFor([&] { return h.fixture.sim().heldCount() == 1; }));
    QCOMPARE(inbox->chat(), open.data());
    h.fixture.sim().release(QStringLiteral("GET"), kList);
    QVERIFY(h.waitFor([&] { return inbox->chat() == nullptr; }));
    QVERIFY(!open || open->closed());
    QVERIFY(!h.app->navigation()->visibleConversationId());
  }

  void sendQueuesAreKeptWhileTheyHoldRows() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->open(kConversation);
    QVERIFY(inbox->outboxes().contains(kConversation));
    inbox->open(QStringLiteral("c-1002"));
    QVERIFY(!inbox->outboxes().contains(kConversation)); // empty: forgotten
    QVERIFY(inbox->outboxes().contains(QStringLiteral("c-1002")));
  }

  // A closed thread leaves its built rows with the inbox, the last three only, and takes them
  // back when it opens again; a new session of the inbox keeps none.
  void closedThreadsKeepTheirRows() {
    ConversationHarness h;
    Inbox inbox(h);
    const QStringList ids{kConversation, QStringLiteral("c-1002"), QStringLiteral("c-1003"), QStringLiteral("c-1004"),
                          QStringLiteral("c-1005")};
    QList<ChatRow> drawn;
    for (const QString& id : ids) {
      inbox->open(id);
      QVERIFY(h.waitFor([&] { return !inbox->chat()->loading() && !inbox->chat()->thread()->rows().isEmpty(); }));
      // The answers under way (the cache's and the server's reads of the thread) are all in
      // before its rows are taken as drawn.
      Harness::quiesce();
      QCOMPARE(inbox->chat()->thread()->keptRowCount(), inbox->chat()->thread()->sync().messages.size());
      if (id == QLatin1String("c-1003"))
        drawn = inbox->chat()->thread()->rows();
    }
    QCOMPARE(inbox->keptThreads(),
             (QStringList{QStringLiteral("c-1004"), QStringLiteral("c-1003"), QStringLiteral("c-1002")}));
    inbox->open(QStringLiteral("c-1003"));
    // Back before the first read or the cache: the rows of its messages are built already.
    QCOMPARE(inbox->chat()->thread()->keptRowCount(), 4);
    QCOMPARE(inbox->keptThreads(),
             (QStringList{QStringLiteral("c-1005"), QStringLiteral("c-1004"), QStringLiteral("c-1002")}));
    QVERIFY(h.waitFor([&] { return !inbox->chat()->loading(); }));
    Harness::quiesce();
    QCOMPARE(inbox->chat()->thread()->rows(), drawn);
    inbox.model->setInputs(inboxInputs(*h.app));
    QVERIFY(inbox->keptThreads().isEmpty());
  }

  // A row pressed has its cached thread read while the button is down: the click then opens it
  // with its newest rows before the event loop turns (the first frame of the pane holds them),
  // the older ones after, and the server's read as usual. A click before that read is in, or on
  // another row, opens as without it; a later press's read never lands in another conversation.
  void aPressedRowOpensWithItsCachedRows() {
    ConversationHarness h;
    Inbox inbox(h);
    LocalStore* store = h.app->cache()->store();
    QVERIFY(store);
    const QDateTime at = h.time.clock.now().addSecs(-6000);
    const auto cache = [&](const QString& id, int count) {
      QList<Message> messages;
      for (int i = 0; i < count; ++i) {
        Message m;
        m.id = QStringLiteral("%1-cached-%2").arg(id).arg(i);
        m.conversationId = id;
        m.senderType = QStringLiteral("contact");
        m.body = m.id;
        m.createdAt = at.addSecs(i);
        messages << m;
      }
      testing::run(store->saveThread(id, messages, QStringLiteral("rev-0"), h.time.clock.now().addSecs(-60)));
    };
    const QString other = QStringLiteral("c-1002");
    cache(kConversation, 40);
    cache(other, 30);
    sim::Fault held;
    held.hold = true;
    h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/messages"), held);
    // The thread view asks for its first rows as it takes the conversation in.
    QObject::connect(inbox.model.get(), &InboxModel::chatChanged, [&] {
      if (inbox->chat())
        inbox->chat()->thread()->setFirstRows(5);
    });
    const auto shownAtOnce = [&](const QString& id) {
      ChatThread* thread = inbox->chat()->thread();
      return inbox->chat()->id() == id && thread->partial() && thread->rowModel()->count() == 5 &&
             thread->rowModel()->lastId() == id + QStringLiteral("-cached-") + QString::number(id == other ? 29 : 39);
    };

    inbox->readAhead(kConversation);
    Harness::quiesce();
    inbox->select(kConversation);
    QVERIFY(shownAtOnce(kConversation));
    QVERIFY(!inbox->chat()->loading());
    inbox->chat()->thread()->showAll();
    QCOMPARE(inbox->chat()->thread()->rowModel()->count(), inbox->chat()->thread()->rows().size());
    QCOMPARE(inbox->chat()->thread()->sync().messages.size(), 40);

    // Clicked before its read is in: the conversation reads its own copy, once.
    inbox->readAhead(other);
    inbox->select(other);
    QCOMPARE(inbox->chat()->thread()->rowModel()->count(), 0);
    QVERIFY(h.waitFor([&] { return shownAtOnce(other); }));
    Harness::quiesce();
    QCOMPARE(inbox->chat()->thread()->sync().messages.size(), 30);

    // Back to the first (fast clicks A, B, A): its own rows, none of the other's.
    inbox->readAhead(kConversation);
    inbox->readAhead(other); // the open one: nothing to read
    Harness::quiesce();
    inbox->select(kConversation);
    QVERIFY(shownAtOnce(kConversation));
    inbox->chat()->thread()->showAll();
    for (const ChatRow& r : inbox->chat()->thread()->rows())
      QVERIFY2(!r.id.startsWith(other), qPrintable(r.id));
    // A press on another row without its click, then a keyboard open of a third: nothing of
    // the pressed row's copy reaches it.
    inbox->readAhead(other);
    Harness::quiesce();
    inbox->select(QStringLiteral("c-1003"), true);
    QCOMPARE(inbox->chat()->thread()->rowModel()->count(), 0);
    QVERIFY(inbox->chat()->loading());

    // The server's thread, changed meanwhile, joins the cached copy once it answers.
    inbox->readAhead(kConversation);
    Harness::quiesce();
    inbox->select(kConversation);
    QVERIFY(shownAtOnce(kConversation));
    h.fixture.sim().clearFaults();
    h.fixture.sim().release(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/messages"));
    QVERIFY(h.waitFor([&] { return inbox->chat()->thread()->sync().hasServerData; }));
    QVERIFY(h.waitFor([&] { return ConversationHarness::hasRow(*inbox->chat(), QStringLiteral("m-1001-21")); }));
    ChatThread* thread = inbox->chat()->thread();
    QCOMPARE(thread->rowModel()->rows(), thread->rows().mid(thread->rows().size() - 5));
    thread->showAll();
    QCOMPARE(thread->rowModel()->rows(), thread->rows());
    QCOMPARE(thread->rows(), ChatThread::buildRows(thread->sync().messages, inbox->chat()->conversation(), {},
                                                   Strings(Language::en), h.time.clock.now()));
  }

  // Nothing cached for the pressed row: the click opens it loading, and the server's answer (or
  // its failure) ends that, as without the press.
  void aPressedRowWithoutACachedCopy_data() {
    QTest::addColumn<int>("status");
    QTest::addRow("read") << 0;
    QTest::addRow("failed") << 500;
  }
  void aPressedRowWithoutACachedCopy() {
    QFETCH(int, status);
    ConversationHarness h;
    Inbox inbox(h);
    if (status) {
      sim::Fault broken;
      broken.status = status;
      h.fixture.sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations/:id/messages"), broken);
    }
    inbox->readAhead(kConversation);
    Harness::quiesce();
    inbox->select(kConversation);
    QVERIFY(inbox->chat()->loading());
    QCOMPARE(inbox->chat()->thread()->rowModel()->count(), 0);
    QVERIFY(h.waitFor([&] { return !inbox->chat()->loading(); }));
    QCOMPARE(ConversationHarness::hasRow(*inbox->chat(), QStringLiteral("m-1001-21")), status == 0);
    if (status)
      QCOMPARE(inbox->chat()->thread()->rowModel()->count(), 0);
  }

  void realtimeEventsAndChangesKickTheList() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    QVERIFY(h.waitFor([&] { return !inbox->loading(); }));
    h.pass(2.5);
    h.fixture.sim().clearJournal();
    h.publish(QJsonObject{{QStringLiteral("conversation_id"), QStringLiteral("c-1002")}},
              QStringLiteral("conversation.updated"));
    QVERIFY(h.waitFor([&] { return listReads(h).size() == 1; }));
    // A delivered message makes the list load again (and the unread notifier poll).
    inbox->open(kConversation);
    QVERIFY(h.waitFor([&] { return !inbox->chat()->loading(); }));
    h.pass(2.5);
    h.fixture.sim().clearJournal();
    inbox->chat()->composer()->setDraft(QStringLiteral("a change"));
    inbox->chat()->send();
    QVERIFY(h.waitFor([&] { return listReads(h).size() >= 1; }));
  }

  // Another conversation reaches the views while the last one still runs; the last one stops
  // right after, and goes once nothing holds it.
  void anotherConversationIsShownBeforeTheLastOneStops() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->open(kConversation);
    std::weak_ptr<ChatModel> first = inbox->sharedChat();
    QVERIFY(h.waitFor([&] { return !first.lock()->loading(); }));
    bool seen = false;
    QObject::connect(inbox.model.get(), &InboxModel::chatChanged, [&] {
      std::shared_ptr<ChatModel> last = first.lock();
      seen = inbox->chat() && inbox->chat()->id() == QLatin1String("c-1002") && last && !last->closed();
    });
    inbox->open(QStringLiteral("c-1002"));
    QVERIFY(seen);
    // Its details may still be loading on a busy machine, and they hold it until they end.
    QVERIFY(h.waitFor([&] { return first.expired(); }));
    QVERIFY(inbox->chat()->active());
  }

  void hideClearsTheConversationOnScreen() {
    ConversationHarness h;
    Inbox inbox(h);
    inbox->activate(Route::inbox(InboxFilter::open));
    inbox->open(kConversation);
    QCOMPARE(h.app->navigation()->visibleConversationId(), kConversation);
    inbox->deactivate();
    QVERIFY(!h.app->navigation()->visibleConversationId());
    inbox->activate(Route::inbox(InboxFilter::open));
    QCOMPARE(h.app->navigation()->visibleConversationId(), kConversation);
  }

  void withoutAWorkspaceNothingLoads() {
    Harness h(false);
    h.make();
    InboxModel inbox;
    inbox.setInputs(inboxInputs(*h.app));
    inbox.activate(Route::inbox(InboxFilter::open));
    h.pass(1);
    QVERIFY(inbox.loading());
    QCOMPARE(h.requests(kList), 0);
    inbox.stop();
  }
};

QTEST_GUILESS_MAIN(InboxModelTest)
#include "tst_inbox_model.moc"
