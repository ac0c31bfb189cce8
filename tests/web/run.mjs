// The browser version's tests: the page in headless Chromium against the
// native headless host, shot for shot.
//   node tests/web/run.mjs WEB_DIR NATIVE_GRIMBLEWHEEL NATIVE_DATA_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import { cpSync, existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { after, test } from 'node:test';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { start } from './browser.mjs';
import { serve } from '../../web/serve.mjs';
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

const session = await start(webDir, { '/scripts/': scriptsDir, '/work/': work });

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

// A raw HTTP request, as a client that does not check what it sends would
// make it; returns the status line.
function rawRequest(url, path) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), hostname, () =>
      socket.write(`GET ${path} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`));
    let answer = '';
    socket.on('data', (d) => { answer += d; });
    socket.on('end', () => resolve(answer.split('\r\n')[0]));
    socket.on('error', reject);
    socket.setTimeout(5000, () => { socket.destroy(); reject(new Error(`${path}: no answer`)); });
  });
}

function traceLines(buffer) {
  return buffer.toString().split('\n').filter((l) => l).map((l) => JSON.parse(l));
}

// A phone: touch only, no keyboard used.
const phone = (width, height) => ({ viewport: { width, height }, hasTouch: true, isMobile: true,
  deviceScaleFactor: 2 });

// A stand-in for the browser's controllers: window.pads[i] is what
// navigator.getGamepads() reports for controller i.
function standInPads() {
  window.pads = [null, null, null, null];
  const button = () => ({ pressed: false, value: 0 });
  window.plugPad = (i) => {
    window.pads[i] = { index: i, connected: true, mapping: 'standard', axes: [0, 0, 0, 0],
      buttons: Array.from({ length: 17 }, button) };
    window.dispatchEvent(new Event('gamepadconnected'));  // as the browser says it
  };
  window.padButton = (i, b, down) => {
    window.pads[i].buttons[b] = { pressed: down, value: down ? 1 : 0 };
  };
  navigator.getGamepads = () => window.pads.map((p) => (p ? { ...p, buttons: p.buttons.map((b) => ({ ...b })) } : null));
}

// The native script that goes from the title into a game, to "Are you
// sure?" and back to the menu, as the keys, the touch controls and the
// controller all do.
const intoGameAndOut = '500 tap UP\n+250 tap UP\n+250 tap UP\n+250 tap UP\n+250 shot cursor.png\n' +
  '+1 tap ENTER\n+1500 shot game.png\n+100 tap ESC\n+500 shot sure.png\n+100 tap Y\n+1000 shot menu.png\n';

// From the title (the menu opens on Quit) to the highscore table.
const toHighscores = '100 tap UP\n+200 tap UP\n+200 tap ENTER\n+1500 shot table.png\n';

// A table whose last score is below 0: a game quit at once enters it.
const belowZeroTable = Buffer.from('Ann\r\nBob\r\nCid\r\nDot\r\n 3 \r\n 2 \r\n 1 \r\n-1 \r\n', 'latin1');

// Puts a highscore table into the storage of the context's page.
async function storeTable(context, table) {
  const seeding = await openPage(context);
  await untilTitle(seeding);
  await seeding.evaluate((b) => window.grimble.storeSavedFile('HIGHSCOR.dat', b), table.toString('base64'));
  await seeding.close();
}

// The stored table once its fourth row is `name`, as latin1 text.
async function untilStoredName(page, name) {
  const stored = () => page.evaluate(() => {
    const entry = localStorage.getItem('grimblewheel:saved:HIGHSCOR.dat');
    return entry && atob(JSON.parse(entry).base64);
  });
  const expected = `Ann\r\nBob\r\nCid\r\n${name}\r\n`;
  const until = Date.now() + 5000;
  while (!(await stored()).startsWith(expected) && Date.now() < until) await page.waitForTimeout(200);
  const table = await stored();
  if (!table.startsWith(expected)) throw new Error(`the stored table is ${JSON.stringify(table)}`);
  return table;
}

// ---- The tests -------------------------------------------------------------------

const tests = {
  async 'the page loads and shows the title picture'({ context }) {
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

  async 'a headless run in the page gives the native shots and trace'({ context }) {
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

  async 'keys through the browser go from the title into a game and back with Esc, Y'({ context }) {
    const native = runNative('keys', '500 tap UP\n+250 tap UP\n+250 tap UP\n+250 tap UP\n' +
      '+250 tap ENTER\n+1500 shot game.png\n+100 tap ESC\n+500 shot sure.png\n+100 tap Y\n' +
      '+1000 shot menu.png\n');
    const page = await openPage(context);
    await untilTitle(page);
    await page.waitForTimeout(400);
    if ((await page.evaluate(() => window.grimble.sound().state)) !== 'none')
      throw new Error('the page made a sound before any key');
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    // The first key started the sound, and the speaker fed it; the game
    // is silent, so it sleeps a second later.
    await page.waitForFunction(() => window.grimble.sound().samplesPulled > 0 &&
      window.grimble.sound().soundSleeps > 0, null, { timeout: 5000 });
    const path = await page.evaluate(() => window.grimble.soundPath);
    if (path !== 'AudioWorklet') throw new Error(`the sound goes through ${path}`);
    await untilPicture(page, join(native, 'game.png'), 'the game');
    await press(page, 'Escape');
    await untilPicture(page, join(native, 'sure.png'), '"Are you sure?"');
    await press(page, 'KeyY');
    await untilPicture(page, join(native, 'menu.png'), 'the menu after the game');
    const scrolled = await page.evaluate(() => [scrollX, scrollY, document.activeElement.tagName]);
    if (scrolled[0] || scrolled[1] || scrolled[2] !== 'BODY')
      throw new Error(`the page moved: scroll ${scrolled[0]},${scrolled[1]}, focus ${scrolled[2]}`);
  },

  async 'the sound sleeps a second after the last tone and wakes for the next'({ context }) {
    const page = await openPage(context, '?script=scripts/sound_wakes.txt&trace');
    await page.waitForFunction(() => window.grimble.running);
    await page.mouse.click(5, 5);  // lets the page sound; not a key
    const sound = () => page.evaluate(() => window.grimble.sound());
    await page.waitForFunction(() => window.grimble.sound().soundSleeps === 1, null, { timeout: 5000 });
    const asleep = await sound();
    await page.waitForTimeout(500);
    const stillAsleep = await sound();
    if (asleep.state !== 'suspended' || stillAsleep.samplesPulled !== asleep.samplesPulled || asleep.soundWakes)
      throw new Error(`asleep: ${JSON.stringify([asleep, stillAsleep])}`);
    // The kill's tone, some 4.8 s in, wakes it; a second after, it sleeps again.
    await page.waitForFunction(() => window.grimble.sound().soundWakes === 1, null, { timeout: 10000 });
    await page.waitForTimeout(200);
    const awake = await sound();
    if (awake.state !== 'running' || awake.samplesPulled <= asleep.samplesPulled)
      throw new Error(`awake: ${JSON.stringify(awake)}`);
    await untilExit(page);
    if ((await sound()).soundSleeps !== 2) throw new Error(`after: ${JSON.stringify(await sound())}`);
    const trace = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64').toString();
    if (!trace.includes('"sound":')) throw new Error('the game played no tone');
  },

  async 'a game recorded in the page replays on the native host to the same trace'({ context }) {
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
    if (cut.status !== 0 || !/the recording was cut off \d+\.\d s into the run/.test(cut.stderr))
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

  async 'a saved highscore is still there after a reload'({ context }) {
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

  async 'a damaged stored table gives the shipped one and a console message'({ context }) {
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

  async 'touch: the named buttons go from the title into a game and out, two fingers at once'({ browser }) {
    const native = runNative('touch', intoGameAndOut);
    for (const [width, height] of [[844, 390], [390, 844]]) {
      const context = await browser.newContext(phone(width, height));
      const page = await openPage(context, '?trace');
      await untilTitle(page);
      // Every control is a button named after its key, beside or below the picture.
      const named = ['Left', 'Right', 'Up', 'Down', 'Enter', 'Esc', 'Y', 'N', 'Period'];
      for (const name of named) {
        const button = page.getByRole('button', { name, exact: true });
        if (!(await button.isVisible())) throw new Error(`${width} x ${height}: no "${name}" button`);
      }
      const picture = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { x: r.x, y: r.y, right: r.right, bottom: r.bottom };
      });
      for (const name of [...named, 'Hide the touch controls', 'Help']) {
        const b = await page.getByRole('button', { name, exact: true }).boundingBox();
        const inside = b.x < picture.right && b.x + b.width > picture.x &&
          b.y < picture.bottom && b.y + b.height > picture.y;
        if (inside) throw new Error(`${width} x ${height}: "${name}" covers the picture`);
      }
      await page.waitForTimeout(300);
      // Taps as short as the browser makes them: the game still sees each.
      const tap = async (name) => {
        await page.getByRole('button', { name, exact: true }).tap();
        await page.waitForTimeout(200);
      };
      for (const name of ['Up', 'Up', 'Up', 'Up']) await tap(name);
      await untilPicture(page, join(native, 'cursor.png'), `${width} x ${height}: the menu cursor`);
      await tap('Enter');
      await untilPicture(page, join(native, 'game.png'), `${width} x ${height}: the game`);
      if (width > height) {
        // Two fingers: one steers left, the other accelerates.
        const cdp = await context.newCDPSession(page);
        const centre = async (name) => {
          const b = await page.getByRole('button', { name, exact: true }).boundingBox();
          return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
        };
        const left = { ...(await centre('Left')), id: 1 };
        const up = { ...(await centre('Up')), id: 2 };
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [left] });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [left, up] });
        const heldBoth = await page.evaluate(() =>
          document.querySelectorAll('#touch button.down').length);
        // Short of the half turn that would take the car up over the hero.
        await page.waitForTimeout(400);
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
        await page.waitForTimeout(300);
        if (heldBoth !== 2) throw new Error(`two fingers hold ${heldBoth} buttons`);
        await page.waitForTimeout(1500);
        // The trace as far as it is written: the car turned while it moved.
        const written = Buffer.from(await page.evaluate(() =>
          window.grimble.fileBase64('trace.jsonl')), 'base64').toString();
        const frames = written.slice(0, written.lastIndexOf('\n') + 1).split('\n')
          .filter((l) => l).map((l) => JSON.parse(l)).filter((f) => 'frame' in f);
        const start = frames[0];
        const turningAndMoving = frames.some((f) => f.carHeading !== start.carHeading &&
          (f.carVelX !== 0 || f.carVelY !== 0));
        if (!start || !turningAndMoving)
          throw new Error(`the car did not turn while it moved (${frames.length} frames)`);
      }
      await tap('Esc');
      await page.waitForFunction(() => true);
      if (width < height) {
        await untilPicture(page, join(native, 'sure.png'), `${width} x ${height}: "Are you sure?"`);
        await tap('Y');
      } else {
        // The car has moved, so the question's picture is not the native one:
        // Y is tapped again until the question has taken it (Y alone does
        // nothing in a game), however long the question takes to come.
        for (let i = 0; ; ++i) {
          await tap('Y');
          try {
            await untilPicture(page, join(native, 'menu.png'), 'the menu', 1000);
            break;
          } catch (e) {
            if (i === 9) throw e;
          }
        }
      }
      await untilPicture(page, join(native, 'menu.png'), `${width} x ${height}: the menu after the game`);
      await context.close();
    }
  },

  async 'touch: a name typed with the phone\'s keyboard and spelt with the arrows replays natively'({ browser }) {
    const context = await browser.newContext(phone(390, 844));
    await storeTable(context, belowZeroTable);
    const page = await openPage(context, '?record');
    await untilTitle(page);
    await page.waitForTimeout(300);
    const tap = async (name) => {
      await page.getByRole('button', { name, exact: true }).tap();
      await page.waitForTimeout(200);
    };
    // Options: "save highscore" on, exit menu; Play; Esc, Y.
    for (const name of ['Up', 'Enter', 'Up', 'Up', 'Enter', 'Down', 'Down', 'Enter',
      'Up', 'Up', 'Up', 'Up', 'Enter']) await tap(name);
    await page.waitForTimeout(1000);
    if (await page.locator('#typing').isVisible()) throw new Error('the name field shows in a game');
    await tap('Esc');
    await page.waitForTimeout(300);
    await tap('Y');
    const field = page.getByRole('textbox', { name: 'Your name' });
    await field.waitFor({ state: 'visible', timeout: 5000 });
    // The phone's keyboard: text as it inserts it, a mistake taken back, a
    // comma the name entry refuses; then one letter spelt with the arrows.
    await field.tap();
    await page.keyboard.insertText('AN,X');
    await field.press('Backspace');
    await page.keyboard.insertText('N');
    await page.waitForTimeout(200);
    await tap('Spell with the arrows');  // tapped: it stays on
    await tap('Up');                     // the wheel's first letter
    await tap('Spell with the arrows');
    await field.press('Enter');
    await page.waitForTimeout(300);
    await field.press('Enter');  // the one more key the screen waits for
    await page.locator('#typing').waitFor({ state: 'hidden', timeout: 5000 });
    const table = await untilStoredName(page, 'ANNA');
    // The table leaves by itself; Esc in the menu ends the program.
    await page.waitForTimeout(8000);
    const download = page.waitForEvent('download');
    await tap('Esc');
    if ((await untilExit(page)) !== 0) throw new Error(page.messages.join('\n'));
    const file = join(work, 'touch-name.gwrec');
    await (await download).saveAs(file);
    const saves = join(work, 'touch-name-saves');
    const run = spawnSync(nativeExe, ['--headless', '--data', nativeData, '--replay', file,
      '--saves', saves], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`the native replay: ${run.status} ${run.stderr}`);
    const native = readFileSync(join(saves, 'HIGHSCOR.dat'), 'latin1');
    if (native !== table) throw new Error(`the native replay saved ${JSON.stringify(native)}`);
    await context.close();
  },

  async 'touch controls do not show without a touch screen, and can be hidden'({ browser }) {
    const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
    const page = await openPage(context);
    await untilTitle(page);
    if (await page.getByRole('button', { name: 'Left', exact: true }).isVisible())
      throw new Error('touch controls without a touch screen');
    // The key help is one click away, outside the picture.
    await page.getByRole('button', { name: 'Help' }).click();
    const help = await page.locator('#help').textContent();
    for (const key of ['F11', 'F12', 'Esc', 'Touch', 'Controller', 'Quit', 'save highscore', 'exit menu'])
      if (!help.includes(key)) throw new Error(`the help says nothing of ${key}`);
    await context.close();
    const touch = await browser.newContext(phone(844, 390));
    const tablet = await openPage(touch);
    await untilTitle(tablet);
    await tablet.getByRole('button', { name: 'Hide the touch controls' }).tap();
    await tablet.reload();
    await untilTitle(tablet);
    if (await tablet.getByRole('button', { name: 'Left', exact: true }).isVisible())
      throw new Error('the hidden touch controls came back after a reload');
    await touch.close();
  },

  async 'nothing covers anything: controls apart, off the score lines, 44 px, the help from its top'({ browser }) {
    const sizes = [[390, 844], [844, 390], [820, 1180], [1180, 820], [1280, 800]];
    for (const board of [false, true]) {
      for (const touch of [true, false]) {
        for (const [width, height] of sizes) {
          const what = `${width} x ${height}${touch ? ', touch' : ''}${board ? ", the board's page" : ''}`;
          const context = await browser.newContext(touch ? phone(width, height) : { viewport: { width, height } });
          // A board answers its table: the page shows the world table's button.
          if (board) await context.route(/\/api\/v1\/table\?/, (r) => r.fulfill({ json: { entries: [] } }));
          const page = await openPage(context);
          await untilTitle(page);
          if (board) await page.locator('#world-open').waitFor({ timeout: 5000 });
          const { score, controls } = await page.evaluate(() => {
            const r = document.getElementById('screen').getBoundingClientRect();
            // Kills, Speed and Mine: the picture's top left 112 x 32 of its 320 x 200.
            const score = { x: r.x, y: r.y, right: r.x + (r.width * 112) / 320, bottom: r.y + (r.height * 32) / 200 };
            const controls = [...document.querySelectorAll('button, input, select, a')].filter((e) => {
              const b = e.getBoundingClientRect();
              return !e.closest('dialog') && b.width > 0 && b.height > 0;
            }).map((e) => {
              const b = e.getBoundingClientRect();
              return { name: e.getAttribute('aria-label') || e.textContent.trim() || e.id,
                x: b.x, y: b.y, right: b.right, bottom: b.bottom };
            });
            return { score, controls };
          });
          const overlap = (a, b) => a.x < b.right - 0.5 && b.x < a.right - 0.5 && a.y < b.bottom - 0.5 && b.y < a.bottom - 0.5;
          const expected = (touch ? 12 : 2) + (board ? 2 : 0);  // with the download button
          if (controls.length !== expected)
            throw new Error(`${what}: ${controls.length} controls, not ${expected}: ${controls.map((c) => c.name)}`);
          for (const [i, c] of controls.entries()) {
            if (c.right - c.x < 43.5 || c.bottom - c.y < 43.5)
              throw new Error(`${what}: "${c.name}" is ${c.right - c.x} x ${c.bottom - c.y}`);
            if (c.x < 0 || c.y < 0 || c.right > width || c.bottom > height)
              throw new Error(`${what}: "${c.name}" lies outside the window`);
            if (overlap(c, score)) throw new Error(`${what}: "${c.name}" covers the score lines`);
            for (const d of controls.slice(i + 1))
              if (overlap(c, d)) throw new Error(`${what}: "${c.name}" and "${d.name}" overlap`);
          }
          if (touch && !board) {
            await page.getByRole('button', { name: 'Help' }).tap();
            const help = await page.evaluate(() => {
              const dialog = document.getElementById('help');
              const first = dialog.querySelector('h2');
              return { scrolled: dialog.scrollTop, first: first.textContent,
                seen: first.getBoundingClientRect().top >= dialog.getBoundingClientRect().top };
            });
            if (help.scrolled || !help.seen || help.first !== 'Keys')
              throw new Error(`${what}: the help opens at ${JSON.stringify(help)}`);
          }
          await context.close();
        }
      }
    }
  },

  async 'port keys: F12 downloads the picture, F11 and Alt+Enter fullscreen, F9 the notice'({ context }) {
    const page = await openPage(context);
    await untilTitle(page);
    await page.waitForTimeout(300);
    const shown = await canvasRgb(page);
    const cases = [
      ['F12', async () => {
        const download = page.waitForEvent('download', { timeout: 5000 });
        await press(page, 'F12');
        const d = await download;
        if (!/^grimblewheel-\d{8}-\d{6}\.png$/.test(d.suggestedFilename()))
          throw new Error(`the screenshot is called ${d.suggestedFilename()}`);
        const file = join(work, 'screenshot.png');
        await d.saveAs(file);
        const png = readPng(readFileSync(file));
        if (png.width !== 320 || png.height !== 200) throw new Error(`a ${png.width} x ${png.height} screenshot`);
        if (differingPixels(png.rgb, shown)) throw new Error('the screenshot is not the picture shown');
      }],
      ['F11', async () => {
        await press(page, 'F11');
        await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 3000 });
        await press(page, 'F11');
        await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 3000 });
      }],
      ['Alt+Enter', async () => {
        const altEnter = async () => {
          await page.keyboard.down('Alt');
          await press(page, 'Enter');
          await page.keyboard.up('Alt');
        };
        await altEnter();
        await page.waitForFunction(() => document.fullscreenElement !== null, null, { timeout: 3000 });
        await altEnter();
        await page.waitForFunction(() => document.fullscreenElement === null, null, { timeout: 3000 });
      }],
      ['F9', async () => {
        await press(page, 'F9');
        const notice = page.locator('#notice');
        await notice.waitFor({ state: 'visible', timeout: 3000 });
        if ((await notice.textContent()) !== 'VOLUME 90%') throw new Error(`the notice says ${await notice.textContent()}`);
        const kept = await page.evaluate(() => JSON.parse(localStorage.getItem('grimblewheel:settings')).sound.volume);
        if (kept !== 90) throw new Error(`the volume kept is ${kept}`);
        await notice.waitFor({ state: 'hidden', timeout: 4000 });
      }],
    ];
    for (const [key, check] of cases) {
      try {
        await check();
      } catch (e) {
        throw new Error(`${key}: ${e.message}`);
      }
    }
    // The game saw none of them: the title is as it was.
    if (differingPixels(await canvasRgb(page), shown)) throw new Error('a port key reached the game');
  },

  async 'a controller drives as the window maps it: the first used, plugged in late'({ context }) {
    const native = runNative('pad', intoGameAndOut);
    await context.addInitScript(standInPads);
    const page = await openPage(context);
    await untilTitle(page);
    await page.waitForTimeout(300);
    // Plugged in after the start: two controllers, the second used first.
    await page.evaluate(() => { window.plugPad(0); window.plugPad(1); });
    const tap = async (pad, button) => {
      await page.evaluate(([p, b]) => window.padButton(p, b, true), [pad, button]);
      await page.waitForTimeout(100);
      await page.evaluate(([p, b]) => window.padButton(p, b, false), [pad, button]);
      await page.waitForTimeout(150);
    };
    const [dpadUp, a, b, y] = [12, 0, 1, 3];
    for (let i = 0; i < 4; ++i) await tap(1, dpadUp);
    await tap(0, a);  // not the driver: nothing happens
    await page.waitForTimeout(300);
    await untilPicture(page, join(native, 'cursor.png'), 'the menu cursor');
    await tap(1, a);
    await untilPicture(page, join(native, 'game.png'), 'the game');
    await tap(1, b);
    await untilPicture(page, join(native, 'sure.png'), '"Are you sure?"');
    // Unplugged, the other one takes over.
    await page.evaluate(() => { window.pads[1] = null; });
    await page.waitForTimeout(200);
    await tap(0, y);
    await untilPicture(page, join(native, 'menu.png'), 'the menu after the game');

    // The settings' mapping and dead zone, as the window's file names them:
    // B sends Enter, the stick inside its dead zone sends nothing.
    const remapped = await context.browser().newContext({ viewport: { width: 960, height: 720 } });
    await remapped.addInitScript(standInPads);
    await remapped.addInitScript(() => localStorage.setItem('grimblewheel:settings',
      JSON.stringify({ controller: { b: 'ENTER', a: 'none', 'dead-zone': 50 } })));
    const other = await openPage(remapped);
    await untilTitle(other);
    await other.evaluate(() => window.plugPad(0));
    const stick = async (y) => {
      await other.evaluate((v) => { window.pads[0].axes[1] = v; }, y);
      await other.waitForTimeout(100);
      await other.evaluate(() => { window.pads[0].axes[1] = 0; });
      await other.waitForTimeout(150);
    };
    await stick(-0.4);  // inside the dead zone
    for (let i = 0; i < 4; ++i) await stick(-0.9);
    const button = async (b) => {
      await other.evaluate((n) => window.padButton(0, n, true), b);
      await other.waitForTimeout(100);
      await other.evaluate((n) => window.padButton(0, n, false), b);
      await other.waitForTimeout(150);
    };
    await button(a);  // sends nothing now
    await untilPicture(other, join(native, 'cursor.png'), 'the menu cursor by the stick');
    await button(b);
    await untilPicture(other, join(native, 'game.png'), 'the game by the remapped B');
    await remapped.close();
  },

  async 'a controller answers N with its right trigger and spells a name with its left'({ context }) {
    await context.addInitScript(standInPads);
    await storeTable(context, belowZeroTable);
    const page = await openPage(context, '?trace');
    await untilTitle(page);
    await page.waitForTimeout(300);
    await page.evaluate(() => window.plugPad(0));
    const [a, b, y, leftTrigger, rightTrigger, up, down, right] = [0, 1, 3, 6, 7, 12, 13, 15];
    const hold = (button, down) => page.evaluate(([n, d]) => window.padButton(0, n, d), [button, down]);
    const tap = async (button) => {
      await hold(button, true);
      await page.waitForTimeout(100);
      await hold(button, false);
      await page.waitForTimeout(150);
    };
    const frames = async () => Buffer.from(await page.evaluate(() =>
      window.grimble.fileBase64('trace.jsonl')), 'base64').toString().split('\n')
      .filter((l) => l.includes('"frame"')).length;
    // Options: "save highscore" on, exit menu; Play.
    for (const button of [up, a, up, up, a, down, down, a, up, up, up, up, a]) await tap(button);
    await page.waitForTimeout(1000);
    await tap(b);  // "Are you sure?(Y/N)": the game stands still ...
    // Stood still: no frame in half a second (a game in play has 35), seen
    // within ten seconds of the question.
    let asking = await frames();
    for (const until = Date.now() + 10000; Date.now() < until;) {
      await page.waitForTimeout(500);
      const now = await frames();
      if (now === asking) break;
      asking = now;
    }
    await page.waitForTimeout(500);
    if ((await frames()) !== asking) throw new Error('the game did not stop for the question');
    await tap(rightTrigger);  // ... and N plays on
    for (const until = Date.now() + 10000; (await frames()) <= asking && Date.now() < until;)
      await page.waitForTimeout(100);
    if ((await frames()) <= asking) throw new Error('the right trigger did not answer N');
    await tap(b);
    await page.waitForTimeout(500);
    await tap(y);
    await page.waitForTimeout(1000);
    // The left trigger held: up shows A, right keeps it, up twice turns the next to B.
    await hold(leftTrigger, true);
    for (const button of [up, right, up, up]) await tap(button);
    await hold(leftTrigger, false);
    await page.waitForTimeout(150);
    await tap(a);
    await page.waitForTimeout(300);
    await tap(a);  // the one more key
    await untilStoredName(page, 'AB');
  },

  async 'the page listens for a controller only while no key is held nor came for two seconds'({ context }) {
    const page = await openPage(context);
    await untilTitle(page);
    const cdp = await context.newCDPSession(page);
    const listening = async () => {
      const { result } = await cdp.send('Runtime.evaluate', { expression: 'window' });
      const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
      return listeners.some((l) => l.type === 'gamepadconnected');
    };
    const seen = [await listening()];
    await page.keyboard.down('ArrowLeft');  // held: no events come while it is
    await page.waitForTimeout(2500);
    seen.push(await listening());
    await page.keyboard.up('ArrowLeft');
    await page.waitForTimeout(1000);
    seen.push(await listening());
    await page.waitForTimeout(1500);
    seen.push(await listening());
    if (seen.join() !== 'true,false,false,true') throw new Error(`listening: ${seen.join()}`);
  },

  async 'offline after one visit, and a new build replaces the cached one'({ browser }) {
    const site = join(work, 'site');
    cpSync(webDir, site, { recursive: true });
    const server = await serve(site, 0, true);
    const url = `http://127.0.0.1:${server.address().port}/`;
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(url);
      await untilTitle(page);
      await page.evaluate(() => navigator.serviceWorker.ready);
      await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 10000 });
      await context.setOffline(true);
      await page.reload();
      await untilTitle(page);
      if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null)))
        throw new Error('the offline page is not the cached one');
      await context.setOffline(false);
      // A new build: another page and another version.
      writeFileSync(join(site, 'index.html'), readFileSync(join(site, 'index.html'), 'utf8')
        .replace('<title>', '<meta name="build" content="next"><title>'));
      writeFileSync(join(site, 'sw.js'), readFileSync(join(site, 'sw.js'), 'utf8')
        .replace(/const VERSION = '[^']*'/, "const VERSION = 'next'"));
      const until = Date.now() + 15000;
      for (;;) {
        await page.reload();
        await untilTitle(page);
        const state = await page.evaluate(async () => ({
          next: document.querySelector('meta[name=build]') !== null,
          caches: (await caches.keys()).filter((k) => k.startsWith('grimblewheel-')),
        }));
        if (state.next && state.caches.join() === 'grimblewheel-next') break;
        if (Date.now() > until) throw new Error(`after the new build: ${JSON.stringify(state)}`);
        await page.waitForTimeout(500);
      }
      await context.setOffline(true);
      await page.reload();
      await untilTitle(page);
      if (!(await page.evaluate(() => document.querySelector('meta[name=build]') !== null)))
        throw new Error('offline, the old build came back');
    } finally {
      await context.close();
      server.close();
    }
  },

  async 'a native recording replayed with ?replay= gives the native replay\'s trace'({ context }) {
    const dir = runNative('replay-link', '500 tap UP\n+250 tap UP\n+250 tap UP\n+250 tap UP\n' +
      '+250 tap ENTER\n+1000 down UP\n+0 down LEFT\n+600 up LEFT\n+0 up UP\n+300 tap ESC\n' +
      '+300 tap Y\n+600 tap ESC\n', { args: ['--record', 'game.gwrec'] });
    const run = spawnSync(nativeExe, ['--headless', '--data', join(dir, 'data'), '--replay',
      join(dir, 'game.gwrec'), '--trace', join(dir, 'replay.jsonl')], { encoding: 'utf8' });
    if (run.status !== 0) throw new Error(`the native replay: ${run.status} ${run.stderr}`);
    const page = await openPage(context, '?trace&replay=work/replay-link/game.gwrec');
    const status = await untilExit(page, 30000);
    if (status !== 0) throw new Error(`exit status ${status}: ${page.messages.join('\n')}`);
    const trace = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64');
    if (!trace.equals(readFileSync(join(dir, 'replay.jsonl'))))
      throw new Error("the page's replay trace differs from the native replay's");
    if (await page.evaluate(() => Object.keys(localStorage).some((k) => k.startsWith('grimblewheel:saved:'))))
      throw new Error('the replay wrote into the stored table');
    // The same file chosen on the page plays the same.
    const chooser = await openPage(context, '?trace');
    await untilTitle(chooser);
    await chooser.setInputFiles('#replay-file', join(dir, 'game.gwrec'));
    await chooser.waitForURL(/replay=dropped/);
    if ((await untilExit(chooser, 30000)) !== 0) throw new Error(`the chosen file: ${chooser.messages.join('\n')}`);
    const chosen = Buffer.from(await chooser.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64');
    if (!chosen.equals(readFileSync(join(dir, 'replay.jsonl'))))
      throw new Error("the chosen file's trace differs from the native replay's");
  },

  async 'a recording is checked by its size first, a bad one says why, and Play again plays'({ browser }) {
    const large = Buffer.alloc(3 * 1024 * 1024, 7);
    writeFileSync(join(work, 'large.gwrec'), large);
    const context = await browser.newContext(phone(844, 390));
    // Refused before they are read, and the game goes on.
    const chooser = await openPage(context);
    await untilTitle(chooser);
    for (const [name, buffer, told] of [['empty.gwrec', Buffer.alloc(0), 'empty.gwrec is empty'],
      ['large.gwrec', large, 'larger than any recording']]) {
      await chooser.setInputFiles('#replay-file', { name, mimeType: 'application/octet-stream', buffer });
      await chooser.locator('#message', { hasText: told }).waitFor({ timeout: 5000 });
      if (!(await chooser.evaluate(() => window.grimble.running)) || chooser.url().includes('replay'))
        throw new Error(`${name}: the page did not go on`);
    }
    // One that is no recording plays, stops, and says why on the end page.
    await chooser.setInputFiles('#replay-file', { name: 'notes.gwrec', mimeType: 'text/plain',
      buffer: Buffer.from('just some notes\n') });
    await chooser.waitForURL(/replay=dropped/);
    if ((await untilExit(chooser)) !== 1) throw new Error('the bad recording did not stop');
    const shown = await chooser.locator('#ended').innerText();
    if (!/notes\.gwrec: not a Grimblewheel recording/.test(shown)) throw new Error(`the end page says: ${shown}`);
    await chooser.getByRole('button', { name: 'Play again' }).tap();
    await untilTitle(chooser);
    if (chooser.url().includes('replay')) throw new Error(`Play again opened ${chooser.url()}`);
    // By a link: the bytes as they come (no size declared), or the size declared.
    await context.route('**/declared.gwrec', (r) => r.fulfill({ body: large }));
    for (const path of ['work/large.gwrec', 'declared.gwrec']) {
      const page = await openPage(context, `?replay=${path}`);
      if ((await untilExit(page, 10000)) !== 1) throw new Error(`${path}: not refused`);
      const reason = await page.locator('#ended').innerText();
      if (!reason.includes('larger than any recording')) throw new Error(`${path}: ${reason}`);
      await page.close();
    }
    // A good one shows that it is a replay, and whose, with no touch controls.
    const dir = runNative('replay-note', '3000 tap ESC\n', { args: ['--record', 'mine.gwrec'] });
    const replaying = await openPage(context, `?replay=work/replay-note/mine.gwrec`);
    await replaying.locator('#replay-note', { hasText: 'Replay of mine.gwrec' }).waitFor({ timeout: 5000 });
    if (!(await replaying.evaluate(() => window.grimble.running)) ||
        await replaying.getByRole('button', { name: 'Up', exact: true }).isVisible())
      throw new Error('touch controls in a replay, or no replay running');
    await untilExit(replaying);
    if (!existsSync(join(dir, 'mine.gwrec'))) throw new Error('no native recording');
    await context.close();
  },

  async 'a hidden tab stands still: the run time and the time of day stop, the sound is held'({ context }) {
    await context.addInitScript(() => {
      window.hide = (hidden) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (hidden ? 'hidden' : 'visible') });
        document.dispatchEvent(new Event('visibilitychange'));
      };
    });
    const page = await openPage(context, '?trace');
    await untilTitle(page);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    await page.waitForTimeout(1000);
    await page.keyboard.down('ArrowUp');  // held as the tab hides: let go by the pause
    await page.waitForTimeout(300);
    await page.evaluate(() => window.hide(true));
    await page.waitForTimeout(200);
    const held = await page.evaluate(() => window.grimble.sound());
    await page.waitForTimeout(2000);
    const stillHeld = await page.evaluate(() => window.grimble.sound());
    await page.evaluate(() => window.hide(false));
    await page.keyboard.up('ArrowUp');
    await page.waitForTimeout(1000);
    if (held.state !== 'suspended' || stillHeld.samplesPulled !== held.samplesPulled)
      throw new Error(`the sound went on: ${JSON.stringify([held, stillHeld])}`);
    const written = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64').toString();
    const frames = written.slice(0, written.lastIndexOf('\n') + 1).split('\n').filter((l) => l)
      .map((l) => JSON.parse(l)).filter((f) => 'frame' in f);
    let gap = 0, clockGap = 0;
    for (let i = 1; i < frames.length; ++i) {
      gap = Math.max(gap, frames[i].t - frames[i - 1].t);
      clockGap = Math.max(clockGap, frames[i].clock - frames[i - 1].clock);
    }
    // Two seconds hidden; the game's frames come some 18 times a second.
    if (frames.length < 30 || gap > 500 || clockGap > 0.5)
      throw new Error(`${frames.length} frames, the longest step ${gap} ms, the clock's ${clockGap} s`);
  },

  async 'in play the page wakes about once a picture, and the game still sees each retrace'({ context }) {
    const page = await openPage(context, '?trace');
    await untilTitle(page);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    await page.keyboard.down('ArrowLeft');  // the car turns on the spot
    await page.waitForTimeout(1000);
    const [fromMs, fromYields] = await page.evaluate(() => [performance.now(), window.grimble.yields]);
    await page.waitForTimeout(3000);
    const [toMs, toYields] = await page.evaluate(() => [performance.now(), window.grimble.yields]);
    const wakes = (toYields - fromYields) / ((toMs - fromMs) / 1000);
    // A picture a timer tick (18.2 a second), each woken for once: its
    // retrace is not waited for.
    if (wakes > 25) throw new Error(`${wakes.toFixed(1)} wake-ups a second`);
    // A frame ends at the retrace it waited for: the run time is a refresh's
    // start, to the nanosecond, however the page slept. (A key's event wakes
    // the game at once, so the frames of the first second are left out.)
    const written = Buffer.from(await page.evaluate(() => window.grimble.fileBase64('trace.jsonl')), 'base64').toString();
    await page.keyboard.up('ArrowLeft');
    let frames = written.slice(0, written.lastIndexOf('\n') + 1).split('\n').filter((l) => l)
      .map((l) => JSON.parse(l)).filter((f) => 'frame' in f);
    frames = frames.filter((f) => f.t > frames[0].t + 1000);
    const periodMs = 1e6 / 70086;  // 70.086 Hz
    const off = frames.filter((f) => Math.abs(f.t - Math.round(f.t / periodMs) * periodMs) > 1e-5);
    if (frames.length < 40 || off.length)
      throw new Error(`${frames.length} frames, ${off.length} off a retrace: ${JSON.stringify(off.slice(0, 3))}`);
  },

  async 'with WebGL the picture is the window\'s at the same size, pixel for pixel'({ browser }) {
    // The window's own scaler, built with the tests beside the native game.
    const scaler = join(dirname(nativeExe), 'tests', 'grimble_scale_picture');
    if (!existsSync(scaler)) throw new Error(`${scaler} is not built`);
    // Rows blended (960 of 1000), columns blended (800 of 960), both.
    for (const [width, height] of [[1280, 960], [800, 600], [1100, 825]]) {
      const context = await browser.newContext({ viewport: { width, height } });
      const page = await openPage(context, '?webgl');
      await untilTitle(page);
      if (await page.evaluate(() => document.getElementById('screen').width) !== width)
        throw new Error(`${width} x ${height}: the picture is not drawn by WebGL`);
      await page.addStyleTag({ content: 'body > :not(#screen) { visibility: hidden !important; }' });  // the ? button
      // The title's figures walk: a shot between two equal readings of the
      // picture shows that picture.
      let picture, shot;
      for (let tries = 0; ; ++tries) {
        const before = await canvasRgb(page);
        shot = readPng(await page.screenshot()).rgb;
        picture = await canvasRgb(page);
        if (before.equals(picture)) break;
        if (tries === 20) throw new Error('the picture never stood still');
      }
      const expected = execFileSync(scaler, [String(width), String(height)],
        { input: picture, maxBuffer: width * height * 3 + 1 });
      if (shot.length !== expected.length) throw new Error(`${width} x ${height}: sizes differ`);
      const differ = differingPixels(shot, expected);
      if (differ) throw new Error(`${width} x ${height}: ${differ} pixels differ from the window's`);
      await context.close();
    }
  },

  async 'the end page lies inside the viewport and offers to play again'({ browser }) {
    for (const [width, height] of [[1280, 960], [390, 844]]) {
      const context = await browser.newContext({ viewport: { width, height } });
      const page = await openPage(context);
      await untilTitle(page);
      await page.waitForTimeout(300);
      await press(page, 'Escape');  // in the title menu: the program ends
      await untilExit(page);
      const boxes = await page.evaluate(() => ['#ended h1', '#again'].map((q) => {
        const r = document.querySelector(q).getBoundingClientRect();
        return { q, x: r.x, y: r.y, right: r.right, bottom: r.bottom, w: r.width };
      }));
      for (const b of boxes) {
        if (b.w < 20 || b.x < 0 || b.y < 0 || b.right > width || b.bottom > height)
          throw new Error(`${width} x ${height}: ${b.q} at ${JSON.stringify(b)}`);
        if (Math.abs((b.x + b.right) / 2 - width / 2) > 2)
          throw new Error(`${width} x ${height}: ${b.q} is not centred`);
      }
      await page.getByRole('button', { name: 'Play again' }).click();
      await untilTitle(page);
      await context.close();
    }
  },

  async 'links: no other origin, no stored table, a bounded headless run; the server survives /%'({ context }) {
    let asked = 0;
    const other = await serve(work, 0, true);
    other.on('request', () => { ++asked; });
    const otherUrl = `http://127.0.0.1:${other.address().port}`;
    writeFileSync(join(work, 'long.txt'), '999999999 end\n');
    writeFileSync(join(work, 'crlf.txt'), '100 tap UP\r\n86400000 tap UP\r\n');
    writeFileSync(join(work, 'x.gwrec'), 'x');
    try {
      for (const query of [`?headless&script=${otherUrl}/long.txt`, `?script=${otherUrl}/long.txt`,
        `?replay=${otherUrl}/x.gwrec`, '?headless&script=data:,999999999%20end',
        '?headless&script=work/long.txt', '?headless&script=work/crlf.txt']) {
        const page = await openPage(context, query);
        const began = Date.now();
        const status = await untilExit(page, 10000);
        if (status !== 1 || Date.now() - began > 5000)
          throw new Error(`${query}: status ${status} after ${Date.now() - began} ms`);
        if (!(await page.locator('#message').isVisible())) throw new Error(`${query}: the player is not told`);
        await page.close();
      }
      if (asked) throw new Error(`the other origin was asked ${asked} times`);
    } finally {
      other.close();
    }
    // A link's &storage writes nothing into the player's table.
    const game = await openPage(context, '?headless&storage&script=scripts/screens_highscore_game.txt');
    if ((await untilExit(game)) !== 0) throw new Error(game.messages.join('\n'));
    if (await game.evaluate(() => Object.keys(localStorage).some((k) => k.startsWith('grimblewheel:saved:'))))
      throw new Error("a link's &storage wrote the stored table");
    for (const [path, expected] of [['/%', 400], ['/%E0%A4%A', 400], ['/../../etc/passwd', 404],
      ['/%2e%2e/%2e%2e/etc/passwd', 404], ['/', 200]]) {
      const status = await rawRequest(session.url, path);
      if (!status.includes(` ${expected} `)) throw new Error(`GET ${path}: ${status}`);
    }
  },

  async 'storage that is blocked, or full with a damaged table, still starts the game'({ browser }) {
    const native = runNative('storage-shipped', toHighscores);
    const cases = [
      ['blocked', () => {
        Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('no', 'SecurityError'); } });
      }, 'keeps no data'],
      ['full, with a damaged table', () => {
        localStorage.setItem('grimblewheel:saved:HIGHSCOR.dat', '{"size":57,"crc32":1,"base64":"AAAA"}');
        Storage.prototype.setItem = () => { throw new DOMException('full', 'QuotaExceededError'); };
      }, 'damaged'],
    ];
    for (const [what, init, told] of cases) {
      const context = await browser.newContext({ viewport: { width: 960, height: 720 } });
      await context.addInitScript(init);
      const page = await openPage(context);
      try {
        await untilTitle(page);
      } catch (e) {
        throw new Error(`${what}: no title: ${page.messages.join('\n')}`);
      }
      const text = await page.locator('#message').textContent();
      if (!text.includes(told)) throw new Error(`${what}: the page says "${text}"`);
      await page.waitForTimeout(300);
      for (const key of ['ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
      await untilPicture(page, join(native, 'table.png'), `${what}: the shipped table`);
      if (what.startsWith('full')) {
        const kept = await page.evaluate(() => localStorage.getItem('grimblewheel:saved:HIGHSCOR.dat'));
        if (!kept || !kept.includes('AAAA')) throw new Error('the damaged copy was not kept');
      }
      await context.close();
    }
  },

  async 'the world table says why a verified run is not listed'({ context }) {
    // A stand-in board: the run is verified, its one game was quit before
    // the game over screen.
    await context.route(/\/api\/v1\//, (r) => {
      const url = r.request().url();
      if (url.includes('/table?')) return r.fulfill({ json: { entries: [] } });
      if (r.request().method() === 'POST') return r.fulfill({ status: 202, json: { id: 'r1' } });
      return r.fulfill({ json: { id: 'r1', name: 'Quitter', game: 1, status: 'verified',
        games: [{ game: 1, score: 0, scenario: 1, speed: 5, over: false }] } });
    });
    const page = await openPage(context);
    await untilTitle(page);
    await page.locator('#world-open').waitFor({ timeout: 5000 });
    await page.evaluate(() => window.grimble.gameOver(1, 0));
    await page.locator('#world-name').fill('Quitter');
    await page.locator('#world-send').click();
    await page.locator('#world-status', {
      hasText: 'Verified — not listed: no game reached the game over screen.' }).waitFor({ timeout: 5000 });
  },

  async 'a fatal stop is shown on the end page, naming the file, with a way past a stored one'({ context }) {
    const seeding = await openPage(context, '?storage');
    await untilTitle(seeding);
    // Whole in storage, but short: the table stops the game.
    await seeding.evaluate((b) => window.grimble.storeSavedFile('HIGHSCOR.dat', b),
      Buffer.from('A\r\nB\r\n').toString('base64'));
    await seeding.close();
    const page = await openPage(context, '?storage');
    await untilTitle(page);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    if ((await untilExit(page)) !== 1) throw new Error('the game did not stop');
    const shown = await page.evaluate(() => document.getElementById('ended').innerText);
    if (!/Grimblewheel stopped: \S*HIGHSCOR\.dat: Input past end of file/.test(shown))
      throw new Error(`the end page says: ${shown}`);
    // The way out: the stored table kept aside, the shipped one played.
    const native = runNative('set-aside', toHighscores);
    await page.getByRole('button', { name: 'Set the stored HIGHSCOR.dat aside and play with the shipped one' }).click();
    await untilTitle(page);
    const kept = await page.evaluate(() => [localStorage.getItem('grimblewheel:saved:HIGHSCOR.dat'),
      localStorage.getItem('grimblewheel:damaged:HIGHSCOR.dat')]);
    if (kept[0] !== null || !kept[1]) throw new Error(`the storage holds ${JSON.stringify(kept)}`);
    await page.waitForTimeout(300);
    for (const key of ['ArrowUp', 'ArrowUp', 'Enter']) await press(page, key);
    await untilPicture(page, join(native, 'table.png'), 'the shipped table');
  },
};

// Each test gets a context of its own, and the browser for the tests that
// make their own contexts. GRIMBLE_WEB_ONLY=REGEX runs the tests whose names
// match, while working on them (or node's --test-name-pattern).
const only = process.env.GRIMBLE_WEB_ONLY ? new RegExp(process.env.GRIMBLE_WEB_ONLY) : null;
for (const [name, run] of Object.entries(tests)) {
  if (only && !only.test(name)) continue;
  test(name, async () => {
    const context = await session.browser.newContext({ viewport: { width: 960, height: 720 } });
    try {
      await run({ context, browser: session.browser });
    } finally {
      await context.close();
    }
  });
}
after(async () => {
  await session.close();
  rmSync(work, { recursive: true, force: true });
});
