// The world table in the page: a real game played with keys in headless
// Chromium on the page a board serves is sent from the page after its game
// over, and appears verified with the score the game over screen showed,
// played on the board's clock and with the mark of the browser's key (the
// same for both games of one browser context, another in a second one);
// the recording the table's Watch plays replays on the native host to the
// page's own trace.
//   node tests/web/board.mjs WEB_DIR BOARD NATIVE_GRIMBLEWHEEL NATIVE_DATA_DIR
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { serve } from '../../web/serve.mjs';
import { launch } from './browser.mjs';
import { removeFolder, startBoard, tempFolder } from '../board/board_lib.mjs';

const [webDir, boardExe, nativeExe, nativeData] = process.argv.slice(2).map((p) => resolve(p));
const dir = tempFolder('web-board');

function check(condition, message) {
  if (!condition) throw new Error(message);
}

// A key as a person presses it: down, a short hold, up, a short pause.
async function press(page, key) {
  await page.keyboard.down(key);
  await page.waitForTimeout(100);
  await page.keyboard.up(key);
  await page.waitForTimeout(150);
}

// The frames of the page's trace so far (the last lines may still be in
// the writer's buffer).
async function pageFrames(page) {
  const text = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')),
    'base64').toString();
  const frames = [];
  for (const line of text.split('\n')) {
    try {
      const o = JSON.parse(line);
      if ('frame' in o) frames.push(o);
    } catch { /* a line not yet whole */ }
  }
  return frames;
}

async function until(what, test, timeoutMs, pauseMs = 250) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > end) throw new Error(`${what}: not within ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, pauseMs));
  }
}

// The page's console, shown when the test fails.
const messages = [];

// From the menu (on Quit after a game) into a game: drive a little, lay a
// mine where the car stands and let the enemies come. The game ends when
// they catch the hero, or the mine takes the hero with them; Enter leaves
// the game over screen, and then the page offers game `n`. Its score.
async function playUntilOffer(page, n) {
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
  await page.waitForTimeout(1000);
  await page.keyboard.down('ArrowUp');
  await page.waitForTimeout(600);
  await page.keyboard.up('ArrowUp');
  await press(page, 'Period');
  // The game over screen comes at the tenth frame since the end; the last
  // frames stay in the trace writer's buffer until the program ends.
  await until(`the end of game ${n}`, async () =>
    (await pageFrames(page)).filter((f) => f.gameOverCount === 8).length >= n, 90000, 500);
  await page.waitForTimeout(1500);
  check(!(await page.textContent('#world-title')).startsWith(`Game ${n}:`),
    `game ${n} is offered before its game over screen is left`);
  if (n === 1) check(await (await page.$('#world-offer')).isHidden(), 'an offer before any game over');
  await press(page, 'Enter');
  const title = await until(`the offer of game ${n}`, async () =>
    (await page.textContent('#world-title')).match(new RegExp(`^Game ${n}: score (\\d+)$`)), 5000, 100);
  check(await (await page.$('#world-offer')).isVisible(), `the offer of game ${n} is hidden`);
  return Number(title[1]);
}

// Enter in the name field sends; the page follows the run to its place.
async function sendAndVerify(board, page, n, score) {
  await press(page, 'Enter');
  const verified = await until(`game ${n} verified`, async () => {
    const text = await page.textContent('#world-status');
    check(!/^(Refused|Not sent)/.test(text), `the page says: ${text}`);
    return text.match(/^Verified: score (\d+), place (\d+) in City\.$/);
  }, 60000);
  check(await page.evaluate(() => window.grimble.running), "the name's keys reached the game");
  check(Number(verified[1]) === score, `game ${n} verified with score ${verified[1]}, shown ${score}`);
  const run = (await page.evaluate(() => window.grimbleWorld.state.runs)).at(-1);
  check(run && run.game === n, `the run sent: ${JSON.stringify(run)}`);

  // The board says the same, and lists that game of the run only.
  const answer = await (await fetch(`${board.url}/api/v1/runs/${run.id}`)).json();
  check(answer.status === 'verified' && answer.name === 'Tester' && answer.game === n,
    `the board's run: ${JSON.stringify(answer)}`);
  check(answer.games.length === n && answer.games[n - 1].score === score && answer.games[n - 1].over,
    `its games: ${JSON.stringify(answer.games)}`);
  const { entries } = await (await fetch(`${board.url}/api/v1/table?scenario=1&limit=100`)).json();
  const place = entries.findIndex((e) => e.id === run.id && e.game === n) + 1;
  check(place === Number(verified[2]) && entries[place - 1].score === score,
    `the table has it at ${place} (the page says ${verified[2]}): ${JSON.stringify(entries)}`);
  check(entries.filter((e) => e.id === run.id).length === 1, `the table lists other games of run ${run.id}`);
  // Played on the board's clock, signed by the browser's key.
  const entry = entries[place - 1];
  check(entry.clocked === true && answer.games[n - 1].clocked === true && run.clocked === true,
    `game ${n} is not clocked: ${JSON.stringify(entry)}, ${JSON.stringify(answer.games[n - 1])}`);
  check(/^[0-9a-f]{16}$/.test(entry.mark) && entry.mark === run.mark && answer.mark === run.mark,
    `game ${n}'s mark: the table's ${entry.mark}, the run's ${answer.mark}, the page's ${run.mark}`);
  return { run, place };
}

// What Watch plays: the recording as the board serves it, replayed by the
// native host, is the page's session up to the moment it was sent. The
// number of frames it replayed.
function replaysAsThePage(bytes, pageTrace, name) {
  const file = join(dir, `${name}.gwrec`);
  writeFileSync(file, bytes);
  const replay = spawnSync(nativeExe, ['--headless', '--data', nativeData, '--replay', file,
    '--trace', join(dir, `${name}.jsonl`)], { encoding: 'utf8' });
  check(replay.status === 0 && /the recording was cut off .* replayed up to there/.test(replay.stderr),
    `${name}: the native replay: status ${replay.status}: ${replay.stderr}`);
  const nativeTrace = readFileSync(join(dir, `${name}.jsonl`), 'utf8').split('\n').filter(Boolean)
    .slice(0, -1);  // the last line says where the replay ended
  const differs = nativeTrace.findIndex((l, i) => l !== pageTrace[i]);
  check(differs < 0, `${name}: the replay's trace differs from the page's at line ${differs + 1}`);
  return nativeTrace.filter((l) => l.includes('"frame"')).length;
}

async function main(board, browser) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 720 } });
  const page = await context.newPage();
  page.on('console', (m) => messages.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => messages.push(`pageerror: ${e.message}`));
  await page.goto(`${board.url}/?trace`);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
  check(await page.evaluate(() => window.grimbleWorld.served), 'the page does not see its board');
  await page.waitForTimeout(300);
  const firstScore = await playUntilOffer(page, 1);

  // The name's keys are not the game's: Esc or Enter in the menu (on Quit)
  // would end the program.
  await page.click('#world-name');
  await press(page, 'Escape');
  await page.waitForTimeout(500);
  check(await page.evaluate(() => window.grimble.running), 'Esc in the name field reached the game');
  check(await page.evaluate(() => document.activeElement.id !== 'world-name'),
    'Esc does not leave the name field');
  await page.click('#world-name');
  await page.keyboard.type('Tester,');
  await press(page, 'Enter');
  check(/comma/.test(await page.textContent('#world-status')), 'a name with a comma is sent');
  await press(page, 'Backspace');
  const first = await sendAndVerify(board, page, 1, firstScore);

  // The world table view lists it with Watch.
  await page.click('#world-open');
  const row = await page.waitForSelector(`#world-entries tr[data-id="${first.run.id}"]`, { timeout: 5000 });
  check((await row.$eval('td.score', (td) => td.textContent)) === String(firstScore),
    'the view shows another score');
  const shown = await row.$$eval('td', (tds) => tds.map((td) => td.textContent));
  check(shown[1] === `Tester·${first.run.mark.slice(0, 4)}` && shown[3] === '✓',
    `the view shows the name and clock as ${shown[1]}, ${shown[3]}`);
  const watch = await row.$eval('a', (a) => a.getAttribute('href'));
  const recordingPath = (run) => `/api/v1/runs/${run.id}/recording`;
  check(watch === `/?replay=${encodeURIComponent(recordingPath(first.run))}`, `Watch goes to ${watch}`);
  await page.click('#world-open');

  // ?world opens the view as the page starts.
  const viewer = await context.newPage();
  await viewer.goto(`${board.url}/?world`);
  await viewer.waitForSelector(`#world-entries tr[data-id="${first.run.id}"]`, { timeout: 20000 });
  await viewer.close();

  // A second game, sent as game 2 of the session.
  const secondScore = await playUntilOffer(page, 2);
  await page.click('#world-name');
  const second = await sendAndVerify(board, page, 2, secondScore);
  check(second.run.mark === first.run.mark, `one browser, two marks: ${first.run.mark}, ${second.run.mark}`);

  // Esc with the focus back on the page ends the program in the menu.
  await press(page, 'Escape');
  await page.waitForFunction(() => window.grimble.exitStatus !== null, null, { timeout: 10000 });
  const pageTrace = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')),
    'base64').toString().split('\n').filter(Boolean);
  // The scores the game over screens showed: the kills of their frames.
  const overFrames = (await pageFrames(page)).filter((f) => f.gameOverCount === 10);
  check(overFrames.map((f) => f.kills).join() === `${firstScore},${secondScore}`,
    `sent and verified with ${firstScore}, ${secondScore}; the game over screens showed ` +
    `${overFrames.map((f) => f.kills)}`);

  const frames = [];
  for (const [name, sent, over] of [['first', first, overFrames[0]], ['second', second, overFrames[1]]]) {
    const bytes = Buffer.from(await (await fetch(`${board.url}${recordingPath(sent.run)}`)).arrayBuffer());
    frames.push(replaysAsThePage(bytes, pageTrace, name));
    check(frames.at(-1) >= over.frame, `${name}: the replay ends at frame ${frames.at(-1)}, before ` +
      `the game over (${over.frame})`);
  }

  // Watch plays the first run's recording in the page (in real time, some
  // 15 s), to the native replay's trace byte for byte, and offers nothing.
  const watcher = await context.newPage();
  watcher.on('pageerror', (e) => messages.push(`watch: pageerror: ${e.message}`));
  await watcher.goto(`${board.url}${watch}&trace`);
  await watcher.waitForFunction(() => window.grimble.exitStatus !== null, null, { timeout: 120000 });
  const watched = await watcher.evaluate(async () => [window.grimble.exitStatus,
    await window.grimbleWorld.served, window.grimbleWorld.state.offers.length]);
  check(watched.join() === '0,false,0', `Watch: exit status, served, offers: ${watched}`);
  const watchedTrace = Buffer.from(await watcher.evaluate(() => window.grimble.fileBase64('trace.jsonl')),
    'base64');
  check(watchedTrace.equals(readFileSync(join(dir, 'first.jsonl'))),
    "Watch: the page's replay trace differs from the native replay's");
  await context.close();
  console.log(`ok    two games played on the board's page are sent, verified with their scores ` +
    `${firstScore} and ${secondScore} (places ${first.place}, ${second.place}), their recordings ` +
    `replay to the page's trace (${frames.join(' and ')} frames), and Watch plays the first in ` +
    'the page to the same trace');
  return first.run.mark;
}

// Another browser (its own storage) has a key of its own: another mark.
async function anotherBrowser(board, browser, firstMark) {
  const context = await browser.newContext({ viewport: { width: 1200, height: 720 } });
  try {
    const page = await context.newPage();
    page.on('pageerror', (e) => messages.push(`another browser: pageerror: ${e.message}`));
    await page.goto(`${board.url}/?trace`);
    await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
    await page.waitForTimeout(300);
    const score = await playUntilOffer(page, 1);
    await page.click('#world-name');
    await page.keyboard.type('Tester');
    const { run } = await sendAndVerify(board, page, 1, score);
    check(run.mark !== firstMark, `two browsers with one mark: ${run.mark}`);
    const { entries } = await (await fetch(`${board.url}/api/v1/table?scenario=1&limit=100&mark=${run.mark}`)).json();
    check(entries.length === 1 && entries[0].id === run.id, `its mark's table: ${JSON.stringify(entries)}`);
    console.log(`ok    the games of one browser carry one mark (${firstMark}), another browser's ` +
      `another (${run.mark}), and every game played on the page is listed as clocked`);
  } finally {
    await context.close();
  }
}

// Under the board's policy its own page runs its script and lists the
// table, and a page of another origin frames neither the board's page nor
// the game's.
async function policy(board, browser) {
  const framer = join(dir, 'framer');
  mkdirSync(framer);
  writeFileSync(join(framer, 'index.html'), `<!doctype html><iframe id="world" src="${board.url}/world/">` +
    `</iframe><iframe id="page" src="${board.url}/?world"></iframe>`);
  const server = await serve(framer, 0, true);
  const context = await browser.newContext();
  const refused = [];
  try {
    const world = await context.newPage();
    world.on('console', (m) => { if (/Content Security Policy/.test(m.text())) refused.push(m.text()); });
    await world.goto(`${board.url}/world/`);
    await world.waitForSelector('#entries tr', { timeout: 10000 });
    check(refused.length === 0, `the board's page broke its own policy: ${refused.join('; ')}`);
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    for (const id of ['world', 'page']) {
      const frame = await (await page.$(`#${id}`)).contentFrame();
      await frame.waitForLoadState('load');
      check(!frame.url().startsWith(board.url), `another origin frames ${id}: ${frame.url()}`);
    }
  } finally {
    await context.close();
    server.close();
  }
  console.log("ok    the board's page runs under its policy, and another origin frames none of its pages");
}

// Served by a plain server, the page neither records nor offers anything.
async function withoutBoard(browser) {
  const server = await serve(webDir, 0, true);
  const context = await browser.newContext();
  try {
    const page = await context.newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
    check(!(await page.evaluate(() => window.grimbleWorld.served)), 'a plain server taken for a board');
    const shown = await page.evaluate(() => [!!document.getElementById('world-open'),
      !document.getElementById('recording').hidden, window.grimble.files().includes('recording.gwrec')]);
    check(shown.every((s) => !s), `without a board: table button, download button, recording: ${shown}`);
  } finally {
    await context.close();
    server.close();
  }
  console.log('ok    served without a board, the page records nothing and shows no world table');
}

const board = await startBoard({ board: boardExe, game: nativeExe, data: nativeData },
  ['--db', join(dir, 'board.sqlite'), '--site', webDir, '--workers', '1']);
const browser = await launch();
let failed = false;
try {
  await withoutBoard(browser);
  const firstMark = await main(board, browser);
  await anotherBrowser(board, browser, firstMark);
  check(!messages.some((m) => /Content Security Policy/.test(m)), `the page broke the board's policy:\n${messages.join('\n')}`);
  await policy(board, browser);
} catch (error) {
  failed = true;
  console.log(`FAIL  the world table in the page: ${error.message}`);
  if (messages.length) console.log(`the page's console:\n${messages.join('\n')}`);
  if (board.errors()) console.log(`the board's errors: ${board.errors()}`);
}
await browser.close();
await board.stop();
removeFolder(dir);
process.exit(failed ? 1 : 0);
