/*
 * Carries out the settings switches that reach beyond the preferences store. Each switch first
 * writes to the PreferencesState of the model's inputs, when there is one, and then acts on the
 * platform. The login state is read back from the login item instead of assumed, so the property
 * follows what the system reports. The login item and the tray host can be replaced for the whole
 * process through statics; otherwise an instance makes its own.
 */
#include "DesktopSettings.h"

#include "Model/Settings/SettingsModel.h"
#include "Platform/StatusNotifierWatch.h"
#include "Platform/XdgAutostart.h"
#include "Services/Detach.h"
#include "Services/Notifier.h"

namespace {
// Not owned: the item has to outlive its use here, since a raw pointer cannot notice deletion.
LoginItem* installed = nullptr;
QPointer<TrayHost> installedHost;
} // namespace

DesktopSettings::DesktopSettings(SettingsModel& model) : model_(model) {
  // Read once: a host set later reaches only the instances built after it.
  host_ = installedHost;
  if (!host_) {
    ownHost_ = std::make_unique<StatusNotifierWatch>();
    host_ = ownHost_.get();
  }
  connect(host_, &TrayHost::changed, this, &DesktopSettings::trayHostPresentChanged);
  // Read as the window opens, so the desktop pane starts with the login item as it is.
  connect(&model, &SettingsModel::inputsChanged, this, &DesktopSettings::refreshLoginItem);
}
DesktopSettings::~DesktopSettings() = default;

void DesktopSettings::setLoginItem(LoginItem* item) { installed = item; }
void DesktopSettings::setTrayHost(TrayHost* host) { installedHost = host; }

bool DesktopSettings::trayHostPresent() const { return host_ && host_->present(); }

LoginItem& DesktopSettings::loginItem() {
  if (installed)
    return *installed;
  // Made at first need and kept. An installed item is looked for first at each call, so it wins
  // even when set later.
  if (!own_)
    own_ = std::make_unique<XdgAutostart>();
  return *own_;
}

const SettingsInputs& DesktopSettings::inputs() const { return model_.inputs(); }

void DesktopSettings::refreshLoginItem() {
  const bool on = loginItem().isEnabled();
  if (on == openAtLogin_)
    return;
  openAtLogin_ = on;
  emit openAtLoginChanged();
}

void DesktopSettings::setStartAtLogin(bool on) {
  // The mark is stored for on and off alike. Without preferences it is skipped and the login item
  // still changes.
  if (PreferencesState* preferences = inputs().preferences)
    preferences->update([](AppSettings& s) { s.platformDefaultsApplied = true; });
  loginItem().set(on);
  refreshLoginItem();
}

void DesktopSettings::setNotifications(bool on) {
  PreferencesState* preferences = inputs().preferences;
  if (!preferences)
    return;
  preferences->setNotifications(on);
  if (on && inputs().notifier)
    inputs().notifier->registerNotifications(true);
  detach(preferences, QStringLiteral("notification permission"),
         [](QPointer<PreferencesState> p) { return p->refreshNotificationPermission(); });
}
