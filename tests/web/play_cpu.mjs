// The CPU that headless Chromium uses while the page plays in real time:
// the play of scripts/measure/cpu.sh (the car turning on the spot while the enemies
// walk in) in a 1280 x 960 viewport, as the native window's 1280 x 960
// picture. CPU is utime + stime of every Chromium process (the browser, the
// page's renderer, the GPU process that composites in software, the
// utilities) from /proc/PID/stat, sampled every 0.1 s, from 1.8 s after the
// page's start to 0.3 s before its last picture of play.
// VARIANT: "desktop" (that, without sound: a script plays and nobody
// clicked), "sound" (a click first starts the sound: the AudioWorklet's
// share), "phone" (an 844 x 390 touch screen, the touch controls shown),
// "webgl" (the picture drawn by WebGL even where the browser draws that in
// software, as Chromium without a graphics card does), "keys" (the same
// keys pressed through the browser, as a player does, not by a script).
// With "bare" after the variant, a first run records the pictures the page
// shows, and then RUNS pairs alternate the page with tests/web/bare.html,
// which only puts those pictures at the same times (the same keys reach it
// in "keys"); each pair gives the page's CPU over the bare page's.
//   node tests/web/play_cpu.mjs WEB_DIR [RUNS] [VARIANT] [bare]
import { copyFileSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { start } from './browser.mjs';

const webDir = resolve(process.argv[2]);
const runs = Number(process.argv[3] || 1);
const variant = process.argv[4] || 'desktop';
const againstBare = process.argv[5] === 'bare';
const contextOptions = variant === 'phone' ?
  { viewport: { width: 844, height: 390 }, hasTouch: true, isMobile: true } :
  { viewport: { width: 1280, height: 960 } };
const hz = 100;  // clock ticks a second: getconf CLK_TCK on Linux

// The same keys as scripts/measure/cpu.sh's play.
const script = `1000 tap UP
+150 tap UP
+150 tap UP
+150 tap UP
+150 tap ENTER
1700 down LEFT
14000 up LEFT
+100 tap ESC 300
+500 tap Y 300
+1500 end
`;
const dir = mkdtempSync(join(tmpdir(), 'grimble-play-'));
writeFileSync(join(dir, 'play.script'), script);
copyFileSync(new URL('bare.html', import.meta.url), join(dir, 'bare.html'));

// utime + stime of every process below this one (Chromium and its helpers).
function chromiumTicks() {
  const parent = new Map(), ticks = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parent.set(Number(name), Number(fields[1]));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let sum = 0;
  for (const [pid, t] of ticks) {
    for (let p = parent.get(pid); p; p = parent.get(p)) {
      if (p === process.pid) {
        sum += t;
        break;
      }
    }
  }
  return sum;
}

const session = await start(webDir, { '/measure/': dir });

// One run of play: the game's page (or, with `bare`, the bare page) from
// its start; with `record`, the pictures it shows are kept for the bare page.
async function play({ bare = false, record = false } = {}) {
  const context = await session.browser.newContext(contextOptions);
  const page = await context.newPage();
  const samples = [];
  const sampler = setInterval(() => samples.push([Date.now(), chromiumTicks()]), 100);
  const started = Date.now();
  const query = variant === 'keys' ? '' : '?script=measure/play.script' + (variant === 'webgl' ? '&webgl' : '');
  await page.goto(bare ? session.url + 'measure/bare.html' : session.url + query);
  // Every picture the page shows, on the same clock as the samples: the
  // boxes of one picture come in one task.
  await page.waitForFunction(() => window.grimble && window.grimble.show);
  if (variant === 'sound' && !bare) {
    await page.waitForFunction(() => window.grimble.running);
    await page.mouse.click(5, 5);  // a click is not a key: the game sees nothing
    await page.waitForFunction(() => window.grimble.sound().samplesPulled > 0, null, { timeout: 5000 });
  }
  await page.evaluate((record) => {
    const show = window.grimble.show;
    let inPicture = false;
    window.grimble.pictureTimes = [];
    window.grimble.boxes = [];
    window.grimble.show = function (...args) {
      const now = performance.now();
      if (!inPicture) {
        inPicture = true;
        queueMicrotask(() => { inPicture = false; });
        window.grimble.pictureTimes.push(performance.timeOrigin + now);
      }
      if (record) {
        const [rgba, top, rows, left, width] = args;
        window.grimble.boxes.push([window.grimble.pictureTimes.at(-1) - performance.timeOrigin,
          top, rows, left, width, rgba.slice()]);
      }
      return show.apply(this, args);
    };
  }, record);
  if (variant === 'keys') {
    // The script's keys at the script's times, each tap held 60 ms.
    const at = async (ms) => page.waitForTimeout(Math.max(0, started + ms - Date.now()));
    const tap = async (ms, key, hold = 60) => {
      await at(ms);
      await page.keyboard.down(key);
      await page.waitForTimeout(hold);
      await page.keyboard.up(key);
    };
    for (const ms of [1000, 1150, 1300, 1450]) await tap(ms, 'ArrowUp');
    await tap(1600, 'Enter');
    await at(1700);
    await page.keyboard.down('ArrowLeft');
    await at(14000);
    await page.keyboard.up('ArrowLeft');
    await tap(14100, 'Escape', 300);
    await tap(14900, 'y', 300);
    await at(16700);
  } else {
    // Polled by a timer: Playwright's default polls at every animation
    // frame, which makes the browser render 60 pictures a second of its own.
    await page.waitForFunction(() => window.grimble.exitStatus !== null, null,
      { timeout: 60000, polling: 1000 });
  }
  const pictures = await page.evaluate(() => window.grimble.pictureTimes);
  clearInterval(sampler);
  // How much later, in the game's time, than when it came each key reached
  // the game (in the window: when it came).
  const lag = variant === 'keys' && !bare ? await page.evaluate(() => !window.Module._grimble_key_lag ? null :
    [0, 1, 2].map((k) => window.Module._grimble_key_lag(k))) : null;
  if (record) {
    // The boxes' rows in base64, a picture at a time: one string of them
    // all would be larger than the page can make.
    const count = await page.evaluate(() => window.grimble.boxes.length);
    const index = [], chunks = [];
    for (let i = 0; i < count; ++i) {
      const [box, data] = await page.evaluate((i) => {
        const [ms, top, rows, left, width, rgba] = window.grimble.boxes[i];
        let text = '';
        for (let k = 0; k < rgba.length; k += 0x8000) text += String.fromCharCode(...rgba.subarray(k, k + 0x8000));
        return [[ms, top, rows, left, width], btoa(text)];
      }, i);
      index.push(box);
      chunks.push(Buffer.from(data, 'base64'));
    }
    writeFileSync(join(dir, 'pictures.json'), JSON.stringify(index));
    writeFileSync(join(dir, 'pictures.bin'), Buffer.concat(chunks));
  }
  await context.close();
  // As cpu.sh: the last picture of the first run of pictures no more than
  // 0.4 s apart that reaches past the start, less 0.3 s.
  const from = started + 1800;
  let last = null;
  for (const t of pictures) {
    if (t < from - 400) continue;
    if (last !== null && t - last > 400) break;
    last = t;
  }
  const to = last - 300;
  const inside = samples.filter(([t]) => t >= from && t <= to);
  const [t0, c0] = inside[0], [t1, c1] = inside[inside.length - 1];
  const seconds = (t1 - t0) / 1000;
  const shown = pictures.filter((t) => t >= t0 && t < t1).length;
  const percent = 100 * (c1 - c0) / hz / seconds;
  console.log(`${bare ? 'bare page' : 'page play'.padEnd(9)}        Chromium ${percent.toFixed(2).padStart(5)} % of a core` +
    `   ${(shown / seconds).toFixed(1).padStart(5)} pictures shown a second   over ${seconds.toFixed(1)} s   ${variant}${record ? '   (recording the pictures)' : ''}`);
  if (lag && typeof lag[0] !== "number") throw new Error(`key lag: ${JSON.stringify(lag)}`);
  if (lag) console.log(`  keys reached the game at most ${lag[0].toFixed(1)} ms, on average ${lag[1].toFixed(1)} ms ` +
    `later than they came (${lag[2]} keys)`);
  return percent;
}

if (againstBare) {
  await play({ record: true });
  const ratios = [];
  for (let run = 0; run < runs; ++run) {
    const game = await play();
    const bare = await play({ bare: true });
    ratios.push(game / bare);
  }
  const sorted = [...ratios].sort((a, b) => a - b);
  console.log(`${variant}: the page over the bare page, ${runs} alternating pairs, min / median / max: ` +
    `${sorted[0].toFixed(2)} / ${sorted[Math.floor(runs / 2)].toFixed(2)} / ${sorted[runs - 1].toFixed(2)}`);
} else {
  for (let run = 0; run < runs; ++run) await play();
}
await session.close();
rmSync(dir, { recursive: true });
