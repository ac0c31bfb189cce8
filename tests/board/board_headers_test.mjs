// What every answer says about itself and what a path may be: the pages'
// policy (scripts only from the board, no framing by another origin), the
// referrer policy; paths with a NUL byte, a bad escape or a way out of the
// site refused; a board on ::1 names its origin with brackets and takes
// the page's own submissions from it.
// node board_headers_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME]
import { spawn } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import {
  args, check, checkEqual, makeRecording, startBoard, storeFor, submit, tempFolder, runTest,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-headers');
const boards = [];

// The request exactly as written (fetch would tidy the path): the status
// and the headers of the answer.
function raw(url, target) {
  const { hostname, port } = new URL(url);
  return new Promise((resolve, reject) => {
    const s = connect({ host: hostname.replace(/^\[|\]$/g, ''), port: Number(port) });
    let text = '';
    s.setEncoding('latin1');
    s.on('data', (d) => { text += d; });
    s.on('error', reject);
    s.on('end', () => {
      const [head] = text.split('\r\n\r\n');
      const [status, ...lines] = head.split('\r\n');
      const headers = Object.fromEntries(lines.map((l) => [l.slice(0, l.indexOf(':')).toLowerCase(),
        l.slice(l.indexOf(':') + 1).trim()]));
      resolve({ status: Number(status.split(' ')[1]), headers });
    });
    s.write(`GET ${target} HTTP/1.1\r\nHost: ${hostname}\r\nConnection: close\r\n\r\n`);
  });
}

async function main() {
  const site = join(dir, 'site');
  mkdirSync(site);
  writeFileSync(join(site, 'index.html'), '<!doctype html><title>page</title>');
  writeFileSync(join(site, 'index.html.png'), 'not the page');
  writeFileSync(join(dir, 'secret.txt'), 'outside the site');
  const board = await startBoard(o, ['--db', storeFor(o, dir), '--site', site, '--workers', '0']);
  boards.push(board);

  const cases = [
    { target: '/', status: 200, type: 'text/html' },
    { target: '/world/', status: 200, type: 'text/html' },
    { target: '/world/table.js', status: 200, type: 'text/javascript' },
    { target: '/api/v1/table', status: 200, type: 'application/json' },
    { target: '/no-such-file', status: 404, type: 'application/json' },
    { target: '/index.html%00.png', status: 400, type: 'application/json' },
    { target: '/world/index.html%00', status: 400, type: 'application/json' },
    { target: '/index.html%zz', status: 400, type: 'application/json' },
    { target: '/../secret.txt', status: 404, type: 'application/json' },
    { target: '/%2e%2e/secret.txt', status: 404, type: 'application/json' },
    { target: '/world/../../secret.txt', status: 404, type: 'application/json' },
    { target: '/world', status: 301, type: undefined },
  ];
  for (const c of cases) {
    const r = await raw(board.url, c.target);
    checkEqual([r.status, r.headers['content-type']], [c.status, c.type], `${c.target}: status and type`);
    const policy = r.headers['content-security-policy'] || '';
    check(/(^|; )script-src 'self'( 'wasm-unsafe-eval')?(;|$)/.test(policy),
      `${c.target}: scripts only from the board: ${policy}`);
    check(/(^|; )frame-ancestors 'self'(;|$)/.test(policy), `${c.target}: framed only by the board: ${policy}`);
    checkEqual([r.headers['x-frame-options'], r.headers['referrer-policy'], r.headers['x-content-type-options']],
      ['SAMEORIGIN', 'same-origin', 'nosniff'], `${c.target}: the other headers`);
  }
  checkEqual((await raw(board.url, '/world')).headers.location, '/world/', '/world goes to /world/');
  await board.stop();

  // A board on ::1: its start-up URL, and the page's own origin.
  const v6 = spawn(o.board, ['--host', '::1', '--port', '0', '--db', join(dir, 'v6.sqlite'),
    '--workers', '0', '--game', o.game, '--data', o.data], { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  v6.stderr.on('data', (d) => { errors += d; });
  boards.push({ stop: () => new Promise((r) => { v6.on('exit', r); v6.kill('SIGTERM'); }), errors: () => errors });
  const line = await new Promise((resolve, reject) => {
    let out = '';
    v6.stdout.on('data', (d) => { out += d; if (out.includes('\n')) resolve(out.split('\n')[0]); });
    v6.on('exit', () => reject(new Error(`the board on ::1 ended: ${errors}`)));
  });
  const m = line.match(/^grimblewheel-board: (\S+)$/);
  check(m, `the start-up line: ${line}`);
  const url = new URL(m[1]);
  checkEqual(url.hostname, '[::1]', `the start-up URL names ::1 in brackets: ${m[1]}`);
  const origin = url.origin;
  const known = await makeRecording(o, dir, join(o.scripts, 'board_game.txt'));
  const sent = await submit(origin, 'Six', known.bytes, { Origin: origin });
  checkEqual(sent.status, 202, `a submission from the page on ${origin}`);
  checkEqual(sent.headers.get('access-control-allow-origin'), origin, 'the page on ::1 may read the answer');
  console.log(`board headers (${o.store}): all checks passed`);
}

runTest(main, dir, boards);
