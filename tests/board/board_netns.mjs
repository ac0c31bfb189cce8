// A link between a board and PostgreSQL that a test can cut as a network
// does (nothing passes, nothing is closed): a network namespace of its own
// with a veth pair on private addresses, a relay on the host's end that
// carries its connections to PostgreSQL on 127.0.0.1, and nftables in the
// namespace dropping the relay's packets both ways. Needs root, `ip` and
// `nft`; removed however the process ends (and those of earlier runs that
// died, at the next).
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { createServer, connect } from 'node:net';

// Why no link can be made here, or ''.
export function cannotCut() {
  if (process.getuid() !== 0) return 'a network namespace needs root';
  for (const tool of ['ip', 'nft']) {
    try { execFileSync('sh', ['-c', `command -v ${tool}`], { stdio: 'ignore' }); } catch {
      return `no ${tool} (iproute2, nftables)`;
    }
  }
  // Root in a chroot or a container may still be refused a namespace.
  const probe = `grimble-probe-${process.pid}`;
  try {
    // Entering it (as `ip -n` and `ip netns exec` do) remounts /, which a
    // chroot refuses even where the namespace itself was made.
    for (const a of [['netns', 'add', probe], ['-n', probe, 'link', 'set', 'lo', 'up']])
      execFileSync('ip', a, { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    try { execFileSync('ip', ['netns', 'del', probe], { stdio: 'ignore' }); } catch { /* none */ }
    return `no network namespace here (${String(error.stderr || error.message).trim()})`;
  }
  try { execFileSync('ip', ['netns', 'del', probe], { stdio: 'ignore' }); } catch { /* gone */ }
  return '';
}

function startRelay(host, target) {
  const sockets = new Set();
  const server = createServer((inbound) => {
    const outbound = connect(target, '127.0.0.1');
    for (const s of [inbound, outbound]) {
      sockets.add(s);
      s.on('error', () => { inbound.destroy(); outbound.destroy(); });
      s.on('close', () => { sockets.delete(s); inbound.destroy(); outbound.destroy(); });
    }
    inbound.pipe(outbound);
    outbound.pipe(inbound);
  });
  return new Promise((resolve) => server.listen(0, host, () => resolve({
    port: server.address().port,
    close() { for (const s of sockets) s.destroy(); server.close(); },
  })));
}

// `index` tells apart the links of one process (0 to 3). Resolves with
// {wrap, host (the board's --host), db (the store through the link),
// cut(on), remove()}.
export async function makeLink(index, postgresUrl) {
  const tag = `${process.pid}-${index}`;
  const ns = `grimble-link-${tag}`;
  const short = `${(process.pid % 10000) * 4 + index}`;
  const hostIf = `gl${short}h`, nsIf = `gl${short}n`;
  const net = `10.${231 + index}.${process.pid % 250}`;
  const ip = (...a) => execFileSync('ip', a, { stdio: ['ignore', 'ignore', 'pipe'] });
  for (const name of execFileSync('ip', ['netns', 'list']).toString().split('\n')) {
    const m = name.match(/^grimble-link-(\d+)-\d+/);
    if (m && !existsSync(`/proc/${m[1]}`)) ip('netns', 'del', m[0]);
  }
  let relay = null;
  const remove = () => {
    if (relay) relay.close();
    relay = null;
    try { ip('netns', 'del', ns); } catch { /* gone */ }
    try { ip('link', 'del', hostIf); } catch { /* gone with the namespace */ }
  };
  process.on('exit', remove);
  for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(1));
  try {
    ip('netns', 'add', ns);
    ip('link', 'add', hostIf, 'type', 'veth', 'peer', 'name', nsIf, 'netns', ns);
    ip('addr', 'add', `${net}.1/30`, 'dev', hostIf);
    ip('link', 'set', hostIf, 'up');
    ip('-n', ns, 'addr', 'add', `${net}.2/30`, 'dev', nsIf);
    ip('-n', ns, 'link', 'set', nsIf, 'up');
    ip('-n', ns, 'link', 'set', 'lo', 'up');
  } catch (error) {
    remove();
    throw new Error(`cannot make a network namespace: ${error.stderr || error.message}`);
  }
  const url = new URL(postgresUrl);
  relay = await startRelay(`${net}.1`, Number(url.port));
  const table = `grimble_cut_${index}`;
  const nft = (script) => execFileSync('ip', ['netns', 'exec', ns, 'nft', '-f', '-'], { input: script });
  return {
    wrap: ['ip', 'netns', 'exec', ns],
    host: `${net}.2`,
    db: `postgresql://postgres@${net}.1:${relay.port}${url.pathname}`,
    cut(on) {
      nft(on ? `table inet ${table} {
        chain out { type filter hook output priority 0; ip daddr ${net}.1 tcp dport ${relay.port} drop; }
        chain in { type filter hook input priority 0; ip saddr ${net}.1 tcp sport ${relay.port} drop; }
      }\n` : `delete table inet ${table}\n`);
    },
    remove,
  };
}
