/*
 * Gathers the people and departments a call can be transferred to and passes the chosen one to the
 * call. load() starts run() once for each call set; run() fetches members, presence and
 * departments, then filters and sorts them into the lists the views read. The raw members and
 * presence are kept, so a language change can sort the people again without fetching. submit()
 * looks up the target's name in those lists, so a name can be found only after a load.
 */
#include "CallTransferChoices.h"

#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/Digits.h"
#include "Model/App/Lookups.h"
#include "Model/Calls/LiveCall.h"
#include "Services/Detach.h"

#include <QCollator>
#include <QHash>
#include <QVariantMap>

#include <algorithm>

namespace {
// Each part's failure gives an absent result and nothing else.
template <typename T> QCoro::Task<std::optional<T>> quietly(QCoro::Task<T> task) {
  // Awaiting inside the try turns a failed fetch into an absent value, so one failure doesn't cost
  // run() the other two results; run() puts an empty list in its place.
  try {
    T value = co_await std::move(task);
    co_return std::optional<T>(std::move(value));
  } catch (...) {
    co_return std::nullopt;
  }
}
} // namespace

CallTransferChoices::CallTransferChoices(QObject* parent) : QObject(parent) {}

// run() passes a token of this source to its requests, so closing the chooser asks those under way
// to stop.
CallTransferChoices::~CallTransferChoices() { stop_.requestStop(); }

const QStringList& CallTransferChoices::assignable() {
  static const QStringList roles{QStringLiteral("owner"), QStringLiteral("admin"), QStringLiteral("agent"),
                                 QStringLiteral("support_agent"), QStringLiteral("team_lead")};
  return roles;
}

// Lets load() run again for the new call but fetches nothing itself; the lists already held stay
// until a later run() replaces them.
void CallTransferChoices::setCall(LiveCall* call) {
  if (call_ == call)
    return;
  call_ = call;
  started_ = false;
  emit callChanged();
}

// Serves as the sort order and as the index into the keys of statusText(), so the two must change
// together. A status not named here counts as offline.
int CallTransferChoices::rank(const QString& status) {
  if (status == QLatin1String("available"))
    return 0;
  if (status == QLatin1String("busy"))
    return 1;
  if (status == QLatin1String("away"))
    return 2;
  return 3;
}

// Joins members with their presence and sorts by status, then by name: an available Zoe comes
// before a busy Adam, and two available people follow the alphabet of the language.
QList<CallTransferChoices::Person> CallTransferChoices::candidates(const QList<WorkspaceMember>& members,
                                                                   const QList<CallAgentPresence>& presence,
                                                                   const std::optional<QString>& selfId,
                                                                   Language language) {
  QHash<QString, CallAgentPresence> byUser;
  // With several entries for one user, the first one wins.
  for (const CallAgentPresence& p : presence)
    if (!byUser.contains(p.userId))
      byUser.insert(p.userId, p);
  QList<Person> people;
  for (const WorkspaceMember& m : members) {
    if (m.suspendedAt)
      continue;
    if (selfId && m.userId == *selfId)
      continue;
    // A member without a role is kept; only a known role outside the list is dropped.
    if (m.role && !assignable().contains(*m.role))
      continue;
    // The defaults stand for a member without a presence entry. An entry without a status leaves
    // "offline" but still sets the number of calls.
    Person p{m.userId, m.displayName(), QStringLiteral("offline"), 0};
    const auto it = byUser.constFind(m.userId);
    if (it != byUser.constEnd()) {
      if (it->status)
        p.status = *it->status;
      p.calls = it->activeCallCount.value_or(0);
    }
    people << p;
  }
  // Compares names by the language's own rules, not by character codes; the stable sort leaves
  // equal names in the members' order.
  QCollator collator(language.locale());
  std::stable_sort(people.begin(), people.end(), [&](const Person& a, const Person& b) {
    const int ra = rank(a.status), rb = rank(b.status);
    if (ra != rb)
      return ra < rb;
    return collator.compare(a.name, b.name) < 0;
  });
  return people;
}

QList<CallDepartment> CallTransferChoices::offered(const QList<CallDepartment>& departments, const QString& channel) {
  QList<CallDepartment> out;
  const bool video = channel == QLatin1String("video");
  for (const CallDepartment& d : departments) {
    if (d.enabled == false)
      continue;
    // The department's own switch and that of the call's channel both count. Every channel other
    // than exactly "video" is checked against the voice switch.
    if ((video ? d.ccVideoEnabled : d.ccVoiceEnabled) == false)
      continue;
    out << d;
  }
  return out;
}

QString CallTransferChoices::statusText(const Person& person, const Strings& strings) {
  static const char* keys[] = {"callAgentAvailable", "callAgentBusy", "callAgentAway", "callAgentOffline"};
  QString text = strings.get(QString::fromLatin1(keys[rank(person.status)]));
  // The number is added only above 0, so a person with two calls gets " · 2" after the status and
  // an idle one just the status.
  if (person.calls > 0)
    text += QStringLiteral(" \u00B7 ") + Digits::localize(QString::number(person.calls), strings.language());
  return text;
}

// A department that is unlisted or has no name gets the general departments label, while an
// unknown person gives an empty string.
QString CallTransferChoices::targetName(bool toDepartment, const QString& id, const QList<CallDepartment>& departments,
                                        const QList<Person>& people, const Strings& strings) {
  if (toDepartment) {
    for (const CallDepartment& d : departments)
      if (d.id == id)
        return d.name ? *d.name : strings.get(QStringLiteral("callTransferDepartments"));
    return strings.get(QStringLiteral("callTransferDepartments"));
  }
  for (const Person& p : people)
    if (p.id == id)
      return p.name;
  return QString();
}

QVariantList CallTransferChoices::peopleList() const {
  QVariantList out;
  const Strings s = strings();
  for (const Person& p : people_)
    out << QVariantMap{{QStringLiteral("id"), p.id},
                       {QStringLiteral("name"), p.name},
                       {QStringLiteral("status"), p.status},
                       {QStringLiteral("calls"), p.calls},
                       {QStringLiteral("rank"), rank(p.status)},
                       {QStringLiteral("statusText"), statusText(p, s)}};
  return out;
}

QVariantList CallTransferChoices::departmentList() const {
  QVariantList out;
  // A nameless department is listed as a dash here, unlike in targetName(), which uses a label.
  for (const CallDepartment& d : departments_)
    out << QVariantMap{{QStringLiteral("id"), d.id},
                       {QStringLiteral("name"), d.name ? *d.name : QStringLiteral("\u2014")}};
  return out;
}

void CallTransferChoices::load() {
  // Repeated calls do nothing until setCall() brings a different call.
  if (started_ || !call_)
    return;
  started_ = true;
  stop_.requestStop();
  // A stopped source can't be used again, so the new run needs a fresh one for its token.
  stop_ = StopSource();
  detach(this, QStringLiteral("call transfer"),
         [stop = stop_.token()](QPointer<CallTransferChoices> self) { return self->run(stop); });
}

QCoro::Task<void> CallTransferChoices::run(StopToken stop) {
  // Workspace, user and channel are read before the first co_await, because call_ may change or go
  // away while the requests run.
  const CallInputs in = call_->inputs();
  const std::optional<QString> workspace = in.workspaceId ? in.workspaceId() : std::nullopt;
  if (!workspace || !in.api) {
    // With nowhere to ask, loading still ends and is signalled, so a waiting view isn't left
    // waiting; the lists stay as they were.
    loading_ = false;
    emit loaded();
    co_return;
  }
  std::optional<QString> selfId;
  if (in.user)
    if (const auto user = in.user())
      selfId = user->id;
  const QString channel = call_ ? call_->channel() : QString();
  QPointer<CallTransferChoices> self(this);
  QPointer<Lookups> lookups = in.lookups;
  // All three start here and run side by side.
  auto members = lookups ? quietly(lookups->loadMembers()) : quietly(in.api->members(*workspace, stop));
  auto presence = quietly(in.api->callAgentPresence(*workspace, stop));
  auto departments = quietly(in.api->callDepartments(*workspace, stop));
  // Awaited one after another, but as all three are already running, the wait is about that of the
  // slowest and not the sum.
  auto gotMembers = guarded(self, std::move(members));
  const auto memberList = co_await std::move(gotMembers);
  auto gotPresence = guarded(self, std::move(presence));
  const auto presenceList = co_await std::move(gotPresence);
  auto gotDepartments = guarded(self, std::move(departments));
  const auto departmentList = co_await std::move(gotDepartments);
  // Nothing is stored until all three have ended, so views never see new members beside old
  // presence. The people come last, as they are built from the fields set before them.
  departments_ = offered(departmentList.value_or(QList<CallDepartment>()), channel);
  members_ = memberList.value_or(QList<WorkspaceMember>());
  presence_ = presenceList.value_or(QList<CallAgentPresence>());
  selfId_ = selfId;
  people_ = candidates(members_, presence_, selfId_, strings().language());
  loading_ = false;
  emit loaded();
  emit peopleChanged();
}

void CallTransferChoices::setLanguage(const QString& language) {
  if (language == language_)
    return;
  language_ = language;
  emit languageChanged();
  // While loading, only the language is noted; run() sorts with it when it finishes.
  if (loading_)
    return;
  people_ = candidates(members_, presence_, selfId_, strings().language());
  emit peopleChanged();
}

// Does nothing while a transfer is under way or when the chosen kind has no id. The call gets
// exactly one target, with the other id empty, even if the view still holds both.
void CallTransferChoices::submit(bool toDepartment, const QString& agentId, const QString& departmentId,
                                 const QString& reason) {
  if (!call_ || call_->transferring())
    return;
  const QString id = toDepartment ? departmentId : agentId;
  if (id.isEmpty())
    return;
  const QString name = targetName(toDepartment, id, departments_, people_, strings());
  call_->requestTransfer(toDepartment ? QString() : agentId, toDepartment ? departmentId : QString(), name,
                         reason.trimmed());
}

// The language set on this object wins; if it isn't a known code, the call's texts are used, and
// default ones when there are none.
Strings CallTransferChoices::strings() const {
  if (const auto language = Language::fromRaw(language_))
    return Strings(*language);
  return call_ && call_->inputs().strings ? call_->inputs().strings() : Strings();
}
