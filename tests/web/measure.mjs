// The browser version's figures: download size, load to the first picture
// in headless Chromium, and the frame rate of the busy time demo in the
// page against the native headless host.
//   node tests/web/measure.mjs WEB_DIR NATIVE_GRIMBLEWHEEL NATIVE_DATA_DIR [RUNS]
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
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
  'WebGL picture (sharp_gl.js)': ['sharp_gl.js'],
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
