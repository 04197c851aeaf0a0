#pragma once

#include "Core/Api/JSONValue.h"
#include "Core/Api/Records/LiveVisitor.h"
#include "Model/Common/ActiveCount.h"
#include "Model/Common/Notice.h"
#include "Model/Common/TextMatch.h"
#include "Model/Visitors/VisitorLists.h"
#include "Model/Visitors/VisitorMapState.h"
#include "Model/Visitors/VisitorMapTypes.h"
#include "Model/Visitors/VisitorText.h"
#include "Model/Visitors/VisitorsInputs.h"
#include "Services/Poller.h"
#include "Services/Signal.h"
#include "Services/StopToken.h"

#include <QDateTime>
#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

// The people on the workspace's website now: the list polled every 5 s (sooner after a
// realtime visitor event) with its filters, counts and countries, the map's pins polled
// every 10 s, the selected visitor with the page journey, and starting a chat that opens in
// the inbox. One per signed-in session; it runs while at least one of its panes shows it. Inert until its inputs are
// set; a start in another workspace forgets the previous one's data. Main thread only.
class VisitorsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Built by the shell for each signed-in session")
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)
  Q_PROPERTY(VisitorListModel* visible READ visibleList CONSTANT)
  Q_PROPERTY(int total READ total NOTIFY visitorsChanged)
  Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
  // The list could not load and nothing is shown: the list pane offers a retry.
  Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
  Q_PROPERTY(QDateTime now READ now NOTIFY nowChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(bool onlineOnly READ onlineOnly WRITE setOnlineOnly NOTIFY onlineOnlyChanged)
  Q_PROPERTY(bool chatOnly READ chatOnly WRITE setChatOnly NOTIFY chatOnlyChanged)
  Q_PROPERTY(QString country READ countryText WRITE setCountryText NOTIFY countryChanged)
  Q_PROPERTY(bool includeOffline READ includeOffline WRITE setIncludeOffline NOTIFY includeOfflineChanged)
  Q_PROPERTY(VisitorCountryListModel* countries READ countryList CONSTANT)
  Q_PROPERTY(int onlineCount READ onlineCount NOTIFY countsChanged)
  Q_PROPERTY(int activeCount READ activeCount NOTIFY countsChanged)
  Q_PROPERTY(int countryCount READ countryCount NOTIFY countsChanged)
  Q_PROPERTY(int pageCount READ pageCount NOTIFY countsChanged)
  Q_PROPERTY(QString selectedId READ selectedIdText WRITE setSelectedIdText NOTIFY selectedIdChanged)
  Q_PROPERTY(QVariant selected READ selectedValue NOTIFY selectedChanged)
  Q_PROPERTY(VisitStepListModel* history READ historyList CONSTANT)
  Q_PROPERTY(bool historyLoaded READ historyLoaded NOTIFY historyChanged)
  Q_PROPERTY(bool historyLoading READ historyLoading NOTIFY historyLoadingChanged)
  Q_PROPERTY(bool chatBusy READ chatBusy NOTIFY chatBusyChanged)
  Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)
  Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)
  Q_PROPERTY(QVariant reveal READ revealValue NOTIFY revealChanged)
  Q_PROPERTY(VisitorMapState* map READ map CONSTANT)

public:
  static constexpr double kInterval = 5;
  static constexpr double kMapInterval = VisitorMapState::kInterval;

  explicit VisitorsModel(QObject* parent = nullptr);
  ~VisitorsModel() override;

  // What the model works with. Copied session ids go to the inputs' clipboard; without one
  // nothing is copied and nothing claims it was.
  void setInputs(VisitorsInputs inputs);
  const VisitorsInputs& inputs() const { return inputs_; }

  // --- Lifecycle ---
  // Running: its pollers and its realtime subscription.
  bool active() const { return bool(poller_); }
  // A pane came on screen: the first one starts the model.
  Q_INVOKABLE void activate();
  // A pane left the screen: the last one stops the model, which keeps its data.
  Q_INVOKABLE void deactivate();
  // Stops at once whatever the panes (the session's models end).
  Q_INVOKABLE void stop();
  // Both pollers run at once (those that exist).
  Q_INVOKABLE void refresh();

  // --- The list ---
  const QList<LiveVisitor>& visitors() const { return visitors_; }
  // What a load does with its answer: newest activity first, stored, and everything shown
  // from it updated.
  void applyAnswer(QList<LiveVisitor> answer);
  int total() const { return int(visitors_.size()); }
  QList<LiveVisitor> visible() const;
  bool loading() const { return loading_; }
  bool hasError() const { return hasError_; }
  const QDateTime& now() const { return now_; }

  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  bool onlineOnly() const { return onlineOnly_; }
  void setOnlineOnly(bool on);
  bool chatOnly() const { return chatOnly_; }
  void setChatOnly(bool on);
  const std::optional<QString>& country() const { return country_; }
  void setCountry(std::optional<QString> code);
  QString countryText() const { return country_.value_or(QString()); }
  void setCountryText(const QString& code);
  bool includeOffline() const { return includeOffline_; }
  // A change asks for the list again at once.
  Q_INVOKABLE void setIncludeOffline(bool on);

  QList<VisitorCountry> countries() const;
  int onlineCount() const { return counts_.online; }
  int activeCount() const { return counts_.active; }
  int countryCount() const { return counts_.countries; }
  int pageCount() const { return counts_.pages; }

  // --- Selection, journey, chat ---
  // Selects a listed visitor: its journey loads and the map flies to it.
  Q_INVOKABLE void select(const QString& id);
  // A pin was clicked: filters that hide the visitor are cleared, the list scrolls to it.
  Q_INVOKABLE void selectFromMap(const QString& id);
  Q_INVOKABLE void closeDetail();
  const std::optional<QString>& selectedId() const { return selectedId_; }
  QString selectedIdText() const { return selectedId_.value_or(QString()); }
  // Only the id: nothing loads (the views' binding).
  void setSelectedIdText(const QString& id);
  const std::optional<LiveVisitor>& selected() const { return selected_; }
  QVariant selectedValue() const;
  const std::optional<QList<VisitStep>>& history() const { return history_; }
  bool historyLoaded() const { return history_.has_value(); }
  bool historyLoading() const { return historyLoading_; }

  // Opens the visitor's conversation in the inbox, starting one when it has none.
  Q_INVOKABLE void chatWith(const QString& id);
  void chat(const LiveVisitor& visitor);
  QCoro::Task<void> runChat(LiveVisitor visitor);
  bool chatBusy() const { return chatBusy_; }
  // A chat that could not be started, until it is closed.
  const Notice& notice() const { return notice_; }
  Q_INVOKABLE void clearNotice();
  // The visitor's session id to the clipboard (the selected one without an id).
  Q_INVOKABLE void copySession(const QString& id = QString());
  bool copied() const { return copied_; }

  // --- Map ---
  VisitorMapState* map() { return &map_; }
  const VisitorMapState* map() const { return &map_; }
  const std::optional<VisitorReveal>& reveal() const { return reveal_; }
  QVariant revealValue() const { return reveal_ ? QVariant(reveal_->toMap()) : QVariant(); }
  // The workspace the inputs name, none without an API.
  std::optional<QString> workspaceNow() const;
  // Whether an answer asked under `workspaceId` still belongs to the open workspace.
  bool stillCurrent(const std::optional<QString>& workspaceId) const;

  VisitorListModel* visibleList() { return &visibleList_; }
  VisitorCountryListModel* countryList() { return &countryList_; }
  VisitStepListModel* historyList() { return &historyList_; }

Q_SIGNALS:
  void activeChanged();
  void visitorsChanged();
  void loadingChanged();
  void errorChanged();
  void nowChanged();
  void searchChanged();
  void onlineOnlyChanged();
  void chatOnlyChanged();
  void countryChanged();
  void includeOfflineChanged();
  void countsChanged();
  void selectedIdChanged();
  void selectedChanged();
  void historyChanged();
  void historyLoadingChanged();
  void chatBusyChanged();
  void noticeChanged();
  void copiedChanged();
  void revealChanged();

private:
  struct Counts {
    int online = 0;
    int active = 0;
    int countries = 0;
    int pages = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
  };

  // VisitorsModel.cpp
  void start();
  void halt();
  void reset();
  QCoro::Task<void> load(StopToken stop);
  bool passes(const LiveVisitor& v, const TextMatch& query) const;
  void updateDerived();
  void setVisitors(QList<LiveVisitor> visitors);
  void setLoading(bool on);
  void setHasError(bool on);
  void setNow(const QDateTime& now);
  // VisitorsModel+Selection.cpp
  void setReveal(std::optional<VisitorReveal> reveal);
  void loadHistory(const QString& sessionId);
  QCoro::Task<void> fetchHistory(QString workspaceId, QString sessionId, int generation, Strings strings);
  void setSelectedId(std::optional<QString> id);
  void setSelected(std::optional<LiveVisitor> visitor);
  void setHistory(std::optional<QList<VisitStep>> steps);
  void setHistoryLoading(bool on);
  void setChatBusy(bool on);
  void setNotice(Notice notice);
  void setCopied(bool on);

  VisitorsInputs inputs_;
  StopSource life_;
  ActiveCount panes_;
  std::unique_ptr<Poller> poller_;
  Signal<JSONValue>::Token events_;
  int historyGeneration_ = 0;
  std::optional<QString> workspaceId_;
  int tokens_ = 0;

  QList<LiveVisitor> visitors_;
  bool loading_ = true;
  bool hasError_ = false;
  QDateTime now_;
  bool includeOffline_ = false;
  QString search_;
  bool onlineOnly_ = false;
  bool chatOnly_ = false;
  std::optional<QString> country_;
  std::optional<QString> selectedId_;
  std::optional<LiveVisitor> selected_;
  std::optional<QList<VisitStep>> history_;
  bool historyLoading_ = false;
  bool chatBusy_ = false;
  Notice notice_;
  bool copied_ = false;
  std::optional<VisitorReveal> reveal_;

  Counts counts_;
  VisitorListModel visibleList_;
  VisitorCountryListModel countryList_;
  VisitStepListModel historyList_;
  VisitorMapState map_;
};
