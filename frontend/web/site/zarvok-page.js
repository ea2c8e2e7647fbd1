// The page around the game: starts the WebAssembly program on a thread of its
// own (zarvok-worker.js), hands it the canvas, the page's keys, pointer,
// gamepad, touch controls, size and visibility and a port to the sound's
// AudioWorklet, places the picture and offers what a script run wrote. It also keeps the site for
// offline play (zarvok-sw.js), asks the browser to keep the game's files, and
// holds the screen on while a game is played.
//
//   index.html                 play; the hall of fame lives in IndexedDB (IDBFS)
//   index.html?script=URL      deterministic mode: the headless script at URL (on
//     [&ticks=N] [&wav=1]      this site only) runs at full speed; its dumps, trace
//                              and WAV are offered
'use strict';
(function () {
  const params = new URLSearchParams(location.search);
  const scriptUrl = params.get('script');
  const area = document.getElementById('area');
  const notice = document.getElementById('notice');
  const status = document.getElementById('status');
  const files = document.getElementById('files');
  const again = document.getElementById('again');
  const appLine = document.getElementById('app');
  const play = document.getElementById('play');

  // What the page has seen, for whoever asks (the browser test does).
  const zarvok = window.zarvok = {
    firstFrameMs: null, presents: 0, mode: scriptUrl === null ? 'play' : 'script',
    audio: null, exitStatus: null, done: false, volume: 100, gain: null,
    version: null, updatedFrom: null, storage: null, wakeLock: null,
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

  let worker = null;       // the running program's thread
  let canvas = null;
  let audio = null;        // { context, node }
  let feed = null;         // the port the program's sound goes through
  let replies = 0;
  const waiting = new Map();
  function ask(message) {
    if (!worker) return Promise.resolve(null);
    const id = ++replies;
    return new Promise((resolve) => { waiting.set(id, resolve); worker.postMessage(Object.assign({ id }, message)); });
  }
  // For whoever asks (the browser test does): the last picture at the screen's
  // own size, and the game's files.
  zarvok.picture = () => ask({ type: 'picture' });
  zarvok.readFile = (path) => ask({ type: 'readFile', path });
  zarvok.writeFile = (path, data) => ask({ type: 'writeFile', path, data });
  const send = (message, transfer) => { if (worker) worker.postMessage(message, transfer || []); };

  function layout() {
    const dpr = window.devicePixelRatio || 1;
    send({ type: 'layout', w: Math.round(area.clientWidth * dpr), h: Math.round(area.clientHeight * dpr) });
  }
  new ResizeObserver(layout).observe(area);
  window.addEventListener('resize', layout);

  // A phone turns to landscape for the game, but only once the player has
  // asked for fullscreen: the page itself works either way up.
  const phone = () => matchMedia('(pointer: coarse)').matches && Math.min(screen.width, screen.height) < 600;
  // The Esc that ends fullscreen is the browser's: it must not also quit the
  // game. Whether the browser gets the key first or ends fullscreen first, an
  // Esc while fullscreen, or just after the browser left it, is left out.
  let leaving = false, browserLeftMs = -1e9;
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement && !leaving) browserLeftMs = performance.now();
    leaving = false;
    touchLayout();
  });
  const fullscreenEsc = () => !!document.fullscreenElement || performance.now() - browserLeftMs < 500;
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      if (screen.orientation && screen.orientation.unlock) screen.orientation.unlock();
      leaving = true;
      document.exitFullscreen();
    } else {
      // With touch controls the controls go fullscreen with the picture.
      (touchShown() ? play : area).requestFullscreen().then(() => {
        if (phone() && screen.orientation && screen.orientation.lock) return screen.orientation.lock('landscape').catch(() => {});
      }).catch((e) => console.warn('zarvok: no fullscreen:', e.message));
    }
    area.focus();
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);

  // The volume, kept in the browser: a gain after the worklet, so the samples
  // the program makes (and a script run's WAV) stay as they are.
  const volumeInput = document.getElementById('volume');
  function storedVolume() {
    const v = Number(localStorage.getItem('zarvok-volume'));
    return localStorage.getItem('zarvok-volume') !== null && Number.isFinite(v) ? Math.min(100, Math.max(0, v)) : 100;
  }
  volumeInput.value = zarvok.volume = storedVolume();
  function applyVolume() {
    if (audio && audio.gain) zarvok.gain = audio.gain.gain.value = zarvok.volume / 100;
  }
  volumeInput.addEventListener('input', () => {
    zarvok.volume = Number(volumeInput.value);
    localStorage.setItem('zarvok-volume', String(zarvok.volume));
    applyVolume();
  });
  // Keys on the slider stay with it; back to the game when it is let go.
  volumeInput.addEventListener('change', () => { area.focus(); });

  // The program's sound goes to the worklet through a port of its own.
  function connectSound() {
    if (!audio || !audio.node || !worker) return;
    const ch = new MessageChannel();
    audio.node.port.postMessage({ feed: ch.port1 }, [ch.port1]);
    send({ type: 'audio', port: ch.port2, rate: audio.context.sampleRate }, [ch.port2]);
  }

  // The screen stays on while a game is played: from the player's first key or
  // click until the program ends. The browser lets go of the lock when the page
  // is hidden; it is taken again when the page shows.
  let wakeLock = null, playing = false;
  async function stayAwake(on) {
    playing = on;
    if (!navigator.wakeLock) { zarvok.wakeLock = 'unavailable'; return; }
    if (!on) { if (wakeLock) wakeLock.release(); return; }
    if (wakeLock || document.visibilityState !== 'visible') return;
    try {
      wakeLock = await navigator.wakeLock.request('screen');
      zarvok.wakeLock = 'held';
      wakeLock.addEventListener('release', () => { wakeLock = null; zarvok.wakeLock = 'released'; });
      if (!playing) wakeLock.release();
    } catch (e) {
      zarvok.wakeLock = 'refused: ' + e.message;
    }
  }
  function played() {
    if (audio && audio.context.state === 'suspended') audio.context.resume().catch(() => {});
    startAudio();
    if (!playing && zarvok.mode === 'play' && worker && !zarvok.done) stayAwake(true);
  }

  // Browsers start sound only after a key or a click.
  function startAudio() {
    if (audio || zarvok.mode !== 'play' || typeof AudioWorkletNode === 'undefined') return;
    const context = new AudioContext({ latencyHint: 'interactive' });
    audio = { context, node: null };
    context.audioWorklet.addModule('speaker-worklet.js').then(() => {
      // The worklet sizes its queue to the device's callback, which baseLatency gives.
      const node = new AudioWorkletNode(context, 'zarvok-speaker', { outputChannelCount: [1],
        processorOptions: { callbackMs: 1000 * (context.baseLatency || 0.01) } });
      audio.gain = new GainNode(context, { gain: zarvok.volume / 100 });
      zarvok.gain = audio.gain.gain.value;
      node.connect(audio.gain).connect(context.destination);
      node.port.onmessage = (e) => {
        zarvok.audio = Object.assign(e.data, {
          baseLatencyMs: 1000 * (context.baseLatency || 0),
          outputLatencyMs: 1000 * ((context.baseLatency || 0) + (context.outputLatency || 0)),
        });
      };
      audio.node = node;
      notice.hidden = true;
      connectSound();
      return context.resume();
    }).catch((e) => { console.warn('zarvok: no sound:', e.message); });
  }

  // The character a key's label makes (KeyboardEvent.key), 0 for none: the
  // program types it while the game reads keys through the BIOS. The keypad's
  // keys go as themselves.
  const labelChar = (e) => (e.key.length === 1 && !e.code.startsWith('Numpad') ? e.key.charCodeAt(0) : 0);
  let escTaken = false;
  area.addEventListener('keydown', (e) => {
    if (e.code === 'F11') { e.preventDefault(); toggleFullscreen(); return; }
    if (e.code === 'Escape' && fullscreenEsc()) { escTaken = true; return; }
    played();
    keyboardUsed();
    const usage = usages[e.code];
    if (usage === undefined || !worker || zarvok.done) return;
    if (forTheGame(e)) e.preventDefault();
    // The PC's keyboard repeats by itself.
    if (!e.repeat) send({ type: 'key', usage, down: 1, ctrl: e.ctrlKey ? 1 : 0, ch: labelChar(e) });
  });
  area.addEventListener('keyup', (e) => {
    if (e.code === 'Escape' && escTaken) { escTaken = false; return; }
    const usage = usages[e.code];
    if (usage === undefined || !worker || zarvok.done) return;
    if (forTheGame(e)) e.preventDefault();
    send({ type: 'key', usage, down: 0, ctrl: e.ctrlKey ? 1 : 0 });
  });
  area.addEventListener('blur', () => send({ type: 'release' }));
  document.addEventListener('visibilitychange', () => {
    send({ type: 'hidden', hidden: document.hidden });
    if (audio && audio.node) audio.node.port.postMessage({ flush: true });
    if (playing && !document.hidden) stayAwake(true);
  });

  function pointer(e) {
    const r = area.getBoundingClientRect();
    const dpr = window.devicePixelRatio || 1;
    send({ type: 'mouse', x: (e.clientX - r.left) * dpr, y: (e.clientY - r.top) * dpr });
  }
  area.addEventListener('mousemove', pointer);
  area.addEventListener('mousedown', (e) => {
    area.focus();
    played();
    pointer(e);
    if (e.button === 0 || e.button === 2) send({ type: 'button', button: e.button === 0 ? 0 : 1, down: 1 });
  });
  area.addEventListener('mouseup', (e) => {
    if (e.button === 0 || e.button === 2) send({ type: 'button', button: e.button === 0 ? 0 : 1, down: 0 });
  });
  area.addEventListener('contextmenu', (e) => e.preventDefault());

  // The first gamepad is the PC's joystick (two axes and two buttons) and, when
  // the browser knows its buttons (the standard mapping), the whole controller
  // through the program's pad layout: its buttons as bits of that mapping. It
  // is polled only while a gamepad is connected: no timer runs for nothing.
  let pad = { present: false, x: 0, y: 0, b1: false, b2: false, bits: 0, mapped: false };
  let padTimer = 0;
  const pressed = (b) => !!b && (b.pressed || b.value >= 0.5);
  function pollPad() {
    if (!worker || !navigator.getGamepads) return;
    const g = Array.from(navigator.getGamepads()).find((p) => p && p.connected);
    const now = g ? { present: true, x: Math.round((g.axes[0] || 0) * 32767), y: Math.round((g.axes[1] || 0) * 32767),
      b1: pressed(g.buttons[0]), b2: pressed(g.buttons[1]), mapped: g.mapping === 'standard',
      bits: g.buttons.slice(0, 16).reduce((bits, b, i) => (pressed(b) ? bits | (1 << i) : bits), 0) }
      : { present: false, x: 0, y: 0, b1: false, b2: false, bits: 0, mapped: false };
    if (now.present !== pad.present || now.x !== pad.x || now.y !== pad.y)
      send({ type: 'stick', present: now.present ? 1 : 0, x: now.x, y: now.y });
    if (now.b1 !== pad.b1) send({ type: 'stickButton', button: 1, down: now.b1 ? 1 : 0 });
    if (now.b2 !== pad.b2) send({ type: 'stickButton', button: 2, down: now.b2 ? 1 : 0 });
    if (now.mapped && (!pad.mapped || now.bits !== pad.bits || now.x !== pad.x || now.y !== pad.y))
      send({ type: 'pad', source: 0, present: 1, buttons: now.bits, x: now.x, y: now.y });
    else if (pad.mapped && !now.mapped) send({ type: 'pad', source: 0, present: 0, buttons: 0, x: 0, y: 0 });
    pad = now;
    if (!g && padTimer) { clearInterval(padTimer); padTimer = 0; }
  }
  window.addEventListener('gamepadconnected', () => { if (!padTimer) padTimer = setInterval(pollPad, 16); });
  window.addEventListener('gamepaddisconnected', pollPad);  // the stick goes; the timer too when none is left

  // The player's gamepad layout: "pad = BUTTON KEY" lines, kept in the browser;
  // the program reads them over its standard layout and says what it made of them.
  const padInput = document.getElementById('pad-layout');
  const padErrors = document.getElementById('pad-errors');
  padInput.value = localStorage.getItem('zarvok-pad') || '';
  padInput.addEventListener('change', () => {
    localStorage.setItem('zarvok-pad', padInput.value);
    send({ type: 'padLayout', text: padInput.value });
  });

  // ---- touch controls ----------------------------------------------------------
  // A stick and six buttons in the room the picture leaves: beside it in
  // landscape, in a band under it upright. They are a pad of their own with
  // the program's standard layout (the stick its D-pad), so they press the
  // keys a gamepad would. Each finger is followed by its touch's identifier,
  // so one steers while another fires.
  const touchMode = document.getElementById('touch-mode');
  const stickGroup = document.getElementById('touch-stick'), buttonGroup = document.getElementById('touch-buttons');
  const stick = document.getElementById('stick'), knob = document.getElementById('knob');
  const typeIn = document.getElementById('type-in');
  const hasTouch = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  let keyboardSeen = false, touchUsed = false, biosKeys = false;
  touchMode.value = localStorage.getItem('zarvok-touch') || 'auto';
  function touchShown() {
    if (zarvok.mode !== 'play' || touchMode.value === 'off') return false;
    return touchMode.value === 'on' || (hasTouch && !keyboardSeen);
  }
  function keyboardUsed() {
    if (keyboardSeen) return;
    keyboardSeen = true;
    if (touchMode.value === 'auto') touchLayout();
  }
  touchMode.addEventListener('change', () => {
    localStorage.setItem('zarvok-touch', touchMode.value);
    touchLayout();
    area.focus();
  });

  function touchLayout() {
    const on = touchShown();
    zarvok.touch = on;
    stickGroup.hidden = buttonGroup.hidden = !on;
    document.body.classList.toggle('touch', on);
    if (!on) {
      document.body.classList.remove('portrait', 'landscape');
      releaseTouch();
      typing(false);
      return;
    }
    const w = play.clientWidth, h = play.clientHeight;
    const upright = h > w;
    document.body.classList.toggle('portrait', upright);
    document.body.classList.toggle('landscape', !upright);
    let stickPx, buttonPx;
    if (upright) {
      // The picture across the top, the band under it at least a third of the height.
      const picH = Math.max(0, Math.min(Math.round(w * 3 / 4), Math.round(h * 2 / 3)));
      const band = h - picH;
      play.style.setProperty('--pic-h', picH + 'px');
      stickPx = Math.min(w / 2 * 0.8, band * 0.8);
      buttonPx = Math.min(w / 2 / 3.6, band / 2.8);
    } else {
      const side = Math.round(Math.min(w * 0.3, Math.max(150, (w - h * 4 / 3) / 2)));
      play.style.setProperty('--side', side + 'px');
      stickPx = Math.min(side * 0.85, h * 0.6);
      buttonPx = Math.min(side / 3.6, h / 3.2);
    }
    play.style.setProperty('--stick', Math.round(stickPx) + 'px');
    play.style.setProperty('--button', Math.round(buttonPx) + 'px');
    typing(biosKeys && touchUsed);
  }
  new ResizeObserver(touchLayout).observe(play);

  // Bits of the Gamepad API's standard mapping: 12-15 the D-pad.
  const kUp = 1 << 12, kDown = 1 << 13, kLeft = 1 << 14, kRight = 1 << 15;
  // The eight ways round the stick's centre, from the right anticlockwise.
  const sectors = [kRight, kRight | kUp, kUp, kUp | kLeft, kLeft, kLeft | kDown, kDown, kDown | kRight];
  let stickTouch = null, stickBits = 0;
  const buttonTouches = new Map();  // touch identifier -> the button's bit
  let touchSent = 0;
  function sendTouch() {
    let bits = stickBits;
    for (const b of buttonTouches.values()) bits |= b;
    for (const el of buttonGroup.querySelectorAll('.touch-button'))
      el.classList.toggle('held', [...buttonTouches.values()].includes(1 << Number(el.dataset.pad)));
    if (bits === touchSent) return;
    touchSent = bits;
    zarvok.touchBits = bits;
    send({ type: 'pad', source: 1, present: 1, buttons: bits, x: 0, y: 0 });
  }
  function steer(t) {
    const r = stick.getBoundingClientRect();
    const dx = t.clientX - (r.left + r.width / 2), dy = t.clientY - (r.top + r.height / 2);
    const radius = r.width / 2, dist = Math.hypot(dx, dy);
    // Near the centre the stick is let go; the knob shows where the thumb is.
    stickBits = dist < radius * 0.2 ? 0 : sectors[(Math.round(Math.atan2(-dy, dx) / (Math.PI / 4)) + 8) % 8];
    const k = 0.32 * Math.min(dist, radius) / (dist || 1);
    knob.style.transform = `translate(${dx * k}px, ${dy * k}px)`;
    stick.classList.toggle('held', stickBits !== 0);
  }
  function releaseTouch() {
    stickTouch = null;
    stickBits = 0;
    knob.style.transform = '';
    buttonTouches.clear();
    sendTouch();
  }
  stick.addEventListener('touchstart', (e) => {
    e.preventDefault();
    if (stickTouch === null) { stickTouch = e.changedTouches[0].identifier; steer(e.changedTouches[0]); sendTouch(); }
  }, { passive: false });
  // The thumb may slide off the stick without lifting: its touch still steers.
  stick.addEventListener('touchmove', (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) if (t.identifier === stickTouch) { steer(t); sendTouch(); }
  }, { passive: false });
  const stickUp = (e) => {
    e.preventDefault();
    for (const t of e.changedTouches) {
      if (t.identifier !== stickTouch) continue;
      stickTouch = null;
      stickBits = 0;
      knob.style.transform = '';
      stick.classList.remove('held');
      sendTouch();
    }
    touched();
  };
  stick.addEventListener('touchend', stickUp, { passive: false });
  stick.addEventListener('touchcancel', stickUp, { passive: false });
  for (const el of buttonGroup.querySelectorAll('.touch-button')) {
    const bit = 1 << Number(el.dataset.pad);
    el.addEventListener('touchstart', (e) => {
      e.preventDefault();
      for (const t of e.changedTouches) buttonTouches.set(t.identifier, bit);
      sendTouch();
    }, { passive: false });
    const up = (e) => {
      e.preventDefault();
      for (const t of e.changedTouches) buttonTouches.delete(t.identifier);
      sendTouch();
      touched();
    };
    el.addEventListener('touchend', up, { passive: false });
    el.addEventListener('touchcancel', up, { passive: false });
  }
  // A touch's end is a gesture the browser lets start sound and a keyboard.
  function touched() {
    played();
    if (!touchUsed) { touchUsed = true; typing(biosKeys); }
    else if (biosKeys && document.activeElement !== typeIn) typing(true);
  }

  // While the game reads keys through the BIOS (the title, the menus, the
  // name entry) and the touch controls are in use, the device's own keyboard
  // is up: a hidden text field has the focus, and what is typed into it goes
  // to the game as characters.
  function typing(on) {
    on = on && touchShown() && touchUsed && !zarvok.done;
    zarvok.typing = on;
    if (on && document.activeElement !== typeIn) typeIn.focus({ preventScroll: true });
    else if (!on && document.activeElement === typeIn) area.focus({ preventScroll: true });
  }
  function typed() {
    for (const c of typeIn.value) send({ type: 'type', ch: c.charCodeAt(0) });
    typeIn.value = '';
  }
  const tap = (usage) => {
    send({ type: 'key', usage, down: 1, ctrl: 0 });
    send({ type: 'key', usage, down: 0, ctrl: 0 });
  };
  typeIn.addEventListener('input', (e) => { if (!e.isComposing) typed(); });
  typeIn.addEventListener('compositionend', typed);
  typeIn.addEventListener('keydown', (e) => {
    const usage = { Enter: 40, Backspace: 42, Escape: 41 }[e.key];
    if (usage === undefined || e.isComposing) return;
    if (e.key === 'Backspace' && typeIn.value) return;  // the field's own, until it is handed over
    e.preventDefault();
    typed();
    tap(usage);
  });

  // The PC's clock starts at the page's local time, counted as if it were UTC.
  // The local time now as the program's --start-time takes it, YYYY-MM-DDTHH:MM:SS.
  function localTimeText() {
    const d = new Date();
    const two = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}` +
      `T${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
  }

  function offerFiles(list) {
    files.textContent = '';
    for (const name of Object.keys(list).sort()) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([list[name]], { type: 'application/octet-stream' }));
      a.download = name;
      a.textContent = name;
      files.appendChild(a);
    }
  }

  // What the program prints on its console shows in the bar for a while.
  // A storage failure stays in the bar (standing) once it has been said.
  let sayTimer = 0, standing = '';
  function say(text) {
    if (!text.trim() || zarvok.mode !== 'play') return;
    status.textContent = text.trim();
    clearTimeout(sayTimer);
    sayTimer = setTimeout(() => { if (!zarvok.done) status.textContent = standing; }, 6000);
  }

  function ended(code, list) {
    clearTimeout(sayTimer);
    stayAwake(false);
    zarvok.exitStatus = code;
    zarvok.done = true;
    typing(false);
    if (zarvok.mode === 'script') {
      offerFiles(list);
      // What the program said on its way out (a bad script names its line).
      const why = code ? zarvok.errors.map((t) => t.replace(/^zarvok: /, '')).join('; ') : '';
      status.textContent = `The script ended (status ${code})` + (why ? ': ' + why : '.');
    } else {
      status.textContent = code ? `Zarvok has ended (status ${code}).` : 'Zarvok has ended.';
      again.hidden = false;
      again.focus();
    }
  }

  function fromProgram(e) {
    const d = e.data;
    switch (d.type) {
      case 'frame': {
        const dpr = window.devicePixelRatio || 1;
        const s = canvas.style;
        s.left = d.x / dpr + 'px'; s.top = d.y / dpr + 'px'; s.width = d.w / dpr + 'px'; s.height = d.h / dpr + 'px';
        zarvok.presents++;
        if (zarvok.firstFrameMs === null) { zarvok.firstFrameMs = performance.now(); keepOffline(); }
        break;
      }
      case 'print': console.log(d.text); say(d.text); break;
      case 'warn': console.warn(d.text); if (zarvok.mode === 'script') zarvok.errors.push(d.text); break;
      // The browser's storage failed: said once, and it stays in the bar.
      case 'storage':
        console.warn(d.text);
        zarvok.storageProblem = d;
        clearTimeout(sayTimer);
        standing = status.textContent = d.text.replace(/^zarvok: ./, (c) => c.slice(-1).toUpperCase()) + '.';
        break;
      case 'progress':
        status.textContent = d.end ? `Running the script: tick ${d.tick} of ${d.end}` : `Running the script: tick ${d.tick}`;
        break;
      case 'started': status.textContent = standing; break;
      case 'bios': biosKeys = d.on; zarvok.biosKeys = d.on; typing(d.on); break;
      case 'padLayout':
        zarvok.padLayout = { layout: d.layout, errors: d.errors };
        padErrors.textContent = d.errors;
        break;
      case 'exit': ended(d.code, d.files); break;
      case 'failed': keepOffline(); status.textContent = 'Zarvok could not start: ' + d.text; console.error('zarvok:', d.text); break;
      case 'reply': { const r = waiting.get(d.id); waiting.delete(d.id); if (r) r(d.value); break; }
    }
  }

  async function boot() {
    again.hidden = true;
    zarvok.done = false;
    zarvok.exitStatus = null;
    zarvok.errors = [];
    standing = '';
    if (zarvok.mode === 'script') notice.hidden = true;  // a script runs silent
    status.textContent = 'Loading…';
    let scriptText = null;
    if (zarvok.mode === 'script') {
      // Only this site's scripts: a link must not make the page fetch from elsewhere.
      const at = new URL(scriptUrl, location.href);
      if (at.origin !== location.origin) {
        status.textContent = `Refused the script ${scriptUrl}: only scripts from this site (${location.origin}) are run, ` +
          'so that a link cannot make the page fetch from elsewhere.';
        zarvok.refused = true;
        return;
      }
      const r = await fetch(at, { mode: 'same-origin', credentials: 'same-origin' });
      if (!r.ok) { status.textContent = `Cannot load the script ${scriptUrl} (${r.status}).`; return; }
      scriptText = await r.text();
    }
    // A canvas can hand its drawing to one thread only: each run gets a fresh one.
    const fresh = document.createElement('canvas');
    fresh.id = 'screen';
    if (canvas) canvas.replaceWith(fresh); else document.getElementById('screen').replaceWith(fresh);
    canvas = fresh;
    const offscreen = canvas.transferControlToOffscreen();
    if (worker) worker.terminate();
    worker = new Worker('zarvok-worker.js');
    worker.onmessage = fromProgram;
    worker.onerror = (e) => { console.error('zarvok:', e.message); };
    const args = zarvok.mode === 'script'
      ? ['--script', 'script.txt'].concat(params.get('ticks') ? ['--ticks', params.get('ticks')] : [],
        params.get('wav') ? ['--wav', 'zarvok.wav'] : [])
      : ['--start-time', localTimeText()];
    worker.postMessage({ type: 'start', mode: zarvok.mode, canvas: offscreen, args, scriptText }, [offscreen]);
    send({ type: 'padLayout', text: padInput.value });
    touchLayout();
    layout();
    send({ type: 'hidden', hidden: document.hidden });
    connectSound();
    area.focus();
  }

  // ---- the site as an app ------------------------------------------------------

  // The version the service worker keeps, asked of it.
  function versionOf(sw) {
    return new Promise((resolve) => {
      const ch = new MessageChannel();
      ch.port1.onmessage = (e) => resolve(e.data.version);
      sw.postMessage({ type: 'version' }, [ch.port2]);
      setTimeout(() => resolve(null), 2000);
    });
  }

  async function showVersion(sw) {
    const v = await versionOf(sw);
    if (!v) return;
    zarvok.version = v;
    const before = localStorage.getItem('zarvok-version');
    localStorage.setItem('zarvok-version', v);
    if (before && before !== v) {
      zarvok.updatedFrom = before;
      appLine.textContent = `Updated to version ${v} (was ${before}); kept for offline play.`;
    } else {
      appLine.textContent = `Version ${v}, kept for offline play.`;
    }
  }

  // A version that arrived while the page was open last time takes over now,
  // before this page's game starts: the waiting worker is made the active one
  // and the page loads again from it, so its files are all of one version.
  async function takeUpdate() {
    if (!navigator.serviceWorker || !navigator.serviceWorker.controller) return false;
    const reg = await navigator.serviceWorker.getRegistration();
    if (!reg || !reg.waiting || sessionStorage.getItem('zarvok-updating')) {
      sessionStorage.removeItem('zarvok-updating');
      return false;
    }
    sessionStorage.setItem('zarvok-updating', '1');  // once, should the new one not take over
    status.textContent = 'Starting the new version…';
    await new Promise((resolve) => {
      navigator.serviceWorker.addEventListener('controllerchange', resolve, { once: true });
      reg.waiting.postMessage({ type: 'activate' });
      setTimeout(resolve, 3000);
    });
    location.reload();
    return true;
  }

  // After the first picture (so as not to compete with the program's own
  // download): the service worker keeps this version, and the page says when
  // a newer one is ready for the next start.
  let kept = false;
  async function keepOffline() {
    if (kept) return;
    kept = true;
    if (!navigator.serviceWorker) { appLine.textContent = 'This browser cannot keep the game for offline play.'; return; }
    let reg;
    try {
      reg = (await navigator.serviceWorker.getRegistration()) || (await navigator.serviceWorker.register('zarvok-sw.js'));
    } catch (e) {
      appLine.textContent = 'Not kept for offline play: ' + e.message;
      return;
    }
    if (navigator.serviceWorker.controller) showVersion(navigator.serviceWorker.controller);
    else navigator.serviceWorker.ready.then((r) => showVersion(r.active));
    const waiting = async (sw) => {
      const v = await versionOf(sw);
      appLine.textContent = `Version ${v || 'new'} is ready: it starts the next time Zarvok starts.`;
      zarvok.waiting = v;
    };
    if (reg.waiting && navigator.serviceWorker.controller) waiting(reg.waiting);
    reg.addEventListener('updatefound', () => {
      const sw = reg.installing;
      sw.addEventListener('statechange', () => {
        if (sw.state === 'installed' && navigator.serviceWorker.controller) waiting(sw);
      });
    });
    reg.update().catch(() => {});  // offline, or the server is away: the kept version plays
  }

  // The browser may clear a site's files when it runs short of space unless
  // asked to keep them; the hall of fame lives there.
  async function keepFiles() {
    const line = document.getElementById('storage');
    if (!navigator.storage || !navigator.storage.persist) { zarvok.storage = 'unavailable'; return; }
    const granted = (await navigator.storage.persisted()) || (await navigator.storage.persist());
    zarvok.storage = granted ? 'persistent' : 'best-effort';
    line.textContent = granted ? 'The browser keeps the hall of fame.'
      : 'The browser may clear the hall of fame when short of space.';
  }

  let installPrompt = null;
  const install = document.getElementById('install');
  window.addEventListener('beforeinstallprompt', (e) => { e.preventDefault(); installPrompt = e; install.hidden = false; });
  install.addEventListener('click', () => {
    if (!installPrompt) return;
    installPrompt.prompt();
    installPrompt = null;
    install.hidden = true;
  });
  window.addEventListener('appinstalled', () => { install.hidden = true; });

  again.addEventListener('click', () => { boot(); });
  (async () => {
    if (await takeUpdate()) return;
    keepFiles().catch(() => {});
    await boot();
  })().catch((e) => { status.textContent = 'Zarvok could not start: ' + e; throw e; });
})();
