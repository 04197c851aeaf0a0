// The local store against raw SQLite on the same rows, and the thread merge against a
// plain stable sort of the same records. For the store and raw pairs the time is the
// caller's wall clock and the CPU time counts every thread, the store's own included.

#include "AgainstFloor.h"
#include "Core/Api/JSON.h"
#include "Core/Cache/LocalStore.h"
#include "Core/Cache/ThreadSync.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

namespace {

// A fixed UTC base, so item i lies i seconds after it: times rise with the index and the rows are
// the same in every run.
const QDateTime kStart(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

// Builds n conversations whose ids, subjects and times follow from the index alone. With n = 1000
// the unread counts cycle through 0, 1, 2, 3, so 250 rows have none, and conv-999 is the newest at
// 00:16:39.
QList<Conversation> conversations(int n) {
  QList<Conversation> out;
  for (int i = 0; i < n; ++i) {
    Conversation c;
    c.id = QStringLiteral("conv-%1").arg(i);
    c.workspaceId = QStringLiteral("ws-1");
    c.status = QStringLiteral("open");
    c.subject = QStringLiteral("Question about order %1").arg(i);
    c.unreadCount = i % 4;
    c.updatedAt = kStart.addSecs(i);
    ConversationContact contact;
    contact.name = QStringLiteral("Visitor %1").arg(i);
    c.contacts = contact;
    MessagePreview last;
    last.body = QStringLiteral("Hello, is anyone there?");
    last.createdAt = kStart.addSecs(i);
    last.senderType = QStringLiteral("contact");
    c.lastMessage = last;
    out << c;
  }
  return out;
}

// The offset moves ids and times together, so separate calls can overlap on purpose: messages(25,
// 975) repeats the ids of the last 25 of messages(1000), while messages(25, 1000) continues right
// after them.
QList<Message> messages(int n, int offset = 0) {
  QList<Message> out;
  for (int i = offset; i < offset + n; ++i) {
    Message m;
    // Padding to six digits keeps the text order of ids equal to their number order (msg-000099
    // before msg-000100), which matters wherever ids are compared as strings.
    m.id = QStringLiteral("msg-%1").arg(i, 6, 10, QLatin1Char('0'));
    m.conversationId = QStringLiteral("conv-1");
    m.body = QStringLiteral("Message number %1 with a little text in it").arg(i);
    m.senderId = QStringLiteral("user-%1").arg(i % 3);
    m.senderName = QStringLiteral("Sender %1").arg(i % 3);
    m.createdAt = kStart.addSecs(i);
    m.updatedAt = kStart.addSecs(i);
    out << m;
  }
  return out;
}

// Gives the raw benchmarks the JSON bytes they store, made by the same JSON::encode for the timed
// and the prepared variants, so the two differ only in when the encoding happens.
QByteArray encodedList(const QList<Conversation>& list) {
  return QJsonDocument(JSON::encode(list).toArray()).toJson(QJsonDocument::Compact);
}
QByteArray encodedMessage(const Message& m) {
  return QJsonDocument(JSON::encode(m).toObject()).toJson(QJsonDocument::Compact);
}

// The order of the members matters: the store is constructed with the path of dir, so dir must
// come first. Destruction runs the other way, so the store goes before its temporary directory is
// removed.
struct Fixture {
  QTemporaryDir dir;
  LocalStore store{LocalStore::Scope{QStringLiteral("u"), QStringLiteral("w")}, dir.path()};
  QList<Conversation> list = conversations(1000);
  QList<Message> thread = messages(1000);
  Fixture() { QCoro::waitFor(store.stats()); } // opens and creates the schema
};

// Built on the first call, which comes from a running benchmark and so after main has made the
// QCoreApplication. Every store and raw benchmark shares this one database, so rows written by one
// are still there for the next.
Fixture& fixture() {
  static Fixture f;
  return f;
}

// A raw connection on a file of the same schema (the store's own file, left idle).
struct RawDb {
  sqlite3* db = nullptr;
  RawDb() {
    // Calling fixture() here also makes sure the store has been opened and its tables exist before
    // the raw connection prepares statements against them.
    sqlite3_open(QFile::encodeName(fixture().store.url()).constData(), &db);
    // Two connections use one file. If the store's connection holds a lock, SQLite retries for up
    // to 2000 ms instead of reporting busy at once.
    sqlite3_busy_timeout(db, 2000);
  }
  ~RawDb() { sqlite3_close_v2(db); }
};

void exec(sqlite3* db, const char* sql) { sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// ---- lists

void StoreSaveList1000(benchmark::State& state) {
  // Fetched before the loop, so building the 2,000 sample records and the schema stays out of the
  // timing.
  Fixture& f = fixture();
  for (auto _ : state)
    QCoro::waitFor(f.store.saveList(QStringLiteral("list:Open"), f.list, QStringLiteral("etag")));
}
// Real time also decides how many iterations run. Without it the library would go by CPU time,
// which says little about a caller that mostly waits for another thread.
BENCHMARK(StoreSaveList1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// With encode 0 the loop binds bytes prepared once, which leaves SQLite's own cost; with encode 1
// it also encodes the 1,000 conversations on every pass. The gap between the two is the price of
// the JSON.
void RawSaveList1000(benchmark::State& state) {
  Fixture& f = fixture();
  RawDb raw;
  const bool encode = state.range(0) != 0;
  const QByteArray preEncoded = encodedList(f.list);
  for (auto _ : state) {
    const QByteArray json = encode ? encodedList(f.list) : preEncoded;
    sqlite3_stmt* s = nullptr;
    // IMMEDIATE takes the write lock at the start, so any wait for the other connection happens
    // here and not halfway through at the insert.
    exec(raw.db, "BEGIN IMMEDIATE");
    // The statement is prepared anew on every pass, so its compilation is part of the time.
    // REPLACE on the same key keeps the table at one such row however many iterations run.
    sqlite3_prepare_v2(raw.db, "INSERT OR REPLACE INTO lists (key, json, etag, saved_at) VALUES (?, ?, ?, ?)", -1, &s,
                       nullptr);
    sqlite3_bind_text(s, 1, "list:Open", -1, SQLITE_STATIC);
    // SQLITE_STATIC makes SQLite read the bytes in place without a copy. That holds because json
    // lives until the end of the pass, after the statement is finalized.
    sqlite3_bind_blob(s, 2, json.constData(), int(json.size()), SQLITE_STATIC);
    sqlite3_bind_text(s, 3, "etag", -1, SQLITE_STATIC);
    sqlite3_bind_double(s, 4, 1.0);
    sqlite3_step(s);
    sqlite3_finalize(s);
    exec(raw.db, "COMMIT");
  }
}
BENCHMARK(RawSaveList1000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("encode")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void StoreReadList1000(benchmark::State& state) {
  Fixture& f = fixture();
  // Saved first so the row exists even when a filter runs this benchmark alone, and so that it
  // holds the store's own bytes, not those a raw benchmark left under the same key.
  QCoro::waitFor(f.store.saveList(QStringLiteral("list:Open"), f.list, QStringLiteral("etag")));
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(f.store.list(QStringLiteral("list:Open"))));
}
BENCHMARK(StoreReadList1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// With decode 0 only the bytes are fetched; with decode 1 they are also turned back into
// conversations, which is the fairer match for the store's typed result.
void RawReadList1000(benchmark::State& state) {
  Fixture& f = fixture();
  QCoro::waitFor(f.store.saveList(QStringLiteral("list:Open"), f.list, QStringLiteral("etag")));
  RawDb raw;
  const bool decode = state.range(0) != 0;
  for (auto _ : state) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw.db, "SELECT json, etag, saved_at FROM lists WHERE key = ?", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, "list:Open", -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
      // The column pointer is valid only until the next step or finalize, so the bytes are copied
      // out. Both variants pay for that copy.
      const QByteArray json(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
      if (decode)
        benchmark::DoNotOptimize(JSON::tryDecode<QList<Conversation>>(json));
      else
        benchmark::DoNotOptimize(json);
    }
    sqlite3_finalize(s);
  }
}
BENCHMARK(RawReadList1000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("decode")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The cost of one trip to the store's thread and back, with next to no work.
void StoreRoundTrip(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(f.store.stats()));
}
BENCHMARK(StoreRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// ---- threads

void StoreSaveThread1000(benchmark::State& state) {
  Fixture& f = fixture();
  for (auto _ : state)
    QCoro::waitFor(f.store.saveThread(QStringLiteral("conv-1"), f.thread, QStringLiteral("cur"), kStart));
}
BENCHMARK(StoreSaveThread1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// Replaces a whole thread in one transaction: the old rows go, the thread's row is written, then
// 1,000 messages follow. As in the list version, encode chooses between prepared JSON and encoding
// inside the loop.
void RawSaveThread1000(benchmark::State& state) {
  Fixture& f = fixture();
  RawDb raw;
  const bool encode = state.range(0) != 0;
  // Kept in the order of f.thread, because the insert loop picks the prepared bytes by the
  // message's index.
  QList<QByteArray> preEncoded;
  for (const Message& m : f.thread)
    preEncoded << encodedMessage(m);
  for (auto _ : state) {
    // One transaction around both deletes and all the inserts means a single commit. Without it
    // each of the 1,000 inserts would commit on its own, and commits would swamp the measurement.
    exec(raw.db, "BEGIN IMMEDIATE");
    exec(raw.db, "DELETE FROM messages WHERE conversation_id = 'conv-1'");
    exec(raw.db, "DELETE FROM threads WHERE conversation_id = 'conv-1'");
    exec(raw.db, "INSERT INTO threads (conversation_id, cursor, full_at, complete, opened_at) VALUES ('conv-1', "
                 "'cur', 1.0, 1, 1.0)");
    sqlite3_stmt* s = nullptr;
    // Prepared once per pass and reset after each row, so compilation is paid once and not 1,000
    // times.
    sqlite3_prepare_v2(raw.db,
                       "INSERT OR REPLACE INTO messages (id, conversation_id, created_at, updated_at, json) VALUES "
                       "(?, ?, ?, ?, ?)",
                       -1, &s, nullptr);
    for (qsizetype i = 0; i < f.thread.size(); ++i) {
      const Message& m = f.thread[i];
      const QByteArray id = m.id.toUtf8();
      const QByteArray json = encode ? encodedMessage(m) : preEncoded[i];
      // The id and json buffers end with each turn of the loop while bindings outlive a reset, so
      // SQLITE_TRANSIENT has SQLite keep its own copy.
      sqlite3_bind_text(s, 1, id.constData(), int(id.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, "conv-1", -1, SQLITE_STATIC);
      // Times are stored as seconds with the milliseconds as a fraction: 1500 ms becomes 1.5. The
      // optionals can be dereferenced here because messages() sets both times on every record.
      sqlite3_bind_double(s, 3, double(m.createdAt->toMSecsSinceEpoch()) / 1000.0);
      sqlite3_bind_double(s, 4, double(m.updatedAt->toMSecsSinceEpoch()) / 1000.0);
      sqlite3_bind_blob(s, 5, json.constData(), int(json.size()), SQLITE_TRANSIENT);
      sqlite3_step(s);
      // A stepped statement must be reset before it can be bound and run again. The old bindings
      // stay, and the next turn overwrites all five.
      sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    exec(raw.db, "COMMIT");
  }
}
BENCHMARK(RawSaveThread1000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("encode")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

void StoreReadThread1000(benchmark::State& state) {
  Fixture& f = fixture();
  QCoro::waitFor(f.store.saveThread(QStringLiteral("conv-1"), f.thread, QStringLiteral("cur"), kStart));
  for (auto _ : state)
    benchmark::DoNotOptimize(QCoro::waitFor(f.store.thread(QStringLiteral("conv-1"))));
}
BENCHMARK(StoreReadThread1000)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// Reads the thread in order and then updates its opened_at, so each pass is a read plus a small
// write. With decode 0 the list stays empty and only the bytes are copied.
void RawReadThread1000(benchmark::State& state) {
  Fixture& f = fixture();
  QCoro::waitFor(f.store.saveThread(QStringLiteral("conv-1"), f.thread, QStringLiteral("cur"), kStart));
  RawDb raw;
  const bool decode = state.range(0) != 0;
  for (auto _ : state) {
    QList<Message> out;
    sqlite3_stmt* s = nullptr;
    // The id settles the order of messages created at the same moment, so the result does not
    // depend on how the rows are stored.
    sqlite3_prepare_v2(raw.db, "SELECT json FROM messages WHERE conversation_id = ? ORDER BY created_at, id", -1, &s,
                       nullptr);
    sqlite3_bind_text(s, 1, "conv-1", -1, SQLITE_STATIC);
    while (sqlite3_step(s) == SQLITE_ROW) {
      const QByteArray json(static_cast<const char*>(sqlite3_column_blob(s, 0)), sqlite3_column_bytes(s, 0));
      if (decode) {
        // A row that does not decode is left out and the reading goes on.
        if (auto m = JSON::tryDecode<Message>(json))
          out << std::move(*m);
      } else {
        benchmark::DoNotOptimize(json);
      }
    }
    sqlite3_finalize(s);
    // A new time on every read, as the store writes: SQLite skips a write that changes nothing.
    sqlite3_stmt* touch = nullptr;
    // No transaction is open here, so this update commits by itself and every pass includes the
    // cost of one commit.
    sqlite3_prepare_v2(raw.db, "UPDATE threads SET opened_at = ? WHERE conversation_id = 'conv-1'", -1, &touch,
                       nullptr);
    sqlite3_bind_double(touch, 1, double(QDateTime::currentMSecsSinceEpoch()) / 1000.0);
    sqlite3_step(touch);
    sqlite3_finalize(touch);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(RawReadThread1000)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("decode")
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// ---- thread merge

void MergeDelta50Into1000(benchmark::State& state) {
  const QList<Message> stored = messages(1000);
  QList<Message> delta = messages(25, 975); // 25 edits of the newest ones
  // The edits keep their ids and creation times but get a later update time: msg-000975 moves from
  // 975 to 1035 seconds after the start, which makes it newer than the stored copy.
  for (Message& m : delta)
    m.updatedAt = m.updatedAt->addSecs(60);
  delta += messages(25, 1000); // 25 new ones
  for (auto _ : state)
    benchmark::DoNotOptimize(ThreadSync::merge(stored, delta, false));
}
BENCHMARK(MergeDelta50Into1000)->Unit(benchmark::kMicrosecond);

void StableSort1000(benchmark::State& state) {
  QList<Message> shuffled = messages(1000);
  // The fixed seed gives the same shuffle each time, so runs sort the same input.
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const std::vector<Message> source(shuffled.begin(), shuffled.end());
  for (auto _ : state) {
    // Each pass sorts a fresh copy, since sorting in place would hand later passes an already
    // sorted list. The copy is counted in the time.
    std::vector<Message> v = source;
    std::stable_sort(v.begin(), v.end(), ThreadSync::inThreadOrder);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(StableSort1000)->Unit(benchmark::kMicrosecond);

// The merge of a 50-message delta at the tail in turns with the stable sort of the same
// thread; the goal: at most 0.25 of the sort. MergeAgainstStableSort calls the pure merge,
// which returns a new list and so copies every stored message (each one's strings counted
// and released again); MergeIntoThreadAgainstStableSort merges into the thread as the open
// conversation keeps it (a list nothing else shares, with room to grow), as a delta read does.
void MergeAgainstStableSort(benchmark::State& state) {
  const QList<Message> stored = messages(1000);
  QList<Message> delta = messages(25, 975);
  for (Message& m : delta)
    m.updatedAt = m.updatedAt->addSecs(60);
  delta += messages(25, 1000);
  QList<Message> shuffled = messages(1000);
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const std::vector<Message> source(shuffled.begin(), shuffled.end());
  // The first function is the work under test and the second the floor it is held against; the
  // last argument is the allowed ratio. The floor includes copying the shuffled source.
  bench::againstFloor(
      state, [&] { benchmark::DoNotOptimize(ThreadSync::merge(stored, delta, false)); },
      [&] {
        std::vector<Message> v = source;
        std::stable_sort(v.begin(), v.end(), ThreadSync::inThreadOrder);
        benchmark::DoNotOptimize(v);
      },
      0.25);
}
// With manual time the library uses the durations the benchmark reports itself, because each pass
// runs two different pieces of work.
BENCHMARK(MergeAgainstStableSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);

void MergeIntoThreadAgainstStableSort(benchmark::State& state) {
  const QList<Message> stored = messages(1000);
  QList<Message> delta = messages(25, 975);
  for (Message& m : delta)
    m.updatedAt = m.updatedAt->addSecs(60);
  delta += messages(25, 1000);
  QList<Message> shuffled = messages(1000);
  std::mt19937 rng(7);
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  const std::vector<Message> source(shuffled.begin(), shuffled.end());
  // Declared outside the functions so that the preparing step and the merge work on the same list,
  // and so that its final size can be checked after the run.
  QList<Message> thread;
  bench::againstFloor(
      state,
      [&] {
        // The open conversation's own list, with the room a list grown by appends has.
        thread = stored;
        // The assignment only shares the buffer of stored. Reserving detaches it, so the copy of
        // 1,000 messages happens in this preparing step and not at the merge's first write. Room
        // for 1500 also lets the list reach 1025 without growing.
        thread.reserve(1500);
      },
      [&] { benchmark::DoNotOptimize(ThreadSync::mergeInto(thread, delta, false)); },
      [&] {
        std::vector<Message> v = source;
        std::stable_sort(v.begin(), v.end(), ThreadSync::inThreadOrder);
        benchmark::DoNotOptimize(v);
      },
      0.25);
  // 1,000 stored messages plus 25 new ones make 1025; the 25 edits replace messages already there
  // and add nothing. Any other size marks the result as an error.
  if (thread.size() != 1025)
    state.SkipWithError("the delta did not land");
}
BENCHMARK(MergeIntoThreadAgainstStableSort)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(1);

// The same delta woven in before the tail (25 new ones among the oldest), for the record.
void MergeDelta50BeforeTheTail(benchmark::State& state) {
  const QList<Message> stored = messages(1000);
  QList<Message> delta = messages(25, 975);
  for (Message& m : delta)
    m.updatedAt = m.updatedAt->addSecs(60);
  // These copies have the creation times of the 25 oldest messages but ids of their own, so
  // msg-000003-b is a new message that ties in time with msg-000003. They follow the tail edits in
  // the delta, which is therefore not in time order.
  for (Message m : messages(25, 0)) {
    m.id += QStringLiteral("-b");
    delta << m;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(ThreadSync::merge(stored, delta, false));
}
BENCHMARK(MergeDelta50BeforeTheTail)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  // Must exist before any benchmark runs, since waiting for the store's tasks needs Qt's event
  // loop.
  QCoreApplication app(argc, argv);
  // Takes the library's own flags, such as the benchmark filter, out of the arguments.
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
