#pragma once

#include "AnalyticsInputs.h"
#include "AnalyticsRange.h"
#include "AnalyticsSection.h"
#include "BarListModel.h"
#include "Core/Api/Records/WebAnalytics.h"
#include "Core/Localization/Strings.h"
#include "EventListModel.h"
#include "KpiListModel.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Services/StopToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class Clock;
class LumoraAPI;
class Poller;

// The state of the web-analytics page: the section, period and dimensions on screen, the
// reports loaded for them (kept under report keys until a refresh or a new period), what is
// being requested and what failed, the lock after a refusal, and the live visitor count,
// polled every 30 s while a list column shows it. The reports reach the views as list models
// (AnalyticsModel+Views.cpp), which change row by row and are never reset.
//
// It does nothing until its inputs say which workspace it reads and that the plan has web
// analytics. Stopping it (or a new workspace) cancels its running requests.
class AnalyticsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("built by the page set of the signed-in session")
  // Raw values: "overview", "sources", ...; the period in days.
  Q_PROPERTY(QString section READ sectionName WRITE setSectionName NOTIFY sectionChanged)
  Q_PROPERTY(int range READ rangeDays WRITE assignRangeDays NOTIFY rangeChanged)
  Q_PROPERTY(QString sourceDimension READ sourceDimension WRITE setSourceDimension NOTIFY sourceDimensionChanged)
  Q_PROPERTY(QString pagesKind READ pagesKind WRITE setPagesKind NOTIFY pagesKindChanged)
  Q_PROPERTY(QString geoDimension READ geoDimension WRITE setGeoDimension NOTIFY geoDimensionChanged)
  // Whether a report of the period is being requested, and the overview in particular.
  Q_PROPERTY(bool loading READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool overviewLoading READ overviewLoading NOTIFY busyChanged)
  Q_PROPERTY(bool hasOverview READ hasOverview NOTIFY overviewChanged)
  // The live visitor count; hasLive is false until the first answer.
  Q_PROPERTY(bool hasLive READ hasLive NOTIFY liveChanged)
  Q_PROPERTY(qint64 live READ liveCount NOTIFY liveChanged)
  Q_PROPERTY(QString liveText READ liveText NOTIFY liveChanged)
  Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
  // The failure of the shown section (action "retry"); empty when none.
  Q_PROPERTY(Notice notice READ notice NOTIFY errorChanged)
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  // The shown report was cut short by the server.
  Q_PROPERTY(bool truncated READ truncated NOTIFY truncatedChanged)
  // The period's number of days, written for the interface language.
  Q_PROPERTY(QString rangeText READ rangeText NOTIFY rangeChanged)
  // [start, end] of the current period ending today.
  Q_PROPERTY(QStringList periodBounds READ periodBoundsList NOTIFY rangeChanged)
  // What the report views iterate.
  Q_PROPERTY(KpiListModel* kpis READ kpis CONSTANT)
  Q_PROPERTY(BarListModel* topChannels READ topChannels CONSTANT)
  Q_PROPERTY(BarListModel* topPages READ topPages CONSTANT)
  // The sources, pages and geography reports of the dimension shown.
  Q_PROPERTY(BarListModel* sourceRows READ sourceRows CONSTANT)
  Q_PROPERTY(BarListModel* pageRows READ pageRows CONSTANT)
  Q_PROPERTY(BarListModel* geoRows READ geoRows CONSTANT)
  Q_PROPERTY(BarListModel* deviceRows READ deviceRows CONSTANT)
  Q_PROPERTY(BarListModel* osRows READ osRows CONSTANT)
  Q_PROPERTY(BarListModel* browserRows READ browserRows CONSTANT)
  Q_PROPERTY(EventListModel* eventRows READ eventRows CONSTANT)

public:
  using Overview = WebAnalyticsOverview;
  using Breakdown = WebAnalyticsRows<WebAnalyticsRow>;
  using PageList = WebAnalyticsRows<WebAnalyticsPage>;
  using Events = WebAnalyticsRows<WebAnalyticsEvent>;

  explicit AnalyticsModel(QObject* parent = nullptr);
  ~AnalyticsModel() override;

  // A new workspace or API drops everything loaded and cancels what runs; the rest is taken
  // as it is. Inputs that become usable while a list column is shown load at once.
  void setInputs(AnalyticsInputs inputs);
  const AnalyticsInputs& inputs() const { return inputs_; }

  // Counted by the panes that show the section: the first starts the live count and loads,
  // the last one to go stops.
  Q_INVOKABLE void activate();
  Q_INVOKABLE void deactivate();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void refresh();
  // A different period drops every report and error and loads again.
  void setRange(AnalyticsRange range);
  Q_INVOKABLE void setRangeDays(int days);
  // Requests the reports of the shown section that are not loaded.
  void load();

  AnalyticsSection section() const { return section_; }
  void setSection(AnalyticsSection section);
  AnalyticsRange range() const { return range_; }
  // Stores the period and notifies; loads nothing, drops nothing.
  void assignRange(AnalyticsRange range);
  QString sourceDimension() const { return sourceDimension_; }
  void setSourceDimension(const QString& value);
  QString pagesKind() const { return pagesKind_; }
  void setPagesKind(const QString& value);
  QString geoDimension() const { return geoDimension_; }
  void setGeoDimension(const QString& value);

  const std::optional<Overview>& overview() const { return overview_; }
  const std::optional<Overview>& previous() const { return previous_; }
  const QHash<QString, Breakdown>& breakdowns() const { return breakdowns_; }
  const QHash<QString, PageList>& pageLists() const { return pageLists_; }
  const std::optional<Events>& events() const { return events_; }
  std::optional<qint64> live() const { return live_; }
  const QSet<QString>& loading() const { return loading_; }
  const QHash<QString, QString>& errors() const { return errors_; }
  bool locked() const { return locked_; }
  std::optional<QString> error() const;
  AnalyticsRange::Bounds periodBounds() const;

  int viewers() const { return viewers_.count(); }
  quint64 generation() const { return generation_; }
  bool polling() const { return bool(livePoller_); }

  // QML forms.
  QString sectionName() const { return section_.rawValue(); }
  void setSectionName(const QString& raw);
  int rangeDays() const { return range_.days(); }
  void assignRangeDays(int days);
  bool busy() const { return !loading_.isEmpty(); }
  bool overviewLoading() const;
  bool hasOverview() const { return overview_.has_value(); }
  bool hasLive() const { return live_.has_value(); }
  qint64 liveCount() const { return live_.value_or(0); }
  QString liveText() const;
  QString rangeText() const;
  Notice notice() const;
  QString errorText() const { return error().value_or(QString()); }
  bool truncated() const { return truncated_; }
  QStringList periodBoundsList() const;
  const Strings& strings() const { return inputs_.strings; }

  KpiListModel* kpis() const { return kpis_; }
  BarListModel* topChannels() const { return topChannels_; }
  BarListModel* topPages() const { return topPages_; }
  BarListModel* sourceRows() const { return sourceRows_; }
  BarListModel* pageRows() const { return pageRows_; }
  BarListModel* geoRows() const { return geoRows_; }
  BarListModel* deviceRows() const { return deviceRows_; }
  BarListModel* osRows() const { return osRows_; }
  BarListModel* browserRows() const { return browserRows_; }
  EventListModel* eventRows() const { return eventRows_; }

signals:
  void sectionChanged();
  void rangeChanged();
  void sourceDimensionChanged();
  void pagesKindChanged();
  void geoDimensionChanged();
  void overviewChanged();
  void previousChanged();
  void breakdownsChanged();
  void pageListsChanged();
  void eventsChanged();
  void liveChanged();
  void loadingChanged();
  void errorsChanged();
  void lockedChanged();
  void errorChanged();
  void busyChanged();
  void truncatedChanged();

private:
  template <class T>
  using Request =
      std::function<QCoro::Task<T>(LumoraAPI& api, QString workspaceId, AnalyticsRange::Bounds bounds, StopToken stop)>;
  template <class T> using Store = std::function<void(AnalyticsModel& model, T answer)>;
  template <class T> struct Fetch;
  // The keyed request runner: one request per key at a time; answers of an older generation
  // and of a stopped model are dropped.
  template <class T> void fetch(const QString& key, bool quiet, Request<T> request, Store<T> store);
  template <class T>
  static QCoro::Task<void> runFetch(QPointer<AnalyticsModel> guard, QString key, bool quiet, quint64 generation,
                                    Fetch<T> fetch, StopToken stop);
  static QCoro::Task<void> liveRound(QPointer<AnalyticsModel> guard, StopToken stop);
  void breakdown(const QString& key, const QString& section, const QString& parameter, const QString& value);

  bool ready() const;
  Clock& clock() const;
  // Drops every report and error under a new generation; `reload` then loads the section.
  void reset(bool reload);
  void cancelRunning();
  void setDimension(QString& field, const QString& value, void (AnalyticsModel::*changed)());
  void setLocked(bool locked);
  void setLive(qint64 count);
  void removeLoading(const QString& key);
  void refreshError();
  QStringList errorKeys() const;
  void loadingEdited();

  // AnalyticsModel+Views.cpp: the list models the views iterate, fed from the reports.
  void buildViews();
  void feedOverview();
  void feedSources();
  void feedPages();
  void feedGeography();
  void feedTechnology();
  void feedEvents();
  void feedAll();
  void refreshTruncated();

  AnalyticsInputs inputs_;
  std::unique_ptr<Poller> livePoller_;
  ActiveCount viewers_;
  quint64 generation_ = 0;
  StopSource running_; // the requests of the model; replaced once stopped
  AnalyticsSection section_ = AnalyticsSection::overview;
  AnalyticsRange range_ = AnalyticsRange::month;
  QString sourceDimension_ = QStringLiteral("channel");
  QString pagesKind_ = QStringLiteral("top");
  QString geoDimension_ = QStringLiteral("country");
  std::optional<Overview> overview_;
  std::optional<Overview> previous_;
  QHash<QString, Breakdown> breakdowns_;
  QHash<QString, PageList> pageLists_;
  std::optional<Events> events_;
  std::optional<qint64> live_;
  QSet<QString> loading_;
  QHash<QString, QString> errors_;
  bool locked_ = false;
  std::optional<QString> shownError_;
  bool busy_ = false;
  bool overviewBusy_ = false;
  bool truncated_ = false;
  KpiListModel* kpis_ = nullptr;
  BarListModel* topChannels_ = nullptr;
  BarListModel* topPages_ = nullptr;
  BarListModel* sourceRows_ = nullptr;
  BarListModel* pageRows_ = nullptr;
  BarListModel* geoRows_ = nullptr;
  BarListModel* deviceRows_ = nullptr;
  BarListModel* osRows_ = nullptr;
  BarListModel* browserRows_ = nullptr;
  EventListModel* eventRows_ = nullptr;
};
