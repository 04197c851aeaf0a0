/*
 * Loads the web analytics reports of the open section and keeps them until the period or the
 * workspace changes. Setters change the selection and call load(), which asks through fetch() only
 * for reports not yet held; runFetch() waits for the answer, stores it and emits the change
 * signals. Two guards keep late answers out: the stop token of running_, renewed by
 * cancelRunning(), and generation_, raised by reset(). loading_ and errors_ use the same keys as
 * the requests. A poller counts the live visitors beside this, while the model has viewers.
 */
#include "AnalyticsModel.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Core/Localization/AnalyticsFormat.h"
#include "Core/Localization/ErrorText.h"
#include "Services/Clock.h"
#include "Services/Detach.h"
#include "Services/Log.h"
#include "Services/Poller.h"

#include <exception>
#include <utility>

namespace {
const QString kOverview = QStringLiteral("overview");
const QString kPrevious = QStringLiteral("overview.previous");
const QString kEvents = QStringLiteral("events");
const QStringList kTechDimensions{QStringLiteral("device"), QStringLiteral("os"), QStringLiteral("browser")};
constexpr double kLiveInterval = 30;

QString sourcesKey(const QString& dimension) { return QStringLiteral("sources.") + dimension; }
QString pagesKey(const QString& kind) { return QStringLiteral("pages.") + kind; }
QString geoKey(const QString& dimension) { return QStringLiteral("geo.") + dimension; }
QString techKey(const QString& dimension) { return QStringLiteral("tech.") + dimension; }

} // namespace

// One report request: what to ask, with which facade, workspace and period, and where the
// answer goes.
template <class T> struct AnalyticsModel::Fetch {
  Request<T> request;
  Store<T> store;
  LumoraAPI* api = nullptr;
  QString workspaceId;
  AnalyticsRange::Bounds bounds;
};

AnalyticsModel::AnalyticsModel(QObject* parent) : QObject(parent) { buildViews(); }

AnalyticsModel::~AnalyticsModel() { stop(); }

// An empty workspace id counts as none. fetch() and liveRound() both check this before they ask,
// so load() may be called at any time.
bool AnalyticsModel::ready() const {
  return inputs_.api && inputs_.workspaceId && !inputs_.workspaceId->isEmpty() && inputs_.analyticsAllowed;
}

Clock& AnalyticsModel::clock() const { return inputs_.clock ? *inputs_.clock : Clock::shared(); }

void AnalyticsModel::setInputs(AnalyticsInputs inputs) {
  // Both comparisons need the old inputs and so must come before the move below.
  const bool wasReady = ready();
  const bool newWorkspace = inputs.api != inputs_.api || inputs.workspaceId != inputs_.workspaceId;
  inputs_ = std::move(inputs);
  if (newWorkspace) {
    // Nothing of the old workspace may land in this one.
    cancelRunning();
    reset(false);
    if (live_) {
      live_.reset();
      emit liveChanged();
    }
    setLocked(false);
  }
  // Needed without a new workspace too, since the strings may have changed.
  feedAll();
  // Loads only when someone is watching and there is something new to ask: another workspace, or a
  // permission that has just arrived. A mere change of strings sends no request.
  if (viewers_.active() && ready() && (newWorkspace || !wasReady)) {
    load();
    if (livePoller_)
      livePoller_->kick();
  }
}

void AnalyticsModel::activate() {
  if (!viewers_.activate())
    return;
  // The poller's callback holds a QPointer instead of this, so a round that resumes after the
  // model is gone finds null.
  QPointer<AnalyticsModel> guard(this);
  livePoller_ = std::make_unique<Poller>(
      QStringLiteral("live visitors"), [] { return kLiveInterval; },
      [guard](StopToken stop) { return liveRound(guard, stop); }, isTransport, inputs_.clock);
  livePoller_->start();
  load();
}

void AnalyticsModel::deactivate() {
  viewers_.deactivate();
  if (!viewers_.active())
    stop();
}

// Forgets all viewers at once, whatever their number, and ends polling and requests. The reports
// already held stay, so the next activate() asks only for what is missing.
void AnalyticsModel::stop() {
  viewers_ = ActiveCount();
  if (livePoller_) {
    livePoller_->stop();
    livePoller_.reset();
  }
  cancelRunning();
}

void AnalyticsModel::cancelRunning() {
  running_.requestStop();
  // A stop source that has been triggered stays so; without a new one every later request would
  // start out cancelled.
  running_ = StopSource();
  // The cancelled requests write nothing, so their keys are free again now.
  if (!loading_.isEmpty()) {
    // runFetch() returns early for a stopped request and never reaches removeLoading(). A key left
    // here would make fetch() refuse that report from then on.
    loading_.clear();
    loadingEdited();
  }
}

// Drops all reports and errors, and signals only for those that were there. Running requests are
// not cancelled here: the raised generation makes runFetch() discard their answers, which is also
// why loading_ is emptied by hand.
void AnalyticsModel::reset(bool reload) {
  ++generation_;
  if (!loading_.isEmpty()) {
    loading_.clear();
    loadingEdited();
  }
  if (!errors_.isEmpty()) {
    errors_.clear();
    emit errorsChanged();
  }
  if (overview_) {
    overview_.reset();
    emit overviewChanged();
  }
  if (previous_) {
    previous_.reset();
    emit previousChanged();
  }
  if (!breakdowns_.isEmpty()) {
    breakdowns_.clear();
    emit breakdownsChanged();
  }
  if (!pageLists_.isEmpty()) {
    pageLists_.clear();
    emit pageListsChanged();
  }
  if (events_) {
    events_.reset();
    emit eventsChanged();
  }
  refreshError();
  // Must come last, because load() skips reports that are still held.
  if (reload)
    load();
}

void AnalyticsModel::refresh() {
  reset(true);
  if (livePoller_)
    livePoller_->kick();
}

void AnalyticsModel::setRange(AnalyticsRange range) {
  if (range == range_)
    return;
  range_ = range;
  emit rangeChanged();
  reset(true);
}

void AnalyticsModel::setRangeDays(int days) {
  // A number that is no known range is ignored and the current one stays.
  if (const auto range = AnalyticsRange::fromRaw(days))
    setRange(*range);
}

// Stores the range and signals it, but unlike setRange() neither drops the reports nor loads: what
// is held, and what is under way, still belongs to the earlier period until reset() runs.
void AnalyticsModel::assignRange(AnalyticsRange range) {
  if (range == range_)
    return;
  range_ = range;
  emit rangeChanged();
}

void AnalyticsModel::assignRangeDays(int days) {
  if (const auto range = AnalyticsRange::fromRaw(days))
    assignRange(*range);
}

void AnalyticsModel::setSection(AnalyticsSection section) {
  if (section == section_)
    return;
  section_ = section;
  emit sectionChanged();
  // The visible error belongs to the open section, so it is worked out again before loading.
  // load() then retries a report that failed earlier, since a failure stores nothing.
  refreshError();
  load();
}

void AnalyticsModel::setSectionName(const QString& raw) {
  if (const auto section = AnalyticsSection::fromRaw(raw))
    setSection(*section);
}

// The common path of the three dimension setters: field is the member to change and changed its
// signal. Reports of the earlier dimension stay in their map, so switching back needs no request.
void AnalyticsModel::setDimension(QString& field, const QString& value, void (AnalyticsModel::*changed)()) {
  if (value == field)
    return;
  field = value;
  emit(this->*changed)();
  refreshError();
  load();
}

void AnalyticsModel::setSourceDimension(const QString& value) {
  setDimension(sourceDimension_, value, &AnalyticsModel::sourceDimensionChanged);
}
void AnalyticsModel::setPagesKind(const QString& value) {
  setDimension(pagesKind_, value, &AnalyticsModel::pagesKindChanged);
}
void AnalyticsModel::setGeoDimension(const QString& value) {
  setDimension(geoDimension_, value, &AnalyticsModel::geoDimensionChanged);
}

// The first argument moves the period back by that many days; 0 is the current period.
AnalyticsRange::Bounds AnalyticsModel::periodBounds() const { return range_.bounds(0, clock().now()); }

QStringList AnalyticsModel::periodBoundsList() const {
  const AnalyticsRange::Bounds b = periodBounds();
  return {b.start, b.end};
}

void AnalyticsModel::load() {
  switch (section_) {
  case AnalyticsSection::overview: {
    // The two overview requests run side by side under their own keys, so either can be missing
    // and asked for again alone.
    if (!overview_)
      fetch<Overview>(
          kOverview, false,
          [](LumoraAPI& api, QString ws, AnalyticsRange::Bounds b, StopToken stop) {
            return api.analyticsOverview(ws, b.start, b.end, stop);
          },
          [](AnalyticsModel& m, Overview answer) {
            if (m.overview_ != answer) {
              m.overview_ = std::move(answer);
              emit m.overviewChanged();
            }
          });
    if (!previous_) {
      // The equal period just before; the bounds the fetch passes are those of the current one.
      const AnalyticsRange::Bounds before = range_.bounds(range_.days(), clock().now());
      // Quiet: a failed comparison is neither logged nor shown, and the overview stands without
      // it.
      fetch<Overview>(
          kPrevious, true,
          [before](LumoraAPI& api, QString ws, AnalyticsRange::Bounds, StopToken stop) {
            return api.analyticsOverview(ws, before.start, before.end, stop);
          },
          [](AnalyticsModel& m, Overview answer) {
            if (m.previous_ != answer) {
              m.previous_ = std::move(answer);
              emit m.previousChanged();
            }
          });
    }
    break;
  }
  case AnalyticsSection::sources:
    breakdown(sourcesKey(sourceDimension_), QStringLiteral("traffic-sources"), QStringLiteral("dimension"),
              sourceDimension_);
    break;
  case AnalyticsSection::pages: {
    const QString key = pagesKey(pagesKind_);
    if (pageLists_.contains(key))
      break;
    // kind and key are copied into the lambdas because pagesKind_ may change while the request
    // runs. The answer is then still stored under the key it was asked for.
    const QString kind = pagesKind_;
    fetch<PageList>(
        key, false,
        [kind](LumoraAPI& api, QString ws, AnalyticsRange::Bounds b, StopToken stop) {
          return api.analyticsBreakdown<WebAnalyticsPage>(ws, QStringLiteral("pages"), QStringLiteral("kind"), kind,
                                                          b.start, b.end, stop);
        },
        [key](AnalyticsModel& m, PageList answer) {
          m.pageLists_.insert(key, std::move(answer));
          emit m.pageListsChanged();
        });
    break;
  }
  case AnalyticsSection::geography:
    breakdown(geoKey(geoDimension_), QStringLiteral("geography"), QStringLiteral("dimension"), geoDimension_);
    break;
  case AnalyticsSection::technology:
    // One request per dimension, each with its own key, so one failure does not hold up the other
    // two lists.
    for (const QString& dimension : kTechDimensions)
      breakdown(techKey(dimension), QStringLiteral("browsers-systems"), QStringLiteral("dimension"), dimension);
    break;
  case AnalyticsSection::events:
    if (!events_)
      fetch<Events>(
          kEvents, false,
          [](LumoraAPI& api, QString ws, AnalyticsRange::Bounds b, StopToken stop) {
            return api.analyticsEvents(ws, b.start, b.end, stop);
          },
          [](AnalyticsModel& m, Events answer) {
            if (m.events_ != answer) {
              m.events_ = std::move(answer);
              emit m.eventsChanged();
            }
          });
    break;
  }
}

void AnalyticsModel::breakdown(const QString& key, const QString& section, const QString& parameter,
                               const QString& value) {
  if (breakdowns_.contains(key))
    return;
  fetch<Breakdown>(
      key, false,
      [section, parameter, value](LumoraAPI& api, QString ws, AnalyticsRange::Bounds b, StopToken stop) {
        return api.analyticsBreakdown<WebAnalyticsRow>(ws, section, parameter, value, b.start, b.end, stop);
      },
      [key](AnalyticsModel& m, Breakdown answer) {
        m.breakdowns_.insert(key, std::move(answer));
        emit m.breakdownsChanged();
      });
}

template <class T> void AnalyticsModel::fetch(const QString& key, bool quiet, Request<T> ask, Store<T> store) {
  // A key already loading is not asked for twice, so repeated load() calls cost nothing while an
  // answer is on its way.
  if (!ready() || loading_.contains(key))
    return;
  const Fetch<T> request{std::move(ask), std::move(store), inputs_.api, inputs_.workspaceId.value_or(QString()),
                         periodBounds()};
  loading_.insert(key);
  loadingEdited();
  // A new attempt takes back the old error of this report at once instead of leaving it up until
  // the answer comes.
  if (!quiet && errors_.remove(key)) {
    emit errorsChanged();
    refreshError();
  }
  // Generation and token are those of the start; runFetch() compares them with the state it finds
  // when the answer arrives.
  const quint64 generation = generation_;
  const StopToken stop = running_.token();
  detach(this, QStringLiteral("web analytics"),
         [key, quiet, generation, request, stop](QPointer<AnalyticsModel> guard) {
           return runFetch<T>(guard, key, quiet, generation, request, stop);
         });
}

template <class T>
QCoro::Task<void> AnalyticsModel::runFetch(QPointer<AnalyticsModel> guard, QString key, bool quiet, quint64 generation,
                                           Fetch<T> fetch, StopToken stop) {
  std::optional<T> answer;
  // The exception is kept instead of handled at once, so that the stop and generation checks below
  // apply to failures as well as to answers.
  std::exception_ptr failure;
  try {
    auto task = fetch.request(*fetch.api, fetch.workspaceId, fetch.bounds, stop);
    answer.emplace(co_await std::move(task));
  } catch (...) {
    failure = std::current_exception();
  }
  // A stopped model, or one that is gone, hears nothing more of its requests.
  if (!guard || stop.stopRequested())
    co_return;
  AnalyticsModel& m = *guard;
  // An answer from before a reset() belongs to an old period. Its key must not be removed either,
  // because a newer request may hold it by now.
  if (generation != m.generation_)
    co_return;
  if (answer) {
    fetch.store(m, std::move(*answer));
    // Any report that arrives proves the access, so a lock set by an earlier 403 is lifted.
    m.setLocked(false);
  } else {
    try {
      std::rethrow_exception(failure);
    } catch (const Cancelled&) {
    } catch (const ApiError& e) {
      // A 403 is shown as the locked state instead of an error text, and the plan is asked for
      // again. For a quiet request it changes nothing.
      if (!quiet && e.status == 403) {
        m.setLocked(true);
        // The function is copied so that the posted call does not depend on inputs_, which may
        // have been replaced by then. guard and stop are checked again when it runs.
        const std::function<void()> reload = m.inputs_.reloadPlan;
        postToMain([guard, stop, reload] {
          if (guard && !stop.stopRequested() && reload)
            reload();
        });
      } else if (!quiet) {
        Log::write(QStringLiteral("[error] web analytics ") + key + QStringLiteral(": ") + errorDescription(e));
        m.errors_.insert(key, ErrorText::of(e, m.inputs_.strings));
        emit m.errorsChanged();
        m.refreshError();
      }
    } catch (const std::exception& e) {
      if (!quiet) {
        Log::write(QStringLiteral("[error] web analytics ") + key + QStringLiteral(": ") + errorDescription(e));
        m.errors_.insert(key, ErrorText::of(e, m.inputs_.strings));
        emit m.errorsChanged();
        m.refreshError();
      }
    }
  }
  // Comes after the report or the error has been set, so views never see the loading end with
  // neither in place.
  m.removeLoading(key);
}

QCoro::Task<void> AnalyticsModel::liveRound(QPointer<AnalyticsModel> guard, StopToken stop) {
  if (!guard || !guard->ready())
    co_return;
  const std::optional<QString> workspaceId = guard->inputs_.workspaceId;
  auto task = guard->inputs_.api->analyticsLiveVisitors(workspaceId.value_or(QString()), stop);
  const qint64 count = co_await std::move(task);
  // The workspace can change during the wait, and a count of the old one must not show up in the
  // new one. The generation is not compared, since the live count does not depend on the period.
  if (!guard || stop.stopRequested() || guard->inputs_.workspaceId != workspaceId)
    co_return;
  guard->setLive(count);
}

void AnalyticsModel::setLocked(bool locked) {
  if (locked == locked_)
    return;
  locked_ = locked;
  emit lockedChanged();
}

void AnalyticsModel::setLive(qint64 count) {
  // An empty live_ differs from 0, so a first count of zero is still announced.
  if (live_ == count)
    return;
  live_ = count;
  emit liveChanged();
}

void AnalyticsModel::loadingEdited() {
  emit loadingChanged();
  const bool busy = !loading_.isEmpty();
  const bool overview = loading_.contains(kOverview);
  // busyChanged covers two flags. If "overview" finishes while "overview.previous" still runs,
  // busy_ stays true but overviewBusy_ turns false, and the signal is sent.
  if (busy != busy_ || overview != overviewBusy_) {
    busy_ = busy;
    overviewBusy_ = overview;
    emit busyChanged();
  }
}

bool AnalyticsModel::overviewLoading() const { return loading_.contains(kOverview); }

void AnalyticsModel::removeLoading(const QString& key) {
  if (loading_.remove(key))
    loadingEdited();
}

// The keys whose errors the open section may show. kPrevious is left out because quiet requests
// record no error.
QStringList AnalyticsModel::errorKeys() const {
  switch (section_) {
  case AnalyticsSection::overview:
    return {kOverview};
  case AnalyticsSection::sources:
    return {sourcesKey(sourceDimension_)};
  case AnalyticsSection::pages:
    return {pagesKey(pagesKind_)};
  case AnalyticsSection::geography:
    return {geoKey(geoDimension_)};
  case AnalyticsSection::technology:
    return {techKey(kTechDimensions[0]), techKey(kTechDimensions[1]), techKey(kTechDimensions[2])};
  case AnalyticsSection::events:
    return {kEvents};
  }
  return {};
}

// The first key with an error wins, so with several failed technology lists one message is shown,
// in the order device, os, browser.
std::optional<QString> AnalyticsModel::error() const {
  for (const QString& key : errorKeys()) {
    const auto found = errors_.constFind(key);
    if (found != errors_.constEnd())
      return found.value();
  }
  return std::nullopt;
}

// errors_ can change for a report that is not on view, so the signal is sent only when the visible
// message differs from the last one.
void AnalyticsModel::refreshError() {
  const std::optional<QString> now = error();
  if (now == shownError_)
    return;
  shownError_ = now;
  emit errorChanged();
}

// Empty until the first count has arrived, which keeps "not known yet" apart from a count of zero.
QString AnalyticsModel::liveText() const { return live_ ? AnalyticsFormat::count(*live_, inputs_.strings) : QString(); }

QString AnalyticsModel::rangeText() const { return AnalyticsFormat::count(range_.days(), inputs_.strings); }

Notice AnalyticsModel::notice() const {
  const std::optional<QString> message = error();
  return message ? Notice::error(*message, QStringLiteral("retry")) : Notice();
}
