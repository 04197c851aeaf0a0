/*
 * Polls the colleague list, reports the unread total and then posts notifications for new
 * messages. Each round runs through tick(): the total goes out first, `rules_` picks the fresh
 * colleagues, and `notifier_` is asked for permission only if there are some. Events merely wake
 * the poller, so they take the same path as a timed round. After each wait tick() checks that the
 * watcher still runs and its workspace is still open.
 */
#include "Model/Watchers/TeamWatcher.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/Watchers/ColleaguePreview.h"

#include <limits>

TeamWatcher::TeamWatcher(WatcherInputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs)) {}

TeamWatcher::~TeamWatcher() { stop(); }

void TeamWatcher::start() {
  QPointer<TeamWatcher> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("team"), [self] { return self ? self->inputs_.interval() : kInterval; },
      [self](StopToken stop) { return ownerRound(self, stop, &TeamWatcher::tick); }, isTransport);
  poller_->start();
  teamToken_ = inputs_.teamEvents->subscribe([self](const TeamEvent&) {
    // `poller_` is empty after stop(), so an event that still arrives then is ignored.
    if (self && self->poller_)
      self->poller_->kick();
  });
  inboxToken_ = inputs_.inboxEvents->subscribe([self](const InboxEvent& event) {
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

bool TeamWatcher::isCurrent(const StopToken& stop) const { return !stop.stopRequested() && inputs_.workspaceOpen(); }

QCoro::Task<void> TeamWatcher::tick(StopToken stop) {
  if (!inputs_.teamChat()) {
    emit unreadCounted(0);
    co_return;
  }
  auto request = inputs_.api->colleagues(inputs_.workspaceId, stop);
  const ColleaguesResponse response = co_await std::move(request);
  if (stop.stopRequested() || !isCurrent(stop))
    co_return;
  const QList<Colleague> list = response.colleagues.value_or(QList<Colleague>());
  qint64 total = 0;
  // The server's total wins; without it the positive counts are added, so 3, none and 2 give 5.
  if (response.totalUnread) {
    total = *response.totalUnread;
  } else {
    for (const Colleague& c : list)
      if (c.unread && *c.unread > 0)
        total += *c.unread;
  }
  emit unreadCounted(int(std::clamp<qint64>(total, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())));
  // Called before permission is asked, so messages that arrive while notifications are not
  // permitted are marked as seen and not announced afterwards.
  const QList<Colleague> fresh = rules_.fresh(list);
  if (fresh.isEmpty())
    co_return;
  auto asking = notifier_.permission(stop);
  const std::optional<NotificationPrefs> permitted = co_await std::move(asking);
  if (!permitted || !isCurrent(stop))
    co_return;
  const NotificationPrefs& prefs = *permitted;

  const Strings strings = inputs_.strings();
  // Colleagues past the third are already marked as seen and get no notification for these
  // messages. With five fresh and the second on screen, two are posted.
  for (qsizetype i = 0; i < std::min<qsizetype>(fresh.size(), kMaxPerPoll); ++i) {
    const Colleague& c = fresh.at(i);
    // The thread on screen: a skipped colleague still counts toward the three.
    if (inputs_.colleagueOnScreen() == c.userId)
      continue;
    QString body = prefs.pushPreview ? ColleaguePreview::of(c, strings) : QString();
    if (body.isEmpty())
      body = strings.get(QStringLiteral("newMessage"));
    // The full name if it is not empty, then the email, then the id.
    QString name = c.userId;
    if (c.fullName && !c.fullName->isEmpty())
      name = *c.fullName;
    else if (c.email)
      name = *c.email;
    notifier_.post(prefs, strings.get(QStringLiteral("newMessageFrom"), {{QStringLiteral("name"), name}}),
                   strings.get(QStringLiteral("navColleagues")), body,
                   {{QStringLiteral("colleague"), c.userId}, {QStringLiteral("workspace"), inputs_.workspaceId}});
  }
}
