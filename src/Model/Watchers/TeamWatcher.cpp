#include "Model/Watchers/TeamWatcher.h"

#include "Model/App/AppModel.h"
#include "Model/Watchers/ColleaguePreview.h"
#include "Services/Clock.h"

#include <limits>

TeamWatcher::TeamWatcher(AppModel& app, QString workspaceId, QObject* parent)
    : QObject(parent), app_(app), workspaceId_(std::move(workspaceId)) {}

TeamWatcher::~TeamWatcher() { stop(); }

void TeamWatcher::start() {
  QPointer<TeamWatcher> self(this);
  QPointer<AppModel> app(&app_);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("team"),
      [app] {
        if (!app || !app->live()->teamRealtime())
          return kInterval;
        return double(app->platform()->config().pollWithRealtimeSeconds);
      },
      [self](StopToken stop) { return ownerRound(self, stop, &TeamWatcher::tick); }, isTransport);
  poller_->start();
  teamToken_ = app_.live()->teamEvents.subscribe([self](const TeamEvent&) {
    if (self && self->poller_)
      self->poller_->kick();
  });
  inboxToken_ = app_.live()->inboxEvents.subscribe([self](const InboxEvent& event) {
    if (self && self->poller_ && event.type == QStringLiteral("app.reconcile"))
      self->poller_->kick();
  });
}

void TeamWatcher::stop() {
  if (poller_)
    poller_->stop();
  poller_.reset();
  teamToken_.reset();
  inboxToken_.reset();
}

bool TeamWatcher::isCurrent(const StopToken& stop) const {
  return !stop.stopRequested() && app_.workspace()->isOpen() && app_.workspace()->id() == workspaceId_;
}

QCoro::Task<void> TeamWatcher::tick(StopToken stop) {
  if (!app_.workspace()->gatePlan().teamChat()) {
    if (onUnread)
      onUnread(0);
    co_return;
  }
  auto request = app_.api().colleagues(workspaceId_, stop);
  const ColleaguesResponse response = co_await std::move(request);
  if (stop.stopRequested() || !isCurrent(stop))
    co_return;
  const QList<Colleague> list = response.colleagues.value_or(QList<Colleague>());
  if (onUnread) {
    qint64 total = 0;
    if (response.totalUnread) {
      total = *response.totalUnread;
    } else {
      for (const Colleague& c : list)
        if (c.unread && *c.unread > 0)
          total += *c.unread;
    }
    onUnread(int(std::clamp<qint64>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
  }
  const QList<Colleague> fresh = rules_.fresh(list);
  if (fresh.isEmpty())
    co_return;
  if (!app_.platform()->config().system.notifications || !app_.preferences()->settings().notifications)
    co_return;

  auto asking = prefs_.current(app_.api(), stop);
  const NotificationPrefs prefs = co_await std::move(asking);
  if (stop.stopRequested() || !isCurrent(stop))
    co_return;
  if (prefs.disableAll || prefs.pushScope == QStringLiteral("none") ||
      NotificationRules::inQuietHours(prefs, Clock::shared().now()))
    co_return;

  const Strings strings = app_.preferences()->strings();
  const Navigation* nav = app_.navigation();
  for (qsizetype i = 0; i < std::min<qsizetype>(fresh.size(), kMaxPerPoll); ++i) {
    const Colleague& c = fresh.at(i);
    // The thread on screen: a skipped colleague still counts toward the three.
    if (nav->isForeground() && nav->route().kind() == Route::Kind::Colleagues && nav->visibleColleagueId() == c.userId)
      continue;
    QString body = prefs.pushPreview ? ColleaguePreview::of(c, strings) : QString();
    if (body.isEmpty())
      body = strings.get(QStringLiteral("newMessage"));
    QString name = c.userId;
    if (c.fullName && !c.fullName->isEmpty())
      name = *c.fullName;
    else if (c.email)
      name = *c.email;
    const bool silent = !(prefs.playSound && app_.preferences()->settings().notificationSound);
    app_.notifier().show(strings.get(QStringLiteral("newMessageFrom"), {{QStringLiteral("name"), name}}),
                         strings.get(QStringLiteral("navColleagues")), body, silent,
                         {{QStringLiteral("colleague"), c.userId}, {QStringLiteral("workspace"), workspaceId_}});
  }
}
