// Measures what the page costs the machine in headless Chromium: the CPU
// time of the renderer and GPU processes while the title shows and while a
// game runs, as a share of one core. A figure for the README and for
// tuning, not a test (it depends on the machine).
//
//   node web/measure-cpu.mjs --dir build/web [--seconds 10]
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const options = { seconds: '10' };
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
if (!options.dir) {
  console.error('usage: node measure-cpu.mjs --dir DIR [--seconds N]');
  process.exit(2);
}
const pageDir = path.resolve(options.dir);
const seconds = Number(options.seconds);
const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png' };
const server = http.createServer((req, res) => {
  let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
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
const page = await browser.newPage();
await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
await page.waitForFunction(() => window.highwayReady === true, null, { timeout: 60000 });
await page.waitForTimeout(1000);

async function measure(name) {
  const before = cpuByType(pid);
  const status0 = await page.evaluate(() => window.highwayStatus());
  const t0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const elapsed = (Date.now() - t0) / 1000;
  const after = cpuByType(pid);
  const status1 = await page.evaluate(() => window.highwayStatus());
  const share = (type) => (100 * ((after[type] || 0) - (before[type] || 0))) / clockTicks / elapsed;
  console.log(
    `${name}: renderer ${share('renderer').toFixed(1)} %, GPU ${share('gpu-process').toFixed(1)} %, ` +
      `${((status1.tick - status0.tick) / elapsed).toFixed(1)} ticks/s, ` +
      `${((status1.shown - status0.shown) / elapsed).toFixed(1)} frames put/s`,
  );
}

await measure('title');
await page.keyboard.press('p');
await measure('title paused');
await page.keyboard.press('p');
await page.keyboard.down('z');
await page.waitForFunction(() => JSON.parse(window.highwayTraceLine()).state.tela === 2);
await page.keyboard.up('z');
await measure('game');
await browser.close();
fs.rmSync(userDataDir, { recursive: true, force: true });
server.close();
