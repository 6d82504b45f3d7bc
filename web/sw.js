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
// used instead (and before Cheat.dat counts as absent).
const patienceMs = 5000;
// How long a request answered from a kept copy is still left to begin its
// answer (which then refreshes the copy) before it is given up.
const graceMs = 30000;
// The requests that have waited past `patienceMs` and have no answer yet.
// While there is one, the network is taken as silent (a captive portal, a
// weak signal): a kept copy is served at once, the network still asked.
let unanswered = 0;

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

// Asks the network for `request`, with the cache mode `mode`: `reply` is
// the fetch; `inTime` its answer, or undefined once `patienceMs` have
// passed without one (at once while the network is silent); `letGo()`,
// for a request answered from a copy instead, gives it up unless it begins
// its answer within `graceMs`.
function ask(request, mode) {
  const control = new AbortController();
  const reply = fetch(request, { cache: mode, signal: control.signal });
  let late = false;
  let timer = 0;
  const answered = () => {
    clearTimeout(timer);
    if (late) unanswered -= 1;
    late = false;
  };
  reply.then(answered, answered);
  const inTime = Promise.race([
    reply,
    new Promise((resolve) => {
      timer = setTimeout(
        () => {
          late = true;
          unanswered += 1;
          resolve();
        },
        unanswered > 0 ? 0 : patienceMs,
      );
    }),
  ]);
  const letGo = () => {
    if (late) timer = setTimeout(() => control.abort(), graceMs);
  };
  return { reply, inTime, letGo };
}

// `reply` as the page is to hold it: to be asked for again at its next
// use. The browser keeps a page's files in memory too, and takes one whose
// server sent no Cache-Control as fresh by its age, and then does not ask
// this worker: a file changed in place would stay old.
function askAgain(reply) {
  if (reply.type !== 'basic' || reply.status < 200) return reply;
  const headers = new Headers(reply.headers);
  headers.set('Cache-Control', 'no-cache');
  return new Response(reply.body, { status: reply.status, statusText: reply.statusText, headers });
}

// The network first: the server's answer, checked with the server even
// when the browser holds a copy ("no-cache": no copy in the browser's own
// cache counts as fresh by its age); a copy is kept of every good answer.
// Without a network, or with no answer begun in `patienceMs`, the copy
// kept, if there is one.
async function networkFirst(event, key, isPage) {
  const { reply, inTime, letGo } = ask(event.request, 'no-cache');
  event.waitUntil(reply.then((r) => (r.ok && r.type === 'basic' ? keep(key, r.clone()) : undefined), () => {}));
  try {
    const first = await inTime;
    if (first) return first;
    // The server is slow to answer: a kept copy, or the server's answer
    // when there is none.
    const copy = await kept(key, isPage);
    if (!copy) return await reply;
    letGo();
    return copy;
  } catch (e) {
    const copy = await kept(key, isPage);
    if (copy) return copy;
    throw e;
  }
}

// Cheat.dat, asked of the network every time: the page gets the file as
// served (it decides whether that is the file or a page in its place), and
// a missing file as a 204, which no browser reports as an error. Without a
// network, or with no answer begun in `patienceMs`, the last answer
// stands: the copy kept, or no file.
async function cheatFile(request) {
  let cache = null;
  try {
    cache = await caches.open(cacheName);
  } catch (e) {
    // No cache storage: the network alone.
  }
  const { inTime, letGo } = ask(request, 'no-store');
  try {
    const reply = await inTime;
    if (reply && reply.status === 200) {
      if (cache) await cache.put(request.url, reply.clone()).catch(() => {});
      return reply;
    }
    if (reply) {
      if (cache) await cache.delete(request.url).catch(() => {});
      return new Response(null, { status: 204, statusText: 'No Cheat.dat' });
    }
    letGo();
  } catch (e) {
    // No network: the last answer.
  }
  const copy = cache && (await cache.match(request.url).catch(() => undefined));
  return copy || new Response(null, { status: 204, statusText: 'No Cheat.dat' });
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
  else event.respondWith(networkFirst(event, request.url, false).then(askAgain));
});
