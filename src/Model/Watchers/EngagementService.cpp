/*
 * Two detached loops share one stop source: one reloads the campaigns, the other sends heartbeats
 * and takes in the broadcasts they return. Sign-in state and workspace are read anew on each turn,
 * so the loops can run on across a change of either. The settings hold what must survive a
 * restart: the position in the broadcast sequence, sent with each heartbeat, and the dismissed
 * campaign ids, which are filtered out when campaigns are read and not when they are stored.
 */
#include "Model/Watchers/EngagementService.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Notifier.h"

#include <QUuid>

#include <algorithm>

// Removing the hyphens turns the 36-character UUID into 32 lower-case hex digits. It stays the
// same for the object's lifetime, so heartbeats and goodbye name the same session.
EngagementService::EngagementService(EngagementInputs inputs, QObject* parent)
    : QObject(parent), inputs_(std::move(inputs)),
      sessionId_(QUuid::createUuid().toString(QUuid::WithoutBraces).remove(u'-').toLower()) {}

EngagementService::~EngagementService() {
  if (loops_)
    loops_->requestStop();
}

void EngagementService::start() {
  if (loops_)
    return;
  loops_.emplace();
  // The token is captured by value, so the loop never reaches through loops_, which halt()
  // empties.
  detach(this, QStringLiteral("campaigns"),
         [stop = loops_->token()](QPointer<EngagementService> self) { return campaignLoop(self, stop); });
  detach(this, QStringLiteral("heartbeat"),
         [stop = loops_->token()](QPointer<EngagementService> self) { return heartbeatLoop(self, stop); });
}

// A single extra load beside the loop; the loop's own schedule does not move.
void EngagementService::refresh() {
  detach(this, QStringLiteral("campaigns"), [](QPointer<EngagementService> self) { return self->loadCampaigns(); });
}

void EngagementService::halt() {
  if (loops_) {
    loops_->requestStop();
    loops_.reset();
  }
}

// The goodbye is sent without waiting for it and its failure is ignored. It is skipped when
// sayGoodbye() has already sent one; the flag is then cleared so that a later session can say its
// own.
void EngagementService::stop() {
  halt();
  if (inputs_.signedIn() && !saidGoodbye_) {
    const QString session = sessionId_;
    detach(this, QStringLiteral("goodbye"), [session](QPointer<EngagementService> self) -> QCoro::Task<> {
      try {
        auto bye = self->inputs_.api->desktopGoodbye(session);
        co_await std::move(bye);
      } catch (const std::exception&) {
      }
    });
  }
  saidGoodbye_ = false;
}

QCoro::Task<void> EngagementService::sayGoodbye() {
  if (!inputs_.signedIn() || saidGoodbye_)
    co_return;
  // Set before the wait, so a stop() while the request is under way does not send a second
  // goodbye. A failed request leaves it set.
  saidGoodbye_ = true;
  try {
    auto bye = inputs_.api->desktopGoodbye(sessionId_);
    co_await std::move(bye);
  } catch (const std::exception&) {
  }
}

void EngagementService::setCampaigns(QList<DesktopCampaign> campaigns) {
  if (campaigns == campaigns_)
    return;
  campaigns_ = std::move(campaigns);
  emit campaignsChanged();
}

void EngagementService::setBroadcasts(QList<DesktopBroadcast> broadcasts) {
  if (broadcasts == broadcasts_)
    return;
  broadcasts_ = std::move(broadcasts);
  emit broadcastsChanged();
}

QCoro::Task<void> EngagementService::loadCampaigns() {
  const std::optional<QString> workspace = inputs_.workspaceId();
  // Signed out or without a workspace, the list is emptied so that the previous workspace's
  // campaigns do not stay on show.
  if (!workspace || !inputs_.signedIn()) {
    setCampaigns({});
    co_return;
  }
  QPointer<EngagementService> self(this);
  auto request =
      guarded(self, inputs_.api->desktopCampaigns(*workspace, inputs_.languageCode(), QString::fromLatin1(platform)));
  // A failing request throws here, before the list is touched, so the campaigns already shown
  // remain.
  QList<DesktopCampaign> answer = co_await std::move(request);
  setCampaigns(std::move(answer));
}

QCoro::Task<void> EngagementService::campaignLoop(QPointer<EngagementService> self, StopToken stop) {
  for (;;) {
    if (stop.stopRequested())
      co_return;
    auto load = guarded(self, self->loadCampaigns());
    co_await std::move(load);
    auto wait = guarded(self, Clock::shared().sleep(kCampaignPeriod, stop));
    co_await std::move(wait);
  }
}

QCoro::Task<void> EngagementService::heartbeatLoop(QPointer<EngagementService> self, StopToken stop) {
  // Lives outside the loop, so an interval the server once gave holds until it gives another
  // acceptable one.
  double interval = kHeartbeatInterval;
  for (;;) {
    if (stop.stopRequested())
      co_return;
    const EngagementInputs& in = self->inputs_;
    if (in.signedIn()) {
      // The position as it was when asking. It is compared again after the answer, to tell whether
      // the stored one must move and whether this is the first heartbeat ever.
      const std::optional<qint64> since = in.settings().lastBroadcastSeq;
      const std::optional<QString> workspace = in.workspaceId();
      try {
        auto request = guarded(self, in.api->desktopHeartbeat(self->sessionId_, workspace, in.version, since, stop));
        const DesktopHeartbeat answer = co_await std::move(request);
        if (stop.stopRequested())
          co_return;
        // Accepts 11 to 599 seconds; an answer of 10 or 600 leaves the current interval unchanged.
        if (answer.intervalSeconds && *answer.intervalSeconds >= 11 && *answer.intervalSeconds <= 599)
          interval = double(*answer.intervalSeconds);
        QList<DesktopBroadcast> fresh = answer.broadcasts.value_or(QList<DesktopBroadcast>());
        // Oldest first, so that the last element carries the newest number. A missing number sorts
        // as 0, and equal ones keep the server's order.
        std::stable_sort(fresh.begin(), fresh.end(), [](const DesktopBroadcast& a, const DesktopBroadcast& b) {
          return a.seq.value_or(0) < b.seq.value_or(0);
        });
        // Broadcasts numbered 7 and 5 give 7. With no broadcasts, or no number on the last one,
        // the server's latest number is used instead.
        std::optional<qint64> newest = fresh.isEmpty() ? std::nullopt : fresh.last().seq;
        if (!newest)
          newest = answer.latestSeq;
        if (newest && since != newest)
          self->inputs_.updateSettings([&](AppSettings& s) { s.lastBroadcastSeq = newest; });
        // Without a stored position the broadcasts are not shown, only passed over: if the first
        // answer holds 5 and 7, 7 is stored and nothing appears, and the next heartbeat asks from
        // 7.
        if (since)
          for (const DesktopBroadcast& b : fresh)
            self->receive(b);
      } catch (const Cancelled&) {
        co_return;
      } catch (const std::exception& e) {
        // Checked before anything else because the service may have gone during the wait.
        // Transport failures go unlogged, and after any other failure too the loop goes on to its
        // next wait.
        if (stop.stopRequested() || !self)
          co_return;
        if (!isTransport(e))
          Log::failure(QStringLiteral("heartbeat"), errorDescription(e));
      }
    }
    // Reached while signed out as well, so a sign-in is noticed after at most one interval.
    auto wait = guarded(self, Clock::shared().sleep(interval, stop));
    co_await std::move(wait);
  }
}

// The list keeps the newest kBroadcastsKept entries, dropping from the front. It is updated even
// when notifications are not allowed; only the notification is held back.
void EngagementService::receive(const DesktopBroadcast& broadcast) {
  QList<DesktopBroadcast> next = broadcasts_;
  next.append(broadcast);
  while (next.size() > kBroadcastsKept)
    next.removeFirst();
  setBroadcasts(std::move(next));
  if (!inputs_.notificationsAllowed())
    return;
  inputs_.notifier->show(broadcast.title, std::nullopt, broadcast.body.value_or(QString()), !inputs_.soundAllowed(),
                         {});
}

// A campaign that is not dismissible shows even if its id is among the dismissed ones.
bool EngagementService::isDismissed(const DesktopCampaign& campaign) const {
  return campaign.dismissible && inputs_.settings().dismissedCampaigns.contains(campaign.id);
}

std::optional<DesktopCampaign> EngagementService::ad(const QString& placement) const {
  std::optional<DesktopCampaign> best;
  for (const DesktopCampaign& c : campaigns_) {
    if (c.kind == QStringLiteral("announcement") || !c.placements || !c.placements->contains(placement) ||
        isDismissed(c))
      continue;
    // Strictly greater, so the earlier campaign wins a tie: priorities none, 5 and 5 select the
    // second, none counting as 0.
    if (!best || c.priority.value_or(0) > best->priority.value_or(0))
      best = c;
  }
  return best;
}

QList<DesktopCampaign> EngagementService::announcements() const {
  QList<DesktopCampaign> out;
  for (const DesktopCampaign& c : campaigns_)
    if (c.kind == QStringLiteral("announcement") && !isDismissed(c))
      out.append(c);
  return out;
}

QVariant EngagementService::campaignCard(const QString& placement) const {
  const std::optional<DesktopCampaign> c = ad(placement);
  // A null pointer in the variant reaches QML as null, while the empty variant used for missing
  // texts arrives as undefined.
  if (!c)
    return QVariant::fromValue(nullptr);
  const auto text = [](const std::optional<QString>& t) { return t ? QVariant(*t) : QVariant(); };
  return QVariantMap{{QStringLiteral("id"), c->id},
                     {QStringLiteral("title"), text(c->title)},
                     {QStringLiteral("body"), text(c->body)},
                     {QStringLiteral("ctaLabel"), text(c->ctaLabel)},
                     {QStringLiteral("ctaUrl"), text(c->ctaUrl)},
                     {QStringLiteral("imageUrl"), text(c->imageUrl)},
                     {QStringLiteral("dismissible"), c->dismissible}};
}

// Only the id is taken from the card; the campaign itself is looked up in the current list, so a
// card whose campaign has since gone does nothing.
void EngagementService::dismissCard(const QVariantMap& card) {
  const QString id = card.value(QStringLiteral("id")).toString();
  for (const DesktopCampaign& c : campaigns_)
    if (c.id == id) {
      dismiss(c);
      return;
    }
}

void EngagementService::dismiss(const DesktopCampaign& campaign) {
  if (!campaign.dismissible)
    return;
  // New ids go to the end and the oldest leave from the front once there are more than
  // kDismissedKept. Dismissing the same campaign again neither duplicates nor moves its id.
  inputs_.updateSettings([&](AppSettings& s) {
    if (!s.dismissedCampaigns.contains(campaign.id))
      s.dismissedCampaigns.append(campaign.id);
    while (s.dismissedCampaigns.size() > kDismissedKept)
      s.dismissedCampaigns.removeFirst();
  });
  // The stored list is unchanged, but what ad() and announcements() return is not, so views have
  // to read them again.
  emit campaignsChanged();
}
