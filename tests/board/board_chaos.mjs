// Several boards on one PostgreSQL under a bounded load, with faults on
// the way: a board killed with SIGKILL (and started again), PostgreSQL
// restarted, a board's link to it cut for longer than a lease. Every
// acknowledged run must end verified with its scores; the last line counts
// what did not:
//   acknowledged N lost L duplicated D stuck S
// lost: acknowledged, but not in the store or not verified with its scores;
// duplicated: a game listed twice, or the queue's counter off the pending
// runs (a run finished twice); stuck: still pending when the load is done
// and the boards had a deadline to finish.
// Run by scripts/check/board_chaos.sh, which starts the cluster:
// node board_chaos.mjs --board EXE --game EXE --data DIR --scripts DIR --db URL --restart CMD
//   --count N --clients C --per-second R --boards B
import { exec, execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  args, check, getJson, makeRecordings, runTest, startBoard, submit, tempFolder,
} from './board_lib.mjs';
import { cannotCut, makeLink } from './board_netns.mjs';

const sh = promisify(exec);
const run = promisify(execFile);
const o = args();
const dir = tempFolder('board-chaos');
const boards = [];  // every board started, for the cleanup
const count = Number(o.count || 120);
const clients = Number(o.clients || 8);
const leaseS = 3;
const lanes = ['--workers', '2', '--lease', String(leaseS), '--rate', '1000000', '--queue', '100000'];
let link = null;

const log = (line) => console.log(`chaos: ${line}`);

async function psql(sql) {
  const { stdout } = await run('psql', ['-At', '-d', o.db, '-c', sql]);
  return stdout.trim();
}

async function until(what, condition, ms) {
  const end = Date.now() + ms;
  for (;;) {
    if (await condition()) return true;
    if (Date.now() > end) {
      log(`${what}: not within ${ms} ms`);
      return false;
    }
    await new Promise((r) => setTimeout(r, 200));
  }
}

async function main() {
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), count);
  const why = cannotCut();
  if (!why) link = await makeLink(1, o.db);
  else log(`the link is cut by no namespace (${why}); the cut is left out`);
  // live[i]: the board in slot i, or null while it is down.
  const live = [];
  for (let i = 0; i < Number(o.boards || 3); ++i) {
    const cut = i === 0 && link;
    const b = await startBoard(o, cut ? ['--host', link.host, '--db', link.db, ...lanes]
      : ['--db', o.db, ...lanes], cut ? link.wrap : []);
    boards.push(b);
    live.push(b);
  }

  // The load: `clients` at a time, each submission to the next board up,
  // sent again elsewhere while no board takes it (the same bytes, the same id).
  // Paced at `--per-second`, so that the faults fall inside the load.
  const acknowledged = new Map();
  const perSecond = Number(o['per-second'] || 2);
  const started = Date.now();
  let next = 0, turn = 0;
  const client = async () => {
    while (next < runs.length) {
      const i = next++;
      const due = started + (1000 * i) / perSecond - Date.now();
      if (due > 0) await new Promise((r) => setTimeout(r, due));
      const end = Date.now() + 120000;
      while (Date.now() < end) {
        const up = live.filter(Boolean);
        const b = up[turn++ % up.length];
        try {
          const res = await submit(b.url, `Chaos${i}`, runs[i].bytes);
          if (res.status === 202 || res.status === 200) {
            acknowledged.set(res.body.id, runs[i].games);
            break;
          }
        } catch { /* the board or its store is away: another, a little later */ }
        await new Promise((r) => setTimeout(r, 100));
      }
    }
  };
  const load = Promise.all(Array.from({ length: clients }, client));

  // The faults, one after another, each once a share of the load is in.
  const share = (f) => until(`${f * 100}% acknowledged`, () => acknowledged.size >= count * f, 120000);
  await share(0.2);
  log(`kill -9 a board at ${acknowledged.size} acknowledged`);
  const victim = live.length - 1;
  const killed = live[victim];
  live[victim] = null;
  await killed.kill9();
  await share(0.35);
  live[victim] = await startBoard(o, ['--db', o.db, ...lanes]);
  boards.push(live[victim]);
  await share(0.45);
  log(`PostgreSQL restarted at ${acknowledged.size} acknowledged`);
  await sh(o.restart);
  if (link) {
    await share(0.6);
    log(`the link of a board cut at ${acknowledged.size} acknowledged, for ${3 * leaseS} s`);
    link.cut(true);
    const mend = Date.now() + 3000 * leaseS;
    await until('the cut', () => Date.now() >= mend, 60000);
    link.cut(false);
  }
  await load;

  // Every acknowledged run answered, within a deadline.
  const ids = [...acknowledged.keys()];
  const list = ids.map((id) => `'${id}'`).join(',');
  await until('every run answered', async () => Number(await psql(
    `SELECT count(*) FROM runs WHERE status = 'pending' AND id IN (${list})`)) === 0, 120000);
  const rows = new Map((await psql(`SELECT id, status, games FROM runs WHERE id IN (${list})`))
    .split('\n').filter(Boolean).map((l) => {
      const [id, status, games] = l.split('|');
      return [id, { status, games }];
    }));
  let lost = 0, stuck = 0;
  const reasons = new Map();
  for (const [id, games] of acknowledged) {
    const r = rows.get(id);
    if (r && r.status === 'pending') { ++stuck; continue; }
    const scores = r && r.status === 'verified' ? JSON.parse(r.games).map((g) => g.score) : null;
    if (!scores || JSON.stringify(scores) !== JSON.stringify(games.map((g) => g.score))) {
      ++lost;
      const why = r ? (await psql(`SELECT status || ': ' || reason FROM runs WHERE id = '${id}'`)) : 'not in the store';
      reasons.set(why, (reasons.get(why) || 0) + 1);
    }
  }
  for (const [why, n] of reasons) log(`${n} not verified: ${why}`);
  const up = live.filter(Boolean)[0];
  const keys = [];
  for (const scenario of [1, 2]) {
    const { body } = await getJson(up.url, `/api/v1/table?scenario=${scenario}&limit=1000`);
    keys.push(...body.entries.map((e) => `${e.id}/${e.game}`));
  }
  const counter = Number(await psql('SELECT sum(pending) FROM queue'));
  const pending = Number(await psql("SELECT count(*) FROM runs WHERE status = 'pending'"));
  const duplicated = keys.length - new Set(keys).size + Math.abs(counter - pending);
  log(`${keys.length} table entries (at most 1000 a scenario); the queue's counter ${counter}, pending runs ${pending}`);
  for (const b of live) if (b) await b.stop();
  console.log(`acknowledged ${acknowledged.size} lost ${lost} duplicated ${duplicated} stuck ${stuck}`);
  check(acknowledged.size === count, `every submission acknowledged (${acknowledged.size} of ${count})`);
  if (lost || duplicated || stuck) process.exitCode = 1;
}

runTest(main, dir, boards, () => link && link.remove());
