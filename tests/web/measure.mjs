// The browser version's figures: download size, load to the first picture
// in headless Chromium, and the frame rate of the busy time demo in the
// page against the native headless host.
//   node tests/web/measure.mjs WEB_DIR NATIVE_GRIMBLEWHEEL NATIVE_DATA_DIR [RUNS]
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { start } from './browser.mjs';

const [webDir, nativeExe, nativeData] = process.argv.slice(2, 5).map((p) => resolve(p));
const runs = Number(process.argv[5] || 7);
const benchDir = resolve(new URL('../../bench', import.meta.url).pathname);
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// ---- Size ----------------------------------------------------------------------
// The page's files as the service worker lists them, and the page's own parts.
const pageParts = {
  'touch layer (touch.js, page.css)': ['touch.js', 'page.css'],
  'offline (sw.js, manifest, icons)': ['sw.js', 'manifest.webmanifest',
    ...(existsSync(join(webDir, 'icons')) ? readdirSync(join(webDir, 'icons')) : []).map((n) => join('icons', n))],
};
const files = ['index.html', 'page.js', 'settings.js', 'audio-worklet.js', 'grimblewheel.js',
  'grimblewheel.wasm', ...Object.values(pageParts).flat(),
  ...readdirSync(join(webDir, 'data')).map((n) => join('data', n))].filter((f) => existsSync(join(webDir, f)));
for (const [what, list] of Object.entries(pageParts)) {
  const bytes = list.filter((f) => existsSync(join(webDir, f))).map((f) => readFileSync(join(webDir, f)));
  console.log(`${what}: ${bytes.reduce((n, b) => n + b.length, 0)} B, gzip ` +
    `${bytes.reduce((n, b) => n + gzipSync(b, { level: 9 }).length, 0)} B`);
}
let raw = 0, gz = 0;
for (const f of files) {
  const bytes = readFileSync(join(webDir, f));
  const packed = gzipSync(bytes, { level: 9 }).length;
  raw += bytes.length;
  gz += packed;
  if (!f.startsWith('data/')) console.log(`${f.padEnd(20)} ${String(bytes.length).padStart(8)} B, gzip ${packed} B`);
}
const dataRaw = files.filter((f) => f.startsWith('data/')).reduce((s, f) => s + statSync(join(webDir, f)).size, 0);
console.log(`data/                ${String(dataRaw).padStart(8)} B`);
console.log(`download in all      ${String(raw).padStart(8)} B, gzip ${gz} B`);

// ---- Load and frame rate in the page ---------------------------------------------
const session = await start(webDir, { '/bench/': benchDir });
const loads = [];
for (let i = 0; i < runs; ++i) {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  await page.goto(session.url);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
  loads.push(await page.evaluate(() => window.grimble.firstPictureMs));
  await context.close();
}
console.log(`load to first picture: median ${median(loads).toFixed(0)} ms, ` +
  `${Math.min(...loads).toFixed(0)} to ${Math.max(...loads).toFixed(0)} ms over ${runs} fresh loads`);

// The same with the service worker's copy: a second visit in one context,
// and a first visit without the service worker (?no-offline).
if (existsSync(join(webDir, 'sw.js'))) {
  const cached = [], without = [];
  for (let i = 0; i < runs; ++i) {
    const context = await session.browser.newContext();
    const page = await context.newPage();
    await page.goto(session.url);
    await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 20000 });
    await page.goto('about:blank');
    await page.goto(session.url);
    await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
    cached.push(await page.evaluate(() => window.grimble.firstPictureMs));
    const plain = await context.browser().newContext();
    const other = await plain.newPage();
    await other.goto(session.url + '?no-offline');
    await other.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
    without.push(await other.evaluate(() => window.grimble.firstPictureMs));
    await plain.close();
    await context.close();
  }
  console.log(`load to first picture from the service worker's copy: median ${median(cached).toFixed(0)} ms; ` +
    `first visit without the service worker: median ${median(without).toFixed(0)} ms (${runs} each)`);
}

// ---- CPU in play: every process of Chromium against the native window ------------

// utime + stime of a process and all its descendants, in clock ticks.
function treeTicks(root) {
  const children = new Map();
  const ticks = new Map();
  for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
    let stat;
    try { stat = readFileSync(`/proc/${pid}/stat`, 'utf8'); } catch { continue; }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const ppid = Number(fields[1]);
    ticks.set(Number(pid), Number(fields[11]) + Number(fields[12]));
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(pid));
  }
  let sum = 0;
  const visit = (pid) => {
    sum += ticks.get(pid) || 0;
    for (const c of children.get(pid) || []) visit(c);
  };
  for (const c of children.get(root) || []) visit(c);  // not the root: this script, the server
  return sum;
}
function ownTicks(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
  return Number(fields[11]) + Number(fields[12]);
}
const hz = 100;  // USER_HZ on Linux
const playSeconds = 10;
const intoGame = '500 tap UP\n+250 tap UP\n+250 tap UP\n+250 tap UP\n+250 tap ENTER\n';

async function pageCpu(contextOptions, label) {
  const context = await session.browser.newContext(contextOptions);
  const page = await context.newPage();
  await page.goto(session.url);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
  await page.waitForTimeout(500);
  for (const key of ['ArrowUp', 'ArrowUp', 'ArrowUp', 'ArrowUp', 'Enter']) {
    await page.keyboard.press(key, { delay: 80 });
    await page.waitForTimeout(200);
  }
  await page.waitForTimeout(1500);
  // The car drives in circles: a busy game with the camera moving.
  await page.keyboard.down('ArrowUp');
  await page.keyboard.down('ArrowLeft');
  await page.waitForTimeout(500);
  const before = treeTicks(process.pid);
  await page.waitForTimeout(playSeconds * 1000);
  const used = (treeTicks(process.pid) - before) / hz / playSeconds;
  await page.keyboard.up('ArrowLeft');
  await page.keyboard.up('ArrowUp');
  await context.close();
  console.log(`in play, ${label}: all of Chromium's processes use ${(used * 100).toFixed(1)} % of a core`);
  return used;
}

function nativeCpu() {
  const dir = mkdtempSync(join(tmpdir(), 'grimble-cpu-'));
  writeFileSync(join(dir, 'play.txt'), intoGame + '+1500 down UP\n+0 down LEFT\n+13000 end\n');
  return new Promise((resolve) => {
    const xvfb = spawn('xvfb-run', ['-a', '-s', '-screen 0 1280x1024x24', nativeExe, '--data', nativeData,
      '--script', join(dir, 'play.txt'), '--scale', '3', '--volume', '0'],
      { stdio: 'ignore', env: { ...process.env, SDL_AUDIODRIVER: 'dummy' } });
    let game = 0, before = 0, beforeAll = 0;
    const find = () => {
      for (const pid of readdirSync('/proc').filter((n) => /^\d+$/.test(n))) {
        try {
          if (readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(nativeExe)) return Number(pid);
        } catch { /* gone */ }
      }
      return 0;
    };
    setTimeout(() => {
      game = find();
      before = ownTicks(game);
      beforeAll = treeTicks(xvfb.pid);
    }, 4000);
    setTimeout(() => {
      const self = (ownTicks(game) - before) / hz / playSeconds;
      const all = (treeTicks(xvfb.pid) - beforeAll) / hz / playSeconds;
      console.log(`in play, the native window (release, scale 3, Xvfb): the game ${(self * 100).toFixed(1)} %, ` +
        `with the X server ${(all * 100).toFixed(1)} % of a core`);
      xvfb.on('exit', () => { rmSync(dir, { recursive: true, force: true }); resolve(self); });
    }, 4000 + playSeconds * 1000);
  });
}

if (!process.env.GRIMBLE_MEASURE_NO_CPU) {
  await pageCpu({ viewport: { width: 1280, height: 960 } }, 'desktop 1280 x 960');
  await pageCpu({ viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true },
    'phone 844 x 390 with the touch controls');
  await nativeCpu();
}

// The main thread's busy time while the title menu waits for a key, from
// Chromium's own counters (TaskDuration: all work on the page's thread).
{
  const context = await session.browser.newContext();
  const page = await context.newPage();
  await page.goto(session.url);
  await page.waitForFunction(() => window.grimble.firstPictureMs !== null, null, { timeout: 20000 });
  await page.waitForTimeout(1000);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const busy = async () => (await cdp.send('Performance.getMetrics')).metrics
    .find((m) => m.name === 'TaskDuration').value;
  const before = await busy();
  const seconds = 5;
  await page.waitForTimeout(seconds * 1000);
  const share = ((await busy()) - before) / seconds;
  console.log(`title menu, waiting: the page's thread busy ${(share * 100).toFixed(1)} % of the time`);
  await context.close();
}

const demo = /(\d+) frames in ([\d.]+) s/;
async function pageDemo() {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  let line = null;
  page.on('console', (m) => { if (demo.test(m.text())) line = m.text(); });
  await page.goto(session.url + '?headless&timedemo&script=bench/busy_game.script');
  await page.waitForFunction(() => window.grimble.exitStatus !== null, null, { timeout: 120000 });
  await context.close();
  return line;
}
function nativeDemo() {
  return execFileSync(nativeExe, ['--headless', '--data', nativeData, '--script',
    join(benchDir, 'busy_game.script'), '--timedemo'], { encoding: 'utf8' }).trim();
}
const perFrameUs = (line) => {
  const [, frames, seconds] = line.match(demo);
  return (Number(seconds) * 1e6) / Number(frames);
};
const inPage = [], native = [];
for (let i = 0; i < runs; ++i) {
  inPage.push(perFrameUs(await pageDemo()));
  native.push(perFrameUs(nativeDemo()));
}
await session.close();
const p = median(inPage), n = median(native);
console.log(`busy time demo, per frame: page ${p.toFixed(1)} us, native ${n.toFixed(1)} us ` +
  `(medians of ${runs}); the page takes ${(p / n).toFixed(2)} times as long`);
