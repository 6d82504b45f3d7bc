// Measures what the page costs the machine in headless Chromium: the CPU
// time of the renderer and GPU processes as a share of one core, while the
// title shows, paused on the title, in the game's first seconds from Z (the
// phase's opening, then play), in play past the opening, and paused in
// play. An empty page that only keeps a requestAnimationFrame loop going is
// measured in the same run, as the floor no page drawn by animation frames
// goes under. A figure for the README and for tuning, not a test (it
// depends on the machine, and on what else the machine does meanwhile:
// take several rounds).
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

// Each build is served under /N/, the empty page at /empty.html.
const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };
const server = http.createServer((req, res) => {
  let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  if (url === '/empty.html') {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end(emptyPage);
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

async function measureEmpty(settle) {
  const page = await browser.newPage();
  await page.goto(`${origin}/empty.html`);
  await page.waitForTimeout(settle);
  console.log('empty page (a requestAnimationFrame loop)');
  await measure(page, 'empty');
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
  await measureEmpty(round === 1 ? 4000 : 1000);
  for (let i = 0; i < dirs.length; ++i) await measureGame(i);
}
await browser.close();
fs.rmSync(userDataDir, { recursive: true, force: true });
server.close();
