/*
 * Checks text lookup with fallback and placeholders, digit conversion, language codes and the
 * loading of string tables. Lookup tests use a small table built in memory, the load order test
 * writes its own JSON files to a temporary directory, and the last two tests read the tables
 * bundled with the program. Languages pass through most rows as int and are cast back to
 * Language::Value in the test body. The bundled checks guard the translations themselves, so an
 * edit to a JSON file alone can make them fail.
 */
#include "Core/Localization/Digits.h"
#include "Core/Localization/Language.h"
#include "Core/Localization/Strings.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {
// The digits 1234 in the Persian forms, U+06F1 to U+06F4. These are other characters than the
// Arabic-Indic digits that start at U+0660.
const QString kFa = QStringLiteral("\u06F1\u06F2\u06F3\u06F4");

// Turkish is left out on purpose, so that lookups in it have to fall back to English. The empty
// texts exercise the same fallback for keys that exist but have no wording.
std::shared_ptr<const StringTable> table() {
  return std::make_shared<const StringTable>(
      StringTable{{QStringLiteral("en"),
                   {{QStringLiteral("hello"), QStringLiteral("Hello {name}")},
                    {QStringLiteral("count"), QStringLiteral("{n} new")},
                    {QStringLiteral("twice"), QStringLiteral("{a} and {a}")},
                    {QStringLiteral("odd"), QStringLiteral("{} {a b} {missing} {a {a}} {{a}} {open")},
                    {QStringLiteral("emptyFa"), QStringLiteral("English")},
                    {QStringLiteral("bothEmpty"), QString()}}},
                  {QStringLiteral("fa"),
                   {{QStringLiteral("hello"), QStringLiteral("سلام {name}")},
                    {QStringLiteral("count"), QStringLiteral("{n} تازه")},
                    {QStringLiteral("emptyFa"), QString()},
                    {QStringLiteral("bothEmpty"), QString()}}}});
}

// The file is flushed and closed when f goes out of scope, so its content is complete before the
// loader reads the directory.
void writeFile(const QString& dir, const QString& name, const QByteArray& json) {
  QFile f(QDir(dir).filePath(name));
  QVERIFY(f.open(QIODevice::WriteOnly));
  f.write(json);
}
} // namespace

class StringsTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void get_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantHash>("args");
    QTest::addColumn<QString>("expected");
    const QVariantHash none;
    QTest::newRow("own language") << int(Language::fa) << "hello" << QVariantHash{{"name", "Sara"}} << "سلام Sara";
    QTest::newRow("no arguments keeps placeholders") << int(Language::en) << "hello" << none << "Hello {name}";
    // An empty text counts as no text. The search goes from the language asked for to English and
    // then to the key itself, which the next row reaches.
    QTest::newRow("empty Persian falls back to English") << int(Language::fa) << "emptyFa" << none << "English";
    QTest::newRow("both empty gives the key") << int(Language::fa) << "bothEmpty" << none << "bothEmpty";
    QTest::newRow("Turkish without table falls back")
        << int(Language::tr) << "hello" << QVariantHash{{"name", "Ali"}} << "Hello Ali";
    QTest::newRow("unknown key") << int(Language::en) << "nope" << none << "nope";
    // When the key stands in for the text, its placeholders are filled as well.
    QTest::newRow("unknown key with arguments is filled")
        << int(Language::en) << "x {v} y" << QVariantHash{{"v", 2}} << "x 2 y";
    QTest::newRow("same placeholder twice") << int(Language::en) << "twice" << QVariantHash{{"a", "A"}} << "A and A";
    // Only a known name directly between two braces is replaced. In "{a {a}}" the outer pair holds
    // another brace and stays, while the inner one is filled, giving "{a A}"; "{{a}}" gives "{A}"
    // the same way.
    QTest::newRow("malformed placeholders stay")
        << int(Language::en) << "odd" << QVariantHash{{"a", "A"}} << "{} {a b} {missing} {a A} {A} {open";
    // Filling is a single pass, so a value that looks like a placeholder is shown as it is and
    // cannot trigger another replacement.
    QTest::newRow("inserted value is not rescanned")
        << int(Language::en) << "hello" << QVariantHash{{"name", "{name}"}} << "Hello {name}";
    QTest::newRow("Persian integer") << int(Language::fa) << "count" << QVariantHash{{"n", 1234}} << kFa + " تازه";
    // Only the digit changes; the minus sign stays ASCII.
    QTest::newRow("Persian 64-bit integer")
        << int(Language::fa) << "count" << QVariantHash{{"n", qint64(-5)}} << QStringLiteral("-\u06F5 تازه");
    // The decimal point stays a dot here, unlike in AnalyticsFormat::decimal, which writes the
    // Persian separator.
    QTest::newRow("Persian half") << int(Language::fa) << "count" << QVariantHash{{"n", 2.5}}
                                  << QStringLiteral("\u06F2.\u06F5 تازه");
    // A double without a fraction is written like an integer: 3.0 gives one digit and no ".0".
    QTest::newRow("Persian whole double")
        << int(Language::fa) << "count" << QVariantHash{{"n", 3.0}} << QStringLiteral("\u06F3 تازه");
    // The type of the argument decides. Numbers get Persian digits, but text is inserted as given
    // even if it consists of digits.
    QTest::newRow("digit text stays ASCII")
        << int(Language::fa) << "count" << QVariantHash{{"n", "1234"}} << "1234 تازه";
    QTest::newRow("English double") << int(Language::en) << "count" << QVariantHash{{"n", 0.1}} << "0.1 new";
  }
  void get() {
    QFETCH(int, language);
    QFETCH(QString, key);
    QFETCH(QVariantHash, args);
    QFETCH(QString, expected);
    const Strings s(Language::Value(language), table());
    QCOMPARE(s.get(key, args), expected);
  }

  // Conversion works character by character: ASCII digits change for Persian alone, and the rest
  // stays, including digits of another script such as U+0661.
  void digits_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("en unchanged") << int(Language::en) << "12:30"
                                  << "12:30";
    QTest::newRow("tr unchanged") << int(Language::tr) << "12:30"
                                  << "12:30";
    QTest::newRow("fa clock time keeps the colon")
        << int(Language::fa) << "12:30" << QStringLiteral("\u06F1\u06F2:\u06F3\u06F0");
    QTest::newRow("fa keeps Arabic-Indic digits")
        << int(Language::fa) << QStringLiteral("\u0661 9") << QStringLiteral("\u0661 \u06F9");
  }
  void digits() {
    QFETCH(int, language);
    QFETCH(QString, in);
    QFETCH(QString, out);
    QCOMPARE(Digits::localize(in, Language::Value(language)), out);
  }

  // Codes are trimmed, matched in any case, and may join the region with a hyphen or an
  // underscore.
  void parse_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("isNull");
    QTest::addColumn<int>("expected"); // -1: nothing
    QTest::newRow("upper case between blanks") << " \tFA-IR\t " << false << int(Language::fa);
    // A line break is not trimmed, so QString::trimmed would be the wrong tool here: it strips
    // line breaks too.
    QTest::newRow("line break refuses") << "fa\n" << false << -1;
    QTest::newRow("en_GB any case") << "EN_gb" << false << int(Language::en);
    QTest::newRow("tr_tr") << "tr_tr" << false << int(Language::tr);
    // The region counts as well: en_GB is accepted, but an English code with another region is not
    // cut down to "en".
    QTest::newRow("other region") << "en-au" << false << -1;
    QTest::newRow("other language") << "de" << false << -1;
    QTest::newRow("empty") << "" << false << -1;
    QTest::newRow("no text at all") << "" << true << -1;
    // Trimming covers Unicode spaces, here a no-break space in front and an em space behind.
    QTest::newRow("no-break space trims") << QStringLiteral("\u00A0tr\u2003") << false << int(Language::tr);
  }
  void parse() {
    QFETCH(QString, code);
    QFETCH(bool, isNull);
    QFETCH(int, expected);
    // An absent code and an empty one are different inputs with the same outcome, so isNull picks
    // which of them is passed.
    const auto got = Language::parse(isNull ? std::optional<QString>() : std::optional<QString>(code));
    QCOMPARE(got ? int(Language::Value(*got)) : -1, expected);
  }

  void locale_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("upperI");
    QTest::newRow("fa") << "fa"
                        << "fa_IR"
                        << "I";
    QTest::newRow("en") << "en"
                        << "en_US"
                        << "I";
    // Turkish upper case of i is the dotted İ, U+0130. This shows that the locale carries the
    // language's casing rules and not just its name.
    QTest::newRow("tr") << "tr"
                        << "tr_TR" << QStringLiteral("\u0130");
  }

  // The date tells the calendars apart: 21 March 2024 falls in the year 1403 of the Persian
  // calendar, so a switch of calendar would change the printed year.
  void locale() {
    QFETCH(QString, language);
    QFETCH(QString, locale);
    QFETCH(QString, upperI);
    const QLocale l = Language::fromRaw(language)->locale();
    QCOMPARE(l.name(), locale);
    QCOMPARE(l.toUpper(QStringLiteral("i")), upperI);
    // Dates in Persian stay on the Gregorian calendar.
    QCOMPARE(l.toString(QDate(2024, 3, 21), QStringLiteral("yyyy")),
             Digits::localize(QStringLiteral("2024"), *Language::fromRaw(language)));
  }

  void rawValuesAndSystem() {
    // fromRaw takes exact raw values only, whereas parse is the lenient way in and accepts
    // "FA-IR".
    QVERIFY(!Language::fromRaw(QStringLiteral("FA")));
    QCOMPARE(Language::fromRaw(QStringLiteral("tr"))->rawValue(), QStringLiteral("tr"));
    QCOMPARE(Language::all().size(), 3);
    QCOMPARE(Language::all().first().rawValue(), QStringLiteral("fa"));
    // The order of preference decides: German is skipped as unsupported, and Turkish wins because
    // it comes before Persian. With no match, or an empty list, the result is English.
    QCOMPARE(Language::fromPreferred({"de-DE", "tr-TR", "fa-IR"}), Language(Language::tr));
    QCOMPARE(Language::fromPreferred({"pt-BR"}), Language(Language::en));
    QCOMPARE(Language::fromPreferred({}), Language(Language::en));
  }

  // Files are read in groups, and later ones override earlier ones key by key. For "c" the value
  // goes from "base" to "strings-first" to "zeta"; for "a" it goes from "base" to "a-dash" to
  // "b-dash".
  void loadOrderAndOverrides() {
    QTemporaryDir dir;
    writeFile(dir.path(), "strings.json", R"({"en":{"a":"base","b":"base","c":"base","d":"base"}})");
    writeFile(dir.path(), "b-strings.json", R"({"en":{"a":"b-dash"}})");
    writeFile(dir.path(), "a-strings.json", R"({"en":{"a":"a-dash","b":"a-dash"}})");
    writeFile(dir.path(), "zeta.vantik.json", R"({"en":{"c":"zeta"}})");
    writeFile(dir.path(), "strings.extra.vantik.json", R"({"en":{"c":"strings-first","d":"strings-first"}})");
    // One value that is not a string rejects the whole file. It sorts after b-strings.json, so if
    // its valid entry were kept, "a" would read "never".
    writeFile(dir.path(), "bad-strings.json", R"({"en":{"a":"never","b":3}})");
    writeFile(dir.path(), "list-strings.json", R"(["x"])");
    // This name fits neither pattern, so the file is not read although its JSON is valid.
    writeFile(dir.path(), "other.json", R"({"en":{"a":"ignored"}})");
    const StringTable t = Strings::loadFrom(dir.path());
    const Strings s(Language::en, std::make_shared<const StringTable>(t));
    QCOMPARE(s.get("a"), QStringLiteral("b-dash"));        // later in name order wins
    QCOMPARE(s.get("b"), QStringLiteral("a-dash"));        // the bad file changed nothing
    QCOMPARE(s.get("c"), QStringLiteral("zeta"));          // "strings." files are read first
    QCOMPARE(s.get("d"), QStringLiteral("strings-first")); // vantik group overrides the rest
  }

  void bundledTablesHaveEveryKeyInThreeLanguages() {
    const auto shared = Strings::shared();
    const auto en = shared->value(QStringLiteral("en"));
    // Without this check an empty English table would let the loop below pass without comparing
    // anything.
    QVERIFY(!en.isEmpty());
    for (const QString& code : {QStringLiteral("fa"), QStringLiteral("tr")}) {
      const auto other = shared->value(code);
      // A key that is absent yields a null string, so the one isEmpty test catches both
      // untranslated and blank entries.
      for (auto it = en.begin(); it != en.end(); ++it)
        QVERIFY2(!other.value(it.key()).isEmpty(), qPrintable(code + QLatin1Char(' ') + it.key()));
    }
  }

  // The tables merge into one, the later file winning: a key written in two files with two
  // wordings shows one section the other's text.
  void bundledKeysHaveOneWording() {
    QDir dir(QStringLiteral(":/strings"));
    QHash<QString, std::pair<QString, QString>> first; // "language/key" -> file, text
    QStringList twice;
    // Sorting by name makes the file reported as first the same on each run.
    for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name)) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      const QJsonObject top = QJsonDocument::fromJson(file.readAll()).object();
      for (auto lang = top.begin(); lang != top.end(); ++lang) {
        const QJsonObject texts = lang->toObject();
        for (auto t = texts.begin(); t != texts.end(); ++t) {
          const QString id = lang.key() + QLatin1Char('/') + t.key();
          const auto seen = first.constFind(id);
          // The first wording seen is the reference for later files. Repeating a key with
          // identical text is allowed, since the merge order then makes no difference.
          if (seen == first.cend())
            first.insert(id, {name, t->toString()});
          else if (seen->second != t->toString())
            twice << id + QStringLiteral(" in ") + seen->first + QStringLiteral(" and ") + name;
        }
      }
    }
    // Conflicts are gathered first and reported together, so one run names all the keys to settle.
    QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral("; "))));
  }
};

QTEST_GUILESS_MAIN(StringsTest)
#include "tst_strings.moc"
