/*
 * Backs the desktop options: start at login, notifications and whether a tray host is present. The
 * login item and the tray host are those given to the static setters, else objects this class
 * creates and owns. After a change the login state is read back from the item, so one that did not
 * take is not shown as done.
 */
#include "DesktopSettings.h"

#include "Platform/StatusNotifierWatch.h"
#include "Platform/XdgAutostart.h"
#include "Services/Detach.h"

namespace {
LoginItem* installed = nullptr;
QPointer<TrayHost> installedHost;
} // namespace

DesktopSettings::DesktopSettings(QObject* parent) : QObject(parent) {
  // Read once here, so setTrayHost counts only for objects built after it.
  host_ = installedHost;
  if (!host_) {
    ownHost_ = std::make_unique<StatusNotifierWatch>();
    host_ = ownHost_.get();
  }
  connect(host_, &TrayHost::changed, this, &DesktopSettings::trayHostPresentChanged);
}
DesktopSettings::~DesktopSettings() = default;

// A plain pointer looked up at each use: the item must outlive that use, and null brings back the
// own XdgAutostart.
void DesktopSettings::setLoginItem(LoginItem* item) { installed = item; }
void DesktopSettings::setTrayHost(TrayHost* host) { installedHost = host; }

bool DesktopSettings::trayHostPresent() const { return host_ && host_->present(); }

LoginItem& DesktopSettings::loginItem() {
  if (installed)
    return *installed;
  if (!own_)
    own_ = std::make_unique<XdgAutostart>();
  return *own_;
}

void DesktopSettings::setApp(AppModel* app) {
  if (app_ == app)
    return;
  app_ = app;
  emit appChanged();
  refreshLoginItem();
}

void DesktopSettings::refreshLoginItem() {
  const bool on = loginItem().isEnabled();
  if (on == openAtLogin_)
    return;
  openAtLogin_ = on;
  emit openAtLoginChanged();
}

void DesktopSettings::setStartAtLogin(bool on) {
  if (app_)
    app_->preferences()->update([](AppSettings& s) { s.platformDefaultsApplied = true; });
  loginItem().set(on);
  refreshLoginItem();
}

void DesktopSettings::setNotifications(bool on) {
  if (!app_)
    return;
  app_->preferences()->setNotifications(on);
  if (on)
    app_->notifier().registerNotifications(true);
  // Tied to the preferences and not to this object, and run when switching off too.
  detach(app_->preferences(), QStringLiteral("notification permission"),
         [](QPointer<PreferencesState> p) { return p->refreshNotificationPermission(); });
}
