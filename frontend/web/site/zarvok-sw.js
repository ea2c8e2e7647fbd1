// The service worker: keeps one version of the site, every file of it, so
// that the game starts and plays without a network after the first visit.
// build.sh stamps the version and each file's SHA-256 below; a file is kept
// only when its bytes are this version's, so a cache never mixes two versions.
// A new version installs beside the running one and waits; the page hands
// over to it when it next starts (zarvok-page.js), and the old one's files go.
'use strict';
const VERSION = '@VERSION@';
const FILES = '@FILES@';
const CACHE = 'zarvok-' + VERSION;
const scope = self.registration.scope;
const at = (name) => new URL(name, scope).href;

async function sha256(response) {
  const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', await response.clone().arrayBuffer()));
  return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
}

// One file of this version. The browser's HTTP cache usually holds it already
// (the page has just loaded it), so that is asked first and nothing crosses
// the network twice; only what is missing there, or is another version's,
// is fetched again.
async function fetchFile(name) {
  for (const cache of ['force-cache', 'reload']) {
    const r = await fetch(at(name), { cache, credentials: 'same-origin' });
    if (r.ok && (await sha256(r)) === FILES[name]) return r;
  }
  throw new Error(`${name}: the server holds another version than ${VERSION}`);
}

self.addEventListener('install', (e) => {
  e.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    await Promise.all(Object.keys(FILES).map(async (name) => {
      if (!(await cache.match(at(name)))) await cache.put(at(name), await fetchFile(name));
    }));
  })());
});

self.addEventListener('activate', (e) => {
  e.waitUntil((async () => {
    for (const key of await caches.keys()) if (key.startsWith('zarvok-') && key !== CACHE) await caches.delete(key);
    await self.clients.claim();
  })());
});

self.addEventListener('message', (e) => {
  const d = e.data || {};
  if (d.type === 'activate') self.skipWaiting();
  if (d.type === 'version' && e.ports[0]) e.ports[0].postMessage({ version: VERSION });
});

self.addEventListener('fetch', (e) => {
  const req = e.request;
  if (req.method !== 'GET' || !req.url.startsWith(scope)) return;
  const u = new URL(req.url);
  let name = decodeURIComponent(u.pathname.slice(new URL(scope).pathname.length));
  // The page is the page whatever it is asked for (?script=...).
  if (req.mode === 'navigate' && (name === '' || name === 'index.html')) name = 'index.html';
  else if (u.search) return;
  if (!Object.hasOwn(FILES, name)) return;  // a script to run, say: the network's
  e.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const kept = await cache.match(at(name));
    if (kept) return kept;
    const r = await fetchFile(name);
    await cache.put(at(name), r.clone());
    return r;
  })());
});
