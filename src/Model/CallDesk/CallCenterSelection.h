#pragma once

#include "Model/CallDesk/CallDeskLists.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

class CallCenterModel;

// The desk's selection as the views bind it: the history switch and list, the selected call
// with what is shown of it, and its timeline, notes and the caller's earlier calls. Owned by its
// CallCenterModel, which holds the state.
class CallCenterSelection : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of CallCenterModel")
  Q_PROPERTY(bool showHistory READ showHistory WRITE setShowHistory NOTIFY showHistoryChanged)
  Q_PROPERTY(CallSessionListModel* history READ history CONSTANT)
  Q_PROPERTY(QStringList historyIds READ historyIds NOTIFY historyIdsChanged)
  Q_PROPERTY(bool historyLoaded READ historyLoaded NOTIFY historyLoadedChanged)
  Q_PROPERTY(bool historyLoading READ historyLoading NOTIFY historyLoadingChanged)
  Q_PROPERTY(QString selectedId READ selectedId NOTIFY selectedIdChanged)
  Q_PROPERTY(QVariant selectedCall READ selectedCall NOTIFY selectedCallChanged)
  Q_PROPERTY(double selectedWait READ selectedWait NOTIFY selectedWaitChanged)
  Q_PROPERTY(QString scrollRequest READ scrollRequest NOTIFY scrollRequestChanged)
  Q_PROPERTY(QVariant shownCall READ shownCall NOTIFY shownChanged)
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

  bool showHistory() const;
  void setShowHistory(bool on);
  CallSessionListModel* history() const;
  // The ids of the visible history rows, in their order.
  QStringList historyIds() const;
  bool historyLoaded() const;
  bool historyLoading() const;
  QString selectedId() const;
  QVariant selectedCall() const;
  double selectedWait() const;
  QString scrollRequest() const;
  QVariant shownCall() const;
  QString shownName() const;
  bool shownIsVideo() const;
  bool shownQueued() const;
  bool shownOnCall() const;
  // The caller card's state chip: "queued" while the call waits, else the call's own state.
  QString shownStateText() const;
  // [strong, soft] palette names.
  QStringList shownStateColors() const;
  // How long the shown call has waited, who the agent is on it with, or when it started;
  // empty when none of them applies.
  QString waitLine() const;
  CallEventListModel* events() const;
  bool eventsLoaded() const;
  CallNoteListModel* notes() const;
  bool notesLoaded() const;
  CallSessionListModel* previous() const;
  bool previousLoaded() const;
  bool previousLoading() const;

  // A row of the list shown; none or an unknown id changes nothing.
  Q_INVOKABLE void select(const QString& id);
  // A call by id, queued or the running desk call; false, with a notice, when it is neither.
  Q_INVOKABLE bool show(const QString& callId);

Q_SIGNALS:
  void showHistoryChanged();
  void historyIdsChanged();
  void historyLoadedChanged();
  void historyLoadingChanged();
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

private:
  std::optional<QString> shownState() const;

  CallCenterModel& desk_;
};
