// One measured stretch of play in the browser edition: Debian's chromium,
// headless, on a site served by serve.py. Enter starts a game, then the ship
// steers and fires (as the web test's figures do) for the time asked; with
// --mode title the title screen stands, no key pressed (so no sound). Prints
// one line of figures: the CPU of chromium and every process under it (user
// + system time from /proc, as a share of one core), that CPU by process
// type, the program thread's resumes, audio messages and pictures a second
// (counted in the worker by wrapping its own functions from outside, so an
// older site is measured the same way).
//
//   node browser_cpu.mjs --site DIR --source DIR --modules DIR [--seconds N] [--mode play|title|anchor]
//        [--threads 1] [--profile FILE]
//
// --threads 1 also lists the CPU of each thread (by name, per process type);
// --profile FILE keeps a CPU profile of the program's thread and lists its
// heaviest functions.
//
// --mode anchor measures the yardstick page instead (bench/anchor/index.html),
// nothing but the CPU.
//
// --modules: a node_modules directory holding puppeteer-core (as .ci/web.sh installs it).
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

const opts = { seconds: 60 };
for (let i = 2; i < process.argv.length; i += 2) opts[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const need of ['site', 'source', 'modules']) {
  if (!opts[need]) { console.error(`browser_cpu: --${need} is missing`); process.exit(2); }
}
const seconds = Number(opts.seconds);
const puppeteer = createRequire(path.resolve(opts.modules) + '/')('puppeteer-core');
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The yardstick's emulator evaluates strings as code, which the site's own
// server forbids (its CSP): a plain static server for it.
const serve = opts.mode === 'anchor'
  ? ['-u', '-m', 'http.server', '--bind', '127.0.0.1', '--directory', path.resolve(opts.site), '0']
  : [path.join(opts.source, 'frontend/web/serve.py'), path.resolve(opts.site), '--port', '0'];
const server = spawn('python3', serve, { stdio: ['ignore', 'pipe', 'ignore'] });
const port = await new Promise((resolve, reject) => {
  server.stdout.once('data', (d) => resolve(Number(/:(\d+)\//.exec(String(d))[1])));
  server.once('exit', (code) => reject(new Error(`serve.py ended with status ${code}`)));
});
const profile = fs.mkdtempSync('/tmp/zarvok-browser-cpu-');
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  userDataDir: profile,
  args: ['--no-sandbox', '--disable-dev-shm-usage', '--mute-audio'],
});
const done = async (code) => {
  await browser.close().catch(() => {});
  server.kill();
  fs.rmSync(profile, { recursive: true, force: true });
  process.exit(code);
};

// Seconds of CPU of the browser and each process under it, by --type.
function cpu() {
  const procs = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const st = fs.readFileSync(`/proc/${d}/stat`, 'latin1');
      const f = st.slice(st.lastIndexOf(')') + 2).split(' ');
      const cmd = fs.readFileSync(`/proc/${d}/cmdline`, 'latin1');
      const type = (/--type=([a-z-]+)/.exec(cmd) || [null, 'browser'])[1];
      const sub = (/--utility-sub-type=([a-zA-Z.]+)/.exec(cmd) || [null, ''])[1];
      const threads = {};
      if (opts.threads) {
        for (const t of fs.readdirSync(`/proc/${d}/task`)) {
          const ts = fs.readFileSync(`/proc/${d}/task/${t}/stat`, 'latin1');
          const name = ts.slice(ts.indexOf('(') + 1, ts.lastIndexOf(')')).replace(/\d+$/, '');
          const g = ts.slice(ts.lastIndexOf(')') + 2).split(' ');
          threads[name] = (threads[name] || 0) + (Number(g[11]) + Number(g[12])) / 100;
        }
      }
      procs.set(Number(d), { ppid: Number(f[1]), t: (Number(f[11]) + Number(f[12])) / 100, threads,
        type: sub ? `${type}:${sub.replace(/^.*\./, '')}` : type });
    } catch { /* gone */ }
  }
  const root = browser.process().pid;
  const by = { total: 0 };
  for (const [pid, p] of procs) {
    let q = pid;
    while (q && q !== root && procs.has(q)) q = procs.get(q).ppid;
    if (q !== root) continue;
    by.total += p.t;
    by[p.type] = (by[p.type] || 0) + p.t;
    for (const [name, t] of Object.entries(p.threads)) by[`${p.type}/${name}`] = (by[`${p.type}/${name}`] || 0) + t;
  }
  return by;
}

const page = await browser.newPage();
await page.setViewport({ width: 960, height: 760 });
await page.goto(`http://127.0.0.1:${port}/`, { waitUntil: 'load' });
if (opts.mode === 'anchor') {
  // The yardstick page (bench/anchor/index.html): only the browser's CPU.
  await page.waitForFunction(() => window.anchor.running || window.anchor.error, { timeout: 30000 });
  const error = await page.evaluate(() => window.anchor.error);
  if (error) { console.error(`browser_cpu: the yardstick did not start: ${error}`); await done(1); }
  await page.click('canvas');  // a gesture of the user's, so that its sound may start
  await sleep(3000);
  const c0 = cpu(), t0 = Date.now();
  await sleep(seconds * 1000);
  const c1 = cpu(), s = (Date.now() - t0) / 1000;
  const pct = (k) => (100 * ((c1[k] || 0) - (c0[k] || 0)) / s).toFixed(1);
  const types = Object.keys(c1).filter((k) => k !== 'total' && !k.includes('/') && Number(pct(k)) >= 0.1).sort();
  console.log(`cpu ${pct('total')} % (${types.map((k) => `${k} ${pct(k)}`).join(', ')}); ${s.toFixed(1)} s`);
  await done(0);
}
await page.waitForFunction(() => window.zarvok.firstFrameMs !== null, { timeout: 20000 });
await sleep(1000);
await page.focus('#area');
const play = opts.mode !== 'title';
if (play) {
  await page.keyboard.press('Enter');  // starts the sound and the game
  await page.waitForFunction(() => window.zarvok.audio && window.zarvok.audio.received > 0, { timeout: 5000 });
}
const worker = page.workers().find((w) => w.url().endsWith('zarvok-worker.js'));
if (!worker) { console.error('browser_cpu: no program thread'); await done(1); }
// Counted from outside: every resume of the program (and its time), every
// message to the audio worklet.
await worker.evaluate(() => {
  const n = self.zarvokCounts = { resumes: 0, busyMs: 0, audio: 0 };
  const resumeWas = resume;
  resume = (wake) => {  // eslint-disable-line no-global-assign
    const t = performance.now();
    n.resumes++;
    try { resumeWas(wake); } finally { n.busyMs += performance.now() - t; }
  };
  if (!audioPort) return;  // the title, before any key: no sound yet
  const post = audioPort.postMessage.bind(audioPort);
  audioPort.postMessage = (...a) => { n.audio++; post(...a); };
});
await sleep(2000);
// --profile: a CPU profile of the program's thread over the stretch; its
// heaviest functions by own time.
const profiler = opts.profile ? worker.client : null;
if (profiler) {
  await profiler.send('Profiler.enable');
  await profiler.send('Profiler.setSamplingInterval', { interval: 200 });
  await profiler.send('Profiler.start');
}
const counts = () => worker.evaluate(() => Object.assign({}, self.zarvokCounts));
const none = { underruns: 0, dropped: 0, maxQueueMs: 0, lowMs: 0, reserveMs: 0, queueHist: [0] };
const c0 = cpu(), n0 = await counts(), a0 = await page.evaluate(() => window.zarvok.audio) || none, t0 = Date.now();
const p0 = await page.evaluate(() => window.zarvok.presents);
for (let i = 0; i < seconds && !play; i++) await sleep(1000);
for (let i = 0; i < seconds && play; i++) {
  const steer = i % 2 ? 'KeyL' : 'KeyK';
  await page.keyboard.down(steer);
  await page.keyboard.down('Space');
  await sleep(400);
  await page.keyboard.up('Space');
  await page.keyboard.up(steer);
  await sleep(600);
}
const c1 = cpu(), n1 = await counts(), t1 = Date.now();
const a1 = await page.evaluate(() => window.zarvok.audio) || a0;
const p1 = await page.evaluate(() => window.zarvok.presents);
const s = (t1 - t0) / 1000;
if (profiler) {
  const { profile: prof } = await profiler.send('Profiler.stop');
  fs.writeFileSync(opts.profile, JSON.stringify(prof));
  const self = new Map();
  const dt = (prof.endTime - prof.startTime) / prof.samples.length;
  const byId = new Map(prof.nodes.map((n) => [n.id, n]));
  for (const id of prof.samples) {
    const f = byId.get(id).callFrame;
    const key = `${f.functionName || '(anonymous)'} ${f.url.replace(/^.*\//, '')}:${f.lineNumber}`;
    self.set(key, (self.get(key) || 0) + dt);
  }
  for (const [k, us] of [...self].sort((a, b) => b[1] - a[1]).slice(0, 25))
    console.log(`  worker ${(100 * us / 1e6 / s).toFixed(2)} % ${k}`);
}
const pct = (k) => (100 * ((c1[k] || 0) - (c0[k] || 0)) / s).toFixed(1);
const types = Object.keys(c1).filter((k) => k !== 'total' && !k.includes('/') && Number(pct(k)) >= 0.1).sort();
if (opts.threads) {
  for (const k of Object.keys(c1).filter((k) => k.includes('/') && Number(pct(k)) >= 0.3).sort((a, b) => pct(b) - pct(a)))
    console.log(`  thread ${k}: ${pct(k)} %`);
}
const resumes = n1.resumes - n0.resumes;
// The worklet's queue at each render quantum, in 1-ms steps: its median over the stretch.
const hist = a1.queueHist.map((k, i) => k - a0.queueHist[i]);
let median = 0;
for (let c = 0, all = hist.reduce((x, y) => x + y, 0); median < hist.length && (c += hist[median]) < all / 2; median++);
console.log(`cpu ${pct('total')} % (${types.map((k) => `${k} ${pct(k)}`).join(', ')}); ` +
  `resumes ${(resumes / s).toFixed(1)}/s at ${(1000 * (n1.busyMs - n0.busyMs) / Math.max(1, resumes)).toFixed(0)} us; ` +
  `audio messages ${((n1.audio - n0.audio) / s).toFixed(1)}/s; pictures ${((p1 - p0) / s).toFixed(1)}/s; underruns ${a1.underruns - a0.underruns}, ` +
  `cut ${a1.dropped - a0.dropped}, queue median ${median}-${median + 1} ms, max ${a1.maxQueueMs.toFixed(1)} ms, low ${a1.lowMs.toFixed(1)} ms (lowest ${a1.minLowMs === undefined ? '?' : a1.minLowMs.toFixed(1)}), ` +
  `reserve ${a1.reserveMs.toFixed(0)} ms; ${s.toFixed(1)} s`);
await done(0);
