/*
 * Fetches web-analytics reports and decodes them into typed records. The overview, breakdown and
 * event reports share the path and period helpers and leave decoding to the client. The
 * live-visitor count takes the raw answer and decodes it itself, so that an unusable count becomes
 * an error and not a zero.
 */
#include "Core/Api/LumoraAPI.h"

#include "Core/Api/JSON.h"
#include "Services/Log.h"

// The web-analytics reports: plain GETs under /api/web-analytics/<workspace>/, the workspace
// in the path and the period as camelCase "startDate" / "endDate".
namespace LumoraAnalyticsWire {

// The count is read leniently, so "12" as text is accepted like the number 12. A value that cannot
// be converted leaves it empty, which analyticsLiveVisitors then rejects.
struct LiveVisitorsResponse {
  std::optional<qint64> count;
  static constexpr auto fields() {
    return std::tuple{JSON::lenient<LenientValue::Integer>("count", &LiveVisitorsResponse::count)};
  }
  VANTIK_RECORD_CODING(LiveVisitorsResponse)
};
VANTIK_DEFINE_RECORD_CODING(LiveVisitorsResponse)

// The segment is one of our fixed names and is not encoded.
QString analyticsPath(const QString& workspaceId, QStringView segment) {
  return QStringLiteral("/api/web-analytics/") + ApiClient::percentEncode(workspaceId) + QLatin1Char('/') +
         segment.toString();
}

// Both dates are passed on as given, without parsing or an order check.
Query period(const QString& start, const QString& end) {
  return Query{{QStringLiteral("startDate"), start}, {QStringLiteral("endDate"), end}};
}

} // namespace LumoraAnalyticsWire

using namespace LumoraAnalyticsWire;

QCoro::Task<WebAnalyticsOverview> LumoraAPI::analyticsOverview(QString workspaceId, QString start, QString end,
                                                               StopToken stop) {
  auto overview = client_.get<WebAnalyticsOverview>(analyticsPath(workspaceId, u"overview"), period(start, end), stop);
  co_return co_await std::move(overview);
}

// The body is defined in this source file, so other sources can link only the row types
// instantiated explicitly below. A new row type needs its own line there.
template <class T>
QCoro::Task<WebAnalyticsRows<T>> LumoraAPI::analyticsBreakdown(QString workspaceId, QString section, QString parameter,
                                                               QString value, QString start, QString end,
                                                               StopToken stop) {
  // The filter comes first and the period is appended: parameter "country" with value "DE" gives
  // country, startDate, endDate. The section goes into the path unencoded, so callers must pass a
  // plain segment name.
  Query query{{parameter, value}};
  query.append(period(start, end));
  auto rows = client_.get<WebAnalyticsRows<T>>(analyticsPath(workspaceId, section), std::move(query), stop);
  co_return co_await std::move(rows);
}

template QCoro::Task<WebAnalyticsRows<WebAnalyticsRow>>
    LumoraAPI::analyticsBreakdown<WebAnalyticsRow>(QString, QString, QString, QString, QString, QString, StopToken);
template QCoro::Task<WebAnalyticsRows<WebAnalyticsPage>>
    LumoraAPI::analyticsBreakdown<WebAnalyticsPage>(QString, QString, QString, QString, QString, QString, StopToken);

QCoro::Task<WebAnalyticsRows<WebAnalyticsEvent>> LumoraAPI::analyticsEvents(QString workspaceId, QString start,
                                                                            QString end, StopToken stop) {
  auto rows =
      client_.get<WebAnalyticsRows<WebAnalyticsEvent>>(analyticsPath(workspaceId, u"events"), period(start, end), stop);
  co_return co_await std::move(rows);
}

QCoro::Task<qint64> LumoraAPI::analyticsLiveVisitors(QString workspaceId, StopToken stop) {
  // Kept in a local because the request is moved into the exchange, while decoding and the log
  // line still need the path.
  const QString path = analyticsPath(workspaceId, u"live-visitors");
  ApiClient::Exchange request;
  request.path = path;
  auto exchange = client_.exchange(std::move(request), stop);
  const ApiClient::Answer answer = co_await std::move(exchange);
  const LiveVisitorsResponse live = ApiClient::decodeAnswer<LiveVisitorsResponse>(answer.data, answer.status, path);
  // Tests for presence, not value, so a real count of 0 is returned normally.
  if (!live.count) {
    const QString description = JSON::DecodingError(JSON::DecodingError::Kind::valueNotFound, QStringLiteral("count"),
                                                    QStringLiteral("no usable visitor count"))
                                    .description();
    // Logged here before throwing, since this failure is found only after decoding has succeeded.
    Log::write(QStringLiteral("[api] decode ") + path + QStringLiteral(": ") + description);
    throw ApiError::decoding(answer.status, description);
  }
  co_return *live.count;
}
