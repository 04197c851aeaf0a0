/*
 * Keeps the banner rows in step with their sources: announcements, broadcasts, the update
 * requirement and blocked notifications. A change in a source calls refresh, where build makes the
 * complete wanted list and apply turns the difference into row removals, moves, inserts and
 * updates, matched by key. act and close take a row number from the view. Closing changes the
 * source or the hidden flag and never edits rows_ itself; the row goes when a refresh no longer
 * builds it.
 */
#include "ShellBannerList.h"

#include "Model/App/AppModel.h"
#include "ShellActions.h"

#include <QHash>

ShellBannerList::ShellBannerList(QObject* parent) : QAbstractListModel(parent) {
  // Connected once for this object's life and not in setApp, because the hooks belong to the
  // process and not to a model. They decide whether the update and notification rows offer an
  // action.
  connect(ShellActions::instance(), &ShellActions::hooksChanged, this, &ShellBannerList::refresh);
}

void ShellBannerList::setApp(AppModel* app) {
  if (app == app_)
    return;
  // Mirrors the connections below; a source added there must be dropped here, or the old model
  // would keep refreshing the list.
  if (app_) {
    disconnect(app_->engagement(), nullptr, this, nullptr);
    disconnect(app_->platform(), nullptr, this, nullptr);
    disconnect(app_->preferences(), nullptr, this, nullptr);
  }
  app_ = app;
  if (app) {
    connect(app->engagement(), &EngagementService::campaignsChanged, this, &ShellBannerList::refresh);
    connect(app->engagement(), &EngagementService::broadcastsChanged, this, &ShellBannerList::refresh);
    connect(app->platform(), &PlatformState::configChanged, this, &ShellBannerList::refresh);
    connect(app->preferences(), &PreferencesState::notificationsBlockedChanged, this, &ShellBannerList::refresh);
    connect(app->preferences(), &PreferencesState::stringsChanged, this, &ShellBannerList::refresh);
  }
  emit appChanged();
  refresh();
}

// The word "critical" becomes Error; a missing or unknown word becomes Info.
Severity::Value ShellBannerList::severity(const std::optional<QString>& text) {
  if (!text)
    return Severity::Info;
  if (*text == QLatin1String("success"))
    return Severity::Success;
  if (*text == QLatin1String("warning"))
    return Severity::Warning;
  if (*text == QLatin1String("critical"))
    return Severity::Error;
  return Severity::Info;
}

int ShellBannerList::broadcastCount() const {
  int n = 0;
  for (const Row& r : rows_)
    n += r.kind == Kind::Broadcast ? 1 : 0;
  return n;
}

QList<ShellBannerList::Row> ShellBannerList::build() const {
  QList<Row> out;
  AppModel* app = app_;
  if (!app)
    return out;
  const Strings& strings = app->preferences()->strings();
  QHash<QString, int> seen;
  // Keys must be unique within a build, since apply finds rows by them. Two broadcasts with id "x"
  // get "b:x" and "b:x#1", and the prefix keeps an announcement "x" apart as "a:x".
  const auto keyed = [&seen](const QString& prefix, const QString& id) {
    const QString base = prefix + id;
    const int n = seen[base]++;
    return n == 0 ? base : base + QLatin1Char('#') + QString::number(n);
  };

  for (const DesktopCampaign& c : app->engagement()->announcements()) {
    Row r;
    r.key = keyed(QStringLiteral("a:"), c.id);
    r.kind = Kind::Announcement;
    r.id = c.id;
    r.severity = severity(c.severity);
    r.title = c.title.value_or(QString());
    r.message = c.body.value_or(QString());
    // The link decides whether there is a button: a label without a link is ignored, and a link
    // with a missing or blank label gets the standard text.
    if (c.ctaUrl) {
      r.actionTitle = c.ctaLabel && !c.ctaLabel->isEmpty() ? *c.ctaLabel : strings.get(QStringLiteral("adLearnMore"));
      r.link = *c.ctaUrl;
    }
    r.closable = c.dismissible;
    out << r;
  }
  for (const DesktopBroadcast& b : app->engagement()->broadcasts()) {
    Row r;
    r.key = keyed(QStringLiteral("b:"), b.id);
    r.kind = Kind::Broadcast;
    r.id = b.id;
    r.severity = severity(b.severity);
    r.title = b.title;
    r.message = b.body.value_or(QString());
    if (b.url) {
      r.actionTitle = strings.get(QStringLiteral("adLearnMore"));
      r.link = *b.url;
    }
    r.closable = true;
    out << r;
  }
  const UpdateSettings& update = app->platform()->config().update;
  const UpdateSettings::Requirement requirement = update.requirement(AppModel::version());
  if (requirement != UpdateSettings::Requirement::none) {
    Row r;
    r.key = QStringLiteral("update");
    r.kind = Kind::Update;
    r.severity = Severity::Error;
    const bool blocked = requirement == UpdateSettings::Requirement::blocked;
    r.title = strings.get(blocked ? QStringLiteral("updateBlockedTitle") : QStringLiteral("updateRequiredTitle"));
    r.message = strings.get(blocked ? QStringLiteral("updateBlockedBody") : QStringLiteral("updateRequiredBody"));
    // The in-app updater goes before the download link. With neither, actionTitle stays unset and
    // act ignores the row.
    if (ShellActions::hooks().checkForUpdates) {
      r.actionTitle = strings.get(QStringLiteral("checkForUpdates"));
    } else if (update.downloadUrl) {
      r.actionTitle = strings.get(QStringLiteral("download"));
      r.link = *update.downloadUrl;
    }
    out << r;
  }
  // The hidden flag is held by this list and not by the preferences, so setting it back to false
  // shows the row again while notifications are still blocked.
  if (app->preferences()->notificationsBlocked() && !notificationsHidden_) {
    Row r;
    r.key = QStringLiteral("notifications");
    r.kind = Kind::Notifications;
    r.severity = Severity::Warning;
    r.title = strings.get(QStringLiteral("windowsNotificationsOff"));
    r.message = strings.get(QStringLiteral("windowsNotificationsOffBody"));
    // Offered only where the desktop has a notification settings panel to open.
    if (ShellActions::hooks().openNotificationSettings)
      r.actionTitle = strings.get(QStringLiteral("openWindowsSettings"));
    r.closable = true;
    out << r;
  }
  return out;
}

void ShellBannerList::refresh() { apply(build()); }

// Edits the rows in place instead of resetting the model, so views can keep what they hold for the
// rows that stay. From A B C to C A D: B is removed, C moves to the front, A already fits and D is
// inserted at 2. Each edit of rows_ must stay between its begin and end call, or attached views
// lose step with the model.
void ShellBannerList::apply(QList<Row> fresh) {
  const int before = int(rows_.size());
  const int broadcastsBefore = broadcastCount();
  // Drop rows whose key is gone.
  for (int i = int(rows_.size()) - 1; i >= 0; --i) {
    const bool kept = std::any_of(fresh.begin(), fresh.end(), [&](const Row& r) { return r.key == rows_[i].key; });
    if (!kept) {
      // Going from the last row down, a removal does not shift the rows still to be checked.
      beginRemoveRows({}, i, i);
      rows_.removeAt(i);
      endRemoveRows();
    }
  }
  // Walk the new order: move, insert or update.
  for (int i = 0; i < int(fresh.size()); ++i) {
    int at = -1;
    // Rows before i already match the new order, so the search starts at i and a found row can
    // only move up.
    for (int j = i; j < int(rows_.size()); ++j)
      if (rows_[j].key == fresh[i].key) {
        at = j;
        break;
      }
    if (at < 0) {
      beginInsertRows({}, i, i);
      rows_.insert(i, fresh[i]);
      endInsertRows();
      continue;
    }
    if (at != i) {
      // The destination counts in positions before the move. For a move up that is the final row
      // i; a move down would need one more.
      beginMoveRows({}, at, at, {}, i);
      rows_.move(at, i);
      endMoveRows();
    }
    // A row that kept its key can still have new content, such as texts in another language. The
    // signal names no roles, so views read all of them again.
    if (!(rows_[i] == fresh[i])) {
      rows_[i] = fresh[i];
      emit dataChanged(index(i), index(i));
    }
  }
  // The broadcasts are compared as well as the size: when an announcement replaces a broadcast,
  // the size stays the same but broadcastCount() changes.
  if (int(rows_.size()) != before || broadcastCount() != broadcastsBefore)
    emit countChanged();
}

void ShellBannerList::setNotificationsHidden(bool hidden) {
  if (hidden == notificationsHidden_)
    return;
  notificationsHidden_ = hidden;
  emit notificationsHiddenChanged();
  // Must follow the assignment, because build reads the flag.
  refresh();
}

void ShellBannerList::act(int row) {
  if (row < 0 || row >= int(rows_.size()))
    return;
  const Row r = rows_[row];
  // A row without an action title has no button, so there is nothing to run.
  if (!r.actionTitle)
    return;
  switch (r.kind) {
  case Kind::Announcement:
  case Kind::Broadcast:
    ShellActions::openHttps(r.link);
    break;
  case Kind::Update:
    // The same preference as in build, which leaves the link unset when the updater hook is there.
    if (ShellActions::hooks().checkForUpdates)
      ShellActions::hooks().checkForUpdates();
    else
      ShellActions::openHttps(r.link);
    break;
  case Kind::Notifications:
    if (ShellActions::hooks().openNotificationSettings)
      ShellActions::hooks().openNotificationSettings();
    break;
  }
}

void ShellBannerList::close(int row) {
  AppModel* app = app_;
  if (!app || row < 0 || row >= int(rows_.size()))
    return;
  // A copy, because closing can refresh the list and remove this very row while its fields are
  // still needed.
  const Row r = rows_[row];
  if (!r.closable)
    return;
  switch (r.kind) {
  case Kind::Announcement:
    for (const DesktopCampaign& c : app->engagement()->announcements())
      if (c.id == r.id) {
        app->engagement()->dismiss(c);
        // Leaves the loop at once, so it does not walk on through a list that the dismissal may
        // have changed.
        break;
      }
    break;
  case Kind::Broadcast: {
    QList<DesktopBroadcast> left = app->engagement()->broadcasts();
    // Removes every broadcast with this id, so rows told apart only by a "#1" in their key go
    // together.
    left.removeIf([&](const DesktopBroadcast& b) { return b.id == r.id; });
    app->engagement()->setBroadcasts(std::move(left));
    break;
  }
  case Kind::Update:
    break;
  case Kind::Notifications:
    setNotificationsHidden(true);
    break;
  }
}

// The list is flat: a valid parent is a row, and rows have no children.
int ShellBannerList::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant ShellBannerList::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(rows_.size()))
    return {};
  const Row& r = rows_[index.row()];
  switch (role) {
  case KeyRole:
    return r.key;
  case KindRole:
    return QVariant::fromValue(r.kind);
  case SeverityRole:
    return int(r.severity);
  case TitleRole:
    return r.title;
  case MessageRole:
    return r.message;
  case ActionTitleRole:
    // Without an action the view gets an invalid variant, which QML reads as undefined; withAction
    // tells the two cases apart.
    return r.actionTitle ? QVariant(*r.actionTitle) : QVariant();
  case HasActionRole:
    return r.actionTitle.has_value();
  case ClosableRole:
    return r.closable;
  default:
    return {};
  }
}

// Delegates bind to these names, so a changed name must change in the QML too. HasActionRole is
// the one whose name differs: "withAction".
QHash<int, QByteArray> ShellBannerList::roleNames() const {
  return {{KeyRole, "key"},
          {KindRole, "kind"},
          {SeverityRole, "severity"},
          {TitleRole, "title"},
          {MessageRole, "message"},
          {ActionTitleRole, "actionTitle"},
          {HasActionRole, "withAction"},
          {ClosableRole, "closable"}};
}
