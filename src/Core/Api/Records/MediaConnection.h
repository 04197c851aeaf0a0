#pragma once

#include "Core/Api/RecordFields.h"

// Tokens and the relay credential are issued for one call: kept in memory only,
// never written to a cache or a log.

// Whether and where a call's media room can be joined.
struct CallConnect {
  std::optional<bool> supported; // only true allows joining
  std::optional<QString> provider;
  std::optional<QString> serverUrl;
  std::optional<QString> roomId;
  std::optional<QString> identity;
  std::optional<QString> reason;

  static constexpr auto fields() {
    using C = CallConnect;
    return std::tuple{JSON::optional("supported", &C::supported), JSON::optional("provider", &C::provider),
                      JSON::optional("serverUrl", &C::serverUrl), JSON::optional("roomId", &C::roomId),
                      JSON::optional("identity", &C::identity),   JSON::optional("reason", &C::reason)};
  }
  VANTIK_RECORD(CallConnect)
};

// The answer of accepting a call of the call center.
struct CallAccept {
  std::optional<bool> ok;
  std::optional<QString> provider;
  std::optional<QString> providerRoomId;
  std::optional<QString> token;
  std::optional<bool> takeover;
  std::optional<CallConnect> connect;

  static constexpr auto fields() {
    using A = CallAccept;
    return std::tuple{JSON::optional("ok", &A::ok),
                      JSON::optional("provider", &A::provider),
                      JSON::optional("providerRoomId", &A::providerRoomId),
                      JSON::optional("token", &A::token),
                      JSON::optional("takeover", &A::takeover),
                      JSON::optional("connect", &A::connect)};
  }
  VANTIK_RECORD(CallAccept)
};

// One relay server for the media connection.
struct TurnServer {
  std::optional<QStringList> urls;
  std::optional<QString> username;
  std::optional<QString> credential;

  static constexpr auto fields() {
    using T = TurnServer;
    return std::tuple{JSON::optional("urls", &T::urls), JSON::optional("username", &T::username),
                      JSON::optional("credential", &T::credential)};
  }
  VANTIK_RECORD(TurnServer)
};

// The access to a call session's media room.
struct CallToken {
  QString token;
  std::optional<QString> provider;
  std::optional<QString> wsUrl;
  std::optional<QString> rtcUrl;
  std::optional<TurnServer> turn;
  std::optional<QString> icePolicy;    // exactly "relay" asks for relayed connections only
  std::optional<QStringList> warnings; // "turn_missing"...

  static constexpr auto fields() {
    using T = CallToken;
    return std::tuple{JSON::required("token", &T::token),      JSON::optional("provider", &T::provider),
                      JSON::optional("wsUrl", &T::wsUrl),      JSON::optional("rtcUrl", &T::rtcUrl),
                      JSON::optional("turn", &T::turn),        JSON::optional("icePolicy", &T::icePolicy),
                      JSON::optional("warnings", &T::warnings)};
  }
  VANTIK_RECORD(CallToken)
};
