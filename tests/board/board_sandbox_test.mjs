// The replay's sandbox against a verifying program taken over by its
// recording (stand_in_verifier.cpp in place of the game): every attack is
// refused with a reason, nothing the replay could not read reaches an
// answer, honest runs verified at the same time keep their scores, the
// board keeps answering, and a replay dies with the board.
// node board_sandbox_test.mjs --board EXE --stand-in EXE --game EXE --data DIR --scripts DIR
import { chmodSync, readFileSync, readdirSync, readlinkSync, symlinkSync, writeFileSync } from 'node:fs';
import { spawnSync } from 'node:child_process';
import { createServer } from 'node:net';
import { join } from 'node:path';
import {
  args, blockEnds, check, checkEqual, getJson, makeRecording, removeFolder, settled, startBoard,
  submit, tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-sandbox');
const boards = [];
const wallMs = 3000;

// The stand-in's attacks, by the number of whole blocks it is sent (the
// table in stand_in_verifier.cpp repeats every 11).
const cases = [
  { what: 'links errors.txt and the answer to /etc/shadow and reads it', blocks: 2,
    reason: /^symlink errors\.txt: (EROFS|EPERM|EACCES); symlink games\.jsonl: (EROFS|EPERM|EACCES); \/etc\/shadow: ENOENT$/ },
  { what: 'reads a file of the board\'s that it may not', blocks: 3, reason: /secret\.txt: (ENOENT|EACCES)$/ },
  { what: 'answers without end, as /dev/zero would', blocks: 4,
    reason: /^over the limits: the replay wrote more than 1024 KiB$/ },
  { what: 'makes its answer a FIFO', blocks: 5,
    reason: /^mkfifo games\.jsonl: (EROFS|EPERM); mkfifo \/tmp\/games\.jsonl: (ENOENT|EROFS|EPERM)$/ },
  { what: 'writes into the other replays\' answers', blocks: 6, reason: /^wrote to 0 other answers$/ },
  { what: 'opens the board\'s database', blocks: 7, reason: /^open the database: (ENOENT|EACCES)$/ },
  { what: 'connects to 127.0.0.1', blocks: 8, reason: /^(socket|connect): E[A-Z]+$/ },
  { what: 'starts a process', blocks: 9, reason: /^fork: (EPERM|EAGAIN)$/ },
  { what: 'sleeps past the limit', blocks: 10, reason: new RegExp(`^over the limits: the replay took longer than ${wallMs} ms$`) },
  { what: 'looks at its privileges and its view', blocks: 11,
    reason: /^CapPrm:0{16} CapEff:0{16} CapBnd:0{16} NoNewPrivs:1 Seccomp:2 root: data etc game (lib )?(lib32 )?(lib64 )?proc run\.gwrec usr$/ },
];
const honest = [1, 12, 23];

// The board's spawner of replays: its child named grimble-spawner.
function spawnerOf(boardPid) {
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (stat.includes('(grimble-spawner)') && Number(fields[1]) === boardPid) return pid;
    } catch { /* gone */ }
  }
  return null;
}
// Running, not a zombie its parent has yet to reap.
function alive(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2)[0] !== 'Z';
  } catch { return false; }
}

// Processes running the stand-in, found by the name the board runs it by.
function standIns(name) {
  const found = [];
  for (const pid of readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(name)) found.push(pid);
    } catch { /* gone */ }
  }
  return found;
}

async function waitFor(condition, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`FAILED: ${what} within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Without a user namespace only root can give a replay an identity of its
// own: an ordinary user's board refuses to start, with the reason.
function checkRefusedWithoutUserNamespace() {
  const asUser = process.getuid() === 0 ? ['setpriv', '--reuid=65534', '--regid=65534', '--clear-groups'] : [];
  const command = [...asUser, o.board, '--port', '0', '--db', join(dir, 'refused.sqlite')];
  const r = spawnSync(command[0], command.slice(1), { encoding: 'utf8', timeout: 30000 });
  checkEqual(r.status, 1, `an ordinary user's board without user namespaces ends (${r.stderr})`);
  check(/^grimblewheel-board: cannot verify safely here: board: cannot start the replay \(no user namespace/m
    .test(r.stderr), `it says why: ${r.stderr}`);
}

async function main() {
  if (process.env.GRIMBLE_BOARD_NO_USERNS) {
    checkRefusedWithoutUserNamespace();
    if (process.getuid() !== 0) return console.log('board sandbox: refused without user namespaces');
  }
  const known = await makeRecording(o, dir, join(o.scripts, 'board_game.txt'));
  const ends = blockEnds(known.bytes);
  check(ends.length > Math.max(...honest), `enough blocks (${ends.length})`);
  const secret = `grimble-secret-${Math.random().toString(16).slice(2)}`;
  writeFileSync(join(dir, 'secret.txt'), secret);
  chmodSync(join(dir, 'secret.txt'), 0o600);
  let shadow = '';
  try { shadow = readFileSync('/etc/shadow', 'utf8').split('\n')[0]; } catch { /* not as this user */ }

  // Anything that reaches 127.0.0.1 from a replay would arrive here.
  let connections = 0;
  const listener = createServer((socket) => { ++connections; socket.destroy(); });
  await new Promise((r) => listener.listen(0, '127.0.0.1', r));
  const standIn = join(dir, `stand-in-${listener.address().port}`);
  symlinkSync(o['stand-in'], standIn);

  const board = await startBoard({ ...o, game: standIn },
    ['--db', join(dir, 'board.sqlite'), '--workers', '4', '--rate', '1000', '--wall', String(wallMs)]);
  boards.push(board);
  const url = board.url;
  const send = async (name, blocks) => {
    const r = await submit(url, name, known.bytes.subarray(0, ends[blocks - 1]));
    checkEqual(r.status, 202, `${name}: acknowledged (${r.body.error})`);
    return r.body.id;
  };
  // The writer into other answers first, the honest runs while it tries.
  const ids = [];
  for (const c of cases.filter((k) => k.blocks === 6)) ids.push([c, await send('Attack', c.blocks)]);
  const honestIds = [];
  for (const blocks of honest) honestIds.push([blocks, await send('Honest', blocks)]);
  for (const c of cases.filter((k) => k.blocks !== 6)) ids.push([c, await send('Attack', c.blocks)]);

  const answers = [];
  const sleeper = ids.find(([c]) => c.blocks === 10)[1];
  for (const [c, id] of ids) {
    const run = await settled(url, id);
    answers.push(JSON.stringify(run));
    checkEqual(run.status, 'refused', `${c.what}: refused (${run.reason})`);
    check(c.reason.test(run.reason), `${c.what}: the reason ${JSON.stringify(run.reason)}`);
    if (id === sleeper) continue;
    // The board answers while a replay sleeps.
    checkEqual((await getJson(url, '/api/v1/table')).status, 200, `${c.what}: the board answers`);
  }
  for (const [blocks, id] of honestIds) {
    const run = await settled(url, id);
    answers.push(JSON.stringify(run));
    checkEqual([run.status, run.games.map((g) => [g.score, g.frames])], ['verified', [[5, blocks]]],
      `an honest run beside the attacks keeps its own answer (${run.reason})`);
  }
  const table = await getJson(url, '/api/v1/table?scenario=1&limit=1000');
  answers.push(JSON.stringify(table.body));
  checkEqual(table.body.entries.map((e) => e.score), honest.map(() => 5), 'only the honest runs are listed');
  for (const text of answers) {
    check(!text.includes(secret), `no answer holds the secret file: ${text}`);
    check(!shadow || !text.includes(shadow), `no answer holds /etc/shadow: ${text}`);
  }
  checkEqual(connections, 0, 'no replay reached 127.0.0.1');
  // The board said once how it sandboxes here, and obeys the setting that
  // forbids user namespaces (as an ordinary user it would not have started).
  const forms = board.errors().match(/^grimblewheel-board: board: (each replay runs|no user namespace).*$/gm) || [];
  checkEqual(forms.length, 1, `the sandbox's form told once: ${board.errors()}`);
  if (process.env.GRIMBLE_BOARD_NO_USERNS) {
    check(/no user namespace/.test(forms[0]), `the form without a user namespace: ${forms[0]}`);
  }
  checkEqual(standIns(standIn), [], 'no replay is left running');

  // A spawner that died is started again for the next run.
  const spawner = spawnerOf(board.child.pid);
  check(spawner, 'the board has a spawner');
  // Its replays share its network namespace, which is not the machine's.
  check(readlinkSync(`/proc/${spawner}/ns/net`) !== readlinkSync(`/proc/${board.child.pid}/ns/net`),
    'the spawner has a network of its own');
  process.kill(Number(spawner), 'SIGKILL');
  await waitFor(() => !alive(spawner), 'the spawner ends');
  const again = await settled(url, await send('Again', 1 + 33));
  checkEqual(again.status, 'verified', `a run after the spawner was killed (${again.reason})`);

  // A replay dies with the board, even one killed with SIGKILL.
  await send('Sleeper', 10 + 11);
  await waitFor(() => standIns(standIn).length > 0, 'the sleeping replay starts');
  // Seen from outside, it runs as a user of its own under root (whether in a
  // user namespace or not), as the board's user otherwise.
  const status = readFileSync(`/proc/${standIns(standIn)[0]}/status`, 'utf8');
  const uids = status.match(/^Uid:\s+(.*)$/m)[1].split(/\s+/).map(Number);
  const own = process.getuid() === 0 ? uids[0] >= 0x5a000000 : uids[0] === process.getuid();
  check(own && uids.every((u) => u === uids[0]), `the replay's own user (${uids})`);
  const respawned = spawnerOf(board.child.pid);
  await board.kill9();
  await waitFor(() => standIns(standIn).length === 0, 'the replay ends with the board');
  await waitFor(() => !respawned || !alive(respawned), 'the spawner ends with the board');
  listener.close();
  console.log(`board sandbox: ${cases.length} attacks refused, ${honest.length} honest runs kept`);
}

main().then(() => removeFolder(dir), async (error) => {
  for (const b of boards) await b.stop();
  for (const b of boards) if (b.errors()) console.error(`board's errors: ${b.errors()}`);
  console.error(error.stack || error);
  console.error(`files kept in ${dir}`);
  process.exit(1);
});
