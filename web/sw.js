// The page offline: every file of one build in one cache named after the
// build, filled whole before it is used, so the page never mixes the files
// of two builds. A new build (a new version below) fills its own cache,
// takes over, and removes the old one. The build writes the version and
// the list of files (web/service_worker.cmake).
'use strict';

const VERSION = '@GRIMBLE_SW_VERSION@';
const FILES = [@GRIMBLE_SW_FILES@];
const CACHE = `grimblewheel-${VERSION}`;
const scope = new URL(self.registration.scope);
const known = new Set(FILES.map((f) => new URL(f, scope).pathname));

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    // Past the browser's HTTP cache: the files of this build, not older ones.
    await cache.addAll(FILES.map((f) => new Request(new URL(f, scope), { cache: 'no-cache' })));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil((async () => {
    for (const name of await caches.keys())
      if (name.startsWith('grimblewheel-') && name !== CACHE) await caches.delete(name);
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== scope.origin) return;
  const path = url.pathname === scope.pathname ? scope.pathname + 'index.html' : url.pathname;
  if (!known.has(path)) return;  // not the page's: the network's
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(new URL(path, scope).href);
    return hit || fetch(event.request);
  })());
});

// The page asks which build it runs on.
self.addEventListener('message', (event) => {
  if (event.data === 'version' && event.source) event.source.postMessage({ version: VERSION });
});
