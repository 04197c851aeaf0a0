#pragma once

#include "Core/Api/Records/CallSession.h"
#include "Core/Api/Records/Conversation.h"
#include "Core/Api/Records/MediaConnection.h"
#include "Model/Calls/CallInputs.h"
#include "Model/Calls/CallLog.h"
#include "Model/Calls/CallTask.h"
#include "Model/Calls/CallTypes.h"
#include "Model/Common/Notice.h"
#include "Platform/Media/MediaRoom.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class CallNotesModel;
class CallRoomObserver;

// One voice or video call of the operator, from its invitation (a conversation call) or its
// accept (a desk call) through the media room to its end: the backend told once, then a
// pause in which the ended call stays on screen before its owner lets it go. Main thread
// only. Built by CallCoordinator and held through a shared pointer: the tasks that tell the
// backend and run the pause hold the call; timers and room events hold it weakly.
class LiveCall : public QObject, public std::enable_shared_from_this<LiveCall> {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Calls are made by CallCoordinator")
  Q_PROPERTY(QString channel READ channel CONSTANT)
  Q_PROPERTY(bool isVideo READ isVideo CONSTANT)
  Q_PROPERTY(QString name READ name CONSTANT)
  Q_PROPERTY(QString workspaceId READ workspaceId CONSTANT)
  Q_PROPERTY(bool isDesk READ isDesk CONSTANT)
  Q_PROPERTY(QString conversationId READ conversationId CONSTANT)
  Q_PROPERTY(QString deskCallId READ deskCallId CONSTANT)
  Q_PROPERTY(Phase phase READ phaseForViews NOTIFY phaseChanged)
  Q_PROPERTY(QString outcome READ outcomeText NOTIFY phaseChanged)
  Q_PROPERTY(bool ended READ ended NOTIFY phaseChanged)
  // For a call that ended failed, the string key of the sentence saying why and what to do.
  Q_PROPERTY(QString failureKey READ failureKey NOTIFY phaseChanged)
  Q_PROPERTY(QString sessionId READ sessionIdText NOTIFY sessionIdChanged)
  Q_PROPERTY(QDateTime connectedAt READ connectedAtValue NOTIFY connectedAtChanged)
  Q_PROPERTY(bool reconnecting READ reconnecting NOTIFY reconnectingChanged)
  Q_PROPERTY(bool isMuted READ isMuted NOTIFY isMutedChanged)
  Q_PROPERTY(bool isCameraOn READ isCameraOn NOTIFY isCameraOnChanged)
  Q_PROPERTY(QString warningKey READ warningKeyText NOTIFY warningKeyChanged)
  Q_PROPERTY(Device mediaBlocked READ mediaBlockedValue NOTIFY mediaBlockedChanged)
  Q_PROPERTY(QObject* remoteVideoTrack READ remoteVideoTrackObject NOTIFY remoteVideoTrackChanged)
  Q_PROPERTY(QObject* localVideoTrack READ localVideoTrackObject NOTIFY localVideoTrackChanged)
  Q_PROPERTY(QString transferredTo READ transferredToText NOTIFY transferredToChanged)
  Q_PROPERTY(bool transferring READ transferring NOTIFY transferringChanged)
  Q_PROPERTY(QString transferError READ transferErrorText NOTIFY transferErrorChanged)
  Q_PROPERTY(bool handoverJoined READ handoverJoined NOTIFY handoverJoinedChanged)
  Q_PROPERTY(bool hasNotes READ hasNotes CONSTANT)
  Q_PROPERTY(CallNotesModel* shownNotes READ shownNotesModel CONSTANT)
  Q_PROPERTY(bool notesLoading READ notesLoading NOTIFY shownNotesChanged)
  Q_PROPERTY(QString noteDraft READ noteDraft WRITE setNoteDraft NOTIFY noteDraftChanged)
  Q_PROPERTY(QString noteError READ noteErrorText NOTIFY noteErrorChanged)
  // The status line: the phase's text, or the running clock once the visitor was seen.
  Q_PROPERTY(QString statusText READ statusText NOTIFY statusTextChanged)
  Q_PROPERTY(StatusColor statusColor READ statusColor NOTIFY statusColorChanged)
  // The call's one failure notice: the latest of a failed transfer and a failed note that
  // still stands.
  Q_PROPERTY(Notice notice READ notice NOTIFY noticeChanged)

public:
  // The stages of CallPhase, for the views.
  enum class Phase { Waiting, Connecting, Connected, Ended };
  Q_ENUM(Phase)
  enum class Device { None, Audio, Video };
  Q_ENUM(Device)
  // The status line's tint: grey, or the running clock's.
  enum class StatusColor { Muted, Live };
  Q_ENUM(StatusColor)

  // The timings of a call, in seconds.
  static constexpr double kInvitationPoll = 2;
  static constexpr int kTransientReads = 4; // waited out in a row; the fifth fails the call
  static constexpr double kPause = 1.8;
  static constexpr double kFailedPause = 4;
  static constexpr double kNoShow = 60;
  static constexpr double kLeftCheck = 4;
  static constexpr double kRemoteVideoGrace = 1.5;
  static constexpr double kHandoverLeave = 2.5;
  static constexpr double kNotesPoll = 5;

  struct Setup {
    CallInputs inputs;
    media::MediaPlatform* media = nullptr; // none: joining fails
    std::optional<Conversation> conversation;
    std::optional<LiveCallDesk> desk;
    QString workspaceId;
    QString channel; // "audio" or "video"
    QString name;
  };
  // Exactly one of conversation and desk is set.
  static std::shared_ptr<LiveCall> make(Setup setup);
  ~LiveCall() override;

  // --- State and life ---
  // What the call was built with from the application.
  const CallInputs& inputs() const { return inputs_; }
  const QString& channel() const { return channel_; }
  bool isVideo() const { return channel_ == QLatin1String("video"); }
  const QString& name() const { return name_; }
  const QString& workspaceId() const { return workspaceId_; }
  const std::optional<Conversation>& conversation() const { return conversation_; }
  const std::optional<LiveCallDesk>& desk() const { return desk_; }
  bool isDesk() const { return desk_.has_value(); }
  QString conversationId() const { return conversation_ ? conversation_->id : QString(); }
  QString deskCallId() const { return desk_ ? desk_->callId : QString(); }
  const CallPhase& phase() const { return phase_; }
  bool ended() const { return ended_; }
  const std::optional<QString>& sessionId() const { return sessionId_; }
  const std::optional<QDateTime>& connectedAt() const { return connectedAt_; }
  const std::optional<CallInvitation>& invitation() const { return invitation_; }

  // Starts the call once: the capture check, the run (invitation or desk join), the notes.
  void start();
  // Ends the call once; later calls do nothing.
  void finish(CallOutcome outcome, std::optional<QString> reason = std::nullopt);
  // Ends the call once as failed, for the reason the views tell.
  void fail(CallFailure failure, const QString& reason);
  // callFailureKey() of a call that ended failed; empty for any other call.
  QString failureKey() const { return failure_ ? callFailureKey(*failure_) : QString(); }
  // The hang-up and leave buttons: hungUp, or transferred once the call was handed on.
  Q_INVOKABLE void hangUp();
  // Returns when the backend has been told of the end, or after `seconds`, whichever comes
  // first; at once when the call has not ended.
  QCoro::Task<void> waitUntilServerTold(quint64 seconds);

  // --- Media room ---
  bool isMuted() const { return isMuted_; }
  bool isCameraOn() const { return isCameraOn_; }
  const std::optional<QString>& warningKey() const { return warningKey_; }
  const std::optional<media::TrackKind>& mediaBlocked() const { return mediaBlocked_; }
  const std::shared_ptr<media::MediaRoom>& room() const { return room_; }
  Q_INVOKABLE void toggleMute();
  Q_INVOKABLE void toggleCamera();
  // Asks for the session's room token, then joins. Throws the token request's failure.
  QCoro::Task<void> joinSession(QString sessionId, StopToken stop);
  // Joins the room; every failure ends the call.
  QCoro::Task<void> join(QString url, QString token, QList<media::IceServer> ice, bool relay, StopToken stop);
  // The text that a failed call carries as its reason.
  static QString describe(const std::exception& error);

  // --- Participants and tracks ---
  const std::shared_ptr<media::MediaTrack>& remoteVideoTrack() const { return remoteVideoTrack_; }
  const std::shared_ptr<media::MediaTrack>& localVideoTrack() const { return localVideoTrack_; }
  // Someone other than an operator is in the room.
  static bool visitorIn(const media::MediaRoom& room);
  static bool isOperator(const std::optional<QString>& identity);
  // Arrival, video tracks, the room line and the hand-over, from the room as it is now.
  void syncTracks();
  void checkLeft();
  void roomDisconnected();
  // The room lost its connection and tries again (true), or has it back or gave up (false).
  // The phase stays what it was; only the status line tells.
  bool reconnecting() const { return reconnecting_; }
  void roomReconnecting(bool on);

  // --- Transfer and hand-over (desk calls) ---
  const std::optional<QString>& transferredTo() const { return transferredTo_; }
  bool transferring() const { return transferring_; }
  const std::optional<QString>& transferError() const { return transferError_; }
  bool handoverJoined() const { return handoverJoined_; }
  const std::optional<QString>& transferTargetId() const { return transferTargetId_; }
  // True when the backend took the call; failures leave transferError set.
  QCoro::Task<bool> transfer(std::optional<QString> toAgent, std::optional<QString> department, QString name,
                             std::optional<QString> reason);
  // For the views: runs transfer() and tells the result through transferFinished.
  Q_INVOKABLE void requestTransfer(const QString& toAgent, const QString& department, const QString& name,
                                   const QString& reason);

  // --- Notes ---
  bool hasNotes() const { return desk_.has_value() || conversation_.has_value(); }
  const std::optional<QList<CallWindowNote>>& notes() const { return notes_; }
  const QList<CallWindowNote>& outbox() const { return outbox_; }
  // The loaded notes followed by the outbox; none while nothing was loaded and the outbox is
  // empty.
  std::optional<QList<CallWindowNote>> shownNotes() const;
  const QString& noteDraft() const { return noteDraft_; }
  void setNoteDraft(const QString& text);
  const std::optional<QString>& noteError() const { return noteError_; }
  Q_INVOKABLE void addNote();
  Q_INVOKABLE void retryNote(const QString& id);
  Q_INVOKABLE void discardNote(const QString& id);
  QCoro::Task<void> loadNotes();

  // --- Status line and notice (LiveCall+Status.cpp) ---
  // The string key of the status line; empty when the running clock shows instead.
  static QString statusKey(Phase phase, const QString& outcome, bool desk, bool hasConnectedAt,
                           bool reconnecting = false);
  QString statusKey() const;
  // Whole seconds from `start` to `now`, the fraction dropped toward zero.
  static qint64 elapsedAt(const QDateTime& start, const QDateTime& now);
  // mm:ss, from one hour on hh:mm:ss; negative counts read 0; Persian digits in Persian.
  static QString clockText(qint64 seconds, Language language);
  // Whole seconds since the visitor was first seen, while the clock runs; else 0.
  qint64 elapsed() const { return elapsed_; }
  bool clockRunning() const { return clock_.isActive(); }
  // Reads the time again now (also what each tick of the clock does).
  void tickClock();
  const QString& statusText() const { return statusText_; }
  StatusColor statusColor() const { return statusColor_; }
  const Notice& notice() const { return notice_; }

  // --- For QML ---
  Phase phaseForViews() const { return Phase(int(phase_.stage)); }
  QString outcomeText() const { return phase_.outcome ? callOutcomeName(*phase_.outcome) : QString(); }
  QString sessionIdText() const { return sessionId_.value_or(QString()); }
  QDateTime connectedAtValue() const { return connectedAt_.value_or(QDateTime()); }
  QString warningKeyText() const { return warningKey_.value_or(QString()); }
  Device mediaBlockedValue() const;
  // The media::MediaTrack handles a renderer takes.
  QObject* remoteVideoTrackObject() const { return remoteVideoTrack_.get(); }
  QObject* localVideoTrackObject() const { return localVideoTrack_.get(); }
  QString transferredToText() const { return transferredTo_.value_or(QString()); }
  QString transferErrorText() const { return transferError_.value_or(QString()); }
  CallNotesModel* shownNotesModel() const { return notesModel_; }
  bool notesLoading() const { return !shownNotes().has_value(); }
  QString noteErrorText() const { return noteError_.value_or(QString()); }

Q_SIGNALS:
  void phaseChanged();
  void sessionIdChanged();
  void connectedAtChanged();
  void reconnectingChanged();
  void isMutedChanged();
  void isCameraOnChanged();
  void warningKeyChanged();
  void mediaBlockedChanged();
  void remoteVideoTrackChanged();
  void localVideoTrackChanged();
  void transferredToChanged();
  void transferringChanged();
  void transferErrorChanged();
  void handoverJoinedChanged();
  void notesChanged();
  void outboxChanged();
  void shownNotesChanged();
  void noteDraftChanged();
  void noteErrorChanged();
  void transferFinished(bool ok);
  // Once, when the pause after the end is over: the owner lets the call go.
  void released();
  void statusTextChanged();
  void statusColorChanged();
  void noticeChanged();

private:
  explicit LiveCall(Setup setup);

  // Life
  QCoro::Task<void> run(StopToken stop);
  QCoro::Task<void> runDesk(StopToken stop);
  QCoro::Task<void> runInvitation(StopToken stop);
  void invitationFailed(const std::exception_ptr& error);
  QCoro::Task<void> tellServer(CallOutcome outcome);
  static QCoro::Task<void> pauseThenRelease(std::shared_ptr<LiveCall> self, std::shared_ptr<CallTask> told,
                                            double seconds);
  void setPhase(CallPhase phase);
  void setSessionId(std::optional<QString> id);

  // Media room
  QCoro::Task<MediaAccess> mediaAccess();
  void setMuted(bool muted);
  void setCameraOn(bool on);
  void setWarningKey(std::optional<QString> key);
  void setMediaBlocked(std::optional<media::TrackKind> kind);
  static QCoro::Task<void> leaveRoom(std::shared_ptr<media::MediaRoom> room);
  static QCoro::Task<void> switchDevice(std::weak_ptr<LiveCall> weak, std::shared_ptr<media::MediaRoom> room,
                                        CallLog log, bool camera, bool enabled);

  // Participants and tracks
  void visitorArrived();
  void startNoShow();
  void setRemoteVideo(std::shared_ptr<media::MediaTrack> track);
  void setLocalVideo(std::shared_ptr<media::MediaTrack> track);
  void logRoom(const media::MediaRoom& room);

  // Transfer
  void checkHandover();
  void setTransferring(bool on);
  void setTransferError(std::optional<QString> text);

  // Status line and notice
  void followStatus();
  void restartClock();
  void updateStatus();
  void failureChanged(bool transfer);
  void updateNotice();
  // The texts changed language.
  Q_SLOT void retranslate();

  // Notes
  void startNotes();
  QCoro::Task<void> deliver(CallWindowNote note);
  void setNotes(std::optional<QList<CallWindowNote>> notes);
  void setOutbox(QList<CallWindowNote> outbox);
  void setNoteError(std::optional<QString> text);
  void shownNotesMayHaveChanged();

  CallInputs inputs_;
  media::MediaPlatform* media_ = nullptr;
  QString channel_;
  QString name_;
  std::optional<Conversation> conversation_;
  std::optional<LiveCallDesk> desk_;
  QString workspaceId_;
  CallPhase phase_ = CallPhase::waiting();
  bool isMuted_ = false;
  bool reconnecting_ = false;
  bool isCameraOn_ = false;
  std::optional<QDateTime> connectedAt_;
  std::optional<QString> warningKey_;
  std::optional<media::TrackKind> mediaBlocked_;
  std::optional<QString> sessionId_;
  std::shared_ptr<media::MediaTrack> remoteVideoTrack_;
  std::shared_ptr<media::MediaTrack> localVideoTrack_;
  std::optional<QString> transferredTo_;
  bool transferring_ = false;
  std::optional<QString> transferError_;
  bool handoverJoined_ = false;
  std::optional<QList<CallWindowNote>> notes_;
  QString noteDraft_;
  QList<CallWindowNote> outbox_;
  std::optional<QString> noteError_;
  std::optional<QString> transferTargetId_;
  std::shared_ptr<CallTask> notesTask_;
  std::shared_ptr<CallTask> handoverTask_;
  std::shared_ptr<CallTask> remoteVideoGone_;
  QString lastRoomLine_;
  std::shared_ptr<media::MediaRoom> room_;
  std::shared_ptr<CallRoomObserver> observer_;
  std::optional<CallInvitation> invitation_;
  std::shared_ptr<CallTask> runTask_;
  std::shared_ptr<CallTask> leftTask_;
  std::shared_ptr<CallTask> noShowTask_;
  struct AccessCheck {
    std::shared_ptr<CallTask> task;
    std::optional<MediaAccess> value;
  };
  std::shared_ptr<AccessCheck> accessTask_;
  bool ended_ = false;
  std::optional<CallFailure> failure_;
  std::shared_ptr<CallTask> serverTold_;
  CallLog log_;
  CallNotesModel* notesModel_ = nullptr;
  std::optional<QList<CallWindowNote>> lastShown_;
  // The clock ticks on the whole seconds counted from connectedAt.
  QTimer clock_;
  QDateTime clockStart_;
  qint64 elapsed_ = 0;
  QString statusText_;
  StatusColor statusColor_ = StatusColor::Muted;
  // Which failure came last (true: the transfer's), for the notice.
  bool transferFailedLast_ = false;
  Notice notice_;
};
