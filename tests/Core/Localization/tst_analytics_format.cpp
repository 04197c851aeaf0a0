/*
 * Table-driven checks of how analytics values are turned into text in English, Persian and
 * Turkish. A function ending in _data fills rows, and Qt Test then runs the function of the same
 * name without that ending once per row, where QFETCH reads the columns by name. Language codes
 * travel through the rows as text and become a Strings object only inside the test body. The
 * process time zone is changed before main starts, and the day label checks rely on that. Flags
 * expected for countries come from AvatarArt, so those rows check which region is picked, not how
 * a flag is made.
 */
#include "Core/Inbox/AvatarArt.h"
#include "Core/Localization/AnalyticsFormat.h"

#include <QTest>

#include <ctime>
#include <limits>

namespace {
// Far west of UTC, so a day read in local time would show the day before.
const bool zoneSet = [] {
  // The C library keeps its own copy of the zone, so tzset must follow the change of TZ. Both run
  // while statics are initialized, ahead of any date work in the tests. Honolulu is ten hours
  // behind UTC: midnight UTC on 5 March is 14:00 on 4 March there.
  qputenv("TZ", "Pacific/Honolulu");
  tzset();
  return true;
}();

// The result of fromRaw is dereferenced unchecked, so code must be an exact raw value: "fa", "en"
// or "tr".
Strings in(const char* code) { return Strings(*Language::fromRaw(QString::fromLatin1(code))); }
QString u(const char* text) { return QString::fromUtf8(text); }
// Needs a region code for which AvatarArt has a flag, because the optional is dereferenced without
// a check.
QString flagOf(const char* code) { return *AvatarArt::flag(QString::fromLatin1(code)); }
} // namespace

// Test columns are stored as QVariant, which needs a metatype for their type. An empty optional
// lets a row expect no result at all, which differs from an empty string.
Q_DECLARE_METATYPE(std::optional<QDateTime>)
Q_DECLARE_METATYPE(std::optional<QString>)

class AnalyticsFormatTest : public QObject {
  Q_OBJECT

private Q_SLOTS:
  // One table serves four formatters: kind names the one to call, and value is a double for all of
  // them, even for counts.
  void numbers_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("language");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");
    // Kind and language are plain ASCII, but expected may hold Persian or Turkish letters and so
    // has to be decoded as UTF-8.
    auto row = [](const char* name, const char* kind, const char* language, double value, const char* expected) {
      QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(language) << value << u(expected);
    };
    row("count en", "count", "en", 1234567, "1,234,567");
    row("count fa", "count", "fa", 1234567, "۱٬۲۳۴٬۵۶۷");
    row("count tr", "count", "tr", 1234567, "1.234.567");
    row("count 0 fa", "count", "fa", 0, "۰");
    row("count negative en", "count", "en", -42, "-42");

    // One fraction digit stays even when it is zero, so 2 gives "2.0". Percent below differs and
    // drops it.
    row("decimal 2 en", "decimal", "en", 2, "2.0");
    row("decimal 2.46 en", "decimal", "en", 2.46, "2.5");
    row("decimal 2.46 fa", "decimal", "fa", 2.46, "۲٫۵");
    row("decimal 2.46 tr", "decimal", "tr", 2.46, "2,5");
    row("decimal grouped en", "decimal", "en", 12345.67, "12,345.7");

    // The input is a ratio, so 0.045 means 4.5%. Small percentages keep one fraction digit, larger
    // ones are whole: 1.234 is 123.4% and shows as "123%".
    row("percent 4.5 en", "percent", "en", 0.045, "4.5%");
    row("percent 10 en", "percent", "en", 0.1, "10%");
    row("percent 42 en", "percent", "en", 0.42, "42%");
    row("percent 0 en", "percent", "en", 0, "0%");
    row("percent negative en", "percent", "en", -0.05, "-5%");
    row("percent 5.0 drops the zero", "percent", "en", 0.05, "5%");
    // 0.0004 is 0.04%, which rounds to 0.0 at one digit and then loses its zero.
    row("percent 0.04 en", "percent", "en", 0.0004, "0%");
    row("percent 123 en", "percent", "en", 1.234, "123%");
    row("percent 42 fa", "percent", "fa", 0.42, "۴۲٪");
    row("percent 4.5 fa", "percent", "fa", 0.045, "۴٫۵٪");
    // Turkish puts the percent sign before the number, so the sign's place depends on the language
    // too.
    row("percent 42 tr", "percent", "tr", 0.42, "%42");
    row("percent 4.5 tr", "percent", "tr", 0.045, "%4,5");

    // Seconds are rounded before they are split into minutes: 59.5 becomes 60 and reads "1 min 0
    // sec", not "60 sec". Minutes are not carried into hours, so 7500 gives 125 minutes.
    row("duration 0", "duration", "en", 0, "0 sec");
    row("duration negative", "duration", "en", -5, "0 sec");
    row("duration 59.4", "duration", "en", 59.4, "59 sec");
    row("duration 59.5", "duration", "en", 59.5, "1 min 0 sec");
    row("duration 3725", "duration", "en", 3725, "62 min 5 sec");
    row("duration no hours", "duration", "en", 7500, "125 min 0 sec");
    row("duration 3725 fa", "duration", "fa", 3725, "۶۲ دقیقه ۵ ثانیه");
    row("duration 3725 tr", "duration", "tr", 3725, "62 dk 5 sn");
    // NaN compares false with every number, so a plain test for negative values would let it
    // through.
    row("duration nan", "duration", "en", std::numeric_limits<double>::quiet_NaN(), "0 sec");
  }
  void numbers() {
    QFETCH(QString, kind);
    QFETCH(QString, language);
    QFETCH(double, value);
    QFETCH(QString, expected);
    const Strings strings = in(qPrintable(language));
    QString got;
    // The last branch takes every other kind, so a new formatter needs its own branch here or its
    // rows run as durations.
    if (kind == QLatin1String("count"))
      got = AnalyticsFormat::count(qint64(value), strings);
    else if (kind == QLatin1String("decimal"))
      got = AnalyticsFormat::decimal(value, strings);
    else if (kind == QLatin1String("percent"))
      got = AnalyticsFormat::percent(value, strings);
    else
      got = AnalyticsFormat::duration(value, strings);
    QCOMPARE(got, expected);
  }

  // Huge and infinite durations still give a text.
  void durationOutOfRange() {
    const Strings en = in("en");
    // Only the ending is checked, since the number shown for infinity is not part of the contract.
    QVERIFY(AnalyticsFormat::duration(std::numeric_limits<double>::infinity(), en).endsWith(QStringLiteral(" sec")));
    QVERIFY(AnalyticsFormat::duration(1e300, en).contains(QStringLiteral(" min ")));
    QCOMPARE(AnalyticsFormat::duration(-std::numeric_limits<double>::infinity(), en), QStringLiteral("0 sec"));
  }

  void channel_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    QTest::newRow("organic en") << QStringLiteral("en") << QStringLiteral("organic")
                                << QStringLiteral("Organic search");
    QTest::newRow("organic fa") << QStringLiteral("fa") << QStringLiteral("organic")
                                << QStringLiteral("جستجوی ارگانیک");
    QTest::newRow("organic tr") << QStringLiteral("tr") << QStringLiteral("organic") << QStringLiteral("Organik arama");
    // Keys are matched with their case: "Organic" finds no entry and comes back as it was given,
    // not as "Organic search".
    QTest::newRow("case is kept") << QStringLiteral("en") << QStringLiteral("Organic") << QStringLiteral("Organic");
    QTest::newRow("unknown") << QStringLiteral("fa") << QStringLiteral("carrier_pigeon")
                             << QStringLiteral("carrier_pigeon");
    QTest::newRow("empty") << QStringLiteral("en") << QString() << QString();
  }
  void channel() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(AnalyticsFormat::channel(key, in(qPrintable(language))), expected);
  }

  // A language without the entry falls back to English, then to the key.
  void channelFallsBackToEnglish() {
    // The table holds English only, so asking in Turkish forces the fallback. Channel names are
    // stored under the prefix waChannel_.
    auto table = std::make_shared<StringTable>();
    (*table)[QStringLiteral("en")][QStringLiteral("waChannel_radio")] = QStringLiteral("Radio");
    QCOMPARE(AnalyticsFormat::channel(QStringLiteral("radio"), Strings(Language::tr, table)), QStringLiteral("Radio"));
    // The fallback is the bare channel name. Strings returns an unknown key itself, which here
    // would be "waChannel_tv", so that prefix must not reach the reader.
    QCOMPARE(AnalyticsFormat::channel(QStringLiteral("tv"), Strings(Language::tr, table)), QStringLiteral("tv"));
  }

  // Accepted text is exactly a year-month-day date in ASCII digits, read as midnight UTC. 2023 is
  // no leap year, so its 29 February gives nothing rather than rolling over to 1 March.
  void parseDay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<std::optional<QDateTime>>("expected");
    QTest::newRow("day") << QStringLiteral("2024-03-05")
                         << std::optional(QDateTime(QDate(2024, 3, 5), QTime(0, 0), Qt::UTC));
    QTest::newRow("leap day") << QStringLiteral("2024-02-29")
                              << std::optional(QDateTime(QDate(2024, 2, 29), QTime(0, 0), Qt::UTC));
    QTest::newRow("empty") << QString() << std::optional<QDateTime>();
    QTest::newRow("other order") << QStringLiteral("05/03/2024") << std::optional<QDateTime>();
    QTest::newRow("no such day") << QStringLiteral("2023-02-29") << std::optional<QDateTime>();
    QTest::newRow("with a time") << QStringLiteral("2024-03-05T00:00:00Z") << std::optional<QDateTime>();
    QTest::newRow("persian digits") << QStringLiteral("۲۰۲۴-۰۳-۰۵") << std::optional<QDateTime>();
  }
  void parseDay() {
    QFETCH(QString, text);
    QFETCH(std::optional<QDateTime>, expected);
    QCOMPARE(AnalyticsFormat::parseDay(text), expected);
  }

  void dayLabel_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("longForm");
    QTest::addColumn<QString>("expected");
    // Word order and punctuation change with the language, not just the names: Turkish puts the
    // weekday last and English puts it first.
    QTest::newRow("en long") << QStringLiteral("en") << true << QStringLiteral("Tuesday, March 5");
    QTest::newRow("en short") << QStringLiteral("en") << false << QStringLiteral("Mar 5");
    QTest::newRow("fa long") << QStringLiteral("fa") << true << QStringLiteral("سه‌شنبه ۵ مارس");
    QTest::newRow("fa short") << QStringLiteral("fa") << false << QStringLiteral("۵ مارس");
    QTest::newRow("tr long") << QStringLiteral("tr") << true << QStringLiteral("5 Mart Salı");
    QTest::newRow("tr short") << QStringLiteral("tr") << false << QStringLiteral("5 Mar");
  }
  // The trend's day shows as that calendar day, whatever the local zone.
  void dayLabel() {
    QFETCH(QString, language);
    QFETCH(bool, longForm);
    QFETCH(QString, expected);
    // Going through parseDay ties both functions to UTC. A label made in the local zone would say
    // "Mar 4" here.
    const QDateTime day = *AnalyticsFormat::parseDay(QStringLiteral("2024-03-05"));
    QCOMPARE(AnalyticsFormat::dayLabel(day, in(qPrintable(language)), longForm), expected);
  }

  void country_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("name");
    QTest::addColumn<std::optional<QString>>("flag");
    QTest::addColumn<QString>("expected");
    const auto ir = std::optional(flagOf("IR"));
    const auto tr = std::optional(flagOf("TR"));
    QTest::newRow("Iran en") << QStringLiteral("en") << QStringLiteral("Iran") << ir << QStringLiteral("Iran");
    QTest::newRow("IRAN fa") << QStringLiteral("fa") << QStringLiteral("IRAN") << ir << QStringLiteral("ایران");
    QTest::newRow("iran tr") << QStringLiteral("tr") << QStringLiteral("iran") << ir << QStringLiteral("İran");
    QTest::newRow("Turkey en") << QStringLiteral("en") << QStringLiteral("Turkey") << tr << QStringLiteral("Turkey");
    QTest::newRow("Türkiye fa") << QStringLiteral("fa") << QStringLiteral("Türkiye") << tr << QStringLiteral("ترکیه");
    QTest::newRow("TÜRKIYE tr") << QStringLiteral("tr") << QStringLiteral("TÜRKIYE") << tr << QStringLiteral("Türkiye");
    QTest::newRow("United States tr") << QStringLiteral("tr") << QStringLiteral("United States")
                                      << std::optional(flagOf("US")) << QStringLiteral("Amerika Birleşik Devletleri");
    QTest::newRow("Germany fa") << QStringLiteral("fa") << QStringLiteral("Germany") << std::optional(flagOf("DE"))
                                << QStringLiteral("آلمان");
    // A recognized country is shown under the name of its region, so an older name in the input is
    // replaced.
    QTest::newRow("Czech Republic en") << QStringLiteral("en") << QStringLiteral("Czech Republic")
                                       << std::optional(flagOf("CZ")) << QStringLiteral("Czechia");
    // An unrecognized name is passed through untouched and has no flag, whatever the language.
    QTest::newRow("unknown") << QStringLiteral("fa") << QStringLiteral("Atlantis") << std::optional<QString>()
                             << QStringLiteral("Atlantis");
    QTest::newRow("empty") << QStringLiteral("en") << QString() << std::optional<QString>() << QString();
  }
  void country() {
    QFETCH(QString, language);
    QFETCH(QString, name);
    QFETCH(std::optional<QString>, flag);
    QFETCH(QString, expected);
    const AnalyticsFormat::Country got = AnalyticsFormat::country(name, in(qPrintable(language)));
    QCOMPARE(got.flag, flag);
    QCOMPARE(got.name, expected);
  }

  // Built from the locale data: every two-letter region, then the aliases.
  void countryTable() {
    const QHash<QString, QString>& table = AnalyticsFormat::countryCodes();
    // A loose lower bound, because the exact number of regions depends on the locale data.
    QVERIFY(table.size() > 200);
    QCOMPARE(table.value(QStringLiteral("france")), QStringLiteral("FR"));
    QCOMPARE(table.value(QStringLiteral("south korea")), QStringLiteral("KR"));
    QCOMPARE(table.value(QStringLiteral("hong kong")), QStringLiteral("HK"));
    // Keys must already be lower case, since a lookup with a lowered name would miss any other
    // key.
    for (auto it = table.constBegin(); it != table.constEnd(); ++it) {
      QCOMPARE(it.key(), it.key().toLower());
      QCOMPARE(it.value().size(), 2);
    }
  }
};

// Runs with a QCoreApplication, so no display is needed. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(AnalyticsFormatTest)
#include "tst_analytics_format.moc"
