#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

class AppModel;

// The calls offered to the operator outside the call desk: the waiting call that rings
// (one at a time, named by its call-session id) and a call a colleague handed over. The
// call-queue watcher reports through the hooks; the frame installs the ringing and the
// hand-over rules there and keeps the fields below.
class CallOffers : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(bool ringing READ isRinging NOTIFY ringingChanged)
  Q_PROPERTY(QString ringingCallId READ ringingCallId NOTIFY ringingChanged)
  Q_PROPERTY(bool handedCall READ hasHandedCall NOTIFY handedCallChanged)
  Q_PROPERTY(QString handedCallId READ handedCallId NOTIFY handedCallChanged)
  Q_PROPERTY(bool joiningHandedCall READ joiningHandedCall NOTIFY joiningHandedCallChanged)
  Q_PROPERTY(QString handedCallError READ handedCallErrorText NOTIFY handedCallErrorChanged)

public:
  explicit CallOffers(AppModel& app);

  // Told about each newly queued entry that may ring.
  std::function<void(const QueueEntry&)> onRinging;
  // Told after every change of the call-queue watcher's queue.
  std::function<void()> onQueueChanged;
  // Given the workspace's active calls on every second queue poll.
  std::function<void(const QList<CallSession>&)> onActiveCalls;
  // Told when the offer ends (the chime's timer stops with it).
  std::function<void()> onStopRinging;

  const std::optional<QueueEntry>& ringing() const { return ringing_; }
  void setRinging(std::optional<QueueEntry> entry);
  bool isRinging() const { return ringing_.has_value(); }
  QString ringingCallId() const { return ringing_ ? ringing_->callSessionId : QString(); }
  // Ends the offer.
  void stopRinging();

  const std::optional<CallSession>& handedCall() const { return handedCall_; }
  void setHandedCall(std::optional<CallSession> call);
  bool hasHandedCall() const { return handedCall_.has_value(); }
  QString handedCallId() const { return handedCall_ ? handedCall_->id : QString(); }
  bool joiningHandedCall() const { return joiningHandedCall_; }
  void setJoiningHandedCall(bool joining);
  const std::optional<QString>& handedCallError() const { return handedCallError_; }
  void setHandedCallError(std::optional<QString> error);
  QString handedCallErrorText() const { return handedCallError_.value_or(QString()); }
  // Handed calls already noticed in this presence run.
  QSet<QString>& handedSeen() { return handedSeen_; }
  // Forgets the handed call and its error (and, with `seen`, what was noticed).
  void clearHanded(bool seen);

Q_SIGNALS:
  void ringingChanged();
  void handedCallChanged();
  void joiningHandedCallChanged();
  void handedCallErrorChanged();

private:
  AppModel& app_;
  std::optional<QueueEntry> ringing_;
  std::optional<CallSession> handedCall_;
  bool joiningHandedCall_ = false;
  std::optional<QString> handedCallError_;
  QSet<QString> handedSeen_;
};
