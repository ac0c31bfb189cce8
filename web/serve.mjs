// A static file server for the page: node web/serve.mjs DIR [PORT] [--host ADDR]
// (any static server does; this one needs nothing but Node). It listens on
// 127.0.0.1 unless given another address, and serves nothing outside DIR.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve, sep } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.webmanifest': 'application/manifest+json', '.json': 'application/json',
};

// The file a request asks for under `root`, or null when the path is
// malformed (bad percent escapes, a NUL) or leads outside it.
export function fileOf(root, url) {
  let path;
  try {
    path = decodeURIComponent(new URL(url, 'http://x').pathname);
  } catch {
    return null;
  }
  if (path.includes('\0')) return null;
  const file = resolve(join(root, normalize(path)));
  if (file !== root && !file.startsWith(root + sep)) return null;
  return path.endsWith('/') ? join(file, 'index.html') : file;
}

// `mounts` serves other folders under a path: { '/scripts/': 'tests/scripts' }.
export function serve(dir, listenPort, quiet = false, mounts = {}, host = '127.0.0.1') {
  const base = resolve(dir);
  const server = createServer(async (request, response) => {
    try {
      if (request.method !== 'GET' && request.method !== 'HEAD')
        return response.writeHead(405, { Allow: 'GET, HEAD' }).end();
      const pathname = (request.url || '').split('?')[0];
      const mount = Object.keys(mounts).find((m) => pathname.startsWith(m));
      const root = mount ? resolve(mounts[mount]) : base;
      const file = fileOf(root, mount ? '/' + pathname.slice(mount.length) : request.url);
      if (!file) return response.writeHead(400).end();
      let body;
      try {
        body = await readFile(file);
      } catch {
        return response.writeHead(404).end();
      }
      response.writeHead(200, {
        'Content-Type': types[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(request.method === 'HEAD' ? undefined : body);
    } catch {
      // Whatever one request does, the server keeps serving the others.
      if (!response.headersSent) response.writeHead(400);
      response.end();
    }
  });
  server.on('clientError', (e, socket) => {
    if (socket.writable) socket.end('HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((done) => server.listen(listenPort, host, () => {
    const { address, port } = server.address();
    const shown = address.includes(':') ? `[${address}]` : address;
    if (!quiet) console.log(`Grimblewheel: http://${shown}:${port}/`);
    done(server);
  }));
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  let host = '127.0.0.1';
  const at = args.indexOf('--host');
  if (at >= 0) {
    host = args[at + 1];
    args.splice(at, 2);
    if (!host) {
      console.error('serve.mjs: --host needs an address');
      process.exit(2);
    }
  }
  serve(resolve(args[0] || 'build/web/site'), Number(args[1] || 8080), false, {}, host);
}
