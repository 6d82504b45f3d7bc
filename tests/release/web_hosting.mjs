// The web zip's page served as its HOSTING.txt tells a host to serve it, in
// Debian's Chromium: from a sub-path (/games/borvale/), with the MIME types
// and the Content-Security-Policy the text gives and gzip on. The page must
// start without a single policy violation or console error, its service
// worker must take the sub-path as its scope, Z must start a game, and the
// start (the page, the JavaScript and the WebAssembly) must come to under
// 400 KB with gzip.
//
//   node tests/release/web_hosting.mjs --dir PAGE_DIR --hosting HOSTING.txt --web ROOT/web
// (--web: the folder whose node_modules has playwright-core.)
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';

const options = {};
for (let i = 2; i < process.argv.length; i += 2) options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
for (const need of ['dir', 'hosting', 'web']) {
  if (!options[need]) {
    console.error(`usage: node web_hosting.mjs --dir PAGE_DIR --hosting HOSTING.txt --web WEB_DIR (missing --${need})`);
    process.exit(2);
  }
}
const { chromium } = createRequire(path.resolve(options.web, 'package.json'))('playwright-core');
const pageDir = path.resolve(options.dir);

let failed = 0;
function check(name, ok, detail = '') {
  console.log(ok ? `ok - ${name}` : `not ok - ${name}${detail ? `: ${detail}` : ''}`);
  if (!ok) failed += 1;
  return ok;
}

// ---- What the text says -----------------------------------------------------
const text = fs.readFileSync(options.hosting, 'utf8');
const csp = (text.match(/^ +(default-src .*)$/m) || [])[1];
const types = {};
for (const [, ext, type] of text.matchAll(/^ +(\.[a-z]+) +(\S.*)$/gm)) types[ext] = type.trim();
check('HOSTING.txt gives a Content-Security-Policy', Boolean(csp));
check('HOSTING.txt gives application/wasm for .wasm', types['.wasm'] === 'application/wasm', JSON.stringify(types));
for (const ext of ['.html', '.css', '.js', '.webmanifest', '.png']) check(`HOSTING.txt gives a MIME type for ${ext}`, Boolean(types[ext]));
if (!csp || !types['.wasm']) process.exit(1);

// ---- The host -----------------------------------------------------------------
const prefix = '/games/borvale/';
const compressed = new Set(['.html', '.css', '.js', '.wasm', '.webmanifest']);
const sent = new Map();  // path -> bytes sent
const server = http.createServer((req, res) => {
  let url = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
  if (!url.startsWith(prefix)) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    return res.end('not found');
  }
  url = url.slice(prefix.length - 1);
  if (url.endsWith('/')) url += 'index.html';
  const file = path.join(pageDir, path.normalize(url));
  if (!file.startsWith(pageDir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
    res.writeHead(404, { 'Content-Type': 'text/plain', 'Content-Security-Policy': csp });
    return res.end('not found');
  }
  const ext = path.extname(file);
  let body = fs.readFileSync(file);
  const headers = { 'Content-Type': types[ext] || 'application/octet-stream', 'Content-Security-Policy': csp };
  if (compressed.has(ext) && /\bgzip\b/.test(req.headers['accept-encoding'] || '')) {
    body = zlib.gzipSync(body, { level: 9 });
    headers['Content-Encoding'] = 'gzip';
  }
  headers['Content-Length'] = body.length;
  sent.set(url, (sent.get(url) || 0) + body.length);
  res.writeHead(200, headers);
  res.end(req.method === 'HEAD' ? undefined : body);
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const base = `http://127.0.0.1:${server.address().port}${prefix}`;

// ---- The browser ----------------------------------------------------------------
function chromiumOnPath() {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = path.join(dir, name);
      if (fs.existsSync(file)) return file;
    }
  }
  throw new Error('chromium is not on PATH');
}
const args = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'];
if (process.getuid?.() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: chromiumOnPath(), headless: true, args });

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Polls `probe` (run in the page) until it returns something true.
async function waitInPage(page, probe, timeout) {
  const until = Date.now() + timeout;
  for (;;) {
    const value = await page.evaluate(probe).catch(() => null);
    if (value) return value;
    if (Date.now() > until) return null;
    await sleep(100);
  }
}

try {
  const context = await browser.newContext({ viewport: { width: 1000, height: 700 } });
  const page = await context.newPage();
  const problems = [];
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console: ${m.text()}`);
  });
  page.on('pageerror', (e) => problems.push(`page error: ${e.message}`));
  // Every violation of the policy, as the page sees it.
  await page.addInitScript(() => {
    window.hbViolations = [];
    document.addEventListener('securitypolicyviolation', (e) =>
      window.hbViolations.push(`${e.violatedDirective} ${e.blockedURI}`),
    );
  });
  const reply = await page.goto(base);
  check('the page answers at a sub-path', reply && reply.ok(), reply ? String(reply.status()) : 'no reply');
  const ready = await waitInPage(page, () => window.highwayReady === true, 60000);
  check('the game starts under the policy', Boolean(ready));
  const title = await waitInPage(page, () => {
    const line = window.highwayTraceLine && window.highwayTraceLine();
    return line && JSON.parse(line).state.tela === 1 ? line : null;
  }, 20000);
  check('the title screen runs', Boolean(title));

  await page.keyboard.down('z');
  const started = await waitInPage(page, () => {
    const line = window.highwayTraceLine && window.highwayTraceLine();
    return line && JSON.parse(line).state.tela === 2;
  }, 20000);
  await page.keyboard.up('z');
  check('Z starts a game', Boolean(started));
  const frames = await waitInPage(page, () => window.highwayFrames && window.highwayFrames() === 'worker', 20000);
  check('the frames come from the clock worker', Boolean(frames));

  const scope = await waitInPage(page, async () => {
    if (!('serviceWorker' in navigator)) return 'none';
    const registration = await navigator.serviceWorker.getRegistration();
    return registration && registration.active ? registration.scope : null;
  }, 20000);
  check('the service worker serves the sub-path', typeof scope === 'string' && scope.endsWith(prefix), String(scope));

  const violations = await page.evaluate(() => window.hbViolations);
  check('no violation of the Content-Security-Policy', violations.length === 0, JSON.stringify(violations));
  check('no error in the console', problems.length === 0, JSON.stringify(problems));

  // The start (the page, its style, its scripts and the WebAssembly) is
  // what HOSTING.txt says it is, and at most 300 KB gzipped.
  const start = ['/index.html', ...fs.readdirSync(pageDir).filter((f) => /\.(css|js|wasm)$/.test(f)).map((f) => `/${f}`)];
  const startBytes = start.reduce((sum, f) => sum + fs.statSync(path.join(pageDir, f)).size, 0);
  const gzipBytes = start.reduce((sum, f) => sum + zlib.gzipSync(fs.readFileSync(path.join(pageDir, f)), { level: 9 }).length, 0);
  const told = text.match(/(\d+) bytes \(about [\d.]+ MB\) as files,\s+(\d+) bytes \(about \d+ KB\) with gzip/);
  check(
    `the start is at most 300 KB with gzip, as HOSTING.txt says (${startBytes} bytes as files, ${gzipBytes} gzipped)`,
    // (gzip and node's zlib compress a little differently)
    gzipBytes <= 300 * 1024 && told !== null && Number(told[1]) === startBytes && Math.abs(Number(told[2]) - gzipBytes) <= gzipBytes / 50,
    told ? told[0] : 'HOSTING.txt gives no figure',
  );
  check('the page came gzipped', (sent.get('/highway-borvale.wasm') || Infinity) < fs.statSync(path.join(pageDir, 'highway-borvale.wasm')).size);
  await context.close();
} finally {
  await browser.close();
  server.close();
  server.closeAllConnections();
}
console.log(failed ? `web_hosting: ${failed} checks failed` : 'web_hosting: all checks passed');
process.exit(failed ? 1 : 0);
