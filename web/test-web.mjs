// The browser test of the web build: serves the page folder on 127.0.0.1,
// drives Debian's Chromium through playwright-core, plays the page with real
// key presses and checks what it shows and does: the title screen, a game
// started with Z, the character walking after the frozen opening, the sound
// waking on the first key press, the pause and focus rules, the keys kept
// from the browser, the cheat key only with a Cheat.dat beside the page,
// Esc, and a whole replay run in the page giving the desktop's trace line
// for line and its last frame pixel for pixel.
//
//   node web/test-web.mjs --dir build/web --out build/web-test \
//        --replay web/phase2.replay --desktop-trace DESKTOP.jsonl --desktop-shot DESKTOP.png
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { chromium } from 'playwright-core';

// ---- command line --------------------------------------------------------
const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const need of ['dir', 'out', 'replay', 'desktop-trace', 'desktop-shot']) {
  if (!options[need]) {
    console.error(
      `usage: node test-web.mjs --dir DIR --out DIR --replay FILE --desktop-trace FILE --desktop-shot PNG (missing --${need})`,
    );
    process.exit(2);
  }
}
const pageDir = path.resolve(options.dir);
const outDir = path.resolve(options.out);
fs.mkdirSync(outDir, { recursive: true });

// ---- results --------------------------------------------------------------
let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed += 1;
    console.log(`ok - ${name}`);
  } else {
    failed += 1;
    console.log(`not ok - ${name}${detail ? `: ${detail}` : ''}`);
  }
  return ok;
}

// ---- the page server --------------------------------------------------------
// The folder as it is at /, and the same folder with a Cheat.dat beside the
// page at /cheat/.
const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
};
function startServer() {
  const server = http.createServer((req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    let withCheat = false;
    if (url.startsWith('/cheat/')) {
      withCheat = true;
      url = url.slice('/cheat'.length);
    }
    if (url.endsWith('/')) url += 'index.html';
    const send = (status, type, body) => {
      res.writeHead(status, { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store' });
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (withCheat && url === '/Cheat.dat') return send(200, 'application/octet-stream', Buffer.alloc(0));
    const file = path.join(pageDir, path.normalize(url));
    if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      return send(404, 'text/plain', Buffer.from('not found'));
    }
    return send(200, types[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- PNG reading, for the screenshots ----------------------------------------
function readPng(buffer) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const idat = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString('ascii', pos + 4, pos + 8);
    const data = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      if (data[8] !== 8) throw new Error('only 8-bit PNG screenshots are read');
      channels = { 2: 3, 6: 4 }[data[9]];
      if (!channels) throw new Error(`PNG colour type ${data[9]} is not read`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - b);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, pixels };
}

// What a screenshot shows inside a rectangle: the share of pixels that are
// not black, and how many different colours there are.
function looksAt(png, box) {
  let lit = 0;
  let total = 0;
  const colours = new Set();
  const x0 = Math.max(0, Math.round(box.x));
  const y0 = Math.max(0, Math.round(box.y));
  const x1 = Math.min(png.width, Math.round(box.x + box.width));
  const y1 = Math.min(png.height, Math.round(box.y + box.height));
  for (let y = y0; y < y1; y += 1) {
    for (let x = x0; x < x1; x += 1) {
      const i = (y * png.width + x) * png.channels;
      const r = png.pixels[i];
      const g = png.pixels[i + 1];
      const b = png.pixels[i + 2];
      total += 1;
      if (r + g + b > 30) lit += 1;
      colours.add((r << 16) | (g << 8) | b);
    }
  }
  return { litShare: total ? lit / total : 0, colours: colours.size };
}

// ---- the browser ---------------------------------------------------------------
function chromiumOnPath() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch (e) {
        // not here
      }
    }
  }
  throw new Error('chromium is not on PATH');
}

async function launch() {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-chromium-'));
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumOnPath(),
    headless: true,
    args,
    viewport: { width: 1000, height: 700 },
  });
  return { context, userDataDir };
}

// Helpers run inside the page.
const waitFrames = (page, n) =>
  page.evaluate(
    (count) =>
      new Promise((resolve) => {
        let k = 0;
        const step = () => {
          k += 1;
          if (k >= count) resolve();
          else requestAnimationFrame(step);
        };
        requestAnimationFrame(step);
      }),
    n,
  );
const traceState = async (page) => {
  const line = await page.evaluate(() => window.highwayTraceLine());
  return line ? JSON.parse(line) : null;
};
const status = (page) => page.evaluate(() => window.highwayStatus());
// Waits until the current tick's trace line satisfies `test` (a function
// source taking the parsed line), checking at every animation frame.
const waitForTrace = (page, test, arg, timeout = 120000) =>
  page.waitForFunction(
    ([source, a]) => {
      const line = window.highwayTraceLine();
      return line ? new Function('t', 'a', `return (${source})(t, a);`)(JSON.parse(line), a) : false;
    },
    [test.toString(), arg],
    { polling: 'raf', timeout },
  );

async function openGame(context, url, consoleLog) {
  const page = await context.newPage();
  page.on('console', (m) => consoleLog.push(`[${m.type()}] ${m.text()}`));
  page.on('pageerror', (e) => consoleLog.push(`[pageerror] ${e.message}`));
  await page.goto(url);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  return page;
}

// ---- the checks -------------------------------------------------------------------
async function playThePage(context, base, consoleLog) {
  const page = await openGame(context, `${base}/index.html`, consoleLog);
  check('no Cheat.dat beside the page: the cheat is off', (await status(page)).cheat === false);

  // The title screen.
  await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 10);
  const title = await traceState(page);
  check('the title screen runs', title.state.tela === 1 && title.draws.some((d) => d[0] === 'texto' && d[3] === 'APERTE Z PARA COMEÇAR'));
  check('the page is active and its timer enabled', (await status(page)).active && (await status(page)).enabled);

  // The picture: the 4:3 canvas as large as the page allows.
  const box = await page.locator('#screen').boundingBox();
  const viewport = page.viewportSize();
  check(
    'the canvas fills the page at 4:3',
    Math.abs(box.width / box.height - 4 / 3) < 0.01 &&
      (Math.abs(box.height - viewport.height) < 1.5 || Math.abs(box.width - viewport.width) < 1.5),
    JSON.stringify(box),
  );
  check(
    'the canvas is scaled with sharp pixels',
    (await page.evaluate(() => getComputedStyle(document.getElementById('screen')).imageRendering)) === 'pixelated',
  );
  const sound0 = await page.evaluate(() => window.highwaySound());
  const hint0 = await page.locator('#sound-hint').isVisible();
  check(
    'the page asks for a key press or click to wake the sound while it is suspended',
    sound0.state !== null && hint0 === (sound0.state === 'suspended') &&
      (await page.locator('#sound-hint').textContent()) === 'clique ou aperte uma tecla para ativar o som',
    JSON.stringify({ sound0, hint0 }),
  );
  const titleShot = path.join(outDir, 'title.png');
  await page.screenshot({ path: titleShot });
  const titleLook = looksAt(readPng(fs.readFileSync(titleShot)), box);
  check('the title screenshot shows the title', titleLook.colours > 20 && titleLook.litShare > 0.02, JSON.stringify(titleLook));

  // The game's keys are kept from the browser; others are not.
  await page.evaluate(() => {
    window.hbPrevented = {};
    window.addEventListener('keydown', (e) => {
      window.hbPrevented[e.code] = e.defaultPrevented;
    });
  });

  // Hold Z: the game starts.
  await page.keyboard.down('z');
  await waitForTrace(page, (t) => t.state.tela === 2);
  await page.keyboard.up('z');
  const started = await traceState(page);
  check('holding Z starts a game', started.state.tela === 2 && started.state.fase === 1);
  await page.waitForFunction(() => window.highwaySound().state !== 'suspended', null, { timeout: 30000 }).catch(() => {});
  const sound1 = await page.evaluate(() => window.highwaySound());
  check('the key press woke the sound', sound1.state === 'running', JSON.stringify(sound1));
  check('the sound hint is gone', !(await page.locator('#sound-hint').isVisible()));
  check('the opening sound started a voice', sound1.voices > 0, JSON.stringify(sound1));

  // F1 without the cheat does nothing.
  const lives = started.state.vidas;
  await page.keyboard.press('F1');
  await waitFrames(page, 3);
  check('F1 gives no life without Cheat.dat', (await traceState(page)).state.vidas === lives);

  // Pause and resume with P.
  await page.keyboard.press('p');
  const paused = await status(page);
  await waitFrames(page, 10);
  const stillPaused = await status(page);
  check('P pauses: the timer is off and no tick runs', !paused.enabled && stillPaused.tick === paused.tick, JSON.stringify([paused, stillPaused]));
  await page.keyboard.press('p');
  await waitFrames(page, 10);
  check('P again resumes', (await status(page)).enabled && (await status(page)).tick > stillPaused.tick);

  // The page losing the focus stops the game and its input; coming back
  // goes on.
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('blur')));
  const blurred = await status(page);
  await waitFrames(page, 10);
  const stillBlurred = await status(page);
  check('without the focus the page is not active and no tick runs', !blurred.active && stillBlurred.tick === blurred.tick, JSON.stringify([blurred, stillBlurred]));
  await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
  await waitFrames(page, 10);
  check('with the focus back the game goes on', (await status(page)).active && (await status(page)).tick > stillBlurred.tick);

  // A hidden page (another tab, a minimised window) is not active either.
  const setHidden = (hidden) =>
    page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
  await setHidden(true);
  const hidden = await status(page);
  await waitFrames(page, 10);
  const stillHidden = await status(page);
  check('a hidden page is not active and runs no tick', !hidden.active && stillHidden.tick === hidden.tick, JSON.stringify([hidden, stillHidden]));
  await setHidden(false);
  await waitFrames(page, 10);
  check('shown again the game goes on', (await status(page)).active && (await status(page)).tick > stillHidden.tick);

  // Auto-repeated key-downs reach the game too: P held long enough to
  // repeat pauses and resumes again.
  await page.keyboard.down('p');
  const firstDown = await status(page);
  await page.keyboard.down('p');
  const repeated = await status(page);
  await page.keyboard.up('p');
  check('an auto-repeated key-down goes to the game', !firstDown.enabled && repeated.enabled, JSON.stringify([firstDown, repeated]));

  // Hold an arrow: after the frozen opening the character walks up.
  const startY = (await traceState(page)).state.jogadory;
  await page.keyboard.down('ArrowUp');
  await waitForTrace(page, (t, y) => t.state.congelado === false && t.state.jogadory < y - 10, startY);
  const moved = await traceState(page);
  await page.keyboard.up('ArrowUp');
  check('holding the up arrow walks the character up', moved.state.tela === 2 && moved.state.jogadory < startY, `from ${startY} to ${moved.state.jogadory}`);
  const prevented = await page.evaluate(() => window.hbPrevented);
  check('the arrow, Z, P and F1 key-downs are kept from the browser', prevented.ArrowUp && prevented.KeyZ && prevented.KeyP && prevented.F1, JSON.stringify(prevented));
  await page.keyboard.press('a');
  check('other keys are left to the browser', (await page.evaluate(() => window.hbPrevented.KeyA)) === false);

  // A held key walks through its keyup: let go, the character stands.
  await waitFrames(page, 3);
  const standY = (await traceState(page)).state.jogadory;
  await waitFrames(page, 10);
  check('letting go of the arrow stops the walk', (await traceState(page)).state.jogadory === standY);

  // Every bound key walks its way: the letters and the keypad as well as the
  // arrows. Short steps, on the bottom sidewalk and at the edge of the
  // nearest lane, away from the cars.
  for (const [key, axis, sign] of [
    ['h', 'jogadorx', -1],
    ['l', 'jogadorx', 1],
    ['Numpad4', 'jogadorx', -1],
    ['Numpad6', 'jogadorx', 1],
    ['ArrowLeft', 'jogadorx', -1],
    ['ArrowRight', 'jogadorx', 1],
    ['j', 'jogadory', 1],
    ['Numpad2', 'jogadory', 1],
    ['ArrowDown', 'jogadory', 1],
    ['k', 'jogadory', -1],
    ['Numpad8', 'jogadory', -1],
  ]) {
    const from = (await traceState(page)).state[axis];
    await page.keyboard.down(key);
    let moved = true;
    await waitForTrace(page, (t, a) => (t.state[a.axis] - a.from) * a.sign > 0, { axis, from, sign }, 10000).catch(() => {
      moved = false;
    });
    await page.keyboard.up(key);
    check(`holding ${key} walks the character`, moved, `${axis} stayed at ${from}`);
  }

  const gameShot = path.join(outDir, 'game.png');
  await page.screenshot({ path: gameShot });
  const gameLook = looksAt(readPng(fs.readFileSync(gameShot)), box);
  check('the game screenshot shows the road', gameLook.colours > 50 && gameLook.litShare > 0.5, JSON.stringify(gameLook));

  // Esc ends the game.
  await page.keyboard.press('Escape');
  const ended = await status(page);
  await waitFrames(page, 5);
  check('Esc ends the game: no more ticks', !ended.running && (await status(page)).tick === ended.tick);
  check('the page says the game has ended', (await page.locator('#message').isVisible()) && /Fim/.test(await page.locator('#message').textContent()));
  await page.close();
}

// The page's speed at several display rates: the animation frames come
// from a clock of the test's own (60, 75 and 144 Hz), and the game must
// keep its 66.7 ticks a second, with two ticks in one frame when two are due.
async function keepsItsPace(context, base, consoleLog) {
  for (const hertz of [60, 75, 144]) {
    const page = await context.newPage();
    page.on('console', (m) => consoleLog.push(`[${m.type()}] ${m.text()}`));
    page.on('pageerror', (e) => consoleLog.push(`[pageerror] ${e.message}`));
    await page.addInitScript(() => {
      const frames = { queue: [], now: 1000 };
      window.requestAnimationFrame = (callback) => frames.queue.push(callback);
      window.cancelAnimationFrame = () => {};
      // Runs `count` frames at `hz`; returns the most ticks seen in one frame.
      window.hbPumpFrames = (count, hz) => {
        let most = 0;
        for (let k = 0; k < count; k += 1) {
          const due = frames.queue;
          frames.queue = [];
          frames.now += 1000 / hz;
          const before = window.highwayStatus().tick;
          for (const callback of due) callback(frames.now);
          most = Math.max(most, window.highwayStatus().tick - before);
        }
        return most;
      };
    });
    await page.goto(`${base}/index.html`);
    await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000, polling: 100 });
    await page.evaluate((hz) => window.hbPumpFrames(hz, hz), hertz);  // a first second
    const before = (await status(page)).tick;
    const most = await page.evaluate((hz) => window.hbPumpFrames(10 * hz, hz), hertz);  // ten seconds
    const rate = ((await status(page)).tick - before) / 10;
    check(
      `at ${hertz} Hz the game runs its 66.7 ticks a second`,
      Math.abs(rate - 1000 / 15) < 1000 / 15 * 0.02 && most <= (hertz < 66 ? 2 : 1),
      `${rate} ticks a second, at most ${most} in one frame`,
    );
    await page.close();
  }
}

async function playWithCheat(context, base, consoleLog) {
  const page = await openGame(context, `${base}/cheat/index.html`, consoleLog);
  check('a Cheat.dat beside the page turns the cheat on', (await status(page)).cheat === true);
  await waitForTrace(page, (t) => t.state.tela === 1);
  check('the game knows the cheat', (await traceState(page)).state.trapaca === true);
  // The game reads Z at its ticks: held until one has seen it.
  await page.keyboard.down('z');
  await waitForTrace(page, (t) => t.state.tela === 2);
  await page.keyboard.up('z');
  const lives = (await traceState(page)).state.vidas;
  await page.keyboard.press('F1');
  await waitFrames(page, 3);
  check('F1 gives a life with Cheat.dat', (await traceState(page)).state.vidas === lives + 1);
  await page.close();
}

async function compareReplay(context, base, consoleLog) {
  const page = await openGame(context, `${base}/index.html`, consoleLog);
  const replayText = fs.readFileSync(options.replay, 'utf8');
  const desktop = fs.readFileSync(options['desktop-trace'], 'utf8').split('\n');
  if (desktop.length && desktop[desktop.length - 1] === '') desktop.pop();
  // Paused, the live game leaves the canvas to the replay's last frame.
  await waitForTrace(page, (t) => t.state.tela === 1);
  await page.keyboard.press('p');
  const web = await page.evaluate((text) => window.highwayRunReplay(text, true), replayText);
  fs.writeFileSync(path.join(outDir, 'web-replay.jsonl'), web.map((l) => `${l}\n`).join(''));
  let firstDifference = -1;
  for (let i = 0; i < Math.max(web.length, desktop.length); i += 1) {
    if (web[i] !== desktop[i]) {
      firstDifference = i;
      break;
    }
  }
  check(
    'the replay gives the desktop trace in the page, line for line',
    firstDifference === -1 && web.length === desktop.length,
    firstDifference >= 0
      ? `line ${firstDifference + 1} differs:\n  web:     ${(web[firstDifference] || '(none)').slice(0, 400)}\n  desktop: ${(desktop[firstDifference] || '(none)').slice(0, 400)}`
      : `${web.length} lines against ${desktop.length}`,
  );
  const last = desktop.length > 1 ? JSON.parse(desktop[desktop.length - 1]) : null;
  check(
    'the replay reaches the second phase (if not, make it again with web/make_phase2_replay.py)',
    last !== null && last.state.fase >= 2,
  );
  // The canvas holds the replay's last frame pixel for pixel as the
  // desktop's --screenshot of the same replay has it.
  const shot = readPng(fs.readFileSync(options['desktop-shot']));
  const canvasPixels = Buffer.from(
    await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let s = '';
      for (let i = 0; i < data.length; i += 1) s += String.fromCharCode(data[i]);
      return btoa(s);
    }),
    'base64',
  );
  let differing = 0;
  let firstPixel = -1;
  for (let i = 0; i < shot.width * shot.height; i += 1) {
    const same =
      canvasPixels[4 * i] === shot.pixels[i * shot.channels] &&
      canvasPixels[4 * i + 1] === shot.pixels[i * shot.channels + 1] &&
      canvasPixels[4 * i + 2] === shot.pixels[i * shot.channels + 2] &&
      canvasPixels[4 * i + 3] === 255;
    if (!same) {
      differing += 1;
      if (firstPixel < 0) firstPixel = i;
    }
  }
  check(
    "the canvas shows the replay's last frame as the desktop's screenshot has it",
    canvasPixels.length === shot.width * shot.height * 4 && differing === 0,
    `${differing} pixels differ, the first at (${firstPixel % shot.width}, ${Math.floor(firstPixel / shot.width)})`,
  );
  const replayShot = path.join(outDir, 'replay-end.png');
  await page.screenshot({ path: replayShot });
  const replayLook = looksAt(readPng(fs.readFileSync(replayShot)), await page.locator('#screen').boundingBox());
  check("the page's screenshot shows the replay's last frame", replayLook.colours > 50 && replayLook.litShare > 0.5, JSON.stringify(replayLook));

  let error = '';
  try {
    await page.evaluate(() => window.highwayRunReplay('highway-replay 1\nseed 1\n5 X\n'));
  } catch (e) {
    error = String(e.message || e);
  }
  check('a malformed replay is refused with its line', /replay:3/.test(error), error);
  await page.close();
}

const server = await startServer();
const base = `http://127.0.0.1:${server.address().port}`;
const consoleLog = [];
let browser = null;
try {
  browser = await launch();
  for (const part of [playThePage, keepsItsPace, playWithCheat, compareReplay]) {
    try {
      await part(browser.context, base, consoleLog);
    } catch (e) {
      check(part.name, false, String(e.stack || e));
    }
  }
} finally {
  if (browser) {
    await browser.context.close();
    fs.rmSync(browser.userDataDir, { recursive: true, force: true });
  }
  server.close();
  fs.writeFileSync(path.join(outDir, 'console.log'), consoleLog.join('\n') + '\n');
}
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
