/*
 * Feeds the list models shown by the views from the reports the analytics model holds.
 * buildViews() creates the lists and connects the model's change signals to the feed methods, each
 * of which rebuilds its rows from the current report, dimension and strings. Reports are looked up
 * under the same "section.dimension" keys that load() stores them with, so both sides must spell
 * the keys alike. refreshTruncated() follows the same signals and keeps one flag for the open
 * section.
 */
#include "AnalyticsModel.h"

#include "AnalyticsRows.h"

namespace {
// Keeps two cases apart for the lists: nullopt means that no report is held under the key, an
// empty list that the report came without rows. T is named at the calls because it cannot be
// deduced from a lambda passed as a std::function.
template <class T>
std::optional<QList<BarItem>> itemsOf(const QHash<QString, WebAnalyticsRows<T>>& map, const QString& key,
                                      const std::function<QList<BarItem>(const QList<T>&)>& build) {
  const auto found = map.constFind(key);
  if (found == map.constEnd())
    return std::nullopt;
  return build(found->rows.value_or(QList<T>()));
}

// A report that is not held, or that does not carry the flag, counts as complete.
template <class T> bool truncatedAt(const QHash<QString, WebAnalyticsRows<T>>& map, const QString& key) {
  const auto found = map.constFind(key);
  return found != map.constEnd() && found->truncated.value_or(false);
}

template <class T> bool truncatedIn(const std::optional<T>& report) {
  return report && report->truncated.value_or(false);
}
} // namespace

void AnalyticsModel::buildViews() {
  // The models are children of this object, which deletes them. They must exist before the
  // connections and feedAll() below, since the feeds use the pointers unchecked.
  kpis_ = new KpiListModel(this);
  topChannels_ = new BarListModel(6, this);
  topPages_ = new BarListModel(6, this);
  sourceRows_ = new BarListModel(25, this);
  pageRows_ = new BarListModel(25, this);
  geoRows_ = new BarListModel(25, this);
  deviceRows_ = new BarListModel(8, this);
  osRows_ = new BarListModel(8, this);
  browserRows_ = new BarListModel(8, this);
  eventRows_ = new EventListModel(this);

  connect(this, &AnalyticsModel::overviewChanged, this, &AnalyticsModel::feedOverview);
  connect(this, &AnalyticsModel::previousChanged, this, &AnalyticsModel::feedOverview);
  // Sources, geography and technology share the breakdowns_ map and the signal does not say which
  // key changed, so all three are fed again.
  connect(this, &AnalyticsModel::breakdownsChanged, this, [this] {
    feedSources();
    feedGeography();
    feedTechnology();
  });
  connect(this, &AnalyticsModel::sourceDimensionChanged, this, &AnalyticsModel::feedSources);
  connect(this, &AnalyticsModel::pageListsChanged, this, &AnalyticsModel::feedPages);
  connect(this, &AnalyticsModel::pagesKindChanged, this, &AnalyticsModel::feedPages);
  connect(this, &AnalyticsModel::geoDimensionChanged, this, &AnalyticsModel::feedGeography);
  connect(this, &AnalyticsModel::eventsChanged, this, &AnalyticsModel::feedEvents);
  // The section and the dimensions are in this list as well as the reports, because the flag
  // depends on what is open and can change without a new answer.
  for (auto changed :
       {&AnalyticsModel::overviewChanged, &AnalyticsModel::breakdownsChanged, &AnalyticsModel::pageListsChanged,
        &AnalyticsModel::eventsChanged, &AnalyticsModel::sectionChanged, &AnalyticsModel::sourceDimensionChanged,
        &AnalyticsModel::pagesKindChanged, &AnalyticsModel::geoDimensionChanged})
    connect(this, changed, this, &AnalyticsModel::refreshTruncated);
  // Puts the lists into their "no report yet" state at once, before a signal has fired.
  feedAll();
}

// setInputs() calls this even when the workspace stays the same: the rows contain texts made from
// the strings, so a new language has to rebuild them without a new request.
void AnalyticsModel::feedAll() {
  feedOverview();
  feedSources();
  feedPages();
  feedGeography();
  feedTechnology();
  feedEvents();
  refreshTruncated();
}

void AnalyticsModel::feedOverview() {
  const Strings& strings = inputs_.strings;
  kpis_->apply(overview_, previous_, strings);
  // Both stay nullopt until the overview is there; afterwards a report without channels or pages
  // gives an empty list instead.
  std::optional<QList<BarItem>> channels, pages;
  if (overview_) {
    channels = AnalyticsRows::topChannels(overview_->topChannels.value_or(QList<WebAnalyticsRow>()), strings);
    pages = AnalyticsRows::topPages(overview_->topPages.value_or(QList<WebAnalyticsPage>()));
  }
  topChannels_->apply(channels, false, strings);
  topPages_->apply(pages, false, strings);
}

void AnalyticsModel::feedSources() {
  // With the dimension "x" the key is "sources.x". After a switch to a dimension not yet loaded
  // the lookup finds nothing, so the list drops the old rows instead of showing them under the new
  // heading.
  const QString key = QStringLiteral("sources.") + sourceDimension_;
  const QString dimension = sourceDimension_;
  const Strings& strings = inputs_.strings;
  sourceRows_->apply(itemsOf<WebAnalyticsRow>(breakdowns_, key,
                                              [&](const QList<WebAnalyticsRow>& rows) {
                                                return AnalyticsRows::sources(rows, dimension, strings);
                                              }),
                     truncatedAt(breakdowns_, key), strings);
}

void AnalyticsModel::feedPages() {
  const QString key = QStringLiteral("pages.") + pagesKind_;
  pageRows_->apply(itemsOf<WebAnalyticsPage>(pageLists_, key, &AnalyticsRows::pages), truncatedAt(pageLists_, key),
                   inputs_.strings);
}

void AnalyticsModel::feedGeography() {
  const QString key = QStringLiteral("geo.") + geoDimension_;
  const QString dimension = geoDimension_;
  const Strings& strings = inputs_.strings;
  geoRows_->apply(itemsOf<WebAnalyticsRow>(breakdowns_, key,
                                           [&](const QList<WebAnalyticsRow>& rows) {
                                             return AnalyticsRows::geography(rows, dimension, strings);
                                           }),
                  truncatedAt(breakdowns_, key), strings);
}

// The three lists are shown together, so there is no chosen dimension here: each reads its own
// key, such as "tech.os", and fills independently of the others.
void AnalyticsModel::feedTechnology() {
  const Strings& strings = inputs_.strings;
  const std::pair<BarListModel*, const char*> lists[] = {
      {deviceRows_, "device"}, {osRows_, "os"}, {browserRows_, "browser"}};
  for (const auto& [list, name] : lists) {
    const QString dimension = QString::fromLatin1(name);
    const QString key = QStringLiteral("tech.") + dimension;
    list->apply(itemsOf<WebAnalyticsRow>(breakdowns_, key,
                                         [&](const QList<WebAnalyticsRow>& rows) {
                                           return AnalyticsRows::technology(rows, dimension, strings);
                                         }),
                truncatedAt(breakdowns_, key), strings);
  }
}

void AnalyticsModel::feedEvents() { eventRows_->apply(events_, inputs_.strings); }

void AnalyticsModel::refreshTruncated() {
  bool now = false;
  switch (section_) {
  case AnalyticsSection::overview:
    // The comparison period has no say here; only the current overview counts.
    now = truncatedIn(overview_);
    break;
  case AnalyticsSection::sources:
    now = truncatedAt(breakdowns_, QStringLiteral("sources.") + sourceDimension_);
    break;
  case AnalyticsSection::pages:
    now = truncatedAt(pageLists_, QStringLiteral("pages.") + pagesKind_);
    break;
  case AnalyticsSection::geography:
    now = truncatedAt(breakdowns_, QStringLiteral("geo.") + geoDimension_);
    break;
  case AnalyticsSection::technology:
    // One shortened list among the three is enough to set the flag.
    for (const char* d : {"device", "os", "browser"})
      now = now || truncatedAt(breakdowns_, QStringLiteral("tech.") + QLatin1String(d));
    break;
  case AnalyticsSection::events:
    now = truncatedIn(events_);
    break;
  }
  // Many signals lead here, often without effect on the flag, so views are told only of a real
  // change.
  if (now == truncated_)
    return;
  truncated_ = now;
  emit truncatedChanged();
}
