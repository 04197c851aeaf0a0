#pragma once

#include "Core/Config/PlatformConfig.h"
#include "Services/StopToken.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppModel;
class LoginItem;

// The platform configuration in force and its upkeep: the origin check and the fetch,
// remembering the document, applying it to the model, the first-launch defaults, the
// hourly refresh (every minute in maintenance) and the system integrations it allows.
class PlatformState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(bool checking READ checking NOTIFY checkingChanged)
  Q_PROPERTY(bool maintenance READ maintenance NOTIFY configChanged)
  Q_PROPERTY(QString maintenanceMessage READ maintenanceMessage NOTIFY maintenanceMessageChanged)
  Q_PROPERTY(QDateTime maintenanceUntil READ maintenanceUntil NOTIFY configChanged)
  Q_PROPERTY(bool realtimeEnabled READ realtimeEnabled NOTIFY configChanged)
  Q_PROPERTY(bool menuBarExtraAllowed READ menuBarExtraAllowed NOTIFY configChanged)
  Q_PROPERTY(bool notificationsAllowed READ notificationsAllowed NOTIFY configChanged)
  Q_PROPERTY(bool launchAtLoginAllowed READ launchAtLoginAllowed NOTIFY configChanged)
  Q_PROPERTY(bool storageSettings READ storageSettings NOTIFY configChanged)
  Q_PROPERTY(QString supportLink READ supportLink NOTIFY configChanged)
  Q_PROPERTY(QString statusLink READ statusLink NOTIFY configChanged)
  Q_PROPERTY(QString privacyLink READ privacyLink NOTIFY configChanged)
  Q_PROPERTY(QString termsLink READ termsLink NOTIFY configChanged)

public:
  static constexpr double kRefreshInterval = 3600;
  static constexpr double kMaintenanceRefreshInterval = 60;

  explicit PlatformState(AppModel& app);
  ~PlatformState() override;

  const PlatformConfig& config() const { return config_; }
  bool checking() const { return checking_; }

  // Settles the origin, fetches the configuration and applies it (the one in force again
  // when the fetch fails), re-arms the refresh and clears `checking`. A refresh asked for
  // while one runs joins it, so an older answer never lands after a newer one.
  QCoro::Task<void> refresh();
  Q_INVOKABLE void refreshInBackground();
  // Pushes a configuration into the model, the updater and the system integrations;
  // `live` is true for one just fetched.
  void apply(const PlatformConfig& config, bool live);
  void applyFirstLaunchDefaults();
  // The repeating refresh: 3600 s, 60 s while in maintenance; kept when unchanged.
  void scheduleRefresh();
  void applySystemIntegration();
  // The interval of the running refresh timer; none before the first refresh.
  std::optional<double> refreshInterval() const { return timerInterval_; }

  void setLoginItem(LoginItem* item) { loginItem_ = item; }

  bool maintenance() const { return config_.maintenance.enabled; }
  QString maintenanceMessage() const;
  QDateTime maintenanceUntil() const { return config_.maintenance.until.value_or(QDateTime()); }
  bool realtimeEnabled() const { return config_.realtimeEnabled; }
  bool menuBarExtraAllowed() const { return config_.system.menuBarExtra; }
  bool notificationsAllowed() const { return config_.system.notifications; }
  bool launchAtLoginAllowed() const { return config_.system.launchAtLogin; }
  bool storageSettings() const { return config_.sections.storageSettings; }
  QString supportLink() const { return config_.links.support.value_or(QString()); }
  QString statusLink() const { return config_.links.status.value_or(QString()); }
  QString privacyLink() const { return config_.links.privacy.value_or(QString()); }
  QString termsLink() const { return config_.links.terms.value_or(QString()); }

Q_SIGNALS:
  void checkingChanged();
  void configChanged();
  void maintenanceMessageChanged();
  // After every apply(): the updater reads config().update from here.
  void applied(bool live);

private:
  QCoro::Task<void> runRefresh();
  static QCoro::Task<void> timerLoop(QPointer<PlatformState> self, double interval, StopToken stop);

  AppModel& app_;
  PlatformConfig config_;
  bool checking_ = false;
  // The refresh under way, which later callers join.
  struct Running;
  std::shared_ptr<Running> running_;
  std::optional<StopSource> timer_;
  std::optional<double> timerInterval_;
  LoginItem* loginItem_ = nullptr;
};
