#include "Core/Api/ApiError.h"
#include "Core/Cache/ConversationLists.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

namespace {

using Page = ConversationLists::Page;

Conversation conversation(const QString& id) {
  Conversation c;
  c.id = id;
  c.workspaceId = QStringLiteral("ws-1");
  c.status = QStringLiteral("open");
  return c;
}
QList<Conversation> listOf(std::initializer_list<const char*> ids) {
  QList<Conversation> out;
  for (const char* id : ids)
    out << conversation(QString::fromLatin1(id));
  return out;
}
QStringList idsOf(const QList<Conversation>& list) {
  QStringList out;
  for (const Conversation& c : list)
    out << c.id;
  return out;
}

// A backend whose page requests wait until the test answers them.
class Backend {
public:
  struct Call {
    InboxFilter filter;
    std::optional<QString> etag;
    WakeUp gate;
    Page answer;
    bool fail = false;
  };
  std::vector<std::shared_ptr<Call>> calls;

  ConversationLists::FetchPage fetchPage() {
    return [this](InboxFilter filter, std::optional<QString> etag) { return serve(this, filter, std::move(etag)); };
  }
  void answer(size_t i, Page page) {
    calls.at(i)->answer = std::move(page);
    calls.at(i)->gate.fire();
  }
  void fail(size_t i) {
    calls.at(i)->fail = true;
    calls.at(i)->gate.fire();
  }

private:
  static QCoro::Task<Page> serve(Backend* self, InboxFilter filter, std::optional<QString> etag) {
    auto call = std::make_shared<Call>();
    call->filter = filter;
    call->etag = etag;
    self->calls.push_back(call);
    co_await call->gate;
    if (call->fail)
      throw ApiError::transport(QStringLiteral("offline"));
    co_return call->answer;
  }
};

// Runs the event loop until `done` holds (store answers come back through it).
template <class F> bool until(F done) { return QTest::qWaitFor(done, 20000); }

template <class T> T wait(QCoro::Task<T> task) { return QCoro::waitFor(std::move(task)); }

// A fetch started now, whose answer the test picks up later.
struct Pending {
  std::optional<QList<Conversation>> list;
  bool failed = false;
  bool finished() const { return list || failed; }
};
std::shared_ptr<Pending> start(ConversationLists& lists, InboxFilter filter) {
  auto p = std::make_shared<Pending>();
  [](ConversationLists& lists, InboxFilter filter, std::shared_ptr<Pending> p) -> QCoro::Task<> {
    try {
      p->list = co_await lists.fetch(filter, 2.0);
    } catch (const ApiError&) {
      p->failed = true;
    }
  }(lists, filter, p);
  return p;
}

} // namespace

class ConversationListsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::ManualClockScope> clock_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<LocalStore> store_;
  Backend backend_;
  const LocalStore::Scope scope_{QStringLiteral("user-1"), QStringLiteral("ws-1")};

  std::unique_ptr<LocalStore> makeStore(const LocalStore::Scope& scope) {
    return std::make_unique<LocalStore>(scope, dir_->path());
  }
  std::unique_ptr<ConversationLists> loader() {
    return std::make_unique<ConversationLists>(scope_, backend_.fetchPage(), [this] { return store_.get(); });
  }
  void advance(double s) { clock_->clock.advance(s); }

private Q_SLOTS:
  void init() {
    clock_ = std::make_unique<testing::ManualClockScope>();
    dir_ = std::make_unique<QTemporaryDir>();
    store_ = makeStore(scope_);
    backend_.calls.clear();
  }
  void cleanup() {
    store_.reset();
    clock_.reset();
  }

  void overlappingFetchesShareOneRequest() {
    auto lists = loader();
    auto first = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    advance(0.5);
    auto second = start(*lists, InboxFilter::open);
    auto other = start(*lists, InboxFilter::spam); // another filter loads on its own
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    QCOMPARE(backend_.calls[0]->etag, std::nullopt);
    backend_.answer(0, Page{listOf({"a", "b"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return first->finished() && second->finished(); }));
    QCOMPARE(idsOf(*first->list), (QStringList{"a", "b"}));
    QCOMPARE(idsOf(*second->list), (QStringList{"a", "b"}));
    QVERIFY(!other->finished());
    backend_.answer(1, Page{listOf({}), std::nullopt});
    QVERIFY(until([&] { return other->finished(); }));
    // Written back to the store, with its ETag.
    const auto stored = wait(store_->list(QStringLiteral("list:Open")));
    QVERIFY(stored);
    QCOMPARE(stored->etag, std::optional<QString>(QStringLiteral("e1")));
  }

  void reuseWindowFromTheStart_data() {
    QTest::addColumn<double>("after");
    QTest::addColumn<bool>("request");
    QTest::newRow("1 s after the start") << 1.0 << false;
    QTest::newRow("1.99 s") << 1.99 << false;
    QTest::newRow("exactly 2 s") << 2.0 << true;
    QTest::newRow("3 s") << 3.0 << true;
  }
  void reuseWindowFromTheStart() {
    QFETCH(double, after);
    QFETCH(bool, request);
    auto lists = loader();
    auto first = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    advance(0.8); // the request takes a while; the window counts from its start
    backend_.answer(0, Page{listOf({"a"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return first->finished(); }));
    advance(after - 0.8);
    auto second = start(*lists, InboxFilter::open);
    if (!request) {
      QVERIFY(until([&] { return second->finished(); }));
      QCOMPARE(backend_.calls.size(), size_t(1));
      return;
    }
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    QCOMPARE(backend_.calls[1]->etag, std::optional<QString>(QStringLiteral("e1")));
    backend_.answer(1, Page{std::nullopt, QStringLiteral("e1")});
    QVERIFY(until([&] { return second->finished(); }));
    QCOMPARE(idsOf(*second->list), QStringList{"a"});
  }

  void invalidationMakesANewRequestAndNewestWins() {
    auto lists = loader();
    auto older = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    advance(0.5);
    lists->invalidate(Clock::shared().now()); // a realtime inbox event
    advance(0.1);
    auto newer = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    backend_.answer(1, Page{listOf({"new"}), QStringLiteral("e2")});
    QVERIFY(until([&] { return newer->finished(); }));
    backend_.answer(0, Page{listOf({"old"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return older->finished(); }));
    QCOMPARE(idsOf(*older->list), QStringList{"old"}); // its own caller still gets it
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), QStringList{"new"});
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), QStringList{"new"}); // reading leaves it in place
    const auto stored = wait(store_->list(QStringLiteral("list:Open")));
    QCOMPARE(idsOf(stored->conversations), QStringList{"new"});
    QCOMPARE(stored->etag, std::optional<QString>(QStringLiteral("e2")));
    // The newer result is reused within its window.
    advance(1);
    auto again = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return again->finished(); }));
    QCOMPARE(backend_.calls.size(), size_t(2));
  }

  void notModifiedKeepsTheKnownList() {
    auto lists = loader();
    auto first = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    backend_.answer(0, Page{listOf({"a"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return first->finished(); }));
    const QDateTime savedAt = wait(store_->list(QStringLiteral("list:Open")))->savedAt;
    advance(5);
    auto second = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    backend_.answer(1, Page{std::nullopt, QStringLiteral("e1b")});
    QVERIFY(until([&] { return second->finished(); }));
    QCOMPARE(idsOf(*second->list), QStringList{"a"});
    QCOMPARE(wait(store_->list(QStringLiteral("list:Open")))->savedAt, savedAt); // nothing written
    // The entry's time moved to the 304's start: reused one second later, and the
    // next request carries the ETag the 304 reported.
    advance(1);
    auto third = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return third->finished(); }));
    QCOMPARE(backend_.calls.size(), size_t(2));
    advance(2);
    start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 3; }));
    QCOMPARE(backend_.calls[2]->etag, std::optional<QString>(QStringLiteral("e1b")));
  }

  void afterARestartTheStoredEtagIsSent() {
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"s1", "s2"}), QStringLiteral("stored")));
    auto lists = loader();
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), (QStringList{"s1", "s2"}));
    auto first = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    QCOMPARE(backend_.calls[0]->etag, std::optional<QString>(QStringLiteral("stored")));
    backend_.answer(0, Page{std::nullopt, QStringLiteral("stored")});
    QVERIFY(until([&] { return first->finished(); }));
    QCOMPARE(idsOf(*first->list), (QStringList{"s1", "s2"}));
  }

  // The list read from the store at launch is the one the first request goes out with: not
  // read and decoded again, and after a 304 every caller shares that one copy. A server list
  // replaces it; forgetting the lists drops it.
  void theStoredListIsReadOnce() {
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"s1", "s2"}), QStringLiteral("stored")));
    auto lists = loader();
    const std::optional<QList<Conversation>> shown = wait(lists->cached(InboxFilter::open));
    QVERIFY(shown);
    // Changed under the loader: a second read would see this.
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"x"}), QStringLiteral("other")));
    QVERIFY(wait(lists->cached(InboxFilter::open))->isSharedWith(*shown));
    auto first = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    QCOMPARE(backend_.calls[0]->etag, std::optional<QString>(QStringLiteral("stored")));
    backend_.answer(0, Page{std::nullopt, QStringLiteral("stored")});
    QVERIFY(until([&] { return first->finished(); }));
    QVERIFY(first->list->isSharedWith(*shown));
    QVERIFY(wait(lists->cached(InboxFilter::open))->isSharedWith(*shown));

    advance(3);
    auto second = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    backend_.answer(1, Page{listOf({"n"}), QStringLiteral("e2")});
    QVERIFY(until([&] { return second->finished(); }));
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), QStringList{"n"});

    auto again = loader();
    QCOMPARE(idsOf(*wait(again->cached(InboxFilter::open))), QStringList{"n"});
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"after"}), std::nullopt));
    again->forgetLists();
    QCOMPARE(idsOf(*wait(again->cached(InboxFilter::open))), QStringList{"after"});
  }

  // A list read ahead (at launch, before anyone shows it) is the one the first callers get: the
  // store is read once, before whatever was queued on it after, and both the cached rows and the
  // first request use it. With nothing (fresh) stored the first request goes out plain.
  void aListReadAheadIsWhatTheFirstCallersGet_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<double>("age"); // of the stored list, in seconds
    QTest::newRow("stored list") << true << 0.0;
    QTest::newRow("stored 13 days ago") << true << 13 * 86400.0;
    QTest::newRow("nothing stored") << false << 0.0;
    // Older than the store's upkeep keeps lists: read ahead of that prune, it is not shown.
    QTest::newRow("stored 15 days ago") << false << 15 * 86400.0;
  }
  void aListReadAheadIsWhatTheFirstCallersGet() {
    QFETCH(bool, stored);
    QFETCH(double, age);
    if (stored || age > 0)
      wait(store_->saveList(QStringLiteral("list:Open"), listOf({"s1", "s2"}), QStringLiteral("stored")));
    advance(age);
    auto lists = loader();
    lists->readAhead(InboxFilter::open);
    // Queued behind the read: a read started only when asked would see this.
    auto later = store_->saveList(QStringLiteral("list:Open"), listOf({"x"}), QStringLiteral("other"));
    auto fetched = start(*lists, InboxFilter::open);
    const std::optional<QList<Conversation>> shown = wait(lists->cached(InboxFilter::open));
    wait(std::move(later));
    QCOMPARE(shown.has_value(), stored);
    if (stored)
      QCOMPARE(idsOf(*shown), (QStringList{"s1", "s2"}));
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    QCOMPARE(backend_.calls[0]->etag, stored ? std::optional<QString>(QStringLiteral("stored")) : std::nullopt);
    backend_.answer(0, Page{std::nullopt, QStringLiteral("stored")});
    if (!stored) {
      QVERIFY(until([&] { return backend_.calls.size() == 2; }));
      backend_.answer(1, Page{listOf({"n"}), QStringLiteral("e")});
    }
    QVERIFY(until([&] { return fetched->finished(); }));
    if (stored)
      QVERIFY(fetched->list->isSharedWith(*shown));
    else
      QCOMPARE(idsOf(*fetched->list), QStringList{"n"});
  }

  // A read ahead still running when the lists are forgotten (the cache was cleared) leaves
  // nothing behind: the next caller reads the store as it is then.
  void forgettingDropsAListReadAhead() {
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"old"}), QStringLiteral("e")));
    auto lists = loader();
    lists->readAhead(InboxFilter::open);
    lists->forgetLists();
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"new"}), QStringLiteral("e2")));
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), QStringList{"new"});
  }

  // Rows a caller merged fields into take the place of the loader's copy while it is the
  // latest; a list that a newer answer replaced is left alone.
  void enrichedRowsReplaceTheLatestOnly() {
    auto lists = loader();
    auto first = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    backend_.answer(0, Page{listOf({"a", "b"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return first->finished(); }));
    const QList<Conversation> served = *first->list;
    QList<Conversation> enriched = served;
    enriched[1].visitorOs = QStringLiteral("Linux");
    lists->enrich(InboxFilter::open, served, enriched);
    QVERIFY(wait(lists->cached(InboxFilter::open))->isSharedWith(enriched));
    QVERIFY(wait(lists->fetch(InboxFilter::open, 2.0)).isSharedWith(enriched)); // within its window
    // The store keeps what the server sent.
    QCOMPARE(wait(store_->list(QStringLiteral("list:Open")))->conversations, served);

    advance(3);
    auto second = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    backend_.answer(1, Page{listOf({"a", "c"}), QStringLiteral("e2")});
    QVERIFY(until([&] { return second->finished(); }));
    lists->enrich(InboxFilter::open, served, enriched); // late: a newer list is the latest
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), (QStringList{"a", "c"}));
  }

  void notModifiedWithNothingKnown_data() {
    QTest::addColumn<bool>("secondHasList");
    QTest::newRow("plain GET brings the list") << true;
    QTest::newRow("plain GET says 304 too") << false;
  }
  void notModifiedWithNothingKnown() {
    QFETCH(bool, secondHasList);
    auto lists = loader();
    auto p = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    backend_.answer(0, Page{std::nullopt, QStringLiteral("x")});
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    QCOMPARE(backend_.calls[1]->etag, std::nullopt);
    backend_.answer(1, secondHasList ? Page{listOf({"a"}), QStringLiteral("e")} : Page{std::nullopt, std::nullopt});
    QVERIFY(until([&] { return p->finished(); }));
    QCOMPARE(idsOf(*p->list), secondHasList ? QStringList{"a"} : QStringList{});
    QCOMPARE(wait(store_->stats()).lists, secondHasList ? 1 : 0);
  }

  // A store of another user or workspace is never read or written, even when the
  // source hands it out (a sign-out and another user's sign-in during a load).
  void foreignStoreIsNeverTouched_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("workspace");
    QTest::newRow("other workspace") << QStringLiteral("user-1") << QStringLiteral("ws-2");
    QTest::newRow("other user, same workspace") << QStringLiteral("user-2") << QStringLiteral("ws-1");
  }
  void foreignStoreIsNeverTouched() {
    QFETCH(QString, user);
    QFETCH(QString, workspace);
    auto lists = loader();
    auto p = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    // The open store changes owner while the request is on the network.
    store_ = makeStore({user, workspace});
    wait(store_->saveList(QStringLiteral("list:Open"), listOf({"theirs"}), QStringLiteral("t")));
    backend_.answer(0, Page{listOf({"mine"}), QStringLiteral("m")});
    QVERIFY(until([&] { return p->finished(); }));
    QCOMPARE(idsOf(wait(store_->list(QStringLiteral("list:Open")))->conversations), QStringList{"theirs"});
    // A new loader bound to the first scope reads nothing from the foreign store either.
    auto fresh = loader();
    QVERIFY(!wait(fresh->cached(InboxFilter::open)));
    start(*fresh, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    QCOMPARE(backend_.calls[1]->etag, std::nullopt);
  }

  void forgettingTheLists() {
    auto lists = loader();
    store_.reset(); // no store: memory only
    auto p = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    backend_.answer(0, Page{listOf({"a"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return p->finished(); }));
    QVERIFY(wait(lists->cached(InboxFilter::open)));
    lists->forgetLists();
    lists->invalidate(Clock::shared().now());
    for (InboxFilter f : allInboxFilters())
      QVERIFY(!wait(lists->cached(f)));
    start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    QCOMPARE(backend_.calls[1]->etag, std::nullopt);
  }

  void failureReachesEveryWaiterAndKeepsTheList() {
    auto lists = loader();
    auto p = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    backend_.answer(0, Page{listOf({"a"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return p->finished(); }));
    advance(3);
    auto a = start(*lists, InboxFilter::open);
    auto b = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 2; }));
    backend_.fail(1);
    QVERIFY(until([&] { return a->finished() && b->finished(); }));
    QVERIFY(a->failed && b->failed);
    QCOMPARE(idsOf(*wait(lists->cached(InboxFilter::open))), QStringList{"a"});
    start(*lists, InboxFilter::open); // no back-off
    QVERIFY(until([&] { return backend_.calls.size() == 3; }));
  }

  void aLoadOutlivesItsLoader() {
    auto lists = loader();
    auto p = start(*lists, InboxFilter::open);
    QVERIFY(until([&] { return backend_.calls.size() == 1; }));
    lists.reset();
    backend_.answer(0, Page{listOf({"a"}), QStringLiteral("e1")});
    QVERIFY(until([&] { return p->finished(); }));
    QCOMPARE(idsOf(*p->list), QStringList{"a"});
    QVERIFY(until([&] { return wait(store_->stats()).lists == 1; }));
  }
};

QTEST_GUILESS_MAIN(ConversationListsTest)
#include "tst_conversation_lists.moc"
