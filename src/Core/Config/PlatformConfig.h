#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Api/PlatformSections.h"
#include "Core/Localization/Language.h"
#include "Services/Preferences.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

class ApiClient;

// A version triple; pre-release and build suffixes are ignored.
struct SemVer {
  qint64 major = 0;
  qint64 minor = 0;
  qint64 patch = 0;
  // None for a text that is not "1", "1.2" or "1.2.3" (an optional leading v, a suffix
  // after "-" or "+").
  static std::optional<SemVer> parse(const std::optional<QString>& text);
  friend auto operator<=>(const SemVer&, const SemVer&) = default;
};

// The updater's part of the platform configuration.
struct UpdateSettings {
  enum class Requirement { none, belowMinimum, blocked };

  std::optional<QString> appcastUrl; // https only
  QString channel = QStringLiteral("stable");
  std::optional<QString> latestVersion;
  std::optional<QString> minimumSupportedVersion;
  QStringList blockedVersions;        // unique, at most 50
  std::optional<QString> downloadUrl; // https only
  std::optional<QString> releaseNotes;
  bool autoCheck = true;
  bool autoDownload = true;
  qint64 checkIntervalMinutes = 240; // 15 ... 1440

  // Whether `version` (the running one) must be replaced.
  Requirement requirement(const QString& version) const;

  friend bool operator==(const UpdateSettings&, const UpdateSettings&) = default;
};

// The remote configuration of the desktop client: GET "/api/platform/macos-app", its raw
// JSON remembered under "platform.macos-app.v1" and parsed again at every launch. Every
// value has a default and a validation rule, so no document can fail it.
struct PlatformConfig {
  struct SystemIntegration {
    bool menuBarExtra = true;
    bool launchAtLogin = true;
    bool launcherBadge = true;
    bool notifications = true;
    friend bool operator==(const SystemIntegration&, const SystemIntegration&) = default;
  };
  using Sections = PlatformConfigSections;
  struct FirstLaunch {
    std::optional<Language> language;
    Appearance appearance = Appearance::system;
    bool closeToMenuBar = true;
    bool launchAtLogin = false;
    friend bool operator==(const FirstLaunch&, const FirstLaunch&) = default;
  };
  struct Maintenance {
    bool enabled = false;           // only while the window is open
    QMap<QString, QString> message; // "fa", "en", "tr"
    std::optional<QDateTime> until;
    // The language's text, else English, Persian, Turkish; none when there is none.
    std::optional<QString> messageIn(Language language) const;
    friend bool operator==(const Maintenance&, const Maintenance&) = default;
  };
  struct Links {
    std::optional<QString> support;
    std::optional<QString> status;
    std::optional<QString> privacy;
    std::optional<QString> terms;
    friend bool operator==(const Links&, const Links&) = default;
  };

  UpdateSettings update;
  bool realtimeEnabled = true;
  qint64 pollIntervalSeconds = 15;      // 5 ... 300
  qint64 pollWithRealtimeSeconds = 120; // 15 ... 900
  SystemIntegration system;
  Sections sections;
  FirstLaunch firstLaunch;
  Maintenance maintenance;
  Links links;

  static constexpr const char* key = "platform.macos-app.v1";
  static constexpr const char* path = "/api/platform/macos-app";

  static const PlatformConfig& defaults();
  // Never fails: whatever is absent, of the wrong kind, out of range or not https takes
  // its default. `now` decides whether a maintenance window is still open.
  static PlatformConfig parse(const JSONValue& json, const QDateTime& now);
  // The configuration and the document as received; none on any failure or a document
  // that is not an object. Logs nothing.
  static QCoro::Task<std::optional<std::pair<PlatformConfig, JSONValue>>> fetch(ApiClient& client);
  // The remembered document parsed against the current time; none when there is none or
  // it is not JSON.
  static std::optional<PlatformConfig> cached();
  static void remember(const JSONValue& raw);
  // The stored form of a document, and reading it back.
  static QByteArray encode(const JSONValue& raw);
  static std::optional<JSONValue> decode(const QByteArray& stored);

  friend bool operator==(const PlatformConfig&, const PlatformConfig&) = default;
};
