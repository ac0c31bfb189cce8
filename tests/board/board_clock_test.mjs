// The board's clock and the players' marks: a game that claims a session
// token is listed as clocked when its played time fits the time since the
// token's issue, and refused when the token was spent, never issued, or
// the game took longer than the board's clock allows (as one made on the
// headless machine, faster than real time, does); a game without a token
// is listed as not clocked, and --clocked-only leaves it out. A run signed
// by a key gets the key's mark; a tampered signature is refused.
// node board_clock_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME]
import { execFile } from 'node:child_process';
import { createHash, webcrypto } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { promisify } from 'node:util';
import {
  args, check, checkEqual, getJson, runTest, settled, startBoard, storeFor, submit, tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-clock');
const boards = [];
const run = promisify(execFile);
const subtle = webcrypto.subtle;

// The board's allowance over the wall time (board/clock.h).
const toleranceMs = 5000;

// A headless run of a script, recorded with `token` noted for its first game.
async function record(script, clock, token) {
  const file = join(dir, `${script}-${clock.replace(/[:.]/g, '')}`);
  await run(o.game, ['--headless', '--data', o.data, '--script', join(o.scripts, `${script}.txt`),
    '--clock', clock, '--record', `${file}.gwrec`, ...(token ? ['--note', token] : [])], { cwd: dir });
  return Object.assign(readFileSync(`${file}.gwrec`), { file: `${file}.gwrec` });
}

async function newToken(url) {
  const res = await fetch(`${url}/api/v1/sessions`, {
    method: 'POST', headers: { 'Content-Type': 'application/octet-stream' },
  });
  const body = await res.json();
  check(res.status === 201 && /^[0-9a-f]{32}$/.test(body.token), `a session: ${res.status} ${JSON.stringify(body)}`);
  return { token: body.token, askedMs: Date.now() };
}

async function sent(url, name, bytes, query = '&game=1') {
  const { status, body } = await submit(url, name, bytes, {}, query);
  check(status === 202, `${name}: sent with ${status} ${JSON.stringify(body)}`);
  return settled(url, body.id);
}

async function entriesOf(url, id, query = '') {
  const { body } = await getJson(url, `/api/v1/table?scenario=1&limit=100${query}`);
  return body.entries.filter((e) => e.id === id);
}

// What the page sends: the recording's digest and the token, signed.
const base64url = (bytes) => Buffer.from(bytes).toString('base64url');
async function signed(keys, bytes, token = '') {
  const digest = createHash('sha256').update(bytes).digest('hex');
  const text = new TextEncoder().encode(`grimblewheel run ${digest} ${token}`);
  const signature = new Uint8Array(await subtle.sign({ name: 'ECDSA', hash: 'SHA-256' }, keys.privateKey, text));
  const spki = new Uint8Array(await subtle.exportKey('spki', keys.publicKey));
  return { spki, signature, mark: createHash('sha256').update(spki).digest('hex').slice(0, 16) };
}
const signQuery = (s, token = '') =>
  `&key=${base64url(s.spki)}&signature=${base64url(s.signature)}${token ? `&token=${token}` : ''}`;

async function main() {
  const store = storeFor(o, dir);
  let board = await startBoard(o, ['--db', store, '--workers', '1']);
  boards.push(board);
  const url = board.url;

  // A desktop recording: no token, verified and listed as not clocked.
  const plain = await sent(url, 'Plain', await record('board_game', '08:00:00.00'), '');
  check(plain.status === 'verified' && plain.mark === null, `without a token: ${JSON.stringify(plain)}`);
  check(plain.games.every((g) => g.clocked === false && !('played_ms' in g)), `its games: ${JSON.stringify(plain.games)}`);
  const plainEntries = await entriesOf(url, plain.id);
  check(plainEntries.length === 2 && plainEntries.every((e) => e.clocked === false && e.mark === null),
    `its entries: ${JSON.stringify(plainEntries)}`);

  // A short game played within its token's time: clocked.
  const first = await newToken(url);
  const honest = await sent(url, 'Honest', await record('city_run_over_hero', '08:00:00.00', first.token));
  check(honest.status === 'verified' && honest.games[0].clocked === true &&
    honest.games[0].played_ms < toleranceMs, `a game within its time: ${JSON.stringify(honest)}`);
  checkEqual((await entriesOf(url, honest.id)).map((e) => e.clocked), [true], 'its entry is clocked');

  // The refusals, each with a recording of its own.
  const slow = await newToken(url);
  const cases = [
    { what: 'the same token again', name: 'Again', script: 'board_game', token: first.token, reason: 'token already used' },
    { what: 'a token the board never gave', name: 'Unknown', script: 'board_game', token: 'ab'.repeat(16),
      reason: 'token unknown or expired' },
    // Made headless at many times real time right after its token: its
    // played time (some 10 s) is longer than the board's clock allows.
    { what: 'a game made faster than real time', name: 'Fast', script: 'city_hero_caught', token: slow.token,
      reason: 'played slower than real time', since: slow.askedMs },
  ];
  for (const c of cases) {
    const bytes = await record(c.script, '09:00:00.00', c.token);
    const refused = await sent(url, c.name, bytes);
    checkEqual([refused.status, refused.reason], ['refused', c.reason], c.what);
    checkEqual(await entriesOf(url, refused.id), [], `${c.what} is listed`);
    if (c.since) {
      // The game claims more than the wall time since its token.
      const games = await run(o.game, ['--headless', '--data', o.data, '--replay', bytes.file,
        '--games', join(dir, 'slow.jsonl')], { cwd: dir }).then(() =>
        readFileSync(join(dir, 'slow.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l)));
      const wall = Date.parse(refused.submitted) - c.since;
      check(games[0].token === c.token && games[0].played_ms > wall + toleranceMs,
        `${c.what}: played ${games[0].played_ms} ms in ${wall} ms of the board's time`);
    }
  }

  // A signed run: the key's mark with the run and its entries, and the
  // table of that mark lists them alone; a tampered signature is refused.
  const keys = await subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false, ['sign', 'verify']);
  const marked = await record('board_game', '10:00:00.00');
  const s = await signed(keys, marked);
  const tampered = { ...s, signature: Uint8Array.from(s.signature, (b, i) => (i === 5 ? b ^ 1 : b)) };
  const refusedSignature = await submit(url, 'Tampered', marked, {}, signQuery(tampered));
  checkEqual([refusedSignature.status, refusedSignature.body.error], [400, 'the signature does not verify'],
    'a tampered signature');
  const otherKey = await signed(await subtle.generateKey({ name: 'ECDSA', namedCurve: 'P-256' }, false,
    ['sign', 'verify']), marked);
  const wrongKey = await submit(url, 'Tampered', marked, {}, signQuery({ ...s, spki: otherKey.spki }));
  checkEqual(wrongKey.status, 400, "another key's signature");
  const mine = await sent(url, 'Marked', marked, signQuery(s));
  checkEqual([mine.status, mine.mark], ['verified', s.mark], 'a signed run');
  checkEqual((await entriesOf(url, mine.id)).map((e) => e.mark), [s.mark, s.mark], 'its entries');
  const { body: ofMark } = await getJson(url, `/api/v1/table?scenario=1&limit=100&mark=${s.mark}`);
  checkEqual(ofMark.entries.map((e) => e.id), [mine.id, mine.id], "the mark's table");
  checkEqual((await getJson(url, '/api/v1/table?scenario=1&mark=3f9a')).status, 400, 'a short mark');

  // --clocked-only lists only the clocked game.
  await board.stop();
  board = await startBoard(o, ['--db', store, '--workers', '1', '--clocked-only']);
  boards.push(board);
  const { body: clocked } = await getJson(board.url, '/api/v1/table?scenario=1&limit=100');
  checkEqual(clocked.entries.map((e) => [e.id, e.clocked]), [[honest.id, true]], '--clocked-only');
  console.log('ok    a game within its token\'s time is listed as clocked; a token used again, one never ' +
    'given and a game made faster than real time are refused; one without a token is listed as not ' +
    `clocked; a signed run carries its key's mark (${s.mark}), a tampered signature is refused`);
}

runTest(main, dir, boards);
