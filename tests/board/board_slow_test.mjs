// Slow and idle clients do not stop the board: with a thousand idle
// connections and a hundred clients that drip a body byte every 3 s open at
// once, the table still answers within a second; the drippers are cut off
// by the deadline of the whole request; one address holds no more than its
// share of connections; bodies take a bounded memory at once; the listen
// backlog is long; a port in use is an error. Only 127.0.0.1, a bounded
// number of sockets.
// node board_slow_test.mjs --board EXE --game EXE --data DIR --store sqlite|postgres [--database NAME]
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer, connect } from 'node:net';
import { join } from 'node:path';
import {
  args, check, checkEqual, startBoard, storeFor, tempFolder, runTest,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-slow');
const boards = [];
const sockets = [];
const kIdle = 1000;
const kDrippers = 100;
const kDripMs = 3000;

// A connection with what the board sent back and whether it is still open.
function open(url) {
  const { hostname, port } = new URL(url);
  const s = connect({ host: hostname, port: Number(port) });
  s.answer = '';
  s.ended = false;
  s.setEncoding('latin1');
  s.on('data', (d) => { s.answer += d; });
  s.on('error', () => {});
  s.on('close', () => { s.ended = true; });
  sockets.push(s);
  return new Promise((resolve, reject) => {
    s.once('connect', () => resolve(s));
    s.once('error', reject);
  });
}

async function until(what, test, timeoutMs) {
  const end = Date.now() + timeoutMs;
  while (!test()) {
    if (Date.now() > end) throw new Error(`FAILED: ${what}, not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 20));
  }
}

// One GET on a fresh connection: its status and how long it took.
async function timedGet(url, path) {
  const start = process.hrtime.bigint();
  const res = await fetch(`${url}${path}`, { headers: { Connection: 'close' } });
  await res.arrayBuffer();
  return { status: res.status, ms: Number(process.hrtime.bigint() - start) / 1e6 };
}

async function main() {
  const limit = Number(execFileSync('sh', ['-c', 'ulimit -n']).toString().trim());
  if (limit < 2 * (kIdle + kDrippers) + 200) {
    console.log(`SKIPPED: the open-files limit (${limit}) is too low for ${kIdle + kDrippers} connections`);
    process.exit(77);
  }
  const db = storeFor(o, dir);
  const board = await startBoard(o, ['--db', db, '--workers', '0',
    '--per-address', String(kIdle + kDrippers + 50)]);
  boards.push(board);
  const { url } = board;
  const port = Number(new URL(url).port);

  // The kernel shows a listening socket's backlog as its Send-Q.
  const listening = execFileSync('ss', ['-Hltn', `sport = :${port}`]).toString().trim().split(/\s+/);
  check(Number(listening[2]) >= 1024, `a listen backlog of at least 1024: ${listening.join(' ')}`);

  const idle = [];
  for (let i = 0; i < kIdle; ++i) idle.push(await open(url));
  const drippers = [];
  for (let i = 0; i < kDrippers; ++i) {
    const s = await open(url);
    s.write(`POST /api/v1/runs?name=Drip${i} HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
      'Content-Type: application/octet-stream\r\nContent-Length: 100000\r\n\r\n');
    s.dripped = 0;
    drippers.push(s);
  }
  const drip = setInterval(() => {
    for (const s of drippers) if (!s.ended) { s.write('x'); ++s.dripped; }
  }, kDripMs);
  try {
    // Two bytes dripped: each dripper has been in its request past a read
    // timeout of a few seconds.
    await until('two bytes dripped', () => drippers.every((s) => s.dripped >= 2 || s.ended), 4 * kDripMs);
    const answers = [];
    for (let i = 0; i < 5; ++i) answers.push(await timedGet(url, '/api/v1/table?scenario=1&limit=10'));
    const openIdle = idle.filter((s) => !s.ended).length;
    const openDrippers = drippers.filter((s) => !s.ended).length;
    console.log(`with ${openIdle} idle and ${openDrippers} dripping connections open: ` +
      `GET /api/v1/table in ${answers.map((a) => a.ms.toFixed(1)).join(', ')} ms`);
    checkEqual(answers.map((a) => a.status), [200, 200, 200, 200, 200], 'the table answers');
    check(answers.every((a) => a.ms < 1000), 'each answer within a second');
    checkEqual([openIdle, openDrippers], [kIdle, kDrippers], 'the slow connections were still open');

    // A request has one deadline from its first byte to its last, however
    // often a byte arrives.
    await until('the drippers cut off', () => drippers.every((s) => s.ended), 60000);
    check(drippers.every((s) => s.answer.startsWith('HTTP/1.1 408 ')),
      `each dripper is told 408: ${JSON.stringify(drippers[0].answer.slice(0, 60))}`);
  } finally {
    clearInterval(drip);
  }
  await until('idle connections closed', () => idle.every((s) => s.ended), 60000);
  await board.stop();

  // One address holds at most its share; the rest of the world goes on.
  const capped = await startBoard(o, ['--db', db, '--workers', '0', '--per-address', '4']);
  boards.push(capped);
  const held = [];
  for (let i = 0; i < 4; ++i) held.push(await open(capped.url));
  const extra = await open(capped.url);
  await until('the fifth connection refused', () => extra.ended, 10000);
  check(/^HTTP\/1\.1 503 /.test(extra.answer) && /too many connections/.test(extra.answer),
    `the fifth connection from one address: ${JSON.stringify(extra.answer.slice(0, 200))}`);
  held.pop().destroy();
  let after;
  for (let i = 0; i < 100 && after?.status !== 200; ++i) {
    after = await timedGet(capped.url, '/api/v1/table').catch(() => ({ status: 0 }));
  }
  checkEqual(after.status, 200, 'with one closed, the address is served again');

  // A body takes the board's memory by the length it claims before it
  // comes: of two 600 KB bodies under 1 MiB, one waits its turn; once the
  // other is answered the memory is free again.
  const tight = await startBoard(o, ['--db', db, '--workers', '0', '--body-memory', '1']);
  boards.push(tight);
  const post = (length) => `POST /api/v1/runs?name=Mem HTTP/1.1\r\nHost: 127.0.0.1\r\n` +
    `Content-Type: application/octet-stream\r\nContent-Length: ${length}\r\n\r\n`;
  const pair = [await open(tight.url), await open(tight.url)];
  for (const s of pair) s.write(post(600000));
  await until('one of two bodies refused', () => pair.some((s) => s.answer), 10000);
  const [refused, taken] = pair[0].answer ? pair : [pair[1], pair[0]];
  check(/^HTTP\/1\.1 503 /.test(refused.answer) && /\r\nRetry-After: 5\r\n/i.test(refused.answer) &&
    /too much at once/.test(refused.answer), `the second body: ${JSON.stringify(refused.answer.slice(0, 300))}`);
  checkEqual(taken.answer, '', 'the first body is still awaited');
  taken.write(Buffer.alloc(600000));
  await until('the first body answered', () => taken.answer.includes('\r\n\r\n'), 10000);
  check(/^HTTP\/1\.1 400 /.test(taken.answer), `the first body judged: ${taken.answer.slice(0, 100)}`);
  const third = await open(tight.url);
  third.write(post(600000));
  third.write(Buffer.alloc(600000));
  await until('the third body answered', () => third.answer.includes('\r\n\r\n'), 10000);
  check(/^HTTP\/1\.1 400 /.test(third.answer), `with the memory free again: ${third.answer.slice(0, 100)}`);
  await tight.stop();

  // A port already in use is an error, whoever holds it.
  const other = createServer();
  await new Promise((r) => other.listen(0, '127.0.0.1', r));
  const cases = [
    { what: 'a board', port: new URL(capped.url).port },
    { what: 'another program', port: String(other.address().port) },
  ];
  for (const c of cases) {
    const second = spawnSync(o.board, ['--port', c.port, '--db', join(dir, 'second.sqlite'),
      '--workers', '0', '--game', o.game, '--data', o.data], { encoding: 'utf8', timeout: 20000 });
    checkEqual(second.status, 1, `a port held by ${c.what}: the status`);
    check(/address in use/.test(second.stderr), `a port held by ${c.what}: ${second.stderr}`);
  }
  other.close();
  await capped.stop();
  console.log(`board slow clients (${o.store}): all checks passed`);
}

runTest(main, dir, boards, () => { for (const s of sockets) s.destroy(); });
