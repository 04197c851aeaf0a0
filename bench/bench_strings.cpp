/*
 * Times looking up one message in an in-memory string table, once in English without arguments and
 * once in Persian with a text and a number to fill in. Both benchmarks share one table and build
 * their Strings object before the timed loop, so that only get is measured.
 */
#include "Core/Localization/Strings.h"

#include <benchmark/benchmark.h>

namespace {

std::shared_ptr<const StringTable> table() {
  // Built on the first call, then shared.
  static auto t = std::make_shared<const StringTable>(StringTable{
      {QStringLiteral("en"), {{QStringLiteral("greeting"), QStringLiteral("Hello {name}, you have {count} new messages")}}},
      {QStringLiteral("fa"), {{QStringLiteral("greeting"), QStringLiteral("سلام {name}، {count} پیام تازه دارید")}}}});
  return t;
}

void StringsGetPlain(benchmark::State& state) {
  const Strings s(Language::en, table());
  for (auto _ : state)
    benchmark::DoNotOptimize(s.get(QStringLiteral("greeting")));
}
BENCHMARK(StringsGetPlain);

void StringsGetPlaceholders(benchmark::State& state) {
  const Strings s(Language::fa, table());
  const QVariantHash args{{QStringLiteral("name"), QStringLiteral("Sara")}, {QStringLiteral("count"), 1234}};
  for (auto _ : state)
    benchmark::DoNotOptimize(s.get(QStringLiteral("greeting"), args));
}
BENCHMARK(StringsGetPlaceholders);

} // namespace

BENCHMARK_MAIN();
