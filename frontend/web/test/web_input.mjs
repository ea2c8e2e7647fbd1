// The page played without a PC keyboard, or with another layout: touch
// controls on a phone's screen either way up, a gamepad alone, a French
// keyboard's labels, and the Esc that leaves fullscreen. Run by web_test.mjs,
// which hands over its browser, its checks and its view of the page (t).
// The widest row of laser colours (48 to 63) in the playfield of a screen, in pixels.
export function beamMeter(rgbOf, dac) {
  const laserRgb = new Set(Array.from({ length: 16 }, (_, i) => rgbOf(dac, 48 + i)));
  return (s) => {
    let best = 0;
    for (let y = 50; y <= 177; y++) {
      let n = 0;
      for (let x = 1; x <= 318; x++) if (laserRgb.has(s.px[y * 320 + x])) n++;
      best = Math.max(best, n);
    }
    return best;
  };
}

export async function inputCases(t) {
  const { browser, base, check, sleep, screen, waitFor, shot, titleShown, playFrame, fameTable, nameInSlot, storedTable,
    rgbOf, nativeGame } = t;

  // The row of the ship's flame line (colour 5, 25 pixels wide in the native game), or -1.
  const shipRgb = rgbOf(nativeGame.dac, 5);
  const shipRow = (s) => {
    let best = -1, most = 14;
    for (let y = 50; y <= 177; y++) {
      let n = 0;
      for (let x = 1; x <= 318; x++) if (s.px[y * 320 + x] === shipRgb) n++;
      if (n > most) { most = n; best = y; }
    }
    return best;
  };
  const beam = beamMeter(rgbOf, nativeGame.dac);
  async function open(viewport, problems, beforeStart = null) {
    const page = await browser.newPage();
    if (beforeStart) await page.evaluateOnNewDocument(beforeStart);
    await page.setViewport(viewport);
    page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
    page.on('pageerror', (e) => problems.push('page error: ' + e.message));
    await page.goto(base, { waitUntil: 'load' });
    await titleShown(page);
    return page;
  }
  const waitName = async (page, want) => {
    let stored = null;
    for (let i = 0; i < 50 && nameInSlot(stored, 99) !== want; i++) { await sleep(100); stored = await storedTable(page); }
    return nameInSlot(stored, 99);
  };
  const putTable = (page) => page.evaluate((bytes) => window.zarvok.writeFile('/zarvok/zvkhis.dat', new Uint8Array(bytes)),
    Array.from(fameTable(1)));

  // ---- touch: a phone upright and on its side ----
  for (const [name, viewport] of [
    ['portrait', { width: 390, height: 760, deviceScaleFactor: 2, isMobile: true, hasTouch: true }],
    ['landscape', { width: 844, height: 390, deviceScaleFactor: 2, isMobile: true, hasTouch: true, isLandscape: true }],
  ]) {
    const problems = [];
    const page = await open(viewport, problems);
    const cdp = await page.target().createCDPSession();
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points.map((p, i) => ({ id: i + 1, ...p })) });
    const centre = (sel) => page.$eval(sel, (el) => { const r = el.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2, r: r.width / 2 }; });
    const tapAt = async (sel) => { await touch('touchStart', [await centre(sel)]); await sleep(150); await touch('touchEnd', []); };

    // Every control beside or under the picture, none over it, all on the screen.
    const geometry = await page.evaluate(() => {
      const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, w: r.width, h: r.height }; };
      return { canvas: box(document.getElementById('screen')), shown: window.zarvok.touch, vw: innerWidth, vh: innerHeight,
        controls: [document.getElementById('stick'), ...document.querySelectorAll('.touch-button')].map((el) => ({ name: el.textContent || 'stick', ...box(el) })) };
    });
    const c = geometry.canvas;
    const overlaps = (a) => a.x < c.x + c.w && c.x < a.x + a.w && a.y < c.y + c.h && c.y < a.y + a.h;
    const outside = (a) => a.x < 0 || a.y < 0 || a.x + a.w > geometry.vw + 0.5 || a.y + a.h > geometry.vh + 0.5;
    const bad = geometry.controls.filter((a) => a.w < 20 || overlaps(a) || outside(a)).map((a) => a.name);
    const placed = name === 'portrait' ? geometry.controls.every((a) => a.y >= c.y + c.h) && c.y < 120
      : geometry.controls.every((a) => a.x + a.w <= c.x || a.x >= c.x + c.w);
    check(`touch (${name}): the controls are shown ${name === 'portrait' ? 'under' : 'beside'} the picture, none over it, all on the screen`,
      geometry.shown && c.w > 200 && bad.length === 0 && placed,
      `canvas ${JSON.stringify(c)}; misplaced: ${bad.join(', ') || 'none'}`);
    await putTable(page);

    await tapAt('[data-pad="9"]');  // Start
    check(`touch (${name}): Start starts a game`, !!(await waitFor(page, playFrame, 3000)));
    await sleep(800);
    // Thumb on the stick towards the upper right, a second finger on Fire; then
    // the thumb slides round to the lower left without lifting.
    const st = await centre('#stick'), fire = await centre('[data-pad="0"]');
    const ship0 = shipRow(await screen(page));
    await touch('touchStart', [{ x: st.x + st.r * 0.6, y: st.y - st.r * 0.6 }, fire]);
    const upRight = await page.evaluate(() => window.zarvok.touchBits);
    const fired = await waitFor(page, (s) => beam(s) >= 20, 2000);
    await sleep(400);
    const ship1 = shipRow(await screen(page));
    await touch('touchMove', [{ x: st.x - st.r * 1.3, y: st.y + st.r * 1.1 }, fire]);
    await sleep(150);
    const downLeft = await page.evaluate(() => window.zarvok.touchBits);
    await sleep(700);
    const ship2 = shipRow(await screen(page));
    await shot(page, `touch-${name}-play.png`);
    await touch('touchEnd', []);
    await sleep(100);
    const letGo = await page.evaluate(() => window.zarvok.touchBits);
    const b = (...i) => i.reduce((s, n) => s | (1 << n), 0);
    check(`touch (${name}): two fingers steer diagonally while firing, the thumb sliding without lifting`,
      upRight === b(0, 12, 15) && downLeft === b(0, 13, 14) && letGo === 0 && !!fired && ship1 < ship0 && ship2 > ship1,
      `pad bits ${upRight}, ${downLeft}, ${letGo}; beam ${fired ? beam(fired) : 0} px; ship's row ${ship0} -> ${ship1} -> ${ship2}`);

    // A keyboard used hides the controls (when touched); the setting brings them back.
    await page.keyboard.down('F10');
    await sleep(300);
    await page.keyboard.up('F10');
    const hidden = await page.evaluate(() => window.zarvok.touch);
    await page.select('#touch-mode', 'on');
    const back = await page.evaluate(() => window.zarvok.touch && !document.getElementById('touch-stick').hidden);
    check(`touch (${name}): a keyboard hides the controls, the setting shows them again`, hidden === false && back);
    await sleep(2500);
    await tapAt('[data-pad="0"]');  // Fire: past the game-over message
    await sleep(1500);
    const typing = await page.evaluate(() => window.zarvok.typing && document.activeElement.id === 'type-in');
    await shot(page, `touch-${name}-name.png`);
    for (const ch of 'Thumb') { await page.keyboard.sendCharacter(ch); await sleep(60); }
    await tapAt('[data-pad="9"]');  // Start: Enter in the name entry
    const stored = await waitName(page, 'Thumb');
    check(`touch (${name}): the name entry brings up the device's keyboard, and its text is the name stored`,
      typing && stored === 'Thumb', `typing field focused: ${typing}; slot 100 holds ${JSON.stringify(stored)}`);
    check(`touch (${name}): no console errors`, problems.length === 0, problems.join('; '));
    await page.evaluate(() => localStorage.removeItem('zarvok-touch'));
    await page.close();
  }

  // ---- a French keyboard: names by the labels, play by the places ----
  {
    const problems = [];
    const page = await open({ width: 960, height: 760 }, problems);
    const cdp = await page.target().createCDPSession();
    const key = async (type, code, label, vk) => {
      const text = type === 'keyDown' && label.length === 1 ? label : undefined;
      await cdp.send('Input.dispatchKeyEvent', { type, code, key: label, text, windowsVirtualKeyCode: vk, nativeVirtualKeyCode: vk });
    };
    const press = async (code, label, vk, ms = 60) => { await key('keyDown', code, label, vk); await sleep(ms); await key('keyUp', code, label, vk); };
    await page.focus('#area');
    await putTable(page);
    await press('Enter', 'Enter', 13);
    await waitFor(page, playFrame, 3000);
    await sleep(800);
    const row0 = shipRow(await screen(page));
    await press('KeyA', 'q', 81, 500);  // the key in A's place, labelled Q
    await sleep(100);
    const row1 = shipRow(await screen(page));
    await press('KeyZ', 'w', 87, 800);  // Z's place, labelled W
    await sleep(100);
    const row2 = shipRow(await screen(page));
    check('French labels: the keys in the places of A and Z climb and dive', row0 > 0 && row1 < row0 - 10 && row2 > row1 + 10,
      `ship's row ${row0} -> ${row1} -> ${row2}`);
    // Esc while fullscreen is the browser's; so is one just after the browser left
    // it. Any other Esc reaches the game, which ends.
    await page.click('#fullscreen');
    await sleep(300);
    await page.keyboard.press('Escape');
    await sleep(500);
    const runningFull = await page.evaluate(() => !window.zarvok.done && !!document.fullscreenElement);
    await page.evaluate(() => document.exitFullscreen());
    await page.keyboard.press('Escape');
    await sleep(700);
    const runningLeft = await page.evaluate(() => !window.zarvok.done && !document.fullscreenElement);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.zarvok.done, { timeout: 5000 }).catch(() => {});
    check('Esc in fullscreen, or as the browser leaves it, stays with the browser; any other Esc reaches the game',
      runningFull && runningLeft && await page.evaluate(() => window.zarvok.done),
      `running after the fullscreen Esc: ${runningFull}, after the Esc as it was left: ${runningLeft}`);

    await page.click('#again');
    await titleShown(page);
    await page.focus('#area');
    await press('Enter', 'Enter', 13);
    await sleep(1500);
    await press('F10', 'F10', 121, 300);
    await sleep(2500);
    await press('Space', ' ', 32);
    await sleep(1500);
    // azerty: the labels of the keys in the places of q w e r t y.
    for (const [code, label] of [['KeyQ', 'a'], ['KeyW', 'z'], ['KeyE', 'e'], ['KeyR', 'r'], ['KeyT', 't'], ['KeyY', 'y']])
      await press(code, label, label.toUpperCase().charCodeAt(0));
    await press('Enter', 'Enter', 13);
    const stored = await waitName(page, 'azerty');
    check('French labels: a name typed on the keys labelled a z e r t y is stored as azerty', stored === 'azerty',
      `slot 100 holds ${JSON.stringify(stored)}`);
    check('French labels: no console errors', problems.length === 0, problems.join('; '));
    await page.close();
  }

  // ---- a gamepad alone ----
  {
    const problems = [];
    const page = await open({ width: 960, height: 760 }, problems, `(() => {
      const buttons = Array.from({ length: 17 }, () => ({ pressed: false, value: 0 }));
      self.fakePad = { connected: true, mapping: 'standard', axes: [0, 0, 0, 0], buttons };
      Object.defineProperty(navigator, 'getGamepads', { value: () => [self.fakePad] });
      self.keyEvents = 0;
      addEventListener('keydown', () => self.keyEvents++, true);
    })();`);
    const hold = (i, on) => page.evaluate((i, on) => { self.fakePad.buttons[i] = { pressed: on, value: on ? 1 : 0 }; }, i, on);
    const push = async (i, ms = 120) => { await hold(i, true); await sleep(ms); await hold(i, false); await sleep(120); };
    // The player's own button: R ends the game (F10), a line of the page's setting.
    await page.evaluate(() => {
      const t = document.getElementById('pad-layout');
      t.value = 'pad = R F10\npad = Z9 Q';
      t.dispatchEvent(new Event('change'));
    });
    await sleep(200);
    const layout = await page.evaluate(() => window.zarvok.padLayout);
    check('the gamepad setting takes "pad = BUTTON KEY" lines and says which are wrong',
      !!layout && /pad = R F10\n/.test(layout.layout) && /^2: unknown button 'Z9'/.test(layout.errors),
      JSON.stringify(layout && layout.errors));
    await putTable(page);
    await page.evaluate(() => window.dispatchEvent(new Event('gamepadconnected')));
    await push(9);  // Start: Enter on the title
    const started = !!(await waitFor(page, playFrame, 3000));
    await sleep(800);
    await hold(0, true);  // South: fire
    const fired = await waitFor(page, (s) => beam(s) >= 20, 2000);
    await hold(0, false);
    await sleep(300);
    await push(9);  // Start in play: P, pause
    await sleep(300);
    const p0 = await screen(page);
    await sleep(700);
    const p1 = await screen(page);
    // Paused, nothing moves but the blinking word in rows 100-114.
    const still = p0 && p1 && p0.px.every((v, i) => v === p1.px[i] || (i >= 100 * 320 && i < 115 * 320));
    await push(9);  // and on
    await sleep(700);
    const p2 = await screen(page);
    const moving = p2 && p2.px.some((v, i) => v !== p1.px[i]);
    check('a gamepad alone: Start starts a game and pauses it, South fires',
      started && !!fired && still && moving, `started ${started}; beam ${fired ? beam(fired) : 0} px; paused ${still}, going on ${moving}`);
    await push(5, 300);  // R, the player's F10
    await sleep(2500);
    await push(0);  // past the game-over message
    await sleep(1500);
    for (let i = 0; i < 3; i++) await push(3);  // North picks a, b, c
    await push(9);  // Start: Enter
    const stored = await waitName(page, 'c');
    check('a gamepad alone: North picks the letters of a name', stored === 'c', `slot 100 holds ${JSON.stringify(stored)}`);
    // Back held, Start: Esc, until the program ends (the hall of fame, then the
    // title); the second time both go down within one poll.
    for (let i = 0; i < 4 && !(await page.evaluate(() => window.zarvok.done)); i++) {
      await sleep(1000);
      await hold(8, true);
      if (i === 0) await sleep(100);
      await push(9);
      await hold(8, false);
    }
    await page.waitForFunction(() => window.zarvok.done, { timeout: 5000 }).catch(() => {});
    const end = await page.evaluate(() => ({ done: window.zarvok.done, status: window.zarvok.exitStatus, keys: self.keyEvents }));
    check('a gamepad alone: Back held with Start quits, and no key was pressed on a keyboard', end.done && end.status === 0 && end.keys === 0,
      JSON.stringify(end));
    check('a gamepad alone: no console errors', problems.length === 0, problems.join('; '));
    await page.close();
  }
}
