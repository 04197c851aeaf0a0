#pragma once

#include "Core/Api/Records/Engagement.h"
#include "Model/Watchers/EngagementInputs.h"
#include "Services/StopToken.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

// The service's own messages to the desktop user: campaigns (cards at named placements and
// announcement banners) for the open workspace and language, reloaded every 300 s;
// broadcasts carried by the desktop heartbeat (45 s, or the server's interval); and the
// goodbye at the end of a session. Lives as long as the application model.
class EngagementService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(int broadcastCount READ broadcastCount NOTIFY broadcastsChanged)

public:
  static constexpr double kCampaignPeriod = 300;
  static constexpr double kHeartbeatInterval = 45;
  static constexpr int kBroadcastsKept = 3;
  static constexpr int kDismissedKept = 200;
  static constexpr const char* platform = "macos";

  explicit EngagementService(EngagementInputs inputs, QObject* parent = nullptr);
  ~EngagementService() override;

  // 32 lower-case hexadecimal digits, one per run of the process.
  const QString& sessionId() const { return sessionId_; }

  // Starts the campaign loop and the heartbeat loop unless they run.
  void start();
  bool running() const { return loops_.has_value(); }
  // One campaign load now, in a task of its own.
  void refresh();
  // Cancels both loops and sends the goodbye unless it was said.
  void stop();
  // Cancels both loops and says nothing (the model itself is going away).
  void halt();
  // Sends the goodbye once per session and waits for the answer; never fails.
  QCoro::Task<void> sayGoodbye();

  const QList<DesktopCampaign>& campaigns() const { return campaigns_; }
  const QList<DesktopBroadcast>& broadcasts() const { return broadcasts_; }
  // The shell removes a broadcast whose banner the user closed.
  void setBroadcasts(QList<DesktopBroadcast> broadcasts);
  int broadcastCount() const { return int(broadcasts_.size()); }
  // The card for a placement: the highest priority (then the earliest) ad there that was
  // not dismissed.
  std::optional<DesktopCampaign> ad(const QString& placement) const;
  QList<DesktopCampaign> announcements() const;
  void dismiss(const DesktopCampaign& campaign);
  // For the campaign card in QML: the placement's ad as { id, title, body, ctaLabel, ctaUrl,
  // imageUrl, dismissible }, or null; and its dismissal by that object.
  Q_INVOKABLE QVariant campaignCard(const QString& placement) const;
  Q_INVOKABLE void dismissCard(const QVariantMap& card);
  bool isDismissed(const DesktopCampaign& campaign) const;

Q_SIGNALS:
  void campaignsChanged();
  void broadcastsChanged();

private:
  QCoro::Task<void> loadCampaigns();
  static QCoro::Task<void> campaignLoop(QPointer<EngagementService> self, StopToken stop);
  static QCoro::Task<void> heartbeatLoop(QPointer<EngagementService> self, StopToken stop);
  void receive(const DesktopBroadcast& broadcast);
  void setCampaigns(QList<DesktopCampaign> campaigns);

  EngagementInputs inputs_;
  QString sessionId_;
  std::optional<StopSource> loops_;
  QList<DesktopCampaign> campaigns_;
  QList<DesktopBroadcast> broadcasts_;
  bool saidGoodbye_ = false;
};
