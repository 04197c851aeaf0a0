// The other side of a call: LiveKit's official Node client (@livekit/rtc-node) in a room of the
// simulator. node visitor.mjs ORIGIN NODE_MODULES ROOM IDENTITY [options]
//   --tone HZ            publish a sine tone (48 kHz mono) as the microphone
//   --video WxH          publish a moving test picture as the camera (30 fps)
//   --bursts             publish 120 ms tone bursts every 4 s instead (longer than any delay measured), printing when each began
//   --onsets             print when each burst of the received audio begins (mouth-to-ear)
//   --signal-at-origin   open the signalling at ORIGIN too (a relay), not at the room's URL
//   --inbound            tell in each "stats" line what the received video lost
//   --lead MS            keep the tone MS ahead of the wall clock in the source's queue, so a
//                        busy machine that holds this process back does not make it fall silent
// Prints one JSON object per line: {"event": ...}; "firstAudio" tells how long after the start
// of the connect the first remote audio frame arrived. Every 250 ms a "stats" line tells what was
// received: per remote participant's audio the tone heard, frames; video frames and size; the
// received video's packets lost and NACKs sent (with --inbound).
// "heldBack" tells that this process itself ran late (its tone timer held back over 150 ms).
// Reads commands on stdin: "leave" (disconnect, then exit 0), "mute", "unmute".
import path from 'node:path';
import readline from 'node:readline';
import { createRequire } from 'node:module';

const [origin, modules, roomName, identity, ...rest] = process.argv.slice(2);
const opt = (name) => {
  const i = rest.indexOf(name);
  return i < 0 ? undefined : rest[i + 1] ?? true;
};
const lk = await import(path.join(modules, '@livekit/rtc-node/dist/index.js'));
const { Room, RoomEvent, AudioSource, LocalAudioTrack, AudioFrame, TrackPublishOptions, TrackSource, VideoSource,
  LocalVideoTrack, VideoFrame, VideoBufferType, AudioStream, VideoStream, TrackKind, dispose } = lk;
// rtc-node has no mute call of its own; its FFI request does it.
const { FfiClient } = createRequire(import.meta.url)(path.join(modules, '@livekit/rtc-node/dist/ffi_client.cjs'));

const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const fail = (why) => {
  say({ event: 'error', message: String(why) });
  process.exit(1);
};
setTimeout(() => fail('ran too long'), 240000).unref();

// The tone's frequency from the median spacing of zero crossings over the last second, or 0
// when it is quiet (a concealed packet moves a few crossings, not the median).
function toneOf(samples) {
  const s = samples.slice(-48000);
  if (s.length < 24000) return 0;
  let peak = 0;
  for (const v of s) peak = Math.max(peak, Math.abs(v));
  if (peak < 800) return 0;
  const at = [];
  for (let i = 1; i < s.length; i++) if ((s[i - 1] < 0) !== (s[i] < 0)) at.push(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
  const gaps = at.slice(1).map((v, i) => v - at[i]).sort((a, b) => a - b);
  if (gaps.length < 10) return 0;
  return Math.round(48000 / (2 * gaps[gaps.length >> 1]));
}

const res = await fetch(origin + '/__sim/media/token', {
  method: 'POST',
  headers: { 'Content-Type': 'application/json' },
  body: JSON.stringify({ room: roomName, identity, name: identity }),
});
if (!res.ok) fail('token: ' + res.status);
const { token, url: roomUrl } = await res.json();
const url = opt('--signal-at-origin') ? origin.replace(/^http/, 'ws') : roomUrl;

const room = new Room();
const received = new Map(); // track sid -> what arrived
room.on(RoomEvent.ParticipantConnected, (p) => say({ event: 'participantConnected', identity: p.identity }));
room.on(RoomEvent.ParticipantDisconnected, (p) => say({ event: 'participantDisconnected', identity: p.identity }));
room.on(RoomEvent.TrackMuted, (pub, p) => say({ event: 'muted', sid: pub.sid, identity: p.identity }));
room.on(RoomEvent.TrackUnmuted, (pub, p) => say({ event: 'unmuted', sid: pub.sid, identity: p.identity }));
room.on(RoomEvent.TrackPublished, (pub, p) => say({ event: 'published', sid: pub.sid, kind: pub.kind, identity: p.identity }));
room.on(RoomEvent.Reconnecting, () => say({ event: 'reconnecting' }));
room.on(RoomEvent.Reconnected, () => say({ event: 'reconnected' }));
room.on(RoomEvent.Disconnected, () => say({ event: 'disconnected' }));
room.on(RoomEvent.TrackSubscribed, async (track, pub, p) => {
  const got = { identity: p.identity, kind: track.kind === TrackKind.KIND_AUDIO ? 'audio' : 'video', frames: 0, audio: [], size: null };
  received.set(pub.sid, got);
  say({ event: 'subscribed', sid: pub.sid, kind: got.kind, identity: p.identity });
  if (track.kind === TrackKind.KIND_AUDIO) {
    let level = false;
    for await (const f of new AudioStream(track, 48000, 1)) {
      const now = Date.now();
      if (!got.frames) say({ event: 'firstAudio', identity: p.identity, afterConnectMs: now - connectStart });
      got.frames++;
      for (const v of f.data) got.audio.push(v);
      if (got.audio.length > 96000) got.audio.splice(0, got.audio.length - 96000);
      if (opt('--onsets')) {
        // The first sample above the threshold after 200 ms of quiet: a burst's start.
        for (let i = 0; i < f.data.length; i++) {
          const loud = Math.abs(f.data[i]) > 1500;
          if (loud && !level) say({ event: 'onset', at: now - ((f.data.length - i) * 1000) / 48000 });
          if (loud) { level = true; got.quietSince = undefined; } else if (level) {
            got.quietSince ??= now;
            if (now - got.quietSince > 200) level = false;
          }
        }
      }
    }
  } else {
    for await (const ev of new VideoStream(track)) {
      got.frames++;
      got.size = [ev.frame.width, ev.frame.height];
    }
  }
});

const connectStart = Date.now();
await room.connect(url, token, { autoSubscribe: true, dynacast: false });
say({ event: 'joined', sid: room.localParticipant.sid, others: [...room.remoteParticipants.values()].map((p) => p.identity) });

let audioTrack;
const timers = [];
if (opt('--tone') || opt('--bursts')) {
  const lead = opt('--bursts') ? 0 : Number(opt('--lead') ?? 0);
  const source = new AudioSource(48000, 1, lead + 1000);
  audioTrack = LocalAudioTrack.createAudioTrack('microphone', source);
  const o = new TrackPublishOptions();
  o.source = TrackSource.SOURCE_MICROPHONE;
  const pub = await room.localParticipant.publishTrack(audioTrack, o);
  say({ event: 'publishedOwn', kind: 'audio', sid: pub.sid });
  const hz = Number(opt('--tone') === true ? 0 : opt('--tone') ?? 1000);
  const bursts = Boolean(opt('--bursts'));
  const start = Date.now();
  let t = 0;
  let ran = start;
  // Samples follow the wall clock, so a late timer catches up instead of leaving a gap.
  timers.push(setInterval(() => {
    const now = Date.now();
    // Told, so a gap heard on the other side can be laid at this process's door.
    if (now - ran > 150) say({ event: 'heldBack', ms: now - ran, at: now });
    ran = now;
    const due = Math.floor((now - start + lead) * 48);
    while (t + 480 <= due) {
      const d = new Int16Array(480);
      for (let i = 0; i < 480; i++, t++) {
        const inBurst = !bursts || t % 192000 < 5760;
        d[i] = inBurst ? Math.round(9000 * Math.sin((2 * Math.PI * (hz || 1000) * t) / 48000)) : 0;
        if (bursts && t % 192000 === 0) say({ event: 'burst', at: start + t / 48 });
      }
      source.captureFrame(new AudioFrame(d, 48000, 1, 480)).catch(() => {});
    }
  }, 10));
}
if (opt('--video')) {
  const [w, h] = String(opt('--video')).split('x').map(Number);
  const source = new VideoSource(w, h);
  const track = LocalVideoTrack.createVideoTrack('camera', source);
  const o = new TrackPublishOptions();
  o.source = TrackSource.SOURCE_CAMERA;
  const pub = await room.localParticipant.publishTrack(track, o);
  say({ event: 'publishedOwn', kind: 'video', sid: pub.sid });
  // A bar moving across the picture: 30 pictures drawn once, shown in turn (drawing each
  // one in JavaScript would cost more than the client's own work).
  const pictures = [];
  for (let n = 0; n < 30; n++) {
    const pixels = new Uint8Array(w * h * 4).fill(40);
    const x = Math.floor((n * w) / 30);
    for (let y = 0; y < h; y++) for (let k = 0; k < 16; k++) pixels.fill(230, (y * w + ((x + k) % w)) * 4, (y * w + ((x + k) % w)) * 4 + 3);
    pictures.push(pixels);
  }
  let frame = 0;
  timers.push(setInterval(() => {
    source.captureFrame(new VideoFrame(pictures[frame++ % pictures.length], w, h, VideoBufferType.RGBA));
  }, 33));
}

// What the received video streams lost (WebRTC's inbound packetsLost: never came, resends
// counted as come) and how many NACKs were sent for them.
let inbound = { lost: 0, nacks: 0 };
let askingStats = false;
async function readInbound() {
  if (askingStats || !room.isConnected) return;
  askingStats = true;
  try {
    const { subscriberStats } = await room.getRtcStats();
    const video = subscriberStats.filter((s) => s.stats?.case === 'inboundRtp' && s.stats.value.stream?.kind === 'video');
    inbound = { lost: video.reduce((n, s) => n + Number(s.stats.value.received?.packetsLost ?? 0), 0),
      nacks: video.reduce((n, s) => n + Number(s.stats.value.inbound?.nackCount ?? 0), 0) };
  } catch {
    // Not connected at the moment: the last figures stand.
  } finally {
    askingStats = false;
  }
}

timers.push(setInterval(() => {
  if (opt('--inbound')) readInbound();
  const tracks = [...received.entries()].map(([sid, g]) => ({ sid, identity: g.identity, kind: g.kind, frames: g.frames,
    tone: g.kind === 'audio' ? toneOf(g.audio) : undefined, size: g.size ?? undefined }));
  const others = [...room.remoteParticipants.values()].map((p) => ({ identity: p.identity,
    tracks: [...p.trackPublications.values()].map((t) => ({ sid: t.sid, kind: t.kind, muted: t.muted })) }));
  say({ event: 'stats', tracks, others, inbound: opt('--inbound') ? inbound : undefined });
}, 250));

readline.createInterface({ input: process.stdin }).on('line', async (line) => {
  const command = line.trim();
  if (command === 'leave' || command === 'quit') {
    timers.forEach(clearInterval);
    await room.disconnect();
    say({ event: 'left' });
    await dispose();
    process.exit(0);
  } else if ((command === 'mute' || command === 'unmute') && audioTrack) {
    FfiClient.instance.request({ message: { case: 'localTrackMute', value: { trackHandle: audioTrack.ffi_handle.handle, mute: command === 'mute' } } });
  }
});
