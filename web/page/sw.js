// The page's service worker: keeps one build of the game (every file of it, named by its
// version) so that the game starts with no network and plays adventure mode offline.
//
// A new build reaches the phone this way: the browser sees this file changed (web.sh
// writes the version and the file list into it), installs the new worker, which copies
// the whole new build into a cache of its own while the old one goes on serving the old
// build; the page lets the new worker take over at its next start, before the game has
// loaded anything, so no page ever mixes files of two builds.
'use strict';

const VERSION = '@VERSION@';
const FILES = [@FILES@];
const CACHE = 'game-' + VERSION;
const PREFIX = 'game-';

// On the first visit the page has just downloaded every file: they come from the
// browser's cache rather than over the network a second time. An update must not take
// an old file from that cache: it asks the server, which answers 304 for a file that
// did not change.
async function fill(cache, first) {
  // The page asks for the game's own files by a name of the version (page.js).
  const url = f => (/^game\./.test(f) ? f + '?v=' + encodeURIComponent(VERSION) : f);
  const requests = FILES.map(f => new Request(url(f), { cache: first ? 'force-cache' : 'no-cache' }));
  const responses = await Promise.all(requests.map(r => fetch(r)));
  for (const r of responses) if (!r.ok) throw new Error(`${r.url}: ${r.status}`);
  // A build deployed while this one was being copied would mix the two: the version the
  // server holds now must still be this one.
  const v = await fetch(new Request('version.txt', { cache: 'no-store' })).then(r => r.text()).catch(() => VERSION);
  if (v.trim() !== VERSION) throw new Error(`the server moved on to ${v.trim()} while ${VERSION} was copied`);
  await Promise.all(requests.map((r, i) => cache.put(FILES[i], responses[i])));
}

self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const had = (await caches.keys()).some(k => k.startsWith(PREFIX) && k !== CACHE);
    const cache = await caches.open(CACHE);
    try {
      await fill(cache, !had);
    } catch (e) {
      await caches.delete(CACHE);
      throw e;  // the install fails; the browser tries again at a later start
    }
    // The very first worker has nothing to replace and takes over at once.
    if (!had) self.skipWaiting();
  })());
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const k of await caches.keys()) if (k.startsWith(PREFIX) && k !== CACHE) await caches.delete(k);
    await self.clients.claim();
  })());
});

// The page asks a waiting worker to take over at its start (see page.js).
self.addEventListener('message', event => {
  if (event.data === 'take-over') self.skipWaiting();
});

self.addEventListener('fetch', event => {
  const req = event.request;
  if (req.method !== 'GET') return;
  const url = new URL(req.url);
  if (url.origin !== self.location.origin) return;
  const scope = new URL(self.registration.scope);
  let path = url.pathname.startsWith(scope.pathname) ? url.pathname.slice(scope.pathname.length) : null;
  if (path === null) return;
  // The page itself, with whatever query it was opened with (?service=...).
  if (req.mode === 'navigate' && (path === '' || path === 'index.html')) path = 'index.html';
  if (!FILES.includes(path)) return;  // the room service, the metrics: the network's
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(path);
    return hit || fetch(req);
  })());
});
