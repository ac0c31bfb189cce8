// The runs a board holds go to another board once its leases run out: a
// board killed with SIGKILL mid-replay, and (PostgreSQL, as root) a board
// cut off from the store by a network namespace whose link nftables drops
// without a word, as a cut network does. Every run it held is verified by
// the other board within the lease plus a margin, once: the other board
// waits for the lease, the run's answer stays as that board wrote it when
// the cut board comes back, and the boards' counters add up to the runs.
// node board_lease_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres --database NAME --database2 NAME
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  args, check, checkEqual, getJson, makeRecordings, runTest, settled, startBoard, storeFor,
  submit, tempFolder,
} from './board_lib.mjs';
import { cannotCut, makeLink } from './board_netns.mjs';

const run = promisify(execFile);
const o = args();
const dir = tempFolder('board-lease');
const boards = [];
const leaseS = 3;
// A board's start, the next look for work and a replay, on a busy machine.
const marginMs = 20000;
const lanes = ['--workers', '2', '--lease', String(leaseS), '--rate', '100000'];

async function until(what, condition, ms, every = 20) {
  const end = Date.now() + ms;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`FAILED: ${what} within ${ms} ms`);
    await new Promise((r) => setTimeout(r, every));
  }
}

// The leased runs in the store: [{id, until}] (the lease's end, ms).
async function leased(db) {
  const sql = "SELECT id, lease FROM runs WHERE status = 'pending' AND owner <> ''";
  const { stdout } = db.includes('://')
    ? await run('psql', ['-At', '-d', db, '-c', sql])
    : await run('sqlite3', ['-readonly', db, sql]);
  return stdout.trim().split('\n').filter(Boolean).map((l) => {
    const [id, lease] = l.split('|');
    return { id, until: Number(lease) };
  });
}

async function counter(url, name) {
  const res = await fetch(`${url}/metrics`);
  const m = (await res.text()).match(new RegExp(`^${name} (\\d+)$`, 'm'));
  check(m, `${name} in /metrics`);
  return Number(m[1]);
}

// Submits every recording; resolves with the acknowledged ids and their games.
async function burst(url, runs) {
  const answers = await Promise.all(runs.map((r, i) => submit(url, `Lease${i}`, r.bytes)));
  answers.forEach((a, i) => checkEqual(a.status, 202, `submission ${i}`));
  return new Map(answers.map((a, i) => [a.body.id, runs[i].games]));
}

// Each acknowledged run verified with its scores, each held one by `other`
// within the lease plus the margin from `lostMs` and only after its lease
// ran out (`waits`: the store keeps the lease). Each listed game stands
// once. Returns the runs' answers.
async function takenOver(other, acknowledged, held, lostMs, waits) {
  const answers = new Map();
  for (const [id, games] of acknowledged) {
    const r = await settled(other.url, id, 120000);
    checkEqual(r.status, 'verified', `run ${id} verified`);
    checkEqual(r.games.map((g) => g.score), games.map((g) => g.score), `run ${id}: its scores`);
    answers.set(id, r);
  }
  for (const h of held) {
    const after = Date.parse(answers.get(h.id).verified) - lostMs;
    check(after <= leaseS * 1000 + marginMs,
      `held run ${h.id} verified ${after} ms after its board was lost (lease ${leaseS} s)`);
    if (waits) check(Date.parse(answers.get(h.id).verified) >= h.until, `held run ${h.id} taken only once its lease ran out`);
  }
  const entries = [];
  for (const scenario of [1, 2]) {
    entries.push(...(await getJson(other.url, `/api/v1/table?scenario=${scenario}&limit=1000`)).body.entries);
  }
  const keys = entries.map((e) => `${e.id}/${e.game}`);
  checkEqual(keys.length, new Set(keys).size, 'each listed game once');
  return answers;
}

async function killed(runs) {
  const db = storeFor(o, dir);
  const board = await startBoard(o, ['--db', db, ...lanes]);
  boards.push(board);
  const acknowledged = await burst(board.url, runs);
  const held = await until('the board holds a run', () => leased(db).then((l) => l.length && l), 60000);
  await board.kill9();
  const lostMs = Date.now();
  const stillHeld = await leased(db);
  check(stillHeld.length > 0, 'the killed board held runs');
  const other = await startBoard(o, ['--db', db, ...lanes]);
  boards.push(other);
  const answers = await takenOver(other, acknowledged, stillHeld, lostMs, o.store === 'postgres');
  const byOther = [...answers.values()].filter((r) => Date.parse(r.verified) > lostMs).length;
  checkEqual(await counter(other.url, 'grimble_board_runs_verified_total'), byOther,
    'the other board counts the runs it verified');
  await other.stop();
  console.log(`lease (${o.store}): killed with ${held.length} runs held, ${stillHeld.length} after the kill; ` +
    `${byOther} of ${acknowledged.size} verified by the next board`);
}

function cannotCutHere() {
  if (o.store !== 'postgres') return 'one process owns an SQLite file; there is no link to cut';
  if (!process.env.GRIMBLE_BOARD_POSTGRES) return 'no PostgreSQL cluster (./test.sh starts one)';
  return cannotCut();
}

async function cut(runs) {
  const why = cannotCutHere();
  if (why) {
    console.log(`SKIPPED: the cut link: ${why}`);
    return;
  }
  const db = `${process.env.GRIMBLE_BOARD_POSTGRES}${o.database2}`;
  let link;
  try {
    link = await makeLink(0, db);
  } catch (error) {
    console.log(`SKIPPED: the cut link: ${error.message}`);
    return;
  }
  try {
    const board = await startBoard(o, ['--host', link.host, '--db', link.db, ...lanes], link.wrap);
    boards.push(board);
    const acknowledged = await burst(board.url, runs);
    await until('the board holds a run', () => leased(db).then((l) => l.length), 60000);
    link.cut(true);
    const lostMs = Date.now();
    const held = await leased(db);
    check(held.length > 0, 'the cut board held runs');
    const other = await startBoard(o, ['--db', db, ...lanes]);
    boards.push(other);
    const answers = await takenOver(other, acknowledged, held, lostMs, true);

    link.cut(false);
    await until('the cut board uses the store again',
      () => /the workers use the store again/.test(board.errors()), 90000, 100);
    for (const [id, first] of answers) {
      const again = (await getJson(other.url, `/api/v1/runs/${id}`)).body;
      checkEqual([again.status, again.verified], [first.status, first.verified],
        `run ${id}: its answer once the cut board is back`);
    }
    const counts = await Promise.all([board, other].map((b) => counter(b.url, 'grimble_board_runs_verified_total')));
    checkEqual(counts[0] + counts[1], acknowledged.size, `each run verified once (${counts.join(' + ')})`);
    await board.stop();
    await other.stop();
    console.log(`lease (postgres): a board cut off by nftables with ${held.length} runs held; ` +
      `each verified once by the other (${counts.join(' + ')} of ${acknowledged.size})`);
  } finally {
    link.remove();
  }
}

async function main() {
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), 12);
  await killed(runs);
  await cut(runs);
}

runTest(main, dir, boards);
