/*
 * Decodes one signalling message in two stages. decode() hands the bytes to nanopb, which calls
 * prepareMember() when it meets the message's member; that hooks decodeBytes() or
 * decodeParticipant() onto the fields of unbounded size, and these write through Context into
 * decode()'s own variables. Once the whole message has been read, a switch on the member copies
 * the fixed fields out of nanopb's structure. A callback that returns false fails the whole
 * message, so a partly read one is not handed out.
 */
#include "Platform/Media/LiveKit/SignalCodec.h"

#include <pb_decode.h>

#include <memory>

// Server messages: nanopb reads the wire into its structures; descriptions and participant
// lists come through callbacks (no bound on their size or number), everything else is copied
// into our values.
namespace livekit {
namespace {
using codec::text;

// A description or a participant list larger than this is not a room's.
constexpr std::size_t kMaxDescription = 1 << 20;
// The participant after the thousandth fails the message; the list is not cut short.
constexpr int kMaxParticipants = 1000;

// Where the callbacks put their results. Both pointers refer to local variables of decode(), so
// they hold only while its pb_decode() call runs.
struct Context {
  QByteArray* sdp = nullptr;
  QList<ParticipantInfo>* participants = nullptr;
};

// Reads a field of any length up to the limit. nanopb gives the callback a stream that ends with
// the field, so bytes_left is the field's length.
bool decodeBytes(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* out = static_cast<QByteArray*>(*arg);
  // Checked before the allocation, so a huge length in the message does not reserve memory.
  // Exactly 1048576 bytes still passes.
  if (stream->bytes_left > kMaxDescription)
    return false;
  QByteArray bytes(qsizetype(stream->bytes_left), Qt::Uninitialized);
  if (!pb_read(stream, reinterpret_cast<pb_byte_t*>(bytes.data()), stream->bytes_left))
    return false;
  *out = bytes;
  return true;
}

// The count comes from nanopb, which does not let it exceed the array's fixed size, so the loop
// needs no bound of its own.
QList<VideoLayer> layersOf(const vantik_livekit_VideoLayer* in, pb_size_t count) {
  QList<VideoLayer> out;
  for (pb_size_t i = 0; i < count; ++i)
    out.append(VideoLayer{VideoQuality(in[i].quality), in[i].width, in[i].height, in[i].bitrate, in[i].ssrc});
  return out;
}

TrackInfo trackOf(const vantik_livekit_TrackInfo& t) {
  TrackInfo v;
  v.sid = text(t.sid);
  v.type = TrackType(t.type);
  v.name = text(t.name);
  v.muted = t.muted;
  v.width = t.width;
  v.height = t.height;
  v.simulcast = t.simulcast;
  v.disableDtx = t.disable_dtx;
  v.source = TrackSource(t.source);
  v.layers = layersOf(t.layers, t.layers_count);
  v.mimeType = text(t.mime_type);
  v.mid = text(t.mid);
  v.stereo = t.stereo;
  v.disableRed = t.disable_red;
  v.stream = text(t.stream);
  return v;
}

ParticipantInfo participantOf(const vantik_livekit_ParticipantInfo& p) {
  ParticipantInfo v;
  v.sid = text(p.sid);
  v.identity = text(p.identity);
  v.state = ParticipantState(p.state);
  for (pb_size_t i = 0; i < p.tracks_count; ++i)
    v.tracks.append(trackOf(p.tracks[i]));
  v.name = text(p.name);
  v.version = p.version;
  // Without a permission block the three flags keep the defaults of ParticipantInfo, which is not
  // the same as all being denied by the server.
  if (p.has_permission) {
    v.canPublish = p.permission.can_publish;
    v.canSubscribe = p.permission.can_subscribe;
    v.hidden = p.permission.hidden;
  }
  v.disconnectReason = int(p.disconnect_reason);
  // The millisecond field wins when it is set; otherwise the seconds are scaled, so a joined_at of
  // 1700 becomes 1700000.
  v.joinedAtMs = p.joined_at_ms ? p.joined_at_ms : p.joined_at * 1000;
  return v;
}

// nanopb calls this once per list element, with a stream limited to that element, so the
// participants are appended in wire order.
bool decodeParticipant(pb_istream_t* stream, const pb_field_t*, void** arg) {
  auto* out = static_cast<QList<ParticipantInfo>*>(*arg);
  if (out->size() >= kMaxParticipants)
    return false;
  // On the heap, as the structure carries its fixed-size text and track arrays inline and would
  // weigh on the stack.
  auto p = std::make_unique<vantik_livekit_ParticipantInfo>();
  *p = vantik_livekit_ParticipantInfo_init_zero;
  if (!pb_decode(stream, vantik_livekit_ParticipantInfo_fields, p.get()))
    return false;
  out->append(participantOf(*p));
  return true;
}

// Called once the oneof's member is known and set to its defaults, before it is read.
bool prepareMember(pb_istream_t*, const pb_field_t* field, void** arg) {
  // The hooks must be set here and not before decoding: nanopb resets the member when it selects
  // it, which would wipe them. field->pData points at that member, and its type follows from the
  // tag, so each cast must match its case label.
  auto* ctx = static_cast<Context*>(*arg);
  switch (field->tag) {
  case vantik_livekit_SignalResponse_join_tag: {
    auto* join = static_cast<vantik_livekit_JoinResponse*>(field->pData);
    join->other_participants.funcs.decode = decodeParticipant;
    join->other_participants.arg = ctx->participants;
    break;
  }
  // Both members are SessionDescription messages, so one branch serves them.
  case vantik_livekit_SignalResponse_offer_tag:
  case vantik_livekit_SignalResponse_answer_tag: {
    auto* d = static_cast<vantik_livekit_SessionDescription*>(field->pData);
    d->sdp.funcs.decode = decodeBytes;
    d->sdp.arg = ctx->sdp;
    break;
  }
  case vantik_livekit_SignalResponse_update_tag: {
    auto* u = static_cast<vantik_livekit_ParticipantUpdate*>(field->pData);
    u->participants.funcs.decode = decodeParticipant;
    u->participants.arg = ctx->participants;
    break;
  }
  default:
    break;
  }
  // Members without hooks are read by nanopb alone; returning true lets it go on.
  return true;
}

QList<IceServer> iceOf(const vantik_livekit_ICEServer* in, pb_size_t count) {
  QList<IceServer> out;
  for (pb_size_t i = 0; i < count; ++i) {
    IceServer s;
    for (pb_size_t k = 0; k < in[i].urls_count; ++k)
      s.urls.append(text(in[i].urls[k]));
    s.username = text(in[i].username);
    s.credential = text(in[i].credential);
    out.append(s);
  }
  return out;
}

// nanopb leaves an absent submessage zeroed; the flag tells that apart from one that was sent, and
// an absent one gives a default ClientConfiguration.
ClientConfiguration configOf(bool has, const vantik_livekit_ClientConfiguration& c) {
  if (!has)
    return {};
  return ClientConfiguration{ConfigSetting(c.resume_connection), ConfigSetting(c.force_relay)};
}

} // namespace

// Gives nothing when the bytes do not parse or a bound is passed. A message that parses but has no
// case below is still returned, as Kind::other; so is an empty input, which is a valid protobuf
// message with no member set.
std::optional<SignalResponse> decode(const QByteArray& bytes) {
  auto message = std::make_unique<vantik_livekit_SignalResponse>();
  *message = vantik_livekit_SignalResponse_init_zero;
  SignalResponse v;
  QByteArray sdp;
  Context ctx{&sdp, &v.participants};
  // cb_message is the hook nanopb calls for the oneof; it must be in place before pb_decode().
  message->cb_message.funcs.decode = prepareMember;
  message->cb_message.arg = &ctx;
  pb_istream_t stream =
      pb_istream_from_buffer(reinterpret_cast<const pb_byte_t*>(bytes.constData()), std::size_t(bytes.size()));
  if (!pb_decode(&stream, vantik_livekit_SignalResponse_fields, message.get()))
    return std::nullopt;

  using K = SignalResponse::Kind;
  const auto& m = message->message;
  switch (message->which_message) {
  case vantik_livekit_SignalResponse_join_tag: {
    v.kind = K::join;
    JoinResponse& j = v.join;
    if (m.join.has_participant)
      j.participant = participantOf(m.join.participant);
    // decodeParticipant() filled v.participants for a join as well. The list moves into the join,
    // leaving v.participants empty, so that one list is not reported in two places.
    j.otherParticipants = std::exchange(v.participants, {});
    j.serverVersion = text(m.join.server_version);
    j.iceServers = iceOf(m.join.ice_servers, m.join.ice_servers_count);
    j.subscriberPrimary = m.join.subscriber_primary;
    j.clientConfiguration = configOf(m.join.has_client_configuration, m.join.client_configuration);
    j.pingTimeout = m.join.ping_timeout;
    j.pingInterval = m.join.ping_interval;
    j.serverProtocol = m.join.has_server_info ? m.join.server_info.protocol : 0;
    break;
  }
  case vantik_livekit_SignalResponse_answer_tag:
  case vantik_livekit_SignalResponse_offer_tag: {
    const bool offer = message->which_message == vantik_livekit_SignalResponse_offer_tag;
    const vantik_livekit_SessionDescription& d = offer ? m.offer : m.answer;
    v.kind = offer ? K::offer : K::answer;
    // The text was collected in sdp by decodeBytes(); d.sdp itself holds only the callback.
    v.description = SessionDescription{text(d.type), sdp, d.id};
    break;
  }
  case vantik_livekit_SignalResponse_trickle_tag:
    v.kind = K::trickle;
    // Kept as raw bytes, and the length is bounded by the field's size in case no terminator is
    // found.
    v.trickle.candidateInit = QByteArray(m.trickle.candidateInit,
                                         qsizetype(strnlen(m.trickle.candidateInit, sizeof m.trickle.candidateInit)));
    v.trickle.target = SignalTarget(m.trickle.target);
    v.trickle.final = m.trickle.final;
    break;
  case vantik_livekit_SignalResponse_update_tag:
    // Nothing to copy: the callbacks have already put the participants into v.
    v.kind = K::update;
    break;
  case vantik_livekit_SignalResponse_track_published_tag:
    v.kind = K::trackPublished;
    v.trackPublished.cid = text(m.track_published.cid);
    if (m.track_published.has_track)
      v.trackPublished.track = trackOf(m.track_published.track);
    break;
  case vantik_livekit_SignalResponse_leave_tag:
    v.kind = K::leave;
    v.leave = LeaveRequest{m.leave.can_reconnect, int(m.leave.reason), LeaveAction(m.leave.action)};
    break;
  case vantik_livekit_SignalResponse_mute_tag:
    v.kind = K::mute;
    v.mute = MuteTrackRequest{text(m.mute.sid), m.mute.muted};
    break;
  case vantik_livekit_SignalResponse_subscribed_quality_update_tag: {
    v.kind = K::subscribedQualityUpdate;
    const vantik_livekit_SubscribedQualityUpdate& q = m.subscribed_quality_update;
    v.qualityUpdate.trackSid = text(q.track_sid);
    // The plain list and the lists per codec are joined into one, without noting the codec. Two
    // plain entries and one codec with two more give four, and the same quality can appear twice.
    for (pb_size_t i = 0; i < q.subscribed_qualities_count; ++i)
      v.qualityUpdate.qualities.append(
          SubscribedQuality{VideoQuality(q.subscribed_qualities[i].quality), q.subscribed_qualities[i].enabled});
    for (pb_size_t c = 0; c < q.subscribed_codecs_count; ++c)
      for (pb_size_t i = 0; i < q.subscribed_codecs[c].qualities_count; ++i)
        v.qualityUpdate.qualities.append(SubscribedQuality{VideoQuality(q.subscribed_codecs[c].qualities[i].quality),
                                                           q.subscribed_codecs[c].qualities[i].enabled});
    break;
  }
  case vantik_livekit_SignalResponse_refresh_token_tag:
    v.kind = K::refreshToken;
    v.refreshToken = text(m.refresh_token);
    break;
  case vantik_livekit_SignalResponse_track_unpublished_tag:
    v.kind = K::trackUnpublished;
    v.trackSid = text(m.track_unpublished.track_sid);
    break;
  case vantik_livekit_SignalResponse_pong_tag:
    v.kind = K::pong;
    v.pong = m.pong;
    break;
  case vantik_livekit_SignalResponse_reconnect_tag:
    v.kind = K::reconnect;
    v.reconnect.iceServers = iceOf(m.reconnect.ice_servers, m.reconnect.ice_servers_count);
    v.reconnect.clientConfiguration = configOf(m.reconnect.has_client_configuration, m.reconnect.client_configuration);
    break;
  case vantik_livekit_SignalResponse_pong_resp_tag:
    v.kind = K::pongResp;
    // The echoed time of our own ping goes to lastPingTimestamp, from which SignalChannel measures
    // the round trip; pong takes the answer's own time stamp.
    v.lastPingTimestamp = m.pong_resp.last_ping_timestamp;
    v.pong = m.pong_resp.timestamp;
    break;
  case vantik_livekit_SignalResponse_subscription_response_tag:
    v.kind = K::subscriptionResponse;
    v.trackSid = text(m.subscription_response.track_sid);
    v.subscriptionError = int(m.subscription_response.err);
    break;
  case vantik_livekit_SignalResponse_request_response_tag: {
    v.kind = K::requestResponse;
    const vantik_livekit_RequestResponse& r = m.request_response;
    v.requestResponse.requestId = r.request_id;
    v.requestResponse.reason = int(r.reason);
    v.requestResponse.message = text(r.message);
    // The request is a union, so which_request must be tested before a member is read. For other
    // requests both ids stay empty and requestId is what identifies the answer.
    if (r.which_request == vantik_livekit_RequestResponse_add_track_tag)
      v.requestResponse.addTrackCid = text(r.request.add_track.cid);
    else if (r.which_request == vantik_livekit_RequestResponse_mute_tag)
      v.requestResponse.muteSid = text(r.request.mute.sid);
    break;
  }
  case vantik_livekit_SignalResponse_track_subscribed_tag:
    v.kind = K::trackSubscribed;
    v.trackSid = text(m.track_subscribed.track_sid);
    break;
  default:
    // A member without a case is not an error, so a server that sends newer messages does not
    // break the decoding.
    v.kind = K::other;
    break;
  }
  return v;
}

} // namespace livekit
