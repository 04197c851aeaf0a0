#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Model/CallDesk/CallDeskItem.h"
#include "Model/CallDesk/CallDeskLists.h"
#include "Services/StopToken.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class CallCenterModel;

// The desk's lists: the ranked queue of the call-queue watcher with the filters that shape its
// visible rows and the counters of the whole live queue, and the call history with its loads.
// Part of its CallCenterModel, whose inputs it reads; it tells the desk through `changed` when
// what it shows moved, so the shown call follows.
class CallCenterQueue : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")
  Q_PROPERTY(CallQueueListModel* rows READ rows CONSTANT)
  Q_PROPERTY(QStringList ids READ ids NOTIFY idsChanged)
  Q_PROPERTY(QString search READ search WRITE setSearch NOTIFY searchChanged)
  Q_PROPERTY(QString channel READ channel WRITE setChannel NOTIFY channelChanged)
  Q_PROPERTY(bool newestFirst READ newestFirst WRITE setNewestFirst NOTIFY newestFirstChanged)
  Q_PROPERTY(int waitingCount READ waitingCount NOTIFY countersChanged)
  Q_PROPERTY(double longestWait READ longestWait NOTIFY countersChanged)
  Q_PROPERTY(int slaBreached READ slaBreached NOTIFY countersChanged)
  // The three counters as the desk shows them, in the language's digits (again after a
  // language change): the count, the longest wait as "m:ss", the count over the service level.
  Q_PROPERTY(QString waitingText READ waitingText NOTIFY counterTextsChanged)
  Q_PROPERTY(QString longestWaitText READ longestWaitText NOTIFY counterTextsChanged)
  Q_PROPERTY(QString slaBreachedText READ slaBreachedText NOTIFY counterTextsChanged)
  Q_PROPERTY(bool showHistory READ showHistory WRITE setShowHistory NOTIFY showHistoryChanged)
  Q_PROPERTY(CallSessionListModel* history READ history CONSTANT)
  Q_PROPERTY(QStringList historyIds READ historyIds NOTIFY historyIdsChanged)
  Q_PROPERTY(bool historyLoaded READ historyLoaded NOTIFY historyLoadedChanged)
  Q_PROPERTY(bool historyLoading READ historyLoading NOTIFY historyLoadingChanged)

public:
  explicit CallCenterQueue(CallCenterModel& desk);

  CallQueueListModel* rows() { return &rows_; }
  // The ids of the visible rows, in their order.
  QStringList ids() const;
  const QString& search() const { return search_; }
  void setSearch(const QString& text);
  const QString& channel() const { return channel_; }
  // "all", "voice" or "video".
  void setChannel(const QString& channel);
  bool newestFirst() const { return newestFirst_; }
  void setNewestFirst(bool on);
  int waitingCount() const { return counters_.waiting; }
  double longestWait() const { return counters_.longestWait; }
  int slaBreached() const { return counters_.slaBreached; }
  QString waitingText() const { return counterTexts_.waiting; }
  QString longestWaitText() const { return counterTexts_.longestWait; }
  QString slaBreachedText() const { return counterTexts_.slaBreached; }

  // Derived from the watcher's queue on every read.
  QList<CallDeskItem> ranked() const;
  QList<CallDeskItem> visibleQueue() const;
  std::optional<CallDeskItem> item(const QString& callId) const;
  Q_INVOKABLE bool isQueued(const QString& callId) const;
  // Brings the rows and counters up to the watcher's queue, the history and the clock; gives the
  // ranked queue it used.
  QList<CallDeskItem> refresh(const QDateTime& now);

  bool showHistory() const { return showHistory_; }
  // Switching the history on loads it.
  void setShowHistory(bool on);
  CallSessionListModel* history() { return &history_; }
  // The ids of the visible history rows, in their order.
  QStringList historyIds() const;
  bool historyLoaded() const { return historyLoaded_; }
  bool historyLoading() const { return historyLoading_; }
  const QList<CallSession>& recent() const { return recent_; }
  QList<CallSession> visibleHistory() const;

  // Loads the history with the busy flag; never fails (a failure is logged).
  QCoro::Task<void> reloadHistory();
  // Loads the history; a failure goes to the caller (the overview poller).
  QCoro::Task<void> loadHistory(StopToken stop);
  // A history load asked by someone else (the previous calls): its number orders the answers,
  // and `storeHistory` keeps an answer only when none asked later was kept.
  quint64 askHistory() { return ++historyAsked_; }
  bool storeHistory(quint64 asked, QList<CallSession> calls);

  void setStrings(const Strings& strings);

Q_SIGNALS:
  void idsChanged();
  void searchChanged();
  void channelChanged();
  void newestFirstChanged();
  void countersChanged();
  void counterTextsChanged();
  void showHistoryChanged();
  void historyIdsChanged();
  void historyLoadedChanged();
  void historyLoadingChanged();
  // A filter or the history changed what the lists show.
  void changed();

private:
  // loadHistory with its failure logged instead of passed on.
  QCoro::Task<void> loadHistoryLogged(StopToken life);
  void setHistoryLoaded(bool on);
  void setHistoryLoading(bool on);
  void updateCounterTexts();

  CallCenterModel& desk_;
  QString search_;
  QString channel_ = QStringLiteral("all");
  bool newestFirst_ = false;
  CallDeskQueue::Counters counters_;
  struct CounterTexts {
    QString waiting, longestWait, slaBreached;
    friend bool operator==(const CounterTexts&, const CounterTexts&) = default;
  };
  CounterTexts counterTexts_;
  bool showHistory_ = false;
  QList<CallSession> recent_;
  bool historyLoaded_ = false;
  bool historyLoading_ = false;
  int historyReloads_ = 0;
  quint64 historyAsked_ = 0;
  quint64 historyStored_ = 0;
  CallQueueListModel rows_;
  CallSessionListModel history_;
};
