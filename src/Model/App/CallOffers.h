#pragma once

#include "Core/Api/Records/CallCenter.h"
#include "Core/Api/Records/CallSession.h"
#include "Services/StopToken.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class AppModel;

// The calls offered to the operator outside the call desk: the waiting call that rings
// (one at a time, named by its call-session id, with the chime at once and every 2.5 s for
// at most 45 s) and a call a colleague handed over (noticed once per presence run). The
// call-queue watcher's reports lead to ring(), syncRinging() and noticeHandedCalls().
// Main thread only.
class CallOffers : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Part of AppModel")
  Q_PROPERTY(bool ringing READ isRinging NOTIFY ringingChanged)
  Q_PROPERTY(QString ringingCallId READ ringingCallId NOTIFY ringingChanged)
  Q_PROPERTY(QString ringingCaller READ ringingCaller NOTIFY ringingChanged)
  Q_PROPERTY(bool ringingVideo READ ringingVideo NOTIFY ringingChanged)
  Q_PROPERTY(bool handedCall READ hasHandedCall NOTIFY handedCallChanged)
  Q_PROPERTY(QString handedCallId READ handedCallId NOTIFY handedCallChanged)
  Q_PROPERTY(QString handedCaller READ handedCaller NOTIFY handedCallChanged)
  Q_PROPERTY(QString handedFrom READ handedFrom NOTIFY handedCallChanged)
  Q_PROPERTY(bool joiningHandedCall READ joiningHandedCall NOTIFY joiningHandedCallChanged)
  Q_PROPERTY(QString handedCallError READ handedCallErrorText NOTIFY handedCallErrorChanged)

public:
  static constexpr double kChimePeriod = 2.5;
  // An offer chimes while it has lasted no longer than this.
  static constexpr double kChimeFor = 45;
  // The next waiting call is offered only while it is younger than this.
  static constexpr double kOfferNextWithin = 45;

  explicit CallOffers(AppModel& app);
  ~CallOffers() override;

  // Plays the chime once; none installed: silence.
  void setChime(std::function<void()> play) { chime_ = std::move(play); }

  // --- Ringing ---
  const std::optional<QueueEntry>& ringing() const { return ringing_; }
  void setRinging(std::optional<QueueEntry> entry);
  bool isRinging() const { return ringing_.has_value(); }
  QString ringingCallId() const { return ringing_ ? ringing_->callSessionId : QString(); }
  QString ringingCaller() const;
  bool ringingVideo() const { return ringing_ && ringing_->isVideo(); }
  // Offers `entry` unless an offer runs or the call center is closed.
  void ring(const QueueEntry& entry);
  // Ends the offer and its chime.
  void stopRinging();
  // After a change of the queue: when the offered call left it, the next recent one.
  void syncRinging();
  // Offers the first queued call other than `callId` that is younger than 45 s.
  void ringNext(const QString& callId);
  // Declines the offer on the server; the chime stops at once. After the answer (a failed
  // one too) the next recent call is offered and the queue read again, unless the offer
  // moved on meanwhile.
  QCoro::Task<void> rejectRinging();
  Q_INVOKABLE void reject();
  // Whether the chime's timer still runs.
  bool chiming() const { return timer_.has_value(); }

  // --- Handed calls ---
  const std::optional<CallSession>& handedCall() const { return handedCall_; }
  void setHandedCall(std::optional<CallSession> call);
  bool hasHandedCall() const { return handedCall_.has_value(); }
  QString handedCallId() const { return handedCall_ ? handedCall_->id : QString(); }
  QString handedCaller() const;
  // The colleague who handed it over, when known.
  QString handedFrom() const;
  bool joiningHandedCall() const { return joiningHandedCall_; }
  void setJoiningHandedCall(bool joining);
  const std::optional<QString>& handedCallError() const { return handedCallError_; }
  void setHandedCallError(std::optional<QString> error);
  QString handedCallErrorText() const { return handedCallError_.value_or(QString()); }
  // Handed calls already noticed in this presence run.
  QSet<QString>& handedSeen() { return handedSeen_; }
  // Forgets the handed call and its error (and, with `seen`, what was noticed).
  void clearHanded(bool seen);
  // Notices the first handed call of the workspace's active calls not noticed before:
  // the card, the chime and, in the background, a silent notification.
  void noticeHandedCalls(const QList<CallSession>& calls);
  // Accepts the handed call and hands it to the calls section; a failure stays on the card.
  QCoro::Task<void> joinHandedCall();
  Q_INVOKABLE void joinHanded();
  // The card's dismiss: the call is not shown again in this presence run.
  Q_INVOKABLE void dismissHanded() { clearHanded(false); }

Q_SIGNALS:
  void ringingChanged();
  // The offer ended (its chime stopped), before ringing turns false.
  void ringingStopped();
  void handedCallChanged();
  void joiningHandedCallChanged();
  void handedCallErrorChanged();

private:
  void chime();
  void stopTimer();
  static QCoro::Task<void> chimeLoop(QPointer<CallOffers> self, StopToken stop);
  bool isHanded(const CallSession& call) const;

  AppModel& app_;
  std::optional<QueueEntry> ringing_;
  QDateTime ringSince_;
  std::optional<StopSource> timer_;
  std::function<void()> chime_;
  std::optional<CallSession> handedCall_;
  bool joiningHandedCall_ = false;
  std::optional<QString> handedCallError_;
  QSet<QString> handedSeen_;
};
