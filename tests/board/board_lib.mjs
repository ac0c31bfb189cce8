// What the board's tests share: recordings made by the headless game,
// a board started on a free port of 127.0.0.1, and the API's calls.
import { spawn, execFile } from 'node:child_process';
import {
  chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync,
} from 'node:fs';
import { connect, createServer } from 'node:net';
import { tmpdir, cpus } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';

const run = promisify(execFile);

// The command line: --key value pairs.
export function args() {
  const out = {};
  const a = process.argv.slice(2);
  for (let i = 0; i + 1 < a.length; i += 2) out[a[i].replace(/^--/, '')] = a[i + 1];
  return out;
}

export function tempFolder(name) {
  return mkdtempSync(join(tmpdir(), `grimble-${name}-`));
}

export function check(condition, message) {
  if (!condition) throw new Error(`FAILED: ${message}`);
}

export function checkEqual(actual, expected, message) {
  const a = JSON.stringify(actual), e = JSON.stringify(expected);
  if (a !== e) throw new Error(`FAILED: ${message}\n  got      ${a}\n  expected ${e}`);
}

// A headless run of the script, recorded: its bytes and the games it played.
export async function makeRecording(o, dir, script, clock = '12:00:00.00', data = o.data) {
  const file = join(dir, `run-${clock.replace(/[:.]/g, '')}-${Math.random().toString(16).slice(2)}`);
  await run(o.game, ['--headless', '--data', data, '--script', script, '--clock', clock,
    '--record', `${file}.gwrec`, '--games', `${file}.jsonl`]);
  const games = readFileSync(`${file}.jsonl`, 'utf8').trim().split('\n').filter(Boolean)
    .map((l) => JSON.parse(l));
  return { bytes: readFileSync(`${file}.gwrec`), games };
}

// Recordings of the script at `count` different times of day (so that the
// enemies and the bytes differ), a few at a time.
export async function makeRecordings(o, dir, script, count) {
  const clocks = [];
  for (let i = 0; i < count; ++i) {
    const s = 7 * 3600 + i * 61;
    const hh = String(Math.floor(s / 3600)).padStart(2, '0');
    const mm = String(Math.floor(s / 60) % 60).padStart(2, '0');
    const ss = String(s % 60).padStart(2, '0');
    clocks.push(`${hh}:${mm}:${ss}.${String(i % 100).padStart(2, '0')}`);
  }
  const out = new Array(count);
  let next = 0;
  const lanes = Math.max(1, Math.min(cpus().length, 8));
  await Promise.all(Array.from({ length: lanes }, async () => {
    while (next < count) {
      const i = next++;
      out[i] = await makeRecording(o, dir, script, clocks[i]);
    }
  }));
  return out;
}

// Starts the board; resolves once it listens. With `--front nginx` the
// board stands behind a throw-away nginx running dist/board/nginx.conf,
// and `url` is nginx's. `wrap` runs it under another command (as `ip
// netns exec NAME`), which must exec it.
export async function startBoard(o, extra = [], wrap = []) {
  if (o.front !== 'nginx') return startBoardAlone(o, extra, wrap);
  const port = await freePort();
  const board = await startBoardAlone(o, [...extra, '--proxy', '127.0.0.1', '--origin',
    `http://127.0.0.1:${port}`]);
  const dir = tempFolder('front');
  try {
    const front = await startNginx(dir, frontConf(board.url, o.rates), 1, port);
    return {
      ...board, url: front.url, boardUrl: board.url, front,
      stop: async () => { await front.stop(); await board.stop(); removeFolder(dir); },
    };
  } catch (error) {
    await board.stop();
    throw error;
  }
}

// dist/board/nginx.conf for 127.0.0.1 without TLS, in front of the board at
// `boardUrl`; `rates` multiplies its request rates.
export function frontConf(boardUrl, rates = 1) {
  let conf = readFileSync(new URL('../../dist/board/nginx.conf', import.meta.url), 'utf8');
  const edits = [
    [/\nserver \{\n    listen 80;[\s\S]*?\n\}\n/, '\n'],
    [/server 127\.0\.0\.1:8090;/, `server ${new URL(boardUrl).host};`],
    [/listen 443 ssl http2;/, 'listen 127.0.0.1:PORT;'],
    [/\n *listen \[::\]:443 ssl http2;/, ''],
    [/\n *ssl_[^\n]*/g, ''],
    [/\n *add_header Strict-Transport-Security[^\n]*/, ''],
    [/rate=(\d+)r\/s/g, (m, r) => `rate=${Number(r) * rates}r/s`],
  ];
  for (const [pattern, replacement] of edits) {
    if (!pattern.test(conf)) throw new Error(`dist/board/nginx.conf has no ${pattern}: update frontConf`);
    pattern.lastIndex = 0;
    conf = conf.replace(pattern, replacement);
  }
  return conf;
}

function startBoardAlone(o, extra, wrap = []) {
  const command = [...wrap, o.board, '--port', '0', '--game', o.game, '--data', o.data, ...extra];
  const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (d) => { errors += d; });
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error(`the board did not start: ${errors}`)), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/http:\/\/([0-9.]+:\d+)\//);
      if (m) {
        clearTimeout(timer);
        resolve({
          url: `http://${m[1]}`,
          child,
          errors: () => errors,
          stop: () => new Promise((done) => {
            if (child.exitCode !== null || child.signalCode) return done();
            child.on('exit', done);
            child.kill('SIGTERM');
          }),
          kill9: () => new Promise((done) => { child.on('exit', done); child.kill('SIGKILL'); }),
        });
      }
    });
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the board ended (${code}): ${errors}`)); });
  });
}

// Where each whole block of a recording ends: a recording taken during the
// session (the page's, sent after a game over) is the bytes up to one of them.
export function blockEnds(bytes) {
  let at = 8 + 2 + 1 + bytes[10] + 4;  // magic, format, version (short), check
  const ends = [];
  while (at < bytes.length) {
    let size = 0;
    for (let shift = 0; ; shift += 7) {
      const b = bytes[at++];
      size += (b & 127) * 2 ** shift;
      if (!(b & 128)) break;
    }
    at += size + 4;
    if (at <= bytes.length) ends.push(at);
  }
  return ends;
}

// `query`: more of the query, as "&game=2".
export async function submit(url, name, bytes, headers = {}, query = '') {
  // A kept-alive connection that the server closes as the request goes
  // out fails it; sending the same recording again is safe (same id).
  let res;
  for (let attempt = 1; !res; ++attempt) {
    try {
      res = await fetch(`${url}/api/v1/runs?name=${encodeURIComponent(name)}${query}`, {
        method: 'POST', body: bytes, headers: { 'Content-Type': 'application/octet-stream', ...headers },
      });
    } catch (error) {
      if (attempt === 3) {
        throw new Error(`POST ${name}: ${error.message} (${error.cause?.code || error.cause})`, { cause: error });
      }
    }
  }
  let body = {};
  try { body = await res.json(); } catch { /* an empty answer */ }
  return { status: res.status, body, headers: res.headers };
}

export async function getJson(url, path, headers = {}) {
  const res = await fetch(`${url}${path}`, { headers });
  return { status: res.status, body: await res.json(), headers: res.headers };
}

// Polls a run until it is no longer pending.
export async function settled(url, id, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const { body } = await getJson(url, `/api/v1/runs/${id}`);
    if (body.status !== 'pending') return body;
    if (Date.now() > end) throw new Error(`FAILED: run ${id} still pending after ${timeoutMs} ms`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

// The store for a test: an SQLite file in `dir`, or a database of the
// PostgreSQL cluster that ./test.sh started (GRIMBLE_BOARD_POSTGRES).
export function storeFor(o, dir) {
  if (o.store === 'sqlite') return join(dir, 'board.sqlite');
  const base = process.env.GRIMBLE_BOARD_POSTGRES;
  if (!base) {
    console.log('SKIPPED: no PostgreSQL cluster (./test.sh starts one)');
    process.exit(77);
  }
  return `${base}${o.database}`;
}

// The zlib CRC-32, to change a recording's header and keep it whole.
export function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; ++k) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

export function removeFolder(dir) {
  rmSync(dir, { recursive: true, force: true });
}

// A port that was free a moment ago on 127.0.0.1.
export function freePort() {
  return new Promise((resolve) => {
    const s = createServer().listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A throw-away nginx on 127.0.0.1 with its own prefix, temporary folders
// and log, running `httpBody` (its server blocks, which may name PREFIX
// and PORT); stopped by `stop`, and when this process ends. Its workers
// run as nobody when this runs as root, so its folders are open to all.
export async function startNginx(dir, httpBody, workers = 1, fixedPort = 0) {
  const nginx = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((p) => existsSync(p));
  if (!nginx) {
    console.log('SKIPPED: no nginx (Debian\'s nginx package)');
    process.exit(77);
  }
  const prefix = mkdtempSync(join(dir, 'nginx-'));
  chmodSync(dir, 0o755);
  chmodSync(prefix, 0o755);
  mkdirSync(join(prefix, 'tmp'), { mode: 0o777 });
  chmodSync(join(prefix, 'tmp'), 0o777);
  for (let attempt = 1; ; ++attempt) {
    const port = fixedPort || await freePort();
    const conf = `worker_processes ${workers};\ndaemon off;\npid ${prefix}/nginx.pid;\n` +
      `error_log ${prefix}/error.log warn;\nevents { worker_connections 4096; }\nhttp {\n` +
      `  access_log off;\n` +
      ['client_body', 'proxy', 'fastcgi', 'uwsgi', 'scgi']
        .map((t) => `  ${t}_temp_path ${prefix}/tmp/${t};\n`).join('') +
      `${httpBody.replaceAll('PREFIX', prefix).replaceAll('PORT', String(port))}\n}\n`;
    writeFileSync(join(prefix, 'nginx.conf'), conf);
    const child = spawn(nginx, ['-p', prefix, '-e', `${prefix}/error.log`, '-c', join(prefix, 'nginx.conf')],
      { stdio: ['ignore', 'ignore', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d) => { errors += d; });
    const kill = () => child.kill('SIGTERM');
    process.on('exit', kill);
    const up = await new Promise((resolve) => {
      const end = Date.now() + 10000;
      const poll = () => {
        if (child.exitCode !== null) return resolve(false);
        const s = connect({ host: '127.0.0.1', port }, () => { s.destroy(); resolve(true); });
        s.on('error', () => (Date.now() > end ? resolve(false) : setTimeout(poll, 20)));
      };
      poll();
    });
    const stop = () => new Promise((done) => {
      process.off('exit', kill);
      if (child.exitCode !== null || child.signalCode) return done();
      child.on('exit', done);
      kill();
    });
    if (up) return { url: `http://127.0.0.1:${port}`, port, prefix, stop };
    await stop();
    const log = existsSync(join(prefix, 'error.log')) ? readFileSync(join(prefix, 'error.log'), 'utf8') : '';
    if (attempt === 3 || fixedPort) throw new Error(`nginx did not start: ${errors}${log}`);
  }
}

// Runs a test's `main`: on success the folder goes; on failure every board
// in `boards` is stopped, its errors shown, and the folder kept.
export function runTest(main, dir, boards, cleanup = () => {}) {
  main().then(async () => {
    cleanup();
    for (const b of boards) await b.stop();
    removeFolder(dir);
  }, async (error) => {
    cleanup();
    for (const b of boards) await b.stop();
    for (const b of boards) if (b.errors()) console.error(`board's errors: ${b.errors().slice(-4000)}`);
    console.error(error.stack || error);
    console.error(`files kept in ${dir}`);
    process.exit(1);
  });
}
