/*
 * Derives the status item's label and menu from the model and turns chosen entries back into model
 * calls. It keeps no copy of what it shows: each connected change signal ends in refresh(), which
 * reads the model afresh and builds the whole menu again. The entry ids link the two directions,
 * as choose() compares them with the ones entries() gives out. The model and the status item are
 * held by reference and must outlive this object.
 */
#include "App/TrayMenu.h"

#include "Model/App/AppModel.h"
#include "Services/Detach.h"

namespace {
using Entry = StatusItem::Entry;
using Kind = StatusItem::Entry::Kind;

// The fields are, in order: kind, id, title, symbol, on state, shortcut. The helpers fill those a
// kind does not use with empty values.
Entry separator() { return Entry{Kind::separator, {}, {}, {}, false, {}}; }
Entry text(const QString& id, const QString& title, const QString& symbol = {}) {
  return Entry{Kind::text, id, title, symbol, false, {}};
}
Entry action(const QString& id, const QString& title, const QString& shortcut = {}) {
  return Entry{Kind::action, id, title, {}, false, shortcut};
}
Entry toggle(const QString& id, const QString& title, bool on) { return Entry{Kind::toggle, id, title, {}, on, {}}; }
} // namespace

TrayMenu::TrayMenu(AppModel& app, StatusItem& item, std::function<void()> quit, QObject* parent)
    : QObject(parent), app_(app), item_(item), quit_(std::move(quit)) {
  connect(app_.counters(), &CountersState::unreadChanged, this, &TrayMenu::refresh);
  connect(app_.platform(), &PlatformState::configChanged, this, &TrayMenu::refresh);
  connect(app_.workspace(), &WorkspaceState::planChanged, this, &TrayMenu::refresh);
  connect(app_.preferences(), &PreferencesState::stringsChanged, this, &TrayMenu::refresh);
  connect(app_.preferences(), &PreferencesState::settingsChanged, this, &TrayMenu::refresh);
  connect(app_.session(), &SessionState::phaseChanged, this, &TrayMenu::refresh);
  // The call queue and the presence service can come and go, so these two signals renew the links
  // to them rather than just refresh.
  connect(app_.live(), &LiveState::callQueueChanged, this, &TrayMenu::followWatchers);
  connect(app_.live(), &LiveState::presenceChanged, this, &TrayMenu::followWatchers);
  connect(&item_, &StatusItem::triggered, this, &TrayMenu::choose);
  connect(&item_, &StatusItem::activated, this, [this] { app_.showMainWindow(); });
  // Also does the first refresh, so the item is right before any signal comes.
  followWatchers();
}

void TrayMenu::followWatchers() {
  // Both links are dropped whichever object changed. Otherwise a new presence service would link
  // the unchanged queue a second time, and each of its changes would refresh twice. Dropping a
  // link that was never made does nothing.
  disconnect(queueLink_);
  disconnect(presenceLink_);
  if (CallQueueWatcher* queue = app_.live()->callQueue())
    queueLink_ = connect(queue, &CallQueueWatcher::queueChanged, this, &TrayMenu::refresh);
  if (PresenceService* presence = app_.live()->presence())
    presenceLink_ = connect(presence, &PresenceService::availabilityChanged, this, &TrayMenu::refresh);
  // Needed even when both objects are gone, as their entries must leave the menu.
  refresh();
}

bool TrayMenu::shown() const {
  return app_.platform()->config().system.menuBarExtra && app_.preferences()->settings().menuBarItem &&
         app_.session()->phase() == SessionState::Phase::SignedIn;
}

QString TrayMenu::symbol() const {
  const CallQueueWatcher* queue = app_.live()->callQueue();
  // Waiting calls outrank unread conversations: with 1 call and 5 unread the phone is shown.
  if (queue && queue->waiting() > 0)
    return QStringLiteral("phone.arrow.down.left.fill");
  if (app_.counters()->unread() > 0)
    return QStringLiteral("bubble.left.and.bubble.right.fill");
  return QStringLiteral("bubble.left.and.bubble.right");
}

QString TrayMenu::count() const { return CountersState::capped(app_.counters()->unread()); }

QList<StatusItem::Entry> TrayMenu::entries() const {
  const PreferencesState* prefs = app_.preferences();
  // Looks the texts up at each build, so a change of strings shows with the next refresh.
  const auto t = [prefs](const char* key, const QVariantHash& args = {}) {
    return prefs->text(QString::fromLatin1(key), args);
  };
  QList<Entry> out;
  if (app_.platform()->config().maintenance.enabled) {
    out << text(QStringLiteral("maintenance"), t("maintenanceMenuLine"), QStringLiteral("wrench.and.screwdriver"));
    out << separator();
  }
  out << action(QStringLiteral("open"), t("trayOpen"));
  out << separator();
  // Gets the full number, unlike the label: at 120 unread the label reads "99+" and this line is
  // given 120.
  out << text(QStringLiteral("unread"), t("menuUnread", {{QStringLiteral("count"), app_.counters()->unread()}}));
  if (app_.workspace()->gatePlan().callCenter()) {
    const CallQueueWatcher* queue = app_.live()->callQueue();
    // The entry stays while the call center is open; without a queue watcher it counts 0.
    out << action(QStringLiteral("calls"),
                  t("menuWaitingCalls", {{QStringLiteral("count"), queue ? queue->waiting() : 0}}));
  }
  if (const PresenceService* presence = app_.live()->presence()) {
    const bool invisible = presence->isInvisible();
    out << separator();
    out << text(QStringLiteral("statusHeader"), t("statusHeader"));
    // The two switches are built from one flag, so exactly one of them is on.
    out << toggle(QStringLiteral("online"), t("statusOnlineForVisitors"), !invisible);
    out << toggle(QStringLiteral("invisible"), t("statusInvisible"), invisible);
  }
  out << separator();
  out << action(QStringLiteral("settings"), t("tabSettings") + QChar(0x2026));
  out << action(QStringLiteral("quit"), t("trayQuit"), QStringLiteral("Ctrl+Q"));
  return out;
}

void TrayMenu::refresh() {
  const bool show = shown();
  if (show) {
    // Label and menu are set before the item appears, so it never comes up empty or with old
    // contents. While it is hidden neither is built.
    item_.setLabel(symbol(), count());
    item_.setEntries(entries());
  }
  // Called only on a real change, since most refreshes leave the visibility as it is.
  if (show != item_.isShown())
    item_.setShown(show);
}

void TrayMenu::choose(const QString& id, bool checked) {
  // The ids must match those in entries(). The text lines have ids too, but none is handled here,
  // so choosing one does nothing.
  if (id == QLatin1String("open")) {
    app_.showMainWindow();
  } else if (id == QLatin1String("calls")) {
    app_.showMainWindow();
    app_.navigation()->setRoute(Route::section(Route::Kind::Calls));
  } else if (id == QLatin1String("online") || id == QLatin1String("invisible")) {
    // Both switches come down to one flag: "online" turned off and "invisible" turned on each give
    // true.
    const bool invisible = id == QLatin1String("online") ? !checked : checked;
    // The switches show what the presence service holds, not the flip: a failed change
    // leaves them as they were.
    refresh();
    detach(app_.session(), QStringLiteral("set status"), [invisible](QPointer<SessionState> session) -> QCoro::Task<> {
      auto change = session->setInvisible(invisible);
      co_await std::move(change);
    });
  } else if (id == QLatin1String("settings")) {
    if (WindowControl* windows = app_.windowControl())
      windows->showSettings();
  } else if (id == QLatin1String("quit")) {
    if (quit_)
      quit_();
  }
}
