/*
 * Checks the web-analytics answers at three levels: decoding of hand-written JSON, the exact
 * requests LumoraAPI sends, and the figures the simulator reports. One Harness serves the whole
 * class; init() clears its faults and journal and turns the analytics module on before each test
 * row. Tests that expect an error pass a bound Op through failureOf() and apiErrorOf(), while the
 * others run the API call directly and look at the decoded record. Tests therefore may change
 * faults and the module, but rely on init() to undo it.
 */
#include "Core/Api/JSON.h"
#include "OperationsSupport.h"
#include "routes/AnalyticsData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace ops;

namespace {
// Works at run time, so unlike QStringLiteral it also takes a const char* held in a loop variable,
// as in breakdowns_data().
QString s(const char* text) { return QString::fromUtf8(text); }

// Throws on JSON that does not decode, so it is meant for valid answers; decodes() is the one for
// bad input.
WebAnalyticsOverview overviewOf(const char* json) { return JSON::decode<WebAnalyticsOverview>(QByteArray(json)); }

// Tells whether the JSON is accepted as the named answer type. Any name other than the three
// compared here is decoded as events, so a misspelt type in a row goes unnoticed.
bool decodes(const QString& type, const QByteArray& json) {
  try {
    if (type == QLatin1String("overview"))
      JSON::decode<WebAnalyticsOverview>(json);
    else if (type == QLatin1String("rows"))
      JSON::decode<WebAnalyticsRows<WebAnalyticsRow>>(json);
    else if (type == QLatin1String("pages"))
      JSON::decode<WebAnalyticsRows<WebAnalyticsPage>>(json);
    else
      JSON::decode<WebAnalyticsRows<WebAnalyticsEvent>>(json);
  } catch (const JSON::DecodingError&) {
    // Only a DecodingError counts as a refusal; any other exception fails the test.
    return false;
  }
  return true;
}

} // namespace

// Declares the optionals as metatypes for the table columns below. The macro has to stand at
// global scope, hence after the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<double>)

// The web-analytics records and operations, and the simulator's reports behind them.
class AnalyticsApiTest : public QObject {
  Q_OBJECT
  std::unique_ptr<Harness> h;
  // A valid period of seven days for tests that look at the request or the refusal and not at
  // figures; badRequests_data() swaps the two ends to make an invalid one.
  const QString week0 = QStringLiteral("2026-01-01");
  const QString week1 = QStringLiteral("2026-01-07");

  // Returns a copy, so changing it has no effect on the simulator until it is written back.
  QJsonObject plans() { return h->sim().data(QStringLiteral("plans")).toObject(); }
  // JSON objects are values, so each level is copied out, changed and put back from the inside
  // out: modules into plan, plan into all, all into the simulator. Leaving out one of these steps
  // would lose the change. Other modules and other workspaces keep their values.
  void setAnalyticsModule(bool on) {
    QJsonObject all = plans();
    QJsonObject plan = all.value(kWorkspace).toObject();
    QJsonObject modules = plan.value(QStringLiteral("modules")).toObject();
    modules.insert(QStringLiteral("web_analytics"), on);
    plan.insert(QStringLiteral("modules"), modules);
    all.insert(kWorkspace, plan);
    h->sim().data(QStringLiteral("plans")) = all;
  }

private Q_SLOTS:
  // Built once for the class, so changes to the simulator's data carry over from one test to the
  // next unless they are undone.
  void initTestCase() { h = std::make_unique<Harness>(); }
  // Destroying the Harness also takes back the API origin it had overridden.
  void cleanupTestCase() { h.reset(); }
  // Runs before each row, not only before each test function.
  void init() {
    h->reset();
    // Harness::reset() clears faults and the journal but leaves the plans alone, so the module
    // that refusals() turned off has to be turned on again here.
    setAnalyticsModule(true);
  }

  void emptyOverview() {
    const WebAnalyticsOverview o = overviewOf("{}");
    QCOMPARE(o, WebAnalyticsOverview{});
    // Checked field by field as well, since the comparison above would also hold if a default were
    // something other than empty.
    QVERIFY(!o.sessions && !o.pageviews && !o.avgPagesPerSession && !o.uniqueVisitors && !o.bounceRate &&
            !o.avgVisitDurationSeconds && !o.trend && !o.topChannels && !o.topPages && !o.truncated);
  }

  // Numbers are read leniently: text that holds a number counts, and a value that cannot be read
  // as one gives an empty field instead of an error.
  void tolerantInteger_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<qint64>>("expected");
    QTest::newRow("text") << QByteArray("\"12\"") << std::optional<qint64>(12);
    // The doubled backslash leaves a JSON escape in the text, so the decoded string is a space, a
    // tab, 12 and a space, and the padding has to be trimmed.
    QTest::newRow("padded text") << QByteArray("\" \\t12 \"") << std::optional<qint64>(12);
    // Halves are rounded away from zero: 12.5 gives 13 and, in the next row, -2.5 gives -3 and not
    // -2.
    QTest::newRow("12.5") << QByteArray("12.5") << std::optional<qint64>(13);
    QTest::newRow("-2.5") << QByteArray("-2.5") << std::optional<qint64>(-3);
    QTest::newRow("text 2.5") << QByteArray("\"2.5\"") << std::optional<qint64>(3);
    // Text with a hexadecimal prefix is read as such, so "0x10" is 16.
    QTest::newRow("hex text") << QByteArray("\"0x10\"") << std::optional<qint64>(16);
    // A flag is not taken for 1.
    QTest::newRow("true") << QByteArray("true") << std::optional<qint64>();
    QTest::newRow("list") << QByteArray("[1]") << std::optional<qint64>();
    QTest::newRow("word") << QByteArray("\"many\"") << std::optional<qint64>();
    // The largest qint64 is about 9.22e18, so 1e19 does not fit; the field is left empty, not
    // clamped.
    QTest::newRow("out of range") << QByteArray("1e19") << std::optional<qint64>();
    QTest::newRow("infinite text") << QByteArray("\"inf\"") << std::optional<qint64>();
    QTest::newRow("null") << QByteArray("null") << std::optional<qint64>();
  }
  void tolerantInteger() {
    QFETCH(QByteArray, value);
    QFETCH(std::optional<qint64>, expected);
    // The value is spliced in unchanged, so a row has to hold valid JSON, with quotes of its own
    // for text. The first row gives {"sessions": "12", "unique_visitors": 4}.
    const QByteArray json = "{\"sessions\": " + value + ", \"unique_visitors\": 4}";
    const WebAnalyticsOverview o = JSON::decode<WebAnalyticsOverview>(json);
    QCOMPARE(o.sessions, expected);
    // The neighbouring field must survive: an unreadable number empties only its own field and
    // does not fail the record.
    QCOMPARE(o.uniqueVisitors, std::optional<qint64>(4));
  }

  // The same leniency for fractions, which are kept and not rounded; a flag is again no number.
  void tolerantReal_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<std::optional<double>>("expected");
    QTest::newRow("number") << QByteArray("42.5") << std::optional<double>(42.5);
    QTest::newRow("text") << QByteArray("\"42.5\"") << std::optional<double>(42.5);
    QTest::newRow("no number") << QByteArray("\"n/a\"") << std::optional<double>();
    QTest::newRow("flag") << QByteArray("false") << std::optional<double>();
  }
  void tolerantReal() {
    QFETCH(QByteArray, value);
    QFETCH(std::optional<double>, expected);
    const WebAnalyticsOverview o =
        JSON::decode<WebAnalyticsOverview>("{\"bounce_rate\": " + value + ", \"pageviews\": 9, \"truncated\": true}");
    // The two checks after this one make sure that an unreadable rate does not take the other
    // fields with it.
    QCOMPARE(o.bounceRate, expected);
    QCOMPARE(o.pageviews, std::optional<qint64>(9));
    QCOMPARE(o.truncated, std::optional<bool>(true));
  }

  void keysInBothSpellings() {
    const WebAnalyticsOverview snake =
        overviewOf("{\"avg_pages_per_session\": 2.5, \"avg_visit_duration_seconds\": 61}");
    const WebAnalyticsOverview camel = overviewOf("{\"avgPagesPerSession\": 2.5, \"avgVisitDurationSeconds\": 61}");
    QCOMPARE(snake.avgPagesPerSession, std::optional<double>(2.5));
    // Comparing whole records also shows that no other field differs between the two spellings.
    QCOMPARE(camel, snake);
    // The count and the rate arrive as text here, "3" and "0.25", and must still be read as
    // numbers inside a list of rows.
    const auto events = JSON::decode<WebAnalyticsRows<WebAnalyticsEvent>>(QByteArray(
        R"({"rows": [{"event_name": "purchase", "count": "3", "unique_sessions": 2, "conversion_rate": "0.25"}]})"));
    QCOMPARE(events.rows->at(0).eventName, s("purchase"));
    QCOMPARE(events.rows->at(0).count, std::optional<qint64>(3));
    QCOMPARE(events.rows->at(0).conversionRate, std::optional<double>(0.25));
  }

  // Structure is strict where numbers are lenient. A missing or null identifying key, or a text,
  // flag or list of the wrong kind, fails the whole answer.
  void failingAnswers_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("ok");
    QTest::newRow("rows") << s("rows") << QByteArray(R"({"rows": [{"key": "organic", "sessions": "5"}]})") << true;
    // The first line is good, but one bad line is enough to refuse the answer; it is not skipped.
    QTest::newRow("line without key") << s("rows") << QByteArray(R"({"rows": [{"key": "a"}, {"sessions": 5}]})")
                                      << false;
    QTest::newRow("null key") << s("rows") << QByteArray(R"({"rows": [{"key": null}]})") << false;
    // A number is not turned into text, although text is turned into a number elsewhere.
    QTest::newRow("label a number") << s("rows") << QByteArray(R"({"rows": [{"key": "a", "label": 3}]})") << false;
    // The flag accepts no text, unlike the numeric fields.
    QTest::newRow("truncated a text") << s("rows") << QByteArray(R"({"rows": [], "truncated": "yes"})") << false;
    QTest::newRow("rows not a list") << s("rows") << QByteArray(R"({"rows": {}})") << false;
    QTest::newRow("page without path") << s("pages") << QByteArray(R"({"rows": [{"views": 3}]})") << false;
    QTest::newRow("event without name") << s("events") << QByteArray(R"({"rows": [{"count": 3}]})") << false;
    QTest::newRow("day without date") << s("overview")
                                      << QByteArray(R"({"trend": [{"date": "2026-01-01"}, {"sessions": 1}]})") << false;
    QTest::newRow("top pages wrong kind") << s("overview") << QByteArray(R"({"top_pages": "none"})") << false;
    // A list that is null is accepted, whereas one of the wrong kind, as in the row above, is not.
    QTest::newRow("null lists") << s("overview") << QByteArray(R"({"trend": null, "top_channels": null})") << true;
    QTest::newRow("not an object") << s("rows") << QByteArray("[]") << false;
  }
  void failingAnswers() {
    QFETCH(QString, type);
    QFETCH(QByteArray, json);
    QFETCH(bool, ok);
    QCOMPARE(decodes(type, json), ok);
  }

  // Equal answers compare equal (the model notifies only on a change).
  void equality() {
    const QByteArray json = R"({"sessions": 5, "trend": [{"date": "2026-01-01", "sessions": 5}]})";
    QCOMPARE(overviewOf(json.constData()), overviewOf(json.constData()));
    // Equal records have to hash alike under the same seed, or they could not serve as hash keys.
    QCOMPARE(qHash(overviewOf(json.constData()), 0), qHash(overviewOf(json.constData()), 0));
    // A trend that is present but empty differs from one with a day in it, even with the same
    // sessions.
    QVERIFY(overviewOf(json.constData()) != overviewOf(R"({"sessions": 5, "trend": []})"));
    QVERIFY(overviewOf(R"({"sessions": 5})") != overviewOf("{}"));
    const auto a = JSON::decode<WebAnalyticsRows<WebAnalyticsPage>>(QByteArray(R"({"rows": [{"path": "/"}]})"));
    auto b = a;
    QCOMPARE(a, b);
    // The decoded answer had no such key, so its flag is empty. An absent flag and one set to
    // false are different, and this assignment alone must make the records unequal.
    b.truncated = false;
    QVERIFY(a != b);
  }

  // Each target is the path and query exactly as sent, still percent-encoded, so the order of the
  // parameters counts too.
  void wire_data() {
    QTest::addColumn<Op>("operation");
    QTest::addColumn<QByteArray>("target");
    // Local copies let the [=] lambdas hold the strings themselves. The operations run later, in
    // wire(), when this function has already returned.
    const QString ws = kWorkspace, a = week0, b = week1;
    QTest::newRow("overview") << op([=](LumoraAPI& api) {
      return api.analyticsOverview(ws, a, b);
    }) << QByteArray("/api/web-analytics/ws-demo/overview?startDate=2026-01-01&endDate=2026-01-07");
    // For a breakdown the section goes into the path, then the name and value of the selector form
    // the first query parameter, ahead of the dates.
    QTest::newRow("sources")
        << op([=](LumoraAPI& api) {
             return api.analyticsBreakdown<WebAnalyticsRow>(ws, s("traffic-sources"), s("dimension"), s("channel"), a,
                                                            b);
           })
        << QByteArray(
               "/api/web-analytics/ws-demo/traffic-sources?dimension=channel&startDate=2026-01-01&endDate=2026-01-07");
    QTest::newRow("pages entry") << op([=](LumoraAPI& api) {
      return api.analyticsBreakdown<WebAnalyticsPage>(ws, s("pages"), s("kind"), s("entry"), a, b);
    }) << QByteArray("/api/web-analytics/ws-demo/pages?kind=entry&startDate=2026-01-01&endDate=2026-01-07");
    QTest::newRow("technology")
        << op([=](LumoraAPI& api) {
             return api.analyticsBreakdown<WebAnalyticsRow>(ws, s("browsers-systems"), s("dimension"), s("os"), a, b);
           })
        << QByteArray(
               "/api/web-analytics/ws-demo/browsers-systems?dimension=os&startDate=2026-01-01&endDate=2026-01-07");
    QTest::newRow("events") << op([=](LumoraAPI& api) { return api.analyticsEvents(ws, a, b); })
                            << QByteArray("/api/web-analytics/ws-demo/events?startDate=2026-01-01&endDate=2026-01-07");
    QTest::newRow("live") << op([=](LumoraAPI& api) { return api.analyticsLiveVisitors(ws); })
                          << QByteArray("/api/web-analytics/ws-demo/live-visitors");
    // The slash must be sent as %2F; a bare one would split the workspace into two path segments.
    QTest::newRow("odd workspace") << op([=](LumoraAPI& api) {
      return api.analyticsOverview(s("a b/c"), a, b);
    }) << QByteArray("/api/web-analytics/a%20b%2Fc/overview?startDate=2026-01-01&endDate=2026-01-07");
    // A bare & would end the value after "city " and start another parameter, so it must be sent
    // as %26.
    QTest::newRow("odd value") << op([=](LumoraAPI& api) {
      return api.analyticsBreakdown<WebAnalyticsRow>(ws, s("geography"), s("dimension"), s("city & co"), a, b);
    })
                               << QByteArray(
                                      "/api/web-analytics/ws-demo/"
                                      "geography?dimension=city%20%26%20co&startDate=2026-01-01&endDate=2026-01-07");
  }
  void wire() {
    QFETCH(Op, operation);
    QFETCH(QByteArray, target);
    // The outcome is dropped on purpose: only the request counts here, whatever the simulator
    // answers to the odd values.
    failureOf(operation, *h->api);
    // init() emptied the journal, so a size of one also shows that the request was not sent twice.
    const QList<sim::JournalEntry> sent = h->sim().journalFor(QStringLiteral("/api/web-analytics/"));
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent[0].method, s("GET"));
    QCOMPARE(sent[0].rawTarget, target);
    QVERIFY(sent[0].body.isEmpty());
    // Seven characters cover the scheme and its space; the token after it is not compared.
    QCOMPARE(sent[0].header("Authorization").left(7), QByteArray("Bearer "));
  }

  void liveCount_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<std::optional<qint64>>("count");
    QTest::newRow("number") << QByteArray(R"({"count": 7})") << std::optional<qint64>(7);
    QTest::newRow("text") << QByteArray(R"({"count": "7"})") << std::optional<qint64>(7);
    QTest::newRow("6.5") << QByteArray(R"({"count": 6.5})") << std::optional<qint64>(7);
    // Zero is a real answer and must stay distinct from no answer.
    QTest::newRow("zero") << QByteArray(R"({"count": 0})") << std::optional<qint64>(0);
    // No usable count is no answer, not an empty website.
    QTest::newRow("empty object") << QByteArray("{}") << std::optional<qint64>();
    QTest::newRow("null count") << QByteArray(R"({"count": null})") << std::optional<qint64>();
    QTest::newRow("word") << QByteArray(R"({"count": "several"})") << std::optional<qint64>();
    // An empty body in a row makes liveCount() choose the fault with no body at all, not one with
    // empty text.
    QTest::newRow("empty body") << QByteArray() << std::optional<qint64>();
  }
  void liveCount() {
    QFETCH(QByteArray, body);
    QFETCH(std::optional<qint64>, count);
    sim::Fault fault;
    // The fault replaces the body of the simulator's answer, so the client can be shown counts the
    // simulator would not produce itself. It stays in force until init() clears it for the next
    // row.
    fault.body = body.isEmpty() ? sim::Fault::Body::Empty : sim::Fault::Body::Text;
    fault.text = body;
    h->sim().setFault(QStringLiteral("GET"), QStringLiteral("/api/web-analytics/:ws/live-visitors"), fault);
    std::optional<qint64> got;
    std::exception_ptr failure;
    // One path serves both kinds of row: after an exception `got` is still empty, which is just
    // what a row without a count expects, and the exception is kept for the checks below.
    try {
      got = run(h->api->analyticsLiveVisitors(kWorkspace));
    } catch (...) {
      failure = std::current_exception();
    }
    QCOMPARE(got, count);
    // Tests whether a count is expected, not its value, so the row with zero does not enter here.
    if (!count) {
      const std::optional<ApiError> e = apiErrorOf(failure);
      QVERIFY(e);
      QCOMPARE(e->failure, ApiFailure::decoding);
      // The request itself succeeded; the error has to keep that status while naming decoding as
      // the cause.
      QCOMPARE(e->status, std::optional<int>(200));
      // The failure must also leave a log line that names the path, so that a bad answer can be
      // traced to its endpoint.
      QVERIFY(testing::readLog().contains(QStringLiteral("[api] decode /api/web-analytics/ws-demo/live-visitors: ")));
    }
  }

  // The simulator counts the visitors of the visitors list that are on the website.
  void liveCountFromVisitors() {
    // The expected number is counted from the simulator's own list, so the test keeps holding when
    // the demo visitors change.
    qint64 online = 0;
    for (const QJsonValue& v : h->sim().array(QStringLiteral("visitors"))) {
      const QString status = v.toObject().value(QStringLiteral("status")).toString();
      // The comparisons and || are evaluated before +=, so each visitor adds 1 if online or idle
      // and 0 otherwise.
      online += status == QLatin1String("online") || status == QLatin1String("idle");
    }
    // Without a visitor on the website, the comparison below could pass with zero on both sides
    // and prove nothing.
    QVERIFY(online > 0);
    QCOMPARE(run(h->api->analyticsLiveVisitors(kWorkspace)), online);
  }

  void refusals_data() {
    QTest::addColumn<Op>("operation");
    QTest::addColumn<int>("status");
    const QString ws = kWorkspace;
    // The days are members here, so the lambda captures `this` for them; the test object outlives
    // the run of every row.
    QTest::newRow("overview") << op([=, this](LumoraAPI& api) { return api.analyticsOverview(ws, week0, week1); })
                              << 403;
    QTest::newRow("sources") << op([=, this](LumoraAPI& api) {
      return api.analyticsBreakdown<WebAnalyticsRow>(ws, s("traffic-sources"), s("dimension"), s("channel"), week0,
                                                     week1);
    }) << 403;
    QTest::newRow("events") << op([=, this](LumoraAPI& api) { return api.analyticsEvents(ws, week0, week1); }) << 403;
    QTest::newRow("live") << op([=, this](LumoraAPI& api) { return api.analyticsLiveVisitors(ws); }) << 403;
  }
  // A plan without the web-analytics module is refused every report.
  void refusals() {
    QFETCH(Op, operation);
    QFETCH(int, status);
    // Not undone here; init() turns the module on again before the next row.
    setAnalyticsModule(false);
    const std::optional<ApiError> e = apiErrorOf(failureOf(operation, *h->api));
    QVERIFY(e);
    // The refusal must arrive as a server failure with its status, not as a decoding failure.
    QCOMPARE(e->failure, ApiFailure::server);
    QCOMPARE(e->status, std::optional<int>(status));
  }

  // The module is on in these rows, so the 400 concerns the arguments and not the plan.
  void badRequests_data() {
    QTest::addColumn<Op>("operation");
    const QString ws = kWorkspace;
    QTest::newRow("end before start") << op(
        [=, this](LumoraAPI& api) { return api.analyticsOverview(ws, week1, week0); });
    // Dates have to be written year first with hyphens, as in week0; another notation is refused,
    // not converted.
    QTest::newRow("not a day") << op(
        [=, this](LumoraAPI& api) { return api.analyticsEvents(ws, s("01/01/2026"), week1); });
    QTest::newRow("unknown dimension") << op([=, this](LumoraAPI& api) {
      return api.analyticsBreakdown<WebAnalyticsRow>(ws, s("geography"), s("dimension"), s("planet"), week0, week1);
    });
  }
  void badRequests() {
    QFETCH(Op, operation);
    const std::optional<ApiError> e = apiErrorOf(failureOf(operation, *h->api));
    QVERIFY(e);
    QCOMPARE(e->status, std::optional<int>(400));
  }

  // A quarter of seeded days: the overview adds up its trend, and asking again gives the same.
  void seededOverview() {
    const WebAnalyticsOverview o = run(h->api->analyticsOverview(kWorkspace, s("2025-10-04"), s("2026-01-01")));
    QVERIFY(o.trend);
    // Both ends count: 28 days of October, 30 of November, 31 of December and 1 of January make
    // 90.
    QCOMPARE(o.trend->size(), 90);
    QCOMPARE(o.trend->first().date, s("2025-10-04"));
    QCOMPARE(o.trend->last().date, s("2026-01-01"));
    qint64 sessions = 0, pageviews = 0;
    for (const WebAnalyticsDay& d : *o.trend) {
      QVERIFY(*d.sessions > 0);
      QVERIFY(*d.pageviews > *d.sessions);
      sessions += *d.sessions;
      pageviews += *d.pageviews;
    }
    // The totals must equal the sum over the days, so both have to come from the same daily
    // figures.
    QCOMPARE(o.sessions, std::optional(sessions));
    QCOMPARE(o.pageviews, std::optional(pageviews));
    // The bounce rate is a percentage from 0 to 100, unlike the conversion rate in
    // pagesAndEvents(), which is a fraction of 1.
    QVERIFY(*o.bounceRate > 0 && *o.bounceRate < 100);
    QVERIFY(*o.avgVisitDurationSeconds > 60);
    // One visitor can have several sessions, so there must be fewer visitors than sessions over
    // the period.
    QVERIFY(*o.uniqueVisitors > 0 && *o.uniqueVisitors < sessions);
    QCOMPARE(o.topChannels->size(), 5);
    QCOMPARE(o.topPages->size(), 5);
    QCOMPARE(o.truncated, std::optional<bool>(false));
    QCOMPARE(run(h->api->analyticsOverview(kWorkspace, s("2025-10-04"), s("2026-01-01"))), o);
    // A day's figures do not depend on the period that holds it.
    const WebAnalyticsOverview day = run(h->api->analyticsOverview(kWorkspace, s("2025-11-11"), s("2025-11-11")));
    QCOMPARE(day.trend->size(), 1);
    // The trend starts at index 0 with 4 October, so 1 November is 28 and 11 November is 38. The
    // day asked for alone must equal that entry in all its fields.
    QCOMPARE(day.trend->first(), o.trend->at(38));
  }

  // A year is answered whole; a longer period keeps its last year and says it was cut.
  void yearAndTruncation() {
    const auto year = run(h->api->analyticsOverview(kWorkspace, s("2025-01-01"), s("2026-01-01")));
    // From 1 January to the same date a year later is 365 days plus one, since both ends count,
    // and that is still within the limit.
    QCOMPARE(year.trend->size(), 366);
    QCOMPARE(year.truncated, std::optional<bool>(false));
    const auto longer = run(h->api->analyticsOverview(kWorkspace, s("2024-01-01"), s("2026-01-01")));
    // The request covers 732 days. The end of the period is kept and the start moves forward,
    // which is why the first day below is 2025-01-01.
    QCOMPARE(longer.trend->size(), int(sim::analytics::kMaxDays));
    QCOMPARE(longer.trend->first().date, s("2025-01-01"));
    QCOMPARE(longer.truncated, std::optional<bool>(true));
    const auto rows = run(h->api->analyticsBreakdown<WebAnalyticsRow>(kWorkspace, s("geography"), s("dimension"),
                                                                      s("country"), s("2024-01-01"), s("2026-01-01")));
    // A breakdown has no trend in which the cut could be seen, so the flag is the only sign of it.
    QCOMPARE(rows.truncated, std::optional<bool>(true));
  }

  void breakdowns_data() {
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("firstKey");
    // The three loops give nine rows; addRow formats the name, as in "sources channel", so a
    // failure names both section and dimension.
    for (const char* v : {"channel", "source", "campaign"})
      QTest::addRow("sources %s", v) << s("traffic-sources") << s(v) << QString();
    for (const char* v : {"country", "city", "language"})
      QTest::addRow("geography %s", v) << s("geography") << s(v) << QString();
    for (const char* v : {"device", "os", "browser"})
      QTest::addRow("technology %s", v) << s("browsers-systems") << s(v) << QString();
  }
  // Every dimension has rows, largest first, whose sessions add up to at most the period's.
  void breakdowns() {
    QFETCH(QString, section);
    QFETCH(QString, value);
    // Twenty-eight days with both ends counted: 27 in December and 1 in January.
    const QString a = s("2025-12-05"), b = s("2026-01-01");
    const auto answer =
        run(h->api->analyticsBreakdown<WebAnalyticsRow>(kWorkspace, section, s("dimension"), value, a, b));
    // The overview of the same period gives the total to compare with. value() throws if the
    // sessions are absent, so a missing total cannot pass for zero.
    const auto total = run(h->api->analyticsOverview(kWorkspace, a, b)).sessions.value();
    QVERIFY(answer.rows && answer.rows->size() >= 3);
    QCOMPARE(answer.truncated, std::optional<bool>(false));
    // Starting from the largest value lets the first row pass the order check; after that each row
    // is held against the one before it, and equal neighbours are allowed.
    qint64 sum = 0, last = std::numeric_limits<qint64>::max();
    for (const WebAnalyticsRow& row : *answer.rows) {
      QVERIFY(!row.key.isEmpty());
      QVERIFY(*row.sessions <= last);
      QVERIFY(*row.pageviews >= *row.sessions);
      last = *row.sessions;
      sum += *row.sessions;
    }
    // Allows one session per row above the total, which leaves room for rows rounded one by one:
    // with 5 rows and a total of 100, a sum of 105 still passes.
    QVERIFY(sum <= total + answer.rows->size());
  }

  void pagesAndEvents() {
    const QString a = s("2025-12-05"), b = s("2026-01-01");
    for (const char* kind : {"top", "entry", "exit"}) {
      const auto pages =
          run(h->api->analyticsBreakdown<WebAnalyticsPage>(kWorkspace, s("pages"), s("kind"), s(kind), a, b));
      // The loop variable doubles as the failure message, since without it a failure would not
      // tell which of the three kinds was asked for.
      QVERIFY2(pages.rows && pages.rows->size() >= 5, kind);
      QVERIFY(pages.rows->first().path.startsWith(QLatin1Char('/')));
      QVERIFY(*pages.rows->first().views > 0);
    }
    const auto events = run(h->api->analyticsEvents(kWorkspace, a, b));
    QVERIFY(events.rows && events.rows->size() >= 5);
    for (const WebAnalyticsEvent& e : *events.rows) {
      // An event can happen more than once in a session, so its count may exceed the sessions that
      // had it but not fall below them.
      QVERIFY(*e.count >= *e.uniqueSessions);
      // Both bounds are strict: each listed event must have converted some sessions, but not all
      // of them.
      QVERIFY(*e.conversionRate > 0 && *e.conversionRate < 1);
    }
  }
};

// The application object exists before initTestCase() runs, which the simulator and the network
// client in the Harness need for their events; no display is required.
QTEST_GUILESS_MAIN(AnalyticsApiTest)
#include "tst_analytics_api.moc"
