/*
 * Each poller round reads the open inbox list, emits its unread sum, lets the rules pick the
 * conversations with news and posts those that pass the gates. Realtime events carry no data into
 * a round; they only wake the poller. The workspace can close or the watcher can stop during any
 * wait, so isCurrent is asked again after each co_await before anything is emitted or posted.
 */
#include "Model/Watchers/BackgroundNotifier.h"

#include "Core/Api/ApiError.h"
#include "Core/Cache/ConversationLists.h"
#include "Core/Inbox/Display.h"

#include <limits>

BackgroundNotifier::BackgroundNotifier(WatcherInputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)) {}

BackgroundNotifier::~BackgroundNotifier() { stop(); }

void BackgroundNotifier::start() {
  QPointer<BackgroundNotifier> self(this);
  // The callbacks hold a QPointer instead of `this`, so one that runs after the object is gone
  // finds null; the interval then falls back to 15.
  poller_ = std::make_unique<Poller>(
      QStringLiteral("notifier"), [self] { return self ? self->inputs_.interval() : 15.0; },
      [self](StopToken stop) { return ownerRound(self, stop, &BackgroundNotifier::tick); }, isTransport);
  poller_->start();
  token_ = inputs_.inboxEvents->subscribe([self](const InboxEvent& event) {
    if (!self || !self->poller_)
      return;
    if (event.type == QStringLiteral("message") || event.type == QStringLiteral("app.reconcile"))
      self->poller_->kick();
  });
}

// Also run by the destructor, so it has to work when nothing was started or everything is already
// released.
void BackgroundNotifier::stop() {
  if (poller_)
    poller_->stop();
  poller_.reset();
  token_.reset();
}

bool BackgroundNotifier::isCurrent(const StopToken& stop) const {
  return !stop.stopRequested() && inputs_.workspaceOpen() && inputs_.lists();
}

QCoro::Task<void> BackgroundNotifier::tick(StopToken stop) {
  ConversationLists* lists = inputs_.lists();
  // A list scoped to another workspace ends the round, otherwise its unread sum would be reported
  // as this one's.
  if (!lists || lists->scope().workspaceId != inputs_.workspaceId)
    co_return;
  auto fetch = lists->fetch(InboxFilter::open, kSharedWithin);
  const QList<Conversation> list = co_await std::move(fetch);
  if (stop.stopRequested() || !isCurrent(stop))
    co_return;

  qint64 total = 0;
  for (const Conversation& c : list)
    if (c.unreadCount && *c.unreadCount > 0)
      total += *c.unreadCount;
  // Summed in 64 bits and capped because the signal carries an int: two conversations with
  // 2,000,000,000 each give 4,000,000,000, reported as 2,147,483,647.
  emit unreadCounted(int(std::min<qint64>(total, std::numeric_limits<int>::max())));
  // The rules move on whatever the gates below decide: what they hold back is never
  // announced later.
  const QList<Conversation> fresh = rules_.fresh(list);
  if (fresh.isEmpty())
    co_return;
  auto asking = notifier_.permission(stop);
  const std::optional<NotificationPrefs> permitted = co_await std::move(asking);
  if (!permitted || !isCurrent(stop))
    co_return;
  const NotificationPrefs& prefs = *permitted;

  const Strings strings = inputs_.strings();
  const std::optional<QString> userId = inputs_.userId();
  const std::optional<QString> visible = inputs_.conversationOnScreen();
  int posted = 0;
  for (const Conversation& c : fresh) {
    if (posted == kMaxPerPoll)
      break;
    // With a scope other than "all", a conversation passes only when it is assigned to the known
    // user; unassigned ones are skipped.
    if (prefs.pushScope != QStringLiteral("all") && (!userId || !c.assignedTo || *c.assignedTo != *userId))
      continue;
    if (visible && *visible == c.id)
      continue;
    // Counted after the checks, so skipped conversations use up none of the limit: of five fresh
    // ones with two skipped, the other three are posted.
    ++posted;
    const QString name = Display::contactName(c.contacts, strings, c.contactId ? c.contactId : c.id);
    QString body = prefs.pushPreview ? Display::preview(c.lastMessage, strings) : QString();
    if (body.isEmpty())
      body = strings.get(QStringLiteral("newMessage"));
    notifier_.post(prefs, strings.get(QStringLiteral("newMessageFrom"), {{QStringLiteral("name"), name}}), std::nullopt,
                   body, {{QStringLiteral("conversation"), c.id}, {QStringLiteral("workspace"), inputs_.workspaceId}});
  }
}
