#pragma once

#include "AnalyticsRange.h"
#include "AnalyticsSection.h"
#include "Core/Api/Records/WebAnalytics.h"
#include "Core/Localization/Strings.h"
#include "Services/StopToken.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariant>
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
// polled every 30 s while a list column shows it.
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
  // Reports in their record form (camelCase keys, absent numbers null); null while absent.
  Q_PROPERTY(QVariant overview READ overviewValue NOTIFY overviewChanged)
  Q_PROPERTY(QVariant previous READ previousValue NOTIFY previousChanged)
  Q_PROPERTY(QVariantMap breakdowns READ breakdownsValue NOTIFY breakdownsChanged)
  Q_PROPERTY(QVariantMap pageLists READ pageListsValue NOTIFY pageListsChanged)
  Q_PROPERTY(QVariant events READ eventsValue NOTIFY eventsChanged)
  Q_PROPERTY(QVariant live READ liveValue NOTIFY liveChanged)
  Q_PROPERTY(QStringList loading READ loadingKeys NOTIFY loadingChanged)
  Q_PROPERTY(QVariantMap errors READ errorsValue NOTIFY errorsChanged)
  Q_PROPERTY(bool locked READ locked NOTIFY lockedChanged)
  // The failure text of the shown section; empty when none.
  Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
  // [start, end] of the current period ending today.
  Q_PROPERTY(QStringList periodBounds READ periodBoundsList NOTIFY rangeChanged)

public:
  // What the application model provides.
  struct Inputs {
    LumoraAPI* api = nullptr;
    QString workspaceId;              // the open workspace; empty while none is open
    bool analyticsAllowed = false;    // the plan's web-analytics gate
    Strings strings;                  // the interface language's tables, for failure texts
    Clock* clock = nullptr;           // nullptr: the shared clock
    std::function<void()> reloadPlan; // the application model reloads the workspace plan
  };

  using Overview = WebAnalyticsOverview;
  using Breakdown = WebAnalyticsRows<WebAnalyticsRow>;
  using PageList = WebAnalyticsRows<WebAnalyticsPage>;
  using Events = WebAnalyticsRows<WebAnalyticsEvent>;

  explicit AnalyticsModel(QObject* parent = nullptr);
  ~AnalyticsModel() override;

  // A new workspace or API drops everything loaded and cancels what runs; the rest is taken
  // as it is. Inputs that become usable while a list column is shown load at once.
  void setInputs(Inputs inputs);
  const Inputs& inputs() const { return inputs_; }

  Q_INVOKABLE void appear();
  Q_INVOKABLE void disappear();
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

  int viewers() const { return viewers_; }
  quint64 generation() const { return generation_; }
  bool polling() const { return bool(livePoller_); }

  // QML forms.
  QString sectionName() const { return section_.rawValue(); }
  void setSectionName(const QString& raw);
  int rangeDays() const { return range_.days(); }
  void assignRangeDays(int days);
  QVariant overviewValue() const;
  QVariant previousValue() const;
  QVariantMap breakdownsValue() const;
  QVariantMap pageListsValue() const;
  QVariant eventsValue() const;
  QVariant liveValue() const;
  QStringList loadingKeys() const;
  QVariantMap errorsValue() const;
  QString errorText() const { return error().value_or(QString()); }
  QStringList periodBoundsList() const;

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

  Inputs inputs_;
  std::unique_ptr<Poller> livePoller_;
  int viewers_ = 0;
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
};
