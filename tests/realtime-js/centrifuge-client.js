// The official Centrifugo JavaScript client against the backend simulator: sign in, get a
// connection token and an inbox channel token from the credential endpoints, connect,
// subscribe, answer a server ping, and receive a publication injected through the
// control surface. Exits 0 only when the data arrives unchanged.
'use strict';
const { Centrifuge } = require('centrifuge');

const origin = process.argv[2];
const expected = { type: 'message', payload: { id: 'js-1', conversation_id: 'c-js', body: 'Salam \u2014 merhaba', n: 1.5 } };

function fail(why) {
  console.error('FAIL: ' + why);
  process.exit(1);
}
setTimeout(() => fail('timed out'), 20000).unref();

async function post(path, body, bearer) {
  const headers = { 'Content-Type': 'application/json' };
  if (bearer) headers.Authorization = 'Bearer ' + bearer;
  const r = await fetch(origin + path, { method: 'POST', headers, body: JSON.stringify(body) });
  if (!r.ok) fail(path + ' answered ' + r.status);
  return r.json();
}

async function frames() {
  const r = await fetch(origin + '/__sim/realtime/frames');
  return (await r.json()).frames;
}

function commandsIn(list) {
  return list.filter((f) => f.direction === 'in').flatMap((f) => f.text.split('\n'))
    .filter((l) => l.trim() !== '').map((l) => JSON.parse(l));
}

function sameJson(a, b) {
  if (typeof a !== typeof b || Array.isArray(a) !== Array.isArray(b)) return false;
  if (a === null || typeof a !== 'object') return a === b;
  const ka = Object.keys(a).sort(), kb = Object.keys(b).sort();
  return ka.length === kb.length && ka.every((k, i) => k === kb[i] && sameJson(a[k], b[k]));
}

async function main() {
  if (typeof WebSocket === 'undefined') fail('this Node.js has no WebSocket');
  const login = await post('/api/auth/login', { email: 'agent1@demo.vantik.test', password: 'vantik-demo', client: 'desktop' });
  const bearer = login.session_token;
  const conn = await post('/api/realtime/operator-connect', { workspace_id: 'ws-demo', intent: 'initial' }, bearer);
  const inbox = await post('/api/realtime/operator-inbox-subscribe', { workspace_id: 'ws-demo' }, bearer);
  if (conn.vendor !== 'centrifugo' || inbox.vendor !== 'centrifugo') fail('vendor is not centrifugo');

  const client = new Centrifuge(conn.ws_url, { token: conn.token, websocket: WebSocket });
  const sub = client.newSubscription(inbox.channel, { token: inbox.token });
  client.on('error', (ctx) => fail('client error ' + JSON.stringify(ctx.error)));
  sub.on('error', (ctx) => fail('subscription error ' + JSON.stringify(ctx.error)));
  sub.on('subscribed', async () => {
    // A server ping: the client must answer with an empty object.
    await fetch(origin + '/__sim/realtime/ping', { method: 'POST' });
    // The pong travels on its own; publish once the server has it (at most 5 s).
    for (let i = 0; i < 100 && !commandsIn(await frames()).some((c) => Object.keys(c).length === 0); i++)
      await new Promise((r) => setTimeout(r, 50));
    await post('/__sim/realtime/publish', { channel: inbox.channel, data: expected });
  });
  sub.on('publication', async (ctx) => {
    if (!sameJson(ctx.data, expected)) fail('data differs: ' + JSON.stringify(ctx.data));
    const seen = (await frames()).filter((f) => f.direction === 'in').map((f) => f.text);
    const commands = seen.flatMap((t) => t.split('\n')).filter((l) => l.trim() !== '').map((l) => JSON.parse(l));
    const connect = commands.find((c) => c.connect);
    const subscribe = commands.find((c) => c.subscribe);
    if (!connect || connect.id !== 1 || connect.connect.token !== conn.token) fail('connect command: ' + JSON.stringify(connect));
    if (!subscribe || subscribe.subscribe.channel !== inbox.channel || subscribe.subscribe.token !== inbox.token)
      fail('subscribe command: ' + JSON.stringify(subscribe));
    if (!commands.some((c) => Object.keys(c).length === 0)) fail('no pong');
    console.log('client commands as sent: ' + seen.join(' | '));
    client.disconnect();
    process.exit(0);
  });
  sub.subscribe();
  client.connect();
}

main().catch((e) => fail(String(e && e.stack || e)));
