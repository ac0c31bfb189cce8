// The submission load: `count` different recordings sent by `clients`
// concurrent clients, each on its kept connection, to a board that does
// not verify (--workers 0). Prints the accepted runs per second and each
// submission's time from request to answer (median, 99th percentile) as
// the clients see it. Every answer follows its run's durable commit.
// With `--store sqlite,postgres` the same recordings go to each in turn;
// with SQLite once for each of `--groups` (the most submissions committed
// in one transaction, 1 for one commit each; default 64).
// node board_submit_load.mjs --board EXE --game EXE --data DIR --scripts DIR
//   --store sqlite|postgres|sqlite,postgres [--database NAME] [--count N] [--clients C]
//   [--groups G,...]
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { Agent, request } from 'node:http';
import {
  args, check, makeRecording, runTest, startBoard, storeFor, tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-submit');
const count = Number(o.count || 6000);
const clients = Number(o.clients || 64);
const boards = [];  // the one running, for runTest to stop on a failure

function percentile(sorted, p) {
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
}

// Recordings of the script at `n` different clock times, a hundredth of a
// second apart at least (the bytes differ), a few at a time.
async function recordings(n) {
  const out = new Array(n);
  let next = 0;
  await Promise.all(Array.from({ length: 8 }, async () => {
    while (next < n) {
      const i = next++;
      const c = 7 * 360000 + i * 37;  // hundredths of a second since midnight
      const two = (x) => String(x).padStart(2, '0');
      const clock = `${two(Math.floor(c / 360000))}:${two(Math.floor(c / 6000) % 60)}:` +
        `${two(Math.floor(c / 100) % 60)}.${two(c % 100)}`;
      out[i] = (await makeRecording(o, dir, join(o.scripts, 'board_game.txt'), clock)).bytes;
    }
  }));
  return out;
}

async function main() {
  const made = Date.now();
  const runs = await recordings(count);
  const bytes = runs.reduce((n, r) => n + r.length, 0);
  console.log(`${count} recordings of ${Math.round(bytes / count)} bytes made in ${Date.now() - made} ms`);
  const groups = (o.groups || '64').split(',');
  const tries = o.store.split(',').flatMap((store) => (store === 'sqlite'
    ? groups.map((group) => ({ store, group })) : [{ store, group: '' }]));
  for (const [n, { store, group }] of tries.entries()) {
    const place = join(dir, String(n));
    mkdirSync(place);
    const board = await startBoard(o, ['--db', storeFor({ ...o, store }, place), '--workers', '0',
      '--rate', '1000000', '--queue', String(count + 10), ...(group ? ['--group', group] : [])]);
    boards.push(board);
    const agent = new Agent({ keepAlive: true, maxSockets: clients });
    const { hostname, port } = new URL(board.url);
    // One POST on a kept connection: its status and body.
    const post = (path, body) => new Promise((resolve, reject) => {
      const req = request({
        hostname, port, path, method: 'POST', agent,
        headers: { 'content-type': 'application/octet-stream', 'content-length': body.length },
      }, (res) => {
        const parts = [];
        res.on('data', (d) => parts.push(d));
        res.on('end', () => resolve({ status: res.statusCode, text: Buffer.concat(parts).toString() }));
        res.on('error', reject);
      });
      req.on('error', reject);
      req.end(body);
    });
    const latencies = [];
    let next = 0;
    const start = process.hrtime.bigint();
    await Promise.all(Array.from({ length: clients }, async () => {
      while (next < count) {
        const i = next++;
        const t = process.hrtime.bigint();
        const res = await post(`/api/v1/runs?name=Load${i % 1000}`, runs[i]);
        latencies.push(Number(process.hrtime.bigint() - t) / 1e6);
        check(res.status === 202, `run ${i} accepted: ${res.status} ${res.text}`);
      }
    }));
    const seconds = Number(process.hrtime.bigint() - start) / 1e9;
    agent.destroy();
    await board.stop();
    boards.pop();
    latencies.sort((a, b) => a - b);
    console.log(JSON.stringify({
      store, group: group ? Number(group) : null, runs: count, clients,
      acceptedPerSecond: Math.round(count / seconds),
      p50Ms: +percentile(latencies, 50).toFixed(2),
      p99Ms: +percentile(latencies, 99).toFixed(2),
    }));
  }
}

runTest(main, dir, boards);
