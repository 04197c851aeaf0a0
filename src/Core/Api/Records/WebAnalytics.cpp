/*
 * Defines coding, comparison and hashing for the web-analytics records. The plain records use a
 * macro, while the rows template forwards each operation to RecordCodec.
 */
#include "Core/Api/Records/WebAnalytics.h"

#include "Core/Api/JSON.h"

VANTIK_DEFINE_RECORD(WebAnalyticsDay)
VANTIK_DEFINE_RECORD(WebAnalyticsRow)
VANTIK_DEFINE_RECORD(WebAnalyticsPage)
VANTIK_DEFINE_RECORD(WebAnalyticsEvent)
VANTIK_DEFINE_RECORD(WebAnalyticsOverview)

template <class T>
bool WebAnalyticsRows<T>::decodeJson(JSON::Node value, WebAnalyticsRows& out, JSON::detail::Failure& failure) {
  return JSON::detail::RecordCodec<WebAnalyticsRows>::decode(value, out, failure);
}
template <class T> QJsonValue WebAnalyticsRows<T>::encodeJson() const {
  return JSON::detail::RecordCodec<WebAnalyticsRows>::encode(*this);
}
template <class T> bool WebAnalyticsRows<T>::same(const WebAnalyticsRows& a, const WebAnalyticsRows& b) {
  return JSON::detail::RecordCodec<WebAnalyticsRows>::equal(a, b);
}
template <class T> size_t WebAnalyticsRows<T>::hashOf(const WebAnalyticsRows& value, size_t seed) {
  return JSON::detail::RecordCodec<WebAnalyticsRows>::hash(value, seed);
}

// These lines emit the member bodies above. Another line type needs one here and a matching extern
// line in the header, or its users fail to link.
template struct WebAnalyticsRows<WebAnalyticsRow>;
template struct WebAnalyticsRows<WebAnalyticsPage>;
template struct WebAnalyticsRows<WebAnalyticsEvent>;
