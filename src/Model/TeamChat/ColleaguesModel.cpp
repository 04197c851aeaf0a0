// Lifecycle, the polled colleague list, the events that wake it, presence and the derived
// values the colleague list reads.
#include "ColleaguesModel.h"

#include "ColleagueRules.h"
#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/App/Navigation.h"
#include "Model/Contacts/ContactActions.h"
#include "Model/Watchers/ColleaguePreview.h"
#include "Model/Watchers/PresenceService.h"
#include "Platform/SystemSettings.h"
#include "Services/Detach.h"
#include "Services/Poller.h"
#include "TeamDeliveries.h"

// Keeps the colleague list current and ties the model's polls and subscriptions to the time it is
// on screen. start() compares the open workspace with the last one, clears the state if they
// differ, then sets up whatever is not yet running; suspend() takes that down but keeps the
// selection, so a later start() resumes it. Polls, team events and navigation requests meet in the
// list: a new list refreshes the open colleague and may open a requested one. Setters signal only
// real changes, so a poll with the same data stays quiet.
ColleaguesModel::ColleaguesModel(QObject* parent)
    : QObject(parent), composer_(Composer::Rules{QStringLiteral("team "), QStringLiteral("micSettings"), true}),
      thread_(this) {
  inputs_.strings = Strings(Language::en);
  connect(&thread_, &TeamChatThread::bannerChanged, this, &ColleaguesModel::noticeChanged);
  connect(&composer_, &Composer::noticeRaised, this, [this](const Notice& notice) { setNotice(notice); });
  connect(&TeamDeliveries::shared(), &TeamDeliveries::ended, this, &ColleaguesModel::adoptedDeliveryEnded);
}

ColleaguesModel::~ColleaguesModel() {
  if (listPoller_)
    listPoller_->stop();
  if (threadPoller_)
    threadPoller_->stop();
}

// May be called again at any time. The new inputs must be stored first, as watchPresence() reads
// the presence service from them and rebuilds the list rows, which also puts their labels in the
// new language.
void ColleaguesModel::setInputs(ColleaguesInputs inputs) {
  inputs_ = std::move(inputs);
  composer_.setStrings(inputs_.strings);
  watchPresence();
  if (peer_)
    emit peerChanged(); // the role label follows the language
}

std::optional<QString> ColleaguesModel::openWorkspaceId() const {
  return inputs_.workspaceId ? inputs_.workspaceId() : std::nullopt;
}

// The id from the last list answer wins; the session's user id fills in before the first answer.
// An empty id counts as unknown.
std::optional<QString> ColleaguesModel::ownId() const {
  if (me_)
    return me_;
  if (const QString user = inputs_.userId ? inputs_.userId() : QString(); !user.isEmpty())
    return user;
  return std::nullopt;
}

// --- Lifecycle ---

void ColleaguesModel::activate() {
  // With two panes, only the first activation starts and only the last deactivation suspends; the
  // calls between just move the count.
  if (active_.activate())
    start();
}

void ColleaguesModel::deactivate() {
  if (active_.deactivate())
    suspend();
}

void ColleaguesModel::stop() {
  // The count is dropped so that a pane still counted cannot keep the model running, and the next
  // activate() is a first one again.
  active_ = ActiveCount();
  suspend();
}

void ColleaguesModel::foregroundChanged() {
  // Back in front: the list and the open thread now, and with it the read mark held back.
  if (inputs_.navigation && inputs_.navigation->isForeground())
    refresh();
}

void ColleaguesModel::start() {
  if (!inputs_.api)
    return;
  running_ = true;
  const std::optional<QString> ws = openWorkspaceId();
  const bool switched = workspaceId_ != ws;
  if (switched) {
    // The order matters: what is unsent is put aside first, because reset() empties the composer
    // and the file queues. What was kept for the new workspace is taken back only after that, or
    // reset() would wipe it.
    strandOpenWorkspace();
    reset();
    workspaceId_ = ws;
    if (ws)
      takeStranded(*ws);
    // The old peer's thread is not polled in the new workspace.
    if (threadPoller_)
      threadPoller_->stop();
    threadPoller_.reset();
  }
  QPointer<ColleaguesModel> self(this);
  // The same poller serves both workspaces, since loadList() asks for the open one on each run.
  if (listPoller_ && switched) {
    listPoller_->kick(); // the new workspace's list now, not at the next interval
  } else if (!listPoller_) {
    listPoller_ = std::make_unique<Poller>(
        QStringLiteral("colleagues"),
        [self] {
          return self && self->inputs_.teamRealtime && self->inputs_.teamRealtime() ? kListIntervalRealtime
                                                                                    : kListInterval;
        },
        [self](StopToken stop) { return loadList(self, stop); }, isTransport);
    listPoller_->start();
  }
  // The checks for an existing token here and below let start() run again without subscribing
  // twice.
  if (!teamEvents_ && inputs_.teamEvents)
    teamEvents_ = inputs_.teamEvents->subscribe([self](const TeamEvent& e) {
      if (self)
        self->onTeamEvent(e);
    });
  // A request arriving before the token is stored is skipped here and picked up by openPending()
  // at the end of start().
  if (!requests_ && inputs_.navigation)
    requests_ = inputs_.navigation->colleagueRequests.subscribe([self](const QString&) {
      if (self && self->requests_)
        self->openPending();
    });
  if (!events_ && inputs_.inboxEvents)
    events_ = inputs_.inboxEvents->subscribe([self](const InboxEvent& e) {
      if (self && e.type == QLatin1String("app.reconcile"))
        self->refresh();
    });
  if (!foregroundWatch_ && inputs_.navigation)
    foregroundWatch_ =
        connect(inputs_.navigation, &Navigation::foregroundChanged, this, &ColleaguesModel::foregroundChanged);
  // After a suspend the colleague is still selected but has no poller. After a workspace switch
  // there is no peer, so nothing starts until one is selected.
  if (peer_ && !threadPoller_)
    startThread(peer_->userId);
  // select() reports the colleague only while the model runs, so a choice made while suspended is
  // reported here.
  if (inputs_.navigation)
    inputs_.navigation->setVisibleColleagueId(peer_ ? std::optional<QString>(peer_->userId) : std::nullopt);
  openPending();
}

// Runs on a workspace switch only. Loading goes on as the list empties, so the interface can tell
// a list not yet read from a workspace without colleagues.
void ColleaguesModel::reset() {
  setColleagues({});
  setLoading(true);
  setLoaded(false);
  setPeer(std::nullopt);
  thread_.setRows({});
  outbox_.clear();
  newestServerAt_.reset();
  setNotice(std::nullopt);
  composer_.setDraft(QString());
  files_.clear();
  waiting_.clear();
  composer_.setPendingFile(std::nullopt);
  emit waitingFilesChanged();
  me_.reset();
}

void ColleaguesModel::suspend() {
  // Cleared first, so a select() from here on no longer reports its colleague as visible.
  running_ = false;
  if (listPoller_)
    listPoller_->stop();
  if (threadPoller_)
    threadPoller_->stop();
  listPoller_.reset();
  threadPoller_.reset();
  teamEvents_.reset();
  requests_.reset();
  events_.reset();
  disconnect(foregroundWatch_);
  // Emptied so that start() sees no connection and makes a new one.
  foregroundWatch_ = {};
  if (Navigation* nav = inputs_.navigation) {
    const std::optional<QString> open = peer_ ? std::optional<QString>(peer_->userId) : std::nullopt;
    // Withdrawn only if it is still this model's own entry; a colleague set by someone else stays.
    if (nav->visibleColleagueId() == open)
      nav->setVisibleColleagueId(std::nullopt);
  }
  composer_.recorder()->cancel();
}

void ColleaguesModel::refresh() {
  if (listPoller_)
    listPoller_->kick();
  if (threadPoller_)
    threadPoller_->kick();
}

// --- The list ---

QCoro::Task<void> ColleaguesModel::loadList(QPointer<ColleaguesModel> self, StopToken stop) {
  if (!self || !self->inputs_.api)
    co_return;
  // Remembered to recognise an answer that arrives after a switch to another workspace.
  const std::optional<QString> ws = self->openWorkspaceId();
  if (!ws)
    co_return;
  ColleaguesResponse answer;
  try {
    auto reading = guarded(self, self->inputs_.api->colleagues(*ws, stop));
    answer = co_await std::move(reading);
  } catch (...) {
    // The old list and the loaded flag stay as they are; the error goes on to the poller.
    if (self)
      self->setLoading(false);
    throw;
  }
  // These colleagues belong to the workspace that was left and must not fill the new one's list.
  if (self->openWorkspaceId() != ws) {
    self->setLoading(false);
    co_return;
  }
  if (answer.me)
    self->me_ = answer.me;
  else if (const QString user = self->inputs_.userId ? self->inputs_.userId() : QString(); !user.isEmpty())
    self->me_ = user;
  else
    self->me_.reset();
  self->setColleagues(answer.colleagues.value_or(QList<Colleague>()));
  self->setLoaded(true);
  // The open colleague is a copy, so role, unread count and the rest are renewed from the list.
  // One who is no longer listed stays open with the last known values.
  if (self->peer_) {
    const QString id = self->peer_->userId;
    const auto it = std::find_if(self->colleagues_.cbegin(), self->colleagues_.cend(),
                                 [&](const Colleague& c) { return c.userId == id; });
    if (it != self->colleagues_.cend())
      self->setPeer(*it);
  }
  // Only now may a colleague requested earlier be in the list.
  self->openPending();
  self->setLoading(false);
}

void ColleaguesModel::openPending() {
  Navigation* nav = inputs_.navigation;
  if (!nav)
    return;
  const std::optional<QString> pending = nav->pendingColleague();
  if (!pending)
    return;
  // The request stays pending until a list contains the colleague, and each successful load tries
  // again.
  if (std::none_of(colleagues_.cbegin(), colleagues_.cend(), [&](const Colleague& c) { return c.userId == *pending; }))
    return;
  // Taken back before opening, or every later load would pull the user back to this colleague.
  nav->setPendingColleague(std::nullopt);
  select(pending);
}

// Any event wakes the list, but the thread only if the event concerns the open colleague. With own
// id "a" and "b" open, a message from "a" to "b" or from "b" to "a" gives "b" and wakes it; one
// from "c" wakes the list alone.
void ColleaguesModel::onTeamEvent(const TeamEvent& event) {
  if (listPoller_)
    listPoller_->kick();
  if (!peer_)
    return;
  std::optional<QString> other;
  if (event.kind == QLatin1String("team_read")) {
    other = event.peerId;
  } else {
    const std::optional<QString> own = ownId();
    // Without an own id or a sender the direction cannot be told, so the sender, if there is one,
    // is taken as the other side.
    if (!own || !event.senderId)
      other = event.senderId;
    else if (*event.senderId == *own)
      other = event.recipientId;
    else
      other = event.senderId;
  }
  if (other && *other == peer_->userId && threadPoller_)
    threadPoller_->kick();
}

// --- Presence and the visible list ---

QHash<QString, TeamPresence> ColleaguesModel::presenceStates() const {
  PresenceService* presence = inputs_.presence ? inputs_.presence() : nullptr;
  return presence ? presence->teamStates() : QHash<QString, TeamPresence>();
}

void ColleaguesModel::watchPresence() {
  // Otherwise a replaced service would go on triggering refreshes. The refresh at the end shows
  // the new service's states without waiting for its first change.
  disconnect(presenceWatch_);
  if (PresenceService* presence = inputs_.presence ? inputs_.presence() : nullptr)
    presenceWatch_ = connect(presence, &PresenceService::teamStatesChanged, this, &ColleaguesModel::presenceChanged);
  presenceChanged();
}

void ColleaguesModel::presenceChanged() {
  refreshList();
  // The presence is part of the peer value, which QML reads again only on this signal.
  if (peer_)
    emit peerChanged();
}

QString ColleaguesModel::presenceOf(const QString& userId) const {
  return ColleagueRules::presence(presenceStates(), userId);
}

QString ColleaguesModel::presenceLabel(const QString& presence) const {
  if (presence == QLatin1String("active"))
    return strings().get(QStringLiteral("presenceActive"));
  if (presence == QLatin1String("away"))
    return strings().get(QStringLiteral("presenceAway"));
  if (presence == QLatin1String("disconnected"))
    return strings().get(QStringLiteral("presenceDisconnected"));
  // An unknown word reads as offline, matching the neutral tone presenceTone() falls back to.
  return strings().get(QStringLiteral("presenceOffline"));
}

QString ColleaguesModel::presenceTone(const QString& presence) {
  if (presence == QLatin1String("active"))
    return QStringLiteral("success");
  if (presence == QLatin1String("away"))
    return QStringLiteral("warning");
  return QStringLiteral("text3");
}

QList<Colleague> ColleaguesModel::visible() const {
  return ColleagueRules::visible(colleagues_, search_, presenceStates(), strings().language());
}

void ColleaguesModel::refreshList() {
  // Read once, so that filter, rows and count work from the same states.
  const QHash<QString, TeamPresence> states = presenceStates();
  const Strings& s = strings();
  QList<ColleagueRow> rows;
  for (const Colleague& c : ColleagueRules::visible(colleagues_, search_, states, s.language()))
    rows.append(ColleagueRow{c, ColleagueRules::displayName(c), preview(c, s),
                             ColleagueRules::presence(states, c.userId),
                             ColleagueRules::roleLabel(c.role, s).value_or(QString())});
  list_.apply(rows);
  // Counted over all colleagues, not the filtered ones: with 3 of 8 active and a search that
  // leaves one row, the count is still 3.
  int online = 0;
  for (const Colleague& c : colleagues_)
    if (ColleagueRules::presence(states, c.userId) == QLatin1String("active"))
      ++online;
  setOnlineCount(online);
}

QString ColleaguesModel::preview(const Colleague& colleague, const Strings& strings) {
  return ColleaguePreview::of(colleague, strings);
}

std::optional<QString> ColleaguesModel::roleLabel(const std::optional<QString>& role, const Strings& strings) {
  return ColleagueRules::roleLabel(role, strings);
}

QString ColleaguesModel::listStamp(const QDateTime& date) const {
  return date.isValid() ? Display::listStamp(date, strings()) : QString();
}

// --- Mail and settings ---

void ColleaguesModel::mail() {
  if (peer_ && peer_->email && !peer_->email->isEmpty())
    ContactActions::openMail(*peer_->email);
}

bool ColleaguesModel::canMail(const QString& userId) const {
  const auto it =
      std::find_if(colleagues_.cbegin(), colleagues_.cend(), [&](const Colleague& c) { return c.userId == userId; });
  // Stricter than having an address: it must also form a mailto link, so the menu can leave out
  // one that does not.
  return it != colleagues_.cend() && it->email && ContactActions::mailto(*it->email).has_value();
}

void ColleaguesModel::mailColleague(const QString& userId) {
  const auto it =
      std::find_if(colleagues_.cbegin(), colleagues_.cend(), [&](const Colleague& c) { return c.userId == userId; });
  if (it != colleagues_.cend() && it->email && !it->email->isEmpty())
    ContactActions::openMail(*it->email);
}

void ColleaguesModel::openMicrophoneSettings() {
  if (SystemSettings* settings = SystemSettings::shared())
    settings->open(SystemSettings::Pane::microphone);
}

bool ColleaguesModel::microphoneSettingsAvailable() const {
  SystemSettings* settings = SystemSettings::shared();
  return settings && settings->canOpen(SystemSettings::Pane::microphone);
}

// --- Observable fields ---

void ColleaguesModel::setColleagues(QList<Colleague> colleagues) {
  if (colleagues == colleagues_)
    return;
  colleagues_ = std::move(colleagues);
  // The rows are rebuilt before the signal, so listeners find the list model and the online count
  // already current.
  refreshList();
  emit colleaguesChanged();
}

void ColleaguesModel::setLoading(bool on) {
  if (on == loading_)
    return;
  loading_ = on;
  emit loadingChanged();
}

void ColleaguesModel::setLoaded(bool on) {
  if (on == loaded_)
    return;
  loaded_ = on;
  emit loadedChanged();
}

void ColleaguesModel::setSearch(const QString& text) {
  if (text == search_)
    return;
  search_ = text;
  refreshList();
  emit searchChanged();
}

void ColleaguesModel::setOnlineCount(int count) {
  if (count == onlineCount_)
    return;
  onlineCount_ = count;
  emit onlineCountChanged();
}

void ColleaguesModel::setPeer(std::optional<Colleague> peer) {
  // Compares the whole record, not just the id, so a changed unread count or role of the same
  // colleague is signalled too.
  if (peer == peer_)
    return;
  peer_ = std::move(peer);
  emit peerChanged();
}

QVariantMap ColleaguesModel::peerValue() const {
  if (!peer_)
    return {};
  const Colleague& c = *peer_;
  // A missing value becomes an invalid QVariant, which QML sees as undefined rather than as an
  // empty string.
  auto text = [](const std::optional<QString>& s) { return s ? QVariant(*s) : QVariant(); };
  return {{QStringLiteral("userId"), c.userId},
          {QStringLiteral("name"), ColleagueRules::displayName(c)},
          {QStringLiteral("role"), text(c.role)},
          {QStringLiteral("roleLabel"), ColleagueRules::roleLabel(c.role, strings()).value_or(QString())},
          {QStringLiteral("email"), text(c.email)},
          {QStringLiteral("avatarUrl"), text(c.avatarUrl)},
          {QStringLiteral("unread"), c.unread && *c.unread > 0 ? *c.unread : 0},
          {QStringLiteral("presence"), presenceOf(c.userId)}};
}
