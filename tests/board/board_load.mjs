// The load test: `count` different recordings submitted by `clients`
// concurrent clients; prints the accepted runs per second, the
// verifications per second per worker, and the time from submission to
// verification (median, 99th percentile) from the board's own times.
// node board_load.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres
//   [--database NAME] [--count N] [--clients C] [--workers W]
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

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

async function main() {
  const db = storeFor(o, dir);
  const made = Date.now();
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), count);
  const bytes = runs.reduce((n, r) => n + r.bytes.length, 0);
  console.log(`${count} recordings of ${Math.round(bytes / count)} bytes on average made in ${Date.now() - made} ms`);
  board = await startBoard(o, ['--db', db, '--workers', String(workers), '--rate', '1000000',
    '--queue', String(count + 10)]);

  const ids = new Array(count);
  let next = 0;
  const start = Date.now();
  await Promise.all(Array.from({ length: clients }, async () => {
    while (next < count) {
      const i = next++;
      const res = await submit(board.url, `Load${i % 1000}`, runs[i].bytes);
      checkEqual(res.status, 202, `run ${i} acknowledged`);
      ids[i] = res.body.id;
    }
  }));
  const accepted = Date.now() - start;

  const latencies = [];
  let firstSubmitted = Infinity, lastVerified = 0;
  for (let i = 0; i < count; ++i) {
    const run = await settled(board.url, ids[i], 600000);
    checkEqual(run.status, 'verified', `run ${i} verified (${run.reason})`);
    checkEqual(run.games.map((g) => g.score), runs[i].games.map((g) => g.score), `run ${i}: its scores`);
    const s = Date.parse(run.submitted), v = Date.parse(run.verified);
    latencies.push(v - s);
    firstSubmitted = Math.min(firstSubmitted, s);
    lastVerified = Math.max(lastVerified, v);
  }
  latencies.sort((a, b) => a - b);
  const span = (lastVerified - firstSubmitted) / 1000;
  const figures = {
    store: o.store, runs: count, clients, workers,
    acceptedPerSecond: +(count / (accepted / 1000)).toFixed(1),
    verifiedPerSecond: +(count / span).toFixed(1),
    verifiedPerSecondPerWorker: +(count / span / workers).toFixed(2),
    latencyMedianMs: percentile(latencies, 50),
    latencyP99Ms: percentile(latencies, 99),
  };
  check(figures.acceptedPerSecond > 0, 'runs were accepted');
  console.log(JSON.stringify(figures));
  await board.stop();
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
