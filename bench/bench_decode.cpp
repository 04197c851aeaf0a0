// Decoding a 1,000-conversation inbox answer into records, beside Qt's own parse of the same
// bytes (QJsonDocument, no records). DecodeAgainstParse runs both in turns and reports the
// ratio; the goal: decoding costs at most 0.6 times Qt's parse.
#include "AgainstFloor.h"

#include "Core/Api/JSON.h"
#include "Core/Api/Records/Conversation.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

// The envelope of the inbox list answer.
struct InboxAnswer {
  // The elements are the app's own Conversation records, so the timed decode includes building
  // each nested contact and last message that record declares.
  QList<Conversation> conversations;
  // Ties the JSON key to the member it fills. A member added to the struct needs its own entry
  // here as well.
  static constexpr auto fields() { return std::tuple{JSON::required("conversations", &InboxAnswer::conversations)}; }
  VANTIK_RECORD_CODING(InboxAnswer)
};
VANTIK_DEFINE_RECORD_CODING(InboxAnswer)

namespace {

// A realistic answer: mixed kinds as the server sends them (counts as text, dates in
// seconds, milliseconds and zone texts, nulls, unknown keys).
QByteArray inboxAnswer(int count) {
  // The indexes below use the lengths of these three tables as written: i % 6 for channels, i % 4
  // for statuses, i % 5 for names. Change a table and its modulus together.
  static const char* channels[] = {"telegram", "whatsapp", "instagram", "widget", "email", "Bale"};
  static const char* statuses[] = {"open", "pending", "resolved", "open"};
  static const char* names[] = {"Sara Ahmadi", "Mehmet Yılmaz", "visitor", "Ali Rezaei", "Zeynep Kaya"};
  QByteArray out = "{\"conversations\":[";
  for (int i = 0; i < count; ++i) {
    if (i)
      out += ',';
    const QByteArray n = QByteArray::number(i);
    // Seconds, 37 apart, and still within an int at 1,000 rows. The last message reuses the text
    // with "123" appended to make milliseconds: row 1 has 1714557637 and 1714557637123.
    const QByteArray t = QByteArray::number(1714557600 + i * 37);
    // The moduli vary which fields are null: row 3 has a subject and an assignee, row 4 has
    // neither. ai_state appears twice with different values, once at the top level and once inside
    // metadata.
    out += "{\"id\":\"conv-" + n + "\",\"workspace_id\":\"ws-demo\",\"status\":\"" + statuses[i % 4] +
           "\",\"contact_id\":\"ct-" + n + "\",\"subject\":" + (i % 3 ? "null" : "\"Order #" + n + "\"") +
           ",\"assigned_to\":" + (i % 2 ? "\"user-7\"" : "null") +
           ",\"priority\":\"normal\",\"tags\":[\"vip\",\"billing\"]" +
           ",\"created_at\":\"2024-05-01T10:00:00.123456+03\",\"updated_at\":" + t + ",\"contacts\":{\"name\":\"" +
           names[i % 5] + "\",\"email\":\"c" + n + "@example.com\",\"avatar_url\":\"https://cdn.example.com/a/" + n +
           ".png\",\"visitor_code\":\"V-" + n +
           "\"},\"last_message\":{\"body\":\"Hello, I still have a question about order " + n +
           ", can you help?\",\"created_at\":" + t + "123,\"sender_type\":\"contact\",\"sender_name\":\"" +
           names[i % 5] + "\",\"attachment_kind\":null,\"system_kind\":null,\"system_meta\":null}" +
           ",\"unread_count\":\"" + QByteArray::number(i % 7) + "\",\"ai_state\":\"ai_managed\"" +
           ",\"metadata\":{\"channel\":\"" + channels[i % 6] + "\",\"ai_state\":\"human_active\",\"anon_code\":\"Q" +
           n + "\",\"page_url\":\"https://shop.example.com/p/" + n +
           "\"},\"is_spam\":false,\"visitor_os\":\"macOS\",\"visitor_device\":\"desktop\",\"visitor_country_code\":"
           "\"IR\"" +
           ",\"visitor_country_name\":\"Iran\",\"visitor_city\":\"Tehran\",\"visitor_region\":null}";
  }
  // InboxAnswer lists no next_cursor, so the decoder also meets an undeclared key at the outermost
  // level.
  out += "],\"next_cursor\":null}";
  return out;
}

const QByteArray& answer() {
  // Built on the first call and kept until exit, so later calls cost only the return of a
  // reference.
  static const QByteArray bytes = inboxAnswer(1000);
  return bytes;
}

void ParseOnly(benchmark::State& state) {
  for (auto _ : state) {
    QJsonDocument doc = QJsonDocument::fromJson(answer());
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(state.iterations() * answer().size());
}
BENCHMARK(ParseOnly)->Unit(benchmark::kMillisecond);

void Decode(benchmark::State& state) {
  for (auto _ : state) {
    InboxAnswer inbox = JSON::decode<InboxAnswer>(answer());
    // Must equal the count passed in answer(). Without the check, a decode that came back empty or
    // short would pass for a fast one.
    if (inbox.conversations.size() != 1000)
      state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(inbox);
  }
  state.SetBytesProcessed(state.iterations() * answer().size());
}
BENCHMARK(Decode)->Unit(benchmark::kMillisecond);

void DecodeAgainstParse(benchmark::State& state) {
  // Each lambda creates and destroys its own result, so a call to either side includes freeing
  // what it built.
  bench::againstFloor(
      state,
      [] {
        InboxAnswer inbox = JSON::decode<InboxAnswer>(answer());
        benchmark::DoNotOptimize(inbox);
      },
      [] {
        QJsonDocument doc = QJsonDocument::fromJson(answer());
        benchmark::DoNotOptimize(doc);
      },
      0.6);
}
// With manual time the library uses the durations handed to the state, not its own clock, and
// repeats until they add up to two seconds.
BENCHMARK(DecodeAgainstParse)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
BENCHMARK_MAIN();
