#include "Model/Watchers/BackgroundNotifier.h"

#include "Core/Inbox/Display.h"
#include "Model/App/AppModel.h"
#include "Services/Clock.h"

#include <limits>

BackgroundNotifier::BackgroundNotifier(AppModel& app, QString workspaceId, QObject* parent)
    : QObject(parent), app_(app), workspaceId_(std::move(workspaceId)) {}

BackgroundNotifier::~BackgroundNotifier() { stop(); }

void BackgroundNotifier::start() {
  QPointer<BackgroundNotifier> self(this);
  QPointer<AppModel> app(&app_);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("notifier"),
      [app] {
        if (!app)
          return 15.0;
        const PlatformConfig& config = app->platform()->config();
        return double(app->live()->realtimeConnected() ? config.pollWithRealtimeSeconds : config.pollIntervalSeconds);
      },
      [self](StopToken stop) { return ownerRound(self, stop, &BackgroundNotifier::tick); }, isTransport);
  poller_->start();
  token_ = app_.live()->inboxEvents.subscribe([self](const InboxEvent& event) {
    if (!self || !self->poller_)
      return;
    if (event.type == QStringLiteral("message") || event.type == QStringLiteral("app.reconcile"))
      self->poller_->kick();
  });
}

void BackgroundNotifier::stop() {
  if (poller_)
    poller_->stop();
  poller_.reset();
  token_.reset();
}

bool BackgroundNotifier::isCurrent(const StopToken& stop) const {
  return !stop.stopRequested() && app_.workspace()->isOpen() && app_.workspace()->id() == workspaceId_ &&
         app_.cache()->lists();
}

QCoro::Task<void> BackgroundNotifier::tick(StopToken stop) {
  ConversationLists* lists = app_.cache()->lists();
  if (!lists || lists->scope().workspaceId != workspaceId_)
    co_return;
  auto fetch = lists->fetch(InboxFilter::open, kSharedWithin);
  const QList<Conversation> list = co_await std::move(fetch);
  if (stop.stopRequested() || !isCurrent(stop))
    co_return;

  if (onUnread) {
    qint64 total = 0;
    for (const Conversation& c : list)
      if (c.unreadCount && *c.unreadCount > 0)
        total += *c.unreadCount;
    onUnread(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
  }
  // The rules move on whatever the gates below decide: what they hold back is never
  // announced later.
  const QList<Conversation> fresh = rules_.fresh(list);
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
  const std::optional<User>& user = app_.session()->user();
  const std::optional<QString>& visible = app_.navigation()->visibleConversationId();
  const bool foreground = app_.navigation()->isForeground();
  int posted = 0;
  for (const Conversation& c : fresh) {
    if (posted == kMaxPerPoll)
      break;
    if (prefs.pushScope != QStringLiteral("all") && (!user || !c.assignedTo || *c.assignedTo != user->id))
      continue;
    if (visible && *visible == c.id && foreground)
      continue;
    ++posted;
    const QString name = Display::contactName(c.contacts, strings, c.contactId ? c.contactId : c.id);
    QString body = prefs.pushPreview ? Display::preview(c.lastMessage, strings) : QString();
    if (body.isEmpty())
      body = strings.get(QStringLiteral("newMessage"));
    const bool silent = !(prefs.playSound && app_.preferences()->settings().notificationSound);
    app_.notifier().show(strings.get(QStringLiteral("newMessageFrom"), {{QStringLiteral("name"), name}}), std::nullopt,
                         body, silent,
                         {{QStringLiteral("conversation"), c.id}, {QStringLiteral("workspace"), workspaceId_}});
  }
}
