// A static file server for the page on 127.0.0.1: node web/serve.mjs DIR [PORT]
// (any static server does; this one needs nothing but Node).
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, resolve } from 'node:path';

const root = resolve(process.argv[2] || 'build/web/site');
const port = Number(process.argv[3] || 8080);
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.mjs': 'text/javascript',
  '.wasm': 'application/wasm', '.png': 'image/png', '.txt': 'text/plain; charset=utf-8',
};

// `mounts` serves other folders under a path: { '/scripts/': 'tests/scripts' }.
export function serve(dir, listenPort, quiet = false, mounts = {}) {
  const base = resolve(dir);
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    const mount = Object.keys(mounts).find((m) => path.startsWith(m));
    const root = mount ? resolve(mounts[mount]) : base;
    const rest = mount ? path.slice(mount.length) : path;
    const file = join(root, rest.endsWith('/') || rest === '' ? rest + 'index.html' : rest);
    if (!file.startsWith(root)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'Content-Type': types[extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done) => server.listen(listenPort, '127.0.0.1', () => {
    if (!quiet) console.log(`Grimblewheel: http://127.0.0.1:${server.address().port}/`);
    done(server);
  }));
}

if (import.meta.url === `file://${process.argv[1]}`) serve(root, port);
