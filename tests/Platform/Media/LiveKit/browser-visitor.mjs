// A website visitor calling from a browser: headless Chromium with fake capture devices runs a
// page with LiveKit's browser SDK (npm "livekit-client") in a room of the simulator.
//   node browser-visitor.mjs ORIGIN NODE_MODULES ROOM IDENTITY [--tone HZ]
// The page is served from loopback on a port of its own (another origin than the room's, as a
// website's is), joins with the SDK's defaults and publishes the camera and the microphone;
// the fake microphone plays a tone of HZ (a WAV file made here). Prints the same JSON lines as
// visitor.mjs ("joined", "subscribed", "stats" every 250 ms with the tone heard and the frames
// seen per remote track and the camera's simulcast layers being sent, "muted", "reconnecting", ...) plus "offerAnswered" for every publisher
// offer whose answer the SDK took. Reads "mute", "unmute", "leave" (stay on the page, out of
// the room), "join" (in again, publishing anew) and "quit" on stdin.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import readline from 'node:readline';
import { spawn } from 'node:child_process';

const [origin, modules, roomName, identity, ...rest] = process.argv.slice(2);
const opt = (name) => {
  const i = rest.indexOf(name);
  return i < 0 ? undefined : rest[i + 1];
};
const toneHz = Number(opt('--tone') ?? 523);
const say = (o) => process.stdout.write(JSON.stringify(o) + '\n');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'vantik-browser-'));
let browser;
let ending = false;
async function end(code) {
  if (ending) return;
  ending = true;
  if (browser && browser.exitCode === null) {
    const gone = new Promise((r) => browser.once('exit', r));
    browser.kill('SIGKILL');
    await Promise.race([gone, new Promise((r) => setTimeout(r, 5000))]);
  }
  if (code !== 0 || process.env.VANTIK_BROWSER_LOG) {
    try {
      process.stderr.write(fs.readFileSync(path.join(work, 'chromium.log'), 'utf8').split('\n').slice(-60).join('\n'));
    } catch {}
  }
  try {
    fs.rmSync(work, { recursive: true, force: true, maxRetries: 5 });
  } catch {}
  process.exit(code);
}
const fail = (why) => {
  say({ event: 'error', message: String(why) });
  end(1);
};
setTimeout(() => fail('ran too long'), 240000).unref();
process.on('SIGTERM', () => end(0));

// Ten seconds of the tone, 48 kHz mono 16-bit: Chromium's fake microphone plays it in a loop.
function writeTone(file, hz) {
  const rate = 48000;
  const n = rate * 10;
  const b = Buffer.alloc(44 + n * 2);
  b.write('RIFF', 0); b.writeUInt32LE(36 + n * 2, 4); b.write('WAVE', 8);
  b.write('fmt ', 12); b.writeUInt32LE(16, 16); b.writeUInt16LE(1, 20); b.writeUInt16LE(1, 22);
  b.writeUInt32LE(rate, 24); b.writeUInt32LE(rate * 2, 28); b.writeUInt16LE(2, 32); b.writeUInt16LE(16, 34);
  b.write('data', 36); b.writeUInt32LE(n * 2, 40);
  for (let i = 0; i < n; i++) b.writeInt16LE(Math.round(9000 * Math.sin((2 * Math.PI * hz * i) / rate)), 44 + i * 2);
  fs.writeFileSync(file, b);
}

async function token() {
  const res = await fetch(origin + '/__sim/media/token', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ room: roomName, identity, name: identity }),
  });
  if (!res.ok) fail('token: ' + res.status);
  return res.json();
}

// The page: every event goes back to the harness by POST; commands come by long poll.
const page = `<!doctype html><meta charset="utf-8"><title>visitor</title>
<script src="/livekit-client.umd.js"></script>
<script>
const LK = LivekitClient;
const post = (o) => fetch('/event', { method: 'POST', body: JSON.stringify(o) }).catch(() => {});
window.onerror = (m) => post({ event: 'error', message: String(m) });
window.onunhandledrejection = (e) => post({ event: 'error', message: String(e.reason && e.reason.message || e.reason) });
let room;
let leaving = false;
let started = 0;
const received = new Map();
const audio = new AudioContext();

function toneOf(s) {
  let peak = 0;
  for (const v of s) peak = Math.max(peak, Math.abs(v));
  if (peak < 0.02) return 0;
  const at = [];
  for (let i = 1; i < s.length; i++) if ((s[i - 1] < 0) !== (s[i] < 0)) at.push(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
  const gaps = at.slice(1).map((v, i) => v - at[i]).sort((a, b) => a - b);
  if (gaps.length < 10) return 0;
  return Math.round(audio.sampleRate / (2 * gaps[gaps.length >> 1]));
}

function watch(track, pub, p) {
  const got = { identity: p.identity, kind: track.kind, frames: 0, size: null, tone: 0 };
  received.set(pub.trackSid, got);
  post({ event: 'subscribed', sid: pub.trackSid, kind: track.kind, identity: p.identity });
  const el = track.attach();
  document.body.appendChild(el);
  if (track.kind === 'audio') {
    const analyser = audio.createAnalyser();
    analyser.fftSize = 32768;
    audio.createMediaStreamSource(new MediaStream([track.mediaStreamTrack])).connect(analyser);
    const buf = new Float32Array(analyser.fftSize);
    got.read = () => { analyser.getFloatTimeDomainData(buf); got.tone = toneOf(buf); got.frames += got.tone ? 1 : 0; };
  } else {
    el.muted = true;
    const frame = () => {
      got.frames++;
      got.size = [el.videoWidth, el.videoHeight];
      el.requestVideoFrameCallback(frame);
    };
    el.requestVideoFrameCallback(frame);
  }
}

async function join() {
  const { token, url } = await (await fetch('/token')).json();
  room = new LK.Room();
  room.on(LK.RoomEvent.TrackSubscribed, watch);
  room.on(LK.RoomEvent.TrackUnsubscribed, (track, pub) => { received.delete(pub.trackSid); track.detach().forEach((e) => e.remove()); });
  room.on(LK.RoomEvent.ParticipantConnected, (p) => post({ event: 'participantConnected', identity: p.identity }));
  room.on(LK.RoomEvent.ParticipantDisconnected, (p) => post({ event: 'participantDisconnected', identity: p.identity }));
  room.on(LK.RoomEvent.TrackMuted, (pub, p) => post({ event: 'muted', sid: pub.trackSid, identity: p.identity }));
  room.on(LK.RoomEvent.TrackUnmuted, (pub, p) => post({ event: 'unmuted', sid: pub.trackSid, identity: p.identity }));
  room.on(LK.RoomEvent.Reconnecting, () => post({ event: 'reconnecting' }));
  room.on(LK.RoomEvent.SignalReconnecting, () => post({ event: 'signalReconnecting' }));
  room.on(LK.RoomEvent.Reconnected, () => post({ event: 'reconnected' }));
  room.on(LK.RoomEvent.Disconnected, (why) => { if (!leaving) post({ event: 'disconnected', reason: why }); });
  room.on(LK.RoomEvent.LocalTrackPublished, (pub) => post({ event: 'publishedOwn', kind: pub.kind, sid: pub.trackSid,
    simulcast: !!pub.simulcasted }));
  const send = room.engine.client.sendOffer.bind(room.engine.client);
  room.engine.client.sendOffer = (offer, id) => { post({ event: 'offerSent', id }); return send(offer, id); };
  room.engine.on('transportsCreated', (publisher) => publisher.on('offerAnswered', (id) => post({ event: 'offerAnswered', id })));
  started = Date.now();
  await room.connect(url, token);
  post({ event: 'joined', sid: room.localParticipant.sid, afterConnectMs: Date.now() - started,
    others: [...room.remoteParticipants.values()].map((p) => p.identity) });
  await room.localParticipant.enableCameraAndMicrophone();
}

// The camera's simulcast layers being sent now (frames encoded since the last look).
let sending = [];
const encoded = new Map();
async function readSending() {
  const cam = room && room.localParticipant.getTrackPublication(LK.Track.Source.Camera);
  if (!cam || !cam.videoTrack) { sending = []; return; }
  const now = [];
  for (const s of await cam.videoTrack.getSenderStats()) {
    const key = s.rid ?? s.ssrc;
    if (s.frameWidth && (s.framesSent ?? 0) > (encoded.get(key) ?? 0))
      now.push({ rid: s.rid ?? '', size: [s.frameWidth, s.frameHeight] });
    encoded.set(key, s.framesSent ?? 0);
  }
  sending = now;
}

setInterval(() => {
  if (!room) return;
  for (const g of received.values()) if (g.read) g.read();
  const tracks = [...received.entries()].map(([sid, g]) => ({ sid, identity: g.identity, kind: g.kind, frames: g.frames,
    tone: g.kind === 'audio' ? g.tone : undefined, size: g.size ?? undefined }));
  post({ event: 'stats', tracks, state: room.state, sending });
  readSending().catch(() => {});
}, 250);

async function commands() {
  for (;;) {
    const c = await (await fetch('/command')).text();
    try {
      if (c === 'mute') await room.localParticipant.setMicrophoneEnabled(false);
      else if (c === 'unmute') await room.localParticipant.setMicrophoneEnabled(true);
      else if (c === 'leave') { leaving = true; await room.disconnect(); received.clear(); post({ event: 'left' }); }
      else if (c === 'join') { leaving = false; await join(); }
    } catch (e) {
      post({ event: 'error', message: 'command ' + c + ': ' + e.message });
    }
  }
}
audio.resume();
join().catch((e) => post({ event: 'error', message: 'join: ' + e.message })).then(commands);
</script>`;

const commands = [];
const pollers = [];
function command(c) {
  const p = pollers.shift();
  if (p) p.end(c);
  else commands.push(c);
}

const server = http.createServer(async (req, res) => {
  if (req.url === '/') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(page);
  } else if (req.url === '/livekit-client.umd.js') {
    res.writeHead(200, { 'Content-Type': 'text/javascript' });
    fs.createReadStream(path.join(modules, 'livekit-client/dist/livekit-client.umd.js')).pipe(res);
  } else if (req.url === '/token') {
    res.writeHead(200, { 'Content-Type': 'application/json' });
    res.end(JSON.stringify(await token()));
  } else if (req.url === '/event' && req.method === 'POST') {
    let body = '';
    req.on('data', (d) => (body += d));
    req.on('end', () => {
      res.end();
      try {
        say(JSON.parse(body));
      } catch {}
    });
  } else if (req.url === '/command') {
    if (commands.length) res.end(commands.shift());
    else pollers.push(res);
  } else {
    res.writeHead(404);
    res.end();
  }
});
server.keepAliveTimeout = 0;
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const pageUrl = `http://127.0.0.1:${server.address().port}/`;

const wav = path.join(work, 'tone.wav');
writeTone(wav, toneHz);
const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--user-data-dir=' + path.join(work, 'profile'),
  '--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream', '--use-file-for-fake-audio-capture=' + wav,
  '--autoplay-policy=no-user-gesture-required',
  // What the page plays stays in the page: the test's sound output is the operator's alone.
  '--mute-audio'];
// Chromium's sandbox refuses to start as root; the test runs as root inside its own namespace.
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const log = fs.openSync(path.join(work, 'chromium.log'), 'w');
// The browser ends with this process, however it ends.
browser = spawn('setpriv', ['--pdeathsig', 'KILL', process.env.VANTIK_CHROMIUM || 'chromium', ...flags, pageUrl],
  { stdio: ['ignore', log, log] });
browser.on('exit', (code) => {
  if (!ending) fail('chromium ended (' + code + ')');
});
say({ event: 'started', page: pageUrl });

readline.createInterface({ input: process.stdin }).on('line', (line) => {
  const c = line.trim();
  if (c === 'quit') end(0);
  else if (c) command(c);
});
