/*
 * Computes website analytics from hashes of the workspace id, dates and names, with no stored
 * records. day gives the figures of one date, totals adds them up over a period, and overview,
 * breakdown and events derive their answers from those sums. split shares a total out over a fixed
 * catalogue, and rowOf or pageRows turns the shares into JSON. The only state kept between calls
 * is constant tables, so calls may come in any order. Periods should come from period, which
 * checks the dates and caps the number of days that totals walks through.
 */
#include "routes/AnalyticsData.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim::analytics {
namespace {

// The SplitMix64 step: neighbouring inputs, such as two successive days, come out unrelated. It
// relies on unsigned arithmetic wrapping around. Changing any constant or shift changes every
// figure served.
quint64 mix(quint64 x) {
  // Without this addition an input of 0 would pass through the shifts and products as 0.
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

// Hashes the UTF-8 bytes, so a text gives the same seed in every run and on every platform.
quint64 seedOf(const QString& text) {
  quint64 h = 1469598103934665603ULL; // FNV-1a
  for (char c : text.toUtf8()) {
    // char may be signed. Without the cast a byte such as 0xD9 could widen to 0xFFFFFFFFFFFFFFD9
    // and flip the upper bits too, making the seed depend on the platform.
    h ^= quint8(c);
    h *= 1099511628211ULL;
  }
  return h;
}

// A value in [0, 1) fixed by its inputs.
double unit(quint64 seed, quint64 a, quint64 b = 0) {
  // The shift keeps the top 53 bits, as many as a double holds exactly, so the largest result is
  // (2^53 - 1) / 2^53 and 1 is never reached. The mixing is nested so that a and b play different
  // parts: swapping them gives another value.
  return double(mix(seed ^ mix(a ^ mix(b))) >> 11) / double(1ULL << 53);
}

// One catalogue line. Weights are relative and need not add up to 100, since split divides by
// their sum; those of the source list add up to 90.
struct Entry {
  const char* key;
  const char* label; // nullptr: no label on the wire
  double weight;
  // Read by rowOf only. The page catalogues hold 0 here because pageRows does not use it.
  double pagesPerSession;
};

// Picks the table for a report and dimension; an unknown pair gets the empty list, which leads to
// no rows instead of an error. The tables are static, so the reference returned here and the Entry
// pointers that split stores remain valid. The names tested below must agree with those dimensions
// returns.
const QList<Entry>& catalogue(const QString& report, const QString& dimension) {
  static const QList<Entry> channel{{"organic", nullptr, 38, 3.1}, {"direct", nullptr, 24, 2.6},
                                    {"social", nullptr, 14, 1.9},  {"referral", nullptr, 9, 2.8},
                                    {"paid", nullptr, 8, 2.2},     {"email", nullptr, 5, 3.4},
                                    {"ai", nullptr, 2, 3.9}};
  static const QList<Entry> source{{"google.com", "Google", 34, 3.0},
                                   {"(direct)", nullptr, 24, 2.6},
                                   {"instagram.com", "Instagram", 11, 1.8},
                                   {"t.me", "Telegram", 7, 2.1},
                                   {"bing.com", "Bing", 4, 3.2},
                                   {"chatgpt.com", "ChatGPT", 2, 3.9},
                                   {"newsletter", "Newsletter", 5, 3.4},
                                   {"coffeeblog.example", nullptr, 3, 2.9}};
  static const QList<Entry> campaign{{"winter_sale", "Winter sale", 41, 2.4},
                                     {"new_grinder", "New grinder launch", 27, 3.1},
                                     {"newsletter_weekly", "Weekly newsletter", 19, 3.5},
                                     {"retargeting", nullptr, 13, 1.7}};
  static const QList<Entry> country{{"Iran", nullptr, 31, 2.9},          {"Turkey", nullptr, 18, 2.7},
                                    {"Germany", nullptr, 11, 3.1},       {"United States", nullptr, 9, 2.6},
                                    {"United Kingdom", nullptr, 6, 2.8}, {"Netherlands", nullptr, 4, 3.0},
                                    {"Canada", nullptr, 4, 2.5},         {"United Arab Emirates", nullptr, 3, 2.2},
                                    {"Russia", nullptr, 3, 2.4},         {"France", nullptr, 2, 2.9}};
  static const QList<Entry> city{{"Tehran", nullptr, 22, 2.9},   {"Istanbul", nullptr, 13, 2.7},
                                 {"Berlin", nullptr, 6, 3.1},    {"Isfahan", nullptr, 5, 2.8},
                                 {"Ankara", nullptr, 4, 2.6},    {"London", nullptr, 4, 2.8},
                                 {"Toronto", nullptr, 3, 2.5},   {"Mashhad", nullptr, 3, 2.7},
                                 {"Amsterdam", nullptr, 2, 3.0}, {"Dubai", nullptr, 2, 2.2}};
  static const QList<Entry> language{{"fa-IR", "فارسی", 38, 2.9},  {"en-US", "English", 27, 2.7},
                                     {"tr-TR", "Türkçe", 19, 2.8}, {"de-DE", "Deutsch", 9, 3.0},
                                     {"ar", "العربية", 4, 2.3},    {"ru-RU", "Русский", 3, 2.4}};
  static const QList<Entry> device{
      {"mobile", nullptr, 61, 2.3}, {"desktop", nullptr, 34, 3.6}, {"tablet", nullptr, 5, 2.9}};
  static const QList<Entry> os{{"Android", nullptr, 38, 2.3}, {"iOS", nullptr, 23, 2.4},
                               {"Windows", nullptr, 22, 3.5}, {"macOS", nullptr, 10, 3.7},
                               {"Linux", nullptr, 4, 3.4},    {"Chrome OS", nullptr, 2, 3.1},
                               {"Darwin", nullptr, 1, 2.0}};
  static const QList<Entry> browser{
      {"Chrome", nullptr, 52, 2.9}, {"Safari", nullptr, 24, 2.5}, {"Samsung Internet", nullptr, 8, 2.2},
      {"Firefox", nullptr, 6, 3.4}, {"Edge", nullptr, 6, 3.3},    {"Opera", nullptr, 4, 2.8}};
  static const QList<Entry> top{{"/", nullptr, 30, 0},
                                {"/products/espresso-machine", nullptr, 14, 0},
                                {"/pricing", nullptr, 11, 0},
                                {"/products/grinder", nullptr, 9, 0},
                                {"/blog/how-to-brew-at-home", nullptr, 8, 0},
                                {"/cart", nullptr, 7, 0},
                                {"/checkout", nullptr, 5, 0},
                                {"/contact", nullptr, 4, 0},
                                {"/about", nullptr, 3, 0},
                                {"/faq", nullptr, 3, 0},
                                {"/fa/محصولات", nullptr, 2, 0}};
  static const QList<Entry> entry{{"/", nullptr, 44, 0},
                                  {"/blog/how-to-brew-at-home", nullptr, 19, 0},
                                  {"/products/espresso-machine", nullptr, 15, 0},
                                  {"/pricing", nullptr, 9, 0},
                                  {"/products/grinder", nullptr, 8, 0},
                                  {"/fa/محصولات", nullptr, 5, 0}};
  static const QList<Entry> exit{{"/checkout", nullptr, 21, 0}, {"/", nullptr, 19, 0},
                                 {"/pricing", nullptr, 16, 0},  {"/cart", nullptr, 14, 0},
                                 {"/contact", nullptr, 12, 0},  {"/products/espresso-machine", nullptr, 10, 0},
                                 {"/faq", nullptr, 8, 0}};
  // Static like the others, because it too is returned by reference.
  static const QList<Entry> none;
  if (report == QLatin1String("traffic-sources"))
    return dimension == QLatin1String("channel")    ? channel
           : dimension == QLatin1String("source")   ? source
           : dimension == QLatin1String("campaign") ? campaign
                                                    : none;
  if (report == QLatin1String("geography"))
    return dimension == QLatin1String("country")    ? country
           : dimension == QLatin1String("city")     ? city
           : dimension == QLatin1String("language") ? language
                                                    : none;
  if (report == QLatin1String("browsers-systems"))
    return dimension == QLatin1String("device")    ? device
           : dimension == QLatin1String("os")      ? os
           : dimension == QLatin1String("browser") ? browser
                                                   : none;
  if (report == QLatin1String("pages"))
    return dimension == QLatin1String("top")     ? top
           : dimension == QLatin1String("entry") ? entry
           : dimension == QLatin1String("exit")  ? exit
                                                 : none;
  return none;
}

// Sums over a period. The two weighted fields are not averages yet: they must be divided by the
// sessions first.
struct Totals {
  qint64 sessions = 0;
  qint64 pageviews = 0;
  qint64 visitors = 0;
  double bounceWeighted = 0;
  double durationWeighted = 0;
  QJsonArray trend;
};

Totals totals(const QString& workspaceId, const Period& p) {
  Totals t;
  // Both ends are included, so a period with start equal to end yields one day and one trend
  // point.
  for (QDate d = p.start; d <= p.end; d = d.addDays(1)) {
    const Day one = day(workspaceId, d);
    t.sessions += one.sessions;
    t.pageviews += one.pageviews;
    t.visitors += one.visitors;
    // Weighting by sessions lets busy days count for more. 100 sessions at 40 % and 300 at 50 %
    // add up to 19000, and 19000 / 400 gives 47.5, where a plain mean of the days would give 45.
    t.bounceWeighted += one.bounceRate * double(one.sessions);
    t.durationWeighted += one.durationSeconds * double(one.sessions);
    t.trend.append(QJsonObject{{QStringLiteral("date"), d.toString(Qt::ISODate)},
                               {QStringLiteral("sessions"), one.sessions},
                               {QStringLiteral("pageviews"), one.pageviews}});
  }
  return t;
}

// A catalogue entry with its part of a total. The entry is a pointer into the catalogue, which
// must outlive the share. For the top pages the sessions field holds views.
struct Share {
  const Entry* entry;
  qint64 sessions;
};

// The period's sessions over a catalogue, largest first; each share moves up to 15 % from
// period to period.
QList<Share> split(const QString& workspaceId, const QList<Entry>& entries, qint64 sessions, const Period& p,
                   const QString& salt) {
  // The salt keeps lists apart: "/" stands in the top, entry and exit catalogues, and its share
  // moves separately in each.
  const quint64 seed = seedOf(workspaceId + QLatin1Char('|') + salt);
  double sum = 0;
  QList<double> weights;
  for (const Entry& e : entries) {
    // The factor lies between 0.85 and 1.15, so a weight of 38 becomes 32.3 to 43.7. It depends on
    // the first day of the period and not on the last, so extending the end leaves the proportions
    // as they were.
    const double w = e.weight * (0.85 + 0.3 * unit(seed, seedOf(QString::fromUtf8(e.key)), p.start.toJulianDay()));
    weights.append(w);
    sum += w;
  }
  QList<Share> out;
  // Each share is rounded by itself, so the rows can add up to slightly more or less than the
  // total. An empty catalogue skips this loop, and with it the division by a zero sum.
  for (qsizetype i = 0; i < entries.size(); ++i)
    out.append(Share{&entries[i], qint64(std::llround(double(sessions) * weights[i] / sum))});
  // A stable sort keeps catalogue order among equal shares, for example when the total is 0 and
  // every share is 0.
  std::stable_sort(out.begin(), out.end(), [](const Share& a, const Share& b) { return a.sessions > b.sessions; });
  return out;
}

// Page views follow from the row's own sessions: 100 organic sessions at 3.1 pages give 310. They
// are not a split of the period's page views, so the rows need not add up to that number.
QJsonObject rowOf(const Share& s) {
  QJsonObject row{{QStringLiteral("key"), QString::fromUtf8(s.entry->key)},
                  {QStringLiteral("sessions"), s.sessions},
                  {QStringLiteral("pageviews"), qint64(std::llround(double(s.sessions) * s.entry->pagesPerSession))}};
  // Without a label the key is left out of the row altogether; it is not sent as null.
  if (s.entry->label)
    row.insert(QStringLiteral("label"), QString::fromUtf8(s.entry->label));
  return row;
}

QJsonArray pageRows(const QString& workspaceId, const QString& kind, qint64 sessions, qint64 pageviews,
                    const Period& p) {
  // Entries and exits count sessions, the top list counts views.
  const qint64 total = kind == QLatin1String("top") ? pageviews : sessions;
  QJsonArray out;
  // kind serves as both the catalogue's dimension and the salt. The count goes out as views for
  // all three kinds, including entries and exits.
  for (const Share& s : split(workspaceId, catalogue(QStringLiteral("pages"), kind), total, p, kind))
    out.append(
        QJsonObject{{QStringLiteral("path"), QString::fromUtf8(s.entry->key)}, {QStringLiteral("views"), s.sessions}});
  return out;
}

} // namespace

std::optional<Period> period(const QString& start, const QString& end) {
  // Refuses any text that is not ten characters long before parsing it.
  if (start.size() != 10 || end.size() != 10)
    return std::nullopt;
  Period p{QDate::fromString(start, QStringLiteral("yyyy-MM-dd")),
           QDate::fromString(end, QStringLiteral("yyyy-MM-dd"))};
  if (!p.start.isValid() || !p.end.isValid() || p.start > p.end)
    return std::nullopt;
  // daysTo leaves one end out, so 365 means 366 days and still passes. 2023-01-01 to 2024-12-31
  // gives 730, so the start moves to 365 days before the end, 2024-01-01, and exactly 366 days
  // remain.
  if (p.start.daysTo(p.end) >= kMaxDays) {
    p.start = p.end.addDays(-(kMaxDays - 1));
    p.truncated = true;
  }
  return p;
}

// The workspace fixes the seed and the Julian day the position. The last argument of unit, 1 to 5,
// gives each figure a value of its own; using a number twice would make two figures rise and fall
// together.
Day day(const QString& workspaceId, QDate date) {
  const quint64 seed = seedOf(workspaceId);
  const qint64 n = date.toJulianDay();
  // Qt counts Monday as 1, so Saturday and Sunday get 0.72. Monday to Friday get 1.04, 1.08, 1.00,
  // 1.04 and 1.08.
  const double weekday = date.dayOfWeek() >= 6 ? 0.72 : 1.0 + 0.04 * (date.dayOfWeek() % 3);
  // A slow rise over the years, a yearly wave peaking in December, and noise.
  const double growth = 1.0 + 0.00045 * double(n - 2460000);
  // The factor is 1.18 on day 350 of the year and falls to about 0.82 half a year away from it.
  const double season = 1.0 + 0.18 * std::cos(2 * std::numbers::pi * (date.dayOfYear() - 350) / 365.25);
  const double noise = 0.85 + 0.3 * unit(seed, quint64(n), 1);
  Day d;
  d.date = date;
  // growth loses 0.00045 for each day before Julian day 2460000 and turns negative after roughly
  // 2222 of them; the lower bound makes such early dates report 0 sessions.
  d.sessions = std::max<qint64>(0, std::llround(420.0 * weekday * growth * season * noise));
  // Derived from the rounded sessions, so a day without sessions has no page views or visitors
  // either. Page views come to 2.3 to 3.2 per session, and visitors to 0.74 to 0.82, which keeps
  // them from exceeding the sessions.
  d.pageviews = std::llround(double(d.sessions) * (2.3 + 0.9 * unit(seed, quint64(n), 2)));
  d.visitors = std::llround(double(d.sessions) * (0.74 + 0.08 * unit(seed, quint64(n), 3)));
  // Multiplying by 10, rounding and dividing by 10 leaves one decimal. The rate stays within 37 to
  // 52 percent and the duration below within 95 to 215 seconds.
  d.bounceRate = std::round((37.0 + 15.0 * unit(seed, quint64(n), 4)) * 10) / 10;
  d.durationSeconds = std::round((95.0 + 120.0 * unit(seed, quint64(n), 5)) * 10) / 10;
  return d;
}

QJsonObject overview(const QString& workspaceId, const Period& p) {
  const Totals t = totals(workspaceId, p);
  // Avoids dividing by zero. Without sessions the sums above the line are 0 as well, so the
  // averages come out as 0.
  const double sessions = double(std::max<qint64>(t.sessions, 1));
  QJsonArray channels;
  for (const Share& s : split(workspaceId, catalogue(QStringLiteral("traffic-sources"), QStringLiteral("channel")),
                              t.sessions, p, QStringLiteral("channel"))) {
    // split returns the largest shares first, so stopping at five keeps the top five channels.
    if (channels.size() == 5)
      break;
    channels.append(rowOf(s));
  }
  QJsonArray pages = pageRows(workspaceId, QStringLiteral("top"), t.sessions, t.pageviews, p);
  // The rows are already in falling order, so cutting from the end drops the smallest pages.
  while (pages.size() > 5)
    pages.removeLast();
  // trend covers each day of the period, while the channel and page lists are cut to five.
  // unique_visitors is 92 % of the summed daily visitors, so 1000 become 920, for a single day
  // too.
  return QJsonObject{
      {QStringLiteral("sessions"), t.sessions},
      {QStringLiteral("pageviews"), t.pageviews},
      {QStringLiteral("avg_pages_per_session"), std::round(double(t.pageviews) / sessions * 100) / 100},
      {QStringLiteral("unique_visitors"), qint64(std::llround(double(t.visitors) * 0.92))},
      {QStringLiteral("bounce_rate"), std::round(t.bounceWeighted / sessions * 10) / 10},
      {QStringLiteral("avg_visit_duration_seconds"), std::round(t.durationWeighted / sessions * 10) / 10},
      {QStringLiteral("trend"), t.trend},
      {QStringLiteral("top_channels"), channels},
      {QStringLiteral("top_pages"), pages},
      {QStringLiteral("truncated"), p.truncated}};
}

// Must list the same names that catalogue tests: one added only here would produce a breakdown
// with no rows. An unknown report gives an empty list.
QStringList dimensions(const QString& report) {
  if (report == QLatin1String("traffic-sources"))
    return {QStringLiteral("channel"), QStringLiteral("source"), QStringLiteral("campaign")};
  if (report == QLatin1String("geography"))
    return {QStringLiteral("country"), QStringLiteral("city"), QStringLiteral("language")};
  if (report == QLatin1String("browsers-systems"))
    return {QStringLiteral("device"), QStringLiteral("os"), QStringLiteral("browser")};
  if (report == QLatin1String("pages"))
    return {QStringLiteral("top"), QStringLiteral("entry"), QStringLiteral("exit")};
  return {};
}

// Answers one dimension in full, without the cut to five that overview makes. An unknown report or
// dimension gives empty rows and no error, so a caller who wants to refuse it has to check against
// dimensions first.
QJsonObject breakdown(const QString& workspaceId, const QString& report, const QString& dimension, const Period& p) {
  const Totals t = totals(workspaceId, p);
  QJsonArray rows;
  if (report == QLatin1String("pages")) {
    rows = pageRows(workspaceId, dimension, t.sessions, t.pageviews, p);
  } else {
    // Campaigns reach only part of the traffic.
    const qint64 base = dimension == QLatin1String("campaign") ? t.sessions / 9 : t.sessions;
    // For campaigns the base is a whole-number ninth: 1000 sessions leave 111 to share out. Report
    // and dimension together form the salt.
    for (const Share& s : split(workspaceId, catalogue(report, dimension), base, p, report + dimension))
      rows.append(rowOf(s));
  }
  return QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("truncated"), p.truncated}};
}

// Rows keep the order of the table below and are not sorted by count.
QJsonObject events(const QString& workspaceId, const Period& p) {
  struct Event {
    const char* name;
    double perSession; // occurrences per session
    double reach;      // share of sessions with the event
  };
  static const Event catalogue[] = {{"add_to_cart", 0.21, 0.12},    {"begin_checkout", 0.08, 0.06},
                                    {"purchase", 0.031, 0.028},     {"newsletter_signup", 0.012, 0.011},
                                    {"chat_opened", 0.054, 0.047},  {"video_play", 0.09, 0.05},
                                    {"file_download", 0.015, 0.009}};
  const Totals t = totals(workspaceId, p);
  const quint64 seed = seedOf(workspaceId + QStringLiteral("|events"));
  QJsonArray rows;
  for (const Event& e : catalogue) {
    // One factor per event and start day scales both numbers, so occurrences per session with the
    // event stay about the same from period to period.
    const double drift = 0.85 + 0.3 * unit(seed, seedOf(QString::fromUtf8(e.name)), p.start.toJulianDay());
    const qint64 sessions = std::llround(double(t.sessions) * e.reach * drift);
    // An event cannot occur fewer times than the sessions it occurred in. The present entries all
    // have perSession above reach, so the bound matters only for a new entry that breaks this.
    const qint64 count = std::max(sessions, qint64(std::llround(double(t.sessions) * e.perSession * drift)));
    // conversion_rate is a fraction with four decimals, unlike the bounce rate, which is a
    // percentage. With 1000 sessions and a drift of 1, purchase has a count of 31, 28 unique
    // sessions and a rate of 0.028.
    rows.append(
        QJsonObject{{QStringLiteral("event_name"), QString::fromUtf8(e.name)},
                    {QStringLiteral("count"), count},
                    {QStringLiteral("unique_sessions"), sessions},
                    {QStringLiteral("conversion_rate"),
                     t.sessions > 0 ? std::round(double(sessions) / double(t.sessions) * 10000) / 10000 : 0.0}});
  }
  return QJsonObject{{QStringLiteral("rows"), rows}, {QStringLiteral("truncated"), p.truncated}};
}

} // namespace sim::analytics
