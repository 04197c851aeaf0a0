/*
 * Keeps the local settings and the texts of the chosen language, and derives from them whether
 * closing goes to the tray and whether notifications are blocked. The preference setters go
 * through update(), which saves, signals a change and rechecks the tray answer. Both derived
 * answers also depend on the platform configuration, so a change there calls for a recheck too.
 */
#include "Model/App/PreferencesState.h"

#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"

namespace {
Language startLanguage(const AppSettings& settings) {
  return Language::parse(settings.language).value_or(Language::system());
}
} // namespace

// strings_ is built from settings_, so settings_ must stay declared before it.
PreferencesState::PreferencesState(AppModel& app)
    : QObject(&app), app_(app), settings_(AppSettings::load()), strings_(startLanguage(settings_), Strings::shared()) {}

void PreferencesState::update(const std::function<void(AppSettings&)>& change) {
  AppSettings next = settings_;
  change(next);
  // Compared before next is moved from. The save below runs even when nothing changed; only the
  // signal depends on this.
  const bool changed = !(next == settings_);
  settings_ = std::move(next);
  settings_.save();
  if (changed)
    emit settingsChanged();
  recheckClosesToMenuBar();
}

void PreferencesState::recheckClosesToMenuBar() {
  // closesToTray_ holds the last answer signalled, just to detect a change; the getter computes
  // afresh.
  if (assignChanged(closesToTray_, closesToTray()))
    emit closesToTrayChanged();
}

QString PreferencesState::text(const QString& key, const QVariantHash& args) const { return strings_.get(key, args); }

void PreferencesState::setLanguage(Language language) {
  update([&](AppSettings& s) {
    s.language = language.rawValue();
    s.platformDefaultsApplied = true;
  });
  // Replaced before the signal, because language() and text() read strings_, not settings_.
  strings_ = Strings(language, Strings::shared());
  emit stringsChanged();
  app_.engagement()->refresh();
  app_.live()->kickBackground();
}

void PreferencesState::setLanguageCode(const QString& code) {
  if (const std::optional<Language> l = Language::fromRaw(code))
    setLanguage(*l);
}

void PreferencesState::setAppearance(Appearance appearance) {
  update([&](AppSettings& s) {
    s.appearance = appearance;
    s.platformDefaultsApplied = true;
  });
  applyAppearance();
}

void PreferencesState::setAppearanceName(const QString& name) {
  if (const std::optional<Appearance> a = appearanceFromRawValue(name))
    setAppearance(*a);
}

void PreferencesState::applyAppearance() { emit appearanceApplied(settings_.appearance); }

void PreferencesState::setNotifications(bool on) {
  update([&](AppSettings& s) { s.notifications = on; });
}

void PreferencesState::setNotificationSound(bool on) {
  update([&](AppSettings& s) { s.notificationSound = on; });
}

void PreferencesState::setCloseToMenuBar(bool on) {
  update([&](AppSettings& s) {
    s.closeToMenuBar = on;
    s.platformDefaultsApplied = true;
  });
}

void PreferencesState::setMenuBarItem(bool on) {
  update([&](AppSettings& s) { s.menuBarItem = on; });
}

void PreferencesState::setDetailsOpen(bool on) {
  update([&](AppSettings& s) { s.detailsOpen = on; });
}

bool PreferencesState::closesToTray() const {
  return app_.platform()->config().system.menuBarExtra && settings_.menuBarItem && settings_.closeToMenuBar;
}

void PreferencesState::setNotificationsBlocked(bool blocked) {
  if (assignChanged(notificationsBlocked_, blocked))
    emit notificationsBlockedChanged();
}

QCoro::Task<void> PreferencesState::refreshNotificationPermission() {
  QPointer<PreferencesState> self(this);
  auto ask = guarded(self, app_.notifier().refreshAuthorization());
  const bool authorized = co_await std::move(ask);
  // Read after the answer arrives, so a switch flipped meanwhile counts: allowed, wanted and
  // unauthorized gives true, but not wanted gives false.
  setNotificationsBlocked(app_.platform()->config().system.notifications && settings_.notifications && !authorized);
}
