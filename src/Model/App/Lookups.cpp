/*
 * Names workspace members and adds places and devices to visitors, out of caches filled by API
 * requests on demand. memberName() answers at once from the kept list or starts loadMembers() in
 * the background, and membersVersionChanged tells views to ask again. withVisitorProfiles()
 * fetches what it lacks before it returns. wantSessionProfile() just notes an id:
 * startSessionBatch() and loadSessionProfiles() then call each other until no id is left waiting.
 */
#include "Model/App/Lookups.h"

#include "Model/App/AppModel.h"
#include "Services/Clock.h"
#include "Services/Detach.h"

#include <qcoro/qcorosignal.h>

namespace {
// A stamp still at its epoch start value gives an age of decades, so a cache that was not yet
// filled counts as stale.
double secondsSince(const QDateTime& at) { return double(at.msecsTo(Clock::shared().now())) / 1000.0; }
} // namespace

Lookups::Lookups(AppModel& app) : QObject(&app), app_(app) {}

QString Lookups::memberName(const QString& userId) {
  // Age plays no part here: a list past its 600 s still gives names until loadMembers() replaces
  // it.
  if (!members_) {
    if (app_.workspace()->isOpen() && !membersLoading_) {
      membersLoading_ = true;
      // Errors are swallowed because a drawing view cannot handle them. The flag is cleared after
      // a failure too, so the next call may start another load.
      detach(this, QStringLiteral("members"), [](QPointer<Lookups> self) -> QCoro::Task<> {
        try {
          auto load = self->loadMembers();
          co_await std::move(load);
        } catch (...) {
        }
        if (self)
          self->membersLoading_ = false;
      });
    }
    return {};
  }
  for (const WorkspaceMember& m : *members_) {
    if (m.userId != userId)
      continue;
    if (!m.profile)
      return userId;
    // An empty full name counts as none and falls through to the e-mail.
    if (m.profile->fullName && !m.profile->fullName->isEmpty())
      return *m.profile->fullName;
    if (m.profile->email)
      return *m.profile->email;
    return userId;
  }
  return {};
}

QString Lookups::assigneeName(const std::optional<QString>& assigneeId, const QString& youKey) {
  const Strings& strings = app_.preferences()->strings();
  if (!assigneeId)
    return strings.get(QStringLiteral("unassigned"));
  // Tested before memberName(), so the user's own entry has its text even while the member list is
  // not loaded.
  if (app_.session()->user() && *assigneeId == app_.session()->user()->id)
    return strings.get(youKey);
  return memberName(*assigneeId);
}

QCoro::Task<QList<WorkspaceMember>> Lookups::loadMembers() {
  if (!app_.workspace()->isOpen())
    co_return QList<WorkspaceMember>();
  // The limit is exclusive: a list 599.9 s old is returned, one of exactly 600 s is fetched again.
  if (members_ && secondsSince(membersAt_) < kMembersFresh)
    co_return QList<WorkspaceMember>(*members_);
  QPointer<Lookups> self(this);
  // A copy, because another workspace may be open by the time an await below returns.
  const QString w = app_.workspace()->id();
  if (membersFetching_ == w) {
    // One request per workspace at a time: a later caller takes the answer of the one in flight.
    auto waiting = guarded(self, qCoro(this, &Lookups::membersFetched));
    const bool fetched = co_await std::move(waiting);
    // A waiter does not get the error of the request it joined: a failure, or a workspace changed
    // meanwhile, gives it an empty list.
    if (fetched && members_ && app_.workspace()->id() == w)
      co_return QList<WorkspaceMember>(*members_);
    co_return QList<WorkspaceMember>();
  }
  // Set with no await since the check above, so two callers cannot both start a request for the
  // same workspace.
  membersFetching_ = w;
  QList<WorkspaceMember> answer;
  try {
    auto request = guarded(self, app_.api().members(w));
    answer = co_await std::move(request);
  } catch (const Cancelled&) {
    // Rethrown before any member is touched.
    throw;
  } catch (...) {
    // The marker may belong to a later request: if A's answer comes after B was opened and asked
    // for, the marker says B and must stay, or B's waiters would be told of the wrong ending.
    if (membersFetching_ == w) {
      membersFetching_.reset();
      emit membersFetched(false);
    }
    throw;
  }
  // An answer for a workspace that is no longer open still goes to the caller but is not cached,
  // so one workspace's names cannot show up in another.
  if (app_.workspace()->id() == w && app_.workspace()->isOpen()) {
    members_ = answer;
    membersAt_ = Clock::shared().now();
    ++membersVersion_;
    emit membersVersionChanged();
  }
  if (membersFetching_ == w) {
    // Cleared before the signal, so a waiter that asks again finds no request in flight.
    membersFetching_.reset();
    emit membersFetched(true);
  }
  co_return answer;
}

QCoro::Task<QList<Conversation>> Lookups::withVisitorProfiles(QList<Conversation> conversations) {
  if (!app_.workspace()->isOpen() || conversations.isEmpty())
    co_return QList<Conversation>(conversations);
  QPointer<Lookups> self(this);
  // One stamp serves the whole cache. With 50 conversations, 3 of them unknown, a stamp 100 s old
  // asks for those 3 and stays as it is; at 130 s all 50 are asked for and the stamp is renewed.
  const bool stale = secondsSince(profilesAt_) > kProfilesFresh;
  QStringList missing;
  for (const Conversation& c : conversations)
    if (stale || !profiles_.contains(c.id))
      missing.append(c.id);
  if (!missing.isEmpty()) {
    auto request = app_.api().visitorProfiles(app_.workspace()->id(), missing);
    const LumoraAPI::ProfileMap answer = co_await std::move(request);
    // The cache went away with the object, so the rows go back without profiles.
    if (!self)
      co_return QList<Conversation>(conversations);
    for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
      profiles_.insert(it.key(), it.value());
    if (stale)
      profilesAt_ = Clock::shared().now();
  }
  // Rows are written only where the profile changes them: a list that has them already (the
  // loader's copy, once merged) stays the one copy.
  for (qsizetype i = 0; i < conversations.size(); ++i) {
    const Conversation& held = conversations.at(i);
    const auto it = profiles_.constFind(held.id);
    if (it == profiles_.constEnd())
      continue;
    const VisitorProfile& p = *it;
    // A profile without device or geo data yields empty fields, and these replace what the row
    // held.
    const std::optional<QString> os = p.device ? p.device->os : std::nullopt;
    const std::optional<QString> device = p.device ? p.device->device : std::nullopt;
    const std::optional<QString> countryCode = p.geo ? p.geo->countryCode : std::nullopt;
    const std::optional<QString> country = p.geo ? p.geo->country : std::nullopt;
    const std::optional<QString> city = p.geo ? p.geo->city : std::nullopt;
    const std::optional<QString> region = p.geo ? p.geo->region : std::nullopt;
    if (held.visitorOs == os && held.visitorDevice == device && held.visitorCountryCode == countryCode &&
        held.visitorCountryName == country && held.visitorCity == city && held.visitorRegion == region)
      continue;
    // Non-const access may detach the list and copy its rows. `held` refers to the former storage,
    // so it must not be read from here on.
    Conversation& c = conversations[i];
    c.visitorOs = os;
    c.visitorDevice = device;
    c.visitorCountryCode = countryCode;
    c.visitorCountryName = country;
    c.visitorCity = city;
    c.visitorRegion = region;
  }
  co_return QList<Conversation>(conversations);
}

void Lookups::wantSessionProfile(const QString& sessionId) {
  if (sessionId.isEmpty() || sessionProfilesAsked_.contains(sessionId))
    return;
  // Noted before the pending check: an id that arrives while a batch is under way is picked up by
  // the next one.
  sessionProfilesWanted_.insert(sessionId);
  if (sessionFetchPending_)
    return;
  startSessionBatch(true);
}

// The flag covers both the pause and the request. Rows a and b drawn within 150 ms share one
// request; c, wanted while that runs, goes into a second one, started without a pause.
void Lookups::startSessionBatch(bool wait) {
  sessionFetchPending_ = true;
  detach(this, QStringLiteral("caller devices"), [wait](QPointer<Lookups> self) -> QCoro::Task<> {
    if (wait) {
      // Gathers the ids of every caller row drawn at about the same moment.
      auto pause = guarded(self, Clock::shared().sleep(kSessionBatchWait));
      co_await std::move(pause);
    }
    auto load = self->loadSessionProfiles();
    co_await std::move(load);
  });
}

QCoro::Task<void> Lookups::loadSessionProfiles() {
  const QStringList ids(sessionProfilesWanted_.begin(), sessionProfilesWanted_.end());
  // Emptied before the request, so that whatever is in the set afterwards arrived in the meantime.
  sessionProfilesWanted_.clear();
  if (!app_.workspace()->isOpen() || ids.isEmpty()) {
    sessionFetchPending_ = false;
    co_return;
  }
  QPointer<Lookups> self(this);
  auto request = guarded(self, app_.api().sessionProfiles(app_.workspace()->id(), ids));
  const LumoraAPI::ProfileMap answer = co_await std::move(request);
  for (auto it = answer.constBegin(); it != answer.constEnd(); ++it)
    sessionProfiles_.insert(it.key(), it.value());
  // Ids without a profile in the answer are marked too, otherwise their rows would ask again at
  // each drawing.
  for (const QString& id : ids)
    sessionProfilesAsked_.insert(id);
  emit sessionProfilesChanged();
  sessionFetchPending_ = false;
  if (!sessionProfilesWanted_.isEmpty())
    startSessionBatch(false);
}

void Lookups::reset() {
  // The time stamps can stay: an unset list or an unknown profile is fetched whatever its stamp
  // says.
  members_.reset();
  profiles_.clear();
  const bool had = !sessionProfiles_.isEmpty() || !sessionProfilesAsked_.isEmpty();
  sessionProfiles_.clear();
  sessionProfilesAsked_.clear();
  if (had)
    emit sessionProfilesChanged();
}
