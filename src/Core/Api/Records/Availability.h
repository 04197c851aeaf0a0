#pragma once

#include "Core/Api/RecordFields.h"

// The operator's availability preferences.
struct AvailabilityPrefs {
  std::optional<bool> forceOffline; // invisible mode; only true turns it on
  std::optional<bool> availableWhenUsingApp;
  std::optional<bool> scheduleEnabled;
  std::optional<QString> timezone;

  static constexpr auto fields() {
    using P = AvailabilityPrefs;
    return std::tuple{JSON::optional("forceOffline", &P::forceOffline),
                      JSON::optional("availableWhenUsingApp", &P::availableWhenUsingApp),
                      JSON::optional("scheduleEnabled", &P::scheduleEnabled), JSON::optional("timezone", &P::timezone)};
  }
  VANTIK_RECORD(AvailabilityPrefs)
};

// The availability the backend derives from the preferences.
struct AvailabilityStatus {
  QString state;                 // "online" means available to customers
  std::optional<QString> reason; // "outside_schedule", "day_disabled", ...

  static constexpr auto fields() {
    return std::tuple{JSON::required("state", &AvailabilityStatus::state),
                      JSON::optional("reason", &AvailabilityStatus::reason)};
  }
  VANTIK_RECORD(AvailabilityStatus)
};

// The operator's availability as the backend keeps it.
struct Availability {
  AvailabilityPrefs prefs;
  AvailabilityStatus status;

  static constexpr auto fields() {
    return std::tuple{JSON::required("prefs", &Availability::prefs), JSON::required("status", &Availability::status)};
  }
  VANTIK_RECORD(Availability)
};
