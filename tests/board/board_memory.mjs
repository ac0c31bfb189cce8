// The board's memory under bodies that claim much and under honest large
// ones: `crafted` legal recordings of 1 MiB whose blocks each claim 4,096
// yields, sent at once; then `honest` posts of recordings of about 1 MiB
// made by the game (`distinct` different ones, in turn) from `clients`
// clients. Prints the board's resident memory when idle, at its peak in each
// load, after it, and once the clients' connections are closed; fails past
// --peak-mb or --after-mb (closed less idle).
// Verification is off: the memory is the intake's.
// node board_memory.mjs --board EXE --game EXE --data DIR --crafter EXE --store sqlite|postgres
//   [--database NAME] [--crafted N] [--honest N] [--distinct N] [--clients C]
//   [--peak-mb MB] [--after-mb MB] [--kill-mb MB]
// A board that passes --kill-mb (default 4096) is killed at once, so that a
// board that expands what it is sent cannot take the machine's memory.
import { readFileSync, writeFileSync } from 'node:fs';
import { execFile } from 'node:child_process';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  args, check, getJson, makeRecordings, removeFolder, startBoard, storeFor, submit, tempFolder,
} from './board_lib.mjs';

const run = promisify(execFile);
const o = args();
const dir = tempFolder('board-memory');
const crafted = Number(o.crafted || 16);
const honest = Number(o.honest || 200);
const distinct = Number(o.distinct || 20);
const clients = Number(o.clients || 16);
const MiB = 1 << 20;
let board, watch;

// The board's resident memory now and at its peak since the last Reset, in MB.
function memory(pid) {
  const status = readFileSync(`/proc/${pid}/status`, 'utf8');
  const kb = (key) => Number(status.match(new RegExp(`^${key}:\\s+(\\d+) kB`, 'm'))[1]);
  return { rss: Math.round(kb('VmRSS') / 1024), peak: Math.round(kb('VmHWM') / 1024) };
}
function resetPeak(pid) {
  writeFileSync(`/proc/${pid}/clear_refs`, '5');
}

// Waits until the clients' kept connections are closed (the board's idle
// deadline, or the clients' own), asking on a connection of its own.
async function connectionsClosed() {
  for (const end = Date.now() + 60000; Date.now() < end;) {
    const res = await fetch(`${board.url}/metrics`, { headers: { Connection: 'close' } });
    const open = Number((await res.text()).match(/^grimble_board_open_connections (\d+)/m)[1]);
    if (open <= 1) return;
    await new Promise((r) => setTimeout(r, 200));
  }
  check(false, 'the clients\' connections closed within 60 s');
}

// Posts every body from `lanes` clients at once; each must be taken.
async function postAll(bodies, lanes) {
  let next = 0;
  await Promise.all(Array.from({ length: lanes }, async () => {
    while (next < bodies.length) {
      const i = next++;
      const res = await submit(board.url, `Mem${i % 1000}`, bodies[i]);
      check(res.status === 202 || res.status === 200,
        `post ${i} of ${bodies[i].length} bytes taken: ${res.status} ${JSON.stringify(res.body)}`);
    }
  }));
}

async function main() {
  const version = (await run(o.game, ['--version'])).stdout.trim().split(/\s+/).pop();
  const floods = [];
  for (let i = 0; i < crafted; ++i) {
    const file = join(dir, `flood-${i}.gwrec`);
    await run(o.crafter, [version, String(MiB), String(i), file]);
    floods.push(readFileSync(file));
  }
  // About 43 minutes in the menus: a recording just under 1 MiB.
  const script = join(dir, 'long.txt');
  writeFileSync(script, '2600000 end\n');
  const honestRuns = honest > 0 ? await makeRecordings(o, dir, script, distinct) : [];
  for (const r of honestRuns) check(r.bytes.length > MiB * 0.9 && r.bytes.length <= MiB, `an honest recording of ${r.bytes.length} bytes`);

  board = await startBoard(o, ['--db', storeFor(o, dir), '--workers', '0', '--rate', '1000000',
    '--queue', String(crafted + honest + 10)]);
  const pid = board.child.pid;
  const killMb = Number(o['kill-mb'] || 4096);
  let killedAt = 0;
  watch = setInterval(() => {
    let rss = 0;
    try { ({ rss } = memory(pid)); } catch { return; }  // it has ended
    if (rss > killMb && !killedAt) {
      killedAt = rss;
      board.child.kill('SIGKILL');
    }
  }, 20);
  await getJson(board.url, '/api/v1/table?scenario=1');
  const idle = memory(pid).rss;

  resetPeak(pid);
  try {
    await postAll(floods, crafted);
  } catch (error) {
    check(!killedAt, `the board stopped at ${killedAt} MB under the crafted load`);
    throw error;
  }
  const afterCrafted = memory(pid);

  resetPeak(pid);
  await postAll(Array.from({ length: honest }, (_, i) => honestRuns[i % distinct].bytes), clients);
  const afterHonest = memory(pid);
  // What the open connections held is theirs: the board's own after them.
  await connectionsClosed();
  const closed = memory(pid).rss;
  clearInterval(watch);
  await board.stop();

  const figures = {
    store: o.store, crafted, honest, distinct, clients,
    idleRssMb: idle,
    craftedPeakRssMb: afterCrafted.peak, craftedAfterRssMb: afterCrafted.rss,
    honestPeakRssMb: afterHonest.peak, honestAfterRssMb: afterHonest.rss,
    closedRssMb: closed,
  };
  console.log(JSON.stringify(figures));
  if (o['peak-mb']) {
    check(afterCrafted.peak < Number(o['peak-mb']), `the peak under the crafted load, ${afterCrafted.peak} MB, below ${o['peak-mb']} MB`);
  }
  if (o['after-mb']) {
    check(closed - idle < Number(o['after-mb']), `after the honest load ${closed} MB, within ${o['after-mb']} MB of idle (${idle} MB)`);
  }
}

main().then(() => removeFolder(dir), async (error) => {
  if (board) {
    clearInterval(watch);
    await board.stop();
    if (board.errors()) console.error(`board's errors: ${board.errors()}`);
  }
  console.error(error.stack || error);
  console.error(`files kept in ${dir}`);
  process.exit(1);
});
