// Opening the team section with 500 colleagues: the colleague list answer decoded, ordered
// with presence, previewed and put into the list model, next to the decode alone.
#include "ColleagueListModel.h"
#include "ColleagueRules.h"
#include "ColleaguesModel.h"
#include "Core/Api/JSON.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

namespace {

constexpr int kColleagues = 500;

// The same JSON answer for both benchmarks, built on the first call and kept, so neither one times
// its construction.
QByteArray answer() {
  static const QByteArray bytes = [] {
    QJsonArray colleagues;
    for (int i = 0; i < kColleagues; ++i) {
      // The number is padded to four digits, as in "u-0007". presence() builds its ids in the same
      // way, and the two must match for a colleague to find their state.
      QJsonObject c{{QStringLiteral("user_id"), QStringLiteral("u-%1").arg(i, 4, 10, QLatin1Char('0'))},
                    {QStringLiteral("role"), i % 10 == 0 ? QStringLiteral("admin") : QStringLiteral("agent")},
                    {QStringLiteral("full_name"), QStringLiteral("Colleague %1 %2").arg(QChar(u'A' + i % 26)).arg(i)},
                    {QStringLiteral("email"), QStringLiteral("c%1@example.com").arg(i)},
                    {QStringLiteral("avatar_url"), QJsonValue::Null},
                    {QStringLiteral("unread"), i % 7 == 0 ? 2 : 0}};
      // Every third colleague, starting with the first, has no last message: 167 of the 500. The
      // rows therefore cover both the case with a preview text and the one without.
      if (i % 3 != 0)
        c.insert(QStringLiteral("last_message"),
                 QJsonObject{{QStringLiteral("body"), QStringLiteral("Can you take the\n  order %1?").arg(i)},
                             {QStringLiteral("created_at"), QStringLiteral("2026-12-18T08:05:00Z")},
                             {QStringLiteral("outgoing"), i % 2 == 0}});
      colleagues.append(c);
    }
    // The total agrees with the rows: 72 colleagues (0, 7, up to 497) have 2 unread each, which
    // makes 144. It is written by hand, so it has to follow a change of kColleagues or of the
    // unread rule.
    return QJsonDocument(QJsonObject{{QStringLiteral("colleagues"), colleagues},
                                     {QStringLiteral("total_unread"), 144},
                                     {QStringLiteral("me"), QStringLiteral("u-me")}})
        .toJson(QJsonDocument::Compact);
  }();
  return bytes;
}

ColleagueRules::Presence presence() {
  ColleagueRules::Presence states;
  // Only even numbers get an entry, so half of the colleagues are missing from the map. Of the 250
  // present, multiples of 4 are online through state and the others away through presenceState,
  // which exercises both fields.
  for (int i = 0; i < kColleagues; i += 2) {
    TeamPresence p;
    p.userId = QStringLiteral("u-%1").arg(i, 4, 10, QLatin1Char('0'));
    if (i % 4 == 0)
      p.state = QStringLiteral("online");
    else
      p.presenceState = QStringLiteral("away");
    states.insert(p.userId, p);
  }
  return states;
}

// The baseline: subtracting its time from that of openTheSection leaves the cost of ordering,
// building the rows and filling the model.
void decodeOnly(benchmark::State& state) {
  const QByteArray bytes = answer();
  for (auto _ : state) {
    ColleaguesResponse r = JSON::decode<ColleaguesResponse>(bytes);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(decodeOnly)->Unit(benchmark::kMillisecond);

// What the model does with a new list: the order with presence, a preview, role label and
// presence per row, and the list model filled (a fresh model, so every row is inserted).
void openTheSection(benchmark::State& state) {
  const QByteArray bytes = answer();
  // Presence and strings are prepared outside the loop, so their construction is not part of the
  // figure.
  const ColleagueRules::Presence states = presence();
  const Strings strings(Language::en);
  for (auto _ : state) {
    // Decoded again in each iteration, as in decodeOnly, to keep the two times comparable.
    const ColleaguesResponse r = JSON::decode<ColleaguesResponse>(bytes);
    ColleagueListModel list;
    QList<ColleagueRow> rows;
    for (const Colleague& c :
         ColleagueRules::visible(r.colleagues.value_or(QList<Colleague>()), QString(), states, strings.language()))
      rows.append(ColleagueRow{c, ColleagueRules::displayName(c), ColleaguesModel::preview(c, strings),
                               ColleagueRules::presence(states, c.userId),
                               ColleagueRules::roleLabel(c.role, strings).value_or(QString())});
    // Handed over as one complete list after the loop, not row by row.
    list.apply(rows);
    benchmark::DoNotOptimize(list.count());
  }
}
BENCHMARK(openTheSection)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
