// Measures what the page costs the machine in headless Chromium: the CPU
// time of the renderer and GPU processes as a share of one core, while the
// title shows, paused on the title, in the game's first seconds from Z (the
// phase's opening, then play), in play past the opening, and paused in
// play. Two pages of no game at all are measured in the same run: an empty
// page that only keeps a requestAnimationFrame loop going, the floor no
// page drawn by animation frames goes under, and a canvas page that also
// puts about as many pixels on an 800 x 600 canvas every frame as play
// does (24 rectangles of 80 x 16), the floor of any page whose picture
// changes every frame. A figure for the README and for tuning, not a test
// (it depends on the machine, and on what else the machine does
// meanwhile: take several rounds).
//
//   node web/measure-cpu.mjs --dir build/web [--dir another/build] [--seconds 10] [--rounds 1]
//
// More than one --dir measures each build in turn in every round, so that
// two builds are compared in one sitting.
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const options = { seconds: '10', rounds: '1' };
const dirs = [];
for (let i = 2; i < process.argv.length; i += 2) {
  const name = process.argv[i].replace(/^--/, '');
  if (name === 'dir') dirs.push(path.resolve(process.argv[i + 1]));
  else options[name] = process.argv[i + 1];
}
if (!dirs.length) {
  console.error('usage: node measure-cpu.mjs --dir DIR [--dir DIR2] [--seconds N] [--rounds N]');
  process.exit(2);
}
const seconds = Number(options.seconds);
const rounds = Math.max(1, Number(options.rounds) || 1);

// The empty page: a requestAnimationFrame loop and nothing else, with the
// status hook the measuring reads.
const emptyPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>empty</title></head><body><script>
let frames = 0;
const loop = () => { ++frames; requestAnimationFrame(loop); };
requestAnimationFrame(loop);
window.highwayStatus = () => ({ tick: 0, shown: 0, frames });
window.highwayReady = true;
</script></body></html>`;
// The canvas page: a few bytes changed and 24 rectangles put each frame.
const canvasPage = `<!DOCTYPE html><html><head><meta charset="utf-8"><title>canvas</title></head>
<body style="margin:0;background:#000"><canvas id="c" width="800" height="600"></canvas><script>
const context = document.getElementById('c').getContext('2d', { alpha: false });
const pixels = new Uint8ClampedArray(800 * 600 * 4);
for (let i = 0; i < pixels.length; ++i) pixels[i] = i % 4 === 3 ? 255 : (i * 7) & 255;
const image = new ImageData(pixels, 800, 600);
let shown = 0;
const loop = () => {
  ++shown;
  for (let i = 0; i < 24; ++i) {
    pixels[((shown * 4099 + i * 131) % (pixels.length / 4)) * 4] ^= 255;
    context.putImageData(image, 0, 0, (i * 97 + shown * 8) % 720, 40 + ((i * 19) % 460), 80, 16);
  }
  requestAnimationFrame(loop);
};
requestAnimationFrame(loop);
window.highwayStatus = () => ({ tick: 0, shown });
window.highwayReady = true;
</script></body></html>`;

// Each build is served under /N/, the other two pages at /empty.html and
// /canvas.html.
const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };
const server = http.createServer((req, res) => {
  let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  if (url === '/empty.html' || url === '/canvas.html') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(url === '/empty.html' ? emptyPage : canvasPage);
    return;
  }
  const m = /^\/(\d+)(\/.*)$/.exec(url);
  const pageDir = m ? dirs[Number(m[1])] : undefined;
  if (!pageDir) {
    res.writeHead(404);
    res.end();
    return;
  }
  url = m[2];
  if (url.endsWith('/')) url += 'index.html';
  const file = path.join(pageDir, path.normalize(url));
  if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404);
    res.end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
  res.end(fs.readFileSync(file));
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const origin = `http://127.0.0.1:${server.address().port}`;

const clockTicks = 100;
// The CPU ticks of every process below `root`, by Chromium process type.
function cpuByType(root) {
  const children = new Map();
  const info = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      const ticks = Number(fields[11]) + Number(fields[12]);
      const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      const type = (/--type=([a-z-]+)/.exec(cmd) || [null, 'browser'])[1];
      info.set(Number(entry), { ticks, type });
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) {
      // gone meanwhile
    }
  }
  const totals = {};
  const walk = (pid) => {
    const p = info.get(pid);
    if (p) totals[p.type] = (totals[p.type] || 0) + p.ticks;
    for (const c of children.get(pid) || []) walk(c);
  };
  walk(root);
  return totals;
}

const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-measure-'));
const browser = await chromium.launchPersistentContext(userDataDir, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args,
  viewport: { width: 1000, height: 700 },
});
// The browser's own process: the one started with this profile and no type.
let pid = 0;
for (const entry of fs.readdirSync('/proc')) {
  if (!/^\d+$/.test(entry)) continue;
  try {
    const cmd = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
    if (cmd.includes(userDataDir) && !cmd.includes('--type=')) pid = Number(entry);
  } catch (e) {
    // gone meanwhile
  }
}

async function measure(page, name) {
  const before = cpuByType(pid);
  const status0 = await page.evaluate(() => window.highwayStatus());
  const t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const elapsed = (Date.now() - t0) / 1000;
  const after = cpuByType(pid);
  const status1 = await page.evaluate(() => window.highwayStatus());
  const share = (type) => (100 * ((after[type] || 0) - (before[type] || 0))) / clockTicks / elapsed;
  console.log(
    `  ${name.padEnd(13)} renderer ${share('renderer').toFixed(1).padStart(4)} %, GPU ${share('gpu-process').toFixed(1).padStart(4)} %, ` +
      `${((status1.tick - status0.tick) / elapsed).toFixed(1)} ticks/s, ` +
      `${((status1.shown - status0.shown) / elapsed).toFixed(1)} frames put/s`,
  );
}

async function measurePage(file, name, what, settle) {
  const page = await browser.newPage();
  await page.goto(`${origin}/${file}`);
  await page.waitForTimeout(settle);
  console.log(what);
  await measure(page, name);
  await page.close();
}

async function measureGame(index) {
  const page = await browser.newPage();
  await page.goto(`${origin}/${index}/index.html`);
  await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
  await page.waitForTimeout(1000);
  console.log(dirs[index]);
  await measure(page, 'title');
  await page.keyboard.press('p');
  await measure(page, 'title paused');
  await page.keyboard.press('p');
  await page.keyboard.down('z');
  await page.waitForFunction(() => JSON.parse(window.highwayTraceLine()).state.tela === 2);
  await page.keyboard.up('z');
  // From Z: the phase's opening (about 6 s), then play.
  await measure(page, 'game');
  await page.waitForFunction(() => JSON.parse(window.highwayTraceLine()).state.esperafase === 0);
  await measure(page, 'play');
  await page.keyboard.press('p');
  await measure(page, 'game paused');
  await page.close();
}

for (let round = 1; round <= rounds; ++round) {
  if (rounds > 1) console.log(`-- round ${round} of ${rounds}`);
  // The browser's own start keeps it busy for a few seconds more.
  await measurePage('empty.html', 'empty', 'empty page (a requestAnimationFrame loop)', round === 1 ? 4000 : 1000);
  await measurePage('canvas.html', 'canvas', 'canvas page (24 rectangles of 80 x 16 put every frame)', 1000);
  for (let i = 0; i < dirs.length; ++i) await measureGame(i);
}
await browser.close();
fs.rmSync(userDataDir, { recursive: true, force: true });
server.close();
