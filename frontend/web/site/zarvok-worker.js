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
const pending = { layout: null, hidden: false, paused: false, rate: 0 };
let storing = false, storeAgain = false;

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

// The hall of fame is written aside and renamed over the old file; IDBFS then
// stores the change in one IndexedDB transaction, so the browser holds the old
// table or the new one, never a mixture.
function storeFiles() {
  if (!M || mode !== 'play') return;
  if (storing) { storeAgain = true; return; }
  storing = true;
  M.FS.syncfs(false, (err) => {
    storing = false;
    if (err) post({ type: 'warn', text: 'zarvok: the hall of fame could not be stored in the browser: ' + err });
    if (storeAgain) { storeAgain = false; storeFiles(); }
  });
}

const bridge = {
  yield(ms, wake) {
    if (ms > 0) setTimeout(() => resume(wake), ms);
    else { wakeNow = wake; channel.port2.postMessage(0); }
  },
  // Rows by .. by + bh - 1 of a w x h picture; the rest stays as drawn before
  // (a new size comes with every row).
  present(ptr, w, h, by, bh, sx, sy, x, y, rw, rh) {
    const band = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, ptr, w * bh * 4).slice(), w, bh);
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
  storeFiles,
  progress(tick, end) { post({ type: 'progress', tick, end }); },
};

function apply() {
  if (!M) return;
  if (pending.layout) M._web_layout(pending.layout[0], pending.layout[1]);
  M._web_hidden(pending.hidden ? 1 : 0);
  M._web_paused(pending.paused ? 1 : 0);
  if (pending.rate) M._web_audio_start(pending.rate);
}

function ended(m, code) {
  storeFiles();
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
    m.FS.mount(m.IDBFS, {}, '/zarvok');
    await new Promise((resolve) => m.FS.syncfs(true, (err) => {
      if (err) post({ type: 'warn', text: 'zarvok: the browser holds no files for the game: ' + err });
      resolve();
    }));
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
    case 'hidden': pending.hidden = d.hidden; if (M) M._web_hidden(d.hidden ? 1 : 0); if (d.hidden) storeFiles(); break;
    case 'pause': pending.paused = d.paused; if (M) M._web_paused(d.paused ? 1 : 0); break;
    case 'audio': audioPort = d.port; pending.rate = d.rate; if (M) M._web_audio_start(d.rate); break;
    case 'key': if (M) M._web_key(d.usage, d.down, d.ctrl); break;
    case 'release': if (M) M._web_release_all(); break;
    case 'mouse': if (M) M._web_mouse_move(d.x, d.y); break;
    case 'button': if (M) M._web_mouse_button(d.button, d.down); break;
    case 'stick': if (M) M._web_stick(d.present, d.x, d.y); break;
    case 'stickButton': if (M) M._web_stick_button(d.button, d.down); break;
    case 'store': storeFiles(); break;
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
      M.FS.syncfs(false, (err) => post({ type: 'reply', id: d.id, value: !err }));
      break;
  }
};
