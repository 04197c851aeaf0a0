// The list loader over the real transport against the backend simulator.

#include "Core/Api/ApiClient.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Cache/ConversationLists.h"
#include "Core/Config/AppBrand.h"
#include "Services/SessionStore.h"
#include "TestSupport.h"

#include <QTemporaryDir>
#include <QTest>
#include <qcoro/qcorotask.h>

namespace {

// Serves both as the store's scope and as the workspace asked of the server, so a cached list and
// a fetched one belong to the same workspace.
const QString kWorkspace = QStringLiteral("ws-demo");

// Shared by the test and a running load. finished() turns true on failure too, so a wait ends
// early instead of timing out; check failed before dereferencing list.
struct Pending {
  std::optional<QList<Conversation>> list;
  bool failed = false;
  bool finished() const { return list || failed; }
};
// A QCoro task starts at once and runs on after its handle is dropped. Arguments are passed as
// parameters, not captures, because the lambda object dies at the end of the statement while
// parameters live in the coroutine frame. The loader is held by reference and must outlive the
// load.
std::shared_ptr<Pending> start(ConversationLists& lists) {
  auto p = std::make_shared<Pending>();
  [](ConversationLists& lists, std::shared_ptr<Pending> p) -> QCoro::Task<> {
    try {
      p->list = co_await lists.fetch(InboxFilter::open, 2.0);
    } catch (...) {
      p->failed = true;
    }
  }(lists, p);
  return p;
}

} // namespace

class ConversationListsSimTest : public QObject {
  Q_OBJECT

  std::unique_ptr<testing::SimFixture> fx_;
  std::unique_ptr<MemorySessionStore> session_;
  std::unique_ptr<ApiClient> client_;
  std::unique_ptr<LumoraAPI> api_;
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<LocalStore> store_;
  const LocalStore::Scope scope_{QStringLiteral("u-owner"), kWorkspace};

  // The fetch callback holds a bare pointer to api_, so a loader must be gone before cleanup()
  // resets it. The store is looked up at each call instead.
  std::unique_ptr<ConversationLists> loader() {
    LumoraAPI* api = api_.get();
    return std::make_unique<ConversationLists>(
        scope_,
        [api](InboxFilter filter, std::optional<QString> etag) -> QCoro::Task<ConversationLists::Page> {
          return page(api, filter, std::move(etag));
        },
        [this] { return store_.get(); });
  }
  static QCoro::Task<ConversationLists::Page> page(LumoraAPI* api, InboxFilter filter, std::optional<QString> etag) {
    // The task is made on its own line: g++ 12 destroys temporaries of a co_await
    // expression at the wrong time.
    auto pending = api->conversations(kWorkspace, filter, etag);
    const LumoraAPI::ConversationList answer = co_await std::move(pending);
    co_return ConversationLists::Page{answer.conversations, answer.etag};
  }
  // The exact path comparison drops entries journalled for any longer path, so the counts below
  // concern the list request alone.
  QList<sim::JournalEntry> listRequests() const {
    QList<sim::JournalEntry> out;
    for (const sim::JournalEntry& e : fx_->sim().journalFor(QStringLiteral("/api/conversations")))
      if (e.path == QLatin1String("/api/conversations"))
        out << e;
    return out;
  }

private Q_SLOTS:
  // Built in order of dependence: the client keeps to the session it is given, the API to the
  // client. The token is issued for the same user as scope_.
  void init() {
    fx_ = std::make_unique<testing::SimFixture>();
    AppBrand::overrideApiOrigin(fx_->origin());
    session_ = std::make_unique<MemorySessionStore>(fx_->sim().issueToken(QStringLiteral("u-owner")));
    client_ = std::make_unique<ApiClient>(session_.get(), std::nullopt, QStringLiteral("2.3.1"));
    api_ = std::make_unique<LumoraAPI>(*client_);
    dir_ = std::make_unique<QTemporaryDir>();
    store_ = std::make_unique<LocalStore>(scope_, dir_->path());
  }
  // Takes things down in reverse, users before what they use. The temporary folder stays until the
  // next init() replaces it.
  void cleanup() {
    store_.reset();
    api_.reset();
    client_.reset();
    session_.reset();
    fx_.reset();
    AppBrand::overrideApiOrigin(QUrl());
  }

  void overlappingLoadsMakeOneRequest() {
    // The delay keeps the first request unanswered while the second load starts.
    fx_->sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations"), sim::Fault{.delayMs = 300});
    auto lists = loader();
    auto a = start(*lists);
    QVERIFY(QTest::qWaitFor([&] { return listRequests().size() == 1; }, 10000));
    auto b = start(*lists);
    QVERIFY(QTest::qWaitFor([&] { return a->finished() && b->finished(); }, 20000));
    QVERIFY(!a->failed && !b->failed);
    QCOMPARE(listRequests().size(), 1);
    QVERIFY(!a->list->isEmpty());
    QCOMPARE(*a->list, *b->list);
  }

  void invalidationBetweenMakesTwo() {
    // The delay applies once, so the second request is answered without it and may finish before
    // the first.
    fx_->sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations"),
                        sim::Fault{.delayMs = 300, .times = 1});
    auto lists = loader();
    auto a = start(*lists);
    QVERIFY(QTest::qWaitFor([&] { return listRequests().size() == 1; }, 10000));
    // The request in flight was sent before this event and may carry an outdated list, so the next
    // load must not join it.
    lists->invalidate(Clock::shared().now()); // a realtime inbox event
    auto b = start(*lists);
    QVERIFY(QTest::qWaitFor([&] { return a->finished() && b->finished(); }, 20000));
    QCOMPARE(listRequests().size(), 2);
    QVERIFY(!a->failed && !b->failed);
  }

  void storedEtagAfterARestart() {
    {
      // The block destroys the first loader, leaving the list and its etag in the store alone.
      auto lists = loader();
      auto a = start(*lists);
      QVERIFY(QTest::qWaitFor([&] { return a->finished(); }, 20000));
      QVERIFY(!a->failed);
    }
    const auto stored = QCoro::waitFor(store_->list(QStringLiteral("list:Open")));
    QVERIFY(stored && stored->etag);
    fx_->sim().clearJournal();
    auto lists = loader(); // a restart: nothing in memory
    auto b = start(*lists);
    QVERIFY(QTest::qWaitFor([&] { return b->finished(); }, 20000));
    QCOMPARE(listRequests().size(), 1);
    QCOMPARE(listRequests()[0].header("If-None-Match"), stored->etag->toUtf8());
    QCOMPARE(*b->list, stored->conversations);
  }

  void notModifiedWithNothingKnownIsFollowedByAPlainGet() {
    // The 304 answers a request that sent no etag, so there is no list to fall back on. It applies
    // once, which lets the loader's second request reach the real list.
    sim::Fault notModified;
    notModified.status = 304;
    notModified.body = sim::Fault::Body::Empty;
    notModified.times = 1;
    fx_->sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/conversations"), notModified);
    auto lists = loader();
    auto a = start(*lists);
    QVERIFY(QTest::qWaitFor([&] { return a->finished(); }, 20000));
    QVERIFY(!a->failed);
    const QList<sim::JournalEntry> requests = listRequests();
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests[0].hasHeader("If-None-Match"));
    QVERIFY(!requests[1].hasHeader("If-None-Match"));
    QVERIFY(!a->list->isEmpty());
  }
};

QTEST_GUILESS_MAIN(ConversationListsSimTest)
#include "tst_conversation_lists_sim.moc"
