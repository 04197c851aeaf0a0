#include "Model/CallDesk/CallCenterQueue.h"

#include "Model/CallDesk/CallCenterModel.h"

namespace {
// Any change of the rows' set or order.
template <class Owner, class Signal> void onRowOrder(QAbstractItemModel* rows, Owner* owner, Signal signal) {
  QObject::connect(rows, &QAbstractItemModel::rowsInserted, owner, signal);
  QObject::connect(rows, &QAbstractItemModel::rowsRemoved, owner, signal);
  QObject::connect(rows, &QAbstractItemModel::rowsMoved, owner, signal);
  QObject::connect(rows, &QAbstractItemModel::modelReset, owner, signal);
}
} // namespace

CallCenterQueue::CallCenterQueue(CallCenterModel& desk) : QObject(&desk), desk_(desk) {
  connect(&desk, &CallCenterModel::searchChanged, this, &CallCenterQueue::searchChanged);
  connect(&desk, &CallCenterModel::channelChanged, this, &CallCenterQueue::channelChanged);
  connect(&desk, &CallCenterModel::newestFirstChanged, this, &CallCenterQueue::newestFirstChanged);
  connect(&desk, &CallCenterModel::countersChanged, this, &CallCenterQueue::countersChanged);
  onRowOrder(desk.queueList(), this, &CallCenterQueue::idsChanged);
}

CallQueueListModel* CallCenterQueue::rows() const { return desk_.queueList(); }

QStringList CallCenterQueue::ids() const {
  QStringList out;
  for (const CallDeskItem& item : desk_.queueList()->items())
    out << item.entry.callSessionId;
  return out;
}

QString CallCenterQueue::search() const { return desk_.search(); }
void CallCenterQueue::setSearch(const QString& text) { desk_.setSearch(text); }
QString CallCenterQueue::channel() const { return desk_.channel(); }
void CallCenterQueue::setChannel(const QString& channel) { desk_.setChannel(channel); }
bool CallCenterQueue::newestFirst() const { return desk_.newestFirst(); }
void CallCenterQueue::setNewestFirst(bool on) { desk_.setNewestFirst(on); }
int CallCenterQueue::waitingCount() const { return desk_.waitingCount(); }
double CallCenterQueue::longestWait() const { return desk_.longestWait(); }
int CallCenterQueue::slaBreached() const { return desk_.slaBreached(); }
bool CallCenterQueue::isQueued(const QString& callId) const { return desk_.isQueued(callId); }
