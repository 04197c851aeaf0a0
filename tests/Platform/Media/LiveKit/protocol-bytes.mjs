// The wire bytes of LiveKit signalling messages as LiveKit's own protocol package writes them.
// node protocol-bytes.mjs NODE_MODULES < cases: each input line is {"type": "SignalRequest" |
// "SignalResponse", "json": <the message in protobuf JSON>}; the output is a JSON array of
// hex strings, one per line, in order. A line that does not parse fails the whole run.
//
// node protocol-bytes.mjs NODE_MODULES --check PROTO: compares the names, numbers, kinds and
// oneofs of every field and enum value of our .proto with the package's definitions.
import fs from 'node:fs';
import path from 'node:path';

const [modules, flag, protoFile] = process.argv.slice(2);
const p = await import(path.join(modules, '@livekit/protocol/dist/index.mjs'));

if (flag === '--check') {
  const text = fs.readFileSync(protoFile, 'utf8').replace(/\/\/.*$/gm, '');
  const scalars = ['', 'double', 'float', 'int64', 'uint64', 'int32', 'fixed64', 'fixed32', 'bool', 'string', '', '',
    'bytes', 'uint32', '', 'sfixed32', 'sfixed64', 'sint32', 'sint64'];
  const problems = [];
  const stack = [];
  let checked = 0;
  const re = /(message|enum|oneof)\s+(\w+)\s*\{|\}|((?:repeated\s+)?[\w.]+)\s+(\w+)\s*=\s*(\d+);|(\w+)\s*=\s*(\d+);/g;
  let m;
  while ((m = re.exec(text))) {
    if (m[1]) { stack.push({ kind: m[1], name: m[2] }); continue; }
    if (m[0] === '}') { stack.pop(); continue; }
    const types = stack.filter((s) => s.kind !== 'oneof');
    const top = types[types.length - 1];
    const name = types.map((s) => s.name).join('_');
    const T = p[name];
    if (!T) { problems.push(`no type ${name} in @livekit/protocol`); continue; }
    checked++;
    if (top.kind === 'enum') {
      if (T[m[6]] !== Number(m[7])) problems.push(`${name}.${m[6]} = ${m[7]}, the protocol has ${T[m[6]]}`);
      continue;
    }
    const [type, field, no] = [m[3], m[4], Number(m[5])];
    const f = T.fields.find(no);
    if (!f || f.name !== field) { problems.push(`${name}.${field} = ${no}: the protocol's field ${no} is ${f?.name}`); continue; }
    if (Boolean(f.repeated) !== type.startsWith('repeated')) problems.push(`${name}.${field}: repeated differs`);
    const ours = type.replace('repeated ', '');
    const theirs = f.kind === 'scalar' ? scalars[f.T] : f.T.typeName.replace(/^livekit\./, '');
    if (ours !== theirs && theirs.split('.').pop() !== ours) problems.push(`${name}.${field}: ${ours}, the protocol has ${theirs}`);
    const oneof = stack[stack.length - 1].kind === 'oneof' ? stack[stack.length - 1].name : undefined;
    if (oneof !== f.oneof?.name) problems.push(`${name}.${field}: oneof ${oneof}, the protocol has ${f.oneof?.name}`);
  }
  if (problems.length || checked < 50) {
    console.error(problems.join('\n') || `only ${checked} definitions read`);
    process.exit(1);
  }
  console.log(`${checked} definitions match @livekit/protocol ${JSON.parse(fs.readFileSync(path.join(modules, '@livekit/protocol/package.json'))).version}`);
  process.exit(0);
}

const input = fs.readFileSync(0, 'utf8').split('\n').filter((l) => l.trim());
const out = input.map((line) => {
  const { type, json } = JSON.parse(line);
  return Buffer.from(p[type].fromJson(json).toBinary()).toString('hex');
});
process.stdout.write(JSON.stringify(out));
