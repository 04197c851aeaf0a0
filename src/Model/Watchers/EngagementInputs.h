#pragma once

#include "Services/Preferences.h"

#include <QString>

#include <functional>
#include <optional>

class LumoraAPI;
class Notifier;

// What the engagement service takes from the application. It outlives sessions and
// workspaces, so everything that changes with them is read when it is needed.
struct EngagementInputs {
  LumoraAPI* api = nullptr;     // not owned, outlives the service
  Notifier* notifier = nullptr; // not owned, outlives the service
  QString version;              // the application's version, sent with each heartbeat
  std::function<bool()> signedIn;
  std::function<std::optional<QString>()> workspaceId; // the open workspace, if any
  std::function<QString()> languageCode;
  std::function<bool()> notificationsAllowed; // by the platform and by the user's setting
  std::function<bool()> soundAllowed;         // the user's notification-sound setting
  // The stored settings: the last broadcast seen and the dismissed campaigns.
  std::function<const AppSettings&()> settings;
  std::function<void(const std::function<void(AppSettings&)>&)> updateSettings;
};
