// No acknowledged run is lost: the board is killed with SIGKILL in the
// middle of a burst of submissions, started again on the same store, and
// every run it had answered 202 is there and gets verified.
// node board_kill_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME]
import { join } from 'node:path';
import {
  args, check, checkEqual, makeRecordings, removeFolder, settled, startBoard, storeFor, submit,
  tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-kill');
const boards = [];
const count = Number(o.count || 24);

async function main() {
  const db = storeFor(o, dir);
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), count);
  // One worker: most runs are still waiting when the board dies.
  const board = await startBoard(o, ['--db', db, '--workers', '1', '--rate', '100000']);
  boards.push(board);
  const acknowledged = new Map();  // id -> the recording's games
  let killed = false;
  const answers = runs.map((r, i) => submit(board.url, `Burst${i}`, r.bytes).then((res) => {
    if (res.status === 202) acknowledged.set(res.body.id, r.games);
    // Killed at the first acknowledgement, with the rest in flight: killed
    // any later, a fast store may have answered every one of them first.
    if (!killed && acknowledged.size >= 1) {
      killed = true;
      board.kill9();
    }
  }, () => { /* the connection died with the board */ }));
  await Promise.all(answers);
  check(killed, 'the board was killed during the burst');
  check(acknowledged.size < count, `some submissions were cut off (${acknowledged.size} of ${count} acknowledged)`);

  const again = await startBoard(o, ['--db', db, '--workers', '2']);
  boards.push(again);
  for (const [id, games] of acknowledged) {
    const run = await settled(again.url, id, 120000);
    checkEqual(run.status, 'verified', `acknowledged run ${id} verified after the restart`);
    checkEqual(run.games.map((g) => g.score), games.map((g) => g.score), `run ${id}: its scores`);
  }
  await again.stop();
  console.log(`kill -9 (${o.store}): ${acknowledged.size} of ${count} acknowledged before the kill, all verified after the restart`);
}

main().then(() => removeFolder(dir), async (error) => {
  for (const b of boards) await b.stop();
  for (const b of boards) if (b.errors()) console.error(`board's errors: ${b.errors()}`);
  console.error(error.stack || error);
  console.error(`files kept in ${dir}`);
  process.exit(1);
});
