/*
 * Works out which sidebar rows may be shown by asking the navigation model about each route, and
 * remembers whether the inbox group is open. Signals from the workspace, platform and counters all
 * lead to recompute(), which builds a complete new set of answers and publishes it only if it
 * differs from the last. The open flag is separate: it is read from the settings once, in the
 * constructor, and written on each change.
 */
#include "SidebarGates.h"

#include "Core/Inbox/Display.h"
#include "Model/App/AppModel.h"
#include "Services/Preferences.h"

SidebarGates::SidebarGates(QObject* parent) : QObject(parent) {
  // With nothing stored, the text is empty rather than "false", so the group starts open.
  const QVariant stored = settingsStore()->value(QString::fromLatin1(inboxOpenKey));
  // Stored as the JSON text "true" or "false"; anything else keeps the default.
  inboxOpen_ =
      !(stored.toString() == QLatin1String("false") || (stored.typeId() == QMetaType::Bool && !stored.toBool()));
}

void SidebarGates::setApp(AppModel* app) {
  if (app == app_)
    return;
  if (app_) {
    // Null signal and slot remove every connection from that sender to this object, so a replaced
    // model can no longer trigger recompute().
    disconnect(app_->workspace(), nullptr, this, nullptr);
    disconnect(app_->platform(), nullptr, this, nullptr);
    disconnect(app_->counters(), nullptr, this, nullptr);
  }
  app_ = app;
  if (app) {
    connect(app->workspace(), &WorkspaceState::planChanged, this, &SidebarGates::recompute);
    connect(app->workspace(), &WorkspaceState::workspaceChanged, this, &SidebarGates::recompute);
    connect(app->platform(), &PlatformState::configChanged, this, &SidebarGates::recompute);
    connect(app->counters(), &CountersState::countsChanged, this, &SidebarGates::recompute);
    connect(app->counters(), &CountersState::channelsChanged, this, &SidebarGates::recompute);
  }
  emit appChanged();
  // Runs for a null app too, which turns all rows off.
  recompute();
}

void SidebarGates::setInboxOpen(bool open) {
  if (open == inboxOpen_)
    return;
  inboxOpen_ = open;
  // Written as text because the constructor compares with the text "false".
  settingsStore()->setValue(QString::fromLatin1(inboxOpenKey), open ? QStringLiteral("true") : QStringLiteral("false"));
  emit inboxOpenChanged();
}

void SidebarGates::recompute() {
  // Starts with every flag false and no channels, which is also the result without an app.
  Rows rows;
  if (AppModel* app = app_) {
    const Navigation& nav = *app->navigation();
    rows.ai = nav.isAllowed(Route::inbox(InboxFilter::ai));
    rows.needsHuman = nav.isAllowed(Route::inbox(InboxFilter::needsHuman));
    rows.email = nav.isAllowed(Route::section(Route::Kind::Email));
    // Allowed channels keep the order in which the counters list them.
    for (const QString& channel : app->counters()->channels())
      if (nav.isAllowed(Route::channelInbox(channel)))
        rows.channels << channel;
    rows.colleagues = nav.isAllowed(Route::section(Route::Kind::Colleagues));
    rows.contacts = nav.isAllowed(Route::section(Route::Kind::Contacts));
    rows.visitors = nav.isAllowed(Route::section(Route::Kind::Visitors));
    rows.analytics = nav.isAllowed(Route::section(Route::Kind::Analytics));
    rows.calls = nav.isAllowed(Route::section(Route::Kind::Calls));
  }
  // Counter signals can arrive often; when 5 unread become 6 and no route's permission changes,
  // observers hear nothing.
  if (rows == rows_)
    return;
  rows_ = std::move(rows);
  emit changed();
}

QString SidebarGates::channelIcon(const QString& channel) {
  if (channel == QLatin1String("telegram") || channel == QLatin1String("bale"))
    return QStringLiteral("paperplane");
  if (channel == QLatin1String("whatsapp"))
    return QStringLiteral("phone.bubble");
  if (channel == QLatin1String("instagram"))
    return QStringLiteral("camera");
  if (channel == QLatin1String("email"))
    return QStringLiteral("envelope");
  if (channel == QLatin1String("phone"))
    return QStringLiteral("phone");
  // Any other channel, including a known name in different case such as "Telegram", gets the plain
  // bubble.
  return QStringLiteral("bubble.left");
}

// Without an app there is no string table, so the raw channel name is returned.
QString SidebarGates::channelLabel(const QString& channel) const {
  return app_ ? Display::channelLabel(channel, app_->preferences()->strings()) : channel;
}
