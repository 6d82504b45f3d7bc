// The page's service worker: keeps the page's files, so that a page once
// loaded starts again without a network, and answers the page's question
// about Cheat.dat.
//
// Every build has its own name (stamped in by the build) and its own cache;
// the files of a build are asked for with its name in their address, so a
// page never mixes the files of two builds. The page itself is asked of
// the network first (a new build is seen at once), and taken from the cache
// when there is no network.
'use strict';

const build = '@BUILD@';
const cacheName = `highway-borvale-${build}`;
// Kept when the worker is installed. The WebAssembly is kept by the page
// when it arrives (or here, at its first request through the worker).
const files = [
  './',
  `page.css?v=${build}`,
  `page.js?v=${build}`,
  `highway-borvale.js?v=${build}`,
  'manifest.webmanifest',
  'icons/32.png',
  'icons/64.png',
  'icons/128.png',
  'icons/256.png',
];
const pageKey = './';

self.addEventListener('install', (event) => {
  event.waitUntil(
    (async () => {
      const cache = await caches.open(cacheName);
      await cache.addAll(files.map((file) => new Request(file, { cache: 'reload' })));
      await self.skipWaiting();
    })(),
  );
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    (async () => {
      for (const name of await caches.keys()) {
        if (name.startsWith('highway-borvale-') && name !== cacheName) await caches.delete(name);
      }
      await self.clients.claim();
    })(),
  );
});

// Cheat.dat, asked of the network every time: the page gets the file as
// served (it decides whether that is the file or a page in its place), and
// a missing file as a 204, which no browser reports as an error. Without a
// network the last answer stands.
async function cheatFile(request) {
  const cache = await caches.open(cacheName);
  try {
    const reply = await fetch(request, { cache: 'no-store' });
    if (reply.status === 200) {
      await cache.put(request.url, reply.clone());
      return reply;
    }
    await cache.delete(request.url);
  } catch (e) {
    const kept = await cache.match(request.url);
    if (kept) return kept;
  }
  return new Response(null, { status: 204, statusText: 'No Cheat.dat' });
}

async function page(request) {
  const cache = await caches.open(cacheName);
  try {
    const reply = await fetch(request);
    if (reply.ok && reply.type === 'basic') await cache.put(pageKey, reply.clone());
    return reply;
  } catch (e) {
    const kept = (await cache.match(pageKey)) || (await cache.match(request, { ignoreSearch: true }));
    if (kept) return kept;
    throw e;
  }
}

async function file(request) {
  const cache = await caches.open(cacheName);
  const kept = await cache.match(request);
  if (kept) return kept;
  const reply = await fetch(request);
  // The build's own files (named with the build) are kept as they come.
  if (reply.ok && new URL(request.url).searchParams.get('v') === build) await cache.put(request, reply.clone());
  return reply;
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  if (!url.pathname.startsWith(scope.pathname)) return;
  const name = url.pathname.slice(scope.pathname.length);
  if (name === 'Cheat.dat') event.respondWith(cheatFile(request));
  else if (request.mode === 'navigate') event.respondWith(page(request));
  else if (name.includes('/') && !name.startsWith('icons/')) return;
  else event.respondWith(file(request));
});
