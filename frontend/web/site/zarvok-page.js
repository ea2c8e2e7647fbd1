// The page around the game: starts the WebAssembly program, gives it the
// page's keys, pointer, gamepad, size and visibility, shows its pictures,
// plays its sound through an AudioWorklet and keeps its files in the browser.
//
//   index.html                 play; the hall of fame lives in IndexedDB (IDBFS)
//   index.html?script=URL      deterministic mode: the headless script at URL runs
//     [&ticks=N] [&wav=1]      at full speed; its dumps, trace and WAV are offered
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const scriptUrl = params.get('script');
  const area = document.getElementById('area');
  const canvas = document.getElementById('screen');
  const notice = document.getElementById('notice');
  const status = document.getElementById('status');
  const files = document.getElementById('files');
  const again = document.getElementById('again');
  const ctx = canvas.getContext('2d');
  const source = document.createElement('canvas');
  const sourceCtx = source.getContext('2d');

  // What the page has seen, for whoever asks (the browser test does).
  const zarvok = window.zarvok = {
    firstFrameMs: null, presents: 0, mode: scriptUrl === null ? 'play' : 'script',
    audio: null, exitStatus: null, done: false,
    module: null,          // the running program (its file system: module.FS)
    screen: null,          // the last picture at the screen's own size: { width, height, data }
  };

  // KeyboardEvent.code to the USB HID usage the shared key table takes.
  const usages = { Enter: 40, Escape: 41, Backspace: 42, Tab: 43, Space: 44, Minus: 45, Equal: 46,
    BracketLeft: 47, BracketRight: 48, Backslash: 49, Semicolon: 51, Quote: 52, Backquote: 53,
    Comma: 54, Period: 55, Slash: 56, CapsLock: 57, PrintScreen: 70, ScrollLock: 71, Pause: 72,
    Insert: 73, Home: 74, PageUp: 75, Delete: 76, End: 77, PageDown: 78, ArrowRight: 79,
    ArrowLeft: 80, ArrowDown: 81, ArrowUp: 82, NumLock: 83, NumpadDivide: 84, NumpadMultiply: 85,
    NumpadSubtract: 86, NumpadAdd: 87, NumpadEnter: 88, Numpad0: 98, NumpadDecimal: 99,
    IntlBackslash: 100, ContextMenu: 101, ControlLeft: 224, ShiftLeft: 225, AltLeft: 226,
    MetaLeft: 227, ControlRight: 228, ShiftRight: 229, AltRight: 230, MetaRight: 231 };
  for (let i = 0; i < 26; i++) usages['Key' + String.fromCharCode(65 + i)] = 4 + i;
  for (let i = 1; i <= 9; i++) usages['Digit' + i] = 29 + i;
  usages.Digit0 = 39;
  for (let i = 1; i <= 12; i++) usages['F' + i] = 57 + i;
  for (let i = 1; i <= 9; i++) usages['Numpad' + i] = 88 + i;

  // Keys that go to the game and not to the browser while it has focus:
  // everything the PC's keyboard has, except with Ctrl (Ctrl+J calibrates the
  // stick, Ctrl+C and Ctrl+Break break) or Alt and Meta; F12 stays the browser's.
  function forTheGame(e) {
    if (e.code === 'F12' || e.altKey || e.metaKey) return false;
    if (e.ctrlKey) return e.code === 'KeyJ' || e.code === 'KeyC' || e.code === 'Pause';
    return true;
  }

  let M = null;            // the running program
  let audio = null;        // { context, node }
  let storing = false, storeAgain = false;
  const channel = new MessageChannel();
  let wakeNow = null;
  // Resumes the program; the game's own exit surfaces here as ExitStatus.
  function resume(wake) {
    try {
      wake();
    } catch (e) {
      if (!(e && e.name === 'ExitStatus')) throw e;
    }
  }
  channel.port1.onmessage = () => { const w = wakeNow; wakeNow = null; if (w) resume(w); };

  function bridge() {
    return {
      yield(ms, wake) {
        if (ms > 0) setTimeout(() => resume(wake), ms);
        else { wakeNow = wake; channel.port2.postMessage(0); }
      },
      present(ptr, w, h, sx, sy, x, y, rw, rh) {
        if (source.width !== w || source.height !== h) { source.width = w; source.height = h; }
        const pixels = new ImageData(new Uint8ClampedArray(M.HEAPU8.buffer, ptr, w * h * 4).slice(), w, h);
        sourceCtx.putImageData(pixels, 0, 0);
        zarvok.screen = pixels;
        // Whole-number repeat here; the browser's smooth scale to the rectangle after.
        if (canvas.width !== w * sx || canvas.height !== h * sy) { canvas.width = w * sx; canvas.height = h * sy; }
        ctx.imageSmoothingEnabled = false;
        ctx.drawImage(source, 0, 0, w * sx, h * sy);
        const dpr = window.devicePixelRatio || 1;
        const s = canvas.style;
        s.left = x / dpr + 'px'; s.top = y / dpr + 'px'; s.width = rw / dpr + 'px'; s.height = rh / dpr + 'px';
        zarvok.presents++;
        if (zarvok.firstFrameMs === null) zarvok.firstFrameMs = performance.now();
      },
      audio(ptr, count) {
        if (!audio) return;
        const block = M.HEAPF32.slice(ptr >> 2, (ptr >> 2) + count);
        audio.node.port.postMessage(block, [block.buffer]);
      },
      storeFiles() { storeFiles(); },
      progress(tick, end) {
        status.textContent = end ? `Running the script: tick ${tick} of ${end}` : `Running the script: tick ${tick}`;
      },
    };
  }

  // The hall of fame is written aside and renamed over the old file; the
  // browser's copy is then replaced in one IndexedDB transaction, so it holds
  // the old table or the new one, never a mixture.
  function storeFiles() {
    if (!M || zarvok.mode !== 'play') return;
    if (storing) { storeAgain = true; return; }
    storing = true;
    const fs = M.FS;
    fs.syncfs(false, (err) => {
      storing = false;
      if (err) console.warn('zarvok: the hall of fame could not be stored in the browser:', err);
      if (storeAgain) { storeAgain = false; storeFiles(); }
    });
  }

  function layout() {
    if (!M) return;
    const dpr = window.devicePixelRatio || 1;
    M._web_layout(Math.round(area.clientWidth * dpr), Math.round(area.clientHeight * dpr));
  }
  new ResizeObserver(layout).observe(area);
  window.addEventListener('resize', layout);

  function toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else area.requestFullscreen().catch((e) => console.warn('zarvok: no fullscreen:', e.message));
    area.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  // Browsers start sound only after a key or a click.
  function startAudio() {
    if (audio || zarvok.mode !== 'play' || typeof AudioWorkletNode === 'undefined') return;
    const context = new AudioContext({ latencyHint: 'interactive' });
    audio = { context: null, node: null };
    context.audioWorklet.addModule('speaker-worklet.js').then(() => {
      const node = new AudioWorkletNode(context, 'zarvok-speaker', { outputChannelCount: [1] });
      node.connect(context.destination);
      node.port.onmessage = (e) => {
        zarvok.audio = Object.assign(e.data, {
          baseLatencyMs: 1000 * (context.baseLatency || 0),
          outputLatencyMs: 1000 * ((context.baseLatency || 0) + (context.outputLatency || 0)),
        });
      };
      audio = { context, node };
      notice.hidden = true;
      if (M) M._web_audio_start(context.sampleRate);
      return context.resume();
    }).catch((e) => { console.warn('zarvok: no sound:', e.message); });
  }

  area.addEventListener('keydown', (e) => {
    if (e.code === 'F11') { e.preventDefault(); toggleFullscreen(); return; }
    startAudio();
    const usage = usages[e.code];
    if (usage === undefined || !M) return;
    if (forTheGame(e)) e.preventDefault();
    if (!e.repeat) M._web_key(usage, 1, e.ctrlKey ? 1 : 0);  // the PC's keyboard repeats by itself
  });
  area.addEventListener('keyup', (e) => {
    const usage = usages[e.code];
    if (usage === undefined || !M) return;
    if (forTheGame(e)) e.preventDefault();
    M._web_key(usage, 0, e.ctrlKey ? 1 : 0);
  });
  area.addEventListener('blur', () => { if (M) M._web_release_all(); });
  document.addEventListener('visibilitychange', () => {
    if (M) M._web_hidden(document.hidden ? 1 : 0);
    if (audio && audio.node) audio.node.port.postMessage({ flush: true });
    if (document.hidden) storeFiles();
  });
  window.addEventListener('pagehide', storeFiles);

  function pointer(e) {
    const r = area.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    if (M) M._web_mouse_move((e.clientX - r.left) * dpr, (e.clientY - r.top) * dpr);
  }
  area.addEventListener('mousemove', pointer);
  area.addEventListener('mousedown', (e) => {
    area.focus();
    startAudio();
    pointer(e);
    if (M && (e.button === 0 || e.button === 2)) M._web_mouse_button(e.button === 0 ? 0 : 1, 1);
  });
  area.addEventListener('mouseup', (e) => {
    if (M && (e.button === 0 || e.button === 2)) M._web_mouse_button(e.button === 0 ? 0 : 1, 0);
  });
  area.addEventListener('contextmenu', (e) => e.preventDefault());

  // The first gamepad is the PC's joystick: two axes and two buttons.
  let pad = { present: false, x: 0, y: 0, b1: false, b2: false };
  setInterval(() => {
    if (!M || !navigator.getGamepads) return;
    const g = Array.from(navigator.getGamepads()).find((p) => p && p.connected);
    const now = g ? { present: true, x: Math.round((g.axes[0] || 0) * 32767), y: Math.round((g.axes[1] || 0) * 32767),
      b1: !!(g.buttons[0] && g.buttons[0].pressed), b2: !!(g.buttons[1] && g.buttons[1].pressed) }
      : { present: false, x: 0, y: 0, b1: false, b2: false };
    if (now.present !== pad.present || now.x !== pad.x || now.y !== pad.y) M._web_stick(now.present ? 1 : 0, now.x, now.y);
    if (now.b1 !== pad.b1) M._web_stick_button(1, now.b1 ? 1 : 0);
    if (now.b2 !== pad.b2) M._web_stick_button(2, now.b2 ? 1 : 0);
    pad = now;
  }, 16);

  // The PC's clock starts at the page's local time, counted as if it were UTC.
  function localSeconds() {
    const d = new Date();
    return Math.floor(d.getTime() / 1000) - d.getTimezoneOffset() * 60;
  }

  function offerFiles(m) {
    files.textContent = '';
    // What the run wrote: not the script, nor the help text it was given.
    const names = m.FS.readdir('/run').filter((n) => !['.', '..', 'script.txt', 'readme.zvk'].includes(n));
    for (const name of names.sort()) {
      const data = m.FS.readFile('/run/' + name);
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([data], { type: 'application/octet-stream' }));
      a.download = name;
      a.textContent = name;
      files.appendChild(a);
    }
  }

  // What the program prints on its console shows in the bar for a while.
  let sayTimer = 0;
  function say(text) {
    if (!text.trim() || zarvok.mode !== 'play') return;
    status.textContent = text.trim();
    clearTimeout(sayTimer);
    sayTimer = setTimeout(() => { if (!zarvok.done) status.textContent = ''; }, 6000);
  }

  function ended(m, code) {
    clearTimeout(sayTimer);
    if (M === m) M = null;  // keys and clicks go to the page again
    zarvok.exitStatus = code;
    zarvok.done = true;
    storeFiles();
    if (zarvok.mode === 'script') {
      offerFiles(m);
      status.textContent = `The script ended (status ${code}).`;
    } else {
      status.textContent = code ? `Zarvok has ended (status ${code}).` : 'Zarvok has ended.';
      again.hidden = false;
      again.focus();
    }
  }

  async function boot() {
    again.hidden = true;
    if (zarvok.mode === 'script') notice.hidden = true;  // a script runs silent
    status.textContent = 'Loading…';
    let scriptText = null;
    if (zarvok.mode === 'script') {
      const r = await fetch(scriptUrl);
      if (!r.ok) { status.textContent = `Cannot load the script ${scriptUrl} (${r.status}).`; return; }
      scriptText = await r.text();
    }
    let m = null;
    m = await createZarvok({
      print: (text) => { console.log(text); say(text); },
      printErr: (text) => console.warn(text),
      onExit: (code) => ended(m, code),
      preRun: [(mod) => {
        mod.ENV.USER = 'player';
        if (zarvok.mode === 'script') mod.ENV._DEBUG = '5,trace.txt';
      }],
    });
    m.page = bridge();
    const args = [];
    if (zarvok.mode === 'script') {
      m.FS.mkdir('/run');
      m.FS.chdir('/run');
      m.FS.writeFile('/run/script.txt', scriptText);
      args.push('--script', 'script.txt');
      if (params.get('ticks')) args.push('--ticks', params.get('ticks'));
      if (params.get('wav')) args.push('--wav', 'zarvok.wav');
    } else {
      m.FS.mkdir('/zarvok');
      m.FS.mount(m.IDBFS, {}, '/zarvok');
      await new Promise((resolve) => m.FS.syncfs(true, (err) => {
        if (err) console.warn('zarvok: the browser holds no files for the game:', err);
        resolve();
      }));
      m.FS.chdir('/zarvok');
      args.push('--start-time-s', String(localSeconds()));
    }
    M = m;
    zarvok.module = m;
    status.textContent = '';
    layout();
    m._web_hidden(document.hidden ? 1 : 0);
    if (audio && audio.node) m._web_audio_start(audio.context.sampleRate);
    area.focus();
    m.callMain(args);
  }

  again.addEventListener('click', () => { M = null; zarvok.done = false; zarvok.exitStatus = null; boot(); });
  boot().catch((e) => { status.textContent = 'Zarvok could not start: ' + e; throw e; });
})();
