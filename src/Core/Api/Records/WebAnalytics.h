#pragma once

#include "Core/Api/RecordFields.h"

// The answers of the web-analytics reports. Numbers are tolerant: a value the server sends
// in an unexpected form is simply absent; only a required text or an optional value of the
// wrong kind fails an answer.

// One day of the trend.
struct WebAnalyticsDay {
  QString date; // yyyy-MM-dd
  std::optional<qint64> sessions;
  std::optional<qint64> pageviews;

  static constexpr auto fields() {
    using D = WebAnalyticsDay;
    return std::tuple{JSON::required("date", &D::date), JSON::lenient<LenientValue::Integer>("sessions", &D::sessions),
                      JSON::lenient<LenientValue::Integer>("pageviews", &D::pageviews)};
  }
  VANTIK_RECORD(WebAnalyticsDay)
};

// One line of a breakdown: a channel, source, campaign, country (English name), city,
// language, device type, operating system or browser.
struct WebAnalyticsRow {
  QString key;
  std::optional<QString> label;
  std::optional<qint64> sessions;
  std::optional<qint64> pageviews;

  static constexpr auto fields() {
    using R = WebAnalyticsRow;
    return std::tuple{JSON::required("key", &R::key), JSON::optional("label", &R::label),
                      JSON::lenient<LenientValue::Integer>("sessions", &R::sessions),
                      JSON::lenient<LenientValue::Integer>("pageviews", &R::pageviews)};
  }
  VANTIK_RECORD(WebAnalyticsRow)
};

// One line of a page list.
struct WebAnalyticsPage {
  QString path;
  std::optional<qint64> views;

  static constexpr auto fields() {
    using P = WebAnalyticsPage;
    return std::tuple{JSON::required("path", &P::path), JSON::lenient<LenientValue::Integer>("views", &P::views)};
  }
  VANTIK_RECORD(WebAnalyticsPage)
};

// One line of the events report.
struct WebAnalyticsEvent {
  QString eventName;
  std::optional<qint64> count;
  std::optional<qint64> uniqueSessions;
  std::optional<double> conversionRate; // a fraction, 0 to 1

  static constexpr auto fields() {
    using E = WebAnalyticsEvent;
    return std::tuple{JSON::required("eventName", &E::eventName),
                      JSON::lenient<LenientValue::Integer>("count", &E::count),
                      JSON::lenient<LenientValue::Integer>("uniqueSessions", &E::uniqueSessions),
                      JSON::lenient<LenientValue::Number>("conversionRate", &E::conversionRate)};
  }
  VANTIK_RECORD(WebAnalyticsEvent)
};

// The overview report of one period.
struct WebAnalyticsOverview {
  std::optional<qint64> sessions;
  std::optional<qint64> pageviews;
  std::optional<double> avgPagesPerSession;
  std::optional<qint64> uniqueVisitors;
  std::optional<double> bounceRate; // percent, 0 to 100
  std::optional<double> avgVisitDurationSeconds;
  std::optional<QList<WebAnalyticsDay>> trend;
  std::optional<QList<WebAnalyticsRow>> topChannels;
  std::optional<QList<WebAnalyticsPage>> topPages;
  std::optional<bool> truncated;

  static constexpr auto fields() {
    using O = WebAnalyticsOverview;
    return std::tuple{JSON::lenient<LenientValue::Integer>("sessions", &O::sessions),
                      JSON::lenient<LenientValue::Integer>("pageviews", &O::pageviews),
                      JSON::lenient<LenientValue::Number>("avgPagesPerSession", &O::avgPagesPerSession),
                      JSON::lenient<LenientValue::Integer>("uniqueVisitors", &O::uniqueVisitors),
                      JSON::lenient<LenientValue::Number>("bounceRate", &O::bounceRate),
                      JSON::lenient<LenientValue::Number>("avgVisitDurationSeconds", &O::avgVisitDurationSeconds),
                      JSON::optional("trend", &O::trend),
                      JSON::optional("topChannels", &O::topChannels),
                      JSON::optional("topPages", &O::topPages),
                      JSON::optional("truncated", &O::truncated)};
  }
  VANTIK_RECORD(WebAnalyticsOverview)
};

// The answer of every list report, over its line record (WebAnalyticsRow, WebAnalyticsPage
// or WebAnalyticsEvent; the three are instantiated in the .cpp).
template <class T> struct WebAnalyticsRows {
  std::optional<QList<T>> rows;
  std::optional<bool> truncated; // the server cut the list

  static constexpr auto fields() {
    using L = WebAnalyticsRows;
    return std::tuple{JSON::optional("rows", &L::rows), JSON::optional("truncated", &L::truncated)};
  }
  VANTIK_RECORD_CODING(WebAnalyticsRows)
  static bool same(const WebAnalyticsRows& a, const WebAnalyticsRows& b);
  static size_t hashOf(const WebAnalyticsRows& value, size_t seed);
  friend bool operator==(const WebAnalyticsRows& a, const WebAnalyticsRows& b) { return same(a, b); }
  friend size_t qHash(const WebAnalyticsRows& value, size_t seed) noexcept { return hashOf(value, seed); }
};

extern template struct WebAnalyticsRows<WebAnalyticsRow>;
extern template struct WebAnalyticsRows<WebAnalyticsPage>;
extern template struct WebAnalyticsRows<WebAnalyticsEvent>;
