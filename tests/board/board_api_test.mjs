// The board's API against one store: a recording with a known score is
// submitted, verified, listed and served back byte for byte; every kind of
// refusal says why; the limits and the origin rule hold.
// node board_api_test.mjs --board EXE --game EXE --stand-in EXE --data DIR --scripts DIR
//   --store sqlite|postgres [--database NAME]
import { cpSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  args, blockEnds, check, checkEqual, crc32, getJson, makeRecording, makeRecordings, removeFolder,
  settled, startBoard, storeFor, submit, tempFolder,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-api');
const script = join(o.scripts, 'board_game.txt');
const boards = [];

async function main() {
  const db = storeFor(o, dir);
  // The script's two games score 2 and 22 (see tests/scripts/board_game.txt).
  const known = await makeRecording(o, dir, script);
  checkEqual(known.games.map((g) => g.score), [2, 22], 'the scripted games score 2 and 22');

  const site = join(dir, 'site');
  mkdirSync(site);
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>page</title>');
  writeFileSync(join(site, 'game.wasm'), Buffer.from([0, 0x61, 0x73, 0x6d]));
  const board = await startBoard(o, ['--db', db, '--site', site, '--workers', '2', '--rate', '1000']);
  boards.push(board);
  const url = board.url;

  // ---- Submitted, verified, listed, served back -------------------------
  const first = await submit(url, '  Tester ', known.bytes);
  checkEqual(first.status, 202, 'a good run is acknowledged');
  check(/^[0-9a-f]{16}$/.test(first.body.id), `an id: ${JSON.stringify(first.body)}`);
  const again = await submit(url, 'Other', known.bytes);
  checkEqual(again.body.id, first.body.id, 'the same recording twice gives the first id');
  const run = await settled(url, first.body.id);
  checkEqual(run.status, 'verified', `the run is verified (${run.reason})`);
  checkEqual(run.name, 'Tester', 'the name without the blanks around it');
  checkEqual(run.games.map((g) => [g.score, g.scenario, g.speed, g.over]),
    [[2, 1, 5, true], [22, 1, 5, true]], 'the games the replay reached');
  check(run.verified >= run.submitted, 'verified after submitted');
  const table = await getJson(url, '/api/v1/table?scenario=1&limit=5');
  checkEqual(table.body.entries.filter((e) => e.id === first.body.id).map((e) => [e.score, e.name]),
    [[22, 'Tester'], [2, 'Tester']], 'listed with its scores, best first');
  checkEqual((await getJson(url, '/api/v1/table?scenario=2')).body.entries, [],
    'nothing in the other scenario');
  const served = Buffer.from(await (await fetch(`${url}/api/v1/runs/${first.body.id}/recording`)).arrayBuffer());
  check(served.equals(known.bytes), 'the recording is served back byte for byte');

  // Ties: the earlier verification first.
  const more = await makeRecordings(o, dir, script, 2);
  const ids = [];
  for (const r of more) ids.push((await submit(url, 'Tie', r.bytes)).body.id);
  for (const id of ids) await settled(url, id);
  const all = (await getJson(url, '/api/v1/table?scenario=1&limit=1000')).body.entries;
  for (let i = 1; i < all.length; ++i) {
    const a = all[i - 1], b = all[i];
    check(a.score > b.score || (a.score === b.score && a.verified <= b.verified),
      `best first, ties by earlier verification: ${JSON.stringify([a, b])}`);
  }
  checkEqual(all.length, 6, 'every game of the three runs is listed');

  // ---- Taken during the session, and one game named ---------------------
  // The page sends the recording as it stands after a game over: whole
  // blocks (a second each), no end. Up to block 55 the first game (over at
  // 8 s, left at 50 s) is done and the second (51 s to 68 s) under way.
  const ends = blockEnds(known.bytes);
  checkEqual(ends.at(-1), known.bytes.length, 'the recording is whole blocks');
  const entriesOf = async (id) => (await getJson(url, '/api/v1/table?scenario=1&limit=1000'))
    .body.entries.filter((e) => e.id === id).map((e) => [e.game, e.score]);
  const sent = async (name, bytes, query = '') => {
    const r = await submit(url, name, bytes, {}, query);
    checkEqual(r.status, 202, `${name}: acknowledged (${r.body.error})`);
    return settled(url, r.body.id);
  };
  // One game, one entry: a copy cut at any block end brings the games the
  // first run listed, and is refused naming it.
  const listedAs = `already listed as run ${run.id}`;
  const plays = (r) => r.games.map((g) => g.play);
  check(/^[0-9a-f]{64}$/.test(run.games[0].play), `a play digest: ${run.games[0].play}`);
  const copies = [
    // what, the bytes, its games as [game, score, over]
    ['without its last block', known.bytes.subarray(0, ends.at(-2)), [[1, 2, true], [2, 22, true]]],
    ['re-cut at another block end', known.bytes.subarray(0, ends.at(-6)), [[1, 2, true], [2, 22, true]]],
    ['cut in its second game', known.bytes.subarray(0, ends[54]), [[1, 2, true], [2, 0, false]]],
  ];
  const refused = [];
  for (const [what, bytes, games] of copies) {
    const copy = await sent('Thief', bytes);
    refused.push(copy);
    checkEqual([copy.status, copy.reason], ['refused', listedAs], `${what}: refused as a copy`);
    checkEqual(copy.games.map((g) => [g.game, g.score, g.over]), games, `${what}: its games`);
    checkEqual(copy.games.map((g) => g.listed_by), games.map((g) => (g[2] ? run.id : undefined)),
      `${what}: the listed games are marked with the first run`);
    checkEqual(plays(copy)[0], plays(run)[0], `${what}: the first game's play`);
    checkEqual(await entriesOf(copy.id), [], `${what}: nothing listed`);
  }
  // A game cut before its last kill is another play (and not over).
  check(plays(refused[2])[1] !== plays(run)[1], 'midway: the second game cut before its last kill');
  checkEqual(await entriesOf(run.id), [[2, 22], [1, 2]], 'the first run keeps its entries');

  // The same first game with another second one: the new game is listed,
  // the other is marked.
  const variantScript = join(dir, 'board_game_variant.txt');
  writeFileSync(variantScript, readFileSync(script, 'utf8')
    .replace(/^100000 tap ENTER/m, '+500 tap PERIOD\n100000 tap ENTER'));
  const variant = await makeRecording(o, dir, variantScript);
  checkEqual(variant.games[0].play, plays(run)[0], 'the variant plays the first game again');
  check(variant.games[1].play !== plays(run)[1], 'the variant plays another second game');
  const plus = await sent('Plus', variant.bytes);
  checkEqual([plus.status, plus.reason], ['verified', undefined],
    `a listed game plus a new one: verified (${plus.reason})`);
  checkEqual(plus.games.map((g) => g.listed_by), [run.id, undefined],
    'a listed game plus a new one: the listed one is marked');
  checkEqual(await entriesOf(plus.id), [[2, variant.games[1].score]],
    'a listed game plus a new one: the new one is listed');

  const later = await makeRecording(o, dir, script, '13:00:00.00');
  const second = await sent('Second', later.bytes, '&game=2');
  checkEqual([second.status, second.game], ['verified', 2], `game=2: verified (${second.reason})`);
  checkEqual(second.games.map((g) => g.game), [1, 2], 'game=2: the run keeps both games');
  checkEqual(await entriesOf(second.id), [[2, later.games[1].score]], 'game=2: only game 2 is listed');
  check(plays(second).every((p) => !plays(run).includes(p)), 'other games, other plays');
  const notOver = await sent('NotOver', later.bytes.subarray(0, blockEnds(later.bytes)[54]), '&game=2');
  checkEqual([notOver.status, notOver.reason], ['refused', 'game 2 did not reach the game over screen'],
    'game=2 of a recording taken while it was played');
  checkEqual(await entriesOf(notOver.id), [], 'a refused run is not listed');
  checkEqual((await submit(url, 'Zero', later.bytes, {}, '&game=0')).status, 400, 'game=0');
  checkEqual((await submit(url, 'Word', later.bytes, {}, '&game=two')).status, 400, 'game=two');

  // ---- Refusals ---------------------------------------------------------
  const version = Buffer.from(known.bytes);
  const headerEnd = 8 + 2 + 1 + version[10];
  check(version.subarray(11, headerEnd).toString() === '0.1', 'the game is version 0.1');
  version.write('9.9', 11);
  version.writeUInt32LE(crc32(version.subarray(0, headerEnd)), headerEnd);
  const format = Buffer.from(known.bytes);
  format.writeUInt16LE(3, 8);
  format.writeUInt32LE(crc32(format.subarray(0, headerEnd)), headerEnd);
  const damaged = Buffer.from(known.bytes);
  damaged[headerEnd + 40] ^= 0x55;
  const refusals = [
    ['garbage', 'Garbage', Buffer.from('this is not a recording at all'), 400, /not a Grimblewheel recording/],
    ['empty body', 'Empty', Buffer.alloc(0), 400, /not a Grimblewheel recording|truncated/],
    ['a recording cut inside a block', 'Cut', known.bytes.subarray(0, ends[54] + 10), 400,
      new RegExp(`cut off at byte ${ends[54]}: the recording ends inside a block`)],
    ['only a header', 'Header', known.bytes.subarray(0, headerEnd + 4), 400, /cut off before anything/],
    ['a damaged block', 'Damaged', damaged, 400, /damaged: block 1/],
    ['another version', 'Version', version, 400, /recorded by Grimblewheel 9\.9; this is 0\.1/],
    ['another format', 'Format', format, 400, /format version 3/],
    ['a name with a comma', 'a,b', known.bytes, 400, /comma/],
    ['a name with a quotation mark', '"q', known.bytes, 400, /quotation mark/],
    ['a name too long', 'Elevenchars', known.bytes, 400, /longer than 10/],
    ['no name', '   ', known.bytes, 400, /empty/],
    ['a name the entry cannot type', 'Zoë', known.bytes, 400, /cannot type/],
    ['an oversized body', 'Big', Buffer.alloc((1 << 20) + 1), 413, /larger than 1 MiB/],
  ];
  for (const [what, name, body, status, reason] of refusals) {
    const r = await submit(url, name, body);
    checkEqual(r.status, status, `${what}: the status`);
    check(reason.test(r.body.error), `${what}: the reason "${r.body.error}"`);
  }
  const form = await fetch(`${url}/api/v1/runs?name=Form`, { method: 'POST', body: 'a=b',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' } });
  checkEqual(form.status, 415, 'a form is not a recording');

  // Refused by the verification: other data files, no game, the limits.
  const otherData = join(dir, 'other-data');
  cpSync(o.data, otherData, { recursive: true });
  const palette = readFileSync(join(otherData, 'map.pal'));
  palette[palette.length - 1] ^= 1;
  writeFileSync(join(otherData, 'map.pal'), palette);
  const other = await makeRecording(o, dir, script, '12:00:00.00', otherData);
  const menuOnly = join(dir, 'menu.txt');
  writeFileSync(menuOnly, '100 tap DOWN\n+500 tap ESC\n+1000 end\n');
  const noGame = await makeRecording(o, dir, menuOnly);
  for (const [what, bytes, reason] of [
    ['other data files', other.bytes, /recorded with other data files: map\.pal differs/],
    ['no game', noGame.bytes, /no game was played/],
  ]) {
    const r = await submit(url, 'Later', bytes);
    checkEqual(r.status, 202, `${what}: acknowledged`);
    const done = await settled(url, r.body.id);
    checkEqual(done.status, 'refused', `${what}: refused`);
    check(reason.test(done.reason), `${what}: the reason "${done.reason}"`);
    checkEqual(done.games, [], `${what}: no games`);
  }
  check(!(await getJson(url, '/api/v1/table?scenario=1&limit=1000')).body.entries
    .some((e) => e.name === 'Later'), 'no refused run is listed');

  // ---- Other answers ----------------------------------------------------
  checkEqual((await getJson(url, '/api/v1/runs/0123456789abcdef')).status, 404, 'an unknown run');
  checkEqual((await getJson(url, '/api/v1/table?scenario=3')).status, 400, 'an unknown scenario');
  checkEqual((await getJson(url, '/api/v1/table?limit=-1')).status, 400, 'a bad limit');
  checkEqual((await getJson(url, "/api/v1/table?scenario=1%27%20OR%201%3D1")).status, 400,
    'a query is a number or refused');
  const page = await fetch(`${url}/`);
  check((await page.text()).includes('<title>page</title>'), 'the page is served at /');
  checkEqual((await fetch(`${url}/game.wasm`)).headers.get('content-type'), 'application/wasm',
    'WebAssembly has its type');
  check((await (await fetch(`${url}/world/`)).text()).includes('Send to the world table'),
    "the board's own page is served at /world/");

  // ---- The origin -------------------------------------------------------
  const own = await getJson(url, '/api/v1/table', { Origin: url });
  checkEqual(own.headers.get('access-control-allow-origin'), url, 'the own origin may read');
  const foreign = await getJson(url, '/api/v1/table', { Origin: 'http://evil.example' });
  checkEqual(foreign.headers.get('access-control-allow-origin'), null, 'another origin may not read');
  const foreignPost = await submit(url, 'Evil', more[0].bytes, { Origin: 'http://evil.example' });
  checkEqual(foreignPost.status, 403, 'another origin may not submit');
  const preflight = await fetch(`${url}/api/v1/runs`, { method: 'OPTIONS',
    headers: { Origin: 'http://evil.example', 'Access-Control-Request-Method': 'POST' } });
  checkEqual(preflight.headers.get('access-control-allow-origin'), null, 'no preflight for another origin');
  await board.stop();

  // ---- Limits: the rate, the queue, the verification's time --------------
  const fresh = await makeRecordings(o, dir, script, 3);
  const limited = await startBoard(o, ['--db', storeFor({ ...o, database: o.database2 }, join(dir, 'l')),
    '--workers', '0', '--queue', '1', '--rate', '3']);
  boards.push(limited);
  checkEqual((await submit(limited.url, 'Q', fresh[0].bytes)).status, 202, 'the queue takes one');
  const full = await submit(limited.url, 'Q', fresh[1].bytes);
  checkEqual(full.status, 503, 'then it is full');
  check(/queue is full/.test(full.body.error), full.body.error);
  checkEqual((await submit(limited.url, 'Q', fresh[0].bytes)).status, 200, 'a known run still answers');
  const tooMany = await submit(limited.url, 'Q', fresh[2].bytes);
  checkEqual(tooMany.status, 429, 'the fourth in a minute from one address');
  await limited.stop();

  mkdirSync(join(dir, 'w'));
  // A replay that never ends by itself, however fast the machine: the
  // stand-in verifier sleeps when it is sent ten whole blocks.
  const sleeper = fresh[2].bytes.subarray(0, blockEnds(fresh[2].bytes)[9]);
  const slow = await startBoard({ ...o, game: o['stand-in'] },
    ['--db', storeFor({ ...o, database: o.database3 }, join(dir, 'w')), '--workers', '1', '--wall', '20']);
  boards.push(slow);
  const r = await submit(slow.url, 'Slow', sleeper);
  const timedOut = await settled(slow.url, r.body.id);
  checkEqual(timedOut.status, 'refused', 'a replay past its time is refused');
  check(/over the limits/.test(timedOut.reason), timedOut.reason);
  // Past the wall-clock limit is a passing reason: tried again, and once
  // its attempts are spent the same bytes are taken afresh.
  const afresh = await submit(slow.url, 'Slow', sleeper);
  checkEqual([afresh.status, afresh.body.id], [202, r.body.id], 'a passing refusal taken afresh');
  checkEqual((await getJson(slow.url, `/api/v1/runs/${r.body.id}`)).body.status, 'pending',
    'taken afresh: pending again');
  await slow.stop();
  console.log(`board API (${o.store}): all checks passed`);
}

main().then(() => removeFolder(dir), async (error) => {
  for (const b of boards) await b.stop();
  for (const b of boards) if (b.errors()) console.error(`board's errors: ${b.errors()}`);
  console.error(error.stack || error);
  console.error(`files kept in ${dir}`);
  process.exit(1);
});
