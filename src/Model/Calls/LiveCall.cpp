/*
 * Carries a call from start to release. start launches the capture check and the main run side by
 * side; the run either joins a desk call's room directly or creates an invitation and polls it
 * until it is joined, declined or over. An ending goes through finish, which sets ended_, cancels
 * the tasks, gives up the room, tells the server and, after a pause, sends released. Work that was
 * waiting meanwhile reads ended_ before it goes on.
 */
#include "Model/Calls/LiveCall.h"

#include "Core/Api/ApiError.h"
#include "Core/Api/LumoraAPI.h"
#include "Model/Calls/CallNotesModel.h"
#include "Model/Calls/CallRoomObserver.h"
#include "Model/Common/Changed.h"
#include "Services/Detach.h"

#include <QQmlEngine>

// A call's state, its start, the invitation loop, the desk start, its end and the server
// notice. The media room, participants, transfer and notes live in their own files.

QString callOutcomeName(CallOutcome outcome) {
  // Without a default case, compilers can warn when a new outcome has no name here.
  switch (outcome) {
  case CallOutcome::hungUp:
    return QStringLiteral("hungUp");
  case CallOutcome::visitorLeft:
    return QStringLiteral("visitorLeft");
  case CallOutcome::declined:
    return QStringLiteral("declined");
  case CallOutcome::expired:
    return QStringLiteral("expired");
  case CallOutcome::failed:
    return QStringLiteral("failed");
  case CallOutcome::transferred:
    return QStringLiteral("transferred");
  }
  return {};
}

QString callFailureKey(CallFailure failure) {
  switch (failure) {
  case CallFailure::media:
    return QStringLiteral("callFailedMedia");
  case CallFailure::noMedia:
    return QStringLiteral("callFailedNoMedia");
  case CallFailure::other:
    return QStringLiteral("callFailedOther");
  }
  return {};
}

// Calls have to be created here, because the tasks use shared_from_this and weak_from_this, which
// need a shared_ptr as owner.
std::shared_ptr<LiveCall> LiveCall::make(Setup setup) {
  // deleteLater: the last holder may be one of the call's own tasks or signal handlers.
  return std::shared_ptr<LiveCall>(new LiveCall(std::move(setup)), [](LiveCall* call) { call->deleteLater(); });
}

LiveCall::LiveCall(Setup setup)
    : inputs_(std::move(setup.inputs)), media_(setup.media), channel_(std::move(setup.channel)),
      name_(std::move(setup.name)), conversation_(std::move(setup.conversation)), desk_(std::move(setup.desk)),
      workspaceId_(std::move(setup.workspaceId)) {
  // Without this the QML engine could take ownership of a call returned to it and delete it while
  // shared pointers still hold it.
  QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
  isCameraOn_ = isVideo();
  // A desk call knows its session from the beginning; an invited one gets it when the visitor
  // joins.
  if (desk_)
    sessionId_ = desk_->callId;
  notesModel_ = new CallNotesModel(this);
  // Comes last, as it works out the first status text from the members set above.
  followStatus();
}

// Tasks that still run hold what they need; nothing is cancelled here.
LiveCall::~LiveCall() = default;

void LiveCall::setPhase(CallPhase phase) {
  if (assignChanged(phase_, phase))
    emit phaseChanged();
}

void LiveCall::setSessionId(std::optional<QString> id) {
  if (assignChanged(sessionId_, std::move(id)))
    emit sessionIdChanged();
}

void LiveCall::start() {
  // A set runTask_ marks the call as started, so a second start does nothing.
  if (runTask_)
    return;
  auto access = std::make_shared<AccessCheck>();
  std::weak_ptr<LiveCall> weak = weak_from_this();
  access->task = CallTask::start([weak, access](StopToken) -> QCoro::Task<void> {
    auto self = weak.lock();
    if (!self)
      co_return;
    auto checking = self->mediaAccess();
    access->value = co_await std::move(checking);
  });
  // Has to be stored before the run starts, because join waits on it; if it were unset, join would
  // go on with the default MediaAccess.
  accessTask_ = access;
  runTask_ = CallTask::start([weak](StopToken stop) -> QCoro::Task<void> {
    auto self = weak.lock();
    if (!self)
      co_return;
    auto running = self->run(stop);
    co_await std::move(running);
  });
  if (hasNotes())
    startNotes();
}

// After a successful transfer, hanging up counts as transferred. tellServer then sends nothing, so
// the call is not ended for the colleague.
void LiveCall::hangUp() { finish(transferredTo_ ? CallOutcome::transferred : CallOutcome::hungUp); }

QCoro::Task<void> LiveCall::run(StopToken stop) {
  if (desk_) {
    auto desk = runDesk(stop);
    co_await std::move(desk);
  } else {
    auto invite = runInvitation(stop);
    co_await std::move(invite);
  }
}

QCoro::Task<void> LiveCall::runDesk(StopToken stop) {
  const CallAccept& accept = desk_->accept;
  const std::optional<CallConnect>& connect = accept.connect;
  // supported has to be explicitly true; a missing value counts as not supported.
  const bool usable = connect && connect->supported == true && connect->serverUrl && !connect->serverUrl->isEmpty() &&
                      accept.token && !accept.token->isEmpty();
  if (!usable) {
    fail(CallFailure::noMedia, connect && connect->reason ? *connect->reason : QStringLiteral("no_server_url"));
    co_return;
  }
  log_.addSecret(*accept.token);
  // A desk call passes no relay servers and no relay demand, so join uses the policy all.
  auto joining = join(*connect->serverUrl, *accept.token, {}, false, stop);
  co_await std::move(joining);
}

QCoro::Task<void> LiveCall::runInvitation(StopToken stop) {
  auto self = shared_from_this();
  QPointer<QObject> app = inputs_.owner;
  if (!app)
    co_return;
  // Its own request: ending the call does not cancel it, so a late invitation is still
  // seen and cancelled.
  std::exception_ptr failure;
  std::optional<CallInvitation> created;
  try {
    auto creating = inputs_.api->createInvitation(workspaceId_, conversation_->id, channel_);
    created = co_await std::move(creating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    invitationFailed(failure);
    co_return;
  }
  invitation_ = created;
  log_.line(QStringLiteral("invited ") + created->id + QLatin1Char(' ') + channel_);
  // tellServer had no invitation to cancel if the call ended during the request, so it is done
  // here. The detached task works from copies of the id and the API and does not need the call.
  if (ended_) {
    if (app)
      detach(app.data(), QStringLiteral("call invite"),
             [id = created->id, api = inputs_.api](QPointer<QObject> a) -> QCoro::Task<void> {
               if (!a)
                 co_return;
               try {
                 auto cancelling = api->cancelInvitation(id);
                 co_await std::move(cancelling);
               } catch (const std::exception&) {
               }
             });
    co_return;
  }

  // Counts temporary failures in a row, since a successful read sets it back to zero.
  // kTransientReads of them are waited out and the next one ends the call.
  int transient = 0;
  for (;;) {
    if (stop.stopRequested() || ended_ || !app)
      co_return;
    std::optional<CallInvitation> read;
    try {
      auto reading = inputs_.api->invitation(created->id, stop);
      read = co_await std::move(reading);
    } catch (const ApiError& e) {
      // No status at all or a 503 is worth another try, while a 404 ends the call at once.
      const bool isTransient = !e.status || *e.status < 400 || *e.status >= 500;
      if (isTransient && transient < kTransientReads) {
        ++transient; // waited out below
      } else {
        failure = std::current_exception();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      invitationFailed(failure);
      co_return;
    }
    // read is empty after a temporary failure, which leads straight to the sleep and the next try.
    if (read) {
      transient = 0;
      const QString status = read->status.value_or(QString());
      // A joined status without a session id matches no case and is read again at the next poll.
      if (status == QLatin1String("joined") && read->callSessionId) {
        setSessionId(*read->callSessionId);
        // Errors that escape joinSession, such as a failed token request, end the call in the same
        // way as a failed invitation.
        try {
          auto joining = joinSession(*read->callSessionId, stop);
          co_await std::move(joining);
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure)
          invitationFailed(failure);
        co_return;
      }
      if (status == QLatin1String("declined")) {
        finish(CallOutcome::declined);
        co_return;
      }
      // A cancelled invitation is treated like an expired one.
      if (status == QLatin1String("expired") || status == QLatin1String("cancelled")) {
        finish(CallOutcome::expired);
        co_return;
      }
    }
    // A false answer ends the polling without another outcome, as when finish has cancelled the
    // run.
    if (!co_await Clock::shared().sleep(kInvitationPoll, stop))
      co_return;
  }
}

void LiveCall::invitationFailed(const std::exception_ptr& error) {
  if (ended_)
    return;
  QString description;
  try {
    std::rethrow_exception(error);
  } catch (const Cancelled&) {
    return;
  } catch (const std::exception& e) {
    description = describe(e);
  } catch (...) {
    description = QStringLiteral("unknown error");
  }
  log_.failure(QStringLiteral("call invite"), description);
  finish(CallOutcome::failed, description);
}

void LiveCall::fail(CallFailure failure, const QString& reason) {
  if (ended_)
    return;
  // Set before finish, which would otherwise record the failure as other.
  failure_ = failure;
  finish(CallOutcome::failed, reason);
}

// Ends the call exactly once; the first outcome wins and later calls return at once. It can be
// reached from inside the tasks it cancels.
void LiveCall::finish(CallOutcome outcome, std::optional<QString> reason) {
  if (ended_)
    return;
  // Comes before anything that sends a signal, so a handler that calls finish again is turned
  // away.
  ended_ = true;
  if (outcome == CallOutcome::failed && !failure_)
    failure_ = CallFailure::other;
  cancelTask(runTask_);
  cancelTask(leftTask_);
  cancelTask(noShowTask_);
  cancelTask(handoverTask_);
  cancelTask(notesTask_);
  cancelTask(remoteVideoGone_);
  log_.line(QStringLiteral("ended ") + callOutcomeName(outcome) + QLatin1Char(' ') + reason.value_or(QString()));
  setPhase(CallPhase::ended(outcome));
  roomReconnecting(false);
  // room_ is emptied before syncTracks runs, which makes that pass drop both pictures at once. The
  // local copy is kept for leaving.
  std::shared_ptr<media::MediaRoom> room = std::exchange(room_, nullptr);
  observer_.reset();
  syncTracks();
  if (room)
    CallTask::start([room](StopToken) { return leaveRoom(room); });
  // The tasks below own the call, so it lives until released has been sent even if all other
  // holders let go.
  auto self = shared_from_this();
  serverTold_ = CallTask::start([self, outcome](StopToken) { return self->tellServer(outcome); });
  const double pause = outcome == CallOutcome::failed ? kFailedPause : kPause;
  CallTask::start([self, told = serverTold_, pause](StopToken) { return pauseThenRelease(self, told, pause); });
}

// Each device has its own try block, so one that fails to switch off does not keep the room from
// being left.
QCoro::Task<void> LiveCall::leaveRoom(std::shared_ptr<media::MediaRoom> room) {
  try {
    auto camera = room->setCameraEnabled(false);
    co_await std::move(camera);
  } catch (const std::exception&) {
  }
  try {
    auto microphone = room->setMicrophoneEnabled(false);
    co_await std::move(microphone);
  } catch (const std::exception&) {
  }
  auto leaving = room->leave();
  co_await std::move(leaving);
}

QCoro::Task<void> LiveCall::pauseThenRelease(std::shared_ptr<LiveCall> self, std::shared_ptr<CallTask> told,
                                             double seconds) {
  // The pause starts only after the server notice is done, so a slow answer delays the release.
  auto telling = told->wait();
  co_await std::move(telling);
  co_await Clock::shared().sleep(seconds);
  emit self->released();
}

QCoro::Task<void> LiveCall::tellServer(CallOutcome outcome) {
  auto self = shared_from_this();
  QPointer<QObject> app = inputs_.owner;
  if (outcome == CallOutcome::transferred || !app)
    co_return;
  try {
    // Uses the furthest point the call reached: a desk call is ended, a known session is hung up,
    // and otherwise an open invitation is cancelled. With none of these, nothing is sent.
    if (desk_) {
      auto ending = inputs_.api->endCall(workspaceId_, desk_->callId);
      co_await std::move(ending);
    } else if (sessionId_) {
      auto hanging = inputs_.api->hangUp(*sessionId_);
      co_await std::move(hanging);
    } else if (invitation_) {
      auto cancelling = inputs_.api->cancelInvitation(invitation_->id);
      co_await std::move(cancelling);
    }
  } catch (const ApiError& e) {
    // call_not_active means that there was nothing left to end, so it is not logged as a failure.
    const bool notActive = e.serverMessage == QStringLiteral("call_not_active") ||
                           (e.body && e.body->contains(QLatin1String("call_not_active")));
    if (!notActive)
      log_.failure(QStringLiteral("call hang up"), e.description());
  } catch (const std::exception& e) {
    log_.failure(QStringLiteral("call hang up"), describe(e));
  }
}

// Returns at once if no notice was started or it is already finished; otherwise it waits for the
// given seconds at the longest.
QCoro::Task<void> LiveCall::waitUntilServerTold(quint64 seconds) {
  std::shared_ptr<CallTask> told = serverTold_;
  if (!told || told->finished())
    co_return;
  // Whichever ends first: the notice, or the sleep (which the notice's end cuts short).
  StopSource cut;
  auto watching = CallTask::start([told, cut](StopToken stop) -> QCoro::Task<void> {
    auto waiting = told->wait(stop);
    co_await std::move(waiting);
    // Captured values are const inside this lambda, so the stop is requested through a copy.
    StopSource source = cut;
    source.requestStop();
  });
  co_await Clock::shared().sleep(double(seconds), cut.token());
  // If the time ran out first, this stops only the watcher and not the notice itself.
  watching->cancel();
}

// Turns the optional track kind into a plain enum in which None stands for no blocked device.
LiveCall::Device LiveCall::mediaBlockedValue() const {
  if (!mediaBlocked_)
    return Device::None;
  return *mediaBlocked_ == media::TrackKind::audio ? Device::Audio : Device::Video;
}
