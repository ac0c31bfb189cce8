// The browser version's figures: download size, load to the first picture
// in headless Chromium, and the frame rate of the busy time demo in the
// page against the native headless host.
//   node tests/web/measure.mjs WEB_DIR NATIVE_GRIMBLEWHEEL NATIVE_DATA_DIR [RUNS] [demo]
// With "demo", only the time demo.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { start } from './browser.mjs';

const [webDir, nativeExe, nativeData] = process.argv.slice(2, 5).map((p) => resolve(p));
const runs = Number(process.argv[5] || 7);
const demoOnly = process.argv[6] === 'demo';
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
if (!demoOnly) {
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
}

// ---- The busy time demo in steady state ------------------------------------------
// The script played N times in one run (--timedemo N, ?timedemo=N); the runs
// after the first are timed apart, so the page's figure is that of code the
// browser has compiled with its optimising tier. N is chosen for about two
// seconds of the native build's later runs; page and native alternate in
// pairs, and each pair gives a ratio.
const later = /runs 2 to \d+: (\d+) frames in ([\d.]+) s/;
const perFrameUs = (text) => {
  const [, frames, seconds] = text.match(later);
  return (Number(seconds) * 1e6) / Number(frames);
};
function nativeDemo(n) {
  return execFileSync(nativeExe, ['--headless', '--data', nativeData, '--script',
    join(benchDir, 'busy_game.script'), '--timedemo', String(n)], { encoding: 'utf8' });
}
async function pageDemo(n) {
  const context = await session.browser.newContext();
  const page = await context.newPage();
  let line = null;
  page.on('console', (m) => { if (later.test(m.text())) line = m.text(); });
  await page.goto(`${session.url}?headless&timedemo=${n}&script=bench/busy_game.script`);
  await page.waitForFunction(() => window.grimble.exitStatus !== null, null, { timeout: 600000 });
  await context.close();
  if (line === null) throw new Error('the page printed no time demo');
  return line;
}
const spread = (xs) => `${Math.min(...xs).toFixed(2)} / ${median(xs).toFixed(2)} / ${Math.max(...xs).toFixed(2)}`;
{
  const probe = nativeDemo(11).match(later);
  const runSeconds = Number(probe[2]) / 10;
  const n = Math.max(2, Math.ceil(2 / runSeconds) + 1);
  const inPage = [], native = [], ratios = [];
  for (let i = 0; i < runs; ++i) {
    const p = perFrameUs(await pageDemo(n));
    const q = perFrameUs(nativeDemo(n));
    inPage.push(p);
    native.push(q);
    ratios.push(p / q);
  }
  console.log(`busy time demo in steady state (--timedemo ${n}, the runs after the first), ` +
    `${runs} alternating pairs, min / median / max:`);
  console.log(`  page   ${spread(inPage)} us a frame`);
  console.log(`  native ${spread(native)} us a frame`);
  console.log(`  page over native, each pair: ${spread(ratios)}`);
}
await session.close();
