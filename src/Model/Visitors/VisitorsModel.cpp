/*
 * Keeps the list of live visitors up to date while the model is active, and derives the filtered
 * rows, country choices and counts from it. A poll runs load(), whose answer goes through
 * applyAnswer() to setVisitors() and on to updateDerived(); the filter setters end in
 * updateDerived() too. Setters signal only a real change, so an identical answer costs no rebuild.
 * Inputs must be set before activate(), because start() reads the workspace, the event source and
 * the callbacks from them. Answers are checked against the current workspace after each wait.
 */
#include "Model/Visitors/VisitorsModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Inbox/Display.h"
#include "Model/Common/Changed.h"
#include "Model/Common/TextMatch.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Text.h"

#include <QCollator>
#include <QSet>

#include <algorithm>
#include <numeric>

namespace {
// A task that is already finished, for a poll that fires after the model is gone.
QCoro::Task<void> nothing() { co_return; }
} // namespace

VisitorsModel::VisitorsModel(QObject* parent)
    : QObject(parent), now_(Clock::shared().now()), visibleList_(this), countryList_(this), historyList_(this),
      map_(*this) {
  // Handed over here because setNow() skips a time equal to now_, and the lists would start
  // without one.
  visibleList_.setNow(now_);
  historyList_.setNow(now_);
}

// Starts and clears nothing by itself; start() compares the workspaces and resets when they
// differ.
void VisitorsModel::setInputs(VisitorsInputs inputs) {
  inputs_ = std::move(inputs);
  visibleList_.setStrings(inputs_.strings);
  historyList_.setStrings(inputs_.strings);
}

VisitorsModel::~VisitorsModel() {
  // Ends the history and chat requests, which run on life_'s token; the poller's own request is
  // ended by stop().
  life_.requestStop();
  stop();
}

// --- Lifecycle ---

void VisitorsModel::activate() {
  if (panes_.activate())
    start();
}

void VisitorsModel::deactivate() {
  if (panes_.deactivate())
    halt();
}

void VisitorsModel::stop() {
  // Forgets the activations counted so far, so the model halts however many panes are still open.
  panes_ = ActiveCount();
  halt();
}

void VisitorsModel::start() {
  if (poller_)
    return;
  const std::optional<QString> ws = workspaceNow();
  // Only another workspace clears the state. Coming back to the page in the same one shows the
  // previous visitors and filters at once, until the first answer.
  if (ws != workspaceId_)
    reset();
  workspaceId_ = ws;
  QPointer<VisitorsModel> self(this);
  poller_ = std::make_unique<Poller>(
      QStringLiteral("visitors"), [] { return kInterval; },
      [self](StopToken stop) -> QCoro::Task<void> { return self ? self->load(stop) : nothing(); }, isTransport);
  poller_->start();
  map_.start();
  if (inputs_.wantVisitors)
    inputs_.wantVisitors(true);
  // The event's content is not used: it only brings the next poll forward, so the list has a
  // single source.
  if (inputs_.visitorEvents)
    events_ = inputs_.visitorEvents->subscribe([self](const JSONValue&) {
      if (self && self->poller_)
        self->poller_->kick();
    });
  emit activeChanged();
}

void VisitorsModel::halt() {
  // Read before the teardown, so the callback and the signal go out only if the model was running;
  // the destructor also gets here after an earlier halt.
  const bool wasRunning = active();
  if (poller_) {
    poller_->stop();
    poller_.reset();
  }
  map_.stop();
  events_.reset();
  if (wasRunning) {
    if (inputs_.wantVisitors)
      inputs_.wantVisitors(false);
    emit activeChanged();
  }
}

void VisitorsModel::refresh() {
  if (poller_)
    poller_->kick();
  map_.kick();
}

void VisitorsModel::reset() {
  setVisitors({});
  setLoading(true);
  setHasError(false);
  setSearch(QString());
  setOnlineOnly(false);
  setChatOnly(false);
  setCountry(std::nullopt);
  // Also outdates a history request of the workspace being left.
  closeDetail();
  map_.reset();
}

// Without an API there is no workspace either, so this one check guards both before a request.
std::optional<QString> VisitorsModel::workspaceNow() const { return inputs_.api ? inputs_.workspaceId : std::nullopt; }

// Takes the workspace noted before a wait. It must match the inputs of now and, when the
// application gave isCurrent, pass that check as well.
bool VisitorsModel::stillCurrent(const std::optional<QString>& workspaceId) const {
  if (!workspaceId || workspaceNow() != workspaceId)
    return false;
  return !inputs_.isCurrent || inputs_.isCurrent(*workspaceId);
}

QCoro::Task<void> VisitorsModel::load(StopToken stop) {
  const std::optional<QString> ws = workspaceNow();
  if (!ws)
    co_return;
  QPointer<VisitorsModel> self(this);
  QList<LiveVisitor> answer;
  try {
    auto request = guarded(self, inputs_.api->liveVisitors(*ws, includeOffline_, stop));
    answer = co_await std::move(request);
  } catch (const Cancelled&) {
    // A cancelled request is not a failure to show, so it skips the error state below.
    throw;
  } catch (const std::exception&) {
    // A failure of a workspace left meanwhile is not this list's.
    if (self && !stop.stopRequested() && visitors_.isEmpty() && stillCurrent(ws)) {
      setLoading(false);
      setHasError(true);
    }
    // Passed on in every case, so the poller learns of the failure. With visitors on screen the
    // error state is not set, and they stay.
    throw;
  }
  if (stop.stopRequested() || !stillCurrent(ws))
    co_return;
  applyAnswer(std::move(answer));
}

void VisitorsModel::applyAnswer(QList<LiveVisitor> answer) {
  // Newest activity first, undated last, ties in the server's order; the records move once.
  QList<int> order(answer.size());
  std::iota(order.begin(), order.end(), 0);
  // Indices are sorted, not records. Times 10:00, none, 10:05, 10:00 give the order 2, 0, 3, 1.
  std::stable_sort(order.begin(), order.end(), [&answer](int x, int y) {
    const std::optional<QDateTime>& a = answer.at(x).lastActivityAt;
    const std::optional<QDateTime>& b = answer.at(y).lastActivityAt;
    // Two undated visitors compare as equal, which the sort needs for a consistent order.
    if (!a || !b)
      return a.has_value() && !b.has_value();
    return *a > *b;
  });
  QList<LiveVisitor> sorted;
  sorted.reserve(answer.size());
  for (int i : std::as_const(order))
    sorted.append(std::move(answer[i]));
  // Set before the visitors, so the new rows get their ages from the new time.
  setNow(Clock::shared().now());
  setVisitors(std::move(sorted));
  setLoading(false);
  setHasError(false);
  // The detail follows the fresh record. A visitor missing from the answer keeps the last known
  // one, so the detail stays open.
  if (selectedId_)
    for (const LiveVisitor& v : visitors_)
      if (v.id == *selectedId_) {
        setSelected(v);
        break;
      }
  if (inputs_.reportOnline)
    inputs_.reportOnline(counts_.online);
}

// --- Filters and counts ---

bool VisitorsModel::passes(const LiveVisitor& v, const TextMatch& query) const {
  if (!query.isEmpty()) {
    // The displayed name is searched too, so an anonymous visitor is found by the code or place in
    // it.
    const bool found = query.in(v.currentPage) || (v.geo && (query.in(v.geo->country) || query.in(v.geo->city))) ||
                       query.in(v.browser) ||
                       (v.contact && (query.in(v.contact->name) || query.in(v.contact->email))) ||
                       query.in(VisitorText::name(v, inputs_.strings));
    if (!found)
      return false;
  }
  if (onlineOnly_ && VisitorText::status(v) != QLatin1String("online"))
    return false;
  if (chatOnly_ && !v.conversation)
    return false;
  // A visitor without a known country never passes a chosen one.
  if (country_ && !(v.geo && v.geo->countryCode == *country_))
    return false;
  return true;
}

QList<LiveVisitor> VisitorsModel::visible() const {
  // Spaces and tabs only: a line break in the search text stays part of it.
  const TextMatch query(Text::trimSpacesAndTabs(search_), inputs_.strings.language());
  QList<LiveVisitor> out;
  for (const LiveVisitor& v : visitors_)
    if (passes(v, query))
      out.append(v);
  return out;
}

QList<VisitorCountry> VisitorsModel::countries() const {
  QList<VisitorCountry> out;
  QSet<QString> seen;
  // Goes over all visitors, not the filtered ones, so choosing a country does not remove the
  // others from the choices. The first visitor with a code, the most recently active, supplies the
  // name.
  for (const LiveVisitor& v : visitors_) {
    if (!v.geo || !v.geo->countryCode || v.geo->countryCode->isEmpty() || seen.contains(*v.geo->countryCode))
      continue;
    const QString& code = *v.geo->countryCode;
    seen.insert(code);
    const QString name = v.geo->country && !v.geo->country->isEmpty() ? *v.geo->country : code;
    out.append(VisitorCountry{code, name, v.geo->country.value_or(QString())});
  }
  // The chosen country stays a choice after its last visitor leaves; otherwise the filter would be
  // active with no entry to show it.
  if (country_ && !seen.contains(*country_))
    out.append(VisitorCountry{*country_, *country_, *country_});
  QCollator collator(TextMatch::localeOf(inputs_.strings.language()));
  std::stable_sort(out.begin(), out.end(), [&collator](const VisitorCountry& a, const VisitorCountry& b) {
    return collator.compare(a.sortKey, b.sortKey) < 0;
  });
  return out;
}

void VisitorsModel::updateDerived() {
  Counts counts;
  QSet<QString> codes;
  QSet<QString> pages;
  for (const LiveVisitor& v : visitors_) {
    const QString status = VisitorText::status(v);
    // Each comparison adds 0 or 1: one online, one idle and one offline visitor give online 1 and
    // active 2. Filters do not affect the counts.
    counts.online += status == QLatin1String("online");
    counts.active += status != QLatin1String("offline");
    if (v.geo && v.geo->countryCode && !v.geo->countryCode->isEmpty())
      codes.insert(*v.geo->countryCode);
    if (v.currentPage && !v.currentPage->isEmpty())
      pages.insert(*v.currentPage);
  }
  counts.countries = int(codes.size());
  counts.pages = int(pages.size());
  if (assignChanged(counts_, counts))
    emit countsChanged();
  visibleList_.apply(visible());
  countryList_.apply(countries());
  countryList_.setChosen(country_);
  map_.follow();
}

void VisitorsModel::setIncludeOffline(bool on) {
  if (!assignChanged(includeOffline_, on))
    return;
  emit includeOfflineChanged();
  // Offline visitors are left out by the backend, not by a filter here, so a new answer is needed.
  // Without a poller the next start asks with the new value.
  if (poller_)
    poller_->kick();
}

void VisitorsModel::setSearch(const QString& text) {
  if (assignChanged(search_, text)) {
    emit searchChanged();
    updateDerived();
  }
}

void VisitorsModel::setOnlineOnly(bool on) {
  if (assignChanged(onlineOnly_, on)) {
    emit onlineOnlyChanged();
    updateDerived();
  }
}

void VisitorsModel::setChatOnly(bool on) {
  if (assignChanged(chatOnly_, on)) {
    emit chatOnlyChanged();
    updateDerived();
  }
}

void VisitorsModel::setCountry(std::optional<QString> code) {
  if (assignChanged(country_, std::move(code))) {
    emit countryChanged();
    updateDerived();
  }
}

void VisitorsModel::setCountryText(const QString& code) {
  // An empty text means no country filter.
  setCountry(code.isEmpty() ? std::nullopt : std::optional<QString>(code));
}

void VisitorsModel::setVisitors(QList<LiveVisitor> visitors) {
  if (assignChanged(visitors_, std::move(visitors))) {
    emit visitorsChanged();
    updateDerived();
  }
}

void VisitorsModel::setLoading(bool on) {
  if (assignChanged(loading_, on))
    emit loadingChanged();
}

void VisitorsModel::setHasError(bool on) {
  if (assignChanged(hasError_, on))
    emit errorChanged();
}

void VisitorsModel::setNow(const QDateTime& now) {
  if (!assignChanged(now_, now))
    return;
  // Both lists get the time before nowChanged, so its slots find rows with the new ages.
  visibleList_.setNow(now_);
  historyList_.setNow(now_);
  emit nowChanged();
  if (selected_)
    emit selectedChanged(); // its age text moved
}
