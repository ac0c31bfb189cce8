// The board behind nginx (dist/board/nginx.conf on 127.0.0.1): the
// board's limit on submissions counts the address nginx forwards, which a
// client cannot set itself, and believes a forwarded address only from the
// proxies it was given; nginx's own limit answers in the board's words.
// (board_api_test.mjs --front nginx runs the API's tests through it.)
// node board_front_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME]
import { join } from 'node:path';
import {
  args, check, checkEqual, makeRecording, startBoard, storeFor, submit, tempFolder, runTest,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-front');
const boards = [];

async function main() {
  const known = await makeRecording(o, dir, join(o.scripts, 'board_game.txt'));
  const fronted = await startBoard({ ...o, front: 'nginx' },
    ['--db', storeFor(o, dir), '--workers', '0', '--rate', '3']);
  boards.push(fronted);
  const alone = await startBoard(o, ['--db', join(dir, 'alone.sqlite'), '--workers', '0', '--rate', '1']);
  boards.push(alone);

  // In order: each line's answer depends on the allowance the lines above
  // used. 127.0.0.1 is the client nginx sees, and the proxy the board sees.
  const cases = [
    { via: 'nginx', url: fronted.url, forwarded: null, limited: false },
    { via: 'nginx', url: fronted.url, forwarded: null, limited: false },
    { via: 'nginx', url: fronted.url, forwarded: null, limited: false },
    { via: 'nginx', url: fronted.url, forwarded: null, limited: true },
    { via: 'nginx, a client naming another address', url: fronted.url, forwarded: '203.0.113.9', limited: true },
    { via: 'the proxy, for another client', url: fronted.boardUrl, forwarded: '198.51.100.7', limited: false },
    { via: 'the proxy, for itself', url: fronted.boardUrl, forwarded: null, limited: true },
    { via: 'no proxy given', url: alone.url, forwarded: '198.51.100.8', limited: false },
    { via: 'no proxy given', url: alone.url, forwarded: '198.51.100.9', limited: true },
  ];
  for (const [i, c] of cases.entries()) {
    const headers = c.forwarded ? { 'X-Forwarded-For': c.forwarded } : {};
    const r = await submit(c.url, 'Front', known.bytes, headers);
    checkEqual(r.status === 429, c.limited, `case ${i + 1}, ${c.via}: limited (${r.status} ${r.body.error})`);
    if (c.limited) check(/too many runs from this address/.test(r.body.error), `case ${i + 1}: ${r.body.error}`);
  }

  // nginx's own limit on submissions, past its burst, per client address.
  const answers = await Promise.all(Array.from({ length: 60 }, () =>
    submit(fronted.url, 'Burst', Buffer.from('not a recording'))));
  const byNginx = answers.filter((a) => a.body.error === 'too many requests from this address; wait a moment');
  check(byNginx.length > 0, `nginx limits a burst of 60: ${answers.map((a) => `${a.status} ${a.body.error}`)}`);
  checkEqual([byNginx[0].status, byNginx[0].headers.get('retry-after')], [429, '10'],
    "nginx's refusal: 429 with Retry-After");
  console.log(`board front (${o.store}): all checks passed`);
}

runTest(main, dir, boards);
