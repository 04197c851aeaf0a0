/*
 * Holds a table of LiveKit signalling messages, each one written twice: as the client's struct and
 * as the protobuf JSON that goes over the wire. requests() covers what the client sends and
 * responses() what it receives, where a case without a struct marks a message that must be
 * refused. Nothing here encodes or decodes; the lists are data for whoever compares the two forms.
 * Both forms of a case have to be changed together, and the JSON of the responses carries extra
 * fields on purpose, to show that they are passed over.
 */
#include "signal_cases.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace livekit;

namespace signalcases {
namespace {

QByteArray sdpOf(int bytes) {
  QByteArray s = "v=0\r\no=- 1 2 IN IP4 0.0.0.0\r\ns=-\r\nt=0 0\r\n";
  while (s.size() < bytes)
    s += "a=candidate:1 1 UDP 2122252543 10.77.0.1 40000 typ host\r\n";
  return s;
}

// Sets the kind only. The other members keep their defaults, so a case fills in just what belongs
// to its kind.
SignalRequest request(SignalRequest::Kind kind) {
  SignalRequest r;
  r.kind = kind;
  return r;
}

} // namespace

// Each entry is a name, the struct and the JSON it stands for. The texts follow the protobuf JSON
// mapping: fields at their default value are left out, enums are written by name, and 64-bit
// integers are strings.
QList<RequestCase> requests() {
  using K = SignalRequest::Kind;
  QList<RequestCase> out;
  {
    SignalRequest r = request(K::offer);
    // In the ordinary literal \r\n is a real line end; in the raw string below it stays a
    // backslash sequence, which is how JSON has to spell it. The id of 0 is the default, so the
    // text has no "id".
    r.description = SessionDescription{QStringLiteral("offer"), "v=0\r\no=- 4 2 IN IP4 0.0.0.0\r\n", 0};
    out.append({"offer", r, R"({"offer":{"type":"offer","sdp":"v=0\r\no=- 4 2 IN IP4 0.0.0.0\r\n"}})"});
  }
  {
    SignalRequest r = request(K::answer);
    // The same kind of description with an id other than 0, which must then be written.
    r.description = SessionDescription{QStringLiteral("answer"), "v=0\r\n", 7};
    out.append({"answer with an id", r, R"({"answer":{"type":"answer","sdp":"v=0\r\n","id":7}})"});
  }
  {
    SignalRequest r = request(K::trickle);
    // The candidate is itself a JSON text, carried as a string inside the message. Its quotes are
    // therefore escaped once more in the expected text. As this is not the last candidate, "final"
    // is absent.
    r.trickle = TrickleRequest{
        R"({"candidate":"candidate:1 1 UDP 2122252543 10.77.0.2 51000 typ host","sdpMLineIndex":0,"sdpMid":"audio0"})",
        SignalTarget::publisher, false};
    out.append(
        {"trickle to the publisher", r,
         R"({"trickle":{"candidateInit":"{\"candidate\":\"candidate:1 1 UDP 2122252543 10.77.0.2 51000 typ host\",\"sdpMLineIndex\":0,\"sdpMid\":\"audio0\"}","target":"PUBLISHER"}})"});
  }
  {
    SignalRequest r = request(K::trickle);
    // With the flag set, "final" appears; the other target gives the other enum name.
    r.trickle = TrickleRequest{"{}", SignalTarget::subscriber, true};
    out.append({"last trickle to the subscriber", r,
                R"({"trickle":{"candidateInit":"{}","target":"SUBSCRIBER","final":true}})"});
  }
  {
    SignalRequest r = request(K::addTrack);
    // Muted, width, height, layers and stream are not set, and none of them may show up in the
    // text, not even as 0 or false.
    r.addTrack.cid = QStringLiteral("webrtctransceiver0");
    r.addTrack.name = QStringLiteral("microphone");
    r.addTrack.type = TrackType::audio;
    r.addTrack.source = TrackSource::microphone;
    r.addTrack.disableRed = true;
    out.append(
        {"add the microphone", r,
         R"({"addTrack":{"cid":"webrtctransceiver0","name":"microphone","type":"AUDIO","source":"MICROPHONE","disableRed":true}})"});
  }
  {
    SignalRequest r = request(K::addTrack);
    r.addTrack.cid = QStringLiteral("webrtctransceiver1");
    r.addTrack.name = QStringLiteral("camera");
    r.addTrack.type = TrackType::video;
    r.addTrack.width = 1280;
    r.addTrack.height = 720;
    r.addTrack.muted = true;
    r.addTrack.disableDtx = true;
    r.addTrack.source = TrackSource::camera;
    // The size is written for the track and again for its layer. The last value, the layer's ssrc,
    // is 0 and so is missing from the text.
    r.addTrack.layers = {VideoLayer{VideoQuality::high, 1280, 720, 1700000, 0}};
    r.addTrack.stereo = true;
    r.addTrack.disableRed = true;
    r.addTrack.stream = QStringLiteral("camera");
    out.append(
        {"add the camera with its layer", r,
         R"({"addTrack":{"cid":"webrtctransceiver1","name":"camera","type":"VIDEO","width":1280,"height":720,"muted":true,"disableDtx":true,"source":"CAMERA","layers":[{"quality":"HIGH","width":1280,"height":720,"bitrate":1700000}],"stereo":true,"disableRed":true,"stream":"camera"}})"});
  }
  {
    SignalRequest r = request(K::mute);
    r.mute = MuteTrackRequest{QStringLiteral("TR_AMkz8"), true};
    out.append({"mute", r, R"({"mute":{"sid":"TR_AMkz8","muted":true}})"});
  }
  {
    SignalRequest r = request(K::mute);
    // False is the default, so unmuting is expressed by leaving "muted" out. Together with the
    // case before, this pins down both directions.
    r.mute = MuteTrackRequest{QStringLiteral("TR_AMkz8"), false};
    out.append({"unmute", r, R"({"mute":{"sid":"TR_AMkz8"}})"});
  }
  {
    SignalRequest r = request(K::subscription);
    r.subscription = UpdateSubscription{{QStringLiteral("TR_a"), QStringLiteral("TR_b")}, true};
    out.append({"subscription", r, R"({"subscription":{"trackSids":["TR_a","TR_b"],"subscribe":true}})"});
  }
  {
    SignalRequest r = request(K::trackSetting);
    r.trackSetting.trackSids = {QStringLiteral("TR_v")};
    // A disabled track still carries its quality; the one does not suppress the other.
    r.trackSetting.disabled = true;
    r.trackSetting.quality = VideoQuality::high;
    out.append({"track setting (adaptive stream)", r,
                R"({"trackSetting":{"trackSids":["TR_v"],"disabled":true,"quality":"HIGH"}})"});
  }
  {
    SignalRequest r = request(K::leave);
    // Neither canReconnect nor the action appears in the text, since both are at their defaults;
    // only the reason is left.
    r.leave = LeaveRequest{false, DisconnectReason::clientInitiated, LeaveAction::disconnect};
    out.append({"leave", r, R"({"leave":{"reason":"CLIENT_INITIATED"}})"});
  }
  {
    SignalRequest r = request(K::syncState);
    // The answer, the subscription and the published tracks travel in one message. A published
    // track pairs the client's own cid with the track as the server described it, including the
    // sid.
    r.syncState.answer = SessionDescription{QStringLiteral("answer"), "v=0\r\n", 0};
    r.syncState.subscription = UpdateSubscription{{QStringLiteral("TR_a")}, true};
    TrackInfo mic;
    mic.sid = QStringLiteral("TR_m");
    mic.type = TrackType::audio;
    mic.muted = true;
    mic.source = TrackSource::microphone;
    mic.mimeType = QStringLiteral("audio/opus");
    r.syncState.publishTracks = {TrackPublished{QStringLiteral("webrtctransceiver0"), mic}};
    out.append(
        {"sync state after a resume", r,
         R"({"syncState":{"answer":{"type":"answer","sdp":"v=0\r\n"},"subscription":{"trackSids":["TR_a"],"subscribe":true},"publishTracks":[{"cid":"webrtctransceiver0","track":{"sid":"TR_m","type":"AUDIO","muted":true,"source":"MICROPHONE","mimeType":"audio/opus"}}]}})"});
  }
  {
    SignalRequest r = request(K::ping);
    // Written as a string, since the mapping does so for 64-bit integers, which a JSON number read
    // as a double cannot always hold exactly.
    r.ping = 1734600000123;
    out.append({"legacy ping", r, R"({"ping":"1734600000123"})"});
  }
  {
    SignalRequest r = request(K::pingReq);
    // The type decides, not the size: even the 42 is a string here.
    r.pingReq = Ping{1734600000123, 42};
    out.append({"ping with the round trip", r, R"({"pingReq":{"timestamp":"1734600000123","rtt":"42"}})"});
  }
  {
    SignalRequest r = request(K::offer);
    r.description = SessionDescription{QStringLiteral("offer"), sdpOf(120000), 0};
    // The text is generated from the struct, as it is too long to write out. QJsonObject keeps its
    // keys sorted, so "sdp" comes before "type" here while the handwritten cases have them the
    // other way round; a comparison byte by byte would trip over that.
    const QJsonObject o{
        {QStringLiteral("offer"), QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")},
                                              {QStringLiteral("sdp"), QString::fromUtf8(r.description.sdp)}}}};
    out.append({"an offer of 120 kB", r, QJsonDocument(o).toJson(QJsonDocument::Compact)});
  }
  return out;
}

namespace {

// What must come out of kVisitorJson. The join and the participant update both use the pair, so a
// change to one side without the other breaks both cases.
ParticipantInfo visitorInfo() {
  ParticipantInfo p;
  p.sid = QStringLiteral("PA_visitor");
  p.identity = QStringLiteral("visitor:42");
  p.state = ParticipantState::active;
  p.name = QStringLiteral("Ada");
  p.version = 4;
  // These two flags sit inside the nested "permission" object in the JSON, next to rights that
  // have no counterpart here.
  p.canPublish = true;
  p.canSubscribe = true;
  // The JSON has the time in seconds as well; this is the one in milliseconds, and the 500 at its
  // end would be lost if the seconds were used.
  p.joinedAtMs = 1734600000500;
  TrackInfo audio;
  // The JSON of this track has no "muted", name or size, so those members must end up at their
  // defaults.
  audio.sid = QStringLiteral("TR_va");
  audio.type = TrackType::audio;
  audio.source = TrackSource::microphone;
  audio.mimeType = QStringLiteral("audio/opus");
  audio.mid = QStringLiteral("0");
  TrackInfo video;
  video.sid = QStringLiteral("TR_vv");
  video.type = TrackType::video;
  video.name = QStringLiteral("camera");
  video.muted = true;
  video.width = 640;
  video.height = 360;
  video.simulcast = true;
  video.source = TrackSource::camera;
  // The last value of each layer is its ssrc. The "rid" in the JSON has no place in the struct.
  video.layers = {VideoLayer{VideoQuality::low, 320, 180, 150000, 11},
                  VideoLayer{VideoQuality::high, 640, 360, 800000, 12}};
  video.mimeType = QStringLiteral("video/VP8");
  video.mid = QStringLiteral("1");
  video.stream = QStringLiteral("camera");
  p.tracks = {audio, video};
  return p;
}

// The visitor above in protobuf JSON, with fields the client does not read.
const char* kVisitorJson =
    R"({"sid":"PA_visitor","identity":"visitor:42","state":"ACTIVE","metadata":"{\"plan\":\"pro\"}","joinedAt":"1734600000","joinedAtMs":"1734600000500","name":"Ada","version":4,)"
    R"("permission":{"canSubscribe":true,"canPublish":true,"canPublishSources":["CAMERA","MICROPHONE"],"canUpdateMetadata":true},"region":"eu","kind":"STANDARD","attributes":{"page":"/pricing"},)"
    R"("tracks":[{"sid":"TR_va","type":"AUDIO","source":"MICROPHONE","mimeType":"audio/opus","mid":"0","audioFeatures":["TF_ECHO_CANCELLATION"]},)"
    R"({"sid":"TR_vv","type":"VIDEO","name":"camera","muted":true,"width":640,"height":360,"simulcast":true,"source":"CAMERA",)"
    R"("layers":[{"quality":"LOW","width":320,"height":180,"bitrate":150000,"ssrc":11,"rid":"q"},{"quality":"HIGH","width":640,"height":360,"bitrate":800000,"ssrc":12,"rid":"f"}],)"
    R"("mimeType":"video/VP8","mid":"1","codecs":[{"mimeType":"video/VP8","mid":"1","cid":"c1"}],"stream":"camera","version":{"unixMicro":"1734600000000000","ticks":3}}]})";

// Like request(), sets only the kind, so a comparison also covers the members that a message must
// leave untouched.
SignalResponse response(SignalResponse::Kind kind) {
  SignalResponse r;
  r.kind = kind;
  return r;
}

} // namespace

// Here the JSON comes before the struct, the reverse of requests(). The struct is optional: an
// absent one means that the text must not yield a message at all.
QList<ResponseCase> responses() {
  using K = SignalResponse::Kind;
  QList<ResponseCase> out;
  {
    SignalResponse r = response(K::join);
    ParticipantInfo self;
    self.sid = QStringLiteral("PA_self");
    self.identity = QStringLiteral("operator:u1");
    self.state = ParticipantState::joined;
    self.name = QStringLiteral("Sara");
    self.version = 1;
    self.canPublish = true;
    self.canSubscribe = true;
    // The text surrounds these values with others that are not read, such as the room, the regions
    // and the codecs; they must neither fail the message nor leave a trace in the struct.
    r.join.participant = self;
    r.join.otherParticipants = {visitorInfo()};
    r.join.serverVersion = QStringLiteral("1.8.0");
    // A server may list several addresses under one user name and credential, so the two stay
    // together in one entry.
    r.join.iceServers = {IceServer{
        {QStringLiteral("turn:turn.example.net:3478?transport=udp"), QStringLiteral("turns:turn.example.net:5349")},
        QStringLiteral("u"),
        QStringLiteral("c")}};
    r.join.subscriberPrimary = true;
    // The order is resume first, then relay. The text spells out "DISABLED", which must not be
    // confused with a setting that is absent.
    r.join.clientConfiguration = ClientConfiguration{ConfigSetting::enabled, ConfigSetting::disabled};
    r.join.pingTimeout = 15;
    r.join.pingInterval = 5;
    // Taken from "protocol" inside "serverInfo", whereas the version above is also present at the
    // top level of the message.
    r.join.serverProtocol = 16;
    out.append(
        {"join with everything a server sends",
         QByteArray(
             R"({"join":{"room":{"sid":"RM_1","name":"room-s1","emptyTimeout":300,"metadata":"x","numParticipants":2,"enabledCodecs":[{"mime":"audio/opus"}]},)"
             R"("participant":{"sid":"PA_self","identity":"operator:u1","state":"JOINED","name":"Sara","version":1,"permission":{"canSubscribe":true,"canPublish":true}},)"
             R"("otherParticipants":[)") +
             kVisitorJson +
             R"(],"serverVersion":"1.8.0","iceServers":[{"urls":["turn:turn.example.net:3478?transport=udp","turns:turn.example.net:5349"],"username":"u","credential":"c"}],)"
             R"("subscriberPrimary":true,"alternativeUrl":"wss://other.example.net","clientConfiguration":{"video":{"hardwareEncoder":"ENABLED"},"resumeConnection":"ENABLED","forceRelay":"DISABLED"},)"
             R"("serverRegion":"eu","pingTimeout":15,"pingInterval":5,"serverInfo":{"edition":"Cloud","version":"1.8.0","protocol":16,"region":"eu","nodeId":"n1","debugInfo":"d","agentProtocol":1},)"
             R"("sifTrailer":"AAEC","enabledPublishCodecs":[{"mime":"video/VP8"}],"fastPublish":true}})",
         r});
  }
  {
    SignalResponse r = response(K::join);
    r.join.participant.sid = QStringLiteral("PA_self");
    QByteArray others;
    // Struct and text grow in the same loop, so their order agrees. The comma goes before each
    // entry but the first, and arg() fills both places marked %1: for 7 they become PA_7 and
    // guest:7.
    for (int i = 0; i < 30; ++i) {
      ParticipantInfo p;
      p.sid = QStringLiteral("PA_%1").arg(i);
      p.identity = QStringLiteral("guest:%1").arg(i);
      p.state = ParticipantState::active;
      r.join.otherParticipants.append(p);
      others +=
          (i ? "," : "") + QStringLiteral(R"({"sid":"PA_%1","identity":"guest:%1","state":"ACTIVE"})").arg(i).toUtf8();
    }
    out.append({"join with thirty others",
                R"({"join":{"participant":{"sid":"PA_self"},"otherParticipants":[)" + others + "]}}", r});
  }
  {
    SignalResponse r = response(K::offer);
    // The id of 3 must be kept; the map from mid to track is passed over.
    r.description = SessionDescription{QStringLiteral("offer"), "v=0\r\ns=-\r\n", 3};
    out.append({"the subscriber's offer",
                R"({"offer":{"type":"offer","sdp":"v=0\r\ns=-\r\n","id":3,"midToTrackId":{"0":"TR_va"}}})", r});
  }
  {
    SignalResponse r = response(K::offer);
    r.description = SessionDescription{QStringLiteral("offer"), sdpOf(200000), 0};
    // sdpOf() gives the same bytes for the same size, so the text matches the struct although it
    // is called twice. For 200000 the result is 200054 bytes long.
    const QJsonObject o{
        {QStringLiteral("offer"), QJsonObject{{QStringLiteral("type"), QStringLiteral("offer")},
                                              {QStringLiteral("sdp"), QString::fromUtf8(sdpOf(200000))}}}};
    out.append({"an offer of 200 kB", QJsonDocument(o).toJson(QJsonDocument::Compact), r});
  }
  {
    SignalResponse r = response(K::answer);
    // The text has no id, so it must come out as 0.
    r.description = SessionDescription{QStringLiteral("answer"), "v=0\r\n", 0};
    out.append({"the publisher's answer", R"({"answer":{"type":"answer","sdp":"v=0\r\n"}})", r});
  }
  {
    SignalResponse r = response(K::trickle);
    // Decoding takes off one level of escaping: the struct holds the candidate as plain JSON text
    // again, ready to be parsed by itself. The absent "final" is read as false.
    r.trickle = TrickleRequest{R"({"candidate":"candidate:2 1 udp 1 10.77.0.1 40000 typ host","sdpMid":"0"})",
                               SignalTarget::subscriber, false};
    out.append(
        {"trickle",
         R"({"trickle":{"candidateInit":"{\"candidate\":\"candidate:2 1 udp 1 10.77.0.1 40000 typ host\",\"sdpMid\":\"0\"}","target":"SUBSCRIBER"}})",
         r});
  }
  {
    SignalResponse r = response(K::update);
    // A participant who left comes with only a few fields. The name, the tracks and the rights are
    // absent and must take their defaults, not values left over from the visitor before it in the
    // list.
    ParticipantInfo gone;
    gone.sid = QStringLiteral("PA_old");
    gone.identity = QStringLiteral("visitor:41");
    gone.state = ParticipantState::disconnected;
    gone.version = 9;
    gone.disconnectReason = DisconnectReason::clientInitiated;
    r.participants = {visitorInfo(), gone};
    out.append(
        {"participant update",
         QByteArray(R"({"update":{"participants":[)") + kVisitorJson +
             R"(,{"sid":"PA_old","identity":"visitor:41","state":"DISCONNECTED","version":9,"disconnectReason":"CLIENT_INITIATED"}]}})",
         r});
  }
  {
    SignalResponse r = response(K::trackPublished);
    r.trackPublished.cid = QStringLiteral("webrtctransceiver0");
    r.trackPublished.track.sid = QStringLiteral("TR_m");
    r.trackPublished.track.type = TrackType::audio;
    r.trackPublished.track.source = TrackSource::microphone;
    // The flag is set here so that its being read can be seen; the encryption and the backup
    // policy after it are not kept.
    r.trackPublished.track.disableRed = true;
    out.append(
        {"track published",
         R"({"trackPublished":{"cid":"webrtctransceiver0","track":{"sid":"TR_m","type":"AUDIO","source":"MICROPHONE","disableRed":true,"encryption":"NONE","backupCodecPolicy":"SIMULCAST"}}})",
         r});
  }
  {
    SignalResponse r = response(K::leave);
    // The list of regions is passed over. Unlike in the leave request above, all three values
    // differ from their defaults, so each one has to be read.
    r.leave = LeaveRequest{true, DisconnectReason::stateMismatch, LeaveAction::reconnect};
    out.append(
        {"leave, join again",
         R"({"leave":{"canReconnect":true,"reason":"STATE_MISMATCH","action":"RECONNECT","regions":{"regions":[{"region":"eu","url":"wss://eu"}]}}})",
         r});
  }
  {
    SignalResponse r = response(K::mute);
    r.mute = MuteTrackRequest{QStringLiteral("TR_m"), true};
    out.append({"the server mutes our track", R"({"mute":{"sid":"TR_m","muted":true}})", r});
  }
  {
    SignalResponse r = response(K::subscribedQualityUpdate);
    r.qualityUpdate.trackSid = QStringLiteral("TR_c");
    // Two lists end up in one: first the general qualities, then those given per codec, without
    // the codec's name. HIGH therefore appears twice, first false because "enabled" is absent and
    // then true, and both entries are kept in this order.
    r.qualityUpdate.qualities = {SubscribedQuality{VideoQuality::low, true},
                                 SubscribedQuality{VideoQuality::high, false},
                                 SubscribedQuality{VideoQuality::high, true}};
    out.append(
        {"subscribed qualities (dynacast)",
         R"({"subscribedQualityUpdate":{"trackSid":"TR_c","subscribedQualities":[{"quality":"LOW","enabled":true},{"quality":"HIGH"}],"subscribedCodecs":[{"codec":"vp8","qualities":[{"quality":"HIGH","enabled":true}]}]}})",
         r});
  }
  {
    SignalResponse r = response(K::refreshToken);
    // The payload is a bare string and not an object as in most other messages.
    r.refreshToken = QStringLiteral("eyJhbGciOiJIUzI1NiJ9.e30.sig");
    out.append({"refreshed token", R"({"refreshToken":"eyJhbGciOiJIUzI1NiJ9.e30.sig"})", r});
  }
  {
    SignalResponse r = response(K::trackUnpublished);
    r.trackSid = QStringLiteral("TR_m");
    out.append({"track unpublished", R"({"trackUnpublished":{"trackSid":"TR_m"}})", r});
  }
  {
    SignalResponse r = response(K::pong);
    // The 64-bit time arrives as a string and must become a number.
    r.pong = 1734600000123;
    out.append({"legacy pong", R"({"pong":"1734600000123"})", r});
  }
  {
    SignalResponse r = response(K::reconnect);
    // The user name and the credential are absent and come out empty. The relay setting is missing
    // too and stays at its default, while the server information and the message number are passed
    // over.
    r.reconnect.iceServers = {IceServer{{QStringLiteral("stun:stun.example.net:3478")}, {}, {}}};
    r.reconnect.clientConfiguration.resumeConnection = ConfigSetting::enabled;
    out.append(
        {"resumed",
         R"({"reconnect":{"iceServers":[{"urls":["stun:stun.example.net:3478"]}],"clientConfiguration":{"resumeConnection":"ENABLED"},"serverInfo":{"version":"1.8.0","protocol":16},"lastMessageSeq":12}})",
         r});
  }
  {
    SignalResponse r = response(K::pongResp);
    r.lastPingTimestamp = 1734600000123;
    // The answer's own time goes into the same member as the legacy pong; the kind tells which
    // message it came from. The time of the ping is returned beside it, here 27 ms earlier.
    r.pong = 1734600000150;
    out.append(
        {"pong with its time", R"({"pongResp":{"lastPingTimestamp":"1734600000123","timestamp":"1734600000150"}})", r});
  }
  {
    SignalResponse r = response(K::subscriptionResponse);
    r.trackSid = QStringLiteral("TR_x");
    // The enum name in the text is turned into its number, which is what the struct keeps.
    r.subscriptionError = 2;
    out.append(
        {"subscription refused", R"({"subscriptionResponse":{"trackSid":"TR_x","err":"SE_TRACK_NOTFOUND"}})", r});
  }
  {
    SignalResponse r = response(K::requestResponse);
    r.requestResponse.requestId = 5;
    // The reason also becomes a number. Of the refused request only the cid is kept, which ties
    // the refusal to the track that was to be added; its type is dropped.
    r.requestResponse.reason = 2;
    r.requestResponse.message = QStringLiteral("does not have permission to publish");
    r.requestResponse.addTrackCid = QStringLiteral("webrtctransceiver1");
    out.append(
        {"add-track refused",
         R"({"requestResponse":{"requestId":5,"reason":"NOT_ALLOWED","message":"does not have permission to publish","addTrack":{"cid":"webrtctransceiver1","type":"VIDEO"}}})",
         r});
  }
  {
    SignalResponse r = response(K::trackSubscribed);
    // The same member serves the unpublished track, the subscription response and this message, so
    // its meaning depends on the kind.
    r.trackSid = QStringLiteral("TR_va");
    out.append({"track subscribed", R"({"trackSubscribed":{"trackSid":"TR_va"}})", r});
  }
  // A valid message of a kind that the client does not use is still a message: it gives the kind
  // "other" with everything else at its default, not an absent result.
  out.append({"speakers changed (not read)",
              R"({"speakersChanged":{"speakers":[{"sid":"PA_visitor","level":0.5,"active":true}]}})",
              response(K::other)});
  out.append(
      {"room update (not read)", R"({"roomUpdate":{"room":{"sid":"RM_1","name":"room-s1"}}})", response(K::other)});
  // One identity of 600 characters makes the whole message invalid. It is neither cut short nor
  // dropped on its own, so no participant of that update would come through.
  out.append({"an identity past its bound",
              R"({"update":{"participants":[{"sid":"PA_1","identity":")" + QByteArray(600, 'x') + R"("}]}})",
              std::nullopt});
  return out;
}

} // namespace signalcases
