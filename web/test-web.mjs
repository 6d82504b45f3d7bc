// The browser test of the web build: serves the page folder on 127.0.0.1,
// drives Debian's Chromium through playwright-core, plays the page with real
// key presses and checks what it shows and does: the title screen, a game
// started with Z or with a click on the picture, the character walking
// after the frozen opening, the sound waking on the first key press, the
// pause and focus rules, the pause card and the controls card over the
// picture, the mute key and button and the mute kept across a reload, the
// records kept through the game's own table (the best on the title, a
// notice over the picture, an older page's records handed over, ten of
// them in a drawer that leaves the picture be, each with the link that
// shares it, and a record the browser's storage refuses said on the page
// with the reason), the keys kept from the browser, the cheat key only with a
// Cheat.dat beside the page, Esc and "play again", full screen, frames put
// only when they change, the pace at 60, 75 and 144 Hz, whole-pixel
// scaling at several pixel ratios, the page in an unfocused frame of
// another page, a host that answers every path with the page, a host with
// a strict Content-Security-Policy and a frame sandboxed without
// allow-same-origin, the loading bar, a phone's touch controls and the
// picture's size on phones and a tablet, a game pad, deploys of new builds
// reloaded at once, offline start and install, a start on a network that
// never answers, every file checked with a server whose files a browser
// would take as fresh by their age, the page opened from the disk, the
// WebAssembly a release build with no path of its folder, a whole replay run in the
// page giving the desktop's trace line for line and its last frame pixel
// for pixel, and runs shared as links (the page's format, the desktop's
// --share, and the links refused).
//
//   node web/test-web.mjs --dir build/web --out build/web-test \
//        --replay web/phase2.replay --desktop-trace DESKTOP.jsonl --desktop-shot DESKTOP.png \
//        [--share-link LINK.txt --share-trace SHARED.jsonl] [--only mutesTheSound,keepsRecords]
//
// --share-link FILE is a link the desktop's --share printed, and
// --share-trace FILE the desktop's trace of its replay: the page must play
// that run to the same end.
//
// --only runs those parts alone (by their function names), for working on them.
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

// ---- the page servers --------------------------------------------------------
// The folder as it is at /, the same folder with a Cheat.dat beside the
// page at /cheat/, the same folder whose WebAssembly comes only when the
// test lets it at /slow/, the same folder under a strict
// Content-Security-Policy at /strict/, a page that holds the game in a
// frame at /frame.html and one that holds it in a frame sandboxed without
// allow-same-origin at /sandbox.html. With `spa` every unknown path is
// answered with the page, as single-page hosting does.
const types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};
const framePage = `<!DOCTYPE html><html lang="pt-BR"><head><meta charset="utf-8"><title>Portal</title></head>
<body style="margin:0;height:3000px;background:#246">
<input id="field" aria-label="campo" autofocus>
<iframe id="game" src="/index.html" width="820" height="680" title="Jogo"></iframe>
</body></html>`;
const strictPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'";
const sandboxPage = `<!DOCTYPE html><html lang="pt-BR"><head><meta charset="utf-8"><title>Portal</title></head>
<body><iframe id="game" sandbox="allow-scripts" src="/index.html" width="820" height="680" title="Jogo"></iframe></body></html>`;
// `folder` gives the folder to serve at each request (a deploy changes it).
function startServer({ spa = false, folder = () => pageDir } = {}) {
  let releaseSlow = null;
  const slowGate = new Promise((resolve) => {
    releaseSlow = resolve;
  });
  const server = http.createServer(async (req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    let withCheat = false;
    let slow = false;
    let strict = false;
    if (url.startsWith('/cheat/')) {
      withCheat = true;
      url = url.slice('/cheat'.length);
    } else if (url.startsWith('/slow/')) {
      slow = true;
      url = url.slice('/slow'.length);
    } else if (url.startsWith('/strict/')) {
      strict = true;
      url = url.slice('/strict'.length);
    }
    if (url.endsWith('/')) url += 'index.html';
    const send = (status, type, body) => {
      const headers = { 'Content-Type': type, 'Content-Length': body.length, 'Cache-Control': 'no-store' };
      if (strict) headers['Content-Security-Policy'] = strictPolicy;
      res.writeHead(status, headers);
      res.end(req.method === 'HEAD' ? undefined : body);
    };
    if (withCheat && url === '/Cheat.dat') return send(200, 'application/octet-stream', Buffer.alloc(0));
    if (url === '/frame.html') return send(200, types['.html'], Buffer.from(framePage));
    if (url === '/sandbox.html') return send(200, types['.html'], Buffer.from(sandboxPage));
    const root = folder();
    const file = path.join(root, path.normalize(url));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      if (spa) return send(200, types['.html'], fs.readFileSync(path.join(root, 'index.html')));
      return send(404, 'text/plain', Buffer.from('not found'));
    }
    if (slow && url === '/highway-borvale.wasm') await slowGate;
    return send(200, types[path.extname(file)] || 'application/octet-stream', fs.readFileSync(file));
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({
        server,
        base: `http://127.0.0.1:${server.address().port}`,
        releaseSlow,
        close: () =>
          new Promise((done) => {
            server.close(done);
            server.closeAllConnections();
          }),
      }),
    ),
  );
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

// Every byte the canvas holds (R, G, B, A, row by row).
const canvasBytes = async (page) =>
  Buffer.from(
    await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let s = '';
      for (let i = 0; i < data.length; i += 1) s += String.fromCharCode(data[i]);
      return btoa(s);
    }),
    'base64',
  );

// What the canvas holds inside a rectangle of its own pixels: the mean
// brightness (0 to 255), and how many pixels are lit (not near black),
// how many white and how many the light grey of a card's rim.
const canvasLook = (page, box) =>
  page.evaluate((b) => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(b.x, b.y, b.width, b.height).data;
    let sum = 0;
    let lit = 0;
    let white = 0;
    let grey = 0;
    for (let i = 0; i < data.length; i += 4) {
      const [r, g, bl] = [data[i], data[i + 1], data[i + 2]];
      sum += r + g + bl;
      if (r + g + bl > 120) lit += 1;
      if (r >= 240 && g >= 240 && bl >= 240) white += 1;
      if (r === 200 && g === 200 && bl === 200) grey += 1;
    }
    const n = data.length / 4;
    return { mean: sum / (3 * n), lit, white, grey, n };
  }, box);

// The cards the players' layer draws over the picture, by their places on
// it: a rim of two light grey pixels, the picture darkened inside, a title
// in white. The pause card is the one of a game (it says the phase), the
// controls card the one without the cheat's line; the record's card is a
// first place's, under "FIM DO JOGO".
const cards = {
  pause: { rim: { x: 121, y: 156, width: 2, height: 288 }, inside: { x: 130, y: 444, width: 540, height: 6 }, title: { x: 300, y: 150, width: 200, height: 55 } },
  controls: { rim: { x: 121, y: 176, width: 2, height: 248 }, inside: { x: 130, y: 422, width: 540, height: 8 }, title: { x: 270, y: 176, width: 260, height: 40 } },
  muteSign: { rim: { x: 592, y: 525, width: 2, height: 28 }, title: { x: 620, y: 528, width: 150, height: 24 } },
  record: { rim: { x: 280, y: 375, width: 240, height: 2 }, title: { x: 290, y: 420, width: 220, height: 30 } },
  // The best score's corner of the title: "RECORDE" over the number.
  best: { x: 690, y: 10, width: 90, height: 52 },
};
// Whether the card is drawn: its rim whole, and its title written.
const cardShown = async (page, card) => {
  const rim = await canvasLook(page, card.rim);
  const title = card.title ? await canvasLook(page, card.title) : null;
  return { shown: rim.grey === rim.n && (!title || title.white >= 40), rim, title };
};

// The records as the page offers them for download: each link's file
// name and text.
const offeredDownloads = (page) =>
  page.evaluate(async () =>
    Promise.all(
      [...document.querySelectorAll('#records a')].map(async (a) => ({ name: a.download, text: await (await fetch(a.href)).text() })),
    ),
  );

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

function chromiumArgs() {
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
  return args;
}

const launch = () => chromium.launch({ executablePath: chromiumOnPath(), headless: true, args: chromiumArgs() });

const desktopView = { viewport: { width: 1000, height: 700 } };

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

// Waits until `test` (run in the page; it may be async: waitForFunction
// would take its promise for a truthy value) gives a truthy value, trying
// every `every` ms; false when `timeout` ms pass first.
async function waitInPage(page, test, arg, { timeout = 30000, every = 100 } = {}) {
  const until = Date.now() + timeout;
  for (;;) {
    try {
      if (await page.evaluate(test, arg)) return true;
    } catch (e) {
      // The page is between loads: try again.
    }
    if (Date.now() >= until) return false;
    await new Promise((resolve) => setTimeout(resolve, every));
  }
}

// Notes what a page says in its console, in the run's log and on the page
// object (page.hbErrors: its errors).
function listen(page, consoleLog) {
  page.hbErrors = [];
  page.on('console', (m) => {
    consoleLog.push(`[${m.type()}] ${m.text()}`);
    if (m.type() === 'error') page.hbErrors.push(m.text());
  });
  page.on('pageerror', (e) => {
    consoleLog.push(`[pageerror] ${e.message}`);
    page.hbErrors.push(e.message);
  });
  return page;
}

async function openGame(context, url, consoleLog) {
  const page = listen(await context.newPage(), consoleLog);
  await page.goto(url);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  return page;
}

// The canvas's place on the page, and what it should be: each picture pixel
// k x k device pixels, k the largest whole number that fits the picture's
// area, centred in it.
const canvasFit = (page) =>
  page.evaluate(() => {
    const ratio = window.devicePixelRatio;
    const stage = document.getElementById('stage').getBoundingClientRect();
    const box = document.getElementById('screen').getBoundingClientRect();
    const k = Math.floor(Math.min((stage.width * ratio) / 800, (stage.height * ratio) / 600));
    return {
      ratio,
      k,
      deviceWidth: box.width * ratio,
      deviceHeight: box.height * ratio,
      left: box.left - stage.left,
      right: stage.right - box.right,
      top: box.top - stage.top,
      bottom: stage.bottom - box.bottom,
      deviceLeft: box.left * ratio,
      deviceTop: box.top * ratio,
    };
  });
const fitsWhole = (f) =>
  f.k >= 1 &&
  Math.abs(f.deviceWidth - 800 * f.k) < 0.01 &&
  Math.abs(f.deviceHeight - 600 * f.k) < 0.01 &&
  Math.abs(f.left - f.right) <= 2 &&
  Math.abs(f.top - f.bottom) <= 2 &&
  Math.abs(f.deviceLeft - Math.round(f.deviceLeft)) < 0.01 &&
  Math.abs(f.deviceTop - Math.round(f.deviceTop)) < 0.01;

// ---- the checks -------------------------------------------------------------------
async function playThePage(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const base = servers.main.base;
  // The first visit installs the service worker; the page is loaded again
  // under it, as a returning player has it.
  const first = await openGame(context, `${base}/index.html`, consoleLog);
  check('the first visit logs no error in the console (no request for a missing Cheat.dat shows)', first.hbErrors.length === 0, JSON.stringify(first.hbErrors));
  await first.close();
  const page = await openGame(context, `${base}/index.html`, consoleLog);
  check('a later visit logs no error in the console either', page.hbErrors.length === 0, JSON.stringify(page.hbErrors));
  check('no Cheat.dat beside the page: the cheat is off', (await status(page)).cheat === false);

  // The title screen.
  await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 10);
  const title = await traceState(page);
  check('the title screen runs', title.state.tela === 1 && title.draws.some((d) => d[0] === 'texto' && d[3] === 'APERTE Z PARA COMEÇAR'));
  check('the page is active and its timer enabled', (await status(page)).active && (await status(page)).enabled);
  // The frames come from the clock worker's animation frames, and the canvas
  // goes to the screen without a frame of the whole page.
  const framesFrom = await page.evaluate(() => ({
    from: window.highwayFrames(),
    desynchronized: !!document.getElementById('screen').getContext('2d').getContextAttributes().desynchronized,
  }));
  check('the frames come from the clock worker and the canvas is desynchronized', framesFrom.from === 'worker' && framesFrom.desynchronized, JSON.stringify(framesFrom));

  // The picture: whole device pixels for each picture pixel, centred.
  const box = await page.locator('#screen').boundingBox();
  const fit = await canvasFit(page);
  check('the canvas is 800 x 600 whole device pixels times the largest whole number that fits, centred', fitsWhole(fit), JSON.stringify(fit));

  // A title repeats most of its frames: those are not put on the canvas again.
  const titleFrom = await status(page);
  await waitForTrace(page, (t, from) => t.tick >= from + 120, titleFrom.tick);
  const titleTo = await status(page);
  check(
    'on the title most frames are the one shown already and are not put again',
    titleTo.shown - titleFrom.shown < (titleTo.tick - titleFrom.tick) / 3 && titleTo.skipped > titleFrom.skipped,
    JSON.stringify([titleFrom, titleTo]),
  );

  // The page's parts: the controls line, the full-screen button, the
  // canvas's label and fallback text, the description, the icon.
  const parts = await page.evaluate(async () => {
    const icon = document.querySelector('link[rel="icon"]');
    const reply = icon ? await fetch(icon.href) : null;
    return {
      controls: document.getElementById('controls').textContent,
      fullscreen: document.getElementById('fullscreen').getAttribute('aria-label'),
      mute: document.getElementById('mute').textContent,
      label: document.getElementById('screen').getAttribute('aria-label'),
      fallback: document.getElementById('screen').textContent.trim(),
      description: (document.querySelector('meta[name="description"]') || {}).content || '',
      iconType: reply ? reply.headers.get('Content-Type') : null,
      iconOk: reply ? reply.ok : false,
      touchShown: document.querySelector('[data-key="z"]').getClientRects().length > 0,
      loadingShown: !document.getElementById('loading').hidden,
    };
  });
  check(
    'the page has a controls line, a full-screen and a mute button, a labelled canvas with fallback text, a description and its icon',
    /Z/.test(parts.controls) && /P/.test(parts.controls) && /M/.test(parts.controls) && /F2/.test(parts.controls) && /Esc/.test(parts.controls) &&
      parts.fullscreen === 'Tela cheia' && parts.mute === 'Som: ligado' &&
      parts.label.length > 10 && parts.fallback.length > 10 && parts.description.length > 40 && parts.iconOk && parts.iconType === 'image/png',
    JSON.stringify(parts),
  );
  check('without a touch screen there are no on-screen controls', !parts.touchShown);
  check('the loading indicator is gone once the game runs', !parts.loadingShown);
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

  // Pause and resume with P; the pause card comes over the picture and goes.
  const beforePause = await canvasLook(page, cards.pause.inside);
  const pauseBefore = await cardShown(page, cards.pause);
  await page.keyboard.press('p');
  const paused = await status(page);
  await waitFrames(page, 10);
  const stillPaused = await status(page);
  check('P pauses: the timer is off and no tick runs', !paused.enabled && stillPaused.tick === paused.tick, JSON.stringify([paused, stillPaused]));
  const pauseCard = await cardShown(page, cards.pause);
  const darkened = await canvasLook(page, cards.pause.inside);
  check(
    'P shows the pause card over the picture: its rim, the picture darkened inside it, "PAUSA" in white',
    !pauseBefore.shown && pauseCard.shown && darkened.mean < beforePause.mean * 0.4 + 1,
    JSON.stringify({ pauseBefore, pauseCard, beforePause, darkened }),
  );
  await page.locator('#screen').screenshot({ path: path.join(outDir, 'pause-card.png') });
  await page.keyboard.press('p');
  await waitFrames(page, 10);
  check('P again resumes', (await status(page)).enabled && (await status(page)).tick > stillPaused.tick);
  check('the pause card goes with the pause', !(await cardShown(page, cards.pause)).shown);

  // F2 shows the controls card and holds the game under it, as the pause
  // card does (the game's own timer stays on); F2 again hides it and the
  // game goes on.
  await page.keyboard.press('F2');
  const withCard = await status(page);
  await waitFrames(page, 10);
  const controlsCard = await cardShown(page, cards.controls);
  const underCard = await status(page);
  check(
    'F2 shows the controls card over the picture, and the game holds under it',
    controlsCard.shown && underCard.tick === withCard.tick && underCard.enabled,
    JSON.stringify({ controlsCard, withCard, underCard }),
  );
  await page.locator('#screen').screenshot({ path: path.join(outDir, 'controls-card.png') });
  await page.keyboard.press('F2');
  await waitFrames(page, 10);
  check('F2 again hides the controls card, and the game goes on', !(await cardShown(page, cards.controls)).shown && (await status(page)).tick > underCard.tick);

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
  check('the arrow, Z, P, F1 and F2 key-downs are kept from the browser', prevented.ArrowUp && prevented.KeyZ && prevented.KeyP && prevented.F1 && prevented.F2, JSON.stringify(prevented));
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
    // Down and up in turn, so that the walk never ends at the bottom edge.
    ['j', 'jogadory', 1],
    ['k', 'jogadory', -1],
    ['Numpad2', 'jogadory', 1],
    ['Numpad8', 'jogadory', -1],
    ['ArrowDown', 'jogadory', 1],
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

  // Full screen: the button enters it, Esc leaves it and the game goes on.
  // The button's label changes in the page's fullscreenchange handler. A
  // listener added now runs after that handler (listeners of an event run
  // in the order they were added) and reads the label as the handler left
  // it, in the same turn: what the test sees does not hang on when its own
  // reads come.
  await page.evaluate(() => {
    window.testFullscreenChange = new Promise((resolve) => {
      document.addEventListener(
        'fullscreenchange',
        () => resolve({ on: !!document.fullscreenElement, label: document.getElementById('fullscreen').textContent }),
        { once: true },
      );
    });
  });
  await page.locator('#fullscreen').click();
  const entered = await page.evaluate(() =>
    Promise.race([window.testFullscreenChange, new Promise((resolve) => setTimeout(() => resolve(null), 10000))]),
  );
  check('the full-screen button puts the game in full screen', entered !== null && entered.on, JSON.stringify(entered));
  check('in full screen the button offers to leave it', entered !== null && entered.label === 'Sair da tela cheia', JSON.stringify(entered));
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => !document.fullscreenElement, null, { timeout: 10000 }).catch(() => {});
  await waitFrames(page, 5);
  const afterFullscreen = await status(page);
  check('Esc in full screen leaves full screen and the game goes on', !(await page.evaluate(() => !!document.fullscreenElement)) && afterFullscreen.running, JSON.stringify(afterFullscreen));
  // The browser's own Esc that left full screen may come just before ours:
  // wait past that before the next Esc.
  await page.waitForTimeout(400);

  // Esc ends the game.
  await page.keyboard.press('Escape');
  const ended = await status(page);
  await waitFrames(page, 5);
  check('Esc ends the game: no more ticks', !ended.running && (await status(page)).tick === ended.tick);
  check('the page says the game has ended', (await page.locator('#message').isVisible()) && /Fim/.test(await page.locator('#message').textContent()));
  check('the page offers to play again', await page.locator('#again').isVisible());

  // "Play again": the program starts afresh, from its first tick and its title.
  await page.locator('#again').click();
  await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 5);
  const again = await status(page);
  const againTrace = await traceState(page);
  check(
    '"play again" starts a fresh program: its ticks count from 1 and it shows the title',
    again.running && again.tick < ended.tick && againTrace.state.tela === 1 && againTrace.state.pontos === 0 && !(await page.locator('#again').isVisible()),
    JSON.stringify({ again, ended }),
  );
  await page.keyboard.down('z');
  await waitForTrace(page, (t) => t.state.tela === 2);
  await page.keyboard.up('z');
  check('in the fresh program Z starts a game', (await traceState(page)).state.tela === 2);
  await page.close();
  await context.close();
}

// Put in a page before it loads: its animation frames come only when the
// test runs them with window.hbPumpFrames(count, hz). The page has no
// workers then, so that its frames are its own rather than its clock
// worker's (the way a browser without animation frames in workers runs it).
function fakeFrameClock() {
  const frames = { queue: [], now: 1000 };
  window.Worker = undefined;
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
}

// The page's speed at several display rates: the animation frames come
// from a clock of the test's own (60, 75 and 144 Hz), and the game must
// keep its 66.7 ticks a second, with two ticks in one frame when two are due.
async function keepsItsPace(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const base = servers.main.base;
  for (const hertz of [60, 75, 144]) {
    const page = listen(await context.newPage(), consoleLog);
    await page.addInitScript(fakeFrameClock);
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
  await context.close();
}

// A clock worker that ticks a little and then stops (as a browser might
// give a worker's animation frames for a while only) leaves the frames to
// the page's own within a second or two, and the game goes on.
async function outlivesAStoppedClock(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = listen(await context.newPage(), consoleLog);
  await page.addInitScript(() => {
    // A worker that gives 30 frames from the page's own animation frames.
    window.Worker = class {
      constructor() {
        this.onmessage = null;
        this.onerror = null;
        this.left = 30;
        this.running = false;
      }
      postMessage(message) {
        if (!message || !message.run || this.running) return;
        this.running = true;
        const tick = (now) => {
          if (this.left <= 0) return;
          this.left -= 1;
          if (this.onmessage) this.onmessage({ data: performance.timeOrigin + now });
          requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
      }
      terminate() {
        this.left = 0;
      }
    };
  });
  await page.goto(`${servers.main.base}/index.html`);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  await page.waitForFunction(() => window.highwayFrames() === 'worker', null, { timeout: 10000 }).catch(() => {});
  const fromWorker = await page.evaluate(() => window.highwayFrames());
  await page.waitForFunction(() => window.highwayFrames() === 'page', null, { timeout: 10000 }).catch(() => {});
  const before = await status(page);
  await waitFrames(page, 30);
  const after = await status(page);
  check(
    'a clock worker that stops ticking leaves the frames to the page, and the game goes on',
    fromWorker === 'worker' && (await page.evaluate(() => window.highwayFrames())) === 'page' && after.tick > before.tick,
    JSON.stringify({ fromWorker, before: before.tick, after: after.tick }),
  );
  await context.close();
}

// A game that ends enters the records with its replay, through the game's
// own table in the browser's storage: a card says so over the picture,
// the best score shows on the title from then on (after a reload too), and
// the page lists the records with each replay and the table to download.
// An older page's records (a JSON list under a key of its own) are handed
// over to the table once, and the key goes. The frames come from the
// test's own clock, so the game runs as fast as the page can.
// The replay (--replay: the first phase played through, its items taken,
// then the second phase's opening), and its seed.
const phase2Replay = fs.readFileSync(options.replay, 'utf8');
const phase2Seed = Number((/^seed (\d+)$/m.exec(phase2Replay) || [])[1]);

// Put in a page before it loads: the browser's clock says `seed` ms since
// 1970 until window.hbRealClock() is called, so that the game the page
// starts takes the seed of a replay of that seed.
function fixedClock(seed) {
  const realNow = Date.now;
  let fixed = seed;
  Date.now = () => (fixed === null ? realNow() : fixed);
  window.hbRealClock = () => {
    fixed = null;
  };
}

// A page whose frames come from the test's own clock (fakeFrameClock),
// loaded in `context`, its game running. With `seeded` its game takes the
// replay's seed and no tick has run yet (for playAScoringGame).
async function openPumped(context, url, consoleLog, { seeded = false } = {}) {
  const page = listen(await context.newPage(), consoleLog);
  await page.addInitScript(fakeFrameClock);
  if (seeded) await page.addInitScript(fixedClock, phase2Seed);
  await page.goto(url);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000, polling: 100 });
  if (!seeded) await page.evaluate(() => window.hbPumpFrames(10, 144));
  return page;
}
// Z pressed and let go on a page of the test's own clock.
async function pressZ(page) {
  await page.keyboard.down('z');
  await page.evaluate(() => window.hbPumpFrames(4, 144));
  await page.keyboard.up('z');
  await page.evaluate(() => window.hbPumpFrames(4, 144));
}
// Walks up and down across the road until the lives run out, or until
// `done()` (checked before each crossing) says so.
async function walkTheRoad(page, done) {
  for (let k = 0; k < 60 && !(await done()); k += 1) {
    const key = k % 2 === 0 ? 'ArrowUp' : 'ArrowDown';
    await page.keyboard.down(key);
    await page.evaluate(() => window.hbPumpFrames(400, 144));
    await page.keyboard.up(key);
  }
}

// A game that scores (one of no points makes no record), in a page opened
// `seeded`: the replay's input played live, tick for tick (its keys held
// for each line's ticks), which takes the first phase's items as the
// replay does; then up and down the road until the lives run out, or
// until `done()` says so.
async function playAScoringGame(page, done) {
  const keyOf = { U: 'ArrowUp', D: 'ArrowDown', L: 'ArrowLeft', R: 'ArrowRight', B: 'z' };
  const held = new Set();
  let tick = (await status(page)).tick;
  for (const [, ticks, keys] of phase2Replay.matchAll(/^(\d+) (\S+)$/gm)) {
    const want = new Set(keys === '-' ? [] : [...keys].map((c) => keyOf[c]));
    for (const key of [...held].filter((k) => !want.has(k))) {
      await page.keyboard.up(key);
      held.delete(key);
    }
    for (const key of [...want].filter((k) => !held.has(k))) {
      await page.keyboard.down(key);
      held.add(key);
    }
    tick += Number(ticks);
    await page.evaluate((until) => {
      while (window.highwayStatus().tick < until) window.hbPumpFrames(1, 144);
    }, tick);
  }
  for (const key of held) await page.keyboard.up(key);
  await page.evaluate(() => window.hbRealClock());
  await walkTheRoad(page, done);
}

async function keepsRecords(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const base = servers.main.base;
  const open = () => openPumped(context, `${base}/index.html`, consoleLog);
  let page = await openPumped(context, `${base}/index.html`, consoleLog, { seeded: true });
  const bestBefore = await canvasLook(page, cards.best);
  check('with no records the page lists none', (await page.evaluate(() => window.highwayRecords().list.length)) === 0 && (await page.locator('#records a').count()) === 0);
  await playAScoringGame(page, async () => (await page.evaluate(() => window.highwayRecords().list.length)) > 0);
  const records = await page.evaluate(() => window.highwayRecords());
  const first = records.list[0];
  let downloads = await offeredDownloads(page);
  const replayText = (first && (downloads.find((d) => d.name === first.replay) || {}).text) || '';
  check(
    'a game that ends enters the records with its replay',
    records.list.length === 1 && /^highway-replay 1\nseed \d+\ncheat off\n/.test(replayText) && /^# highway-borvale records 1\n 1\. /.test(records.table),
    JSON.stringify({ count: records.list.length, table: records.table }),
  );
  check(
    'the records are shown with their replay and the table to download',
    downloads.length === 2 && downloads.some((d) => d.name === 'records.txt' && d.text === records.table),
    JSON.stringify(downloads.map((d) => d.name)),
  );
  const notice = await cardShown(page, cards.record);
  check('a record is told over the picture, as on the desktop', notice.shown, JSON.stringify(notice));
  await page.locator('#screen').screenshot({ path: path.join(outDir, 'record-notice.png') });

  // Past the notice, Z goes from the game's end to the title: the best is there.
  await page.evaluate(() => window.hbPumpFrames(1000, 144));
  await pressZ(page);
  await page.evaluate(() => window.hbPumpFrames(10, 144));
  const onTitle = (await traceState(page)).state.tela === 1;
  const bestAfter = await canvasLook(page, cards.best);
  check('after a record the best score shows on the title', onTitle && bestAfter.lit > bestBefore.lit + 40, JSON.stringify({ onTitle, bestBefore, bestAfter }));
  await page.locator('#screen').screenshot({ path: path.join(outDir, 'title-best.png') });
  await page.close();

  // An older page's records: handed over at the next start, the key gone.
  // The same game with an older time, and an entry that is no record.
  const oldKey = 'highway-borvale-records';
  const oldEntry = first
    ? { score: first.score, phase: first.phase, cheat: false, when: '2025-01-02 03:04:05', file: `20250102-030405-${first.score}.replay`, replay: replayText }
    : null;
  const handOver = async () => {
    const before = await open();
    await before.evaluate(([key, entry]) => localStorage.setItem(key, JSON.stringify([entry, { score: 'many' }])), [oldKey, oldEntry]);
    await before.close();
    return open();
  };
  page = await handOver();
  const migrated = await page.evaluate((key) => ({ records: window.highwayRecords(), old: localStorage.getItem(key) }), oldKey);
  const old = migrated.records.list.find((r) => r.when === '2025-01-02 03:04:05');
  downloads = await offeredDownloads(page);
  check(
    "an older page's record is handed over to the table, with its time and replay, and the old key is removed",
    migrated.old === null && migrated.records.list.length === 2 && old && old.score === first.score &&
      migrated.records.table.includes('2025-01-02 03:04:05') && downloads.some((d) => d.name === old.replay && d.text === replayText),
    JSON.stringify(migrated),
  );
  check('the best score shows on the title of a page loaded again', (await canvasLook(page, cards.best)).lit > bestBefore.lit + 40);
  await page.close();
  // Handed over again (a migration cut short): nothing comes twice.
  page = await handOver();
  const again = await page.evaluate((key) => ({ records: window.highwayRecords(), old: localStorage.getItem(key) }), oldKey);
  check('handing the same old records over again adds nothing', again.old === null && again.records.list.length === 2 && again.records.table === migrated.records.table, JSON.stringify(again));

  // The table and the replays as the page offers them, for the desktop
  // program's --verify (scripts/test-web.sh runs it on this folder).
  downloads = await offeredDownloads(page);
  fs.mkdirSync(path.join(outDir, 'web-records'), { recursive: true });
  for (const d of downloads) fs.writeFileSync(path.join(outDir, 'web-records', d.name), d.text);
  await page.close();
  await context.close();
}

// A record the browser's storage will not keep is said on the page, below
// the picture, with the reason: the storage full (the test fills it to
// the browser's own quota, so that the game's write meets a real
// QuotaExceededError) once a game that ends is not kept, and the storage
// turned off (a profile that blocks sites' data, where the browser
// answers with a SecurityError) from the start, and still after a game.
// The game plays on, and the page shows no record kept.
async function tellsARecordNotKept(browser, servers, consoleLog) {
  const url = `${servers.main.base}/index.html`;
  const fill = () => {
    let size = 1 << 22;
    for (let k = 0; size >= 1; ) {
      try {
        localStorage.setItem(`filler-${k}`, 'x'.repeat(size));
        k += 1;
      } catch (e) {
        if (e.name !== 'QuotaExceededError') return e.name;
        size >>= 1;
      }
    }
    return 'full';
  };
  const cases = [
    {
      name: 'the storage full',
      words: /^Recorde não guardado: o espaço do navegador para este site está cheio\.$/,
      fromTheStart: false,
      open: async () => {
        const context = await browser.newContext(desktopView);
        const page = await openPumped(context, url, consoleLog, { seeded: true });
        const filled = await page.evaluate(fill);
        return { context, page, ready: filled === 'full', detail: filled };
      },
    },
    {
      name: 'the storage turned off',
      words: /^Os recordes e a escolha do som não serão guardados: o navegador não deixa este site guardar dados \(armazenamento desativado ou bloqueado\)\.$/,
      fromTheStart: true,
      open: async () => {
        const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-chromium-'));
        fs.mkdirSync(path.join(userDataDir, 'Default'));
        fs.writeFileSync(
          path.join(userDataDir, 'Default', 'Preferences'),
          JSON.stringify({ profile: { default_content_setting_values: { cookies: 2 } } }),
        );
        const context = await chromium.launchPersistentContext(userDataDir, {
          executablePath: chromiumOnPath(),
          headless: true,
          args: chromiumArgs(),
          ...desktopView,
        });
        const page = await openPumped(context, url, consoleLog, { seeded: true });
        const refused = await page.evaluate(() => {
          try {
            localStorage.setItem('probe', '1');
            return 'kept';
          } catch (e) {
            return e.name;
          }
        });
        return { context, page, ready: refused === 'SecurityError', detail: refused, userDataDir };
      },
    },
  ];
  for (const c of cases) {
    const { context, page, ready, detail, userDataDir } = await c.open();
    if (check(`with ${c.name} the test has the browser refuse the page's writes`, ready, detail)) {
      const note = page.locator('#storage');
      const before = { shown: await note.isVisible(), said: await note.textContent() };
      check(
        `with ${c.name} the page says ${c.fromTheStart ? 'from the start that no record will be kept, and why' : 'nothing before a game ends'}`,
        before.shown === c.fromTheStart && (!c.fromTheStart || c.words.test(before.said)),
        JSON.stringify(before),
      );
      // Until "FIM DO JOGO": the record is refused then.
      const over = async () => (await traceState(page)).draws.some((d) => d[0] === 'texto' && d[3] === 'FIM DO JOGO');
      await playAScoringGame(page, async () => (await traceState(page)).state.vidas === 0);
      for (let k = 0; k < 20 && !(await over()); k += 1) await page.evaluate(() => window.hbPumpFrames(50, 144));
      await page.evaluate(() => window.hbPumpFrames(10, 144));
      const said = await note.textContent();
      const records = await page.evaluate(() => window.highwayRecords().list.length);
      const { pontos } = (await traceState(page)).state;
      check(
        `with ${c.name} a game that ends says on the page that its record was not kept, and why`,
        pontos > 0 && (await note.isVisible()) && c.words.test(said) && records === 0,
        JSON.stringify({ pontos, said, records }),
      );
      await page.screenshot({ path: path.join(outDir, `record-not-kept-${c.name.split(' ').pop()}.png`) });
      await pressZ(page);
      check(`with ${c.name} the game plays on`, (await status(page)).running);
    }
    await context.close();
    if (userDataDir) fs.rmSync(userDataDir, { recursive: true, force: true });
  }
}

// A click or a tap on the picture does what Z does on the title and on
// "FIM DO JOGO", and nothing in play: a click on the title starts a game,
// one in play leaves it be, one on "FIM DO JOGO" goes back to the title and
// the next starts again. The click's Z is let go once a tick has seen it.
// The frames come from the test's own clock, so the lives run out quickly.
async function startsWithAClick(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = listen(await context.newPage(), consoleLog);
  await page.addInitScript(fakeFrameClock);
  await page.goto(`${servers.main.base}/index.html`);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000, polling: 100 });
  const pump = (n) => page.evaluate((count) => window.hbPumpFrames(count, 144), n);
  // A click; the states held just after it, before any tick ran.
  const click = async () => {
    await page.locator('#screen').click();
    const held = (await status(page)).held;
    await pump(4);
    return held;
  };
  const zHeld = (held) => (held & 16) !== 0;
  await pump(10);
  check('before the click the title shows', (await traceState(page)).state.tela === 1);
  // Paused on the title, a click holds no Z that would start a game later.
  await page.keyboard.press('p');
  const heldPaused = await click();
  await page.keyboard.press('p');
  await pump(10);
  check('a click while the title is paused does nothing', !zHeld(heldPaused) && (await traceState(page)).state.tela === 1, String(heldPaused));
  const heldOnTitle = await click();
  const started = await traceState(page);
  check('a click on the title starts a game: it holds Z', zHeld(heldOnTitle) && started.state.tela === 2 && started.state.fase === 1, JSON.stringify(started.state));
  check("the click's Z is let go once a tick has seen it", !zHeld((await status(page)).held));
  const lives = started.state.vidas;
  await pump(200);
  const heldInPlay = await click();
  await pump(20);
  const inPlay = await traceState(page);
  check('a click in play does nothing: no Z, the game goes on with its lives', !zHeld(heldInPlay) && inPlay.state.tela === 2 && inPlay.state.vidas === lives, JSON.stringify(inPlay.state));
  // Up and down across the road until the lives run out.
  const over = () => page.evaluate(() => window.highwayRecords().list.length > 0);
  for (let k = 0; k < 60 && !(await over()); k += 1) {
    const key = k % 2 === 0 ? 'ArrowUp' : 'ArrowDown';
    await page.keyboard.down(key);
    await pump(400);
    await page.keyboard.up(key);
  }
  await pump(20);
  const ended = await traceState(page);
  check('the lives run out: "FIM DO JOGO" shows', ended.state.tela === 2 && ended.state.vidas === 0 && ended.draws.some((d) => d[0] === 'texto' && d[3] === 'FIM DO JOGO'), JSON.stringify(ended.state));
  const heldOver = await click();
  check('a click on "FIM DO JOGO" goes to the title, as Z does', zHeld(heldOver) && (await traceState(page)).state.tela === 1);
  await pump(10);
  // The title reads Z at every tick: the click's Z was let go.
  check('on the title the game sees Z let go', (await traceState(page)).state.botaoanterior === false);
  await click();
  check('and a click on the title starts the next game', (await traceState(page)).state.tela === 2 && (await traceState(page)).state.vidas > 0);
  await page.close();
  await context.close();
}

// M mutes the sound and M again lets it sound, with the sign over the
// picture; the button beside full screen shows and turns over the same
// choice, which outlives a reload: a page muted so starts its games
// without a sound. The first game's frames come from the test's own clock,
// so that it loses its lives quickly; the sound runs in the browser's time.
async function mutesTheSound(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const url = `${servers.main.base}/index.html`;
  let page = listen(await context.newPage(), consoleLog);
  await page.addInitScript(fakeFrameClock);
  await page.goto(url);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000, polling: 100 });
  const pump = (n) => page.evaluate((count) => window.hbPumpFrames(count, 144), n);
  const button = async () => ({
    text: await page.locator('#mute').textContent(),
    pressed: await page.locator('#mute').getAttribute('aria-pressed'),
    muted: await page.evaluate(() => window.highwayMuted()),
    enabled: await page.locator('#mute').isEnabled(),
  });
  const voices = () => page.evaluate(() => window.highwaySound().voices);
  // Up and down across the road until a life is lost (a crash sounds);
  // whether one was.
  const loseALife = async () => {
    const lives = (await traceState(page)).state.vidas;
    for (let k = 0; k < 40 && (await traceState(page)).state.vidas >= lives; k += 1) {
      const key = k % 2 === 0 ? 'ArrowUp' : 'ArrowDown';
      await page.keyboard.down(key);
      await pump(200);
      await page.keyboard.up(key);
    }
    return (await traceState(page)).state.vidas < lives;
  };

  await pump(10);
  const unmuted = await button();
  check('the mute button beside full screen says "Som: ligado", not pressed', unmuted.text === 'Som: ligado' && unmuted.pressed === 'false' && !unmuted.muted && unmuted.enabled, JSON.stringify(unmuted));
  await page.keyboard.down('z');
  await pump(4);
  await page.keyboard.up('z');
  await page.waitForFunction(() => window.highwaySound().state === 'running', null, { timeout: 30000 }).catch(() => {});
  const heard0 = await voices();
  const hit0 = await loseALife();
  const heard1 = await voices();
  check('with the sound on the game starts voices as it plays', hit0 && heard1 > heard0, JSON.stringify({ heard0, heard1, hit0 }));

  await page.keyboard.press('m');
  const heardAtMute = await voices();
  await pump(3);
  const sign = await cardShown(page, cards.muteSign);
  const muted = await button();
  check('M mutes: the sign shows over the picture', sign.shown, JSON.stringify(sign));
  check('the button follows M: "Som: desligado", pressed', muted.text === 'Som: desligado' && muted.pressed === 'true' && muted.muted, JSON.stringify(muted));
  await page.locator('#screen').screenshot({ path: path.join(outDir, 'mute-sign.png') });
  const hit1 = await loseALife();
  const heard2 = await voices();
  check('muted, the game starts no voice while it plays on (a crash included)', hit1 && heard2 === heardAtMute, JSON.stringify({ heardAtMute, heard2, hit1 }));

  // The choice outlives a reload: the new page's game starts in silence.
  // From here the frames come in the browser's own time.
  const startGame = async () => {
    await waitForTrace(page, (t) => t.state.tela === 1);
    await page.keyboard.down('z');
    await waitForTrace(page, (t) => t.state.tela === 2);
    await page.keyboard.up('z');
    await page.waitForFunction(() => window.highwaySound().state === 'running', null, { timeout: 30000 }).catch(() => {});
  };
  await page.close();
  page = await openGame(context, url, consoleLog);
  const reloaded = await button();
  check('after a reload the sound is still muted, and the button says so', reloaded.text === 'Som: desligado' && reloaded.pressed === 'true' && reloaded.muted, JSON.stringify(reloaded));
  await startGame();
  await waitFrames(page, 30);
  check('a game started muted starts no voice (not even its opening sound)', (await voices()) === 0, JSON.stringify(await page.evaluate(() => window.highwaySound())));

  // The button turns the same choice over, with the sign, and M follows it.
  await page.locator('#mute').click();
  await waitFrames(page, 3);
  const clicked = await button();
  const signOn = await cardShown(page, cards.muteSign);
  check('the button lets the sound on again, with the sign', clicked.text === 'Som: ligado' && clicked.pressed === 'false' && !clicked.muted && signOn.shown, JSON.stringify({ clicked, signOn }));
  check('the button gives the keys back to the game', await page.evaluate(() => document.activeElement !== document.getElementById('mute')));
  await page.locator('#mute').click();
  await page.keyboard.press('m');
  check('M turns over the choice the button made', !(await button()).muted);
  await page.close();
  page = await openGame(context, url, consoleLog);
  check('after a reload the sound is on, as left', !(await button()).muted && (await button()).text === 'Som: ligado');
  await context.close();
}

async function playWithCheat(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = await openGame(context, `${servers.main.base}/cheat/index.html`, consoleLog);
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
  await context.close();
}

async function compareReplay(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
  const replayText = fs.readFileSync(options.replay, 'utf8');
  const desktop = fs.readFileSync(options['desktop-trace'], 'utf8').split('\n');
  if (desktop.length && desktop[desktop.length - 1] === '') desktop.pop();
  // Paused, the live game leaves the canvas to the replay's last frame,
  // once it has drawn its pause card (that frame would cover the replay's).
  await waitForTrace(page, (t) => t.state.tela === 1);
  await page.keyboard.press('p');
  await waitFrames(page, 5);
  const web = await page.evaluate((text) => window.highwayRunReplay(text, true), replayText);
  fs.writeFileSync(path.join(outDir, 'web-replay.jsonl'), web.map((l) => `${l}\n`).join(''));
  // The day's challenge seed is the one C++ function of the date the
  // server and the desktop use (their tests hold the same values).
  const seeds = await page.evaluate(() => [window.highwayDailySeed(2027, 1, 4), window.highwayDailySeed(2027, 2, 29)]);
  check("the day's seed in the page is the server's", seeds[0] === 0xf4c93cf7 && seeds[1] === 0, JSON.stringify(seeds));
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
  const canvasPixels = await canvasBytes(page);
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
  await context.close();
}

// Links in the page's own format (raw DEFLATE in base64url without
// padding), written with node's zlib: another encoder than the game's.
const codeFor = (text) => zlib.deflateRawSync(Buffer.from(text, 'utf8'), { level: 9 }).toString('base64url');
const linesOf = (file) => {
  const lines = fs.readFileSync(file, 'utf8').split('\n');
  if (lines.length && lines[lines.length - 1] === '') lines.pop();
  return lines;
};

// A run shared as a link: opened, the page plays it in the picture tick
// for tick as the desktop's trace of the same replay has it, and says the
// score and phase the replay reaches, verified by replay; Right, Left and
// P change its pace and hold it, as --watch does; it plays to its end, then
// offers to watch again or to play, and "Jogar" starts the player's own
// game without the link. The desktop's --share link plays to the end of
// its record's game. Damaged, oversized and empty links are refused with
// a plain message, and the game starts as ever.
async function watchesASharedRun(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const base = servers.main.base;
  const replayText = fs.readFileSync(options.replay, 'utf8');
  const desktop = linesOf(options['desktop-trace']);
  const last = JSON.parse(desktop[desktop.length - 1]);
  const shared = () => page.evaluate(() => ({ text: document.getElementById('shared').textContent, shown: !document.getElementById('shared').hidden }));
  // Trace lines of the watched run, each against the desktop's line of
  // its tick.
  const sameAsDesktop = async (lines, times) => {
    const seen = [];
    for (let k = 0; k < times; k += 1) {
      await waitFrames(page, 7);
      const line = await page.evaluate(() => window.highwayTraceLine());
      if (!line) continue;
      const tick = JSON.parse(line).tick;
      seen.push({ tick, same: line === lines[tick] });
    }
    return seen;
  };
  let page = await openGame(context, `${base}/index.html#watch=${codeFor(replayText)}`, consoleLog);
  const opened = await status(page);
  const told = await shared();
  const result = await page.evaluate(() => window.highwayShared);
  check(
    'a shared link plays its run in the picture, watched as --watch does',
    opened.watching && opened.running && result.ok && (await page.locator('#controls .watch-keys').isVisible()),
    JSON.stringify({ opened, result }),
  );
  check(
    "the page says the score and phase the link's replay reaches (as the desktop's trace ends), verified by replay, and that a link of the older form (no check value) is unchecked",
    told.shown && told.text.includes(`${last.state.pontos} pontos, fase ${last.state.fase}`) && /verificado pelo replay/.test(told.text) &&
      !result.checked && /link sem verificação/.test(told.text) &&
      result.score === last.state.pontos && result.phase === last.state.fase && result.ticks === desktop.length - 1 && !result.cheatFile,
    JSON.stringify({ told, result, last: last.state.pontos }),
  );
  const ticks = await sameAsDesktop(desktop, 6);
  check('the watched run goes tick for tick as the desktop trace of its replay', ticks.length >= 4 && ticks.every((t) => t.same), JSON.stringify(ticks));

  // Right faster, Left slower, P holds and lets go.
  const rates = [];
  for (const key of ['ArrowRight', 'ArrowRight', 'ArrowRight', 'ArrowLeft', 'ArrowLeft', 'ArrowLeft']) {
    await page.keyboard.press(key);
    rates.push((await status(page)).rate);
  }
  check('Right speeds the watched run up (4x, 16x) and Left slows it down again', JSON.stringify(rates) === '[4,16,16,4,1,1]', JSON.stringify(rates));
  await page.keyboard.press('p');
  const held = await status(page);
  await waitFrames(page, 10);
  const stillHeld = await status(page);
  await page.keyboard.press('p');
  await waitFrames(page, 10);
  const going = await status(page);
  check('P holds the watched run and P again lets it go on', held.playbackHeld && stillHeld.tick === held.tick && !going.playbackHeld && going.tick > held.tick, JSON.stringify([held, stillHeld, going]));

  // At 16x to its end: the last tick is the desktop's last line.
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  await page.waitForFunction(() => !window.highwayStatus().running, null, { timeout: 60000 });
  check(
    'the watched run plays to the end of its replay, to the same last tick as the desktop',
    (await page.evaluate(() => window.highwayTraceLine())) === desktop[desktop.length - 1],
  );
  check('at its end the page offers to watch it again or to play', (await page.locator('#watch-again').isVisible()) && (await page.locator('#again').textContent()) === 'Jogar');
  await page.screenshot({ path: path.join(outDir, 'shared-run-end.png') });
  await page.locator('#watch-again').click();
  await waitFrames(page, 5);
  const again = await status(page);
  check('"Assistir de novo" watches it again from its start', again.watching && again.running && again.tick < 200, JSON.stringify(again));
  await page.keyboard.press('Escape');
  await waitFrames(page, 3);
  check('Esc stops the watched run', !(await status(page)).running && (await page.locator('#watch-again').isVisible()));
  await page.locator('#again').click();
  await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 5);
  const live = await status(page);
  check('"Jogar" starts the player\'s own game, and the address loses the link', live.running && !live.watching && (await page.evaluate(() => window.location.hash)) === '' && !(await shared()).shown, JSON.stringify(live));
  await page.keyboard.down('z');
  await waitForTrace(page, (t) => t.state.tela === 2);
  await page.keyboard.up('z');
  check('in it Z starts a game', (await traceState(page)).state.tela === 2);
  await page.close();

  // The desktop's own --share link, opened at this page's address.
  if (options['share-link'] && options['share-trace']) {
    const link = fs.readFileSync(options['share-link'], 'utf8').trim();
    const recordTrace = linesOf(options['share-trace']);
    const end = JSON.parse(recordTrace[recordTrace.length - 1]);
    page = await openGame(context, `${base}/index.html${link.slice(link.indexOf('#'))}`, consoleLog);
    const fromDesktop = await page.evaluate(() => window.highwayShared);
    const text = (await shared()).text;
    check(
      "the desktop's --share link opens in the page: the record's game, its score and phase as the desktop's trace ends",
      fromDesktop.ok && fromDesktop.gameEnded && fromDesktop.score === end.state.pontos && fromDesktop.phase === end.state.fase &&
        text.includes(`${end.state.pontos} pontos, fase ${end.state.fase}`) && !/não termina/.test(text),
      JSON.stringify({ fromDesktop, text, end: end.state }),
    );
    const recordTicks = await sameAsDesktop(recordTrace, 4);
    check("the desktop's shared run goes tick for tick as the desktop's trace", recordTicks.length >= 3 && recordTicks.every((t) => t.same), JSON.stringify(recordTicks));
    await page.close();
  } else {
    check("the desktop's --share link opens in the page (give --share-link and --share-trace)", false);
  }

  // A replay that says it was played slowed and with the cheat file: the
  // page marks the run as assisted and as played with Cheat.dat.
  {
    const lines = replayText.split('\n');
    const marked = [lines[0], lines[1], 'cheat on', 'speed 60', ...lines.slice(2).filter((l) => !/^\s*cheat\b/.test(l))].join('\n');
    page = await openGame(context, `${base}/index.html#watch=${codeFor(marked)}`, consoleLog);
    const markedResult = await page.evaluate(() => window.highwayShared);
    const text = (await shared()).text;
    check(
      'a shared run that says "speed 60" and "cheat on" is marked as assisted and as played with Cheat.dat',
      markedResult.ok && markedResult.speed === 60 && markedResult.cheatFile && /assistido: jogado a 60 %/.test(text) && /Cheat\.dat/.test(text),
      JSON.stringify({ markedResult, text }),
    );
    await page.close();
  }

  // Links refused, each with its reason; the game starts as ever.
  const big = `highway-replay 1\nseed 1\n${'1 U\n1 D\n'.repeat(9000)}`;
  const good = codeFor(replayText);
  for (const [name, code, says] of [
    ['cut short', good.slice(0, -6), /danificado/],
    ['with a letter outside base64url', `${good.slice(0, 30)}*${good.slice(31)}`, /danificado/],
    ['with nothing after "#watch="', '', /danificado/],
    [`of a replay over 64 KB (${big.length} bytes)`, codeFor(big), /longo demais/],
    ['that holds no replay', codeFor('<script>alert(1)</script>\n'), /não contém um replay/],
  ]) {
    page = await openGame(context, `${base}/index.html#watch=${code}`, consoleLog);
    await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 3);
    const refused = await status(page);
    const said = (await page.locator('#message').isVisible()) ? await page.locator('#message').textContent() : '';
    check(
      `a link ${name} is refused with a plain message, and the game starts on its title`,
      says.test(said) && refused.running && !refused.watching && !(await shared()).shown && (await page.evaluate(() => window.highwayShared.ok)) === false,
      JSON.stringify({ said, refused }),
    );
    await page.close();
  }
  await context.close();
}

// The check of a long link runs in slices between the page's frames: a
// replay that holds Z for millions of intervals (games start and end again
// and again, and Z held keeps the run from settling: every interval is a
// tick the check plays)
// shows "Verificando o replay… N %" growing while the page's animation
// frames keep coming, and the player leaves it with Esc or "Cancelar" for
// the title of a game of their own; a check started over a game in play
// lets that game go on ticking, and Esc then leaves the check, not the
// game. A check left to its end watches the run. The slice is set to a
// fixed number of intervals, so that the check takes as many frames
// whatever the machine's speed.
async function checksALinkInSlices(browser, servers, consoleLog) {
  const base = servers.main.base;
  const slice = 20000;
  const longLink = `#watch=${codeFor('highway-replay 1\nseed 1\n5000000 B\n')}`;
  const context = await browser.newContext(desktopView);
  await context.addInitScript((n) => {
    window.highwayCheckSlice = n;
    window.framesSeen = 0;
    const count = () => {
      window.framesSeen += 1;
      requestAnimationFrame(count);
    };
    requestAnimationFrame(count);
  }, slice);
  const checkLine = (page) =>
    page.evaluate(() => {
      const box = document.getElementById('checking');
      const said = /Verificando o replay… (\d+) %/.exec(document.getElementById('checking-text').textContent);
      return { shown: !box.hidden, part: said ? Number(said[1]) : -1, frames: window.framesSeen };
    });
  const midway = (page) =>
    page.waitForFunction(() => !document.getElementById('checking').hidden && /… [1-9]\d* %/.test(document.getElementById('checking-text').textContent), null, {
      timeout: 60000,
    });
  // Progress seen twice, ten frames apart, with the check still running.
  const progresses = async (page, what) => {
    await midway(page);
    const before = await checkLine(page);
    await waitFrames(page, 10);
    const after = await checkLine(page);
    check(
      `${what}: the check of a long link shows its progress, growing, while the page's frames keep coming`,
      before.shown && after.shown && before.part >= 1 && after.part > before.part && after.part <= 99 && after.frames >= before.frames + 10,
      JSON.stringify({ before, after }),
    );
  };
  for (const [how, leave] of [
    ['Esc', (page) => page.keyboard.press('Escape')],
    ['"Cancelar"', (page) => page.locator('#check-cancel').click()],
  ]) {
    const page = listen(await context.newPage(), consoleLog);
    await page.goto(`${base}/index.html${longLink}`);
    await progresses(page, `opened, left with ${how}`);
    await leave(page);
    await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
    await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 3);
    const left = await status(page);
    check(
      `${how} leaves the check of a link: the player's own game starts on its title, and the address loses the link`,
      left.running && !left.watching && (await page.locator('#checking').isHidden()) && (await page.evaluate(() => window.location.hash)) === '',
      JSON.stringify(left),
    );
    await page.close();
  }

  // Over a game in play: it goes on ticking while the check runs, and Esc
  // leaves the check alone.
  {
    const page = await openGame(context, `${base}/index.html`, consoleLog);
    await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 3);
    await page.evaluate((link) => {
      window.location.hash = link;
    }, longLink);
    await progresses(page, 'over a game');
    const t0 = (await status(page)).tick;
    await waitFrames(page, 10);
    const t1 = (await status(page)).tick;
    check('the game in play goes on ticking while a link is checked', t1 > t0 && (await checkLine(page)).shown, JSON.stringify({ t0, t1 }));
    await page.keyboard.press('Escape');
    await waitFrames(page, 3);
    const after = await status(page);
    check(
      'Esc over a game in play leaves the check of a link, and the game goes on',
      after.running && !after.watching && after.tick > t1 && (await page.locator('#checking').isHidden()),
      JSON.stringify(after),
    );
    await page.close();
  }

  // Left to its end, the check watches the run it found.
  {
    const page = listen(await context.newPage(), consoleLog);
    await page.goto(`${base}/index.html#watch=${codeFor('highway-replay 1\nseed 1\n300000 B\n')}`);
    await midway(page);
    await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
    const result = await page.evaluate(() => window.highwayShared);
    const watching = await status(page);
    check(
      'a check left to its end watches the run, with what it reaches',
      result.ok && result.ticks === 300000 && watching.watching && watching.running && (await page.locator('#checking').isHidden()),
      JSON.stringify({ result, watching }),
    );
    await page.close();
  }
  await context.close();
}

// Whole device pixels at several pixel ratios and sizes: each picture
// pixel k x k device pixels, k the largest whole number that fits.
async function scalesByWholePixels(browser, servers, consoleLog) {
  for (const [width, height, ratio] of [
    [1000, 700, 1.5],
    [1700, 1300, 1],
    [1280, 800, 2],
    [1100, 900, 1.25],
  ]) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio });
    const page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
    const fit = await canvasFit(page);
    check(`at ${width} x ${height} and ${ratio} device pixels a pixel the picture is ${fit.k} x 800 x 600 device pixels, centred`, fitsWhole(fit), JSON.stringify(fit));
    if (ratio === 1 && fit.k === 2) {
      // What reaches the screen is the canvas's own pixels, each a sharp
      // 2 x 2 square (paused, so that the picture holds still).
      await page.keyboard.press('p');
      await waitFrames(page, 10);
      const box = await page.locator('#screen').boundingBox();
      const own = await canvasBytes(page);
      const shot = readPng(await page.screenshot({ clip: box }));
      let differing = 0;
      for (let y = 0; y < shot.height; y += 1) {
        for (let x = 0; x < shot.width; x += 1) {
          const at = (y * shot.width + x) * shot.channels;
          const from = ((y >> 1) * 800 + (x >> 1)) * 4;
          if (shot.pixels[at] !== own[from] || shot.pixels[at + 1] !== own[from + 1] || shot.pixels[at + 2] !== own[from + 2]) differing += 1;
        }
      }
      check(
        'at twice the size the screen shows each of the canvas\'s pixels as a sharp 2 x 2 square',
        shot.width === 1600 && shot.height === 1200 && differing === 0,
        JSON.stringify({ width: shot.width, height: shot.height, differing }),
      );
    }
    await context.close();
  }
}

// In a frame of another page that has the focus: the title is drawn, with
// the prompt over it, and no tick runs; a click gives the frame the focus
// and the game goes on, its keys staying in the frame.
async function waitsForTheFocusInAFrame(browser, servers, consoleLog) {
  const context = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = listen(await context.newPage(), consoleLog);
  await page.goto(`${servers.main.base}/frame.html`);
  await page.focus('#field');
  const frame = page.frame({ url: /index\.html$/ });
  await frame.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  await page.focus('#field');
  await waitFrames(frame, 10);
  const waiting = await status(frame);
  const pixels = await frame.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const colours = new Set();
    let lit = 0;
    for (let i = 0; i < data.length; i += 4) {
      colours.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      if (data[i] + data[i + 1] + data[i + 2] > 30) lit += 1;
    }
    return { colours: colours.size, litShare: lit / (data.length / 4), focused: document.hasFocus() };
  });
  check('in an unfocused frame the game does not run', !waiting.active && waiting.tick === 0 && !pixels.focused, JSON.stringify(waiting));
  check('in an unfocused frame the canvas holds the title', pixels.colours > 20 && pixels.litShare > 0.05, JSON.stringify(pixels));
  const promptText = await frame.locator('#prompt').textContent();
  check('in an unfocused frame the page asks for a click', (await frame.locator('#prompt').isVisible()) && /clique para jogar/.test(promptText), promptText);
  const shot = path.join(outDir, 'frame-unfocused.png');
  await page.screenshot({ path: shot });
  const seen = looksAt(readPng(fs.readFileSync(shot)), await frame.locator('#screen').boundingBox());
  check('the title is seen through the prompt', seen.colours > 20 && seen.litShare > 0.05, JSON.stringify(seen));

  await page.evaluate(() => {
    window.hbParentKeys = 0;
    window.addEventListener('keydown', () => {
      window.hbParentKeys += 1;
    });
  });
  await frame.locator('#activate').click();
  await frame.waitForFunction(() => window.highwayStatus().active && window.highwayStatus().tick > 5, null, { timeout: 30000 });
  check('a click gives the frame the focus: the prompt goes and the game runs', !(await frame.locator('#prompt').isVisible()));
  await waitForTrace(frame, (t) => t.state.tela === 1);
  await page.keyboard.down('z');
  await waitForTrace(frame, (t) => t.state.tela === 2);
  await page.keyboard.up('z');
  for (const key of ['ArrowDown', 'ArrowDown', 'ArrowUp', 'p', 'p']) await page.keyboard.press(key);
  const parent = await page.evaluate(() => ({ keys: window.hbParentKeys, scrollY: window.scrollY }));
  check('the keys go to the game in the frame, not to the page around it (it does not scroll)', parent.keys === 0 && parent.scrollY === 0 && (await traceState(frame)).state.tela === 2, JSON.stringify(parent));

  // The frame losing the focus: the game stops where it is, its picture
  // stays, the prompt comes back.
  await page.focus('#field');
  await waitFrames(frame, 5);
  const stopped = await status(frame);
  await waitFrames(frame, 10);
  check('the frame losing the focus stops the game and shows the prompt again', !stopped.active && (await status(frame)).tick === stopped.tick && (await frame.locator('#prompt').isVisible()));
  await context.close();
}

// A host that answers every path with the page (single-page hosting): its
// answer for Cheat.dat is the page, not the file, and the cheat stays off.
async function ignoresAPageServedForTheCheat(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = await openGame(context, `${servers.spa.base}/index.html`, consoleLog);
  const served = await page.evaluate(async () => {
    const reply = await fetch('Cheat.dat', { cache: 'no-store' });
    return { status: reply.status, type: reply.headers.get('Content-Type') };
  });
  check('the single-page host answers Cheat.dat with the page', served.status === 200 && /html/.test(served.type), JSON.stringify(served));
  await waitForTrace(page, (t) => t.state.tela === 1);
  check('a page served for Cheat.dat leaves the cheat off', (await status(page)).cheat === false && (await traceState(page)).state.trapaca === false);
  await context.close();
}

// Strict hosts. Under a Content-Security-Policy that allows only the
// page's own scripts and styles (and the WebAssembly), the page is styled
// and plays, and the browser reports no violation: no inline script, no
// inline style. In a frame sandboxed without allow-same-origin the
// WebAssembly cannot be fetched, and the page says so in plain words.
async function playsUnderAStrictPolicy(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  await context.addInitScript(() => {
    window.hbViolations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.hbViolations.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  // The policy forbids the test's own string-made functions too: these
  // waits read the page with functions of their own.
  const waitForScreen = (page, tela) =>
    page.waitForFunction((t) => {
      const line = window.highwayTraceLine();
      return !!line && JSON.parse(line).state.tela === t;
    }, tela, { polling: 'raf', timeout: 60000 });
  for (const visit of ['the first visit', 'a later visit']) {
    const page = await openGame(context, `${servers.main.base}/strict/index.html`, consoleLog);
    const policy = await page.evaluate(async () => (await fetch('index.html', { cache: 'no-store' })).headers.get('Content-Security-Policy'));
    const look = await page.evaluate(() => ({
      app: getComputedStyle(document.getElementById('app')).position,
      rendering: getComputedStyle(document.getElementById('screen')).imageRendering,
      bar: getComputedStyle(document.getElementById('bar')).display,
      inlineStyles: document.querySelectorAll('style, [style]:not(#screen)').length,
      inlineScripts: [...document.scripts].filter((s) => !s.src).length,
      handlers: [...document.querySelectorAll('*')].filter((e) => [...e.attributes].some((a) => /^on/.test(a.name))).length,
    }));
    check(`under a strict policy (${visit}) the page is styled from its own file`, policy === strictPolicy && look.app === 'fixed' && look.rendering === 'pixelated' && look.bar === 'flex', JSON.stringify({ policy, look }));
    check(`the page has no inline script, style or handler (${visit})`, look.inlineStyles === 0 && look.inlineScripts === 0 && look.handlers === 0, JSON.stringify(look));
    await waitForScreen(page, 1);
    await page.keyboard.down('z');
    await waitForScreen(page, 2);
    await page.keyboard.up('z');
    check(`under a strict policy (${visit}) the game runs: Z starts it`, (await traceState(page)).state.tela === 2);
    check(`under a strict policy (${visit}) the frames come from the clock worker`, (await page.evaluate(() => window.highwayFrames())) === 'worker');
    const violations = await page.evaluate(() => window.hbViolations);
    check(`under a strict policy (${visit}) the browser reports no violation and no error`, violations.length === 0 && page.hbErrors.length === 0, JSON.stringify({ violations, errors: page.hbErrors }));
    await page.close();
  }
  await context.close();

  const sandboxContext = await browser.newContext({ viewport: { width: 1000, height: 800 } });
  const page = listen(await sandboxContext.newPage(), consoleLog);
  await page.goto(`${servers.main.base}/sandbox.html`);
  const frame = page.frame({ url: /index\.html$/ });
  let said = '';
  await frame
    .waitForFunction(() => !document.getElementById('message').hidden, null, { timeout: 30000 })
    .then(async () => {
      said = await frame.locator('#message').textContent();
    })
    .catch(() => {});
  const loadingGone = await frame.evaluate(() => document.getElementById('loading').hidden);
  check(
    'in a frame sandboxed without allow-same-origin the page says plainly that the game cannot load there, and where to open it',
    (await frame.locator('#message').isVisible()) && /não pode rodar neste quadro/.test(said) && /sandbox/.test(said) && said.includes('/index.html') && loadingGone,
    said,
  );
  await page.screenshot({ path: path.join(outDir, 'sandboxed.png') });
  await sandboxContext.close();
}

// While the WebAssembly is on its way the page says so, with a progress bar.
async function showsTheLoading(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = listen(await context.newPage(), consoleLog);
  await page.goto(`${servers.main.base}/slow/index.html`);
  await page.waitForTimeout(300);
  const loading = await page.evaluate(() => ({
    shown: !document.getElementById('loading').hidden,
    text: document.getElementById('loading').textContent,
    bar: !!document.querySelector('#loading progress'),
    ready: window.highwayReady === true,
  }));
  check('while the WebAssembly loads the page shows "Carregando" with a progress bar', loading.shown && /Carregando/.test(loading.text) && loading.bar && !loading.ready, JSON.stringify(loading));
  servers.main.releaseSlow();
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  check('once it has come the game starts and the indicator goes', (await page.locator('#loading').isHidden()) && (await status(page)).running);
  await context.close();
}

// A phone held upright (touch, 390 x 844): the on-screen controls show,
// each a labelled element with its key; the picture stays in view beside
// them; holding Z starts a game and holding an arrow walks.
async function playsOnAPhone(browser, servers, consoleLog) {
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 },
    deviceScaleFactor: 3,
    isMobile: true,
    hasTouch: true,
  });
  const page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('screen').getBoundingClientRect();
    const controls = [...document.querySelectorAll('[data-key]')].map((c) => {
      const r = c.getBoundingClientRect();
      return {
        key: c.dataset.key,
        label: c.getAttribute('aria-label') || '',
        shown: r.width > 30 && r.height > 30 && getComputedStyle(c).display !== 'none',
        inView: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight,
        overlaps: !(r.right <= canvas.left || r.left >= canvas.right || r.bottom <= canvas.top || r.top >= canvas.bottom),
      };
    });
    const probe = (x, y) => document.elementFromPoint(x, y) === document.getElementById('screen');
    return {
      canvas: { left: canvas.left, top: canvas.top, width: canvas.width, height: canvas.height },
      canvasInView: canvas.left >= 0 && canvas.top >= 0 && canvas.right <= innerWidth && canvas.bottom <= innerHeight,
      canvasUncovered:
        probe(canvas.left + 2, canvas.top + 2) && probe(canvas.right - 2, canvas.bottom - 2) && probe(canvas.left + canvas.width / 2, canvas.top + canvas.height / 2),
      controls,
    };
  });
  const keys = layout.controls.map((c) => c.key).sort().join(',');
  check('on a phone the on-screen controls show: up, down, left, right, Z and P', keys === 'down,left,p,right,up,z' && layout.controls.every((c) => c.shown && c.inView), JSON.stringify(layout.controls));
  check('each on-screen control has an accessible label', layout.controls.every((c) => c.label.length > 0));
  check('on a phone the picture stays in view, covered by no control', layout.canvasInView && layout.canvasUncovered && layout.controls.every((c) => !c.overlaps) && layout.canvas.width >= 250, JSON.stringify(layout));
  await page.screenshot({ path: path.join(outDir, 'phone.png') });

  const cdp = await context.newCDPSession(page);
  const centre = async (key) => {
    const r = await page.locator(`[data-key="${key}"]`).boundingBox();
    return { x: r.x + r.width / 2, y: r.y + r.height / 2 };
  };
  const touch = async (type, point) =>
    cdp.send('Input.dispatchTouchEvent', { type, touchPoints: point ? [{ x: point.x, y: point.y, id: 1 }] : [] });
  await waitForTrace(page, (t) => t.state.tela === 1);
  await touch('touchStart', await centre('z'));
  await waitForTrace(page, (t) => t.state.tela === 2, undefined, 30000);
  await touch('touchEnd');
  check('holding the on-screen Z starts a game', (await traceState(page)).state.tela === 2);
  await waitForTrace(page, (t) => t.state.congelado === false, undefined, 30000);
  const fromY = (await traceState(page)).state.jogadory;
  await touch('touchStart', await centre('up'));
  let walked = true;
  await waitForTrace(page, (t, y) => t.state.jogadory < y - 10, fromY, 10000).catch(() => {
    walked = false;
  });
  await touch('touchEnd');
  await waitFrames(page, 3);
  const standY = (await traceState(page)).state.jogadory;
  await waitFrames(page, 10);
  check('holding the on-screen up arrow walks up, letting go stops', walked && (await traceState(page)).state.jogadory === standY, `from ${fromY} to ${standY}`);
  await touch('touchStart', await centre('p'));
  await touch('touchEnd');
  check('the on-screen P pauses', (await status(page)).enabled === false);
  await page.close();

  // A tap on the title's picture starts a game, as Z does.
  const tapped = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
  await waitForTrace(tapped, (t) => t.state.tela === 1 && t.tick >= 5);
  await tapped.locator('#screen').tap();
  let tapStarts = true;
  await waitForTrace(tapped, (t) => t.state.tela === 2, undefined, 10000).catch(() => {
    tapStarts = false;
  });
  check('on a phone a tap on the title starts a game', tapStarts);
  await context.close();
}

// The picture on touch screens: as wide as a phone held upright, as high
// as one lying down (scaled to fit, with sharp pixels, where a whole
// multiple would leave it under 90 % of that), a whole multiple where one
// fills the screen (a tablet held upright); never under a control, the
// controls and the page's buttons in view.
async function fillsTouchScreens(browser, servers, consoleLog) {
  for (const [name, width, height, ratio, fills] of [
    ['a phone held upright (390 x 844, 3 device pixels a pixel)', 390, 844, 3, 'width'],
    ['a phone lying down (844 x 390, 3 device pixels a pixel)', 844, 390, 3, 'height'],
    ['a tablet held upright (820 x 1180, 2 device pixels a pixel)', 820, 1180, 2, 'whole'],
  ]) {
    const context = await browser.newContext({ viewport: { width, height }, deviceScaleFactor: ratio, isMobile: true, hasTouch: true });
    const page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
    const layout = await page.evaluate(() => {
      const ratio = window.devicePixelRatio;
      const canvas = document.getElementById('screen');
      const box = canvas.getBoundingClientRect();
      const stage = document.getElementById('stage').getBoundingClientRect();
      const rect = (r) => ({ left: r.left, top: r.top, right: r.right, bottom: r.bottom });
      const overlaps = (r) => !(r.right <= box.left || r.left >= box.right || r.bottom <= box.top || r.top >= box.bottom);
      const inView = (r) => r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.01 && r.bottom <= innerHeight + 0.01;
      const controls = [...document.querySelectorAll('[data-key], #bar button:not([hidden])')].map((c) => {
        const r = c.getBoundingClientRect();
        return { what: c.dataset.key || c.id, overlaps: overlaps(r), inView: inView(r), shown: r.width > 0 && r.height > 0 };
      });
      const fit = Math.min((stage.width * ratio) / 800, (stage.height * ratio) / 600);
      return {
        ratio,
        viewport: [innerWidth, innerHeight],
        canvas: rect(box),
        width: box.width,
        height: box.height,
        deviceWidth: box.width * ratio,
        deviceHeight: box.height * ratio,
        deviceLeft: box.left * ratio,
        deviceTop: box.top * ratio,
        fit,
        rendering: getComputedStyle(canvas).imageRendering,
        canvasInView: inView(box),
        controls,
      };
    });
    // Within what the browser's layout units (1/64 of a pixel) can say.
    const wholeDevicePixels = (v) => Math.abs(v - Math.round(v)) < 0.05;
    const k = Math.round(layout.deviceWidth / 800);
    const sized = {
      width: layout.width >= 0.9 * layout.viewport[0],
      height: layout.height >= 0.9 * layout.viewport[1],
      whole: k >= 1 && Math.abs(layout.deviceWidth - 800 * k) < 0.01 && Math.abs(layout.deviceHeight - 600 * k) < 0.01 && k / layout.fit >= 0.9,
    }[fills];
    check(
      `on ${name} the picture ${{ width: 'is at least 90 % of the width', height: 'is at least 90 % of the height', whole: 'is a whole multiple that fills it' }[fills]}`,
      sized && layout.canvasInView && Math.abs(layout.deviceWidth * 3 - layout.deviceHeight * 4) < 4,
      JSON.stringify(layout),
    );
    check(
      `on ${name} the pixels stay sharp, each on whole device pixels`,
      layout.rendering === 'pixelated' && [layout.deviceWidth, layout.deviceHeight, layout.deviceLeft, layout.deviceTop].every(wholeDevicePixels),
      JSON.stringify(layout),
    );
    check(
      `on ${name} no control covers the picture, and every control is in view`,
      layout.controls.length >= 8 && layout.controls.every((c) => c.shown && c.inView && !c.overlaps),
      JSON.stringify(layout.controls),
    );
    await page.screenshot({ path: path.join(outDir, `touch-${width}x${height}.png`) });
    await context.close();
  }
}

// Ten records at 1280 x 720: the picture stays 800 x 600, whole pixels,
// and the list opens as a drawer over it, from its button, without
// moving or resizing it. The records are handed over as an older page
// kept them, each with the phase-two replay and a score of its own. Each
// record's button copies the link that shares it: the page's address and
// its replay, which opened shows the score the replay reaches, not the
// one the table claims.
async function keepsThePictureWithTenRecords(browser, servers, consoleLog) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 720 }, permissions: ['clipboard-read', 'clipboard-write'] });
  const replay = fs.readFileSync(options.replay, 'utf8');
  const old = [];
  for (let i = 0; i < 10; i += 1) {
    old.push({ score: 1000 * (i + 1), phase: 2, cheat: false, when: `2025-03-0${Math.floor(i / 5) + 1} 10:00:0${i % 5}`, file: `2025030${i}-100000-${1000 * (i + 1)}.replay`, replay });
  }
  let page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
  await page.evaluate((list) => localStorage.setItem('highway-borvale-records', JSON.stringify(list)), old);
  await page.close();
  page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
  const count = await page.evaluate(() => window.highwayRecords().list.length);
  const shut = await canvasFit(page);
  const button = await page.locator('#records-button').textContent();
  check('with ten records at 1280 x 720 the picture is 800 x 600 whole device pixels, centred, the list shut', count === 10 && fitsWhole(shut) && shut.k === 1 && (await page.locator('#records').isHidden()) && /10/.test(button), JSON.stringify({ count, shut, button }));
  await page.locator('#records-button').click();
  const opened = await canvasFit(page);
  const drawer = await page.evaluate(() => ({
    items: document.querySelectorAll('#records li').length,
    expanded: document.getElementById('records-button').getAttribute('aria-expanded'),
    focusedButton: document.activeElement === document.getElementById('records-button'),
  }));
  check(
    'the records button opens the list over the picture, which keeps its size and place',
    (await page.locator('#records').isVisible()) && drawer.items === 10 && drawer.expanded === 'true' && !drawer.focusedButton && JSON.stringify(opened) === JSON.stringify(shut),
    JSON.stringify({ drawer, opened, shut }),
  );
  await page.screenshot({ path: path.join(outDir, 'records-drawer.png') });
  // The third record's link, copied.
  await page.locator('#records li').nth(2).locator('button').click();
  await page.waitForFunction(() => document.querySelector('#records li:nth-child(3) button').textContent !== 'copiar link', null, { timeout: 10000 }).catch(() => {});
  const copied = await page.evaluate(async () => ({
    clipboard: await navigator.clipboard.readText().catch((e) => `unreadable: ${e}`),
    field: document.querySelector('#records input').value,
    button: document.querySelector('#records li:nth-child(3) button').textContent,
    address: window.location.href.split('#')[0],
  }));
  const fragment = copied.clipboard.slice(copied.clipboard.indexOf('#watch=') + '#watch='.length);
  // "1.", then the stream and its CRC-32 (4 bytes, least significant first).
  const crc32 = (bytes) => {
    let c = ~0;
    for (const b of bytes) {
      c ^= b;
      for (let k = 0; k < 8; k += 1) c = c & 1 ? (c >>> 1) ^ 0xedb88320 : c >>> 1;
    }
    return ~c >>> 0;
  };
  let carried = '';
  try {
    const bytes = Buffer.from(fragment.slice(2), 'base64url');
    const stream = bytes.subarray(0, bytes.length - 4);
    if (bytes.readUInt32LE(bytes.length - 4) !== crc32(stream)) throw new Error('its check value does not match');
    carried = zlib.inflateRawSync(stream).toString('utf8');
  } catch (e) {
    carried = `not raw DEFLATE and its CRC-32: ${e.message}`;
  }
  check(
    "a record's button copies the link that shares it: this page's address, \"#watch=1.\" and its replay as raw DEFLATE with the stream's CRC-32, in base64url",
    copied.button === 'link copiado' && copied.clipboard === copied.field && copied.clipboard.startsWith(`${copied.address}#watch=`) &&
      /^1\.[A-Za-z0-9_-]+$/.test(fragment) && carried === replay,
    JSON.stringify({ ...copied, carried: carried.slice(0, 60) }),
  );
  await page.locator('#records h2 button').click();
  check('the drawer closes with its button', (await page.locator('#records').isHidden()) && (await page.locator('#records-button').getAttribute('aria-expanded')) === 'false');
  await page.close();
  const desktop = linesOf(options['desktop-trace']);
  const reached = JSON.parse(desktop[desktop.length - 1]).state.pontos;
  const watching = await openGame(context, copied.clipboard, consoleLog);
  const result = await watching.evaluate(() => window.highwayShared);
  check(
    'the copied link opened shows the score its replay reaches, not the one the table gave it',
    result.ok && result.checked && result.score === reached && result.score !== 8000 &&
      (await watching.locator('#shared').textContent()).includes(`${reached} pontos`) &&
      !(await watching.locator('#shared').textContent()).includes('sem verificação'),
    JSON.stringify(result),
  );
  await context.close();
}

// A game pad through the Gamepad API (faked: navigator.getGamepads gives
// what the test sets): A starts a game, Start pauses and resumes, the
// D-pad and the left stick walk, and a pad pulled out lets go.
async function playsWithAPad(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  await context.addInitScript(() => {
    window.hbPad = null;
    const button = (pressed) => ({ pressed, touched: pressed, value: pressed ? 1 : 0 });
    // hbSetPad({a, start, up, down, left, right, x, y}) plugs a pad in with
    // those held; hbSetPad(null) pulls it out.
    window.hbSetPad = (held) => {
      if (!held) {
        window.hbPad = null;
        return;
      }
      const buttons = [];
      for (let i = 0; i < 17; i += 1) buttons.push(button(false));
      buttons[0] = button(!!held.a);
      buttons[9] = button(!!held.start);
      buttons[12] = button(!!held.up);
      buttons[13] = button(!!held.down);
      buttons[14] = button(!!held.left);
      buttons[15] = button(!!held.right);
      window.hbPad = {
        id: 'Test pad (STANDARD GAMEPAD)',
        index: 0,
        connected: true,
        mapping: 'standard',
        timestamp: performance.now(),
        axes: [held.x || 0, held.y || 0, 0, 0],
        buttons,
      };
    };
    Object.defineProperty(Navigator.prototype, 'getGamepads', {
      configurable: true,
      value: () => [window.hbPad, null, null, null],
    });
  });
  const page = await openGame(context, `${servers.main.base}/index.html`, consoleLog);
  const pad = (held) => page.evaluate((h) => window.hbSetPad(h), held);
  await waitForTrace(page, (t) => t.state.tela === 1);
  await pad({ a: true });
  await waitForTrace(page, (t) => t.state.tela === 2, undefined, 30000);
  await pad({});
  check('the pad\'s A starts a game', (await traceState(page)).state.tela === 2);
  await pad({ start: true });
  await waitFrames(page, 3);
  const paused = await status(page);
  await pad({});
  await waitFrames(page, 3);
  await pad({ start: true });
  await waitFrames(page, 3);
  const resumed = await status(page);
  await pad({});
  check('the pad\'s Start pauses and resumes, once for each press', !paused.enabled && resumed.enabled, JSON.stringify([paused, resumed]));
  await waitForTrace(page, (t) => t.state.congelado === false, undefined, 30000);
  for (const [name, held] of [
    ['the D-pad', { up: true }],
    ['the left stick', { y: -1 }],
  ]) {
    const fromY = (await traceState(page)).state.jogadory;
    await pad(held);
    let walked = true;
    await waitForTrace(page, (t, y) => t.state.jogadory < y - 10, fromY, 10000).catch(() => {
      walked = false;
    });
    // Pulled out while held: the walk stops.
    await pad(null);
    await waitFrames(page, 3);
    const standY = (await traceState(page)).state.jogadory;
    await waitFrames(page, 10);
    check(`${name} walks the character; the pad pulled out, it stands`, walked && (await traceState(page)).state.jogadory === standY, `from ${fromY} to ${standY}`);
  }
  await context.close();
}

// Deploys. Builds of the page are served in turn from one address, as a
// host does when a new build is put up: copies of the build under other
// build names, their scripts marked, and the service worker of b and c
// changed too (a new worker installs and takes over at a deploy of b after
// a, or of a after b). After every deploy the player reloads, several
// times at once, then just as the browser has checked for a new worker:
// each load must finish, and show the new build by the load after the
// deploy at the latest, and the cache must hold the new build's files for
// offline play. A file rewritten in place (the same name, other bytes) is
// served new at the next load, never from the service worker's cache.
async function takesEveryDeploy(browser, servers, consoleLog) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-deploy-'));
  const buildOf = (dir) => /page\.js\?v=([0-9a-f]+)/.exec(fs.readFileSync(path.join(dir, 'index.html'), 'utf8'))[1];
  const builds = {};
  const copyBuild = (name, stamp) => {
    const dir = path.join(work, name);
    fs.cpSync(pageDir, dir, { recursive: true });
    const from = buildOf(pageDir);
    for (const file of fs.readdirSync(dir)) {
      if (!/\.(html|js|css|webmanifest)$/.test(file)) continue;
      const full = path.join(dir, file);
      let text = fs.readFileSync(full, 'utf8').split(from).join(stamp);
      if (file === 'highway-borvale.js') text += `\n;self.hbScriptMark = '${name}';\n`;
      if (file === 'sw.js' && name !== 'a') text += '\n// another worker\n';
      fs.writeFileSync(full, text);
    }
    builds[name] = { dir, stamp };
  };
  copyBuild('a', buildOf(pageDir));
  copyBuild('b', 'b0b0b0b0b0b0');
  copyBuild('c', 'c0c0c0c0c0c0');
  let current = builds.a.dir;
  const own = await startServer({ folder: () => current });
  const context = await browser.newContext(desktopView);
  const page = listen(await context.newPage(), consoleLog);
  // One load: whether it finished, and what it was served.
  const load = async (how) => {
    const started = Date.now();
    try {
      if (how === 'goto') await page.goto(`${own.base}/index.html`, { timeout: 20000 });
      else await page.reload({ timeout: 20000 });
      await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 20000 });
    } catch (e) {
      return { finished: false, error: String(e.message || e).split('\n')[0], ms: Date.now() - started };
    }
    return {
      finished: true,
      ms: Date.now() - started,
      ...(await page.evaluate(async () => ({
        page: (/page\.js\?v=([0-9a-f]+)/.exec(document.querySelector('script[src*="page.js"]').src) || [])[1],
        script: window.highwayBuild,
        engine: self.hbScriptMark || null,
        pageMark: self.hbPageMark || null,
        wasm: performance.getEntriesByType('resource').some((r) => /highway-borvale\.wasm\?v=/.test(r.name))
          ? (/highway-borvale\.wasm\?v=([0-9a-f]+)/.exec(performance.getEntriesByType('resource').find((r) => /highway-borvale\.wasm\?v=/.test(r.name)).name) || [])[1]
          : null,
      }))),
    };
  };
  const loads = [];
  const first = await load('goto');
  await waitInPage(page, async () => !!navigator.serviceWorker.controller && (await caches.keys()).length > 0);
  check('the first build loads, and its service worker takes the page', first.finished && first.script === builds.a.stamp, JSON.stringify(first));
  for (const next of ['b', 'a', 'b', 'c']) {
    current = builds[next].dir;
    const seen = [];
    const want = builds[next].stamp;
    // Two at once; then, the browser having checked for a new service
    // worker in a quiet second, reloads just as the new one has taken over.
    seen.push(await load('reload'));
    seen.push(await load('reload'));
    // The browser looks for a new worker in a quiet second after a load.
    await page.waitForTimeout(1500);
    for (let k = 0; k < 3; k += 1) seen.push(await load('reload'));
    await page.waitForTimeout(1500);
    seen.push(await load('reload'));
    loads.push(...seen);
    const kept = await waitInPage(
      page,
      async (stamp) => {
        const cache = await caches.open('highway-borvale');
        const names = (await cache.keys()).map((r) => r.url);
        const has = (file) => names.some((u) => u.endsWith(file));
        return has(`page.js?v=${stamp}`) && has(`highway-borvale.js?v=${stamp}`) && has(`highway-borvale.wasm?v=${stamp}`) && !names.some((u) => /[?&]v=/.test(u) && !u.endsWith(`v=${stamp}`));
      },
      want,
      { timeout: 15000 },
    );
    check(`the cache holds the files of build ${next} for offline play, and no other build's`, kept);
    const engine = next;
    check(
      `after the deploy of build ${next} every reload finishes`,
      seen.every((l) => l.finished),
      JSON.stringify(seen),
    );
    check(
      `after the deploy of build ${next} the new build is served from the load after it at the latest: its page, scripts and WebAssembly`,
      seen.slice(1).every((l) => l.page === want && l.script === want && l.engine === engine && l.wasm === want),
      JSON.stringify(seen),
    );
  }
  // A file rewritten in place, under the same name.
  const pageFile = path.join(builds.c.dir, 'page.js');
  const engineFile = path.join(builds.c.dir, 'highway-borvale.js');
  for (const mark of ['c2', 'c3']) {
    fs.writeFileSync(pageFile, `${fs.readFileSync(pageFile, 'utf8')}\n;self.hbPageMark = '${mark}';\n`);
    fs.writeFileSync(engineFile, `${fs.readFileSync(engineFile, 'utf8')}\n;self.hbScriptMark = '${mark}';\n`);
    const seen = [await load('reload'), await load('reload')];
    check(
      `page.js and highway-borvale.js rewritten in place (${mark}) are served new at the next load`,
      seen.every((l) => l.finished && l.pageMark === mark && l.engine === mark),
      JSON.stringify(seen),
    );
  }
  check('no load after a deploy took more than 10 s', loads.every((l) => l.ms < 10000), JSON.stringify(loads.map((l) => l.ms)));
  await context.close();
  await own.close();
  fs.rmSync(work, { recursive: true, force: true });
}

// Offline: a page once loaded (the service worker has kept its files)
// starts again with the server gone, and can be installed.
async function startsOffline(browser, servers, consoleLog) {
  const own = await startServer();
  // A profile of its own: a browser installs nothing from an incognito one.
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-chromium-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumOnPath(),
    headless: true,
    args: chromiumArgs(),
    ...desktopView,
  });
  const page = await openGame(context, `${own.base}/index.html`, consoleLog);
  const kept = await waitInPage(
    page,
    async () => {
      if (!navigator.serviceWorker.controller) return false;
      for (const name of await caches.keys()) {
        const cache = await caches.open(name);
        const keys = (await cache.keys()).map((r) => r.url);
        const has = (test) => keys.some((u) => test.test(u));
        if (has(/highway-borvale\.wasm/) && has(/highway-borvale\.js/) && has(/page\.js/) && has(/page\.css/) && keys.includes(new URL('./', location.href).href))
          return true;
      }
      return false;
    },
    null,
    { every: 200 },
  );
  check('the page once loaded is kept for offline play: the page, its style, its scripts and the WebAssembly', kept);
  const cdp = await context.newCDPSession(page);
  let installable = null;
  try {
    installable = (await cdp.send('Page.getInstallabilityErrors')).installabilityErrors;
  } catch (e) {
    installable = [{ errorId: String(e.message || e) }];
  }
  check('the page can be installed (manifest, icon, service worker)', Array.isArray(installable) && installable.length === 0, JSON.stringify(installable));
  await own.close();
  await page.reload();
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 5);
  check('with the server gone, the page loaded before starts again and shows the title', (await status(page)).running && (await traceState(page)).state.tela === 1);
  await page.keyboard.down('z');
  await waitForTrace(page, (t) => t.state.tela === 2);
  await page.keyboard.up('z');
  check('offline, Z starts a game', (await traceState(page)).state.tela === 2);
  await context.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
}

// A network that connects but does not answer (a captive portal, a weak
// signal): a page loaded before still starts, from its offline copy, its
// cheat off as the copy has no Cheat.dat, and Z starts a game. The server
// takes every connection and never answers once the first visit is done.
async function startsWithASilentNetwork(browser, servers, consoleLog) {
  let silent = false;
  const held = new Set();
  const own = await startServer();
  const answer = own.server.listeners('request')[0];
  own.server.removeAllListeners('request');
  own.server.on('request', (req, res) => {
    if (!silent) return answer(req, res);
    held.add(res);
    return undefined;
  });
  const context = await browser.newContext(desktopView);
  const page = await openGame(context, `${own.base}/index.html`, consoleLog);
  const kept = await waitInPage(
    page,
    async () => {
      if (!navigator.serviceWorker.controller) return false;
      const cache = await caches.open('highway-borvale');
      const keys = (await cache.keys()).map((r) => r.url);
      return ['highway-borvale.wasm?v=', 'highway-borvale.js?v=', 'page.js?v=', 'page.css?v=', 'clock.js?v='].every((f) => keys.some((u) => u.includes(f)));
    },
    null,
    { every: 200 },
  );
  check('before the network goes silent the page is kept for offline play', kept);
  silent = true;
  let started = false;
  let error = '';
  try {
    await page.reload({ waitUntil: 'commit', timeout: 60000 });
    await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000, polling: 200 });
    started = true;
  } catch (e) {
    error = String(e.message || e).split('\n')[0];
  }
  check(
    'with a network that connects and never answers, the page loaded before starts from its copy',
    started && (await status(page)).running && !(await status(page)).cheat,
    `${error} (${held.size} requests held)`,
  );
  if (started) {
    await waitForTrace(page, (t) => t.state.tela === 1 && t.tick >= 5, null, 30000);
    await page.keyboard.down('z');
    await waitForTrace(page, (t) => t.state.tela === 2, null, 30000);
    await page.keyboard.up('z');
    check('with the network silent, Z starts a game', (await traceState(page)).state.tela === 2);
  }
  await context.close();
  for (const res of held) res.destroy();
  await own.close();
}

// Every file the service worker asks the network for is checked with the
// server, even when the browser's own cache would take its copy as fresh
// by its age: a host that sends Last-Modified and no Cache-Control (a
// plain static server) and a page.js rewritten in place, under the same
// name, as a deploy copying files over the old ones does. The next load
// runs the new page.js.
async function revalidatesEveryFile(browser, servers, consoleLog) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-fresh-'));
  fs.cpSync(pageDir, work, { recursive: true });
  // A week old: a browser's heuristic takes a copy as fresh for a tenth
  // of that, some seventeen hours.
  const weekAgo = new Date(Date.now() - 7 * 24 * 3600 * 1000);
  for (const file of fs.readdirSync(work)) fs.utimesSync(path.join(work, file), weekAgo, weekAgo);
  const server = http.createServer((req, res) => {
    let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    if (url.endsWith('/')) url += 'index.html';
    const file = path.join(work, path.normalize(url));
    if (!file.startsWith(work + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404, { 'Content-Type': 'text/plain' });
      return res.end('not found');
    }
    const modified = new Date(Math.floor(fs.statSync(file).mtimeMs / 1000) * 1000);
    const since = Date.parse(req.headers['if-modified-since'] || '');
    if (!Number.isNaN(since) && since >= modified.getTime()) {
      res.writeHead(304, { 'Last-Modified': modified.toUTCString() });
      return res.end();
    }
    const body = fs.readFileSync(file);
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream', 'Content-Length': body.length, 'Last-Modified': modified.toUTCString() });
    return res.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/index.html`;
  const context = await browser.newContext(desktopView);
  const page = await openGame(context, url, consoleLog);
  await waitInPage(page, async () => !!navigator.serviceWorker.controller && (await caches.keys()).length > 0);
  await page.reload();
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  const servedBy = await page.evaluate(() => !!navigator.serviceWorker.controller);
  const pageFile = path.join(work, 'page.js');
  fs.writeFileSync(pageFile, `${fs.readFileSync(pageFile, 'utf8')}\n;self.hbPageMark = 'new';\n`);
  await page.reload();
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  const mark = await page.evaluate(() => self.hbPageMark || null);
  check(
    'with Last-Modified and no Cache-Control, a page.js rewritten in place is the one the next load runs',
    servedBy && mark === 'new',
    JSON.stringify({ servedBy, mark }),
  );
  await context.close();
  await new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  fs.rmSync(work, { recursive: true, force: true });
}

// Opened from the disk (file://) the browser fetches nothing for the page:
// it says so, and to open it through a web server, not that a frame
// blocked it.
async function saysToUseAServer(browser, servers, consoleLog) {
  const context = await browser.newContext(desktopView);
  const page = listen(await context.newPage(), consoleLog);
  await page.goto(`file://${path.join(pageDir, 'index.html')}`);
  let said = '';
  await page
    .waitForFunction(() => !document.getElementById('message').hidden, null, { timeout: 30000 })
    .then(async () => {
      said = await page.locator('#message').textContent();
    })
    .catch(() => {});
  check(
    'opened from the disk (file://) the page says to open it through a web server',
    /direto do disco \(file:\/\/\)/.test(said) && /servidor web/.test(said) && !/sandbox|quadro/.test(said) && (await page.locator('#loading').isHidden()),
    said,
  );
  await page.screenshot({ path: path.join(outDir, 'from-disk.png') });
  await context.close();
}

// The WebAssembly is a release build's: no source file an assert would
// name (the libraries' asserts are left out), and no path of the folder
// it was built in.
async function isARelease() {
  const wasm = fs.readFileSync(path.join(pageDir, 'highway-borvale.wasm')).toString('latin1');
  const sources = [...new Set(wasm.match(/[\w./-]+\.(?:h|hpp|c|cc|cpp)(?![\w])/g) || [])];
  check('the WebAssembly names no source file (built with -DNDEBUG, no assert left)', sources.length === 0, sources.join(' '));
  const root = path.resolve(pageDir, '..', '..');
  check(`the WebAssembly holds no path of the folder it was built in (${root})`, !wasm.includes(root));
}

// The download to start: the page, its style, its scripts and the
// WebAssembly, each gzipped (as a server sends them), at most 300 KB.
async function startsSmall() {
  const files = fs.readdirSync(pageDir).filter((f) => /^(index\.html|page\.css|.*\.js|.*\.wasm)$/.test(f));
  const sizes = Object.fromEntries(files.map((f) => [f, zlib.gzipSync(fs.readFileSync(path.join(pageDir, f)), { level: 9 }).length]));
  const total = Object.values(sizes).reduce((a, b) => a + b, 0);
  check(
    `the download to start is at most 300 KB gzipped (${(total / 1024).toFixed(1)} KB)`,
    total <= 300 * 1024 && ['index.html', 'page.css', 'page.js', 'highway-borvale.js', 'highway-borvale.wasm'].every((f) => f in sizes),
    JSON.stringify(sizes),
  );
}

const servers = { main: await startServer(), spa: await startServer({ spa: true }) };
const consoleLog = [];
let browser = null;
try {
  browser = await launch();
  for (const part of [
    startsSmall,
    isARelease,
    playThePage,
    mutesTheSound,
    startsWithAClick,
    keepsItsPace,
    outlivesAStoppedClock,
    keepsRecords,
    tellsARecordNotKept,
    scalesByWholePixels,
    waitsForTheFocusInAFrame,
    playWithCheat,
    ignoresAPageServedForTheCheat,
    playsUnderAStrictPolicy,
    showsTheLoading,
    playsOnAPhone,
    fillsTouchScreens,
    keepsThePictureWithTenRecords,
    playsWithAPad,
    takesEveryDeploy,
    startsOffline,
    startsWithASilentNetwork,
    revalidatesEveryFile,
    saysToUseAServer,
    compareReplay,
    watchesASharedRun,
    checksALinkInSlices,
  ]) {
    if (options.only && !options.only.split(',').includes(part.name)) continue;
    try {
      await part(browser, servers, consoleLog);
    } catch (e) {
      check(part.name, false, String(e.stack || e));
    }
  }
} finally {
  if (browser) await browser.close();
  for (const s of Object.values(servers)) await s.close();
  fs.writeFileSync(path.join(outDir, 'console.log'), consoleLog.join('\n') + '\n');
}
console.log(`web: ${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
