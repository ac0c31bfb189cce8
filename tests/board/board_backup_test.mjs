// An online backup: taken with scripts/ops/board_backup.sh during a burst of
// submissions, restored into a new store, where a board finds every run
// acknowledged before the backup began.
// node board_backup_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME --database2 NAME]
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import {
  args, check, checkEqual, getJson, makeRecordings, runTest, startBoard, storeFor, submit, tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-backup');
const boards = [];
const count = Number(o.count || 48);
const script = fileURLToPath(new URL('../../scripts/ops/board_backup.sh', import.meta.url));

function backupScript(...scriptArgs) {
  return new Promise((resolve, reject) => {
    const child = spawn(script, scriptArgs, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => { out += d; });
    child.stderr.on('data', (d) => { out += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    child.on('exit', (code) => {
      clearTimeout(timer);
      if (code === 0) resolve(out);
      else reject(new Error(`FAILED: board_backup.sh ${scriptArgs.join(' ')}: status ${code}: ${out}`));
    });
  });
}

async function main() {
  const db = storeFor(o, dir);
  const restored = o.store === 'sqlite' ? join(dir, 'restored.sqlite')
    : storeFor({ ...o, database: o.database2 }, dir);
  const backupFile = join(dir, 'board.backup');
  const runs = await makeRecordings(o, dir, join(o.scripts, 'board_game.txt'), count);
  // No workers: the runs stay pending, as much of a store's rows are.
  const board = await startBoard(o, ['--db', db, '--workers', '0', '--rate', '100000']);
  boards.push(board);

  const acknowledged = new Map();  // id -> name
  let before = null, backup = null, next = 0;
  await Promise.all(Array.from({ length: 4 }, async () => {
    while (next < count) {
      const i = next++;
      const res = await submit(board.url, `Backup${i}`, runs[i].bytes);
      checkEqual(res.status, 202, `run ${i} acknowledged (${res.body.error})`);
      acknowledged.set(res.body.id, `Backup${i}`);
      // Begun with a quarter in, while the other submissions go on.
      if (!backup && acknowledged.size >= count / 4) {
        before = new Map(acknowledged);
        backup = backupScript(db, backupFile);
      }
    }
  }));
  await backup;
  checkEqual(acknowledged.size, count, 'every submission acknowledged');
  await board.stop();

  await backupScript('--restore', backupFile, restored);
  const again = await startBoard(o, ['--db', restored, '--workers', '0']);
  boards.push(again);
  let later = 0;
  for (const [id, name] of acknowledged) {
    const { status, body } = await getJson(again.url, `/api/v1/runs/${id}`);
    if (before.has(id)) {
      checkEqual([status, body.name, body.status], [200, name, 'pending'],
        `run ${id}, acknowledged before the backup began, is in it`);
    } else if (status === 200) {
      ++later;
    }
  }
  check(before.size > 0, 'runs were acknowledged before the backup began');
  await again.stop();
  console.log(`board backup (${o.store}): all ${before.size} runs acknowledged before the backup ` +
    `began are restored (and ${later} of the ${count - before.size} acknowledged during it)`);
}

runTest(main, dir, boards);
