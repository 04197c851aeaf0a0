/*
 * Checks the pure calculations behind the analytics views by feeding hand-built reports to static
 * functions and list models and comparing the results with figures worked out by hand. Most tests
 * come in pairs: a function ending in _data fills a table, and QtTest runs the function of the
 * same name once per row. The small builders at the top make reports with just the fields a test
 * needs, so everything else stays missing and the handling of gaps is tested too. The list models
 * are also filled several times in a row, to check the step from no report to an empty one to a
 * full one. The tests share no state and can run in any order.
 */
#include "Core/Localization/AnalyticsFormat.h"
#include "Model/Analytics/AnalyticsRows.h"
#include "Model/Analytics/BarListModel.h"
#include "Model/Analytics/EventListModel.h"
#include "Model/Analytics/KpiListModel.h"
#include "Model/Analytics/TrendSeries.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

namespace {
// Decodes as UTF-8 because the expected texts include Persian words and flag emoji, which a
// Latin-1 conversion would garble.
QString s(const char* text) { return QString::fromUtf8(text); }
// Built once the application's resources are there.
Strings english() { return Strings(Language::en); }
Strings persian() { return Strings(Language::fa); }

// The id doubles as the label, so a test can recognise an item by either one.
BarItem bar(const char* id, qint64 value) {
  BarItem item;
  item.id = s(id);
  item.label = s(id);
  item.value = value;
  return item;
}

// The date stays a raw string so that tests can pass texts that are no day at all. A count left at
// nullopt means the report did not carry it, which is not the same input as 0.
WebAnalyticsDay day(const char* date, std::optional<qint64> sessions, std::optional<qint64> views = std::nullopt) {
  WebAnalyticsDay d;
  d.date = s(date);
  d.sessions = sessions;
  d.pageviews = views;
  return d;
}

WebAnalyticsOverview overviewOf(QList<WebAnalyticsDay> days) {
  WebAnalyticsOverview o;
  o.trend = std::move(days);
  return o;
}

// A label of nullopt and an empty label are different inputs: the first leaves the key to be
// shown, the second does not. The sources test depends on this.
WebAnalyticsRow row(const char* key, std::optional<QString> label = std::nullopt, qint64 sessions = 1) {
  WebAnalyticsRow r;
  r.key = s(key);
  r.label = std::move(label);
  r.sessions = sessions;
  return r;
}

using Dates = QList<QString>;
using Values = QList<qint64>;
} // namespace

// Makes the type known to Qt's meta-type system, through which addColumn and QFETCH pass table
// cells. The macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(std::optional<double>)

// The rules behind the report views: the change of a figure and its chip, the sums of a bar
// list, the trend's points and the rows of each breakdown.
class AnalyticsRowsTest : public QObject {
  Q_OBJECT

private slots:
  // The change is relative to the previous value: 150 after 200 is -50 / 200 = -0.25. A previous
  // value of 0 or below gives no change at all, as does a missing figure on either side. A rate is
  // treated the same way, so 40 to 50 is a rise of 0.25, not of 10 points.
  void change_data() {
    QTest::addColumn<std::optional<double>>("current");
    QTest::addColumn<std::optional<double>>("previous");
    QTest::addColumn<std::optional<double>>("change");
    QTest::newRow("rise") << std::optional(120.0) << std::optional(100.0) << std::optional(0.2);
    QTest::newRow("fall") << std::optional(150.0) << std::optional(200.0) << std::optional(-0.25);
    QTest::newRow("same") << std::optional(7.0) << std::optional(7.0) << std::optional(0.0);
    QTest::newRow("previous 0") << std::optional(120.0) << std::optional(0.0) << std::optional<double>();
    QTest::newRow("previous negative") << std::optional(1.0) << std::optional(-4.0) << std::optional<double>();
    QTest::newRow("previous missing") << std::optional(1.0) << std::optional<double>() << std::optional<double>();
    QTest::newRow("current missing") << std::optional<double>() << std::optional(3.0) << std::optional<double>();
    QTest::newRow("bounce 40 to 50") << std::optional(50.0) << std::optional(40.0) << std::optional(0.25);
  }
  void change() {
    QFETCH(std::optional<double>, current);
    QFETCH(std::optional<double>, previous);
    QFETCH(std::optional<double>, change);
    // Optionals are compared with ==, without the tolerance QCOMPARE has for plain doubles. (120 -
    // 100) / 100 gives exactly the 0.2 of the table, while 120 / 100 - 1 would miss it by a
    // rounding error.
    QCOMPARE(changeOf(current, previous), change);
  }

  // The rows sit on both sides of the threshold: a size of 0.004 counts as equal, 0.005 already
  // gets an arrow. The sign alone picks the arrow; the colour also depends on higherIsBetter, so
  // the same rise is success for one figure and danger for another.
  void chip_data() {
    QTest::addColumn<double>("change");
    QTest::addColumn<bool>("higherIsBetter");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("color");
    QTest::newRow("0.004") << 0.004 << true << s("equal") << s("text2");
    QTest::newRow("-0.004") << -0.004 << false << s("equal") << s("text2");
    QTest::newRow("0") << 0.0 << true << s("equal") << s("text2");
    QTest::newRow("0.005 up good") << 0.005 << true << s("arrow.up.right") << s("success");
    QTest::newRow("0.005 up bad") << 0.005 << false << s("arrow.up.right") << s("danger");
    QTest::newRow("-0.005 down bad") << -0.005 << true << s("arrow.down.right") << s("danger");
    QTest::newRow("-0.2 down good") << -0.2 << false << s("arrow.down.right") << s("success");
    QTest::newRow("3 up good") << 3.0 << true << s("arrow.up.right") << s("success");
  }
  void chip() {
    QFETCH(double, change);
    QFETCH(bool, higherIsBetter);
    QFETCH(QString, symbol);
    QFETCH(QString, color);
    QCOMPARE(ChangeChip::of(change, higherIsBetter), (ChangeChip{symbol, color}));
  }

  // The six tiles: no value before the overview, the formatted zero for a missing figure, the
  // change only against a previous value above 0; the chip prints the size without a sign.
  void tiles() {
    // The number of tiles does not depend on the data, so the grid keeps its shape while nothing
    // is loaded.
    QCOMPARE(KpiListModel::tilesOf(std::nullopt, std::nullopt, english()).size(), 6);
    for (const KpiListModel::Tile& t : KpiListModel::tilesOf(std::nullopt, std::nullopt, english()))
      QVERIFY(!t.value && !t.change);
    // Both overviews leave some figures out on purpose. Visitors are set in neither, and the
    // earlier period has sessions of 0, so the first two tiles have no change for two different
    // reasons.
    WebAnalyticsOverview now, before;
    now.sessions = 120;
    now.pageviews = 150;
    now.bounceRate = 50;
    // 3725 seconds are 62 * 60 + 5. Minutes are not carried over into hours, so the tile reads 62
    // minutes and 5 seconds.
    now.avgVisitDurationSeconds = 3725;
    before.sessions = 0;
    before.pageviews = 200;
    before.bounceRate = 40;
    const auto tiles = KpiListModel::tilesOf(now, before, english());
    QCOMPARE(tiles.at(0).value, std::optional(s("0"))); // visitors missing
    QVERIFY(!tiles.at(0).change);
    QCOMPARE(tiles.at(1).value, std::optional(s("120")));
    QVERIFY(!tiles.at(1).change); // previous 0
    // (150 - 200) / 200. The value keeps its sign, which the arrow and colour need, even though
    // the chip text drops it.
    QCOMPARE(tiles.at(2).change, std::optional(-0.25));
    QCOMPARE(tiles.at(2).chipText, s("25%"));
    // A missing figure is formatted like a present one, so this tile shows its zero with a decimal
    // while the visitors tile shows a plain 0.
    QCOMPARE(tiles.at(3).value, std::optional(s("0.0")));
    // The bounce rate arrives as a percentage, so 50 prints as 50%. The conversion rate of an
    // event is a fraction instead, where 0.02 prints as 2%.
    QCOMPARE(tiles.at(4).value, std::optional(s("50%")));
    QCOMPARE(tiles.at(4).change, std::optional(0.25));
    QVERIFY(!tiles.at(4).higherIsBetter);
    // The dereference relies on the check of the change two lines up: a failing QCOMPARE leaves
    // the function before an empty optional is read.
    QCOMPARE(ChangeChip::of(*tiles.at(4).change, tiles.at(4).higherIsBetter).colorName, s("danger"));
    QCOMPARE(tiles.at(5).value, std::optional(s("62 min 5 sec")));
    // Without the previous period: values, no change.
    for (const KpiListModel::Tile& t : KpiListModel::tilesOf(now, std::nullopt, english()))
      QVERIFY(t.value && !t.change);
    // Figures in Persian digits, the help count too.
    QCOMPARE(KpiListModel::tilesOf(now, before, persian()).at(1).value, std::optional(s("۱۲۰")));
  }

  // Shares and bars have different denominators. With 50, 30 and 20, the second share is 30 / 100,
  // because the row cut off by the limit still counts in the sum, while its bar is 30 / 50,
  // measured against the largest value.
  void barMaths_data() {
    QTest::addColumn<QList<qint64>>("values");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QList<double>>("shares");
    QTest::addColumn<QList<double>>("bars");
    QTest::addColumn<QStringList>("shareTexts");
    QTest::newRow("50/30/20 limit 2") << QList<qint64>{50, 30, 20} << 2 << QList<double>{0.5, 0.3}
                                      << QList<double>{1.0, 0.6} << QStringList{s("50%"), s("30%")};
    // The sum and the largest value are both 0 here, so a plain division would give NaN. Both
    // results must be 0.
    QTest::newRow("all zero") << QList<qint64>{0, 0} << 5 << QList<double>{0, 0} << QList<double>{0, 0}
                              << QStringList{s("0%"), s("0%")};
    QTest::newRow("limit 0") << QList<qint64>{5, 1} << 0 << QList<double>{} << QList<double>{} << QStringList{};
    // The text form depends on the size: 95.5 % is rounded to a whole 96%, while 4.5% keeps its
    // decimal so that small rows stay distinguishable.
    QTest::newRow("small share") << QList<qint64>{955, 45} << 25 << QList<double>{0.955, 0.045}
                                 << QList<double>{1.0, 45.0 / 955} << QStringList{s("96%"), s("4.5%")};
    QTest::newRow("no items") << QList<qint64>{} << 25 << QList<double>{} << QList<double>{} << QStringList{};
  }
  void barMaths() {
    QFETCH(QList<qint64>, values);
    QFETCH(int, limit);
    QFETCH(QList<double>, shares);
    QFETCH(QList<double>, bars);
    QFETCH(QStringList, shareTexts);
    // The running size of the list gives each item its own id: 0, 1, 2 and so on.
    QList<BarItem> items;
    for (qint64 v : values)
      items.append(bar(QByteArray::number(items.size()).constData(), v));
    const auto rows = BarListModel::rowsOf(items, limit, english());
    // Checked before the loop, which indexes the expected lists by row. Each table row must
    // therefore list as many shares as bars and texts.
    QCOMPARE(rows.size(), shares.size());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      // Plain doubles are compared with a relative tolerance, so quotients such as 45 / 955 need
      // not match to the last bit. An expected 0 still has to be met exactly.
      QCOMPARE(rows.at(i).share, shares.at(i));
      QCOMPARE(rows.at(i).fraction, bars.at(i));
      QCOMPARE(rows.at(i).shareText, shareTexts.at(i));
    }
  }

  // The fill is fraction * 200, held between 4 and the full width: 0.6 gives 120, 1.7 stops at
  // 200, and 0.001 would be 0.2 but is lifted to 4. NaN needs its own row because each ordered
  // comparison with it is false, so a careless clamp would let it through.
  void shareBar_data() {
    QTest::addColumn<double>("fraction");
    QTest::addColumn<double>("width");
    QTest::newRow("full") << 1.0 << 200.0;
    QTest::newRow("over") << 1.7 << 200.0;
    QTest::newRow("negative") << -0.3 << 4.0;
    QTest::newRow("zero") << 0.0 << 4.0;
    QTest::newRow("not a number") << qQNaN() << 4.0;
    QTest::newRow("60 %") << 0.6 << 120.0;
    QTest::newRow("tiny") << 0.001 << 4.0;
  }
  void shareBar() {
    QFETCH(double, fraction);
    QFETCH(double, width);
    QCOMPARE(BarMaths::fillWidth(fraction, 200), width);
  }

  // The strip counts every item, past the limit too; the earlier of two equal rows leads.
  void insight() {
    BarListModel list(2);
    // Follows the model's signals through each later apply and turns an inconsistent insert, move
    // or removal into a test failure. It is declared after the list so that it is destroyed first.
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!list.present());
    // The sum is 20 + 50 + 50 = 120, though the limit of 2 hides one item. The leader's share is
    // 50 / 120, about 41.7 %, shown as 42%.
    list.apply(QList<BarItem>{bar("a", 20), bar("b", 50), bar("c", 50)}, true, english());
    QVERIFY(list.present());
    QVERIFY(list.truncated());
    QCOMPARE(list.rowCount(), 2);
    QCOMPARE(list.totalText(), s("120"));
    QCOMPARE(list.itemCountText(), s("3"));
    QCOMPARE(list.leaderLabel(), s("b"));
    QCOMPARE(list.leaderShareText(), s("42%"));
    // An empty list is a report that arrived without rows, so the model is present with totals of
    // 0 but has no leader. The nullopt further down means there is no report.
    list.apply(QList<BarItem>{}, false, english());
    QVERIFY(list.present());
    QCOMPARE(list.totalText(), s("0"));
    QCOMPARE(list.itemCountText(), s("0"));
    QVERIFY(!list.hasLeader());
    // Rows change in place, never by a reset.
    QSignalSpy resets(&list, &QAbstractItemModel::modelReset);
    list.apply(QList<BarItem>{bar("a", 1), bar("b", 2)}, false, english());
    // The same two ids in the other order and with a new value for one of them, so this apply has
    // to cope with a changed order and changed content together.
    list.apply(QList<BarItem>{bar("b", 3), bar("a", 1)}, false, english());
    QCOMPARE(list.index(0).data(BarListModel::ItemIdRole).toString(), s("b"));
    list.apply(std::nullopt, false, english());
    QVERIFY(!list.present());
    QCOMPARE(list.rowCount(), 0);
    // The spy was created after the first two applies, so it covers filling the empty list,
    // reordering it and clearing it.
    QCOMPARE(resets.size(), 0);
  }

  void points_data() {
    QTest::addColumn<QList<WebAnalyticsDay>>("days");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::addColumn<bool>("views");
    QTest::addColumn<Dates>("dates");
    QTest::addColumn<Values>("values");
    // Both bounds are included, so the first to the seventh of March makes seven points.
    const Dates week{s("2024-03-01"), s("2024-03-02"), s("2024-03-03"), s("2024-03-04"),
                     s("2024-03-05"), s("2024-03-06"), s("2024-03-07")};
    // The days are given out of order and with gaps. The points come out by date, with 0 for each
    // day that was not reported.
    QTest::newRow("7 days, 3 reported") << QList{day("2024-03-05", 5), day("2024-03-01", 1), day("2024-03-03", 3)}
                                        << s("2024-03-01") << s("2024-03-07") << false << week
                                        << Values{1, 0, 3, 0, 5, 0, 0};
    // One day lies just past the end and one before the start. Both are dropped and neither is
    // added to the nearest point.
    QTest::newRow("outside the bounds") << QList{day("2024-02-28", 9), day("2024-03-08", 9), day("2024-03-02", 2)}
                                        << s("2024-03-01") << s("2024-03-07") << false << week
                                        << Values{0, 2, 0, 0, 0, 0, 0};
    QTest::newRow("same day twice, the later wins")
        << QList{day("2024-03-02", 2), day("2024-03-02", 7)} << s("2024-03-01") << s("2024-03-07") << false << week
        << Values{0, 7, 0, 0, 0, 0, 0};
    QTest::newRow("not a day") << QList{day("", 4), day("yesterday", 4), day("2024-03-04", 4)} << s("2024-03-01")
                               << s("2024-03-07") << false << week << Values{0, 0, 0, 4, 0, 0, 0};
    // Missing sessions count as 0 and are not replaced by the 40 page views. The next row reads
    // the same day with views on and gets the 40.
    QTest::newRow("sessions missing") << QList{day("2024-03-01", std::nullopt, 40)} << s("2024-03-01")
                                      << s("2024-03-07") << false << week << Values{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("page views") << QList{day("2024-03-01", std::nullopt, 40)} << s("2024-03-01") << s("2024-03-07")
                                << true << week << Values{40, 0, 0, 0, 0, 0, 0};
    // Bounds in the wrong order span no days to fill, so the points are the reported days sorted
    // by date, without zeros in between.
    QTest::newRow("start after the end: reported days only")
        << QList{day("2024-03-09", 9), day("2024-03-02", 2), day("2024-03-05", 5)} << s("2024-03-10") << s("2024-03-01")
        << false << Dates{s("2024-03-02"), s("2024-03-05"), s("2024-03-09")} << Values{2, 5, 9};
    // One unreadable bound is enough to set both aside: 2 March is kept although it lies after the
    // end that can be read.
    QTest::newRow("bounds not days") << QList{day("2024-03-02", 2)} << s("soon") << s("2024-03-01") << false
                                     << Dates{s("2024-03-02")} << Values{2};
    // 2024 is a leap year, so the step from 28 February to 1 March passes through the 29th. An
    // empty trend still gives one zero point per day.
    QTest::newRow("month end") << QList<WebAnalyticsDay>{} << s("2024-02-28") << s("2024-03-01") << false
                               << Dates{s("2024-02-28"), s("2024-02-29"), s("2024-03-01")} << Values{0, 0, 0};
  }
  void points() {
    QFETCH(QList<WebAnalyticsDay>, days);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(bool, views);
    QFETCH(Dates, dates);
    QFETCH(Values, values);
    const auto points = TrendSeries::points(overviewOf(days), {start, end}, views);
    QCOMPARE(points.size(), dates.size());
    for (qsizetype i = 0; i < points.size(); ++i) {
      QCOMPARE(points.at(i).date, *AnalyticsFormat::parseDay(dates.at(i)));
      // QDateTime compares moments in time, so a local time for the same moment would pass the
      // check above. The time spec therefore needs a check of its own.
      QCOMPARE(points.at(i).date.timeSpec(), Qt::UTC);
      QCOMPARE(points.at(i).value, values.at(i));
    }
  }

  void pointsWithoutOverview() {
    const auto points = TrendSeries::points(std::nullopt, {s("2024-03-01"), s("2024-03-07")}, false);
    QCOMPARE(points.size(), 7);
    // Seven points exist, but all are 0. Having data means having a value, not having points.
    QVERIFY(!TrendSeries::hasData(points));
    // With neither a usable span nor reported days there is nothing to build a point from.
    QVERIFY(TrendSeries::points(std::nullopt, {s("2024-03-07"), s("2024-03-01")}, false).isEmpty());
  }

  void nearest_data() {
    QTest::addColumn<QDateTime>("selected");
    QTest::addColumn<int>("index");
    const QDateTime first = *AnalyticsFormat::parseDay(u"2024-03-01");
    QTest::newRow("on a day") << first.addDays(2) << 2;
    // A day and a half after the first point lies exactly between indexes 1 and 2, and the tie
    // goes to the earlier one. One second more, in the next row, tips it to 2.
    QTest::newRow("halfway: the earlier") << first.addSecs(86400 + 43200) << 1;
    QTest::newRow("just past halfway") << first.addSecs(86400 + 43201) << 2;
    // A moment outside the range is not rejected: it snaps to the first point, or in the next row
    // to the last, index 6.
    QTest::newRow("before the first") << first.addDays(-3) << 0;
    QTest::newRow("after the last") << first.addDays(30) << 6;
  }
  void nearest() {
    QFETCH(QDateTime, selected);
    QFETCH(int, index);
    // All values are 0 here, which is enough because the search looks at dates alone.
    const auto points = TrendSeries::points(std::nullopt, {s("2024-03-01"), s("2024-03-07")}, false);
    QCOMPARE(TrendSeries::nearest(points, selected), std::optional<qsizetype>(index));
    QVERIFY(!TrendSeries::nearest(points, std::nullopt));
    QVERIFY(!TrendSeries::nearest({}, selected));
  }

  // The placeholder is matched exactly, case included, so (Unknown) passes through as an ordinary
  // name. An empty name is treated like the placeholder.
  void names_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unknown") << s("(unknown)") << s("Unknown");
    QTest::newRow("empty") << QString() << s("Unknown");
    QTest::newRow("a name") << s("Berlin") << s("Berlin");
    QTest::newRow("unknown, other case") << s("(Unknown)") << s("(Unknown)");
  }
  void names() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(AnalyticsRows::named(name, english()), shown);
  }

  void sources() {
    QList<WebAnalyticsRow> rows{row("organic"), row("newsletter-x"), row("(unknown)")};
    // Only this row gets page views, so it alone may have a secondary text. The others must have
    // none rather than a text with zero views.
    rows[0].pageviews = 1200;
    auto channels = AnalyticsRows::sources(rows, s("channel"), english());
    QCOMPARE(channels.at(0).label, s("Organic search"));
    QCOMPARE(channels.at(0).secondary, std::optional(s("1,200 views")));
    QVERIFY(!channels.at(0).ltr);
    QCOMPARE(channels.at(1).label, s("newsletter-x")); // untranslated channel: the raw key
    QCOMPARE(channels.at(2).label, s("(unknown)"));    // no unknown rule for channels
    QVERIFY(!channels.at(1).secondary);
    // The second row has the key spring and an empty label. The label wins even when empty, so the
    // row reads Unknown and the key does not step in.
    auto campaigns = AnalyticsRows::sources({row("(unknown)"), row("spring", s(""))}, s("campaign"), english());
    QCOMPARE(campaigns.at(0).label, s("Unknown"));
    QVERIFY(campaigns.at(0).ltr);
    QCOMPARE(campaigns.at(1).label, s("Unknown"));
  }

  void geography() {
    // The third row has a meaningless key and the country in capitals as its label, so its flag
    // can only be found through the label and without regard to case. A country that is not
    // recognised keeps its name and goes without a flag.
    auto countries = AnalyticsRows::geography({row("Iran"), row("Atlantis"), row("x", s("TURKEY"))}, s("country"), english());
    QCOMPARE(countries.at(0).leading, std::optional(s("🇮🇷")));
    QCOMPARE(countries.at(0).label, s("Iran"));
    QVERIFY(!countries.at(1).leading);
    QCOMPARE(countries.at(1).label, s("Atlantis"));
    QCOMPARE(countries.at(2).leading, std::optional(s("🇹🇷")));
    QVERIFY(!countries.at(0).ltr);
    // Codes may be joined by a hyphen or an underscore. One that cannot be named is shown as it
    // came, while an empty one becomes Unknown.
    auto languages = AnalyticsRows::geography({row("fa-IR"), row("en_US"), row("qqq-ZZ"), row("")}, s("language"), english());
    QCOMPARE(languages.at(0).label, s("Persian (Iran)"));
    QCOMPARE(languages.at(1).label, s("English (United States)"));
    QCOMPARE(languages.at(2).label, s("qqq-ZZ")); // a language the locale data cannot name
    QCOMPARE(languages.at(3).label, s("Unknown"));
    QCOMPARE(AnalyticsRows::languageName(s("fa-IR"), persian()), s("فارسی (ایران)"));
    auto cities = AnalyticsRows::geography({row(""), row("Tabriz")}, s("city"), english());
    QCOMPARE(cities.at(0).label, s("Unknown"));
    QVERIFY(!cities.at(0).leading);
  }

  // Symbol and name follow separate rules. SmartPHONE gets the phone symbol whatever its case but
  // keeps its spelling, while tablet and desktop are replaced by display names. A kind without a
  // symbol of its own, such as TV, falls back to the desktop one.
  void devices_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<QString>("name");
    QTest::newRow("mobile") << s("Mobile") << s("iphone") << s("Mobile");
    QTest::newRow("smartphone") << s("SmartPHONE") << s("iphone") << s("SmartPHONE");
    QTest::newRow("tablet") << s("tablet") << s("ipad") << s("Tablet");
    QTest::newRow("ipad") << s("iPad") << s("ipad") << s("iPad");
    QTest::newRow("desktop") << s("desktop") << s("desktopcomputer") << s("Desktop");
    QTest::newRow("tv") << s("TV") << s("desktopcomputer") << s("TV");
  }
  void devices() {
    QFETCH(QString, key);
    QFETCH(QString, symbol);
    QFETCH(QString, name);
    QCOMPARE(AnalyticsRows::deviceSymbol(key), symbol);
    QCOMPARE(AnalyticsRows::deviceName(key, english()), name);
  }

  // The key may carry a version, as in Windows 11, and still has to be recognised. An empty key
  // gets the question mark.
  void systems_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("symbol");
    QTest::newRow("iOS") << s("iOS") << s("apple.logo");
    QTest::newRow("iPadOS") << s("iPadOS") << s("apple.logo");
    QTest::newRow("macOS") << s("macOS") << s("apple.logo");
    QTest::newRow("Windows") << s("Windows 11") << s("pc");
    QTest::newRow("Ubuntu") << s("Ubuntu") << s("terminal");
    QTest::newRow("Android") << s("Android") << s("iphone.gen2");
    QTest::newRow("empty") << QString() << s("questionmark.circle");
  }
  void systems() {
    QFETCH(QString, key);
    QFETCH(QString, symbol);
    QCOMPARE(AnalyticsRows::systemSymbol(key), symbol);
  }

  void technology() {
    QList<WebAnalyticsRow> rows;
    for (int i = 0; i < 12; ++i)
      rows.append(row(QByteArray("b") + QByteArray::number(i)));
    // The limit cuts the rows to 8 while the item count stays at 12, so the view can show how many
    // there are in total.
    BarListModel list(8);
    list.apply(AnalyticsRows::technology(rows, s("browser"), english()), false, english());
    QCOMPARE(list.rowCount(), 8);
    QCOMPARE(list.itemCount(), 12);
    QVERIFY(list.index(0).data(BarListModel::SymbolRole).toString().isEmpty());
    // Systems get a symbol from their name, whereas the browser rows above have none and return an
    // empty text for that role.
    const auto os = AnalyticsRows::technology({row("Linux", s("Linux"))}, s("os"), english());
    QCOMPARE(os.at(0).symbol, std::optional(s("terminal")));
  }

  // A bar is measured against the highest rate in the list: 0.02 / 0.08 = 0.25. Without any rate
  // there is no highest one to divide by, and the bars and texts fall back to zero.
  void events_data() {
    QTest::addColumn<QList<std::optional<double>>>("rates");
    QTest::addColumn<QList<double>>("fractions");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("0.02 and 0.08") << QList<std::optional<double>>{0.02, 0.08} << QList<double>{0.25, 1.0}
                                   << QStringList{s("2%"), s("8%")};
    QTest::newRow("no rates") << QList<std::optional<double>>{std::nullopt, std::nullopt} << QList<double>{0, 0}
                              << QStringList{s("0%"), s("0%")};
  }
  void events() {
    QFETCH(QList<std::optional<double>>, rates);
    QFETCH(QList<double>, fractions);
    QFETCH(QStringList, texts);
    QList<WebAnalyticsEvent> events;
    for (const auto& rate : rates) {
      // The event's count is never set, so the expected count text of 0 also covers a missing
      // count.
      WebAnalyticsEvent e;
      e.eventName = QStringLiteral("e") + QString::number(events.size());
      e.conversionRate = rate;
      events.append(e);
    }
    const auto rows = EventListModel::rowsOf(events, english());
    for (qsizetype i = 0; i < rows.size(); ++i) {
      QCOMPARE(rows.at(i).fraction, fractions.at(i));
      QCOMPARE(rows.at(i).rateText, texts.at(i));
      QCOMPARE(rows.at(i).countText, s("0"));
    }
    EventListModel list;
    QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QVERIFY(!list.present());
    // A default-built report stands for an answer without rows. It makes the list present but
    // empty, unlike the untouched list just before.
    list.apply(WebAnalyticsRows<WebAnalyticsEvent>{}, english());
    QVERIFY(list.present());
    QCOMPARE(list.rowCount(), 0);
    // The second member says that the backend cut the list short. It has to reach the model along
    // with the rows.
    list.apply(WebAnalyticsRows<WebAnalyticsEvent>{events, true}, english());
    QCOMPARE(list.rowCount(), events.size());
    QVERIFY(list.truncated());
  }
};

// Runs the tests on a QCoreApplication, since item models and formatting need no display. The moc
// file is included below because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_GUILESS_MAIN(AnalyticsRowsTest)
#include "tst_analytics_rows.moc"
