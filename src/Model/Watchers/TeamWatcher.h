#pragma once

#include "Core/Realtime/CentrifugoProtocol.h"
#include "Model/Watchers/NotificationPrefsCache.h"
#include "Model/Watchers/NotificationRules.h"
#include "Services/Poller.h"
#include "Services/Signal.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class AppModel;

// The team-chat watcher of one workspace: polls the colleague list (every 20 s, or at the
// poll-with-realtime interval while the team channel is joined), reports the unread total
// and posts a notification for each colleague who wrote something new, unless the thread
// is on screen. Team events and "app.reconcile" wake it.
class TeamWatcher : public QObject {
  Q_OBJECT
public:
  static constexpr int kMaxPerPoll = 3;
  static constexpr double kInterval = 20;

  TeamWatcher(AppModel& app, QString workspaceId, QObject* parent = nullptr);
  ~TeamWatcher() override;

  void start();
  void stop();
  Poller* poller() const { return poller_.get(); }
  const QString& workspaceId() const { return workspaceId_; }

  std::function<void(int)> onUnread;

private:
  QCoro::Task<void> tick(StopToken stop);
  bool isCurrent(const StopToken& stop) const;

  AppModel& app_;
  QString workspaceId_;
  TeamNotificationRules rules_;
  NotificationPrefsCache prefs_;
  std::unique_ptr<Poller> poller_;
  Signal<TeamEvent>::Token teamToken_;
  Signal<InboxEvent>::Token inboxToken_;
};
