#include "Model/CallDesk/CallCenterSelection.h"

#include "Core/Inbox/Display.h"
#include "Model/CallDesk/CallCenterModel.h"
#include "Model/CallDesk/CallDeskText.h"

CallCenterSelection::CallCenterSelection(CallCenterModel& desk) : QObject(&desk), desk_(desk) {
  connect(&desk, &CallCenterModel::showHistoryChanged, this, &CallCenterSelection::showHistoryChanged);
  connect(&desk, &CallCenterModel::historyLoadedChanged, this, &CallCenterSelection::historyLoadedChanged);
  connect(&desk, &CallCenterModel::historyLoadingChanged, this, &CallCenterSelection::historyLoadingChanged);
  connect(&desk, &CallCenterModel::selectedIdChanged, this, &CallCenterSelection::selectedIdChanged);
  connect(&desk, &CallCenterModel::selectedCallChanged, this, &CallCenterSelection::selectedCallChanged);
  connect(&desk, &CallCenterModel::selectedWaitChanged, this, &CallCenterSelection::selectedWaitChanged);
  connect(&desk, &CallCenterModel::scrollRequestChanged, this, &CallCenterSelection::scrollRequestChanged);
  connect(&desk, &CallCenterModel::shownChanged, this, &CallCenterSelection::shownChanged);
  connect(&desk, &CallCenterModel::shownChanged, this, &CallCenterSelection::waitLineChanged);
  connect(&desk, &CallCenterModel::selectedWaitChanged, this, &CallCenterSelection::waitLineChanged);
  connect(&desk, &CallCenterModel::eventsChanged, this, &CallCenterSelection::eventsChanged);
  connect(&desk, &CallCenterModel::notesChanged, this, &CallCenterSelection::notesChanged);
  connect(&desk, &CallCenterModel::previousChanged, this, &CallCenterSelection::previousChanged);
  connect(&desk, &CallCenterModel::previousLoadingChanged, this, &CallCenterSelection::previousLoadingChanged);
  QAbstractItemModel* rows = desk.historyList();
  connect(rows, &QAbstractItemModel::rowsInserted, this, &CallCenterSelection::historyIdsChanged);
  connect(rows, &QAbstractItemModel::rowsRemoved, this, &CallCenterSelection::historyIdsChanged);
  connect(rows, &QAbstractItemModel::rowsMoved, this, &CallCenterSelection::historyIdsChanged);
  connect(rows, &QAbstractItemModel::modelReset, this, &CallCenterSelection::historyIdsChanged);
}

bool CallCenterSelection::showHistory() const { return desk_.showHistory(); }
void CallCenterSelection::setShowHistory(bool on) { desk_.setShowHistory(on); }
CallSessionListModel* CallCenterSelection::history() const { return desk_.historyList(); }

QStringList CallCenterSelection::historyIds() const {
  QStringList out;
  for (const CallSession& call : desk_.historyList()->calls())
    out << call.id;
  return out;
}

bool CallCenterSelection::historyLoaded() const { return desk_.historyLoaded(); }
bool CallCenterSelection::historyLoading() const { return desk_.historyLoading(); }
QString CallCenterSelection::selectedId() const { return desk_.selectedIdText(); }
QVariant CallCenterSelection::selectedCall() const { return desk_.selectedCallValue(); }
double CallCenterSelection::selectedWait() const { return desk_.selectedWait(); }
QString CallCenterSelection::scrollRequest() const { return desk_.scrollRequestText(); }
QVariant CallCenterSelection::shownCall() const { return desk_.shownCallValue(); }
QString CallCenterSelection::shownName() const { return desk_.shownName(); }
bool CallCenterSelection::shownIsVideo() const { return desk_.shownIsVideo(); }
bool CallCenterSelection::shownQueued() const { return desk_.shownQueued(); }
bool CallCenterSelection::shownOnCall() const { return desk_.shownOnCall(); }
std::optional<QString> CallCenterSelection::shownState() const {
  if (desk_.shownQueued())
    return QStringLiteral("queued");
  const std::optional<CallSession> call = desk_.shownCall();
  return call ? call->state : std::nullopt;
}

QString CallCenterSelection::shownStateText() const {
  return CallDeskText::state(shownState(), desk_.inputs().strings);
}

QStringList CallCenterSelection::shownStateColors() const {
  const CallDeskText::Colors c = CallDeskText::stateColors(shownState());
  return {c.strong, c.soft};
}

QString CallCenterSelection::waitLine() const {
  const Strings& strings = desk_.inputs().strings;
  if (desk_.shownQueued())
    return strings.get(QStringLiteral("ccQueuedFor"),
                       {{QStringLiteral("time"), CallDeskText::wait(desk_.selectedWait(), strings.language())}});
  if (desk_.shownOnCall())
    return strings.get(QStringLiteral("ccOnCallWith"), {{QStringLiteral("name"), desk_.shownName()}});
  const std::optional<CallSession> call = desk_.shownCall();
  if (call && call->createdAt)
    return strings.get(QStringLiteral("ccStartedAt")) + QLatin1Char(' ') +
           Display::listStamp(*call->createdAt, strings);
  return {};
}

CallEventListModel* CallCenterSelection::events() const { return desk_.eventList(); }
bool CallCenterSelection::eventsLoaded() const { return desk_.eventsLoaded(); }
CallNoteListModel* CallCenterSelection::notes() const { return desk_.noteList(); }
bool CallCenterSelection::notesLoaded() const { return desk_.notesLoaded(); }
CallSessionListModel* CallCenterSelection::previous() const { return desk_.previousList(); }
bool CallCenterSelection::previousLoaded() const { return desk_.previousLoaded(); }
bool CallCenterSelection::previousLoading() const { return desk_.previousLoading(); }

void CallCenterSelection::select(const QString& id) { desk_.select(id); }
bool CallCenterSelection::show(const QString& callId) { return desk_.show(callId); }
