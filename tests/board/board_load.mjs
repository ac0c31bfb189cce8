// The load test: `count` different recordings submitted by `clients`
// concurrent clients; prints the accepted runs per second, the
// verifications per second per worker, and the time from submission to
// verification (median, 99th percentile) from the board's own times.
// node board_load.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres
//   [--database NAME] [--count N] [--clients C] [--workers W] [--script FILE]
// (FILE: the game's script the recordings play, in --scripts; board_game.txt)
import { mkdirSync, readFileSync } from 'node:fs';
import { cpus } from 'node:os';
import { join } from 'node:path';
import {
  args, check, checkEqual, makeRecordings, removeFolder, settled, startBoard, storeFor, submit,
  tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-load');
const count = Number(o.count || 300);
const clients = Number(o.clients || 16);
const workers = Number(o.workers || cpus().length);
let board;

// The processor time the board has used, in ms (/proc counts in hundredths).
function cpuMs(pid) {
  const fields = readFileSync(`/proc/${pid}/stat`, 'utf8').split(') ')[1].split(' ');
  return (Number(fields[11]) + Number(fields[12])) * 10;
}

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// Every run submitted by the clients; their ids.
async function submitAll(url, runs) {
  const ids = new Array(runs.length);
  let next = 0;
  await Promise.all(Array.from({ length: clients }, async () => {
    while (next < runs.length) {
      const i = next++;
      const res = await submit(url, `Load${i % 1000}`, runs[i].bytes);
      check(res.status === 202 || res.status === 200, `run ${i} acknowledged: ${res.status}`);
      ids[i] = res.body.id;
    }
  }));
  return ids;
}

// Waits for every run; their latencies from the board's own times.
async function allVerified(url, runs, ids) {
  const latencies = [];
  let lastVerified = 0;
  for (let i = 0; i < ids.length; ++i) {
    const run = await settled(url, ids[i], 600000);
    checkEqual(run.status, 'verified', `run ${i} verified (${run.reason})`);
    checkEqual(run.games.map((g) => g.score), runs[i].games.map((g) => g.score), `run ${i}: its scores`);
    latencies.push(Date.parse(run.verified) - Date.parse(run.submitted));
    lastVerified = Math.max(lastVerified, Date.parse(run.verified));
  }
  return { latencies: latencies.sort((a, b) => a - b), lastVerified };
}

async function main() {
  const made = Date.now();
  const runs = await makeRecordings(o, dir, join(o.scripts, o.script || 'board_game.txt'), 2 * count);
  const bytes = runs.reduce((n, r) => n + r.bytes.length, 0);
  console.log(`${2 * count} recordings of ${Math.round(bytes / runs.length)} bytes on average made in ${Date.now() - made} ms`);
  const common = ['--rate', '1000000', '--queue', String(count + 10)];

  // Submissions and verifications at once: the latency under load.
  board = await startBoard(o, ['--db', storeFor(o, dir), '--workers', String(workers), ...common]);
  const start = Date.now();
  const mixedRuns = runs.slice(0, count);
  const ids = await submitAll(board.url, mixedRuns);
  const acceptedMs = Date.now() - start;
  const { latencies } = await allVerified(board.url, mixedRuns, ids);
  await board.stop();

  // Then apart: the intake alone, and the workers alone on a full queue.
  const second = { ...o, database: `${o.database}2` };
  mkdirSync(join(dir, 'apart'));
  const db = storeFor(second, join(dir, 'apart'));
  board = await startBoard(o, ['--db', db, '--workers', '0', ...common]);
  const intakeStart = Date.now();
  const intakeCpu = cpuMs(board.child.pid);
  const apartRuns = runs.slice(count);
  const apartIds = await submitAll(board.url, apartRuns);
  const intakeMs = Date.now() - intakeStart;
  const boardCpuMsPerRun = (cpuMs(board.child.pid) - intakeCpu) / count;
  await board.stop();
  board = await startBoard(o, ['--db', db, '--workers', String(workers), ...common]);
  const workStart = Date.now();
  const { lastVerified } = await allVerified(board.url, apartRuns, apartIds);
  const workMs = lastVerified - workStart;
  await board.stop();

  const figures = {
    store: o.store, script: o.script || 'board_game.txt', runs: count, clients, workers,
    acceptedPerSecondUnderLoad: +(count / (acceptedMs / 1000)).toFixed(1),
    latencyMedianMs: percentile(latencies, 50),
    latencyP99Ms: percentile(latencies, 99),
    acceptedPerSecondAlone: +(count / (intakeMs / 1000)).toFixed(1),
    boardCpuMsPerRunAlone: +boardCpuMsPerRun.toFixed(3),
    verifiedPerSecond: +(count / (workMs / 1000)).toFixed(1),
    verifiedPerSecondPerWorker: +(count / (workMs / 1000) / workers).toFixed(2),
  };
  check(figures.verifiedPerSecond > 0, 'runs were verified');
  console.log(JSON.stringify(figures));
}

main().then(() => removeFolder(dir), async (error) => {
  if (board) {
    await board.stop();
    if (board.errors()) console.error(`board's errors: ${board.errors()}`);
  }
  console.error(error.stack || error);
  console.error(`files kept in ${dir}`);
  process.exit(1);
});
