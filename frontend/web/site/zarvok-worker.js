// The program's own thread: the WebAssembly game runs here, so that the
// page's work (layout, painting, input handling) never holds up machine time
// and with it the sound. It draws on the page's canvas (an OffscreenCanvas),
// sends its sound straight to the audio worklet and keeps its files in
// IndexedDB; the page only passes events in and places the canvas.
'use strict';
importScripts('zarvok.js');

let M = null;
let mode = 'play';
let canvas = null, ctx = null, source = null, sourceCtx = null;
let audioPort = null;
let shown = false;
const pending = { layout: null, hidden: false, paused: false, rate: 0, padText: '' };

const post = (message, transfer) => postMessage(message, transfer || []);

// Resumes the program; the game's own exit surfaces here as ExitStatus.
function resume(wake) {
  try {
    wake();
  } catch (e) {
    if (!(e && e.name === 'ExitStatus')) throw e;
  }
}
const channel = new MessageChannel();
let wakeNow = null;
channel.port1.onmessage = () => { const w = wakeNow; wakeNow = null; if (w) resume(w); };
// A sleep of the program (its timer, and how it goes on), which any message
// from the page ends early, so that input is taken at once.
let sleeping = null;
function wakeEarly() {
  const s = sleeping;
  if (!s) return;
  sleeping = null;
  clearTimeout(s.timer);
  resume(s.wake);
}

// ---- the game's files in IndexedDB ---------------------------------------
// One record per file, laid out as Emscripten's IDBFS laid them out (database
// '/zarvok', store FILE_DATA, keyed by path), so files kept before load as
// they were. A committed file (written aside, then renamed) is stored in one
// transaction, so the browser holds the old table or the new one; a save
// re-reads the stored table under a lock all the page's tabs share, so no
// tab's entry is lost to another's. Storage never holds the game up: every
// request is bounded, and when the browser refuses, the game plays on and the
// page says so once.
const DB_NAME = '/zarvok', DB_VERSION = 21, STORE = 'FILE_DATA';
const LOCK_NAME = 'zarvok-files';
const STORAGE_WAIT_MS = 3000;   // an answer from IndexedDB, at the most
const LOCK_WAIT_MS = 3000;      // another tab's save, at the most (as the desktop waits)
let db = null;
let stored = Promise.resolve();  // the stores made so far, in order
let held = null;                 // lets the tabs' lock go
let storageSaid = false;

// The program's temporary names (host_file.cpp): ".NAME." and 12 letters or digits.
const isTemp = (path) => /^\..+\.[0-9a-z]{12}$/.test(path.slice(path.lastIndexOf('/') + 1));
const fileName = (path) => path.slice(path.lastIndexOf('/') + 1);
const named = (name, message) => Object.assign(new Error(message || name), { name });
const reason = (err) => (err && err.name && err.name !== 'Error' ? err.name : String(err && err.message || err));

// Every storage failure: what failed, why (the browser's word), what the game does instead.
// The first goes to the page's bar; the rest to its console.
function storageFailed(what, path, err, instead) {
  const text = `zarvok: ${what} ${path ? fileName(path) + ' ' : ''}(${reason(err)}); ${instead}`;
  if (storageSaid) { post({ type: 'warn', text }); return; }
  storageSaid = true;
  post({ type: 'storage', text, reason: reason(err), file: path ? fileName(path) : null });
}

// A transaction's end: complete, or its error (an abort included), or a timeout.
function finished(tx) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => {
      try { tx.abort(); } catch (e) { /* ended meanwhile */ }
      reject(named('TimeoutError', `no answer in ${STORAGE_WAIT_MS} ms`));
    }, STORAGE_WAIT_MS);
    tx.oncomplete = () => { clearTimeout(timer); resolve(); };
    // A request's error comes first, the transaction's own (a full quota) with the abort.
    tx.onerror = tx.onabort = (e) => {
      clearTimeout(timer);
      reject((e && e.target && e.target.error) || tx.error || named('AbortError'));
    };
  });
}

function openStorage() {
  return new Promise((resolve, reject) => {
    let late = false;
    const timer = setTimeout(() => { late = true; reject(named('TimeoutError', `no answer in ${STORAGE_WAIT_MS} ms`)); }, STORAGE_WAIT_MS);
    let req;
    try {
      if (typeof indexedDB === 'undefined') throw named('NotSupportedError', 'no IndexedDB here');
      req = indexedDB.open(DB_NAME, DB_VERSION);
    } catch (e) { clearTimeout(timer); reject(e); return; }
    req.onupgradeneeded = () => {
      const d = req.result;
      const store = d.objectStoreNames.contains(STORE) ? req.transaction.objectStore(STORE) : d.createObjectStore(STORE);
      if (!store.indexNames.contains('timestamp')) store.createIndex('timestamp', 'timestamp', { unique: false });
    };
    req.onsuccess = () => {
      clearTimeout(timer);
      const d = req.result;
      if (late) { d.close(); return; }
      d.onversionchange = () => { d.close(); if (db === d) db = null; };
      d.onclose = () => { if (db === d) db = null; };  // cleared by the browser or the player
      resolve(d);
    };
    req.onerror = () => { clearTimeout(timer); reject(req.error); };
  });
}
async function storage() {
  if (!db) db = await openStorage();
  return db;
}

// At start: every stored file into the game's directory, and what a killed
// write left under a temporary name out of storage. The directory's own
// record is stored again, so a browser that will store nothing is known now,
// not at the first save.
async function loadFiles(m) {
  let entries = [];
  const read = async (mode) => {
    const tx = (await storage()).transaction(STORE, mode);
    const found = [];
    if (mode === 'readwrite') tx.objectStore(STORE).put({ timestamp: new Date(), mode: m.FS.stat('/zarvok').mode }, '/zarvok');
    tx.objectStore(STORE).openCursor().onsuccess = (e) => {
      const c = e.target.result;
      if (!c) return;
      if (!isTemp(c.key)) found.push([c.key, c.value]);
      else if (mode === 'readwrite') c.delete();
      c.continue();
    };
    await finished(tx);
    return found;
  };
  try {
    entries = await read('readwrite');
  } catch (err) {
    try {
      entries = await read('readonly');
      storageFailed('scores will not be kept: the browser refused to store the game\'s directory', null, err,
        'the game plays on with its table in this page only');
    } catch (again) {
      storageFailed('scores will not be kept: the browser\'s storage cannot be read', null, again,
        'the game plays with the table it starts with, in this page only');
      return;
    }
  }
  for (const [path, v] of entries) {
    if (typeof path !== 'string' || !path.startsWith('/zarvok/') || !v) continue;
    try {
      if (v.contents) {
        m.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
        m.FS.writeFile(path, v.contents);
        const t = v.timestamp ? v.timestamp.getTime() : Date.now();
        m.FS.utime(path, t, t);
      } else {
        m.FS.mkdirTree(path);
      }
    } catch (err) { /* a path the directory cannot take: left out */ }
  }
}

const fullPath = (path) => { try { return M.FS.lookupPath(path).path; } catch (e) { return null; } };

// A committed file, stored after the stores before it.
function storeFile(path) {
  if (!M || mode !== 'play') return stored;
  const full = fullPath(path);
  if (!full || !full.startsWith('/zarvok/') || isTemp(full)) return stored;
  let record;
  try {
    const st = M.FS.stat(full);
    record = { timestamp: st.mtime, mode: st.mode, contents: M.FS.readFile(full) };
  } catch (err) {
    return stored;
  }
  stored = stored.then(async () => {
    const tx = (await storage()).transaction(STORE, 'readwrite');
    tx.objectStore(STORE).put(record, full);
    await finished(tx);
  }).then(() => true, (err) => {
    storageFailed('scores will not be kept: the browser refused to store', full, err,
      'the game plays on with its table in this page only');
    return false;
  });
  return stored;
}

// Before a save re-reads its file: the tabs' lock, then the file as stored
// now (another tab may have stored a newer table). wake(0) with the lock
// held; wake(ms) when another tab kept it longer than that.
function lock(path, wake) {
  const full = fullPath(path) || path;
  const refresh = async () => {
    try {
      const tx = (await storage()).transaction(STORE, 'readonly');
      const get = tx.objectStore(STORE).get(full);
      await finished(tx);
      const v = get.result;
      if (!v || !v.contents || !M) return;
      let mine = null;
      try { mine = M.FS.readFile(full); } catch (e) { /* none yet */ }
      if (mine && mine.length === v.contents.length && mine.every((b, i) => b === v.contents[i])) return;
      M.FS.writeFile(full, v.contents);
    } catch (err) {
      storageFailed('cannot read back', full, err, 'this save merges with the table this page last read');
    }
  };
  if (!navigator.locks) { refresh().then(() => wake(0)); return; }
  const gone = new AbortController();
  const timer = setTimeout(() => gone.abort(), LOCK_WAIT_MS);
  navigator.locks.request(LOCK_NAME, { signal: gone.signal }, () => {
    clearTimeout(timer);
    return new Promise((release) => { held = release; refresh().then(() => wake(0)); });
  }).catch(() => { clearTimeout(timer); wake(LOCK_WAIT_MS); });
}
function unlock() {
  const release = held;
  held = null;
  if (release) stored.then(release);
}

const bridge = {
  // ms < 0: until a message from the page comes.
  yield(ms, wake) {
    if (ms === 0) { wakeNow = wake; channel.port2.postMessage(0); return; }
    sleeping = { wake, timer: ms > 0 ? setTimeout(() => { sleeping = null; resume(wake); }, ms) : 0 };
  },
  // Rows by .. by + bh - 1 of a w x h picture; the rest stays as drawn before
  // (a new size comes with every row).
  present(ptr, w, h, by, bh, sx, sy, x, y, rw, rh) {
    // Straight from the program's memory: putImageData copies it at once, and
    // no 256 KB copy a picture is left for the collector.
    const band = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, ptr, w * bh * 4), w, bh);
    if (source.width !== w || source.height !== h) { source.width = w; source.height = h; }
    sourceCtx.putImageData(band, 0, by);
    // Whole-number repeat here; the browser's smooth scale to the rectangle after.
    if (canvas.width !== w * sx || canvas.height !== h * sy) { canvas.width = w * sx; canvas.height = h * sy; }
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(source, 0, by, w, bh, 0, by * sy, w * sx, bh * sy);
    shown = true;
    post({ type: 'frame', x, y, w: rw, h: rh });
  },
  audio(ptr, count) {
    if (!audioPort) return;
    const block = M.HEAPF32.slice(ptr >> 2, (ptr >> 2) + count);
    audioPort.postMessage(block, [block.buffer]);
  },
  storeFile,
  lock,
  unlock,
  progress(tick, end) { post({ type: 'progress', tick, end }); },
  biosKeys(on) { post({ type: 'bios', on: !!on }); },
  padText() { return pending.padText; },
  padLayout(layout, errors) { post({ type: 'padLayout', layout, errors }); },
};

function apply() {
  if (!M) return;
  if (pending.layout) M._web_layout(pending.layout[0], pending.layout[1]);
  M._web_hidden(pending.hidden ? 1 : 0);
  M._web_paused(pending.paused ? 1 : 0);
  if (pending.rate) M._web_audio_start(pending.rate);
  M._web_pad_layout();
}

function ended(m, code) {
  const files = {}, transfer = [];
  if (mode === 'script') {
    // What the run wrote: not the script, nor the help text it was given.
    for (const name of m.FS.readdir('/run')) {
      if (['.', '..', 'script.txt', 'readme.zvk'].includes(name)) continue;
      const data = m.FS.readFile('/run/' + name);
      files[name] = data;
      transfer.push(data.buffer);
    }
  }
  if (M === m) M = null;
  post({ type: 'exit', code, files }, transfer);
}

async function boot(d) {
  mode = d.mode;
  canvas = d.canvas;
  ctx = canvas.getContext('2d');
  source = new OffscreenCanvas(1, 1);
  sourceCtx = source.getContext('2d');
  let m = null;
  m = await createZarvok({
    print: (text) => post({ type: 'print', text }),
    printErr: (text) => post({ type: 'warn', text }),
    onExit: (code) => ended(m, code),
    preRun: [(mod) => {
      mod.ENV.USER = 'player';
      if (mode === 'script') mod.ENV._DEBUG = '5,trace.txt';
    }],
  });
  m.page = bridge;
  if (mode === 'script') {
    m.FS.mkdir('/run');
    m.FS.chdir('/run');
    m.FS.writeFile('/run/script.txt', d.scriptText);
  } else {
    m.FS.mkdir('/zarvok');
    await loadFiles(m);
    m.FS.chdir('/zarvok');
  }
  M = m;
  apply();
  post({ type: 'started' });
  m.callMain(d.args);
}

onmessage = (e) => {
  const d = e.data;
  switch (d.type) {
    case 'start': boot(d).catch((err) => post({ type: 'failed', text: String(err) })); break;
    case 'layout': pending.layout = [d.w, d.h]; if (M) M._web_layout(d.w, d.h); break;
    case 'hidden': pending.hidden = d.hidden; if (M) M._web_hidden(d.hidden ? 1 : 0); break;
    case 'pause': pending.paused = d.paused; if (M) M._web_paused(d.paused ? 1 : 0); break;
    case 'audio': audioPort = d.port; pending.rate = d.rate; if (M) M._web_audio_start(d.rate); break;
    case 'key': if (M) M._web_key(d.usage, d.down, d.ctrl, d.ch || 0); break;
    case 'type': if (M) M._web_type(d.ch); break;
    case 'pad': if (M) M._web_pad(d.source, d.present, d.buttons, d.x, d.y); break;
    case 'padLayout': pending.padText = d.text; if (M) M._web_pad_layout(); break;
    case 'release': if (M) M._web_release_all(); break;
    case 'mouse': if (M) M._web_mouse_move(d.x, d.y); break;
    case 'button': if (M) M._web_mouse_button(d.button, d.down); break;
    case 'stick': if (M) M._web_stick(d.present, d.x, d.y); break;
    case 'stickButton': if (M) M._web_stick_button(d.button, d.down); break;
    // For whoever asks (the browser test): the last picture, and the game's files.
    case 'picture': {
      const p = shown ? sourceCtx.getImageData(0, 0, source.width, source.height) : null;
      post({ type: 'reply', id: d.id, value: p && { width: p.width, height: p.height, data: p.data } });
      break;
    }
    case 'readFile': {
      let value = null;
      try { value = M ? M.FS.readFile(d.path) : null; } catch (err) { value = null; }
      post({ type: 'reply', id: d.id, value });
      break;
    }
    case 'writeFile':
      if (!M) { post({ type: 'reply', id: d.id, value: false }); break; }
      M.FS.writeFile(d.path, d.data);
      storeFile(d.path).then((ok) => post({ type: 'reply', id: d.id, value: ok !== false }));
      break;
  }
  wakeEarly();  // what the page said is taken now, not when the sleep would end
};
