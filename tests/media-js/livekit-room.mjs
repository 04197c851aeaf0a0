// The official LiveKit Node client (npm "@livekit/rtc-node") against the simulator's media
// room. node livekit-room.mjs ORIGIN NODE_MODULES SCENARIO; exits 0 only when what the
// scenario checks really happened (media decoded at the receiving side, events seen).
import path from 'node:path';
import crypto from 'node:crypto';
import { createRequire } from 'node:module';

const [origin, modules, scenario] = process.argv.slice(2);
const lk = await import(path.join(modules, '@livekit/rtc-node/dist/index.js'));
const { Room, RoomEvent, AudioSource, LocalAudioTrack, AudioFrame, TrackPublishOptions, TrackSource,
  VideoSource, LocalVideoTrack, VideoFrame, VideoBufferType, AudioStream, VideoStream, TrackKind, dispose } = lk;

// rtc-node 1.1.0 has no mute call of its own; its FFI has (the same request its other calls make).
const { FfiClient } = createRequire(import.meta.url)(path.join(modules, '@livekit/rtc-node/dist/ffi_client.cjs'));
function setMuted(track, mute) {
  FfiClient.instance.request({ message: { case: 'localTrackMute', value: { trackHandle: track.ffi_handle.handle, mute } } });
}

const rooms = [];
function fail(why) {
  console.error('FAIL: ' + why);
  process.exit(1);
}
setTimeout(() => fail('timed out'), 80000).unref();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
async function until(what, check, ms = 15000) {
  const label = () => (typeof what === 'function' ? what() : what);
  const end = Date.now() + ms;
  while (Date.now() < end) {
    if (await check()) return;
    await sleep(50);
  }
  const state = await fetch(origin + '/__sim/media/rooms').then((r) => r.json()).catch(() => ({}));
  fail('waited in vain for ' + label() + '\nrooms: ' + JSON.stringify(state));
}

async function post(p, body) {
  const r = await fetch(origin + p, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  if (!r.ok) fail(`${p} answered ${r.status}`);
  return r.json();
}
async function tracks() {
  return (await (await fetch(origin + '/__sim/media/tracks')).json()).tracks;
}
async function roomState(name) {
  const all = (await (await fetch(origin + '/__sim/media/rooms')).json()).rooms;
  return all.find((r) => r.name === name);
}

// `setup` runs before the connect, so no event of the join is missed.
async function join(room, identity, setup = () => {}) {
  const { token, url } = await post('/__sim/media/token', { room, identity, name: identity });
  const r = new Room();
  if (process.env.VANTIK_MEDIA_TRACE)
    for (const e of Object.values(RoomEvent))
      r.on(e, (...args) => console.log(`[${identity}] ${e}`, args.map((a) => a?.identity ?? a?.sid ?? a?.kind ?? (typeof a === 'object' ? '' : a)).join(' ')));
  setup(r);
  await r.connect(url, token, { autoSubscribe: true, dynacast: false });
  rooms.push(r);
  return r;
}

// A publisher of a sine tone (48 kHz mono, 10 ms frames) and a moving bar (RGBA, 30 fps).
async function publish(room, toneHz, width = 640, height = 360) {
  const audio = new AudioSource(48000, 1);
  const at = LocalAudioTrack.createAudioTrack('microphone', audio);
  const ao = new TrackPublishOptions();
  ao.source = TrackSource.SOURCE_MICROPHONE;
  const audioPub = await room.localParticipant.publishTrack(at, ao);
  const video = new VideoSource(width, height);
  const vt = LocalVideoTrack.createVideoTrack('camera', video);
  const vo = new TrackPublishOptions();
  vo.source = TrackSource.SOURCE_CAMERA;
  const videoPub = await room.localParticipant.publishTrack(vt, vo);
  let t = 0;
  let frame = 0;
  const pixels = new Uint8Array(width * height * 4);
  // Samples follow the wall clock, so a late timer catches up instead of leaving a gap.
  const start = Date.now();
  const audioTimer = setInterval(() => {
    const due = Math.floor((Date.now() - start) * 48);
    while (t + 480 <= due) {
      const n = 480;
      const d = new Int16Array(n);
      for (let i = 0; i < n; i++, t++) d[i] = Math.round(9000 * Math.sin((2 * Math.PI * toneHz * t) / 48000));
      audio.captureFrame(new AudioFrame(d, 48000, 1, n)).catch(() => {});
    }
  }, 10);
  const videoTimer = setInterval(() => {
    const x = (frame++ * 8) % width;
    pixels.fill(40);
    for (let y = 0; y < height; y++) for (let k = 0; k < 16; k++) pixels.fill(230, ((y * width + ((x + k) % width)) * 4), ((y * width + ((x + k) % width)) * 4) + 3);
    video.captureFrame(new VideoFrame(pixels, width, height, VideoBufferType.RGBA));
  }, 33);
  return { audioPub, videoPub, audioTrack: at, videoTrack: vt, stop: () => { clearInterval(audioTimer); clearInterval(videoTimer); } };
}

// What a subscriber receives: decoded audio samples and video frames per remote track.
function receiver(room) {
  const got = { audio: [], videoFrames: 0, videoSize: null, audioFrames: 0, subscribed: [] };
  room.on(RoomEvent.TrackSubscribed, async (track, publication, participant) => {
    got.subscribed.push({ sid: publication.sid, kind: track.kind, from: participant.identity });
    if (track.kind === TrackKind.KIND_AUDIO) {
      for await (const f of new AudioStream(track, 48000, 1)) {
        got.audioFrames++;
        got.audio.push(...f.data);
        if (got.audio.length > 48000 * 4) got.audio.splice(0, got.audio.length - 48000 * 4);
      }
    } else if (track.kind === TrackKind.KIND_VIDEO) {
      for await (const ev of new VideoStream(track)) {
        got.videoFrames++;
        got.videoSize = [ev.frame.width, ev.frame.height];
      }
    }
  });
  return got;
}

// The tone's frequency from the median spacing of the zero crossings in the last second (a
// gap or a concealed packet moves a few crossings, not the median), or 0 when it is quiet.
function toneOf(samples) {
  const s = samples.slice(-48000);
  if (s.length < 48000) return 0;
  const peak = s.reduce((m, v) => Math.max(m, Math.abs(v)), 0);
  if (peak < 1000) return 0;
  const at = [];
  for (let i = 1; i < s.length; i++)
    if ((s[i - 1] < 0) !== (s[i] < 0)) at.push(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
  const gaps = at.slice(1).map((v, i) => v - at[i]).sort((a, b) => a - b);
  if (gaps.length < 10) return 0;
  return Math.round(48000 / (2 * gaps[gaps.length >> 1]));
}

async function expectMedia(got, toneHz, label) {
  // The subscriptions first (a busy machine takes its time to negotiate them), then the media.
  await until(() => `${label}: both tracks subscribed (${JSON.stringify(got.subscribed)})`,
    () => got.subscribed.some((t) => t.kind === TrackKind.KIND_AUDIO) && got.subscribed.some((t) => t.kind === TrackKind.KIND_VIDEO), 30000);
  await until(() => `${label}: audio and video (${JSON.stringify({ ...got, audio: got.audio.length })})`, () => got.audioFrames > 150 && got.videoFrames > 15, 20000);
  await until(`${label}: a ${toneHz} Hz tone`, () => Math.abs(toneOf(got.audio) - toneHz) < toneHz * 0.03, 10000);
  console.log(`${label}: tone ${toneOf(got.audio)} Hz, ${got.videoFrames} video frames of ${got.videoSize}`);
}

function wrongSecretToken(apiKey, room, identity) {
  const b64 = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const now = Math.floor(Date.now() / 1000);
  const body = `${b64({ alg: 'HS256', typ: 'JWT' })}.${b64({ iss: apiKey, sub: identity, nbf: now, exp: now + 600, video: { room, roomJoin: true } })}`;
  return `${body}.${crypto.createHmac('sha256', 'not-the-secret').update(body).digest('base64url')}`;
}

async function refused(token, what) {
  const r = new Room();
  try {
    await r.connect(origin.replace(/^http/, 'ws'), token, { autoSubscribe: true, dynacast: false });
  } catch (e) {
    console.log(`${what}: refused (${e.message})`);
    if (!/401/.test(e.message)) fail(`${what}: refused, but not with 401: ${e.message}`);
    return;
  }
  fail(`${what}: the room let it in`);
}

const scenarios = {
  // A publishes a tone and a picture, B (already in the room) hears the tone and sees frames.
  async proof() {
    let got;
    const told = { alice: [], bob: [] };
    await join('proof', 'bob', (r) => {
      got = receiver(r);
      r.on(RoomEvent.LocalTrackSubscribed, (track) => told.bob.push(track.kind));
    });
    const a = await join('proof', 'alice', (r) => r.on(RoomEvent.LocalTrackSubscribed, (track) => told.alice.push(track.kind)));
    const pub = await publish(a, 1000);
    await expectMedia(got, 1000, 'bob');
    // The publisher is told that its tracks have a subscriber; the subscriber is not.
    await until(() => `alice told of bob's subscriptions (${JSON.stringify(told)})`,
      () => told.alice.includes(TrackKind.KIND_AUDIO) && told.alice.includes(TrackKind.KIND_VIDEO), 10000);
    if (told.bob.length) fail('bob was told of subscriptions to tracks he does not publish: ' + JSON.stringify(told));
    const forwarded = (await tracks()).filter((t) => t.participant === 'alice');
    // Bob decoded 1.5 s of audio (20 ms packets) and 15 pictures (one packet or more each).
    const least = { audio: 60, video: 15 };
    if (forwarded.length !== 2 || forwarded.some((t) => t.forwarded_packets < least[t.kind] || t.subscribers !== 1))
      fail('the room reports no forwarding: ' + JSON.stringify(forwarded));
    // The client's data channels were taken, and a reliable packet goes out on one.
    await a.localParticipant.publishData(new Uint8Array([1, 2, 3]), { reliable: true });
    const alice = (await roomState('proof')).participants.find((p) => p.identity === 'alice');
    if (alice.data_channels < 1) fail('the room took none of alice\'s data channels');
    pub.stop();
  },
  // B joins after A published and still gets both tracks.
  async lateJoin() {
    const a = await join('late', 'alice');
    const pub = await publish(a, 700);
    await sleep(1500);
    let got;
    const b = await join('late', 'bob', (r) => (got = receiver(r)));
    if (![...b.remoteParticipants.values()].some((p) => p.identity === 'alice' && p.trackPublications.size === 2))
      fail('bob does not see alice with two tracks on joining');
    await expectMedia(got, 700, 'bob (late)');
    pub.stop();
  },
  // A mutes the microphone: B sees the publication muted, then unmuted.
  async mute() {
    const muted = [];
    let got;
    const b = await join('mute', 'bob', (r) => {
      got = receiver(r);
      r.on(RoomEvent.TrackMuted, (pub, p) => muted.push(['muted', pub.sid, p.identity]));
      r.on(RoomEvent.TrackUnmuted, (pub, p) => muted.push(['unmuted', pub.sid, p.identity]));
    });
    const a = await join('mute', 'alice');
    const pub = await publish(a, 500);
    await expectMedia(got, 500, 'bob');
    setMuted(pub.audioTrack, true);
    await until('bob sees the mute', () => muted.some((m) => m[0] === 'muted' && m[1] === pub.audioPub.sid));
    const remote = [...b.remoteParticipants.values()][0].trackPublications.get(pub.audioPub.sid);
    if (!remote.muted) fail('the publication is not muted at bob');
    if (!(await tracks()).find((t) => t.sid === pub.audioPub.sid).muted) fail('the room does not hold the mute');
    setMuted(pub.audioTrack, false);
    await until('bob sees the unmute', () => muted.some((m) => m[0] === 'unmuted'));
    console.log('bob saw:', JSON.stringify(muted));
    pub.stop();
  },
  // Both keep pinging at the interval the join response asked for; nobody is dropped.
  async ping() {
    await post('/__sim/media/settings', { ping_interval_seconds: 1, ping_timeout_seconds: 3 });
    const events = [];
    const watch = (r) => ['reconnecting', 'disconnected'].forEach((e) => r.on(e, () => events.push(e)));
    let got;
    await join('ping', 'bob', (r) => { got = receiver(r); watch(r); });
    const a = await join('ping', 'alice', watch);
    const pub = await publish(a, 650);
    await sleep(7000);
    const st = await roomState('ping');
    if (events.length || st.participants.length !== 2 || st.participants.some((p) => !p.signal_connected))
      fail('a participant was dropped: ' + JSON.stringify({ events, st }));
    await expectMedia(got, 650, 'bob');
    pub.stop();
  },
  // A's signalling drops; A resumes (same participant) and B keeps receiving throughout.
  async resume() {
    let got;
    const bEvents = [];
    await join('resume', 'bob', (r) => {
      got = receiver(r);
      r.on(RoomEvent.ParticipantDisconnected, (p) => bEvents.push('left ' + p.identity));
    });
    const events = [];
    const a = await join('resume', 'alice', (r) => {
      r.on(RoomEvent.Reconnecting, () => events.push('reconnecting'));
      r.on(RoomEvent.Reconnected, () => events.push('reconnected'));
      r.on(RoomEvent.Disconnected, () => events.push('disconnected'));
    });
    const pub = await publish(a, 900);
    await expectMedia(got, 900, 'bob');
    const sid = a.localParticipant.sid;
    await post('/__sim/media/drop', { room: 'resume', participant: 'alice' });
    const before = got.videoFrames;
    await until('alice resumes', () => events.includes('reconnected'), 20000);
    const st = await roomState('resume');
    const alice = st.participants.find((p) => p.identity === 'alice');
    if (!alice || alice.sid !== sid || !alice.signal_connected) fail('alice did not resume as the same participant: ' + JSON.stringify(st));
    await until('bob keeps receiving', () => got.videoFrames > before + 30);
    await expectMedia(got, 900, 'bob after the resume');
    if (bEvents.length) fail('bob saw alice leave: ' + bEvents);
    if (events.includes('disconnected')) fail('alice was disconnected');
    console.log('alice:', events.join(', '));
    pub.stop();
  },
  // A unpublishes the camera, then leaves: B sees both, and the room forgets what is gone.
  async leave() {
    const seen = [];
    let got;
    await join('leave', 'bob', (r) => {
      got = receiver(r);
      r.on(RoomEvent.TrackUnpublished, (pub, p) => seen.push(['unpublished', pub.sid, p.identity]));
      r.on(RoomEvent.ParticipantDisconnected, (p) => seen.push(['left', p.identity]));
    });
    const a = await join('leave', 'alice');
    const pub = await publish(a, 800);
    await expectMedia(got, 800, 'bob');
    await a.localParticipant.unpublishTrack(pub.videoPub.sid);
    await until('bob sees the camera go', () => seen.some((e) => e[0] === 'unpublished' && e[1] === pub.videoPub.sid));
    await until('the room drops the camera', async () => (await tracks()).filter((t) => t.participant === 'alice').length === 1);
    pub.stop();
    await a.disconnect();
    await until('bob sees alice leave', () => seen.some((e) => e[0] === 'left' && e[1] === 'alice'));
    await until('the room drops alice', async () => !(await roomState('leave')).participants.some((p) => p.identity === 'alice'));
    console.log('bob saw:', JSON.stringify(seen));
  },
  // A wrong or expired token is refused before the WebSocket opens, with 401.
  async badToken() {
    const { token, api_key: apiKey } = await post('/__sim/media/token', { room: 'bad', identity: 'late', ttl_seconds: -30 });
    await refused(wrongSecretToken(apiKey, 'bad', 'mallory'), 'a token signed with another secret');
    await refused(token, 'an expired token');
    await refused('not.a.jwt', 'a malformed token');
    if ((await roomState('bad'))) fail('a refused client made a room');
  },
  // The generated participant: its tone and test pattern reach a real client.
  async generated() {
    await post('/__sim/media/test-participant', { room: 'gen', identity: 'visitor-1', tone_hz: 600 });
    let got;
    const b = await join('gen', 'operator:u1', (r) => (got = receiver(r)));
    await expectMedia(got, 600, 'operator');
    await post('/__sim/media/remove', { room: 'gen', participant: 'visitor-1' });
    await until('the visitor leaves', () => b.remoteParticipants.size === 0);
  },
};

const run = scenarios[scenario];
if (!run) fail('unknown scenario ' + scenario);
await run();
for (const r of rooms) await r.disconnect();
await dispose();
console.log(`PASS: ${scenario}`);
process.exit(0);
