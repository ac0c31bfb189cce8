// The board's answers on a kept connection and from memory: many requests
// on one connection never wait for the client's delayed acknowledgement;
// the table's and a run's answers carry an ETag that a client revalidates
// with 304 until the run is verified, and then the new answer comes.
// node board_cache_test.mjs --board EXE --game EXE --data DIR --scripts DIR --store sqlite|postgres [--database NAME]
import { Agent, request } from 'node:http';
import { join } from 'node:path';
import {
  args, check, checkEqual, makeRecording, settled, startBoard, storeFor, submit,
  tempFolder, runTest,
} from './board_lib.mjs';

const o = args();
const dir = tempFolder('board-cache');
const boards = [];

// A GET on the agent's connection: status, headers, body.
function get(agent, url, path, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = request(`${url}${path}`, { agent, headers }, (res) => {
      let body = '';
      res.setEncoding('utf8');
      res.on('data', (d) => { body += d; });
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body }));
    });
    req.on('error', reject);
    req.end();
  });
}

async function main() {
  const known = await makeRecording(o, dir, join(o.scripts, 'board_game.txt'));
  const board = await startBoard(o, ['--db', storeFor(o, dir), '--workers', '1']);
  boards.push(board);
  const { url } = board;

  // One kept connection, 200 requests: a 40 ms wait for a delayed
  // acknowledgement on each would take 8 s.
  const agent = new Agent({ keepAlive: true, maxSockets: 1 });
  let connections = 0;
  const connect = agent.createConnection.bind(agent);
  agent.createConnection = (...a) => { ++connections; return connect(...a); };
  // The table's answer comes from memory, so the time is the connection's
  // own: an unknown run's lookup would time the store instead.
  const path = '/api/v1/table?scenario=1&limit=10';
  await get(agent, url, path);
  const start = process.hrtime.bigint();
  for (let i = 0; i < 200; ++i) await get(agent, url, path);
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  console.log(`200 requests on one kept connection in ${ms.toFixed(1)} ms`);
  checkEqual(connections, 1, 'every request on the one connection');
  check(ms < 1000, `200 requests in under a second (${ms.toFixed(1)} ms)`);

  // Revalidation: 304 while nothing changed, the new answer once the run
  // is verified.
  const sent = await submit(url, 'Cached', known.bytes);
  checkEqual(sent.status, 202, 'the run is taken');
  const answers = [
    { what: 'the table', path: '/api/v1/table?scenario=1&limit=5' },
    { what: "the run's status", path: `/api/v1/runs/${sent.body.id}` },
  ];
  for (const a of answers) {
    const first = await get(agent, url, a.path);
    checkEqual(first.status, 200, `${a.what}: answered`);
    check(/^"[0-9a-f]+"$/.test(first.headers.etag || ''), `${a.what}: an ETag (${first.headers.etag})`);
    checkEqual(first.headers['cache-control'], 'no-cache', `${a.what}: revalidated each time`);
    const again = await get(agent, url, a.path, { 'If-None-Match': first.headers.etag });
    checkEqual([again.status, again.body, again.headers.etag], [304, '', first.headers.etag],
      `${a.what}: 304 while it stands`);
    a.etag = first.headers.etag;
    a.body = first.body;
  }
  checkEqual(JSON.parse(answers[1].body).status, 'pending', 'the run was pending');
  checkEqual(JSON.parse(answers[0].body).entries, [], 'the table was empty');
  await settled(url, sent.body.id);
  for (const a of answers) {
    const after = await get(agent, url, a.path, { 'If-None-Match': a.etag });
    checkEqual(after.status, 200, `${a.what}: a new answer once the run is verified`);
    check(after.headers.etag !== a.etag, `${a.what}: a new ETag`);
    a.after = JSON.parse(after.body);
  }
  checkEqual(answers[0].after.entries.map((e) => [e.id, e.score]),
    [[sent.body.id, 22], [sent.body.id, 2]], 'the table lists the run');
  checkEqual(answers[1].after.status, 'verified', 'the run is verified');
  agent.destroy();
  await board.stop();
  console.log(`board cache (${o.store}): all checks passed`);
}

runTest(main, dir, boards);
