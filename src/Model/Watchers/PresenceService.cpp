/*
 * Runs two pollers for one workspace and turns their answers into the operator's own state. beat()
 * sends and clears the `interacted` flag; refresh() first loads the own availability, then the
 * member list, and derives `state_` from both. The setters store the server's answer through
 * setAvailability() and wake the team poller, since only refresh() works out `state_`. Signals go
 * out only when the value they stand for has changed.
 */
#include "Model/Watchers/PresenceService.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Services/Detach.h"
#include "Services/Log.h"

namespace {
QString orDash(const std::optional<QString>& text) { return text ? *text : QStringLiteral("-"); }
} // namespace

PresenceService::PresenceService(WatcherInputs inputs, QObject* parent) : QObject(parent), inputs_(std::move(inputs)) {}

PresenceService::~PresenceService() { stop(); }

// stop() keeps the pollers, so a second start() does nothing, even after a stop.
void PresenceService::start() {
  if (heartbeat_)
    return;
  QPointer<PresenceService> self(this);
  heartbeat_ = std::make_unique<Poller>(
      QStringLiteral("heartbeat"), [] { return kHeartbeatInterval; },
      [self](StopToken stop) { return ownerRound(self, stop, &PresenceService::beat); }, isTransport);
  heartbeat_->start();
  team_ = std::make_unique<Poller>(
      QStringLiteral("team presence"), [] { return kTeamInterval; },
      [self](StopToken stop) { return ownerRound(self, stop, &PresenceService::refresh); }, isTransport);
  team_->start();
}

void PresenceService::stop() {
  if (heartbeat_)
    heartbeat_->stop();
  if (team_)
    team_->stop();
}

bool PresenceService::isInvisible() const { return availability_ && availability_->prefs.forceOffline == true; }

// Gives a reason only when the schedule is what keeps the operator off: being invisible by choice
// or online yields none, and so does a reason other than the two below.
std::optional<QString> PresenceService::offScheduleReason() const {
  if (isInvisible() || !availability_ || availability_->status.state == QStringLiteral("online"))
    return std::nullopt;
  const std::optional<QString>& reason = availability_->status.reason;
  if (reason == QStringLiteral("outside_schedule") || reason == QStringLiteral("day_disabled"))
    return reason;
  return std::nullopt;
}

void PresenceService::setAvailability(std::optional<Availability> availability) {
  if (availability_ == availability)
    return;
  availability_ = std::move(availability);
  emit availabilityChanged();
}

QCoro::Task<void> PresenceService::beat(StopToken stop) {
  const bool interactedNow = interacted;
  // Cleared before the wait, so activity during the request is kept for the next heartbeat.
  interacted = false;
  auto request = inputs_.api->heartbeat(inputs_.workspaceId, interactedNow, stop);
  co_await std::move(request);
}

QCoro::Task<void> PresenceService::refresh(StopToken stop) {
  const QString locale = inputs_.strings().language().rawValue();
  // A server or decoding failure here is logged and the round goes on to the member list with the
  // previous availability. Other API errors end the round.
  try {
    auto request = inputs_.api->availability(locale, stop);
    Availability answer = co_await std::move(request);
    stop.throwIfStopped();
    setAvailability(std::move(answer));
  } catch (const ApiError& e) {
    // A stop takes precedence over the error, so a stopped round neither logs nor reports it.
    stop.throwIfStopped();
    if (e.failure != ApiFailure::server && e.failure != ApiFailure::decoding)
      throw;
    Log::failure(QStringLiteral("availability"), e.description());
  }

  auto listing = inputs_.api->teamPresence(inputs_.workspaceId, stop);
  const QList<TeamPresence> list = co_await std::move(listing);
  stop.throwIfStopped();
  QHash<QString, TeamPresence> states;
  // The first entry for a user wins if the list repeats one.
  for (const TeamPresence& p : list)
    if (!states.contains(p.userId))
      states.insert(p.userId, p);
  if (states != teamStates_) {
    teamStates_ = states;
    emit teamStatesChanged();
  }

  std::optional<TeamPresence> own;
  if (const std::optional<QString> user = inputs_.userId(); user && !states.isEmpty())
    if (const auto it = states.constFind(*user); it != states.constEnd())
      own = *it;
  // The own entry decides first: its presenceState as it stands, or else "active" for the state
  // "online" and "offline" for others. Without an entry, or without a known user, the availability
  // decides in the same way, and with no availability loaded the result is "offline".
  QString next;
  if (own) {
    if (own->presenceState)
      next = *own->presenceState;
    else
      next = own->state == QStringLiteral("online") ? QStringLiteral("active") : QStringLiteral("offline");
  } else {
    next = availability_ && availability_->status.state == QStringLiteral("online") ? QStringLiteral("active")
                                                                                    : QStringLiteral("offline");
  }
  const QString connected = own && own->connected ? (*own->connected ? QStringLiteral("true") : QStringLiteral("false"))
                                                  : QStringLiteral("-");
  const QString why =
      QStringLiteral("reason=") + orDash(own ? own->reason : std::nullopt) + QStringLiteral(" visitors=") +
      (availability_ ? availability_->status.state : QStringLiteral("-")) + u'/' +
      orDash(availability_ ? availability_->status.reason : std::nullopt) + QStringLiteral(" connected=") + connected +
      QStringLiteral(" listed=") + (own ? QStringLiteral("true") : QStringLiteral("false"));
  // The log gets a line when the state or its explanation changes, not at each 10 s round; the
  // signal below needs a change of the state itself.
  if (next != state_ || why != lastWhy_) {
    Log::write(QStringLiteral("[presence] me ") + next + u' ' + why);
    lastWhy_ = why;
  }
  if (next != state_) {
    state_ = next;
    emit stateChanged();
  }
}

QCoro::Task<void> PresenceService::setInvisible(bool on) {
  QPointer<PresenceService> self(this);
  auto request = guarded(self, inputs_.api->setForceOffline(on));
  Availability answer = co_await std::move(request);
  setAvailability(std::move(answer));
  // `team_` is null before start(); the answer is then stored without a refresh.
  if (team_)
    team_->kick();
}

QCoro::Task<void> PresenceService::setScheduleEnabled(bool on) {
  QPointer<PresenceService> self(this);
  auto request = guarded(self, inputs_.api->setScheduleEnabled(on));
  Availability answer = co_await std::move(request);
  setAvailability(std::move(answer));
  if (team_)
    team_->kick();
}
