/*
 * Encodes one request for the wire. encode() has fill() choose the oneof member for the request's
 * kind and copy the values into nanopb's fixed fields, then measures the message and writes it.
 * put() and the helpers built on it check each bound and return false when a value does not fit,
 * which travels up through fill() and leaves encode() with an empty result. Descriptions are not
 * copied but written by a callback straight from the request.
 */
#include "Platform/Media/LiveKit/SignalCodec.h"

#include <pb_encode.h>

#include <memory>

// Requests: our values into nanopb's structures, then onto the wire. A text past its bound
// fails the whole message rather than going out cut short.
namespace livekit {
namespace codec {

// The size is counted in UTF-8 bytes, not characters, and one byte is kept for the terminator: a
// field of 16 takes at most 15 bytes.
bool put(char* out, std::size_t size, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (std::size_t(utf8.size()) >= size)
    return false;
  std::memcpy(out, utf8.constData(), std::size_t(utf8.size()));
  out[utf8.size()] = '\0';
  return true;
}

bool put(char* out, std::size_t size, const QByteArray& bytes) {
  if (std::size_t(bytes.size()) >= size)
    return false;
  std::memcpy(out, bytes.constData(), std::size_t(bytes.size()));
  out[bytes.size()] = '\0';
  return true;
}

} // namespace codec

namespace {
using codec::put;

// Runs more than once per message, since nanopb measures before it writes, so it must give the
// same bytes each time and change nothing.
bool encodeBytes(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
  const auto* bytes = static_cast<const QByteArray*>(*arg);
  if (!bytes || bytes->isEmpty())
    return true; // proto3: an empty text is left out
  // A callback field has to write its own tag; pb_encode_string() adds the length and the bytes.
  return pb_encode_tag_for_field(stream, field) &&
         pb_encode_string(stream, reinterpret_cast<const pb_byte_t*>(bytes->constData()), std::size_t(bytes->size()));
}

// Takes the bound from the array type, so it cannot disagree with the field.
template <std::size_t N> bool putAll(char (&out)[N], const QString& text) { return put(out, N, text); }

bool fill(vantik_livekit_SessionDescription& d, const SessionDescription& v) {
  if (!putAll(d.type, v.type))
    return false;
  d.sdp.funcs.encode = encodeBytes;
  // Only the address is stored, so the SessionDescription must outlive the encoding. encode()
  // holds the request by reference throughout. The const_cast is needed because arg is a plain
  // void pointer; encodeBytes() reads it as const again.
  d.sdp.arg = const_cast<QByteArray*>(&v.sdp);
  d.id = v.id;
  return true;
}

template <std::size_t N>
bool fillLayers(vantik_livekit_VideoLayer (&out)[N], pb_size_t& count, const QList<VideoLayer>& layers) {
  // Too many layers fail the message, and the test comes before the loop writes into the fixed
  // array.
  if (std::size_t(layers.size()) > N)
    return false;
  count = pb_size_t(layers.size());
  for (qsizetype i = 0; i < layers.size(); ++i) {
    out[i].quality = vantik_livekit_VideoQuality(layers[i].quality);
    out[i].width = layers[i].width;
    out[i].height = layers[i].height;
    out[i].bitrate = layers[i].bitrate;
    out[i].ssrc = layers[i].ssrc;
  }
  return true;
}

// Two bounds are checked: N for the number of ids, L for the bytes of each one with its
// terminator.
template <std::size_t N, std::size_t L> bool fillSids(char (&out)[N][L], pb_size_t& count, const QStringList& sids) {
  if (std::size_t(sids.size()) > N)
    return false;
  count = pb_size_t(sids.size());
  for (qsizetype i = 0; i < sids.size(); ++i)
    if (!put(out[i], L, sids[i]))
      return false;
  return true;
}

bool fill(vantik_livekit_TrackInfo& t, const TrackInfo& v) {
  t.type = vantik_livekit_TrackType(v.type);
  t.muted = v.muted;
  t.width = v.width;
  t.height = v.height;
  t.simulcast = v.simulcast;
  t.disable_dtx = v.disableDtx;
  t.source = vantik_livekit_TrackSource(v.source);
  t.stereo = v.stereo;
  t.disable_red = v.disableRed;
  // The chain stops at the first value that does not fit. What was already filled does no harm, as
  // the caller drops the structure.
  return putAll(t.sid, v.sid) && putAll(t.name, v.name) && putAll(t.mime_type, v.mimeType) && putAll(t.mid, v.mid) &&
         putAll(t.stream, v.stream) && fillLayers(t.layers, t.layers_count, v.layers);
}

bool fill(vantik_livekit_UpdateSubscription& s, const UpdateSubscription& v) {
  s.subscribe = v.subscribe;
  return fillSids(s.track_sids, s.track_sids_count, v.trackSids);
}

// which_message tells nanopb which union member to write, so in each case it must name the member
// that is filled. A new kind needs both.
bool fill(vantik_livekit_SignalRequest& r, const SignalRequest& v) {
  using K = SignalRequest::Kind;
  switch (v.kind) {
  case K::none:
    // A request whose kind was never set is not sent: encode() returns nothing and
    // SignalChannel::send() returns false.
    return false;
  case K::offer:
    r.which_message = vantik_livekit_SignalRequest_offer_tag;
    return fill(r.message.offer, v.description);
  case K::answer:
    r.which_message = vantik_livekit_SignalRequest_answer_tag;
    return fill(r.message.answer, v.description);
  case K::trickle:
    r.which_message = vantik_livekit_SignalRequest_trickle_tag;
    r.message.trickle.target = vantik_livekit_SignalTarget(v.trickle.target);
    r.message.trickle.final = v.trickle.final;
    // The candidate is already bytes, so it goes to the byte overload of put() without a
    // conversion.
    return put(r.message.trickle.candidateInit, sizeof r.message.trickle.candidateInit, v.trickle.candidateInit);
  case K::addTrack: {
    r.which_message = vantik_livekit_SignalRequest_add_track_tag;
    vantik_livekit_AddTrackRequest& a = r.message.add_track;
    const AddTrackRequest& t = v.addTrack;
    a.type = vantik_livekit_TrackType(t.type);
    a.width = t.width;
    a.height = t.height;
    a.muted = t.muted;
    a.disable_dtx = t.disableDtx;
    a.source = vantik_livekit_TrackSource(t.source);
    a.stereo = t.stereo;
    a.disable_red = t.disableRed;
    return putAll(a.cid, t.cid) && putAll(a.name, t.name) && putAll(a.stream, t.stream) &&
           fillLayers(a.layers, a.layers_count, t.layers);
  }
  case K::mute:
    r.which_message = vantik_livekit_SignalRequest_mute_tag;
    r.message.mute.muted = v.mute.muted;
    return putAll(r.message.mute.sid, v.mute.sid);
  case K::subscription:
    r.which_message = vantik_livekit_SignalRequest_subscription_tag;
    return fill(r.message.subscription, v.subscription);
  case K::trackSetting: {
    r.which_message = vantik_livekit_SignalRequest_track_setting_tag;
    vantik_livekit_UpdateTrackSettings& s = r.message.track_setting;
    s.disabled = v.trackSetting.disabled;
    s.quality = vantik_livekit_VideoQuality(v.trackSetting.quality);
    s.width = v.trackSetting.width;
    s.height = v.trackSetting.height;
    return fillSids(s.track_sids, s.track_sids_count, v.trackSetting.trackSids);
  }
  case K::leave:
    r.which_message = vantik_livekit_SignalRequest_leave_tag;
    r.message.leave.can_reconnect = v.leave.canReconnect;
    r.message.leave.reason = vantik_livekit_DisconnectReason(v.leave.reason);
    r.message.leave.action = vantik_livekit_LeaveRequest_Action(v.leave.action);
    return true;
  case K::syncState: {
    r.which_message = vantik_livekit_SignalRequest_sync_state_tag;
    vantik_livekit_SyncState& s = r.message.sync_state;
    const SyncState& in = v.syncState;
    // The answer is optional. nanopb skips a submessage whose has_ flag is false, even when its
    // fields are filled, so the flag is set with the contents here and for the tracks below.
    if (in.answer) {
      s.has_answer = true;
      if (!fill(s.answer, *in.answer))
        return false;
    }
    // Sent even when it lists no tracks.
    s.has_subscription = true;
    if (!fill(s.subscription, in.subscription))
      return false;
    // Checked before the loop, which indexes the fixed array directly.
    if (std::size_t(in.publishTracks.size()) > std::size(s.publish_tracks))
      return false;
    s.publish_tracks_count = pb_size_t(in.publishTracks.size());
    for (qsizetype i = 0; i < in.publishTracks.size(); ++i) {
      vantik_livekit_TrackPublishedResponse& p = s.publish_tracks[i];
      p.has_track = true;
      if (!putAll(p.cid, in.publishTracks[i].cid) || !fill(p.track, in.publishTracks[i].track))
        return false;
    }
    return fillSids(s.track_sids_disabled, s.track_sids_disabled_count, in.trackSidsDisabled);
  }
  case K::ping:
    r.which_message = vantik_livekit_SignalRequest_ping_tag;
    r.message.ping = v.ping;
    return true;
  case K::pingReq:
    r.which_message = vantik_livekit_SignalRequest_ping_req_tag;
    r.message.ping_req.timestamp = v.pingReq.timestamp;
    r.message.ping_req.rtt = v.pingReq.rtt;
    return true;
  }
  // Reached only by a value outside the enumerators above.
  return false;
}

} // namespace

// An empty result means failure and cannot be mistaken for a message, since a chosen oneof member
// writes at least its tag, even for a ping of 0.
QByteArray encode(const SignalRequest& request) {
  auto message = std::make_unique<vantik_livekit_SignalRequest>();
  *message = vantik_livekit_SignalRequest_init_zero;
  if (!fill(*message, request))
    return {};
  // The first pass only counts, so the buffer is allocated at the exact size and the second pass
  // fills it without a rest to trim.
  std::size_t size = 0;
  if (!pb_get_encoded_size(&size, vantik_livekit_SignalRequest_fields, message.get()))
    return {};
  QByteArray out(qsizetype(size), Qt::Uninitialized);
  pb_ostream_t stream = pb_ostream_from_buffer(reinterpret_cast<pb_byte_t*>(out.data()), size);
  if (!pb_encode(&stream, vantik_livekit_SignalRequest_fields, message.get()))
    return {};
  return out;
}

} // namespace livekit
