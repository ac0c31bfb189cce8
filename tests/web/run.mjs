// The browser version's tests: the page in headless Chromium against the
// native headless host, shot for shot.
//   node tests/web/run.mjs WEB_DIR NATIVE_GRIMBLEWHEEL NATIVE_DATA_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { start } from './browser.mjs';
import { differingPixels, readPng } from './png.mjs';

const [webDir, nativeExe, nativeData] = process.argv.slice(2).map((p) => resolve(p));
const scriptsDir = resolve(new URL('../scripts', import.meta.url).pathname);
const work = mkdtempSync(join(tmpdir(), 'grimble-web-'));

// ---- The native reference ----------------------------------------------------

// Runs a script on the native headless host in a folder of its own; returns
// the folder, with the shots, the trace and the data as the run left them.
function runNative(name, script, { data = nativeData, args = [] } = {}) {
  const dir = join(work, name);
  cpSync(data, join(dir, 'data'), { recursive: true });
  writeFileSync(join(dir, 'script.txt'), script);
  execFileSync(nativeExe, ['--headless', '--data', 'data', '--script', 'script.txt', ...args],
    { cwd: dir, stdio: ['ignore', 'ignore', 'inherit'] });
  return dir;
}

function shotRgb(path) {
  return readPng(readFileSync(path)).rgb;
}

// ---- The page ------------------------------------------------------------------

const session = await start(webDir, { '/scripts/': scriptsDir });

async function openPage(context, query = '') {
  const page = await context.newPage();
  const messages = [];
  page.on('console', (m) => messages.push(`${m.type()}: ${m.text()}`));
  page.on('pageerror', (e) => messages.push(`pageerror: ${e.message}`));
  await page.goto(session.url + query);
  page.messages = messages;
  return page;
}

async function untilTitle(page) {
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
}

async function canvasRgb(page) {
  const rgba = Buffer.from(await page.evaluate(() => window.grimble.pixelsBase64()), 'base64');
  const rgb = Buffer.alloc((rgba.length / 4) * 3);
  for (let i = 0; i < rgba.length / 4; ++i) rgba.copy(rgb, i * 3, i * 4, i * 4 + 3);
  return rgb;
}

// A key as a person presses it: down, a short hold, up, a short pause.
async function press(page, key) {
  await page.keyboard.down(key);
  await page.waitForTimeout(100);
  await page.keyboard.up(key);
  await page.waitForTimeout(150);
}

async function untilExit(page, timeout = 60000) {
  await page.waitForFunction(() => window.grimble.exitStatus !== null, null, { timeout });
  return page.evaluate(() => window.grimble.exitStatus);
}

// Waits until the page shows the native shot, pixel for pixel: real time in
// a busy browser may be late, never early.
async function untilPicture(page, expectedPath, what, timeout = 5000) {
  const expected = shotRgb(expectedPath);
  const until = Date.now() + timeout;
  for (;;) {
    const differing = differingPixels(await canvasRgb(page), expected);
    if (differing === 0) return;
    if (Date.now() > until) throw new Error(`${what}: ${differing} pixels differ from ${expectedPath}`);
    await page.waitForTimeout(100);
  }
}

// From the title (the menu opens on Quit) to the highscore table.
const toHighscores = '100 tap UP\n+200 tap UP\n+200 tap ENTER\n+1500 shot table.png\n';

// ---- The tests -------------------------------------------------------------------

const tests = {
  async 'the page loads and shows the title picture'(context) {
    const native = runNative('title', '600 shot title.png\n');
    const page = await openPage(context);
    await untilTitle(page);
    await untilPicture(page, join(native, 'title.png'), 'the title');
    const scroll = await page.evaluate(() => [document.documentElement.scrollWidth > innerWidth,
      document.documentElement.scrollHeight > innerHeight]);
    if (scroll[0] || scroll[1]) throw new Error('the page has scroll bars');
    // The largest 4:3 picture that fits, centred, also after the window changes size.
    for (const [width, height, expected] of [[1200, 600, [200, 0, 800, 600]],
      [640, 900, [0, 210, 640, 480]]]) {
      await page.setViewportSize({ width, height });
      const box = () => page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return [r.x, r.y, r.width, r.height].map(Math.round).join();
      });
      // The browser tells the page of the new size with its next frame.
      const until = Date.now() + 2000;
      while ((await box()) !== expected.join() && Date.now() < until) await page.waitForTimeout(50);
      if ((await box()) !== expected.join())
        throw new Error(`in ${width} x ${height} the picture is at ${await box()}, not ${expected}`);
    }
  },

  async 'a headless run in the page gives the native shots and trace'(context) {
    const script = readFileSync(join(scriptsDir, 'screens_readme_shots.txt'), 'utf8');
    const native = runNative('replay', script, { args: ['--trace', 'trace.jsonl'] });
    const page = await openPage(context, '?headless&trace&script=scripts/screens_readme_shots.txt');
    const status = await untilExit(page);
    if (status !== 0) throw new Error(`exit status ${status}: ${page.messages.join('\n')}`);
    const shots = readdirSync(native).filter((n) => n.endsWith('.png')).sort();
    const pageFiles = await page.evaluate(() => window.grimble.files());
    if (shots.length < 5) throw new Error(`only ${shots.length} native shots`);
    for (const shot of shots) {
      if (!pageFiles.includes(shot)) throw new Error(`the page wrote no ${shot}`);
      const bytes = Buffer.from(await page.evaluate((n) => window.grimble.fileBase64(n), shot), 'base64');
      const a = readPng(bytes), b = readPng(readFileSync(join(native, shot)));
      if (!a.indices.equals(b.indices) || !a.palette.equals(b.palette))
        throw new Error(`${shot}: the page's shot differs from the native one`);
    }
    const trace = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64');
    if (!trace.equals(readFileSync(join(native, 'trace.jsonl'))))
      throw new Error('the traces differ');
  },

  async 'keys through the browser go from the title into a game and back with Esc, Y'(context) {
    const native = runNative('keys', '500 tap UP\n+250 tap UP\n+250 tap UP\n+250 tap UP\n' +
      '+250 tap ENTER\n+1500 shot game.png\n+100 tap ESC\n+500 shot sure.png\n+100 tap Y\n' +
      '+1000 shot menu.png\n');
    const page = await openPage(context);
    await untilTitle(page);
    await page.waitForTimeout(400);
    if ((await page.evaluate(() => window.grimble.sound().state)) !== 'none')
      throw new Error('the page made a sound before any key');
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    // The first key started the sound, and the speaker feeds it.
    await page.waitForFunction(() => window.grimble.sound().state === 'running' &&
      window.grimble.sound().samplesPulled > 0, null, { timeout: 5000 });
    await untilPicture(page, join(native, 'game.png'), 'the game');
    await press(page, 'Escape');
    await untilPicture(page, join(native, 'sure.png'), '"Are you sure?"');
    await press(page, 'KeyY');
    await untilPicture(page, join(native, 'menu.png'), 'the menu after the game');
    const scrolled = await page.evaluate(() => [scrollX, scrollY, document.activeElement.tagName]);
    if (scrolled[0] || scrolled[1] || scrolled[2] !== 'BODY')
      throw new Error(`the page moved: scroll ${scrolled[0]},${scrolled[1]}, focus ${scrolled[2]}`);
  },

  async 'a game recorded in the page replays on the native host to the same trace'(context) {
    const page = await openPage(context, '?record&trace');
    await untilTitle(page);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    await page.waitForTimeout(1000);
    // Drive: hold the accelerator, turn while holding it.
    await page.keyboard.down('ArrowUp');
    await page.waitForTimeout(800);
    await press(page, 'ArrowLeft');
    await page.waitForTimeout(400);
    await page.keyboard.up('ArrowUp');
    const midway = page.waitForEvent('download');
    await press(page, 'F8');
    const partial = await midway;
    await page.waitForTimeout(500);
    await press(page, 'Escape');
    await press(page, 'KeyY');
    await page.waitForTimeout(800);
    const atEnd = page.waitForEvent('download');
    await press(page, 'Escape');  // in the menu: the program ends
    const status = await untilExit(page);
    const whole = await atEnd;
    for (const d of [partial, whole]) {
      if (!/^grimblewheel-\d{8}-\d{6}\.gwrec$/.test(d.suggestedFilename()))
        throw new Error(`the download is called ${d.suggestedFilename()}`);
    }
    const pageTrace = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64');

    // The native headless host replays each download; the data are the same files.
    const replay = async (download, name) => {
      const file = join(work, `${name}.gwrec`);
      await download.saveAs(file);
      const trace = join(work, `${name}.jsonl`);
      const run = spawnSync(nativeExe, ['--headless', '--data', nativeData, '--replay', file,
        '--trace', trace], { encoding: 'utf8' });
      return { status: run.status, stderr: run.stderr, trace: readFileSync(trace) };
    };
    const full = await replay(whole, 'whole');
    if (full.status !== status || full.stderr !== '')
      throw new Error(`the replay ended with status ${full.status} (the page: ${status}): ${full.stderr}`);
    if (!pageTrace.toString().includes('"frame"')) throw new Error('the page traced no frame');
    if (!full.trace.equals(pageTrace)) throw new Error("the replay's trace differs from the page's");

    // The copy taken during the game replays up to where it was taken.
    const cut = await replay(partial, 'partial');
    if (cut.status !== 0 || !/the recording was cut off \d+(\.\d+)? ms into the run/.test(cut.stderr))
      throw new Error(`the partial recording: status ${cut.status}: ${cut.stderr}`);
    const lines = (b) => b.toString().split('\n').filter((l) => l);
    const cutLines = lines(cut.trace).slice(0, -1);  // the last says where the replay ended
    const pageLines = lines(pageTrace);
    const framesIn = (ls) => ls.filter((l) => l.includes('"frame"')).length;
    // Two seconds of driving are some 40 frames of the game.
    if (framesIn(cutLines) < 30 || framesIn(cutLines) >= framesIn(pageLines) ||
        cutLines.some((l, i) => l !== pageLines[i]))
      throw new Error(`the partial replay is not the start of the game (${framesIn(cutLines)} of ` +
        `${framesIn(pageLines)} frames)`);
  },

  async 'a saved highscore is still there after a reload'(context) {
    // A table that the scripted game's few kills beat.
    const low = Buffer.from('Anna\r\nBob\r\nCat\r\nDan\r\n 50 \r\n 40 \r\n 30 \r\n 0 \r\n', 'latin1');
    const lowData = join(work, 'low-data');
    cpSync(nativeData, lowData, { recursive: true });
    writeFileSync(join(lowData, 'HIGHSCOR.dat'), low);
    const script = readFileSync(join(scriptsDir, 'screens_highscore_game.txt'), 'utf8');
    const nativeGame = runNative('highscore', script, { data: lowData });
    const before = runNative('highscore-before', toHighscores, { data: lowData });
    const after = runNative('highscore-after', toHighscores, { data: join(nativeGame, 'data') });
    if (!differingPixels(shotRgb(join(before, 'table.png')), shotRgb(join(after, 'table.png'))))
      throw new Error('the game left the table as it was: nothing to look for');

    const seeding = await openPage(context);
    await untilTitle(seeding);
    await seeding.evaluate((b) => window.grimble.storeSavedFile('HIGHSCOR.dat', b), low.toString('base64'));
    await seeding.close();
    // The game played in the page's virtual time, its table saved to the storage ...
    const game = await openPage(context, '?headless&test&storage&script=scripts/screens_highscore_game.txt');
    if ((await untilExit(game)) !== 0) throw new Error(game.messages.join('\n'));
    const stored = await game.evaluate(() => localStorage.getItem('grimblewheel:saved:HIGHSCOR.dat'));
    const saved = Buffer.from(JSON.parse(stored).base64, 'base64');
    if (!saved.equals(readFileSync(join(nativeGame, 'data', 'HIGHSCOR.dat'))))
      throw new Error(`the stored table ${JSON.stringify(saved.toString('latin1'))} is not the native one`);
    await game.close();
    // ... and the page in real time, reloaded, shows it.
    const page = await openPage(context);
    await untilTitle(page);
    await page.reload();
    await untilTitle(page);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    await untilPicture(page, join(after, 'table.png'), 'the highscore table');
  },

  async 'a damaged stored table gives the shipped one and a console message'(context) {
    const native = runNative('shipped-table', toHighscores);
    const first = await openPage(context);
    await untilTitle(first);
    await first.evaluate(() => localStorage.setItem('grimblewheel:saved:HIGHSCOR.dat',
      '{"size":57,"crc32":1,"base64":"AAAA"}'));
    await first.close();
    const page = await openPage(context);
    await untilTitle(page);
    const message = page.messages.find((m) => m.startsWith('error:') && m.includes('HIGHSCOR.dat'));
    if (!message) throw new Error(`no console message: ${page.messages.join('\n')}`);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    await untilPicture(page, join(native, 'table.png'), 'the shipped table');
    const kept = await page.evaluate(() => localStorage.getItem('grimblewheel:damaged:HIGHSCOR.dat'));
    if (!kept || !kept.includes('AAAA')) throw new Error('the damaged copy was not kept');
  },
};

let failed = 0;
for (const [name, test] of Object.entries(tests)) {
  const context = await session.browser.newContext({ viewport: { width: 960, height: 720 } });
  const began = Date.now();
  try {
    await test(context);
    console.log(`ok    ${name} (${Date.now() - began} ms)`);
  } catch (e) {
    ++failed;
    console.log(`FAIL  ${name}: ${e.message}`);
  }
  await context.close();
}
await session.close();
rmSync(work, { recursive: true, force: true });
console.log(failed ? `${failed} of ${Object.keys(tests).length} browser tests failed` :
  `all ${Object.keys(tests).length} browser tests passed`);
process.exit(failed ? 1 : 0);
