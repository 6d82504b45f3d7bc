// The page's service worker: keeps a copy of every file the page is served,
// so that a page once loaded starts again without a network, and answers
// the page's question about Cheat.dat.
//
// The network comes first, for every file: each is asked of the server
// (which answers a file it has not changed with a short "not modified"),
// and the copy kept is used only when the server cannot be reached, or has
// not begun to answer in a few seconds. So a new build, or a file changed
// in place, is what the next load gets, and a deploy never waits on this
// worker. The worker is the same for every build (nothing in it names a
// build), so a deploy does not replace it. The page keeps its own build's
// files in the cache as it starts, and removes those of older builds.
'use strict';

const cacheName = 'highway-borvale';
// The page itself is kept under the folder's address, whatever address it
// was asked by (index.html, the folder, with a query).
const pageKey = './';
// How long the network may take to begin an answer before a kept copy is
// used instead.
const patienceMs = 5000;

// The first worker takes over the page at once (the first visit's page,
// so that its question about Cheat.dat comes through here). A later one (a
// change of this file) waits until no page of the old one is open: the
// old one serves every build as well, and a worker that takes over while
// the player reloads can leave Chromium's load hanging.
self.addEventListener('install', () => {
  if (!self.registration.active) self.skipWaiting();
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The copy in the cache, for `key`; for the page, any copy of it.
async function kept(key, isPage) {
  try {
    const cache = await caches.open(cacheName);
    return (await cache.match(key)) || (isPage ? await cache.match(key, { ignoreSearch: true }) : undefined);
  } catch (e) {
    return undefined;
  }
}

// Keeps a copy of a reply, unless the copy kept is that same file already.
async function keep(key, reply) {
  try {
    const cache = await caches.open(cacheName);
    const old = await cache.match(key);
    const same = (name) => old && reply.headers.get(name) !== null && old.headers.get(name) === reply.headers.get(name);
    if (same('ETag') || (same('Last-Modified') && same('Content-Length'))) return;
    await cache.put(key, reply);
  } catch (e) {
    // Without storage the page still plays online.
  }
}

// The network first: the server's answer, checked with the server even
// when the browser holds a copy ("no-cache"); a copy is kept of every good
// answer. Without a network, or with no answer begun in `patienceMs`, the
// copy kept, if there is one.
async function networkFirst(event, key, isPage) {
  const asked = fetch(new Request(event.request, { cache: 'no-cache' })).then((reply) => {
    if (reply.ok && reply.type === 'basic') event.waitUntil(keep(key, reply.clone()));
    return reply;
  });
  let timer = null;
  const slow = new Promise((resolve) => {
    timer = setTimeout(resolve, patienceMs);
  });
  try {
    const first = await Promise.race([asked, slow]);
    if (first) return first;
    // The server is slow to answer: a kept copy, or the server's answer
    // when there is none.
    return (await kept(key, isPage)) || (await asked);
  } catch (e) {
    const copy = await kept(key, isPage);
    if (copy) return copy;
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

// Cheat.dat, asked of the network every time: the page gets the file as
// served (it decides whether that is the file or a page in its place), and
// a missing file as a 204, which no browser reports as an error. Without a
// network the last answer stands.
async function cheatFile(request) {
  try {
    const cache = await caches.open(cacheName);
    try {
      const reply = await fetch(request, { cache: 'no-store' });
      if (reply.status === 200) {
        await cache.put(request.url, reply.clone());
        return reply;
      }
      await cache.delete(request.url);
    } catch (e) {
      const copy = await cache.match(request.url);
      if (copy) return copy;
    }
  } catch (e) {
    // No cache storage: the network alone.
    try {
      const reply = await fetch(request, { cache: 'no-store' });
      if (reply.status === 200) return reply;
    } catch (e2) {
      // No network either: no file.
    }
  }
  return new Response(null, { status: 204, statusText: 'No Cheat.dat' });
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
  else if (request.mode === 'navigate') event.respondWith(networkFirst(event, new URL(pageKey, scope).href, true));
  // The page's files are at the top of its folder, and its icons in icons/.
  else if (name.includes('/') && !name.startsWith('icons/')) return;
  else event.respondWith(networkFirst(event, request.url, false));
});
