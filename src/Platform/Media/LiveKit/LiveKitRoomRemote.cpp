/*
 * Keeps the list of remote participants in step with the server and turns changes into observer
 * notices. Three things must meet before a remote track exists: the participant's track info
 * (applyParticipants), the mid that carries it (onSubscriberOffer) and the stream on that mid
 * (onIncoming). They may come in different orders, so each of these paths calls attachIncoming,
 * which acts once the set is complete. midToTrack_ and incoming_ hold whatever came early.
 */
#include "Platform/Media/LiveKit/LiveKitRoom.h"

#include <QSet>

// The other participants: their updates, the subscriber's descriptions that say which of
// their tracks we receive, and the streams that bring the media of those tracks.

namespace {

// One m= section of a description, filled line by line by sectionsOf.
struct Section {
  QByteArray mid;
  QString track; // the msid's track id
  QString stream;
  bool media = false;
  bool portZero = false;
  bool bundleOnly = false;
  // SDP's default when a section names no direction.
  QByteArray direction = "sendrecv";
  // The server sends on it: not refused (port 0 without bundle-only), not recvonly or inactive.
  bool active() const {
    return media && (!portZero || bundleOnly) && direction != "recvonly" && direction != "inactive";
  }
};

// The audio and video sections of a server's description with the track each one carries.
QList<Section> sectionsOf(const QByteArray& sdp) {
  QList<Section> out;
  for (QByteArray line : sdp.split('\n')) {
    line = line.trimmed();
    if (line.startsWith("m=")) {
      // Sections that are not audio or video are added too, so that their attribute lines do not
      // land on the section before them; they are dropped at the end. For "m=video 0
      // UDP/TLS/RTP/SAVPF 96", media and portZero both become true, and only an a=bundle-only line
      // then keeps the section active.
      Section s;
      const QList<QByteArray> parts = line.mid(2).split(' ');
      s.media = !parts.isEmpty() && (parts[0] == "audio" || parts[0] == "video");
      s.portZero = parts.size() > 1 && parts[1] == "0";
      out.append(s);
      continue;
    }
    // Session-level lines, before the first m=, belong to no section.
    if (out.isEmpty())
      continue;
    Section& s = out.last();
    if (line.startsWith("a=mid:")) {
      if (s.mid.isEmpty())
        s.mid = line.mid(6);
    } else if (line == "a=inactive" || line == "a=sendonly" || line == "a=recvonly" || line == "a=sendrecv") {
      s.direction = line.mid(2);
    } else if (line == "a=bundle-only") {
      s.bundleOnly = true;
    } else if (s.track.isEmpty() && (line.startsWith("a=msid:") || line.contains(" msid:"))) {
      // Takes both a=msid: lines and the msid: part of a=ssrc: lines; the first one giving a track
      // id wins. "a=msid:S T" gives stream S and track T, and a missing second word leaves the
      // track empty.
      const QByteArray value = line.mid(line.indexOf("msid:") + 5);
      const QList<QByteArray> ids = value.split(' ');
      s.stream = QString::fromUtf8(ids.value(0));
      s.track = QString::fromUtf8(ids.value(1));
    }
  }
  out.removeIf([](const Section& s) { return !s.media || s.mid.isEmpty(); });
  return out;
}

} // namespace

// Brings remotes_ up to date from a list that need not name everyone: a participant it leaves out
// stays, and one goes only when its state is disconnected. The announce flag covers joining and
// leaving; track notices for those who stay are sent regardless.
void LiveKitRoom::applyParticipants(const QList<livekit::ParticipantInfo>& participants, bool announce) {
  for (const livekit::ParticipantInfo& p : participants) {
    // Our own entry never becomes a remote; just the name is taken, unless the update is older
    // than what we hold.
    if (p.sid == self_.sid) {
      if (p.version >= self_.version)
        self_.name = p.name;
      continue;
    }
    qsizetype index = -1;
    for (qsizetype i = 0; i < remotes_.size(); ++i)
      if (remotes_[i].info.sid == p.sid)
        index = i;
    if (p.state == livekit::ParticipantState::disconnected) {
      if (index >= 0)
        removeRemote(index, announce);
      continue;
    }
    if (index < 0) {
      if (p.hidden)
        continue; // recorders and other hidden members are not in the call
      Remote r;
      r.info = p;
      for (const livekit::TrackInfo& t : p.tracks)
        r.tracks.append(RemoteTrack{t, false, nullptr});
      // The offer may have come before this update, in which case midToTrack_ already names the
      // track.
      for (RemoteTrack& t : r.tracks)
        t.subscribed = std::find(midToTrack_.cbegin(), midToTrack_.cend(), t.info.sid) != midToTrack_.cend();
      remotes_.append(r);
      if (announce) {
        const media::Participant who = snapshot(remotes_.last());
        tell([who](media::MediaRoomObserver& o) { o.participantConnected(who); });
      }
      // Done after the append, since attachIncoming searches remotes_, and after the announcement,
      // so that observers know the participant before its tracks.
      for (const livekit::TrackInfo& t : p.tracks)
        attachIncoming(t.sid);
      continue;
    }
    Remote& r = remotes_[index];
    // Version 0 counts as unversioned and is applied. With 7 held, 5 is skipped while 7 and 0 go
    // through.
    if (p.version != 0 && p.version < r.info.version)
      continue; // an older update arriving late
    // Tracks that went away.
    QList<RemoteTrack> gone;
    // The differences are collected first and told only once r holds the new state, so the
    // snapshots sent with them are current. The copies in gone keep removed tracks alive until
    // then.
    r.tracks.removeIf([&](const RemoteTrack& t) {
      for (const livekit::TrackInfo& n : p.tracks)
        if (n.sid == t.info.sid)
          return false;
      gone.append(t);
      return true;
    });
    // Tracks that came, and mutes that changed.
    QList<std::pair<QString, bool>> mutes;
    QStringList added;
    for (const livekit::TrackInfo& n : p.tracks) {
      bool known = false;
      for (RemoteTrack& t : r.tracks)
        if (t.info.sid == n.sid) {
          known = true;
          if (t.info.muted != n.muted)
            mutes.append({n.sid, n.muted});
          const bool subscribed = t.subscribed;
          const std::shared_ptr<LiveKitTrack> track = t.track;
          t.info = n;
          t.subscribed = subscribed;
          t.track = track;
        }
      if (!known) {
        RemoteTrack t{n, false, nullptr};
        t.subscribed = std::find(midToTrack_.cbegin(), midToTrack_.cend(), n.sid) != midToTrack_.cend();
        r.tracks.append(t);
        added << n.sid;
      }
    }
    r.info = p;
    const QString sid = p.sid;
    for (const RemoteTrack& t : gone) {
      // A track that never had a stream was never announced as subscribed, so there is nothing to
      // take back.
      if (!t.track)
        continue;
      media::TrackPublication pub = publicationOf(t);
      pub.subscribed = false;
      for (const Remote& now : remotes_)
        if (now.info.sid == sid) {
          const media::Participant who = snapshot(now);
          tell([who, pub](media::MediaRoomObserver& o) { o.trackUnsubscribed(who, pub); });
        }
    }
    // Only a known track whose mute differs is listed, received or not; a track that arrives
    // already muted causes no mute notice.
    for (const auto& [trackSid, muted] : mutes)
      for (const Remote& now : remotes_)
        if (now.info.sid == sid)
          for (const RemoteTrack& t : now.tracks)
            if (t.info.sid == trackSid) {
              const media::Participant who = snapshot(now);
              const media::TrackPublication pub = publicationOf(t);
              const bool m = muted;
              tell([who, pub, m](media::MediaRoomObserver& o) { o.trackMutedChanged(who, pub, m); });
            }
    for (const QString& trackSid : added)
      attachIncoming(trackSid);
  }
}

// The index must be valid. The entry leaves remotes_ before any notice goes out, and observers
// hear of each lost track before the participant's own departure.
void LiveKitRoom::removeRemote(qsizetype index, bool announce) {
  Remote gone = remotes_.takeAt(index);
  if (!announce)
    return;
  for (const RemoteTrack& t : gone.tracks)
    if (t.track) {
      media::TrackPublication pub = publicationOf(t);
      pub.subscribed = false;
      const media::Participant who = snapshot(gone);
      tell([who, pub](media::MediaRoomObserver& o) { o.trackUnsubscribed(who, pub); });
    }
  // Released before the last snapshot, which therefore cannot hold on to a track.
  for (RemoteTrack& t : gone.tracks)
    t.track.reset();
  const media::Participant who = snapshot(gone);
  tell([who](media::MediaRoomObserver& o) { o.participantDisconnected(who); });
}

void LiveKitRoom::onSubscriberOffer(const QByteArray& sdp) {
  if (!subscriber_)
    return;
  QSet<QString> known;
  for (const Remote& r : std::as_const(remotes_))
    for (const RemoteTrack& t : r.tracks)
      known.insert(t.info.sid);
  // Each offer describes all the sections, so the map is rebuilt rather than amended.
  midToTrack_.clear();
  for (const Section& s : sectionsOf(sdp)) {
    if (!s.active())
      continue;
    // LiveKit names the track in the msid's track id, its stream being "participant|track".
    QString track = s.track;
    // With stream "P|T" and a track id that no participant lists, the part after the bar, T, is
    // used. A track still unknown is recorded all the same, and applyParticipants finds it when
    // its participant appears.
    if (!known.contains(track) && s.stream.contains(QLatin1Char('|')))
      track = s.stream.section(QLatin1Char('|'), 1);
    if (!track.isEmpty())
      midToTrack_.insert(s.mid, track);
  }
  // What the description no longer carries is no longer received.
  QList<std::pair<qsizetype, media::TrackPublication>> stopped;
  for (qsizetype i = 0; i < remotes_.size(); ++i)
    for (RemoteTrack& t : remotes_[i].tracks) {
      const bool carried = std::find(midToTrack_.cbegin(), midToTrack_.cend(), t.info.sid) != midToTrack_.cend();
      // The notices wait until the loop is over, and each publication takes the track along
      // because the entry lets go of it here.
      if (!carried && t.track) {
        media::TrackPublication pub = publicationOf(t);
        pub.subscribed = false;
        pub.track = t.track;
        stopped.append({i, pub});
        t.track.reset();
      }
      // True as soon as the offer carries the track, even while its stream has yet to arrive.
      t.subscribed = carried;
    }
  for (const auto& [i, pub] : stopped) {
    const media::Participant who = snapshot(remotes_[i]);
    const media::TrackPublication p = pub;
    tell([who, p](media::MediaRoomObserver& o) { o.trackUnsubscribed(who, p); });
  }
  // The map is renewed before answering, so a stream that follows is looked up under its new
  // track. If mid 2 goes from track A to B, A was released above and B picks up the stream still
  // stored for mid 2.
  subscriber_->answerOffer(sdp);
  // A reused section now carries another track: its stream is that track's.
  for (auto it = midToTrack_.cbegin(); it != midToTrack_.cend(); ++it)
    attachIncoming(it.value());
}

void LiveKitRoom::onIncoming(const QByteArray& mid, bool video, std::shared_ptr<FrameHub> hub) {
  // A stream whose mid is not mapped yet stays here: the lookup below gives an empty sid and
  // attachIncoming returns at once.
  incoming_.insert(QString::fromUtf8(mid), {video, std::move(hub)});
  attachIncoming(midToTrack_.value(mid));
}

// May be called again at any time: it does nothing while a piece is missing, and an entry that has
// its track is passed over, so trackSubscribed is not repeated.
void LiveKitRoom::attachIncoming(const QString& trackSid) {
  if (trackSid.isEmpty())
    return;
  QByteArray mid;
  for (auto it = midToTrack_.cbegin(); it != midToTrack_.cend(); ++it)
    if (it.value() == trackSid)
      mid = it.key();
  const auto stream = incoming_.constFind(QString::fromUtf8(mid));
  if (mid.isEmpty() || stream == incoming_.cend())
    return;
  for (Remote& r : remotes_)
    for (RemoteTrack& t : r.tracks) {
      if (t.info.sid != trackSid || t.track)
        continue;
      const bool video = t.info.type == livekit::TrackType::video;
      // The stream must be of the kind the track info states, and video needs a hub to bring its
      // pictures; audio does without.
      if (video != stream->first || (video && !stream->second))
        return;
      t.track = std::make_shared<LiveKitTrack>(trackSid, video ? media::TrackKind::video : media::TrackKind::audio,
                                               stream->second);
      t.subscribed = true;
      if (video)
        watchRemote(t.track, trackSid);
      const media::Participant who = snapshot(r);
      const media::TrackPublication pub = publicationOf(t);
      tell([who, pub](media::MediaRoomObserver& o) { o.trackSubscribed(who, pub); });
      return;
    }
}

void LiveKitRoom::watchRemote(const std::shared_ptr<LiveKitTrack>& track, const QString& sid) {
  if (!roomOptions_.adaptiveStream)
    return;
  // Adaptive stream: the server sends the picture only while a view shows it, in the
  // simulcast layer that fits the view's size.
  LiveKitTrack* t = track.get();
  auto tellServer = [this, sid, t] {
    livekit::SignalRequest r;
    r.kind = livekit::SignalRequest::Kind::trackSetting;
    r.trackSetting.trackSids = QStringList{sid};
    r.trackSetting.disabled = t->viewers() == 0;
    r.trackSetting.quality = livekit::VideoQuality::high;
    r.trackSetting.width = quint32(qMax(0, t->viewSize().width()));
    r.trackSetting.height = quint32(qMax(0, t->viewSize().height()));
    if (channel_)
      channel_->send(r);
  };
  QObject::connect(t, &LiveKitTrack::watchedChanged, this, tellServer);
  QObject::connect(t, &LiveKitTrack::viewSizeChanged, this, tellServer);
  // A new track has no sinks and an invalid view size, so this first message says disabled with 0
  // by 0, and the picture is held back until a view attaches.
  tellServer();
}
