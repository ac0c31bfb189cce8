// A board cut off from PostgreSQL, through a relay that stalls as a cut
// network does (nothing passes, nothing is closed): its reads answer 503
// with Retry-After within seconds, its workers say once that the store is
// lost and once that it is back, and it verifies again once mended.
// node board_cut_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store postgres --database NAME
import { createServer, connect } from 'node:net';
import { join } from 'node:path';
import {
  args, check, checkEqual, getJson, makeRecordings, runTest, settled, startBoard, storeFor,
  submit, tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-cut');
const boards = [];
let relay = null;

if (o.store !== 'postgres') {
  console.log('SKIPPED: one process owns an SQLite file; there is no link to cut');
  process.exit(77);
}

// Relays 127.0.0.1:PORT to `target`; `cut(true)` stalls every connection.
function startRelay(target) {
  const pairs = new Set();
  let cut = false;
  const server = createServer((inbound) => {
    const outbound = connect(target, '127.0.0.1');
    const pair = [inbound, outbound];
    pairs.add(pair);
    inbound.pipe(outbound);
    outbound.pipe(inbound);
    if (cut) for (const s of pair) s.pause();
    const gone = () => { pairs.delete(pair); inbound.destroy(); outbound.destroy(); };
    inbound.on('close', gone);
    outbound.on('close', gone);
    inbound.on('error', gone);
    outbound.on('error', gone);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    cut(on) {
      cut = on;
      for (const pair of pairs) for (const s of pair) { if (on) s.pause(); else s.resume(); }
    },
    close() { for (const pair of pairs) for (const s of pair) s.destroy(); server.close(); },
  })));
}

async function until(what, condition, ms) {
  const end = Date.now() + ms;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`FAILED: ${what} within ${ms} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

const count = (text, pattern) => (text.match(pattern) || []).length;

async function main() {
  const direct = new URL(storeFor(o, dir));
  relay = await startRelay(Number(direct.port));
  const db = `postgresql://postgres@127.0.0.1:${relay.port}${direct.pathname}`;
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), 2);
  const board = await startBoard(o, ['--db', db, '--workers', '2']);
  boards.push(board);
  const first = await submit(board.url, 'Before', runs[0].bytes);
  checkEqual((await settled(board.url, first.body.id)).status, 'verified', 'verified while linked');

  relay.cut(true);
  const lost = /the store is lost/g, back = /the store answers again/g;
  const stuck = /the workers cannot use the store/g, going = /the workers use the store again/g;
  await until('the board says the store is lost',
    () => count(board.errors(), lost) > 0 && count(board.errors(), stuck) > 0, 30000);
  const started = performance.now();
  const read = await getJson(board.url, '/api/v1/runs/0123456789abcdef');
  const ms = performance.now() - started;
  checkEqual(read.status, 503, 'a read while cut off');
  check(Number(read.headers.get('retry-after')) > 0, `with Retry-After (${read.headers.get('retry-after')})`);
  check(ms < 5000, `answered within seconds (${ms.toFixed(0)} ms)`);
  // The workers go on trying, further apart each time, without a line each.
  const quietUntil = Date.now() + 4000;
  await until('four seconds', () => Date.now() > quietUntil, 5000);
  checkEqual([count(board.errors(), lost), count(board.errors(), stuck)], [1, 1],
    'one line (and one of the workers) when the store is lost');

  relay.cut(false);
  await until('the board says the store is back',
    () => count(board.errors(), back) > 0 && count(board.errors(), going) > 0, 40000);
  const second = await submit(board.url, 'After', runs[1].bytes);
  checkEqual(second.status, 202, 'taken once mended');
  checkEqual((await settled(board.url, second.body.id)).status, 'verified', 'verified once mended');
  checkEqual([lost, back, stuck, going].map((p) => count(board.errors(), p)), [1, 1, 1, 1],
    'one line for each change');
  console.log(`board cut (${o.store}): a read while cut off answered 503 in ${ms.toFixed(0)} ms; ` +
    'one line when lost, one when back; verified again once mended');
}

runTest(main, dir, boards, () => relay && relay.close());
