// The string-table reader: any bytes in a *-strings.json file.
#include "FuzzTarget.h"

#include "Core/Localization/Strings.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {
// Inverse of the reader for the round trip below: an outer object from language to an inner object
// from key to text. A language without texts is still written, as an empty object, so it too has
// to survive the second reading.
QByteArray encodeTable(const StringTable& table) {
  QJsonObject top;
  for (auto lang = table.begin(); lang != table.end(); ++lang) {
    QJsonObject texts;
    for (auto t = lang->begin(); t != lang->end(); ++t)
      texts.insert(t.key(), t.value());
    top.insert(lang.key(), texts);
  }
  return QJsonDocument(top).toJson(QJsonDocument::Compact);
}
} // namespace

VANTIK_FUZZ_TARGET(strings_table) {
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

  StringTable fresh;
  // The result on an empty table is the reference: the merge below must give the same verdict, and
  // on success its contents must match what was read here.
  const bool ok = Strings::parseTable(bytes, fresh);
  if (!ok)
    FUZZ_CHECK(fresh.isEmpty());

  // Merging over an existing table: a rejected file changes nothing, an accepted one
  // adds or replaces exactly its own texts.
  const StringTable before{{QStringLiteral("en"), {{QStringLiteral("kept"), QStringLiteral("Kept {n}")}}},
                           {QStringLiteral("zz"), {{QStringLiteral("x"), QStringLiteral("y")}}}};
  // For an input of {"en":{"kept":"A"}}, en/kept must become "A" while zz/x stays "y".
  StringTable merged = before;
  FUZZ_CHECK(Strings::parseTable(bytes, merged) == ok);
  if (!ok) {
    FUZZ_CHECK(merged == before);
    return 0;
  }
  for (auto lang = fresh.begin(); lang != fresh.end(); ++lang)
    for (auto t = lang->begin(); t != lang->end(); ++t)
      FUZZ_CHECK(merged.value(lang.key()).value(t.key()) == t.value());
  // A language missing from the file gives an empty map here, so its old texts count as untouched
  // and must still be there.
  for (auto lang = before.begin(); lang != before.end(); ++lang)
    for (auto t = lang->begin(); t != lang->end(); ++t)
      if (!fresh.value(lang.key()).contains(t.key()))
        FUZZ_CHECK(merged.value(lang.key()).value(t.key()) == t.value());

  // Written back out and read again, the same table.
  StringTable again;
  FUZZ_CHECK(Strings::parseTable(encodeTable(fresh), again));
  FUZZ_CHECK(again == fresh);

  // Placeholder filling over whatever texts arrived.
  const auto shared = std::make_shared<const StringTable>(fresh);
  const QVariantHash args{{QStringLiteral("name"), QStringLiteral("Ada")},
                          {QStringLiteral("n"), 3},
                          {QStringLiteral("count"), 2.5},
                          {QStringLiteral("big"), 1e300}};
  // One budget for all languages together, to bound the time per input. With 100 texts the first
  // two languages look up all of them, the third 56 and the rest none.
  int budget = 256;
  for (const Language language : Language::all()) {
    const Strings strings(language, shared);
    for (auto lang = fresh.begin(); lang != fresh.end() && budget > 0; ++lang)
      for (auto t = lang->begin(); t != lang->end() && budget > 0; ++t, --budget) {
        // The key may come from any language of the table, so a language is also asked for keys it
        // has no text for.
        const QString plain = strings.get(t.key());
        FUZZ_CHECK(strings.get(t.key(), {}) == plain);
        (void)strings.get(t.key(), args);
      }
  }
  return 0;
}
