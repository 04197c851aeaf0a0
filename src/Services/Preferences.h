#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

enum class Appearance { system, light, dark };
QString appearanceRawValue(Appearance a);
std::optional<Appearance> appearanceFromRawValue(QStringView raw);

// The settings store of the application (QSettings "Vantik"/"Vantik"); values under the
// specified keys are JSON texts.
std::unique_ptr<QSettings> settingsStore();

// The local preferences, kept as one JSON document under "settings.v1". Every field has a
// default; a missing, damaged or partly unreadable document gives defaults field by field.
struct AppSettings {
  std::optional<QString> language;
  Appearance appearance = Appearance::system;
  bool notifications = true;
  bool notificationSound = true;
  bool closeToMenuBar = true;
  bool menuBarItem = true;
  std::optional<QString> apiOrigin;
  std::optional<QString> workspaceId;
  QStringList dismissedCampaigns;
  std::optional<qint64> lastBroadcastSeq;
  bool detailsOpen = true;
  bool platformDefaultsApplied = false;

  static constexpr const char* key = "settings.v1";

  // Never fails. An undecodable document logs "[error] load settings: ..." and gives
  // defaults with platformDefaultsApplied set (an existing installation).
  static AppSettings load();
  void save() const;

  // The stored JSON form, and the tolerant reading of it (none when it is not a JSON object).
  QByteArray toJson() const;
  static std::optional<AppSettings> fromJson(const QByteArray& json, QString* error = nullptr);

  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};
