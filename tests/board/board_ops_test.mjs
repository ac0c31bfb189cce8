// What operators see: /healthz, /readyz and /metrics (valid for promtool),
// whose figures move as runs are taken in, verified and refused; the queue's
// depth and age; with PostgreSQL, /readyz says 503 while the link to the
// store is held up, and 200 once it flows again.
// node board_ops_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME]
import { spawnSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { connect, createServer } from 'node:net';
import { join } from 'node:path';
import {
  args, check, checkEqual, getJson, makeRecording, makeRecordings, settled, startBoard, storeFor,
  submit, tempFolder, runTest,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-ops');
const boards = [];
let link;

async function until(what, test, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`FAILED: ${what}, not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// /metrics checked by promtool, as name{labels} → value.
async function metrics(url) {
  const res = await fetch(`${url}/metrics`);
  const text = await res.text();
  check(/^text\/plain; version=0\.0\.4/.test(res.headers.get('content-type')), 'the text format');
  const lint = spawnSync('promtool', ['check', 'metrics'], { input: text, encoding: 'utf8' });
  checkEqual([lint.status, lint.stdout + lint.stderr], [0, ''], 'promtool check metrics');
  const out = {};
  for (const line of text.split('\n')) {
    const m = line.match(/^([^#\s].*) (\S+)$/);
    if (m) out[m[1]] = Number(m[2]);
  }
  return out;
}

// A TCP relay between the board and PostgreSQL that can hold the bytes up.
function relay(target) {
  const pairs = [];
  let held = false;
  const server = createServer((down) => {
    const up = connect(target);
    for (const [a, b] of [[down, up], [up, down]]) {
      a.pipe(b);
      a.on('error', () => b.destroy());
    }
    pairs.push([down, up]);
    if (held) { down.pause(); up.pause(); }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    hold(on) {
      held = on;
      for (const p of pairs) for (const s of p) (on ? s.pause() : s.resume());
    },
    close() { for (const p of pairs) for (const s of p) s.destroy(); server.close(); },
  })));
}

async function main() {
  if (spawnSync('promtool', ['--version']).error) {
    console.log("SKIPPED: no promtool (Debian's prometheus package)");
    process.exit(77);
  }
  let db = storeFor(o, dir);
  if (o.store === 'postgres') {
    const url = new URL(db);
    link = await relay({ host: url.hostname, port: Number(url.port) });
    url.port = String(link.port);
    db = url.toString();
  }
  const board = await startBoard(o, ['--db', db, '--workers', '1']);
  boards.push(board);
  const { url } = board;
  checkEqual((await getJson(url, '/healthz')).status, 200, '/healthz');
  await until('/readyz answers 200', async () => (await getJson(url, '/readyz')).status === 200, 10000);

  const before = await metrics(url);
  const good = await makeRecording(o, dir, join(o.scripts, 'board_game.txt'));
  const menuOnly = join(dir, 'menu.txt');
  writeFileSync(menuOnly, '100 tap DOWN\n+500 tap ESC\n+1000 end\n');
  const noGame = await makeRecording(o, dir, menuOnly);
  const ids = [];
  for (const bytes of [good.bytes, noGame.bytes]) ids.push((await submit(url, 'Ops', bytes)).body.id);
  checkEqual((await submit(url, 'Ops', Buffer.from('not a recording'))).status, 400, 'garbage refused');
  checkEqual((await settled(url, ids[0])).status, 'verified', 'the good run');
  checkEqual((await settled(url, ids[1])).status, 'refused', 'the run without a game');
  const after = await metrics(url);
  const moved = (name) => (after[name] || 0) - (before[name] || 0);
  const cases = [
    ['grimble_board_runs_accepted_total', 2],
    ['grimble_board_runs_verified_total', 1],
    ['grimble_board_runs_refused_total{stage="intake",reason="not a Grimblewheel recording"}', 1],
    ['grimble_board_runs_refused_total{stage="verification",reason="no game was played in the recording"}', 1],
    ['grimble_board_replay_seconds_count', 2],
    ['grimble_board_replay_seconds_bucket{le="+Inf"}', 2],
  ];
  checkEqual(cases.map(([name]) => moved(name)), cases.map(([, n]) => n),
    `the counters moved: ${cases.map(([name]) => name).join(', ')}`);
  check(after.grimble_board_replay_seconds_sum > before.grimble_board_replay_seconds_sum, 'replay time added');
  check(after.grimble_board_open_connections >= 1, 'the open connections count this one');
  checkEqual([after.grimble_board_ready, after.grimble_board_store_errors_total], [1, 0], 'ready, no store errors');
  await board.stop();

  // A queue that waits: its depth, and the age of its oldest run growing.
  const waiting = await startBoard(o, ['--db', db, '--workers', '0']);
  boards.push(waiting);
  const fresh = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), 2);
  for (const r of fresh) checkEqual((await submit(waiting.url, 'Wait', r.bytes)).status, 202, 'waiting run taken');
  const queued = await until('the queue shows the two runs an age apart', async () => {
    const m = await metrics(waiting.url);
    return m.grimble_board_queue_depth === 2 && m.grimble_board_oldest_pending_seconds >= 1 && m;
  }, 10000);
  check(queued.grimble_board_oldest_pending_seconds < 60, 'the age of a run just sent');

  if (link) {
    // The link to the store held up: not ready, and said at once.
    link.hold(true);
    await until('/readyz answers 503', async () => {
      const start = Date.now();
      const r = await getJson(waiting.url, '/readyz');
      check(Date.now() - start < 1000, '/readyz answers within a second');
      return r.status === 503;
    }, 5000);
    link.hold(false);
    await until('/readyz answers 200 again', async () => (await getJson(waiting.url, '/readyz')).status === 200, 10000);
  }
  await waiting.stop();
  console.log(`board operations (${o.store}): all checks passed`);
}

runTest(main, dir, boards, () => link?.close());
