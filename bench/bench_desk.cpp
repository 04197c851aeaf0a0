// One refresh of the call desk's queue (1,000 waiting calls) and of the visitors page
// (2,000 live visitors): the answer decoded, ranked or sorted, filtered, counted, and the
// list models diffed and updated; beside the decode alone. Each refresh alternates between
// two answers that differ the way consecutive polls do (a few callers or visitors come and
// go, some move).

#include "Core/Api/JSON.h"
#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/LiveVisitor.h"
#include "Model/CallDesk/CallDeskItem.h"
#include "Model/CallDesk/CallDeskLists.h"
#include "Model/Visitors/VisitorsModel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

// The list is optional, so QueueRefresh turns an answer without one into an empty queue through
// value_or.
struct QueueAnswer {
  std::optional<QList<QueueEntry>> queue;
  static constexpr auto fields() { return std::tuple{JSON::optional("queue", &QueueAnswer::queue)}; }
  VANTIK_RECORD_CODING(QueueAnswer)
};
VANTIK_DEFINE_RECORD_CODING(QueueAnswer)

struct VisitorsAnswer {
  std::optional<QList<LiveVisitor>> items;
  static constexpr auto fields() { return std::tuple{JSON::optional("items", &VisitorsAnswer::items)}; }
  VANTIK_RECORD_CODING(VisitorsAnswer)
};
VANTIK_DEFINE_RECORD_CODING(VisitorsAnswer)

namespace {

// The blank third name gives rows with i % 6 == 2, such as 2 and 8, a caller or contact that has
// no name to show.
const char* kNames[] = {"Sara Ahmadi", "Mehmet Yılmaz", "", "Ali Rezaei", "Zeynep Kaya", "Jonas Weber"};
// Columns are city, region, country and country code, read by position as c[0] to c[3] in
// visitorsAnswer. Both tables have six rows to match i % 6.
const char* kCities[][4] = {
    {"Tehran", "Tehran", "Iran", "IR"},        {"Berlin", "Berlin", "Germany", "DE"},
    {"Istanbul", "Istanbul", "Türkiye", "TR"}, {"Lyon", "Rhône", "France", "FR"},
    {"Tokyo", "Tokyo", "Japan", "JP"},         {"Boston", "Massachusetts", "United States", "US"}};

// Counts back from a fixed instant, so the bytes are the same on each run: time(30) gives
// 2026-12-19T09:59:30.000Z. QueueRefresh uses the same instant as its now.
QByteArray time(int secondsBefore) {
  return QDateTime(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC)
      .addSecs(-secondsBefore)
      .toString(Qt::ISODateWithMs)
      .toUtf8();
}

// `shift` moves which entries are present and how some rank, as consecutive polls do.
QByteArray queueAnswer(int count, int shift) {
  QByteArray out = "{\"queue\":[";
  for (int k = 0; k < count; ++k) {
    // i is the caller's identity and k only the position. With 1,000 rows, shift 0 covers 0 to 999
    // and shift 1 covers 20 to 1019, so 980 ids appear in both and can be matched by the diff.
    const int i = k + shift * 20; // 20 gone at the front, 20 new at the end
    if (k)
      out += ',';
    const QByteArray n = QByteArray::number(i);
    // Priority depends on i, so a caller in both answers normally keeps it. Each 50th row adds the
    // shift: caller 70 has 490 % 6 = 4 in the first answer, but sits at k = 50 in the second and
    // gets 491 % 6 = 5.
    const int priority = (i * 7 + (k % 50 == 0 ? shift : 0)) % 6;
    // A higher i means a longer wait, three seconds a step: caller 100 was created at 09:55:00.
    // The nested call_session repeats the id given in call_session_id and the same creation time.
    out += "{\"id\":\"q-" + n + "\",\"call_session_id\":\"call-" + n + "\",\"state\":\"queued\",\"channel\":\"" +
           (i % 4 ? "voice" : "video") + "\",\"priority\":" + QByteArray::number(priority) + ",\"created_at\":\"" +
           time(i * 3) + "\",\"visitor_session_id\":\"sess-" + n +
           "\",\"contact_id\":" + (i % 3 ? "\"ct-" + n + "\"" : QByteArray("null")) +
           ",\"conversation_id\":null,\"offered_to_user_id\":null,\"assigned_agent_id\":null," +
           "\"call_session\":{\"id\":\"call-" + n + "\",\"workspace_id\":\"ws-demo\",\"state\":\"queued\"," +
           "\"call_type\":\"" + (i % 4 ? "voice" : "video") + "\",\"visitor_name\":\"" + kNames[i % 6] +
           "\",\"visitor_email\":\"c" + n + "@example.com\",\"visitor_phone\":null,\"subject\":\"Order #" + n +
           "\",\"page_url\":\"https://shop.example.com/p/" + n + "\",\"page_title\":\"Product " + n +
           "\",\"created_at\":\"" + time(i * 3) + "\",\"metadata\":{}}}";
  }
  out += "]}";
  return out;
}

QByteArray visitorsAnswer(int count, int shift) {
  QByteArray out = "{\"items\":[";
  for (int k = 0; k < count; ++k) {
    // Shift 1 drops visitors 0 to 49 and adds 2000 to 2049 when the count is 2,000; the other
    // 1,950 are in both answers.
    const int i = k + shift * 50;
    if (k)
      out += ',';
    const QByteArray n = QByteArray::number(i);
    const auto& c = kCities[i % 6];
    // The shift changes who is picked: visitor 60 is on the cart page in the first answer and on
    // p/60 in the second, while visitor 59 does the reverse. A moved visitor was also active one
    // second ago.
    const bool moved = (i + shift) % 20 == 0; // a new page for some
    // Other activity is at most 899 seconds old, which keeps it after the start 1,200 seconds ago.
    // Latitude runs from 10 to 69 and longitude from 0 to 169, so each visitor has valid
    // coordinates, though not those of the named city.
    out += "{\"id\":\"sess-" + n + "\",\"visitor_id\":\"v-" + n + "\",\"workspace_id\":\"ws-demo\",\"status\":\"" +
           (i % 5 ? "online" : "idle") + "\",\"current_page\":\"https://shop.example.com/" +
           (moved ? "cart" : "p/" + n) + "\",\"last_activity_at\":\"" + time(moved ? 1 : i % 900) +
           "\",\"started_at\":\"" + time(1200) + "\",\"browser\":\"Chrome 131\",\"device\":\"desktop\"," +
           "\"os\":\"Windows 11\",\"referrer\":null,\"geo\":{\"country\":\"" + c[2] + "\",\"country_code\":\"" + c[3] +
           "\",\"region\":\"" + c[1] + "\",\"city\":\"" + c[0] + "\",\"latitude\":" + QByteArray::number(10 + i % 60) +
           ",\"longitude\":" + QByteArray::number(i % 170) + ",\"source\":\"ip\"},\"ip_display\":\"198.51.100.1\"," +
           "\"ip_locked\":false,\"contact\":" +
           (i % 3 ? "{\"id\":\"ct-" + n + "\",\"name\":\"" + kNames[i % 6] + "\",\"email\":\"c" + n +
                        "@example.com\",\"visitor_code\":\"V-" + n + "\"}"
                  : QByteArray("null")) +
           ",\"conversation\":" + (i % 4 ? QByteArray("null") : "{\"id\":\"c-" + n + "\",\"status\":\"open\"}") + "}";
  }
  out += "]}";
  return out;
}

const QByteArray& queueBytes(int variant) {
  // The first call builds both variants, whichever one is asked for, so switching between them
  // later costs nothing.
  static const QByteArray a = queueAnswer(1000, 0), b = queueAnswer(1000, 1);
  return variant ? b : a;
}
const QByteArray& visitorBytes(int variant) {
  static const QByteArray a = visitorsAnswer(2000, 0), b = visitorsAnswer(2000, 1);
  return variant ? b : a;
}

void QueueDecode(benchmark::State& state) {
  int variant = 0;
  for (auto _ : state) {
    // The flip comes before the read, so rounds take variant 1, then 0, then 1 again.
    QueueAnswer answer = JSON::decode<QueueAnswer>(queueBytes(variant ^= 1));
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(QueueDecode)->Unit(benchmark::kMillisecond);

void QueueRefresh(benchmark::State& state) {
  const Strings strings(Language::en);
  const QDateTime now(QDate(2026, 12, 19), QTime(10, 0), Qt::UTC);
  // Lives across rounds so that each apply is compared with the rows of the other answer. A list
  // created inside the loop would measure a first fill instead of an update.
  CallQueueListModel list;
  int variant = 0;
  for (auto _ : state) {
    const QList<QueueEntry> queue =
        JSON::decode<QueueAnswer>(queueBytes(variant ^= 1)).queue.value_or(QList<QueueEntry>());
    // The ranked items feed visible(), whose result goes to the list, while the counters are taken
    // from the decoded queue itself.
    const QList<CallDeskItem> ranked = CallDeskQueue::ranked(queue, strings);
    list.apply(CallDeskQueue::visible(ranked, QString(), QStringLiteral("all"), false, now, Language::en));
    // Alternates between now + 1 and now, so the list gets a different time from the one before in
    // each round.
    list.setNow(now.addSecs(variant));
    benchmark::DoNotOptimize(CallDeskQueue::counters(queue, now));
  }
  // Read after the last round; a zero here would show that the timings were taken on an empty
  // list.
  state.counters["rows"] = list.rowCount();
}
BENCHMARK(QueueRefresh)->Unit(benchmark::kMillisecond);

void VisitorsDecode(benchmark::State& state) {
  int variant = 0;
  for (auto _ : state) {
    VisitorsAnswer answer = JSON::decode<VisitorsAnswer>(visitorBytes(variant ^= 1));
    benchmark::DoNotOptimize(answer);
  }
}
BENCHMARK(VisitorsDecode)->Unit(benchmark::kMillisecond);

void VisitorsRefresh(benchmark::State& state) {
  // Kept for the whole run, so after the first round each answer updates a model already filled by
  // the other one.
  VisitorsModel model;
  int variant = 0;
  for (auto _ : state) {
    // Not const, because std::move below could only copy from a const list.
    QList<LiveVisitor> visitors =
        JSON::decode<VisitorsAnswer>(visitorBytes(variant ^= 1)).items.value_or(QList<LiveVisitor>());
    model.applyAnswer(std::move(visitors));
  }
  state.counters["rows"] = model.visibleList()->rowCount();
  state.counters["pins"] = model.map()->pinList()->rowCount();
}
BENCHMARK(VisitorsRefresh)->Unit(benchmark::kMillisecond);

// The same with a search typed in: every visitor's fields are searched.
void VisitorsRefreshSearched(benchmark::State& state) {
  VisitorsModel model;
  // Set before the first answer, so no round runs unfiltered. The data holds "Tehran" only where i
  // % 6 == 0, which is 334 of the 2,000 visitors in the first answer.
  model.setSearch(QStringLiteral("tehran"));
  int variant = 0;
  for (auto _ : state) {
    QList<LiveVisitor> visitors =
        JSON::decode<VisitorsAnswer>(visitorBytes(variant ^= 1)).items.value_or(QList<LiveVisitor>());
    model.applyAnswer(std::move(visitors));
  }
  state.counters["rows"] = model.visibleList()->rowCount();
}
BENCHMARK(VisitorsRefreshSearched)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  // Declared before the application object, so it is destroyed after it and the folder outlasts
  // any use during the run. The variables are set first so that paths looked up from here on
  // resolve inside it.
  QTemporaryDir home;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
  qputenv("XDG_STATE_HOME", home.path().toUtf8());
  qputenv("XDG_CACHE_HOME", home.path().toUtf8());
  QCoreApplication qt(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
