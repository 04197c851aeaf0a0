#pragma once

#include "Core/Api/RecordFields.h"

// Where a visitor is, as the visitor network knows it.
struct VisitorGeo {
  std::optional<QString> countryCode;
  std::optional<QString> country;
  std::optional<QString> city;
  std::optional<QString> region;

  static constexpr auto fields() {
    using G = VisitorGeo;
    return std::tuple{JSON::optional("countryCode", &G::countryCode), JSON::optional("country", &G::country),
                      JSON::optional("city", &G::city), JSON::optional("region", &G::region)};
  }
  VANTIK_RECORD(VisitorGeo)
};

// What a visitor uses.
struct VisitorDevice {
  std::optional<QString> browser;
  std::optional<QString> os;
  std::optional<QString> device;

  static constexpr auto fields() {
    using D = VisitorDevice;
    return std::tuple{JSON::optional("browser", &D::browser), JSON::optional("os", &D::os),
                      JSON::optional("device", &D::device)};
  }
  VANTIK_RECORD(VisitorDevice)
};

// A visitor's network profile. The backend client builds these from the free JSON of
// the batch answer; a present part with every field absent is not an absent part.
struct VisitorProfile {
  std::optional<VisitorGeo> geo;
  std::optional<VisitorDevice> device;

  static constexpr auto fields() {
    return std::tuple{JSON::optional("geo", &VisitorProfile::geo), JSON::optional("device", &VisitorProfile::device)};
  }
  VANTIK_RECORD(VisitorProfile)
};
