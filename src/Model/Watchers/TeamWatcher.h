#pragma once

#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/Watchers/NotificationRules.h"
#include "Model/Watchers/WatcherInputs.h"
#include "Model/Watchers/WatcherNotifier.h"
#include "Services/Poller.h"
#include "Services/Signal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

// The team-chat watcher of one workspace: polls the colleague list (every 20 s, or at the
// poll-with-realtime interval while the team channel is joined), reports the unread total
// and posts a notification for each colleague who wrote something new, unless the thread
// is on screen. Team events and "app.reconcile" wake it.
class TeamWatcher : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxPerPoll = 3;
  static constexpr double kInterval = 20;

  explicit TeamWatcher(WatcherInputs inputs, QObject* parent = nullptr);
  ~TeamWatcher() override;

  void start();
  void stop();
  Poller* poller() const { return poller_.get(); }
  const QString& workspaceId() const { return inputs_.workspaceId; }

Q_SIGNALS:
  // The unread total of each poll.
  void unreadCounted(int total);

private:
  QCoro::Task<void> tick(StopToken stop);
  bool isCurrent(const StopToken& stop) const;

  WatcherInputs inputs_;
  TeamNotificationRules rules_;
  WatcherNotifier notifier_{inputs_};
  std::unique_ptr<Poller> poller_;
  Signal<TeamEvent>::Token teamToken_;
  Signal<InboxEvent>::Token inboxToken_;
};
