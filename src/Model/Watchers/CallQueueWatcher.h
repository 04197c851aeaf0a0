#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Model/Watchers/WatcherInputs.h"
#include "Services/Poller.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

// The call-center queue of one workspace, polled every 4 s while the plan grants the call
// center: the queue as observable state, each newly queued call reported for ringing (and
// the first announced while the application is in the background), and the active calls
// on every second poll. A queue answered 403 or 404 switches the watcher off for good.
class CallQueueWatcher : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(int waiting READ waiting NOTIFY queueChanged)

public:
  static constexpr double kInterval = 4;

  explicit CallQueueWatcher(WatcherInputs inputs, QObject* parent = nullptr);
  ~CallQueueWatcher() override;

  void start();
  void stop();
  Poller* poller() const { return poller_.get(); }
  const QString& workspaceId() const { return inputs_.workspaceId; }

  const QList<QueueEntry>& queue() const { return queue_; }
  int waiting() const { return int(queue_.size()); }
  bool disabled() const { return disabled_; }

Q_SIGNALS:
  void queueChanged();
  void ringing(const QueueEntry& entry);
  // The active calls are read only while something listens here.
  void activeCallsRead(const QList<CallSession>& calls);
  // After every read of the queue (the model's ringing follows it).
  void queueRead();

private:
  QCoro::Task<void> poll(StopToken stop);
  void announce(const QueueEntry& entry);
  void setQueue(QList<QueueEntry> queue);
  bool isCurrent(const StopToken& stop) const;

  WatcherInputs inputs_;
  QSet<QString> known_;
  std::unique_ptr<Poller> poller_;
  bool primed_ = false;
  bool disabled_ = false;
  int polls_ = 0;
  QList<QueueEntry> queue_;
};
