/*
 * Offers a participant the tracks it subscribes to and lets their packets flow once the client has
 * answered. A subscription starts as an entry in subscriptions_ with its own sender but no
 * packets. renegotiateSubscriber() then asks for an offer, the handler set in startSubscriber()
 * labels and sends it and notes in offered_ what it carries, and handleAnswer() turns those
 * entries live. One offer is out at a time, and changes made meanwhile share a single follow-up
 * offer. startSubscriber() has to come first, because subscribe() does nothing without a
 * connection.
 */
#include "media/Participant.h"

#include "media/Room.h"
#include "media/Sdp.h"
#include "media/Signal.h"

#include <QDebug>

// The subscriber side of a participant: the connection the room offers, the tracks it sends
// on it, and the answers that make them flow.
namespace sim::media {

using namespace signal;

bool debugSdp();

void Participant::handleAnswer(const QByteArray& sdp) {
  if (!subscriber_)
    return;
  if (debugSdp())
    qInfo().noquote() << "media: answer from" << identity << "\n" << sdp;
  subscriber_->applyAnswer(sdp);
  // Cleared before the follow-up below, or renegotiateSubscriber() would only set the again flag
  // and send nothing.
  subscriberOfferOut_ = false;
  // Only what the answered offer carried flows now; a track subscribed while it was out
  // waits for the next offer's answer (its key frame and its publisher's notice with it).
  for (auto& sub : subscriptions_)
    if (!sub.live && offered_.contains(sub.track->sid)) {
      sub.live = true;
      sub.track->forwarder->addSink(sub.sender);
      // Settings that came before the track was live were only stored, so they reach the forwarder
      // here.
      sub.track->forwarder->setPreference(sub.sender, sub.quality, sub.width, sub.height);
      // Asked for after the sink is added: a video decoder that joins mid-stream can't start
      // without a key frame.
      sub.track->forwarder->requestKeyFrame();
      // The publisher learns that its track has a subscriber (clients wait for this before
      // they count a publication as seen); the subscriber has its offer.
      if (Participant* owner = room_.bySid(sub.ownerSid)) {
        auto r = response(livekit_SignalResponse_track_subscribed_tag);
        set(r->message.track_subscribed.track_sid, sub.track->sid);
        owner->send(*r);
      }
    }
  if (std::exchange(subscriberOfferAgain_, false))
    renegotiateSubscriber();
}

void Participant::handleSubscription(const livekit_SignalRequest& r) {
  const livekit_UpdateSubscription& u = r.message.subscription;
  QStringList sids;
  for (pb_size_t i = 0; i < u.track_sids_count; ++i)
    sids << str(u.track_sids[i]);
  for (pb_size_t i = 0; i < u.participant_tracks_count; ++i)
    for (pb_size_t k = 0; k < u.participant_tracks[i].track_sids_count; ++k)
      sids << str(u.participant_tracks[i].track_sids[k]);
  // A sid listed twice does no harm, since subscribe() skips one it already has and unsubscribe()
  // one it doesn't know.
  for (const QString& s : sids) {
    if (!u.subscribe) {
      unsubscribe(s);
      continue;
    }
    for (Participant* p : room_.participants())
      if (p != this)
        if (auto t = p->track(s))
          subscribe(t);
  }
}

void Participant::handleTrackSettings(const livekit_SignalRequest& r) {
  const livekit_UpdateTrackSettings& u = r.message.track_setting;
  for (pb_size_t i = 0; i < u.track_sids_count; ++i) {
    auto it = subscriptions_.find(str(u.track_sids[i]));
    if (it == subscriptions_.end())
      continue;
    it->quality = int(u.quality);
    it->width = u.width;
    it->height = u.height;
    // Until the track is live the forwarder has no such sink, so the values wait in the entry for
    // handleAnswer().
    if (it->live)
      it->track->forwarder->setPreference(it->sender, it->quality, it->width, it->height);
  }
}

void Participant::startSubscriber(const QList<std::shared_ptr<Track>>& existing) {
  if (subscriber_ || generated)
    return;
  subscriber_ = makeConnection(QStringLiteral("subscriber"));
  // Made before the first offer, so that it has a data section to negotiate even when the room has
  // no tracks.
  subscriber_->createDataChannel(QStringLiteral("_reliable"), true);
  subscriber_->createDataChannel(QStringLiteral("_lossy"), false);
  connect(subscriber_, &PeerConnection::localDescriptionReady, this,
          [this](const QString& type, const QByteArray& sdp) {
            if (type != QLatin1String("offer"))
              return;
            QList<sdp::Label> labels;
            for (const auto& sub : std::as_const(subscriptions_)) {
              // The mid is empty until the transceiver has been given a section, and such a
              // subscription gets no label.
              const QByteArray mid = PeerConnection::midOf(sub.sender->transceiver);
              if (!mid.isEmpty())
                labels.append({mid, (sub.ownerSid + QLatin1Char('|') + sub.track->sid).toUtf8(),
                               sub.track->sid.toUtf8(), sub.sender->ssrc});
            }
            lastSubscriberOffer_ = sdp::labelOffer(sdp, labels);
            // Each section names its track's stream "participant|track".
            offered_.clear();
            // Read back from the text, not copied from subscriptions_: a track subscribed after
            // this offer was made must not go live on its answer.
            for (const auto& sub : std::as_const(subscriptions_))
              if (lastSubscriberOffer_.contains((sub.ownerSid + QLatin1Char('|') + sub.track->sid).toUtf8()))
                offered_.insert(sub.track->sid);
            auto r = response(livekit_SignalResponse_offer_tag);
            set(r->message.offer.type, QByteArrayLiteral("offer"));
            set(r->message.offer.sdp, lastSubscriberOffer_);
            send(*r);
          });
  if (autoSubscribe) {
    // With three existing tracks, the three subscribe() calls send no offer and the call at the
    // end makes one for all of them.
    holdOffers_ = true;
    for (const auto& t : existing)
      subscribe(t);
    holdOffers_ = false;
  }
  renegotiateSubscriber();
}

void Participant::renegotiateSubscriber() {
  if (!subscriber_ || holdOffers_)
    return;
  if (subscriberOfferOut_) {
    subscriberOfferAgain_ = true;
    return;
  }
  subscriberOfferOut_ = true;
  subscriber_->createOffer();
}

void Participant::subscribe(const std::shared_ptr<Track>& t) {
  if (generated || !canSubscribe || !t->ready || subscriptions_.contains(t->sid) || !subscriber_)
    return;
  Participant* owner = nullptr;
  for (Participant* p : room_.participants())
    if (p->track(t->sid))
      owner = p;
  if (!owner || owner == this)
    return;
  auto sender = subscriber_->addSender(t->rtpCaps(), (owner->sid + QLatin1Char('|') + t->sid).toUtf8());
  if (!sender)
    return;
  // Held weakly so that the sender's callback doesn't keep the forwarder alive.
  std::weak_ptr<Forwarder> fw = t->forwarder;
  sender->onKeyFrameRequest = [fw] {
    if (auto f = fw.lock())
      f->requestKeyFrame();
  };
  subscriptions_.insert(t->sid, Subscription{t, sender, owner->sid, false});
  renegotiateSubscriber();
}

void Participant::unsubscribe(const QString& trackSid) {
  auto it = subscriptions_.find(trackSid);
  if (it == subscriptions_.end())
    return;
  // Packets stop before the section is switched off, and the entry goes last because the iterator
  // is used until then.
  it->track->forwarder->removeSink(it->sender);
  if (subscriber_)
    subscriber_->setSenderActive(it->sender, false);
  subscriptions_.erase(it);
  renegotiateSubscriber();
}

} // namespace sim::media
