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

// The unread notifier of one workspace: polls the open inbox list, reports the unread sum
// and posts a notification for each conversation in which a customer wrote something new,
// where the rules, the platform, the user's setting and the server's preferences allow it
// (at most three per poll). Realtime "message" events and "app.reconcile" wake it.
class BackgroundNotifier : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxPerPoll = 3;
  static constexpr double kSharedWithin = 2;

  explicit BackgroundNotifier(WatcherInputs inputs, QObject* parent = nullptr);
  ~BackgroundNotifier() override;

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
  NotificationRules rules_;
  WatcherNotifier notifier_{inputs_};
  std::unique_ptr<Poller> poller_;
  Signal<InboxEvent>::Token token_;
};
