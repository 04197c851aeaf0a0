#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Model/CallDesk/CallDeskItem.h"
#include "Model/CallDesk/CallDeskLists.h"
#include "Services/StopToken.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

class CallCenterModel;

// The selected call of the desk: its id and record, the queue entry it came from, its timeline
// and notes (kept up by the desk's detail poller), the caller's earlier calls, and the call as
// the detail pane shows it. Part of its CallCenterModel.
class CallCenterSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedIdChanged)
  Q_PROPERTY(QVariant selectedCall READ selectedCallValue NOTIFY selectedCallChanged)
  Q_PROPERTY(double selectedWait READ selectedWait NOTIFY selectedWaitChanged)
  Q_PROPERTY(QString scrollRequest READ scrollRequest NOTIFY scrollRequestChanged)
  Q_PROPERTY(QVariant shownCall READ shownCallValue NOTIFY shownChanged)
  Q_PROPERTY(QString shownName READ shownName NOTIFY shownChanged)
  Q_PROPERTY(bool shownIsVideo READ shownIsVideo NOTIFY shownChanged)
  Q_PROPERTY(bool shownQueued READ shownQueued NOTIFY shownChanged)
  Q_PROPERTY(bool shownOnCall READ shownOnCall NOTIFY shownChanged)
  Q_PROPERTY(QString shownStateText READ shownStateText NOTIFY shownChanged)
  Q_PROPERTY(QStringList shownStateColors READ shownStateColors NOTIFY shownChanged)
  Q_PROPERTY(QString waitLine READ waitLine NOTIFY waitLineChanged)
  Q_PROPERTY(CallEventListModel* events READ events CONSTANT)
  Q_PROPERTY(bool eventsLoaded READ eventsLoaded NOTIFY eventsChanged)
  Q_PROPERTY(CallNoteListModel* notes READ notes CONSTANT)
  Q_PROPERTY(bool notesLoaded READ notesLoaded NOTIFY notesChanged)
  Q_PROPERTY(CallSessionListModel* previous READ previous CONSTANT)
  Q_PROPERTY(bool previousLoaded READ previousLoaded NOTIFY previousChanged)
  Q_PROPERTY(bool previousLoading READ previousLoading NOTIFY previousLoadingChanged)

public:
  explicit CallCenterSelection(CallCenterModel& desk);

  // Empty when nothing is selected.
  QString selectedId() const { return id_.value_or(QString()); }
  const std::optional<QString>& id() const { return id_; }
  const std::optional<CallSession>& selectedCall() const { return call_; }
  QVariant selectedCallValue() const;
  const std::optional<QueueEntry>& selectedEntry() const { return entry_; }
  // How long the selected call has waited while it is queued, else 0.
  double selectedWait() const { return wait_; }
  QString scrollRequest() const { return scrollRequest_.value_or(QString()); }

  const std::optional<CallSession>& shownCall() const { return shown_.call; }
  QVariant shownCallValue() const;
  QString shownName() const { return shown_.name.value_or(QString()); }
  bool shownIsVideo() const { return shown_.isVideo; }
  bool shownQueued() const { return shown_.queued; }
  bool shownOnCall() const { return shown_.onCall; }
  // The caller card's state chip: "queued" while the call waits, else the call's own state.
  QString shownStateText() const;
  // [strong, soft] palette names.
  QStringList shownStateColors() const;
  // How long the shown call has waited, who the agent is on it with, or when it started;
  // empty when none of them applies.
  QString waitLine() const;

  CallEventListModel* events() { return &events_; }
  const std::optional<QList<CallEvent>>& eventValues() const { return eventValues_; }
  bool eventsLoaded() const { return eventValues_.has_value(); }
  CallNoteListModel* notes() { return &notes_; }
  const std::optional<QList<CallNote>>& noteValues() const { return noteValues_; }
  bool notesLoaded() const { return noteValues_.has_value(); }
  CallSessionListModel* previous() { return &previous_; }
  const std::optional<QList<CallSession>>& previousValues() const { return previousValues_; }
  bool previousLoaded() const { return previousValues_.has_value(); }
  bool previousLoading() const { return previousLoading_; }

  // A row of the list shown (the queue, or the history while it shows); none, the selected id
  // or an unknown id changes nothing.
  Q_INVOKABLE void select(const QString& id);
  // A call by id, queued or the running desk call; false, with the "callTakenElsewhere"
  // notice, when it is neither. A queued call hidden by the filters clears them.
  Q_INVOKABLE bool show(const QString& callId);

  // Brings the shown call and the wait up to the ranked queue and the clock.
  void refresh(const QList<CallDeskItem>& ranked, const QDateTime& now);
  // The spam mark the backend took: the selected call's metadata follows, when it is still
  // `callId`, without waiting for the next load.
  void markSpam(const QString& callId, bool spam, const QString& userId);
  // One run of the detail poller for `id`: the call with its timeline, then its notes.
  QCoro::Task<void> loadDetail(QString id, StopToken stop);

  // The texts of the language; `newLanguage` when it is another language than before.
  void setStrings(const Strings& strings, bool newLanguage);

Q_SIGNALS:
  void selectedIdChanged();
  void selectedCallChanged();
  void selectedWaitChanged();
  void scrollRequestChanged();
  void shownChanged();
  void waitLineChanged();
  void eventsChanged();
  void notesChanged();
  void previousChanged();
  void previousLoadingChanged();
  // Another call is about to be selected: what belonged to the last one goes.
  void switching();
  // `id` is selected now: its details are to be polled.
  void opened(const QString& id);

private:
  struct Shown {
    std::optional<CallSession> call;
    std::optional<QString> name;
    bool isVideo = false;
    bool queued = false;
    bool onCall = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  void open(const QString& id, const std::optional<CallSession>& call, const std::optional<QueueEntry>& entry);
  QCoro::Task<void> loadPrevious(std::optional<CallSession> call);
  std::optional<QString> shownState() const;
  void setId(std::optional<QString> id);
  void setCall(std::optional<CallSession> call);
  void setEvents(std::optional<QList<CallEvent>> events);
  void setNotes(std::optional<QList<CallNote>> notes);
  void setPrevious(std::optional<QList<CallSession>> calls);
  void setPreviousLoading(bool on);
  void setScrollRequest(std::optional<QString> id);

  CallCenterModel& desk_;
  std::optional<QString> id_;
  std::optional<CallSession> call_;
  std::optional<QueueEntry> entry_;
  std::optional<QList<CallEvent>> eventValues_;
  std::optional<QList<CallNote>> noteValues_;
  std::optional<QList<CallSession>> previousValues_;
  bool previousLoading_ = false;
  quint64 previousAsked_ = 0; // the newest previous-calls load: only it ends the spinner
  std::optional<QString> scrollRequest_;
  double wait_ = 0;
  Shown shown_;
  CallEventListModel events_;
  CallNoteListModel notes_;
  CallSessionListModel previous_;
};
