// The harness of the page's browser tests: Debian's chromium, headless,
// driven by puppeteer-core, against build/web served on localhost by
// web/serve.py (once with the cross-origin isolation headers, once
// without). Every request that is not to the local server fails the run.
//
// A test file that imports it skips (exit 77) with a message when
// chromium, puppeteer-core (npm ci in web/) or the built page (make web) is
// missing. Screenshots go to TOLMARIN_WEB_OUTPUT (build/web-output by
// default).
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { after, before } from 'node:test';

export const SOURCE = path.resolve(process.env.TOLMARIN_SOURCE_DIR || path.join(import.meta.dirname, '..', '..'));
export const WEB = path.resolve(process.env.TOLMARIN_WEB_DIR || path.join(SOURCE, 'build', 'web'));

function skip(why) {
  console.log(`SKIP: ${why}`);
  process.exit(77);
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch (e) {
      /* not on PATH */
    }
  }
  return fs.existsSync('/usr/bin/chromium') ? '/usr/bin/chromium' : null;
}

const chromium = findChromium();
if (!chromium) skip('chromium is not installed (apt-get install chromium)');
const webRequire = createRequire(path.join(SOURCE, 'web', 'package.json'));
let puppeteer;
export let Chess;
try {
  puppeteer = webRequire('puppeteer-core');
  ({ Chess } = webRequire('chess.js'));
} catch (e) {
  skip('the npm packages are not installed (cd web && npm ci)');
}
if (!fs.existsSync(path.join(WEB, 'index.html')) || !fs.existsSync(path.join(WEB, 'worker.js'))) {
  skip(`the page is not built in ${WEB} (make web)`);
}

const STEP_TIMEOUT = 120_000;

function serve(isolated) {
  const args = [path.join(SOURCE, 'web', 'serve.py'), WEB, '--port', '0', '--quiet'];
  if (!isolated) args.push('--no-isolation');
  const child = spawn('python3', args, { stdio: ['ignore', 'pipe', 'inherit'] });
  return new Promise((resolve, reject) => {
    let text = '';
    child.stdout.on('data', (chunk) => {
      text += chunk;
      const m = /at (http:\/\/127\.0\.0\.1:\d+\/)/.exec(text);
      if (m) resolve({ child, url: m[1] });
    });
    child.on('exit', (code) => reject(new Error(`serve.py ended with ${code}`)));
  });
}

let browser, profile;
export let isolatedServer, plainServer;
export const foreignRequests = [];
export const figures = [];

before(async () => {
  [isolatedServer, plainServer] = await Promise.all([serve(true), serve(false)]);
  profile = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmarin-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', `--user-data-dir=${profile}`,
    // Nothing but the local servers can even be resolved.
    '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
  ];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({ executablePath: chromium, headless: true, args, userDataDir: profile,
    defaultViewport: { width: 1400, height: 900 } });
});

// However the run ends, the servers and the browser end with it.
process.on('exit', () => {
  for (const s of [isolatedServer, plainServer]) if (s) s.child.kill();
  browser?.process()?.kill('SIGKILL');
});
for (const signal of ['SIGINT', 'SIGTERM', 'SIGHUP']) process.on(signal, () => process.exit(1));

after(async () => {
  if (browser) await browser.close();
  for (const s of [isolatedServer, plainServer]) if (s) s.child.kill();
  if (profile) fs.rmSync(profile, { recursive: true, force: true });
  for (const f of figures) console.log(f);
});

// A new page on one of the servers; every request it makes is checked.
// processors: the processor count the page is told (its Threads choices
// end there), so that a machine of two processors still offers four.
// viewport and scheme ('dark', 'light') set the window and the system's
// theme; answer(request) may answer a request itself (and returns true).
export async function open(server, hash = '', { settle = true, processors = 0, viewport, scheme, answer } = {}) {
  const page = await browser.newPage();
  page.setDefaultTimeout(STEP_TIMEOUT);
  if (viewport) await page.setViewport(viewport);
  if (scheme) await page.emulateMediaFeatures([{ name: 'prefers-color-scheme', value: scheme }]);
  if (answer) {
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!answer(request)) request.continue();
    });
  }
  if (processors) {
    await page.evaluateOnNewDocument((n) => {
      Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => n });
    }, processors);
  }
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e?.message ?? e)));
  page.on('request', (request) => {
    const url = request.url();
    if (!url.startsWith(server.url) && !url.startsWith('data:') && !url.startsWith('blob:')) foreignRequests.push(url);
  });
  page.errors = errors;
  await page.goto(server.url + 'index.html' + hash);
  if (settle) await page.waitForSelector('body[data-engine="ready"]');
  return page;
}

export const text = (page, selector) => page.$eval(selector, (e) => e.textContent);
export const value = (page, selector) => page.$eval(selector, (e) => e.value);
export const movesListed = (page) => page.$$eval('#move-list .move', (ms) => ms.map((m) => m.textContent));
export const mainLine = (page) => page.$$eval('#move-list .move.main', (ms) => ms.map((m) => m.textContent));

// The centre of a square on the board as the page shows it.
export async function squareCentre(page, square) {
  const box = await (await page.$('#board cg-board')).boundingBox();
  const flipped = await page.$eval('#board', (e) => e.classList.contains('orientation-black'));
  const file = square.charCodeAt(0) - 97;
  const rank = Number(square[1]) - 1;
  const col = flipped ? 7 - file : file;
  const row = flipped ? rank : 7 - rank;
  return { x: box.x + (col + 0.5) * (box.width / 8), y: box.y + (row + 0.5) * (box.height / 8) };
}

export async function clickSquares(page, from, to) {
  for (const square of [from, to]) {
    const { x, y } = await squareCentre(page, square);
    await page.mouse.click(x, y);
  }
}

// A move by two clicks, waited for: the board hands the move over after
// the click, so the page takes it a moment later.
export async function clickMove(page, from, to) {
  const before = await page.$eval('#fen', (f) => f.value);
  await clickSquares(page, from, to);
  await page.waitForFunction((fen) => document.getElementById('fen').value !== fen, {}, before);
}

// Waits for the page; on a time-out the engine's last lines go with the
// failure.
export async function waitFor(page, fn, ...args) {
  try {
    await page.waitForFunction(fn, {}, ...args);
  } catch (e) {
    const log = await text(page, '#engine-log');
    throw new Error(`${e.message}; the engine's last lines:\n${log.split('\n').slice(-40).join('\n')}`);
  }
}

export async function analyseUntilDepth(page, depth) {
  await page.click('#btn-analyse');
  await waitFor(page, (d) => Number(document.getElementById('search-stats').dataset.depth || 0) >= d, depth);
}


export const OUTPUT = path.resolve(process.env.TOLMARIN_WEB_OUTPUT || path.join(SOURCE, 'build', 'web-output'));

export async function screenshot(page, name) {
  fs.mkdirSync(OUTPUT, { recursive: true });
  const file = path.join(OUTPUT, `${name}.png`);
  await page.screenshot({ path: file });
  figures.push(`screenshot: ${file}`);
}

// The page's main line, as listed.
export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export async function importPgn(page, pgn) {
  await page.$eval('#pgn', (t, v) => { t.value = v; }, pgn);
  await page.click('#btn-pgn-import');
}

export function noRequestLeft(assert) {
  assert.deepEqual(foreignRequests, []);
}
