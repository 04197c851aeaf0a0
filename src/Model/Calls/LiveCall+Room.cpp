/*
 * Brings a call into its media room and then handles the microphone and camera switches.
 * joinSession fetches a token and hands its address, secret and relay servers to join, which
 * creates the room, connects, waits for the capture check and publishes the devices. finish can
 * run while these two are suspended, so they read ended_ again after waiting. A refused or failed
 * device leaves the call running with a warning, while a failed connection ends it through fail.
 */
#include "Core/Api/LumoraAPI.h"
#include "Model/Calls/CallRoomObserver.h"
#include "Model/Calls/LiveCall.h"
#include "Model/Common/Changed.h"

#include <QUrl>

// Joining the media room: the capture check, the room token, the connection with its
// settings, the devices, the connected phase, and the mute and camera switches.

namespace {
const QString kNoMicrophone = QStringLiteral("callNoMicrophone");
const QString kNoCamera = QStringLiteral("callNoCamera");
} // namespace

void LiveCall::setMuted(bool muted) {
  if (assignChanged(isMuted_, muted))
    emit isMutedChanged();
}

void LiveCall::setCameraOn(bool on) {
  if (assignChanged(isCameraOn_, on))
    emit isCameraOnChanged();
}

// Holds one warning at a time: a later key replaces the earlier one, so callNoMicrophone takes the
// place of callRelayWarning.
void LiveCall::setWarningKey(std::optional<QString> key) {
  if (assignChanged(warningKey_, std::move(key)))
    emit warningKeyChanged();
}

void LiveCall::setMediaBlocked(std::optional<media::TrackKind> kind) {
  if (assignChanged(mediaBlocked_, kind))
    emit mediaBlockedChanged();
}

// Asks for the camera only after the microphone's answer is in, so the two requests do not
// overlap. Without a media client the default MediaAccess is returned.
QCoro::Task<MediaAccess> LiveCall::mediaAccess() {
  auto self = shared_from_this();
  MediaAccess access;
  if (!media_)
    co_return access;
  auto microphone = media_->captureAllowed(media::TrackKind::audio);
  access.microphone = co_await std::move(microphone);
  if (isVideo()) {
    auto camera = media_->captureAllowed(media::TrackKind::video);
    access.camera = co_await std::move(camera);
  }
  co_return access;
}

QString LiveCall::describe(const std::exception& error) {
  // The pointer form of dynamic_cast gives null for any other exception instead of throwing.
  if (auto* room = dynamic_cast<const media::MediaRoomError*>(&error))
    return room->description();
  return errorDescription(error);
}

QCoro::Task<void> LiveCall::joinSession(QString sessionId, StopToken stop) {
  auto self = shared_from_this();
  // An ended call must not be put back to connecting.
  if (!ended_ && phase_.stage != CallPhase::Stage::connecting)
    setPhase(CallPhase::connecting());
  std::optional<QString> displayName;
  QPointer<QObject> app = inputs_.owner;
  if (!app)
    co_return;
  // A missing or empty full name falls back to the email; without a user no name is sent.
  if (const std::optional<User>& user = inputs_.user()) {
    if (user->fullName && !user->fullName->isEmpty())
      displayName = user->fullName;
    else
      displayName = user->email;
  }
  auto asking = inputs_.api->callToken(sessionId, displayName, stop);
  const CallToken token = co_await std::move(asking);
  // A token that arrives after the call ended is dropped before a room is created for it.
  if (ended_ || stop.stopRequested())
    co_return;
  log_.addSecret(token.token);
  if (token.turn && token.turn->credential)
    log_.addSecret(*token.turn->credential);
  // rtcUrl is used only when wsUrl is absent. An empty result ends the call, since there is
  // nothing to connect to.
  const std::optional<QString> url = token.wsUrl ? token.wsUrl : token.rtcUrl;
  if (!url || url->isEmpty()) {
    fail(CallFailure::noMedia, QStringLiteral("no_server_url"));
    co_return;
  }
  if (token.warnings && token.warnings->contains(QStringLiteral("turn_missing")))
    setWarningKey(QStringLiteral("callRelayWarning"));
  QList<media::IceServer> ice;
  if (token.turn && token.turn->urls && !token.turn->urls->isEmpty())
    ice.append(media::IceServer{*token.turn->urls, token.turn->username.value_or(QString()),
                                token.turn->credential.value_or(QString())});
  const bool relay = token.icePolicy == QStringLiteral("relay");
  auto joining = join(*url, token.token, ice, relay, stop);
  co_await std::move(joining);
}

// Reached from joinSession for an invitation and directly from runDesk for a desk call. Unless the
// call ends meanwhile, it closes with the connected phase, with fail, or with visitorLeft if the
// room is lost by the time the devices are set.
QCoro::Task<void> LiveCall::join(QString url, QString token, QList<media::IceServer> ice, bool relay, StopToken stop) {
  auto self = shared_from_this();
  if (!ended_ && phase_.stage != CallPhase::Stage::connecting)
    setPhase(CallPhase::connecting());
  if (ended_)
    co_return;
  log_.addSecret(token);
  if (!media_ || !media_->available()) {
    fail(CallFailure::noMedia, QStringLiteral("no_media_client"));
    co_return;
  }
  std::shared_ptr<media::MediaRoom> room = media_->createRoom();
  auto observer = std::make_shared<CallRoomObserver>(weak_from_this());
  room->addObserver(observer);
  // Room and observer are stored before connecting, so that finish can take the room and leave it
  // while the connection is still being made.
  room_ = room;
  observer_ = observer;

  media::ConnectOptions connect;
  connect.iceServers = ice;
  // Relay-only needs at least one relay server, as no route would be left without one. With relay
  // true and an empty list the policy is therefore all.
  connect.iceTransportPolicy =
      relay && !ice.isEmpty() ? media::IceTransportPolicy::relay : media::IceTransportPolicy::all;
  const media::RoomOptions options;

  // Only the host goes into the log, or "?" when the address has none.
  const QUrl parsed(url);
  const QString host = parsed.isValid() && !parsed.host().isEmpty() ? parsed.host() : QStringLiteral("?");
  log_.line(QStringLiteral("joining ") + host + QStringLiteral(" ice=") + QString::number(ice.size()) +
            QStringLiteral(" relay=") + (relay ? QStringLiteral("true") : QStringLiteral("false")));

  // The error is kept until ended_ has been read, so a connection that breaks because the call
  // ended is not treated as a failure.
  std::optional<QString> connectFailure;
  try {
    auto connecting = room->join(url, token, connect, options);
    co_await std::move(connecting);
  } catch (const std::exception& e) {
    connectFailure = describe(e);
  }
  if (ended_)
    co_return;
  if (connectFailure) {
    fail(CallFailure::media, *connectFailure);
    co_return;
  }

  MediaAccess access;
  // The check was started beside the run in start, so it may still be waiting for an answer here.
  // A check that left no value counts as the default MediaAccess.
  if (std::shared_ptr<AccessCheck> check = accessTask_) {
    auto waiting = check->task->wait();
    co_await std::move(waiting);
    access = check->value.value_or(MediaAccess{});
  }
  if (ended_)
    co_return;

  // A refused microphone also sets mediaBlocked_; one that is allowed but fails to open only mutes
  // the call and warns.
  if (access.microphone) {
    std::optional<QString> failed;
    try {
      auto publishing = room->setMicrophoneEnabled(true);
      co_await std::move(publishing);
    } catch (const std::exception& e) {
      failed = describe(e);
    }
    if (failed) {
      log_.failure(QStringLiteral("call microphone"), *failed);
      setMuted(true);
      setWarningKey(kNoMicrophone);
    }
  } else {
    setMuted(true);
    setWarningKey(kNoMicrophone);
    setMediaBlocked(media::TrackKind::audio);
  }
  if (isVideo()) {
    if (access.camera) {
      std::optional<QString> failed;
      try {
        auto publishing = room->setCameraEnabled(true);
        co_await std::move(publishing);
      } catch (const std::exception& e) {
        failed = describe(e);
      }
      if (failed) {
        log_.failure(QStringLiteral("call camera"), *failed);
        setCameraOn(false);
        setWarningKey(kNoCamera);
      }
    } else {
      setCameraOn(false);
      setWarningKey(kNoCamera);
      // The microphone's block is kept. With both devices refused, mediaBlocked_ stays audio while
      // the warning key becomes callNoCamera.
      if (!mediaBlocked_)
        setMediaBlocked(media::TrackKind::video);
    }
  }
  if (ended_)
    co_return;

  // The connection can drop while the devices are being published, so its state is read before the
  // connected phase is set.
  if (room->connectionState() == media::ConnectionState::connected) {
    if (phase_.stage != CallPhase::Stage::connected)
      setPhase(CallPhase::connected());
    log_.line(QStringLiteral("in room ") + sessionId_.value_or(QString()));
    if (visitorIn(*room))
      visitorArrived();
    else
      startNoShow();
    syncTracks();
  } else {
    finish(CallOutcome::visitorLeft);
  }
}

void LiveCall::toggleMute() {
  if (!room_ || phase_.stage != CallPhase::Stage::connected)
    return;
  // The button changes at once and the device follows; switchDevice puts the button back if
  // switching on fails.
  const bool muted = !isMuted_;
  setMuted(muted);
  CallTask::start([weak = weak_from_this(), room = room_, log = log_, muted](StopToken) {
    return switchDevice(weak, room, log, false, !muted);
  });
}

void LiveCall::toggleCamera() {
  if (!room_ || !isVideo() || phase_.stage != CallPhase::Stage::connected)
    return;
  const bool on = !isCameraOn_;
  setCameraOn(on);
  CallTask::start([weak = weak_from_this(), room = room_, log = log_, on](StopToken) {
    return switchDevice(weak, room, log, true, on);
  });
}

// Works on its own room and log, so a switch can complete and log its failure after the call
// object is gone. The call is locked only to correct what is shown.
QCoro::Task<void> LiveCall::switchDevice(std::weak_ptr<LiveCall> weak, std::shared_ptr<media::MediaRoom> room,
                                         CallLog log, bool camera, bool enabled) {
  std::optional<QString> failed;
  try {
    if (camera) {
      auto switching = room->setCameraEnabled(enabled);
      co_await std::move(switching);
    } else {
      auto switching = room->setMicrophoneEnabled(enabled);
      co_await std::move(switching);
    }
  } catch (const std::exception& e) {
    failed = describe(e);
  }
  if (!failed)
    co_return;
  log.failure(camera ? QStringLiteral("call camera") : QStringLiteral("call microphone"), *failed);
  // Only a failed switch-on is undone; a failed switch-off keeps what the button shows.
  auto self = weak.lock();
  if (!self || !enabled)
    co_return;
  if (camera) {
    self->setCameraOn(false);
    self->setWarningKey(kNoCamera);
  } else {
    self->setMuted(true);
    self->setWarningKey(kNoMicrophone);
  }
}
