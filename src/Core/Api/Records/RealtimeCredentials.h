#pragma once

#include "Core/Api/RecordFields.h"

// Where to open the realtime connection and the token of its connect command.
struct RealtimeConnect {
  QString vendor; // expected "centrifugo"
  std::optional<QString> wsUrl;
  std::optional<QString> token;
  std::optional<qint64> expiresAt; // milliseconds since 1970; none: no expiry stated

  static constexpr auto fields() {
    using R = RealtimeConnect;
    return std::tuple{JSON::required("vendor", &R::vendor), JSON::optional("wsUrl", &R::wsUrl),
                      JSON::optional("token", &R::token),
                      JSON::lenient<LenientValue::Int64>("expiresAt", &R::expiresAt)};
  }
  VANTIK_RECORD_CODING(RealtimeConnect)
};

// The channel of one subscription and its token.
struct RealtimeSubscribe {
  QString vendor;
  std::optional<QString> channel;
  std::optional<QString> token;
  std::optional<qint64> expiresAt; // milliseconds since 1970

  static constexpr auto fields() {
    using R = RealtimeSubscribe;
    return std::tuple{JSON::required("vendor", &R::vendor), JSON::optional("channel", &R::channel),
                      JSON::optional("token", &R::token),
                      JSON::lenient<LenientValue::Int64>("expiresAt", &R::expiresAt)};
  }
  VANTIK_RECORD_CODING(RealtimeSubscribe)
};
