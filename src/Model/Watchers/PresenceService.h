#pragma once

#include "Core/Api/Records/Availability.h"
#include "Core/Api/Records/Team.h"
#include "Model/Watchers/WatcherInputs.h"
#include "Services/Poller.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

// The signed-in operator's presence in one workspace: a "heartbeat" every 120 s that
// reports whether the user interacted, and a "team presence" refresh every 10 s of the
// own availability and every member's presence, from which the own state is derived.
class PresenceService : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(QString state READ state NOTIFY stateChanged)
  Q_PROPERTY(bool invisible READ isInvisible NOTIFY availabilityChanged)
  Q_PROPERTY(QString offScheduleReason READ offScheduleText NOTIFY availabilityChanged)

public:
  static constexpr double kHeartbeatInterval = 120;
  static constexpr double kTeamInterval = 10;

  explicit PresenceService(WatcherInputs inputs, QObject* parent = nullptr);
  ~PresenceService() override;

  void start();
  // Stops both jobs (the owner drops the service then).
  void stop();
  Poller* heartbeat() const { return heartbeat_.get(); }
  Poller* team() const { return team_.get(); }
  const QString& workspaceId() const { return inputs_.workspaceId; }

  const std::optional<Availability>& availability() const { return availability_; }
  QString state() const { return state_; }
  const QHash<QString, TeamPresence>& teamStates() const { return teamStates_; }
  bool isInvisible() const;
  std::optional<QString> offScheduleReason() const;
  QString offScheduleText() const { return offScheduleReason().value_or(QString()); }

  // Set by the model on user activity; the next heartbeat reports and clears it.
  bool interacted = true;

  // Change the server's availability, store the answer and refresh at once. Throw the
  // request's error; nothing changes then.
  QCoro::Task<void> setInvisible(bool on);
  QCoro::Task<void> setScheduleEnabled(bool on);

Q_SIGNALS:
  void stateChanged();
  void availabilityChanged();
  void teamStatesChanged();

private:
  QCoro::Task<void> beat(StopToken stop);
  QCoro::Task<void> refresh(StopToken stop);
  void setAvailability(std::optional<Availability> availability);

  WatcherInputs inputs_;
  std::unique_ptr<Poller> heartbeat_;
  std::unique_ptr<Poller> team_;
  QString lastWhy_;
  std::optional<Availability> availability_;
  QString state_ = QStringLiteral("offline");
  QHash<QString, TeamPresence> teamStates_;
};
