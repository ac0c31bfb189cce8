// The read load: wrk against GET /api/v1/table (and a run's status) on the
// board and on nginx serving the same bytes as a file, side by side in one
// run, with an empty table and with a full one (100 entries); one kept
// connection and 64.
// Prints requests a second and latency percentiles, and the board's ratio
// to nginx.
// node board_read_load.mjs --board EXE --game EXE --data DIR --scripts DIR [--seconds S] [--threads T]
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  args, check, checkEqual, makeRecordings, removeFolder, settled, startBoard, startNginx, submit,
  tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-read');
const seconds = Number(o.seconds || 10);
const threads = Number(o.threads || 4);
let board, nginx;

// wrk's figures: requests a second and the latency percentiles in ms.
function wrk(url, connections) {
  const out = execFileSync('wrk', [`-t${Math.min(connections, 4)}`, `-c${connections}`, `-d${seconds}s`,
    '--latency', url], { encoding: 'utf8' });
  const ms = (p) => {
    const m = out.match(new RegExp(`^\\s+${p}%\\s+([\\d.]+)(us|ms|s)`, 'm'));
    return Number(m[1]) * { us: 0.001, ms: 1, s: 1000 }[m[2]];
  };
  check(!/Non-2xx/.test(out), `every answer 200: ${out}`);
  const round = (x) => Number(x.toFixed(3));
  return { rps: Number(out.match(/Requests\/sec:\s+([\d.]+)/)[1]), p50: round(ms(50)), p99: round(ms(99)) };
}

// A kept connection may have been closed by the server as it was reused.
async function bytesOf(url) {
  for (let attempt = 1; ; ++attempt) {
    try {
      return Buffer.from(await (await fetch(url)).arrayBuffer());
    } catch (error) {
      if (attempt === 3) throw error;
    }
  }
}

const figures = [];
async function measure(what, path) {
  const bytes = await bytesOf(`${board.url}${path}`);
  writeFileSync(join(dir, 'www', 'answer.json'), bytes);
  const served = await bytesOf(`${nginx.url}${path}`);
  check(served.equals(bytes), 'nginx serves the same bytes');
  for (const connections of [1, 64]) {
    const b = wrk(`${board.url}${path}`, connections);
    const n = wrk(`${nginx.url}${path}`, connections);
    figures.push({ what, bytes: bytes.length, connections, b, n });
  }
}

async function main() {
  mkdirSync(join(dir, 'www'));
  board = await startBoard(o, ['--db', join(dir, 'board.sqlite'), '--rate', '1000000',
    '--threads', String(threads), '--queue', '1000', '--per-address', '1000']);
  nginx = await startNginx(dir, `  server {
    listen 127.0.0.1:PORT;
    root ${dir}/www;
    location /api/v1/ { default_type application/json; try_files /answer.json =404; }
  }`, threads);
  await measure('empty table', '/api/v1/table?scenario=1&limit=10');

  // 50 runs of two games each: 100 entries.
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), 50);
  const ids = [];
  for (const r of runs) ids.push((await submit(board.url, 'Reader', r.bytes)).body.id);
  for (const id of ids) checkEqual((await settled(board.url, id, 300000)).status, 'verified', 'verified');
  const full = JSON.parse(await bytesOf(`${board.url}/api/v1/table?scenario=1&limit=1000`));
  checkEqual(full.entries.length, 100, 'a full table of 100 entries');
  await measure('full table, 10 entries', '/api/v1/table?scenario=1&limit=10');
  await measure('full table, 100 entries', '/api/v1/table?scenario=1&limit=100');
  await measure("a verified run's status", `/api/v1/runs/${ids[0]}`);
  await board.stop();
  await nginx.stop();

  console.log(`GET /api/v1/table and /api/v1/runs/ID, wrk ${seconds} s per line, the board with ${threads} event threads, ` +
    `nginx with ${threads} workers:`);
  console.log('| Answer | Bytes | Connections | Board req/s | p50 / p99 ms | nginx req/s | p50 / p99 ms | Board / nginx |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const f of figures) {
    console.log(`| ${f.what} | ${f.bytes} | ${f.connections} | ${Math.round(f.b.rps)} | ` +
      `${f.b.p50} / ${f.b.p99} | ${Math.round(f.n.rps)} | ${f.n.p50} / ${f.n.p99} | ` +
      `${(f.b.rps / f.n.rps).toFixed(2)} |`);
  }
}

main().then(() => removeFolder(dir), async (error) => {
  if (board) await board.stop();
  if (nginx) await nginx.stop();
  console.error(error.stack || error);
  console.error(`files kept in ${dir}`);
  process.exit(1);
});
