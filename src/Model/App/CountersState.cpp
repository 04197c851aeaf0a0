#include "Model/App/CountersState.h"

#include "Model/App/AppModel.h"
#include "Model/Common/Changed.h"

CountersState::CountersState(AppModel& app) : QObject(&app), app_(app) {}

void CountersState::setCounts(const SidebarCounts& counts) {
  if (assignChanged(counts_, counts))
    emit countsChanged();
}

void CountersState::setUnread(int n) {
  const QString before = trayText();
  if (!assignChanged(unread_, n))
    return;
  emit unreadChanged();
  if (trayText() != before)
    emit trayTextChanged();
}

void CountersState::setTeamUnread(int n) {
  if (assignChanged(teamUnread_, n))
    emit teamUnreadChanged();
}

void CountersState::setVisitorsOnline(int n) {
  if (assignChanged(visitorsOnline_, n))
    emit visitorsOnlineChanged();
}

void CountersState::setChannels(const QStringList& channels) {
  if (assignChanged(channels_, channels))
    emit channelsChanged();
}

QString CountersState::capped(qint64 count) {
  if (count <= 0)
    return {};
  if (count > 99)
    return QStringLiteral("99+");
  return QString::number(count);
}

QString CountersState::trayText() const { return capped(unread_); }

void CountersState::updateBadge() {
  const int total = app_.platform()->config().system.launcherBadge ? unread_ + teamUnread_ : 0;
  const QString text = capped(total);
  const bool changed = total != badgeCount_ || text != badgeText_;
  badgeCount_ = total;
  badgeText_ = text;
  if (changed)
    emit badgeChanged();
}
