/*
 * Switches the microphone and the camera: the first switch on publishes a track, and later ones
 * mute or unmute the track held in microphone_ or camera_. Publishing builds the sending branch,
 * asks the server for the track, then negotiates an offer, and fills the slot only once the
 * connection carries it. The coroutines pause in waitFor() and check afterwards what ended the
 * wait, since the room can be left meanwhile. After a rejoin the same publishing path runs again
 * for the slots already filled.
 */
#include "Platform/Media/LiveKit/LiveKitRoom.h"

#include "Services/Log.h"

#include <gst/gst.h>

// The operator's own media: publishing the microphone and the camera (add-track, then the
// publisher's offer), muting, the camera device let go while it is off, and dynacast.

namespace {
using media::MediaRoomError;
using Kind = MediaRoomError::Kind;

// Index into publishing_: 1 for video, 0 otherwise.
int slotOf(media::TrackKind kind) { return kind == media::TrackKind::video ? 1 : 0; }

} // namespace

QCoro::Task<void> LiveKitRoom::setMicrophoneEnabled(bool enabled) {
  auto self = shared_from_this();
  auto switching = setDevice(media::TrackKind::audio, enabled);
  co_await std::move(switching);
}

QCoro::Task<void> LiveKitRoom::setCameraEnabled(bool enabled) {
  auto self = shared_from_this();
  auto switching = setDevice(media::TrackKind::video, enabled);
  co_await std::move(switching);
}

QCoro::Task<void> LiveKitRoom::setDevice(media::TrackKind kind, bool enabled) {
  auto self = shared_from_this();
  const bool video = kind == media::TrackKind::video;
  // One publication of a device at a time: a second switch waits for the first.
  if (publishing_[slotOf(kind)]) {
    // Stopping the room also ends this wait, so a queued switch does not outlive leave() by up to
    // an hour.
    auto waiting = waitFor([this, kind] { return !publishing_[slotOf(kind)] || life_.stopRequested(); }, 3600);
    co_await std::move(waiting);
  }
  // Checked after the wait, not before it, because the room may have been left or begun to rejoin
  // in between.
  if (phase_ != Phase::joined)
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the media room is not connected"));
  std::optional<Local>& slot = video ? camera_ : microphone_;
  if (!enabled) {
    // Switching off a device that was never published does nothing.
    if (!slot)
      co_return;
    if (video && cameraCapture_)
      cameraCapture_->stop(); // the device is let go while the camera is off
    setLocalMuted(*slot, true, true);
    co_return;
  }
  // A slot can exist with published false, when publishing again after a rejoin failed. Switching
  // on then goes through the full publication below.
  if (slot && slot->published) {
    // The camera is opened before the track is unmuted, so if it does not open, the room still
    // sees the track as muted. The key frame lets viewers decode at once, without the frames sent
    // before the pause.
    if (video && cameraCapture_ && !cameraCapture_->running()) {
      QString why;
      if (!cameraCapture_->start(&why))
        throw MediaRoomError(Kind::device, QStringLiteral("the camera could not be opened: ") + why);
      if (cameraEncoder_)
        cameraEncoder_->requestKeyFrame();
    }
    setLocalMuted(*slot, false, true);
    co_return;
  }
  publishing_[slotOf(kind)] = true;
  std::exception_ptr failure;
  try {
    auto publishing = publish(kind);
    co_await std::move(publishing);
  } catch (...) {
    // The exception is held back until the flag is lowered and the waiters are woken. Thrown
    // straight through, it would leave publishing_ set and block later switches of this device.
    failure = std::current_exception();
  }
  publishing_[slotOf(kind)] = false;
  changed();
  if (failure)
    std::rethrow_exception(failure);
}

// Throws MediaRoomError on each failure it detects, and writes the slot only at the end, so until
// then the slot keeps what it held before.
QCoro::Task<void> LiveKitRoom::publish(media::TrackKind kind) {
  auto self = shared_from_this();
  const bool video = kind == media::TrackKind::video;
  if (!publisher_ || !publisher_->isValid())
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the media room is not connected"));
  // The track's branch first: a device that does not open fails before the room hears of it.
  const QString stream = self_.sid.isEmpty() ? QStringLiteral("vantik") : self_.sid;
  // The same SSRC goes into the section's caps and into the branch that feeds it, so the packets
  // match what the offer describes.
  const quint32 ssrc = sendFormat::newSsrc();
  WebRtcPeer::Section section =
      publisher_->addSendSection(video ? sendFormat::vp8Caps(ssrc) : sendFormat::opusCaps(ssrc), stream, video);
  if (!section.pad || section.trackId.isEmpty())
    throw MediaRoomError(Kind::internal, QStringLiteral("the media connection refused a new track"));
  lkgst::Ref<GstPad> pad(section.pad);
  QString why;
  if (video) {
    if (!cameraCapture_)
      cameraCapture_ = std::make_unique<CameraCapture>(settings_.devices, roomOptions_.camera);
    if (!cameraCapture_->start(&why))
      throw MediaRoomError(Kind::device, QStringLiteral("the camera could not be opened: ") + why);
    cameraEncoder_ = CameraEncoder::create(publisher_->pipeline(), pad.get(), roomOptions_.camera, ssrc, &why);
    if (!cameraEncoder_) {
      // The capture is already running here, so it has to be stopped by hand; dropBranch exists
      // only further down.
      cameraCapture_->stop();
      throw MediaRoomError(Kind::device, QStringLiteral("the camera could not be encoded: ") + why);
    }
    cameraCapture_->setEncoder(cameraEncoder_);
  } else {
    // The canceller finds the playback's echo probe by its name.
    (void)remoteMedia();
    microphoneBranch_ = MicrophoneBranch::create(publisher_->pipeline(), pad.get(), settings_.devices, probeName_,
                                                 roomOptions_.audio, roomOptions_.audioPublish, ssrc, &why);
    if (!microphoneBranch_)
      throw MediaRoomError(Kind::device, QStringLiteral("the microphone could not be opened: ") + why);
  }
  // Undoes the branch for the failures below. The capture lets go of the encoder first, then
  // stops, and only then is the encoder released.
  auto dropBranch = [this, video] {
    if (video) {
      if (cameraCapture_) {
        cameraCapture_->setEncoder(nullptr);
        cameraCapture_->stop();
      }
      cameraEncoder_.reset();
    } else {
      microphoneBranch_.reset();
    }
  };

  Local local;
  local.kind = kind;
  // The section's track id serves as the cid, which ties the add-track request to the section in
  // the offer and is the key of the server's answer in published_ or refused_.
  local.cid = section.trackId;
  livekit::SignalRequest add;
  add.kind = livekit::SignalRequest::Kind::addTrack;
  livekit::AddTrackRequest& a = add.addTrack;
  a.cid = local.cid;
  a.name = video ? QStringLiteral("camera") : QStringLiteral("microphone");
  a.type = video ? livekit::TrackType::video : livekit::TrackType::audio;
  a.source = video ? livekit::TrackSource::camera : livekit::TrackSource::microphone;
  a.disableDtx = !roomOptions_.audioPublish.dtx;
  // webrtcbin sends no redundant audio: the room must not expect it.
  a.disableRed = true;
  if (video) {
    a.width = quint32(roomOptions_.camera.width);
    a.height = quint32(roomOptions_.camera.height);
    a.layers = {
        livekit::VideoLayer{livekit::VideoQuality::high, a.width, a.height, quint32(sendFormat::kVideoBitrate), 0}};
  }
  if (!channel_ || !channel_->send(add)) {
    dropBranch();
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the media room is not connected"));
  }
  const QString cid = local.cid;
  auto answering =
      waitFor([this, cid] { return published_.contains(cid) || refused_.contains(cid) || life_.stopRequested(); },
              connectOptions_.socketConnectTimeout);
  co_await std::move(answering);
  // Tested before the answers, so leaving is reported as a disconnection and not as a refusal or a
  // time-out.
  if (life_.stopRequested())
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the media room was left"));
  // take() removes the entry along with reading it, so no answer stays behind for a finished
  // request.
  if (refused_.contains(cid)) {
    dropBranch();
    throw MediaRoomError(Kind::publish, refused_.take(cid));
  }
  if (!published_.contains(cid)) {
    dropBranch();
    throw MediaRoomError(Kind::timedOut, QStringLiteral("the media room did not take the track in time"));
  }
  local.info = published_.take(cid);
  local.sid = local.info.sid;

  // The next offer carries the new section (one still out is answered first).
  const int needed = offersMade_ + 1;
  // The target is computed before this call, which may raise offersMade_. With 2 offers made and
  // none out, 3 is needed and this makes it. With offer 2 still out, its answer sets
  // offersAnswered_ to 2, which is not enough; the follow-up offer then becomes 3 and its answer
  // ends the wait.
  negotiatePublisher();
  auto negotiating = waitFor(
      [this, needed] {
        return life_.stopRequested() || peerFailed_ ||
               (offersAnswered_ >= needed && publisher_ && publisher_->state() == WebRtcPeer::State::connected);
      },
      connectOptions_.publisherTransportConnectTimeout);
  co_await std::move(negotiating);
  if (life_.stopRequested())
    throw MediaRoomError(Kind::disconnected, QStringLiteral("the media room was left"));
  // The wait also ends on a time-out or a failed peer, so the outcome itself is tested again.
  if (offersAnswered_ < needed || !publisher_ || publisher_->state() != WebRtcPeer::State::connected) {
    dropBranch();
    throw MediaRoomError(Kind::timedOut, QStringLiteral("the media connection for publishing did not come up"));
  }

  std::optional<Local>& slot = video ? camera_ : microphone_;
  // The local track object lives as long as the room (the preview keeps its views).
  local.track = slot && slot->track ? slot->track : std::make_shared<LiveKitTrack>(local.sid, kind);
  if (video)
    cameraCapture_->setPreview(local.track->hub());
  local.published = true;
  // The new entry starts unmuted whatever the old one was; republish() restores the mute
  // afterwards.
  slot = local;
  const media::TrackPublication pub = publicationOf(local);
  tell([pub](media::MediaRoomObserver& o) { o.localTrackPublished(pub); });
  changed();
}

// Keeps at most one offer out. Several calls during that time collapse into a single follow-up
// offer, which covers the sections added by then.
void LiveKitRoom::negotiatePublisher() {
  if (!publisher_)
    return;
  if (offerOut_) {
    offerAgain_ = true; // once the answer is in
    return;
  }
  offerOut_ = true;
  ++offersMade_;
  publisher_->createOffer();
}

void LiveKitRoom::onPublisherAnswer(const QByteArray& sdp) {
  if (!publisher_ || !offerOut_)
    return;
  publisher_->setRemoteAnswer(sdp);
  // With only one offer out, its answer settles all offers made so far.
  offersAnswered_ = offersMade_;
  // Lowered before the follow-up, or negotiatePublisher() would merely note the wish again and
  // send nothing.
  offerOut_ = false;
  if (std::exchange(offerAgain_, false))
    negotiatePublisher();
}

// Does nothing if the state is already right, so neither server nor observers hear of it twice.
// The microphone branch is muted before the server is told. For the camera only the state changes
// here; callers stop or start the capture themselves.
void LiveKitRoom::setLocalMuted(Local& local, bool muted, bool tellServer) {
  if (local.muted == muted)
    return;
  local.muted = muted;
  local.info.muted = muted;
  if (local.kind == media::TrackKind::audio && microphoneBranch_)
    microphoneBranch_->setMuted(muted);
  if (tellServer && !local.sid.isEmpty() && channel_) {
    livekit::SignalRequest r;
    r.kind = livekit::SignalRequest::Kind::mute;
    r.mute = livekit::MuteTrackRequest{local.sid, muted};
    channel_->send(r);
  }
  // Observers hear only of tracks already announced to them as published.
  if (!local.published)
    return;
  const media::Participant who = localParticipant();
  const media::TrackPublication pub = publicationOf(local);
  tell([who, pub, muted](media::MediaRoomObserver& o) { o.trackMutedChanged(who, pub, muted); });
  changed();
}

QCoro::Task<void> LiveKitRoom::republish() {
  auto self = shared_from_this();
  // After a rejoin the new session has none of our tracks: publish them again as they were.
  for (media::TrackKind kind : {media::TrackKind::audio, media::TrackKind::video}) {
    std::optional<Local>& slot = kind == media::TrackKind::video ? camera_ : microphone_;
    if (!slot)
      continue;
    // Remembered because the entry is reset next. Without that reset, a failed attempt would still
    // look published and a later switch on would only unmute it.
    const bool muted = slot->muted;
    slot->published = false;
    slot->sid.clear();
    slot->muted = false;
    try {
      auto publishing = publish(kind);
      co_await std::move(publishing);
      std::optional<Local>& now = kind == media::TrackKind::video ? camera_ : microphone_;
      if (muted && now) {
        // publish() opened the camera again, so a muted one has to be stopped once more.
        if (kind == media::TrackKind::video && cameraCapture_)
          cameraCapture_->stop();
        setLocalMuted(*now, true, true);
      }
    } catch (const MediaRoomError& e) {
      // A failure is logged and the loop goes on, so a lost microphone does not keep the camera
      // from being published.
      Log::write(QStringLiteral("[media] could not publish again: ") + e.description());
    }
  }
}

// Acts only on updates for the current camera track, and an empty list changes nothing. One
// enabled quality is enough: low off and high on keeps the encoder running, while all off pauses
// it.
void LiveKitRoom::onQualityUpdate(const livekit::SubscribedQualityUpdate& update) {
  if (!roomOptions_.dynacast || !camera_ || camera_->sid != update.trackSid || !cameraEncoder_ ||
      update.qualities.isEmpty())
    return;
  bool wanted = false;
  for (const livekit::SubscribedQuality& q : update.qualities)
    wanted = wanted || q.enabled;
  // Dynacast: nobody watches the camera, so it is not encoded.
  cameraEncoder_->setPaused(!wanted);
  // Someone who starts watching again cannot decode until a key frame arrives.
  if (wanted)
    cameraEncoder_->requestKeyFrame();
}
