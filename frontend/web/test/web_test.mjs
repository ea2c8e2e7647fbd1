// The browser edition in a real browser: Debian's chromium, headless, driven
// through puppeteer-core. The native program (headless) gives the pictures,
// dumps and trace the page must agree with. The site is served by the server
// behind ./run --web (serve.py), from a copy the test may change.
//
//   node web_test.mjs --site DIR --zarvok BIN --source DIR --out DIR [--measure]
//
// --measure (or --measure-s SECONDS) adds the figures for the notes: first-frame
// time, the browser's CPU share over 60 s of play, the audio queue and its
// underruns; --measure-only takes the figures without the checks (to set two
// sites side by side). --verbose lists every response of the first visit, as the
// browser and as the server counted it. Screenshots go to --out.
import { spawn, spawnSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';
import { beamMeter, inputCases } from './web_input.mjs';

const opts = {};
for (let i = 2; i < process.argv.length; i++) {
  const a = process.argv[i];
  if (a === '--measure') opts.measure = 60;
  else if (a === '--verbose') opts.verbose = true;
  else if (a === '--measure-only') opts.measure = opts.measureOnly = opts.measure || 60;
  else if (a === '--measure-s') opts.measure = Number(process.argv[++i]);
  else opts[a.replace(/^--/, '')] = process.argv[++i];
}
for (const need of ['site', 'zarvok', 'source', 'out']) {
  if (!opts[need]) { console.error(`web_test: --${need} is missing`); process.exit(2); }
  opts[need] = path.resolve(opts[need]);
}
fs.mkdirSync(opts.out, { recursive: true });
const here = path.dirname(new URL(import.meta.url).pathname);
// The clock at power-on of deterministic runs, as the PC's seconds: tests/start_time.sh
// (which tests/start_time_test.cpp checks against kFixedStartTimeS).
const kFixedStartTimeS = (() => {
  const text = /ZVK_START_TIME=(\S+)/.exec(fs.readFileSync(path.join(opts.source, 'tests/start_time.sh'), 'utf8'))[1];
  return Date.parse(text + 'Z') / 1000;
})();
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;
function check(name, ok, detail = '') {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${name}${detail ? ' — ' + detail : ''}`);
  if (!ok) failures++;
  return ok;
}

// ---- the native program -------------------------------------------------

// Runs a headless script in a fresh directory holding the help text, as the
// page's directory does; returns that directory.
const nativeDirs = [];
function native(name, script, extra = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `zarvok-web-${name}-`));
  nativeDirs.push(dir);
  fs.copyFileSync(path.join(opts.source, 'data/readme.zvk'), path.join(dir, 'readme.zvk'));
  fs.writeFileSync(path.join(dir, 'script.txt'), script);
  const env = { PATH: process.env.PATH, USER: 'player', _DEBUG: '5,trace.txt' };
  const r = spawnSync(opts.zarvok, ['--headless', '--script', 'script.txt', ...extra], { cwd: dir, env });
  if (r.status !== 0) throw new Error(`native ${name}: status ${r.status}: ${r.stderr}`);
  return dir;
}

function readDump(file) {
  const d = fs.readFileSync(file);
  if (d.subarray(0, 8).toString('latin1') !== 'ZVKDUMP1') throw new Error(`${file}: not a dump`);
  return { mode: d[8], dac: d.subarray(9, 777), pixels: d.subarray(777, 64777) };
}

const to8 = (v) => Math.floor(((v & 63) * 255 + 31) / 63);
const rgbOf = (dac, i) => (to8(dac[i * 3]) << 16) | (to8(dac[i * 3 + 1]) << 8) | to8(dac[i * 3 + 2]);

// 8-bit RGB PNGs as the native program writes them.
function readPng(file) {
  const d = fs.readFileSync(file);
  let p = 8, width = 0, height = 0;
  const idat = [];
  while (p < d.length) {
    const len = d.readUInt32BE(p), type = d.subarray(p + 4, p + 8).toString('latin1');
    const body = d.subarray(p + 8, p + 8 + len);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(`${file}: not 8-bit RGB`);
    } else if (type === 'IDAT') idat.push(body);
    p += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3, out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const f = raw[y * (stride + 1)], row = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? out[y * stride + x - 3] : 0, b = y ? out[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y ? out[(y - 1) * stride + x - 3] : 0;
      let v = row[x];
      if (f === 1) v += a;
      else if (f === 2) v += b;
      else if (f === 3) v += (a + b) >> 1;
      else if (f === 4) { const q = a + b - c, pa = Math.abs(q - a), pb = Math.abs(q - b), pc = Math.abs(q - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c; }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, rgb: out };
}

// ---- the page -----------------------------------------------------------

// The site as ./run --web serves it, with the test's scripts beside it.
const siteDir = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvok-web-site-'));
fs.cpSync(opts.site, siteDir, { recursive: true });
fs.mkdirSync(path.join(siteDir, 'test'));
for (const f of fs.readdirSync(here)) if (f.endsWith('.txt')) fs.copyFileSync(path.join(here, f), path.join(siteDir, 'test', f));

// What the server sent, one entry an answer: { path, status, coding, bytes } (headers counted).
let server = null;
const served = [];
async function startServer(port) {
  const proc = spawn('python3', [path.join(opts.source, 'frontend/web/serve.py'), siteDir, '--port', String(port)],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let rest = '';
  proc.stderr.on('data', (d) => {
    const lines = (rest + d).split('\n');
    rest = lines.pop();
    for (const l of lines) {
      const m = /^\S+ (\S+) (\S+) (\d+) (\S+) (\d+) bytes$/.exec(l);
      if (m) served.push({ path: m[2], status: Number(m[3]), coding: m[4], bytes: Number(m[5]) });
      else console.error('serve.py: ' + l);
    }
  });
  const line = await new Promise((resolve, reject) => {
    proc.stdout.once('data', (d) => resolve(String(d)));
    proc.once('exit', (code) => reject(new Error(`serve.py ended with status ${code}`)));
  });
  server = { proc, port: Number(/:(\d+)\//.exec(line)[1]) };
  return server.port;
}
function stopServer() {
  const proc = server.proc;
  server = null;
  return new Promise((resolve) => { proc.once('exit', resolve); proc.kill(); });
}
process.on('exit', () => { if (server) server.proc.kill(); });  // also when a step throws
const port = await startServer(0);
const base = `http://127.0.0.1:${port}/`;

// A clock that runs on from a moment far ahead: put before a script's own
// code (the page's through evaluateOnNewDocument, the worker's in the file).
const kFutureMs = Date.UTC(2040, 2, 1, 10, 0, 0);
const clockAhead = (shiftMs) => `(() => {
  const Real = Date, shift = ${shiftMs};
  class Ahead extends Real {
    constructor(...a) { if (a.length) super(...a); else super(Real.now() + shift); }
    static now() { return Real.now() + shift; }
  }
  self.Date = Ahead;
})();\n`;

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio'],
});

async function openPage(url, problems, beforeStart = null) {
  const page = await browser.newPage();
  if (beforeStart) await page.evaluateOnNewDocument(beforeStart);
  await page.setViewport({ width: 960, height: 760 });
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  page.on('response', (r) => { if (r.status() >= 400) problems.push(`HTTP ${r.status()}: ${r.url()}`); });
  await page.goto(url, { waitUntil: 'load' });
  return page;
}

// A picture of play: the scanner's border and the top left corner as the native game's.
const playFrame = (s) => s && s.width === 320 && [1, 160, 318].every((x) => s.px[49 * 320 + x] === rgbOf(nativeGame.dac, 15)) &&
  s.px[0] === rgbOf(nativeGame.dac, 32);

// The page's picture at the screen's own size: { width, height, px: RGB numbers }.
async function screen(page) {
  const s = await page.evaluate(async () => {
    // (A program that is not running yet, or a page being replaced, answers nothing.)
    const z = await Promise.race([window.zarvok.picture(), new Promise((r) => setTimeout(r, 1000, null))]);
    if (!z) return null;
    let bin = '';
    for (let i = 0; i < z.data.length; i += 0x8000) bin += String.fromCharCode.apply(null, z.data.subarray(i, i + 0x8000));
    return { width: z.width, height: z.height, data: btoa(bin) };
  });
  if (!s) return null;
  const b = Buffer.from(s.data, 'base64'), px = new Uint32Array(s.width * s.height);
  for (let i = 0; i < px.length; i++) px[i] = (b[i * 4] << 16) | (b[i * 4 + 1] << 8) | b[i * 4 + 2];
  return { width: s.width, height: s.height, px };
}

// Share of pixels that differ from a native mode 13h dump; pixels the native
// screen shows in one of the `free` colours may show any of them (the
// title's random texture).
function differsFromDump(s, dump, free = []) {
  if (!s || s.width !== 320 || s.height !== 200) return 1;
  const freeRgb = new Set(free.map((i) => rgbOf(dump.dac, i)));
  let bad = 0;
  for (let i = 0; i < 64000; i++) {
    const want = dump.pixels[i];
    if (free.includes(want) ? !freeRgb.has(s.px[i]) : s.px[i] !== rgbOf(dump.dac, want)) bad++;
  }
  return bad / 64000;
}

function differsFromPng(s, png) {
  if (!s || s.width !== png.width || s.height !== png.height) return 1;
  let bad = 0;
  for (let i = 0; i < s.px.length; i++)
    if (s.px[i] !== ((png.rgb[i * 3] << 16) | (png.rgb[i * 3 + 1] << 8) | png.rgb[i * 3 + 2])) bad++;
  return bad / s.px.length;
}

async function waitFor(page, what, ms) {
  const until = Date.now() + ms;
  for (;;) {
    const s = await screen(page);
    if (s && what(s)) return s;
    if (Date.now() > until) return null;
    await sleep(40);
  }
}

async function shot(page, name) {
  await page.screenshot({ path: path.join(opts.out, name) });
}

// ---- the native references ------------------------------------------------

const TITLE_TEXTURE = [124, 125, 126, 133, 134, 135];
const nativeTitle = readDump(path.join(native('title', '10 dump title.dump\n11 quit\n'), 'title.dump'));
const gameDir = native('game', '5 tap Enter\n30 dump game.dump\n31 quit\n');
const nativeGame = readDump(path.join(gameDir, 'game.dump'));
const helpDir = native('help', '5 tap Enter\n30 tap F1\n60 shot help.png\n61 quit\n');
const nativeHelp = readPng(path.join(helpDir, 'help.png'));
const fameDir = native('fame', '5 tap Enter\n30 tap F2\n60 dump fame.dump\n61 quit\n');
const nativeFame = readDump(path.join(fameDir, 'fame.dump'));

// ---- the server: compressed files and their headers ---------------------------------

// One request as a browser makes it: { status, headers, body (as sent) }.
function get(url, headers = {}) {
  return new Promise((resolve, reject) => {
    http.get(url, { headers }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(parts) }));
    }).on('error', reject);
  });
}
const decoded = (r) => r.headers['content-encoding'] === 'br' ? zlib.brotliDecompressSync(r.body)
  : r.headers['content-encoding'] === 'gzip' ? zlib.gunzipSync(r.body) : r.body;
const metaPolicy = /http-equiv="Content-Security-Policy" content="([^"]*)"/.exec(fs.readFileSync(path.join(siteDir, 'index.html'), 'utf8'))[1];
{
  const file = (name) => fs.readFileSync(path.join(siteDir, name));
  const cases = [  // path, Accept-Encoding, the coding and type that must come back
    ['zarvok.wasm', 'gzip, deflate, br', 'br', 'application/wasm'],
    ['zarvok.wasm', 'gzip', 'gzip', 'application/wasm'],
    ['zarvok.wasm', '', undefined, 'application/wasm'],
    ['zarvok.js', 'br;q=0, gzip;q=0.5', 'gzip', 'text/javascript; charset=utf-8'],
    ['', 'br', 'br', 'text/html; charset=utf-8'],
    ['zarvok.webmanifest', 'gzip', 'gzip', 'application/manifest+json'],
    ['icon-192.png', 'gzip, br', undefined, 'image/png'],
    ['favicon.ico', 'gzip, br', undefined, 'image/x-icon'],
  ];
  const bad = [];
  for (const [name, accept, coding, type] of cases) {
    const r = await get(base + name, accept ? { 'Accept-Encoding': accept } : {});
    const h = r.headers, want = file(name || 'index.html');
    const compressible = fs.existsSync(path.join(siteDir, (name || 'index.html') + '.gz'));
    const wrong = [r.status !== 200 && `status ${r.status}`, h['content-encoding'] !== coding && `encoding ${h['content-encoding']}`,
      h['content-type'] !== type && `type ${h['content-type']}`, !decoded(r).equals(want) && 'other bytes',
      Number(h['content-length']) !== r.body.length && 'length',
      (h.vary === 'Accept-Encoding') !== compressible && `vary ${h.vary}`, h['cache-control'] !== 'no-cache' && 'cache-control',
      !h.etag && 'no etag', h['content-security-policy'] !== metaPolicy + "; frame-ancestors 'none'" && 'policy']
      .filter(Boolean);
    if (wrong.length) bad.push(`${name || '/'} (${accept || 'identity'}): ${wrong.join(', ')}`);
  }
  // A browser that holds the file is told so in a few bytes; each coding is its own entity.
  const br = await get(base + 'zarvok.wasm', { 'Accept-Encoding': 'br' });
  const gz = await get(base + 'zarvok.wasm', { 'Accept-Encoding': 'gzip' });
  const again = await get(base + 'zarvok.wasm', { 'Accept-Encoding': 'br', 'If-None-Match': br.headers.etag });
  if (again.status !== 304 || again.body.length || br.headers.etag === gz.headers.etag) bad.push(`revalidation: ${again.status}, etags ${br.headers.etag} ${gz.headers.etag}`);
  for (const p of ['zarvok.wasm.br', '..%2f..%2fetc%2fpasswd', 'missing.js']) {
    const r = await get(base + p);
    if (r.status !== 404) bad.push(`/${p}: ${r.status}`);
  }
  check('the server sends each file br or gzip as the browser accepts, with its type, Vary, caching and the policy', bad.length === 0,
    bad.length ? bad.join('; ') : `zarvok.wasm ${fs.statSync(path.join(siteDir, 'zarvok.wasm')).size} bytes, sent ${br.body.length} (br) or ${gz.body.length} (gzip)`);
}

// ---- the site as an app: installable, offline, updated -----------------------------

{
  // The browser's own profile, fresh at this point (an incognito context is never installable).
  const context = browser.defaultBrowserContext();
  // Every byte the browser takes from the network, by every page, worker and
  // service worker of the browser: each session's Network events, enabled
  // before the target runs (puppeteer holds new targets until it set them up).
  // A target seen by two sessions (puppeteer's and the test's) counts once.
  const transfers = [], counted = new Set();
  const browserSession = await browser.target().createCDPSession();
  const connection = browserSession.connection();
  // Puppeteer lets go of service workers at once: the test holds its own session to each.
  // (The worker's own script is fetched by the browser before it has a target:
  // only the server sees that one.)
  const swSessions = new Set();
  let measuring = true;
  connection.on('Target.targetCreated', (e) => {
    if (measuring && e.targetInfo.type === 'service_worker') {
      browserSession.send('Target.attachToTarget', { targetId: e.targetInfo.targetId, flatten: true })
        .then((r) => swSessions.add(r.sessionId)).catch(() => {});
    }
  });
  connection.on('sessionattached', (session) => {
    const urls = new Map();
    const kind = () => { try { return swSessions.has(session.id()) ? 'service worker' : session.target().type(); } catch { return '?'; } };
    session.send('Network.enable').catch(() => {});
    session.on('Network.responseReceived', (e) => urls.set(e.requestId, e.response));
    session.on('Network.loadingFinished', (e) => {
      const r = urls.get(e.requestId);
      if (counted.has(e.requestId)) return;
      counted.add(e.requestId);
      transfers.push({ url: r ? r.url : '?', bytes: e.encodedDataLength, kind: kind(),
        fromSw: !!(r && r.fromServiceWorker), coding: r && (r.headers['content-encoding'] || r.headers['Content-Encoding']) });
    });
  });
  await context.overridePermissions(base, ['persistent-storage']);
  await (await browser.target().createCDPSession()).send('Browser.setPermission',
    { permission: { name: 'screen-wake-lock' }, setting: 'granted', origin: base.slice(0, -1) });
  const problems = [], messages = [];
  const page = await context.newPage();
  await page.setViewport({ width: 960, height: 760 });
  page.on('console', (m) => { messages.push(m.text()); if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  if (opts.verbose) page.on('console', (m) => console.log(`  console ${m.type()}: ${m.text()}`));
  const cdp = await page.createCDPSession();
  const titleShown = () => waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 6000);
  const gameFrame = (s) => s.width === 320 && [1, 160, 318].every((x) => s.px[49 * 320 + x] === rgbOf(nativeGame.dac, 15)) &&
    s.px[0] === rgbOf(nativeGame.dac, 32);

  served.length = 0;  // the server's answers to the checks above are no visit
  await page.goto(base, { waitUntil: 'load' });
  const title1 = await titleShown();
  await page.waitForFunction(() => navigator.serviceWorker.controller && window.zarvok.version, { timeout: 10000 }).catch(() => {});
  await page.keyboard.press('Enter');
  const game1 = await waitFor(page, gameFrame, 3000);
  const sw = await page.evaluate(async () => {
    const c = navigator.serviceWorker.controller;
    return { state: c && c.state, url: c && c.scriptURL, version: window.zarvok.version, line: document.getElementById('app').textContent,
      storage: window.zarvok.storage, storageLine: document.getElementById('storage').textContent,
      persisted: await navigator.storage.persisted(), wakeLock: window.zarvok.wakeLock };
  });
  check('first visit: the title screen and a game play, and the service worker keeps the version', !!title1 && !!game1 &&
    sw.state === 'activated' && /zarvok-sw\.js$/.test(sw.url) && /^\d+\.\d+\.\d+\+[0-9a-f]{10}$/.test(sw.version || '') &&
    sw.line.includes(sw.version), `${sw.state} ${sw.url}; "${sw.line}"`);
  check('persistent storage is asked for and the page says it was granted', sw.storage === 'persistent' && sw.persisted &&
    /keeps the hall of fame/.test(sw.storageLine), `${sw.storage}: "${sw.storageLine}"`);
  await shot(page, 'app-first-visit.png');

  // The manifest, its icons and the browser's own verdict.
  const installability = await cdp.send('Page.getInstallabilityErrors');
  const manifest = await cdp.send('Page.getAppManifest');
  const m = JSON.parse(manifest.data || 'null') || {};
  const icons = await page.evaluate(async (list) => Promise.all(list.map(async (icon) => {
    const img = new Image();
    img.src = icon.src;
    try { await img.decode(); } catch { return `${icon.src}: does not load`; }
    return img.naturalWidth + 'x' + img.naturalHeight === icon.sizes ? null : `${icon.src}: ${img.naturalWidth}x${img.naturalHeight}`;
  })), m.icons || []);
  const favicon = await page.evaluate(async () => {
    const r = await fetch('favicon.ico');
    const b = new Uint8Array(await r.arrayBuffer());
    return r.ok && b[2] === 1 && b[4] === 3 && (await createImageBitmap(new Blob([b], { type: 'image/x-icon' }))).width;
  }).catch((e) => String(e));
  check('installable: chromium finds no fault, the manifest parses, its icons and the favicon load',
    installability.installabilityErrors.length === 0 && manifest.errors.length === 0 && m.name === 'Zarvok' &&
    ['fullscreen', 'standalone'].includes(m.display) && !('orientation' in m) && (m.icons || []).length >= 2 &&
    icons.every((x) => x === null) && favicon >= 16,
    JSON.stringify({ errors: installability.installabilityErrors, manifest: manifest.errors, icons: icons.filter(Boolean), favicon }));

  // The whole first visit's transfer, with what the service worker fetched.
  await sleep(500);
  const firstVisit = transfers.slice();
  // Left attached, a service worker stalls the page when a later version takes over (chromium 156).
  measuring = false;
  for (const sessionId of swSessions) await browserSession.send('Target.detachFromTarget', { sessionId }).catch(() => {});
  const bytes = firstVisit.reduce((n, t) => n + t.bytes, 0);
  const sentBytes = served.reduce((n, t) => n + t.bytes, 0);
  const seen = new Set(firstVisit.filter((t) => t.url.startsWith(base)).map((t) => new URL(t.url).pathname.slice(1) || 'index.html'));
  const unseen = fs.readdirSync(siteDir).filter((f) => !/\.(gz|br)$/.test(f) && f !== 'test' && f !== 'zarvok-sw.js' && !seen.has(f));
  if (!served.some((t) => t.path === '/zarvok-sw.js')) unseen.push('zarvok-sw.js');
  const compressed = firstVisit.filter((t) => /\.(wasm|js)$/.test(t.url) && t.bytes > 1000).every((t) => t.coding === 'br' || t.coding === 'gzip');
  check('the first visit transfers at most 250 KB, everything counted (page, worker, service worker)',
    bytes <= 250 * 1024 && sentBytes <= 250 * 1024 && unseen.length === 0 && compressed,
    `the browser counts ${bytes} bytes in ${firstVisit.length} responses, ${firstVisit.filter((t) => t.bytes > 0).length} of them from the network; ` +
    `the server sent ${sentBytes} bytes in ${served.length} answers` +
    (unseen.length ? `; never seen: ${unseen.join(', ')}` : '') + (compressed ? '' : '; sent uncompressed'));
  if (opts.verbose) {
    for (const t of firstVisit) console.log(`  browser: ${t.kind} ${t.bytes} ${t.coding || ''} ${t.fromSw ? 'sw' : ''} ${t.url}`);
    for (const t of served) console.log(`  server: ${t.path} ${t.status} ${t.coding} ${t.bytes}`);
  }
  check('the WebAssembly compiles as it streams in', !messages.some((t) => /streaming compile failed|falling back to ArrayBuffer/.test(t)),
    messages.filter((t) => /streaming/.test(t)).join('; '));

  // No network at all: the server is gone and the page is offline.
  const version1 = sw.version;
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zarvok.done, { timeout: 5000 }).catch(() => {});
  await sleep(100);
  const afterGame = await page.evaluate(() => window.zarvok.wakeLock);
  check('the screen stays on while a game is played, and only then', sw.wakeLock === 'held' && afterGame === 'released',
    `in play: ${sw.wakeLock}; after: ${afterGame}`);
  await stopServer();
  const offline = (on) => cdp.send('Network.emulateNetworkConditions', { offline: on, latency: 0, downloadThroughput: -1, uploadThroughput: -1 });
  await offline(true);
  const before = transfers.length;
  await page.reload({ waitUntil: 'load' });
  const title2 = await titleShown();
  await page.keyboard.press('Enter');
  const game2 = await waitFor(page, gameFrame, 3000);
  const offlineBytes = transfers.slice(before).reduce((n, t) => n + t.bytes, 0);
  check('offline, a reload plays the title screen and a game', !!title2 && !!game2 && offlineBytes === 0,
    `${transfers.length - before} responses, ${offlineBytes} bytes from the network`);
  await shot(page, 'app-offline.png');

  // A new version on the server: first one whose file is not the one its
  // worker names (a server caught half-way through an upload), which must be
  // refused; then a whole one. The stamp is rewritten in the served copy.
  const swPath = path.join(siteDir, 'zarvok-sw.js');
  const swText = fs.readFileSync(swPath, 'utf8');
  const publish = (text, files = {}) => {
    for (const [name, data] of Object.entries({ 'zarvok-sw.js': text, ...files })) {
      const f = path.join(siteDir, name);
      fs.writeFileSync(f, data);
      fs.writeFileSync(f + '.gz', zlib.gzipSync(data));
      fs.writeFileSync(f + '.br', zlib.brotliCompressSync(data));
    }
  };
  const version2 = version1 + '.next';
  const cssPath = path.join(siteDir, 'zarvok.css'), css1 = fs.readFileSync(cssPath);
  const css2 = Buffer.concat([css1, Buffer.from('#about h1 { color: #fff; }\n')]);
  const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');
  const stamp2 = swText.replace(JSON.stringify(version1), JSON.stringify(version2)).replace(sha(css1), sha(css2));
  publish(stamp2);
  await offline(false);
  await startServer(port);
  const tryUpdate = () => page.evaluate(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    await reg.update().catch(() => {});
    const sw = reg.installing || reg.waiting;
    if (sw && sw.state !== 'installed') await new Promise((r) => sw.addEventListener('statechange', () => { if (sw.state !== 'installing') r(); }));
    return { waiting: !!reg.waiting, keys: await caches.keys() };
  });
  const mixed = await tryUpdate();
  const playing = await page.evaluate(() => window.zarvok.version);
  check('a version whose files are not all its own is refused', !mixed.waiting && playing === version1 &&
    mixed.keys.includes('zarvok-' + version1), JSON.stringify(mixed));

  publish(stamp2, { 'zarvok.css': css2 });
  const ready = await tryUpdate();
  const readyLine = await page.waitForFunction((v) => document.getElementById('app').textContent.includes(v) &&
    document.getElementById('app').textContent, { timeout: 5000 }, version2).then((h) => h.jsonValue()).catch(() => '');
  const stillOld = await page.evaluate(() => window.zarvok.version);
  check('a new version installs beside the running one and the page says it starts next time', ready.waiting &&
    stillOld === version1 && /next time/.test(readyLine), `"${readyLine}"`);
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction((v) => window.zarvok.version === v, { timeout: 10000 }, version2).catch(() => {});
  const title3 = await titleShown();
  const after = await page.evaluate(async () => ({ version: window.zarvok.version, from: window.zarvok.updatedFrom,
    line: document.getElementById('app').textContent, keys: await caches.keys(),
    css: getComputedStyle(document.querySelector('#about h1')).color }));
  check('the next start runs the new version, all of it, and says so; the old one is gone',
    after.version === version2 && after.from === version1 && /Updated to/.test(after.line) && !!title3 &&
    after.keys.length === 1 && after.keys[0] === 'zarvok-' + version2 && after.css === 'rgb(255, 255, 255)',
    `"${after.line}", caches ${after.keys.join(' ')}`);
  await shot(page, 'app-updated.png');
  publish(swText, { 'zarvok.css': css1 });

  // ?script= runs only this site's scripts.
  const elsewhere = `http://localhost:${port}/test/script-2000.txt`;
  const asked = [];
  page.on('request', (r) => { if (r.url().startsWith('http://localhost')) asked.push(r.url()); });
  await page.goto(`${base}?script=${encodeURIComponent(elsewhere)}`, { waitUntil: 'load' });
  await sleep(500);
  const refusal = await page.evaluate(() => document.getElementById('status').textContent);
  check('a script from another origin is refused, with the reason, and never fetched', /^Refused the script/.test(refusal) &&
    asked.length === 0, `"${refusal}"`);

  // The page as a phone shows it, upright, with the keys open.
  await page.setViewport({ width: 390, height: 760, isMobile: true, hasTouch: true });
  await page.goto(base, { waitUntil: 'load' });
  await titleShown();
  await page.click('#keys summary');
  await sleep(200);
  const keysShown = await page.evaluate(() => {
    const panel = document.querySelector('#keys .panel'), r = panel.getBoundingClientRect();
    return document.getElementById('keys').open && r.width > 0 && r.right <= innerWidth + 1 && panel.textContent.includes('smart bomb') &&
      !!document.getElementById('touch') && !!document.querySelector('a[href="LICENSE.txt"]');
  });
  const licence = await get(base + 'LICENSE.txt');
  check('the page shows the keys without starting a game, and links the licence', keysShown && licence.status === 200 &&
    decoded(licence).equals(fs.readFileSync(path.join(opts.source, 'LICENSE'))));
  await shot(page, 'app-portrait-keys.png');

  // Landscape is asked for only when the player goes fullscreen on a phone (the
  // browser's own lock is recorded, headless chromium has no screen to turn).
  const turns = async () => {
    await page.evaluate(() => {
      window.turned = [];
      screen.orientation.lock = (o) => { window.turned.push(o); return Promise.resolve(); };
      screen.orientation.unlock = () => { window.turned.push('unlock'); };
    });
    const upright = await page.evaluate(() => window.turned.length);
    await page.click('#fullscreen');
    await sleep(300);
    await page.keyboard.press('F11');
    await sleep(300);
    return { upright, turned: await page.evaluate(() => window.turned) };
  };
  await page.click('#keys summary');
  const onPhone = await turns();
  await page.setViewport({ width: 960, height: 760 });
  await page.reload({ waitUntil: 'load' });
  await titleShown();
  const onDesktop = await turns();
  check('landscape is asked for on a phone going fullscreen only', onPhone.upright === 0 &&
    onPhone.turned.join() === 'landscape,unlock' && !onDesktop.turned.includes('landscape'),
    `phone: ${onPhone.turned.join() || 'nothing'}; desktop: ${onDesktop.turned.join() || 'nothing'}`);
  check('no console errors in the app checks', problems.length === 0, problems.join('; '));
  // The later checks start from a first visit again.
  await page.evaluate(async () => {
    for (const reg of await navigator.serviceWorker.getRegistrations()) await reg.unregister();
    for (const key of await caches.keys()) await caches.delete(key);
  });
  await page.close();
  await context.clearPermissionOverrides();
}

// ---- play -----------------------------------------------------------------

if (!opts.measureOnly) {
  const problems = [];
  const page = await openPage(base, problems);
  const title = await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000);
  const at = await page.evaluate(() => performance.now());
  check('the title screen appears within 2 s and matches the native one', title && at <= 2000,
    title ? `${Math.round(at)} ms after navigation` : `differs by ${(100 * differsFromDump(await screen(page), nativeTitle, TITLE_TEXTURE)).toFixed(2)} %`);
  const box = await page.evaluate(() => {
    const c = document.getElementById('screen').getBoundingClientRect(), a = document.getElementById('area').getBoundingClientRect();
    return { w: c.width, h: c.height, aw: a.width, ah: a.height };
  });
  check('the canvas is 4:3 and fills the page', Math.abs(box.w / box.h - 4 / 3) < 0.01 &&
    (Math.abs(box.w - box.aw) < 2 || Math.abs(box.h - box.ah) < 2), JSON.stringify(box));
  check('the page says sound starts at the first key', await page.$eval('#notice', (n) => !n.hidden && /first key or click/.test(n.textContent)));
  // Whether the browser was left to act on each key the game took.
  await page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) => window.keysSeen.push([(e.ctrlKey ? 'Ctrl+' : '') + e.code, e.defaultPrevented]));
  });
  await shot(page, 'title.png');

  // A key the game ignores starts the sound; the title is silent.
  await page.keyboard.press('ShiftLeft');
  await page.waitForFunction(() => window.zarvok.audio && window.zarvok.audio.received > 0, { timeout: 5000 });
  check('the notice goes once sound has started', await page.$eval('#notice', (n) => n.hidden));
  // The page's volume: a gain after the worklet, kept in the browser.
  const setVolume = (v) => page.evaluate((v) => {
    const input = document.getElementById('volume');
    input.value = v;
    input.dispatchEvent(new Event('input'));
    return { gain: window.zarvok.gain, stored: localStorage.getItem('zarvok-volume') };
  }, v);
  const startGain = await page.evaluate(() => window.zarvok.gain);
  const volHalf = await setVolume(50);
  const volFull = await setVolume(100);
  check('the volume slider sets the sound\'s gain and is kept in the browser',
    startGain === 1 && volHalf.gain === 0.5 && volHalf.stored === '50' && volFull.gain === 1 && volFull.stored === '100',
    `gain at start ${startGain}; at 50: ${JSON.stringify(volHalf)}; at 100: ${JSON.stringify(volFull)}`);
  await page.focus('#area');
  const quiet0 = await page.evaluate(() => window.zarvok.audio.nonSilent);
  await sleep(700);
  const quiet1 = await page.evaluate(() => window.zarvok.audio.nonSilent);
  const soundStart = await page.evaluate(() => window.zarvok.audio);

  await page.keyboard.press('Enter');
  const frame = playFrame;
  check('Enter starts play', !!(await waitFor(page, frame, 3000)));
  const longestBeam = beamMeter(rgbOf, nativeGame.dac);
  await sleep(1500);
  const playSound0 = await page.evaluate(() => ({ a: window.zarvok.audio, t: performance.now() }));
  const before = longestBeam(await screen(page));
  const fired0 = await page.evaluate(() => window.zarvok.audio.nonSilent);
  await page.keyboard.down('Space');
  const beam = await waitFor(page, (s) => longestBeam(s) >= 20, 2000);
  await sleep(300);
  await page.keyboard.up('Space');
  await sleep(300);
  const fired1 = await page.evaluate(() => window.zarvok.audio.nonSilent);
  check('Space fires: a beam appears', beam !== null && before < 20, `widest beam-coloured row before ${before} px, after ${beam ? longestBeam(beam) : 0} px`);
  check('the audio worklet receives non-silent samples when the laser fires', quiet1 === quiet0 && fired1 > fired0,
    `title: ${quiet1 - quiet0} non-silent samples in 0.7 s; firing: ${fired1 - fired0}`);
  // The sound's first 0.7 s and the firing played without a gap, and no sample
  // waited in the page longer than 50 ms: 3 ms in the program before it is sent, the worklet's queue,
  // one render quantum. (Later steps take screenshots, which hold up the
  // program's thread.)
  const playSound1 = await page.evaluate(() => ({ a: window.zarvok.audio, t: performance.now() }));
  const a0 = playSound0.a, a1 = playSound1.a;
  const wait = 3 + a1.maxQueueMs + a1.quantumMs;
  check('the sound plays without underruns or cuts and waits at most 50 ms in the page',
    soundStart.underruns === 0 && soundStart.dropped === 0 && a1.underruns === a0.underruns && a1.dropped === a0.dropped && wait <= 50,
    `first 0.7 s: ${soundStart.underruns} underruns, ${soundStart.dropped} cut; ${((playSound1.t - playSound0.t) / 1000).toFixed(1)} s of play: ` +
    `${a1.underruns - a0.underruns} underruns, ${a1.dropped - a0.dropped} cut; longest wait 3 + ${a1.maxQueueMs.toFixed(1)} + ${a1.quantumMs.toFixed(1)} ms`);
  await shot(page, 'play.png');

  // A hidden tab stands still; shown again, play goes on.
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'hidden', { value: h, configurable: true });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(true);
  await sleep(200);
  const p0 = await page.evaluate(() => window.zarvok.presents);
  await sleep(1000);
  const p1 = await page.evaluate(() => window.zarvok.presents);
  await setHidden(false);
  await sleep(1000);
  const p2 = await page.evaluate(() => window.zarvok.presents);
  check('a hidden page pauses the game and a shown one goes on', p1 === p0 && p2 > p1 + 5,
    `pictures: ${p1 - p0} in 1 s hidden, ${p2 - p1} in 1 s shown`);

  await page.keyboard.press('F1');
  const help = await waitFor(page, (s) => differsFromPng(s, nativeHelp) < 0.002, 3000);
  check('F1 shows the help, drawn as the native text mode is', !!help,
    help ? '' : `differs by ${(100 * differsFromPng(await screen(page), nativeHelp)).toFixed(2)} %`);
  await shot(page, 'help.png');
  await page.keyboard.press('Escape');
  check('Esc leaves the help', !!(await waitFor(page, frame, 3000)));

  await page.keyboard.press('F2');
  // The dates in the table are the page's today, not the native run's.
  const fameTitle = (s) => { for (let i = 8 * 320; i < 16 * 320; i++) if (s.px[i] !== rgbOf(nativeFame.dac, nativeFame.pixels[i])) return false; return true; };
  const fame = await waitFor(page, (s) => s.width === 320 && fameTitle(s) && differsFromDump(s, nativeFame) < 0.05, 3000);
  check('F2 shows the hall of fame', !!fame, fame ? `${(100 * differsFromDump(fame, nativeFame)).toFixed(2)} % of pixels differ (the dates)` : '');
  await shot(page, 'fame.png');
  await page.keyboard.press('Space');
  check('the game goes on after the hall of fame', !!(await waitFor(page, frame, 3000)));

  for (const key of ['F5', 'F5', 'Tab']) { await page.keyboard.press(key); await sleep(300); }  // sound off and on, hyperspace
  await page.keyboard.press('F9');
  await sleep(500);
  const f9 = await page.evaluate(() => document.getElementById('status').textContent);
  check('F9: no command interpreter, the game goes on and says why', !!(await waitFor(page, frame, 3000)) && /No command interpreter/.test(f9), f9);


  await page.click('#fullscreen');
  await sleep(300);
  const full = await page.evaluate(() => document.fullscreenElement && document.fullscreenElement.id);
  await page.keyboard.press('F11');
  await sleep(300);
  const left = await page.evaluate(() => document.fullscreenElement === null);
  check('the button makes the game fullscreen and F11 leaves it', full === 'area' && left, `fullscreen element: ${full}`);

  await page.keyboard.press('Escape');
  await page.waitForFunction(() => window.zarvok.done, { timeout: 5000 }).catch(() => {});
  const seen = await page.evaluate(() => window.keysSeen);
  const gameKeys = ['F1', 'F2', 'F5', 'F9', 'Tab', 'Escape', 'Space', 'Enter', 'F11'];
  const missed = seen.filter(([k, prevented]) => gameKeys.includes(k) && !prevented).map(([k]) => k);
  check('the keys the game uses go to it, not to the browser', missed.length === 0 && gameKeys.every((k) => seen.some(([c]) => c === k)),
    missed.length ? 'the browser also got: ' + [...new Set(missed)].join(', ') : '');
  const again = await page.$eval('#again', (b) => !b.hidden);
  check('Esc ends the game and the page offers "Play again"', again);
  await shot(page, 'ended.png');
  if (again) {
    await page.click('#again');
    check('"Play again" brings the title screen back',
      !!(await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000)));
  }
  check('no console errors while playing', problems.length === 0, problems.join('; '));
  await page.close();
}

// ---- the hall of fame survives a reload -------------------------------------

// The browser's copy of the score file, read from IndexedDB itself.
// With its time stamp (the worker's clock when the file was written).
const storedEntry = (page) => page.evaluate(() => new Promise((resolve) => {
  const open = indexedDB.open('/zarvok');
  open.onerror = () => resolve(null);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { resolve(null); return; }
    const get = db.transaction('FILE_DATA').objectStore('FILE_DATA').get('/zarvok/zvkhis.dat');
    get.onsuccess = () => resolve(get.result ? { contents: Array.from(get.result.contents), ms: get.result.timestamp.getTime() } : null);
    get.onerror = () => resolve(null);
  };
}));
const storedTable = async (page) => { const e = await storedEntry(page); return e && e.contents; };

// A hall of fame whose last `open` slots hold -1, so that any game enters them.
function fameTable(open) {
  const table = Buffer.alloc(8 + 100 * 92 + 8);
  table.write('PXVHISC\x1a', 0, 'latin1');
  for (let i = 0; i < 100; i++) {
    const o = 8 + 92 * i;
    const low = i >= 100 - open;
    table.writeInt32LE(low ? -1 : 5000000 - 1000 * i, o);
    table.writeUInt32LE(kFixedStartTimeS, o + 4);
    table.writeUInt16LE(i + 1, o + 8);
    table.write(low ? 'Bottom' : 'Far ahead', o + 10, 'latin1');
    table.write('[bombs:0]', o + 41, 'latin1');
  }
  return table;
}

// From the title: a game, given up at once (F10), to the name entry, and the
// name typed by physical keys, capitals with Shift held, as a player types.
async function gameOver(page) {
  await page.keyboard.press('Enter');
  await sleep(1500);
  await page.keyboard.down('F10');  // the frame loop looks at the keys held at its tick
  await sleep(300);
  await page.keyboard.up('F10');
  await sleep(2500);
  await page.keyboard.press('Space');  // past the game-over message to the name entry
  await sleep(1500);
}
async function typeName(page, name) {
  for (const ch of name) {
    const shift = ch >= 'A' && ch <= 'Z';
    if (shift) await page.keyboard.down('ShiftLeft');
    await page.keyboard.press(ch === ' ' ? 'Space' : 'Key' + ch.toUpperCase());
    if (shift) await page.keyboard.up('ShiftLeft');
    await sleep(60);
  }
  await page.keyboard.press('Enter');
}

function nameInSlot(bytes, slot) {  // the written form is scrambled (hisc_scramble)
  if (!bytes || bytes.length !== 20016) return null;
  const add = [0x3A71, 0x1D0B, 0x7E25, 0x0C93, 0x61F7, 0x2B4D, 0x4E19];
  let key = 0x5C, name = '';
  for (let i = 0; i < 200; i++) {
    const v = bytes[8 + 200 * slot + i] ^ key;
    key = (key + add[i % 7]) & 255;
    if (i >= 10 && i < 41) name += String.fromCharCode(v);
  }
  return name.split('\0')[0];
}

if (!opts.measureOnly) {
  const problems = [];
  const page = await openPage(base, problems);
  await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000);
  // A table that any game makes (its last slot holds -1), put where the game will read it.
  await page.evaluate((bytes) => window.zarvok.writeFile('/zarvok/zvkhis.dat', new Uint8Array(bytes)), Array.from(fameTable(1)));
  await page.evaluate(() => {
    window.keysSeen = [];
    window.addEventListener('keydown', (e) => window.keysSeen.push([(e.ctrlKey ? 'Ctrl+' : '') + e.code, e.defaultPrevented]));
  });
  await gameOver(page);
  await shot(page, 'name-entry.png');
  await typeName(page, 'Web Otter');
  let stored = null;
  for (let i = 0; i < 50 && nameInSlot(stored, 99) !== 'Web Otter'; i++) { await sleep(100); stored = await storedTable(page); }
  check('the name entered after a game over is stored in the browser', nameInSlot(stored, 99) === 'Web Otter',
    `slot 100 holds ${JSON.stringify(nameInSlot(stored, 99))}`);
  await shot(page, 'name-entered.png');

  // Ctrl+J (the joystick's calibration) is the browser's downloads otherwise: check it goes
  // to the game, just before the reload, where what it does no longer matters.
  await page.keyboard.down('ControlLeft');
  await page.keyboard.press('KeyJ');
  await page.keyboard.up('ControlLeft');
  const f10 = await page.evaluate(() => window.keysSeen);
  check('F10 and Ctrl+J go to the game, not to the browser',
    ['F10', 'Ctrl+KeyJ'].every((k) => f10.some(([c, prevented]) => c === k && prevented)), JSON.stringify(f10));
  await page.reload({ waitUntil: 'load' });
  await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000);
  const reloaded = await page.evaluate(async () => Array.from((await window.zarvok.readFile('/zarvok/zvkhis.dat')) || []));
  check('after a reload the hall of fame still holds the name', nameInSlot(reloaded, 99) === 'Web Otter' &&
    nameInSlot(await storedTable(page), 99) === 'Web Otter');
  await page.keyboard.press('F2');
  await sleep(800);
  await page.keyboard.press('End');
  await sleep(800);
  await shot(page, 'fame-after-reload.png');
  check('no console errors around the reload', problems.length === 0, problems.join('; '));
  await page.close();
}

// ---- no timer without a reason: the gamepad is polled only while one is connected ----

if (!opts.measureOnly) {
  const problems = [];
  const page = await openPage(base, problems, `(() => {
    const real = { set: self.setInterval.bind(self), clear: self.clearInterval.bind(self) };
    self.padTimers = new Set();
    self.setInterval = (fn, ms, ...a) => { const id = real.set(fn, ms, ...a); if (ms === 16) self.padTimers.add(id); return id; };
    self.clearInterval = (id) => { self.padTimers.delete(id); real.clear(id); };
    self.fakePad = null;
    Object.defineProperty(navigator, 'getGamepads', { value: () => [self.fakePad] });
  })();`);
  await sleep(500);
  const before = await page.evaluate(() => self.padTimers.size);
  const connected = await page.evaluate(async () => {
    self.fakePad = { connected: true, axes: [0, 0], buttons: [{ pressed: false }, { pressed: false }] };
    window.dispatchEvent(new Event('gamepadconnected'));
    await new Promise((r) => setTimeout(r, 100));
    return self.padTimers.size;
  });
  const gone = await page.evaluate(async () => {
    self.fakePad = null;
    window.dispatchEvent(new Event('gamepaddisconnected'));
    await new Promise((r) => setTimeout(r, 100));
    return self.padTimers.size;
  });
  check('the gamepad is polled only while one is connected', before === 0 && connected === 1 && gone === 0,
    `poll timers: ${before} before, ${connected} with a gamepad, ${gone} after it went`);
  await page.close();
}

// /future/ is the site with the worker's clock set ahead, as the page's is; its
// service worker keeps the changed worker's own hash. Made when it is needed, so
// the first visit's count of the site's files does not meet it.
function makeFutureSite(futureShiftMs) {
  const dir = path.join(siteDir, 'future');
  fs.cpSync(opts.site, dir, { recursive: true });
  const sha = (b) => crypto.createHash('sha256').update(b).digest('hex');
  const worker = path.join(dir, 'zarvok-worker.js');
  const old = fs.readFileSync(worker);
  const changed = Buffer.from(clockAhead(futureShiftMs) + old.toString('utf8'));
  fs.writeFileSync(worker, changed);
  const sw = path.join(dir, 'zarvok-sw.js');
  fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(sha(old), sha(changed)));
  for (const f of ['zarvok-worker.js', 'zarvok-sw.js']) for (const z of ['.gz', '.br']) fs.rmSync(path.join(dir, f + z), { force: true });
}

// ---- the hall of fame with the clock past 2036 -----------------------------------

// The page's clock (the PC's start time) and the worker's (the files' time
// stamps) in 2040: two games in one session, both names stored at once.
if (!opts.measureOnly) {
  const problems = [];
  const futureShiftMs = kFutureMs - Date.now();
  makeFutureSite(futureShiftMs);
  const page = await openPage(`${base}future/index.html`, problems, clockAhead(futureShiftMs));
  await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000);
  const pageYear = await page.evaluate(() => new Date().getUTCFullYear());
  await page.evaluate((bytes) => window.zarvok.writeFile('/zarvok/zvkhis.dat', new Uint8Array(bytes)), Array.from(fameTable(2)));
  const names = (bytes) => [nameInSlot(bytes, 98), nameInSlot(bytes, 99)];
  const waitStored = async (want) => {
    let e = null;
    for (let i = 0; i < 50; i++) {
      e = await storedEntry(page);
      if (e && JSON.stringify(names(e.contents)) === JSON.stringify(want)) break;
      await sleep(100);
    }
    return e;
  };
  await gameOver(page);
  await typeName(page, 'One');
  const first = await waitStored(['One', 'Bottom']);
  await sleep(1000);
  await page.keyboard.press('Space');  // the table, then the title
  await sleep(1000);
  await gameOver(page);
  await typeName(page, 'Two');
  const second = await waitStored(['One', 'Two']);
  const year = (e) => e && new Date(e.ms).getUTCFullYear();
  check('with the clock in 2040, each of two saves in one session is stored in the browser at once',
    pageYear === 2040 && first && second && JSON.stringify(names(first.contents)) === '["One","Bottom"]' &&
    JSON.stringify(names(second.contents)) === '["One","Two"]' && year(second) === 2040 && second.ms > first.ms,
    `page's year ${pageYear}; slots 99, 100 after the first save ${JSON.stringify(first && names(first.contents))}, ` +
    `after the second ${JSON.stringify(second && names(second.contents))}, stored with the year ${year(second)}`);
  await shot(page, 'fame-2040.png');
  await page.reload({ waitUntil: 'load' });
  await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000);
  const reloaded = await page.evaluate(async () => Array.from((await window.zarvok.readFile('/zarvok/zvkhis.dat')) || []));
  check('after a reload the table holds both names', JSON.stringify(names(reloaded)) === '["One","Two"]',
    JSON.stringify(names(reloaded)));
  check('no console errors with the clock in 2040', problems.length === 0, problems.join('; '));
  await page.close();
}

// ---- the browser's storage ------------------------------------------------------

// Every key stored in the game's IndexedDB store.
const storedKeys = (page) => page.evaluate(() => new Promise((resolve) => {
  const open = indexedDB.open('/zarvok');
  open.onerror = () => resolve(null);
  open.onsuccess = () => {
    const db = open.result;
    if (!db.objectStoreNames.contains('FILE_DATA')) { db.close(); resolve([]); return; }
    const all = db.transaction('FILE_DATA').objectStore('FILE_DATA').getAllKeys();
    all.onsuccess = () => { db.close(); resolve(all.result); };
    all.onerror = () => { db.close(); resolve(null); };
  };
}));
const titleUp = (page) => waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 6000);
const readGameFile = (page, p) => page.evaluate(async (q) => Array.from((await window.zarvok.readFile(q)) || []), p);
const lastTwo = (bytes) => [nameInSlot(bytes, 98), nameInSlot(bytes, 99)];
async function waitStoredNames(page, want, ms = 5000) {
  let e = null;
  for (const until = Date.now() + ms; Date.now() < until; await sleep(100)) {
    e = await storedTable(page);
    if (JSON.stringify(lastTwo(e)) === JSON.stringify(want)) break;
  }
  return e;
}

// Two tabs, both started before either saves: each save enters its entry into the table the
// other stored, as if the two had been entered one after the other.
if (!opts.measureOnly) {
  const problems = [];
  const a = await openPage(base, problems);
  await titleUp(a);
  await a.evaluate((bytes) => window.zarvok.writeFile('/zarvok/zvkhis.dat', new Uint8Array(bytes)), Array.from(fameTable(2)));
  const b = await openPage(base, problems);
  await titleUp(b);
  await a.bringToFront();
  await gameOver(a);
  await typeName(a, 'Alpha');
  const afterA = await waitStoredNames(a, ['Alpha', 'Bottom']);
  await b.bringToFront();
  await gameOver(b);
  await typeName(b, 'Bravo');
  const afterB = await waitStoredNames(b, ['Alpha', 'Bravo']);
  check('two tabs save one after the other: the stored table keeps both entries',
    JSON.stringify(lastTwo(afterA)) === '["Alpha","Bottom"]' && JSON.stringify(lastTwo(afterB)) === '["Alpha","Bravo"]' &&
    nameInSlot(afterB, 0) === 'Far ahead', `slots 99, 100 after A's save ${JSON.stringify(lastTwo(afterA))}, after B's ${JSON.stringify(lastTwo(afterB))}`);
  const reloaded = [];
  for (const page of [a, b]) {
    await page.bringToFront();
    await page.reload({ waitUntil: 'load' });
    await titleUp(page);
    reloaded.push(lastTwo(await readGameFile(page, '/zarvok/zvkhis.dat')));
  }
  check('after a reload each tab reads both entries', reloaded.every((n) => JSON.stringify(n) === '["Alpha","Bravo"]'),
    JSON.stringify(reloaded));
  check('no console errors with two tabs', problems.length === 0, problems.join('; '));
  await a.close();
  await b.close();
}

// Names in storage at start: the program's temporary names (what a killed write left) go,
// everything else is loaded into the game's directory.
if (!opts.measureOnly) {
  const problems = [];
  const page = await openPage(base, problems);
  await titleUp(page);
  const cases = [
    { name: '.zvkhis.dat.0123456789ab', temp: true },
    { name: '.readme.zvk.zz9zz9zz9zz9', temp: true },
    { name: '.zvkhis.dat.0123456789a', temp: false },   // 11 letters
    { name: '.zvkhis.dat.0123456789AB', temp: false },  // capitals are never made
    { name: 'notes.txt', temp: false },
  ];
  await page.evaluate((names) => new Promise((resolve, reject) => {
    const open = indexedDB.open('/zarvok');
    open.onsuccess = () => {
      const tx = open.result.transaction('FILE_DATA', 'readwrite');
      for (const n of names) tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 0o100644, contents: new TextEncoder().encode(n) }, '/zarvok/' + n);
      tx.oncomplete = () => { open.result.close(); resolve(); };
      tx.onabort = () => reject(tx.error);
    };
    open.onerror = () => reject(open.error);
  }), cases.map((c) => c.name));
  await page.reload({ waitUntil: 'load' });
  await titleUp(page);
  const keys = await storedKeys(page);
  for (const c of cases) {
    const inStore = keys.includes('/zarvok/' + c.name);
    const loaded = Buffer.from(await readGameFile(page, '/zarvok/' + c.name)).toString() === c.name;
    check(`at start, ${c.name} is ${c.temp ? 'removed from storage and not loaded' : 'kept and loaded'}`,
      c.temp ? !inStore && !loaded : inStore && loaded, `in storage: ${inStore}, in the game's directory: ${loaded}`);
  }
  await page.evaluate((names) => new Promise((resolve) => {  // the kept ones out again
    const open = indexedDB.open('/zarvok');
    open.onsuccess = () => {
      const tx = open.result.transaction('FILE_DATA', 'readwrite');
      for (const n of names) tx.objectStore('FILE_DATA').delete('/zarvok/' + n);
      tx.oncomplete = () => { open.result.close(); resolve(); };
    };
  }), cases.map((c) => c.name));
  check('no console errors around the clean-up', problems.length === 0, problems.join('; '));
  await page.close();
}

// A browser of its own, on a profile kept on disk, so that it can be killed and started again.
async function ownBrowser(profile, args = []) {
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
    args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio', ...args] });
}

// The browser killed (SIGKILL) at random instants around a save: each start after finds
// the old table or the new one, whole, and no temporary name in storage.
if (!opts.measureOnly) {
  const kills = 10;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvok-web-kills-'));
  const old = fameTable(1);
  const outcomes = [], bad = [];
  const t0 = Date.now();
  let b = await ownBrowser(profile);
  for (let i = 0; i <= kills; i++) {
    const page = await b.newPage();
    await page.goto(base, { waitUntil: 'load' });
    await titleUp(page);
    if (i > 0) {
      const stored = await storedTable(page);
      const keys = await storedKeys(page);
      const name = 'K' + String.fromCharCode(97 + i - 1);
      const was = stored && Buffer.from(stored).equals(old) ? 'old'
        : stored && stored.length === 20016 && nameInSlot(stored, 99) === name && nameInSlot(stored, 0) === 'Far ahead' ? 'new' : 'broken';
      outcomes.push(was);
      const temps = (keys || []).filter((k) => /\/\..+\.[0-9a-z]{12}$/.test(k));
      if (was === 'broken' || !keys || temps.length) bad.push(`kill ${i}: ${was} table, keys ${JSON.stringify(keys)}`);
    }
    if (i === kills) { await b.close(); break; }
    await page.evaluate((bytes) => window.zarvok.writeFile('/zarvok/zvkhis.dat', new Uint8Array(bytes)), Array.from(old));
    await page.reload({ waitUntil: 'load' });  // the game reads the old table at start
    await titleUp(page);
    await gameOver(page);
    for (const ch of 'K' + String.fromCharCode(97 + i)) {
      if (ch === 'K') await page.keyboard.down('ShiftLeft');
      await page.keyboard.press('Key' + ch.toUpperCase());
      if (ch === 'K') await page.keyboard.up('ShiftLeft');
      await sleep(60);
    }
    page.keyboard.press('Enter').catch(() => {});  // the save starts at the next tick
    await sleep(Math.random() * 100);
    b.process().kill('SIGKILL');
    await new Promise((r) => b.process().exitCode !== null || b.process().signalCode ? r() : b.process().once('exit', r));
    b.disconnect();
    b = await ownBrowser(profile);
  }
  const count = (w) => outcomes.filter((o) => o === w).length;
  check(`${kills} browser kills around a save: each leaves the old or the new table, and no temporary name`,
    outcomes.length === kills && bad.length === 0,
    `${count('old')} old, ${count('new')} new, ${count('broken')} broken in ${((Date.now() - t0) / 1000).toFixed(0)} s` + (bad.length ? '; ' + bad.join('; ') : ''));
  fs.rmSync(profile, { recursive: true, force: true });
}

// Storage over quota: the game starts and plays, and the page says once, in its bar,
// that scores will not be kept and why.
if (!opts.measureOnly) {
  const problems = [];
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  const warnings = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push('console: ' + m.text());
    if (m.type() === 'warn') warnings.push(m.text());
  });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  await page.setViewport({ width: 960, height: 760 });
  const cdp = await page.createCDPSession();
  await cdp.send('Storage.overrideQuotaForOrigin', { origin: new URL(base).origin, quotaSize: 1 });
  await page.goto(base, { waitUntil: 'load' });
  const title = await titleUp(page);
  await page.waitForFunction(() => window.zarvok.storageProblem, { timeout: 8000 }).catch(() => {});
  const said = await page.evaluate(() => ({ bar: document.getElementById('status').textContent, problem: window.zarvok.storageProblem }));
  const p0 = await page.evaluate(() => window.zarvok.presents);
  await page.keyboard.press('Enter');
  const game = await waitFor(page, playFrame, 4000);
  const p1 = await page.evaluate(() => window.zarvok.presents);
  check('over quota: the game starts and plays', !!title && !!game && p1 > p0,
    `title screen ${title ? 'shown' : 'not shown'}, play ${game ? 'shown' : 'not shown'}, ${p1 - p0} frames after Enter`);
  check('over quota: the bar says once that scores will not be kept, and why',
    /^Scores will not be kept: .*\(QuotaExceededError\); the game plays on/.test(said.bar) && said.problem && said.problem.reason === 'QuotaExceededError',
    said.bar);
  await gameOver(page);
  await typeName(page, 'Full');
  await sleep(1000);
  const bar = await page.evaluate(() => document.getElementById('status').textContent);
  const saveWarned = warnings.some((w) => /zvkhis\.dat \(QuotaExceededError\)/.test(w));
  check('over quota: a save plays on; its failure goes to the console, the bar keeps the first word',
    bar === said.bar && saveWarned && !!(await waitFor(page, (s) => s && s.width === 320, 2000)), `${bar}; console: ${warnings.join(' | ')}`);
  check('no console errors over quota', problems.length === 0, problems.join('; '));
  await context.close();
}

// A bad script or option: the page says the program's own words, as the native program does.
if (!opts.measureOnly) {
  const cases = [
    { name: 'an unknown command', script: '5 tap Enter\n10 jump high\n20 quit\n', query: '' },
    { name: 'a bad tick', script: '5 tap Enter\nten tap Space\n', query: '' },
    { name: 'a bad --ticks', script: '5 quit\n', query: '&ticks=abc', want: "bad value 'abc' for --ticks" },
  ];
  for (const [i, c] of cases.entries()) {
    fs.writeFileSync(path.join(siteDir, 'test', `bad-${i}.txt`), c.script);
    let want = c.want;
    if (!want) {
      const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zarvok-web-bad-'));
      nativeDirs.push(dir);
      fs.writeFileSync(path.join(dir, 'script.txt'), c.script);
      const r = spawnSync(opts.zarvok, ['--headless', '--script', 'script.txt'], { cwd: dir, env: { PATH: process.env.PATH } });
      want = String(r.stderr).trim().replace(/^zarvok: /, '');
    }
    const problems = [];
    const page = await openPage(`${base}?script=test/bad-${i}.txt${c.query}`, problems);
    await page.waitForFunction(() => window.zarvok.done, { timeout: 10000 }).catch(() => {});
    const bar = await page.evaluate(() => document.getElementById('status').textContent);
    check(`a script with ${c.name} says why in the bar`, bar === `The script ended (status 2): ${want}` && problems.length === 0,
      `${bar}${problems.length ? '; ' + problems.join('; ') : ''}`);
    await page.close();
  }
}

// ---- deterministic mode -------------------------------------------------------

if (!opts.measureOnly) {
  const script = fs.readFileSync(path.join(here, 'script-2000.txt'), 'utf8');
  const dir = native('script', script, ['--ticks', '2000', '--wav', 'zarvok.wav']);
  const problems = [];
  const t0 = Date.now();
  const page = await openPage(`${base}?script=test/script-2000.txt&ticks=2000&wav=1`, problems);
  await page.waitForFunction(() => window.zarvok.done, { timeout: 120000 });
  const took = Date.now() - t0;
  const offered = await page.evaluate(async () => {
    const out = {};
    for (const a of document.querySelectorAll('#files a')) {
      const b = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let bin = '';
      for (let i = 0; i < b.length; i += 0x8000) bin += String.fromCharCode.apply(null, b.subarray(i, i + 0x8000));
      out[a.download] = btoa(bin);
    }
    return out;
  });
  const wanted = fs.readdirSync(dir).filter((f) => f.endsWith('.dump') || f === 'trace.txt' || f === 'zarvok.wav').sort();
  const differ = wanted.filter((f) => !offered[f] || !Buffer.from(offered[f], 'base64').equals(fs.readFileSync(path.join(dir, f))));
  check(`deterministic mode: ${wanted.length - 1} dumps, the trace and the WAV of a 2,000-tick script are byte-identical to the native run's`,
    wanted.length >= 10 && differ.length === 0, differ.length ? 'differ: ' + differ.join(', ') : `${took} ms in the page`);
  await shot(page, 'deterministic.png');
  check('no console errors in deterministic mode', problems.length === 0, problems.join('; '));
  await page.close();
}

// ---- touch, a gamepad alone, another keyboard layout (web_input.mjs) ---------------

if (!opts.measureOnly) {
  await inputCases({ browser, base, check, sleep, screen, waitFor, shot, playFrame, fameTable, nameInSlot, storedTable, rgbOf,
    nativeGame, titleShown: (page) => waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000) });
}

// ---- figures for the notes (--measure) --------------------------------------------

if (opts.measure) {
  const page = await openPage(base, []);
  await waitFor(page, (s) => differsFromDump(s, nativeTitle, TITLE_TEXTURE) < 0.002, 4000);
  const first = await page.evaluate(() => window.zarvok.firstFrameMs);
  await page.keyboard.press('Enter');  // starts the sound and the game
  await sleep(2000);
  {
    const cpu = () => {  // seconds of CPU of the browser and every process under it
      const pids = new Map();
      for (const d of fs.readdirSync('/proc')) {
        if (!/^\d+$/.test(d)) continue;
        try {
          const st = fs.readFileSync(`/proc/${d}/stat`, 'latin1');
          const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
          pids.set(Number(d), { ppid: Number(f[1]), t: (Number(f[11]) + Number(f[12])) / 100 });
        } catch { /* gone */ }
      }
      const root = browser.process().pid;
      let sum = 0;
      for (const [pid, p] of pids) {
        let q = pid;
        while (q && q !== root && pids.has(q)) q = pids.get(q).ppid;
        if (q === root) sum += p.t;
      }
      return sum;
    };
    const c0 = cpu(), t0 = Date.now(), a0 = await page.evaluate(() => window.zarvok.audio);
    // A minute (or as asked) of play: steering and firing now and then.
    for (let i = 0; i < opts.measure; i++) {
      await page.keyboard.down(i % 2 ? 'KeyL' : 'KeyK');
      await page.keyboard.down('Space');
      await sleep(400);
      await page.keyboard.up('Space');
      await page.keyboard.up(i % 2 ? 'KeyL' : 'KeyK');
      await sleep(600);
    }
    const c1 = cpu(), t1 = Date.now(), a1 = await page.evaluate(() => window.zarvok.audio);
    console.log(`measure: first frame ${first.toFixed(0)} ms after navigation`);
    console.log(`measure: browser CPU over ${((t1 - t0) / 1000).toFixed(0)} s of play: ${(100 * (c1 - c0) / ((t1 - t0) / 1000)).toFixed(1)} % of one core (${os.cpus().length} cores)`);
    // The queue's depth at each render quantum, in 1-ms steps, over the window.
    const hist = a1.queueHist.map((n, i) => n - a0.queueHist[i]);
    const total = hist.reduce((x, y) => x + y, 0);
    let median = 0;
    for (let c = 0; median < hist.length && (c += hist[median]) < total / 2; median++);
    console.log(`measure: audio over the same time: ${a1.underruns - a0.underruns} underruns, ${a1.dropped - a0.dropped} samples cut, ` +
      `${a1.thinned - a0.thinned} left out and ${a1.stretched - a0.stretched} repeated (steering); queue at each quantum median ${median}-${median + 1} ms, ` +
      `max ever ${a1.maxQueueMs.toFixed(1)} ms, low point ${a1.lowMs.toFixed(1)} ms, reserve ${a0.reserveMs.toFixed(0)} -> ${a1.reserveMs.toFixed(0)} ms, ` +
      `callback ${a1.callbackMs.toFixed(1)} ms; longest wait in the page 3 + ${a1.maxQueueMs.toFixed(1)} + ${a1.quantumMs.toFixed(1)} = ${(3 + a1.maxQueueMs + a1.quantumMs).toFixed(1)} ms; ` +
      `the browser's own output latency ${a1.outputLatencyMs.toFixed(1)} ms (base ${a1.baseLatencyMs.toFixed(1)}); before the window ${a0.underruns} underruns, ` +
      `${a0.dropped} cut, ${a0.skipped} skipped at the start`);
    await shot(page, 'play-measured.png');
  }
  await page.close();
}

await browser.close();
await stopServer();
fs.rmSync(siteDir, { recursive: true, force: true });
for (const dir of nativeDirs) fs.rmSync(dir, { recursive: true, force: true });
console.log(failures ? `${failures} check(s) failed` : 'all browser checks passed');
process.exit(failures ? 1 : 0);
